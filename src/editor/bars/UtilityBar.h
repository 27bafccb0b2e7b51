#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/PillSelector.h"

#include <array>
#include <memory>

class KelvoAudioProcessor;

// The strip under the header with the bus-level utility section's controls (power, pre/post,
// channel routing, gain, balance, width, bass-mono corner, five switches) and a stereo
// correlation meter of the plug-in's output. No timer: the editor's tick calls tick().
class UtilityBar : public juce::Component
{
public:
    explicit UtilityBar (KelvoAudioProcessor& processor);
    ~UtilityBar() override;

    void tick();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where everything goes on a bar of this size.
    struct Layout
    {
        int gap = 0;
        juce::Rectangle<int> legend, power, position, channel, correlation;
        std::array<juce::Rectangle<int>, 4> knobs;     // gain, balance, width, bass
        std::array<juce::Rectangle<int>, 5> switches;  // bass mono, DC block, invert L, invert R, mute
    };
    static Layout layoutFor (int width, int height) noexcept;

    // The filled part of a correlation bar (bx, y, bw, h) for a correlation c: from the centre
    // towards the left for negative values, to the right for positive ones.
    static juce::Rectangle<float> correlationFill (juce::Rectangle<float> bar, float c) noexcept;

    float getShownCorrelation() const noexcept { return shownCorrelation; }
    int getShownOnState() const noexcept { return shownOn; }
    juce::Rectangle<int> getLegendArea() const noexcept { return legendArea; }
    juce::Rectangle<int> getCorrelationArea() const noexcept { return correlationArea; }

    LitButton& getPowerButton() noexcept { return powerButton; }
    juce::RangedAudioParameter* getPowerParameter() const noexcept { return onParameter; }
    PillSelector& getPositionSelector() noexcept { return positionSelector; }
    PillSelector& getChannelSelector() noexcept { return channelSelector; }
    Knob& getKnob (int i) noexcept { return *knobs[(size_t) juce::jlimit (0, 3, i)]; }
    LitSwitch& getSwitch (int i) noexcept { return *switches[(size_t) juce::jlimit (0, 4, i)]; }

private:
    bool utilityOn() const;
    void refreshLegend();

    KelvoAudioProcessor& processor;
    LitButton powerButton { {}, LitButton::power };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    juce::RangedAudioParameter* onParameter = nullptr;
    PillSelector positionSelector, channelSelector;
    std::array<std::unique_ptr<Knob>, 4> knobs;
    std::array<std::unique_ptr<LitSwitch>, 5> switches;
    juce::Rectangle<int> legendArea, correlationArea;
    float shownCorrelation = 0.0f;
    int shownOn = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UtilityBar)
};
