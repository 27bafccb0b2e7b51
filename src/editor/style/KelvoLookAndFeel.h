#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the framework widgets the editor uses in the current Theme. Each editor owns one; windows
// without a parent (pop-up menus, alert windows, call-out boxes) use forTransientWindows(), which
// lives as long as the framework's GUI, so no such window can outlive the look and feel it draws with.
class KelvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KelvoLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    // Copies the theme into the framework's colour table.
    void applyTheme();

    // The instance for parentless windows, with the current theme applied. Destroyed when the
    // framework's GUI shuts down (components hold look and feels weakly, so a late window falls
    // back to the framework's default rather than touching freed memory).
    static KelvoLookAndFeel& forTransientWindows();

    // Makes forTransientWindows() the framework's default, so every parentless window this
    // plug-in opens draws in the theme.
    static void installForTransientWindows();

private:
    int appliedGeneration = -1;
};
