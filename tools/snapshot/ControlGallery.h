#pragma once

#include "editor/controls/FineDragSlider.h"
#include "editor/controls/GearButton.h"
#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/PillSelector.h"

#include <memory>
#include <vector>

// A test tile holding one of every shared control, bound to real parameters, so every style can
// be looked at in every theme. Runs the refresh a real editor would (selector glide, macros).
class ControlGallery : public juce::Component, private juce::Timer
{
public:
    explicit ControlGallery (juce::AudioProcessorValueTreeState& state);
    ~ControlGallery() override;

    // One refresh tick of every selector.
    void tick();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 760;
    static constexpr int defaultHeight = 350;

private:
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<FineDragSlider>> headerKnobs;
    std::unique_ptr<FineDragSlider> fader;
    std::vector<std::unique_ptr<LitSwitch>> switches;
    LitButton powerOn { {}, LitButton::power }, powerOff { {}, LitButton::power };
    LitButton customLamp { "SIDE" };
    GearButton gear;
    std::vector<std::unique_ptr<PillSelector>> selectors;
    juce::TextButton textOn { "A" }, textOff { "B" };
    juce::ComboBox combo;

    juce::Rectangle<int> face, swatches, ramp;
    int seenGeneration = -1;

    void timerCallback() override;
};
