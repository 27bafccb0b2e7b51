#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A pill-shaped row of segments with a gliding thumb; PillSelector drives it.
class SegmentControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    SegmentControl();

    void setLabels (const juce::StringArray& newLabels);
    const juce::StringArray& getLabels() const noexcept { return labels; }

    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selected; }

    // Thumb position in segments (fractional while gliding).
    void setThumbPosition (float position);
    float getThumbPosition() const noexcept { return thumb; }

    // A segment a macro drives the choice to (-1: none); outlined when it is not the selected one.
    void setMacroIndex (int index);
    int getMacroIndex() const noexcept { return macroIndex; }

    // Label font height for all labels alike, from measured widths.
    static float labelFontHeight (const juce::StringArray& labels, float segmentWidth);

    std::function<void (int)> onSegmentClicked;
    std::function<void (const juce::MouseEvent&)> onPopupMenu;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The selector that owns this face is what a screen reader sees.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

private:
    juce::StringArray labels;
    int selected = 0;
    float thumb = 0.0f;
    int macroIndex = -1;
};
