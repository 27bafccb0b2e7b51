#pragma once

#include "editor/controls/AccessibleValue.h"
#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/ModuleTile.h"
#include "editor/controls/PillSelector.h"
#include "editor/panels/EffectiveParam.h"
#include "editor/panels/ReverbVisual.h"

#include <array>
#include <functional>

// The reverb module's tile: the space diagram, the type selector, and two pages of knobs (the
// main page, and the advanced page with modulation, density, shimmer, colour, diffusion, freeze
// and pre-delay sync) flipped by one button.
class ReverbPanel : public ModuleTile
{
public:
    // tempo: where the host tempo comes from, for the diagram's synced pre-delay (none: 0, and the
    // free time stays in force, as in the processor).
    explicit ReverbPanel (juce::AudioProcessorValueTreeState& state, std::function<double()> tempo = {});

    void layoutContent (juce::Rectangle<int> content) override;

    // Shows the knobs of the current page; does nothing unless the page or pre-delay sync changed.
    void applyPage();

    // One editor tick: selector, page, colours and the diagram.
    void refresh();

    // Diagram height for a content area of height h.
    static int visualHeightFor (int h) noexcept;

    bool isAdvanced() const noexcept { return advanced; }
    int getShownPageKey() const noexcept { return shownPageKey; }
    juce::TextButton& pageButton() noexcept { return page; }
    PillSelector& typeSelector() noexcept { return type; }
    ReverbVisual& getVisual() noexcept { return visual; }
    Knob& knob (const juce::String& parameterId);
    LitSwitch& freezeSwitch() noexcept { return freeze; }
    LitSwitch& preSyncSwitch() noexcept { return preSync; }
    std::array<Knob*, 8> mainKnobs() noexcept;      // Size, Decay, free pre-delay, Damp, Lo cut, Hi cut, Width, Mix
    std::array<Knob*, 5> advancedKnobs() noexcept;  // Mod, Density, Shimmer, Color, Diffuse
    std::array<Knob*, 14> allKnobs() noexcept;

    // The settings the diagram draws: effective values, with the pre-delay in force.
    ReverbDsp::Params settingsInForce() const;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::function<double()> tempoQuery;
    ReverbVisual visual;
    PillSelector type;
    Knob size, decay, preDelay, preDelaySynced, damping, lowCut, highCut, width, mix, mod, density, shimmer, colour,
        diffuse;
    LitSwitch freeze, preSync;
    ActionButton page { "ADVANCED" };
    juce::RangedAudioParameter* syncParameter = nullptr;
    bool advanced = false;
    int shownPageKey = -1;

    struct Values
    {
        EffectiveParam type, size, decay, preDelay, pdSync, pdDiv, damping, lowCut, highCut, width, mix, on;
    } values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbPanel)
};
