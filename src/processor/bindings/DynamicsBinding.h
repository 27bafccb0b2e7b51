/*
 * Turns one block's dynamics controls into a DynamicsDsp::Params record. The constructor resolves
 * twenty-five IDs into cache indices once, and read() fetches each through EffectiveValues.
 */
#pragma once

#include "modules/dynamics/DynamicsDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Reads every dynamics control of one block as an effective value (macro legs included).
class DynamicsBinding
{
public:
    // The ID list is matched to the private enum by position, so both must keep the same order.
    explicit DynamicsBinding (const ParamCache& c)
        : at (c, { ParamIds::dynMode, ParamIds::dynThreshold, ParamIds::dynRatio, ParamIds::dynGlueRatio,
                   ParamIds::dynDepth, ParamIds::dynMbLowHz, ParamIds::dynMbHighHz, ParamIds::dynMbUpLow,
                   ParamIds::dynMbUpMid, ParamIds::dynMbUpHigh, ParamIds::dynMbDnLow, ParamIds::dynMbDnMid,
                   ParamIds::dynMbDnHigh, ParamIds::dynAttack, ParamIds::dynRelease, ParamIds::dynKnee,
                   ParamIds::dynMakeup, ParamIds::dynMix, ParamIds::dynStage, ParamIds::dynStageInput,
                   ParamIds::dynCeiling, ParamIds::dynClipSoft, ParamIds::dynLimRelease, ParamIds::dynAutoGain,
                   ParamIds::dynAutoRelease }) {}

    DynamicsDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        DynamicsDsp::Params p;
        // mode and stage are cast to int, which truncates toward zero.
        p.mode = (int) ev.get (at[mode]);
        p.threshold = ev.get (at[threshold]);
        p.ratio = ev.get (at[ratio]);
        p.glueRatio = ev.get (at[glueRatio]);
        p.depth = ev.get (at[depth]);
        p.mbLowHz = ev.get (at[lowHz]);
        p.mbHighHz = ev.get (at[highHz]);
        // upLow + b and downLow + b reach the mid and high entries. This works only while the enum
        // keeps each triple consecutive as low, mid, high; b = 2 reads upHigh and downHigh.
        for (size_t b = 0; b < 3; ++b)
        {
            p.mbUp[b] = ev.get (at[upLow + b]);
            p.mbDown[b] = ev.get (at[downLow + b]);
        }
        p.attack = ev.get (at[attack]);
        p.release = ev.get (at[release]);
        p.knee = ev.get (at[knee]);
        p.makeup = ev.get (at[makeup]);
        p.mix = ev.get (at[mix]);
        p.stage = (int) ev.get (at[stage]);
        p.stageInput = ev.get (at[stageInput]);
        p.ceiling = ev.get (at[ceiling]);
        p.clipSoft = ev.get (at[clipSoft]);
        p.limRelease = ev.get (at[limRelease]);
        // Switch-style controls count as on only when their effective value is above 0.5.
        p.autoGain = ev.isOn (at[autoGain]);
        p.autoRelease = ev.isOn (at[autoRelease]);
        return p;
    }

    // The cache index of the stage choice (the limiter's latency is asked for outside blocks too).
    int stageIndex() const noexcept { return (int) at[stage]; }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    // count is the number of controls and sizes ParamIndices, so it must stay last.
    enum : size_t
    {
        mode, threshold, ratio, glueRatio, depth, lowHz, highHz, upLow, upMid, upHigh, downLow, downMid, downHigh,
        attack, release, knee, makeup, mix, stage, stageInput, ceiling, clipSoft, limRelease, autoGain, autoRelease,
        count
    };
    ParamIndices<count> at;
};
