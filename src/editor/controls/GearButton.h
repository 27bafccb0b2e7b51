#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The settings gear.
class GearButton : public juce::Button
{
public:
    GearButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
