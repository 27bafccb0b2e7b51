#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/ModuleTile.h"

#include <array>

// The delay module's tile: a two-column grid of eight knobs (Time or, when synced, Div in the
// first cell), the Sync and Ping-pong switches and a large Mix knob at the bottom.
class DelayPanel : public ModuleTile
{
public:
    explicit DelayPanel (juce::AudioProcessorValueTreeState& state);

    void layoutContent (juce::Rectangle<int> content) override;

    // One editor tick: follows the stored Sync switch and the theme.
    void refresh();

    // Mix knob height for a content area of height h.
    static int mixHeightFor (int h) noexcept;

    int getShownSync() const noexcept { return shownSync; }
    Knob& timeKnob() noexcept { return time; }
    Knob& divisionKnob() noexcept { return division; }
    Knob& mixKnob() noexcept { return mix; }
    LitSwitch& syncSwitch() noexcept { return sync; }
    LitSwitch& pingPongSwitch() noexcept { return pingPong; }
    // Time, Fdbk, Duck, Width, Offset, Diffuse, Lo cut, Hi cut: the grid in reading order.
    std::array<Knob*, 8> gridKnobs() noexcept;

private:
    void applySync();

    Knob time, division, feedback, duck, width, offset, diffuse, lowCut, highCut, mix;
    LitSwitch sync, pingPong;
    juce::RangedAudioParameter* syncParameter = nullptr;
    int shownSync = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPanel)
};
