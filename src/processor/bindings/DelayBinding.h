/*
 * Turns one block's delay controls into a DelayDsp::Params record, from twelve cache indices
 * resolved once at construction and read through EffectiveValues.
 */
#pragma once

#include "modules/delay/DelayDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Builds the per-block delay record from effective values.
class DelayBinding
{
public:
    // The IDs are matched to the private enum by position, so both lists must keep the same order.
    explicit DelayBinding (const ParamCache& c)
        : at (c, { ParamIds::dlyTime, ParamIds::dlyFeedback, ParamIds::dlyMix, ParamIds::dlyHighCut,
                   ParamIds::dlyLowCut, ParamIds::dlyDuck, ParamIds::dlyWidth, ParamIds::dlyOffset,
                   ParamIds::dlyDiffusion, ParamIds::dlyDivision, ParamIds::dlySync, ParamIds::dlyPingPong }) {}

    DelayDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        DelayDsp::Params p;
        p.timeMs = ev.get (at[time]);
        p.feedback = ev.get (at[feedback]);
        p.mix = ev.get (at[mix]);
        p.highCut = ev.get (at[highCut]);
        p.lowCut = ev.get (at[lowCut]);
        p.duck = ev.get (at[duck]);
        // Width is divided by 100, so 75 becomes 0.75.
        p.width = ev.get (at[width]) / 100.0f;
        p.offset = ev.get (at[offset]);
        p.diffusion = ev.get (at[diffusion]);
        // The cast truncates, so the effective value becomes a whole division index.
        p.division = (int) ev.get (at[division]);
        p.sync = ev.isOn (at[sync]);
        p.pingPong = ev.isOn (at[pingPong]);
        return p;
    }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    enum : size_t { time, feedback, mix, highCut, lowCut, duck, width, offset, diffusion, division, sync, pingPong, count };
    ParamIndices<count> at;
};
