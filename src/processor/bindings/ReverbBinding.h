/*
 * Turns one block's reverb controls into a ReverbDsp::Params record. It resolves seventeen IDs
 * once and reads each through EffectiveValues; the caller supplies the tempo for each block.
 */
#pragma once

#include "modules/common/NoteDivisions.h"
#include "modules/reverb/ReverbDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Builds the per-block reverb record from effective values; a synced pre-delay follows the
// last known host tempo.
class ReverbBinding
{
public:
    explicit ReverbBinding (const ParamCache& c)
        : at (c, { ParamIds::revSize, ParamIds::revDecay, ParamIds::revPreDelay, ParamIds::revPdSync,
                   ParamIds::revPdDiv, ParamIds::revDamping, ParamIds::revLowCut, ParamIds::revHighCut,
                   ParamIds::revWidth, ParamIds::revMix, ParamIds::revType, ParamIds::revFreeze, ParamIds::revMod,
                   ParamIds::revDensity, ParamIds::revShimmer, ParamIds::revColor, ParamIds::revDiffuse }) {}

    ReverbDsp::Params read (const EffectiveValues& ev, double bpm) const noexcept
    {
        ReverbDsp::Params p;
        p.size = ev.get (at[size]);
        p.decay = ev.get (at[decay]);
        p.preDelayMs = ev.get (at[preDelay]);
        // With sync off, or a tempo of 0 or below, the millisecond pre-delay stands as read.
        if (ev.isOn (at[pdSync]) && bpm > 0.0)
        {
            // Clamping keeps the index inside NoteDivisions::beats for out-of-range values.
            const int div = juce::jlimit (0, 17, (int) ev.get (at[pdDiv]));
            // The time is beats times 60000 / bpm: a division worth 1 beat at 120 bpm gives 60000
            // / 120 = 500 ms.
            p.preDelayMs = (float) (NoteDivisions::beats[div] * 60000.0 / bpm);
        }
        p.damping = ev.get (at[damping]);
        p.lowCut = ev.get (at[lowCut]);
        p.highCut = ev.get (at[highCut]);
        p.width = ev.get (at[width]);
        p.mix = ev.get (at[mix]);
        p.type = (int) ev.get (at[type]);
        p.freeze = ev.isOn (at[freeze]);
        // mod and density are divided by 100, so 25 becomes 0.25.
        p.modulation = ev.get (at[mod]) / 100.0f;
        p.density = ev.get (at[density]) / 100.0f;
        p.shimmer = ev.get (at[shimmer]);
        p.colour = ev.get (at[colour]);
        p.diffuse = ev.get (at[diffuse]);
        return p;
    }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    // The order must match the ID list in the constructor, with count last.
    enum : size_t
    {
        size, decay, preDelay, pdSync, pdDiv, damping, lowCut, highCut, width, mix, type, freeze, mod, density,
        shimmer, colour, diffuse, count
    };
    ParamIndices<count> at;
};
