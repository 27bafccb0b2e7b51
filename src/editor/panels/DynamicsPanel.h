#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/ModuleTile.h"
#include "editor/controls/PillSelector.h"
#include "editor/panels/EffectiveParam.h"
#include "editor/panels/PressScope.h"
#include "modules/dynamics/DynamicsDsp.h"

#include <array>
#include <memory>
#include <vector>

// The dynamics module's tile: gain-reduction scope, Multi's band strip, the character selector,
// the knobs that character uses, the output stage with its three knobs, and the Auto switches.
// The visible set follows the character, stage, auto release and selected band as they are heard
// (macro offsets included); it is re-checked on every editor tick and re-laid out only when it
// changes.
class DynamicsPanel : public ModuleTile
{
public:
    DynamicsPanel (const DynamicsDsp& dynamics, juce::AudioProcessorValueTreeState& state);
    ~DynamicsPanel() override;

    void layoutContent (juce::Rectangle<int> content) override;

    // Brings visibility, labels and tooltips in line with the parameters; lays out on a change.
    void applyMode();

    // One editor tick: selectors, visible set, colours, scope and band strip.
    void refresh();

    std::vector<Knob*> compressorKnobsFor (int mode, bool autoRelease);
    std::array<Knob*, 3> stageKnobs();
    std::array<Knob*, 21> allKnobs();

    struct Shown
    {
        int character = -1, stage = -1;
        bool autoRelease = true;
        int band = -1;
    };
    const Shown& shownState() const noexcept { return shown; }

    // Scope height for a content area of height h.
    static int scopeHeightFor (int h) noexcept;
    // The scope stops repainting after this many quiet ticks.
    static constexpr int quietTicksBeforeRest = 224;
    static constexpr float quietLevelDb = -59.0f;
    static constexpr float quietChangeDb = 0.05f;
    // Ticks without a new block after which the held meters read as silence (about half a
    // second: longer than any host's block).
    static constexpr int staleTicksBeforeSilence = 30;

    PillSelector& characterSelector() noexcept { return character; }
    PillSelector& stageSelector() noexcept { return stage; }
    Knob& knob (const juce::String& parameterId);
    LitSwitch& autoGainSwitch() noexcept { return autoGain; }
    LitSwitch& autoReleaseSwitch() noexcept { return autoRel; }
    PressScope& getScope() noexcept { return scope; }
    PressBandStrip& getBandStrip() noexcept { return strip; }
    int getQuietTicks() const noexcept { return quietTicks; }

private:
    Knob* upKnob (int band) { return up[(size_t) juce::jlimit (0, 2, band)].get(); }
    Knob* downKnob (int band) { return down[(size_t) juce::jlimit (0, 2, band)].get(); }

    const DynamicsDsp& dsp;
    PillSelector character, stage;
    Knob thresh, ratio, glueRatio, depth, attack, release, knee, makeup, mix, input, ceiling, soft, limRelease, xLo,
        xHi;
    std::array<std::unique_ptr<Knob>, 3> up, down;
    LitSwitch autoGain, autoRel;
    EffectiveParam modeValue, stageValue, autoReleaseValue, onValue;
    Shown shown;
    PressScope scope;
    PressBandStrip strip;
    int quietTicks = 0;
    std::uint32_t seenBlocks = dsp.published().blockCount();
    int ticksWithoutBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsPanel)
};
