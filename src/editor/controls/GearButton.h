#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The settings gear.
class GearButton : public juce::Button
{
public:
    GearButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // A screen reader hears the theme in use as the button's value.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
