#pragma once

#include "editor/controls/SegmentControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MacroHost;

// A choice parameter as a segmented pill. A click stores the segment as one gesture; the thumb
// glides there on the editor's refresh ticks; a macro driving the choice elsewhere outlines that
// segment. Arrow keys, Home/End and Delete work when it has keyboard focus.
class PillSelector : public juce::Component
{
public:
    PillSelector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                  const juce::StringArray& labels, const juce::String& tooltip);
    ~PillSelector() override;

    // The macro-modulated choice (truncated), or -1 when no macro leg targets the parameter.
    int macroIndexNow() const;

    // One refresh tick: glide the thumb and pick up the macro-driven index; repaints only on change.
    void tick();

    static constexpr float glideFactor = 0.3f;
    static constexpr float settleDistance = 0.002f;
    static constexpr float snapDistance = 0.01f;
    static float glideStep (float position, float target) noexcept;

    int getSelectedIndex() const noexcept { return selected; }
    int getTargetIndex() const noexcept { return target; }
    float getThumbPosition() const noexcept { return position; }
    int getMacroDrivenIndex() const noexcept { return macroDriven; }
    SegmentControl& getSegments() noexcept { return segments; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    // Selects a segment as one gesture (what a click does).
    void select (int index);

    std::function<void (int)> onSegmentClicked;  // after the value was stored

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    SegmentControl segments;
    juce::StringArray labels;
    int selected = 0, target = 0, macroDriven = -1;
    float position = 0.0f;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    MacroHost* macroHost = nullptr;
    const std::atomic<float>* rawValue = nullptr;

    void parameterChanged (float value);
};
