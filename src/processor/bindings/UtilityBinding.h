/*
 * Fetches the utility controls of a block through EffectiveValues. read() fills
 * UtilityDsp::Params, while isOn() and runsFirst() answer separately from the same indices.
 */
#pragma once

#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"
#include "processor/stages/UtilityDsp.h"

// Reads the utility section of one block: its settings, whether it runs, and where.
class UtilityBinding
{
public:
    // Twelve IDs are matched to the private enum by position; on and prePost are resolved here but
    // not copied into the record.
    explicit UtilityBinding (const ParamCache& c)
        : at (c, { ParamIds::utilOn, ParamIds::utilPrePost, ParamIds::utilGain, ParamIds::utilBalance,
                   ParamIds::utilWidth, ParamIds::utilBassMono, ParamIds::utilBassFreq, ParamIds::utilChannel,
                   ParamIds::utilInvertL, ParamIds::utilInvertR, ParamIds::utilDcBlock, ParamIds::utilMute }) {}

    UtilityDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        UtilityDsp::Params p;
        p.gain = ev.get (at[gain]);
        p.balance = ev.get (at[balance]);
        // Width is divided by 100, so 150 becomes 1.5.
        p.width = ev.get (at[width]) / 100.0f;
        p.bassFreq = ev.get (at[bassFreq]);
        p.channelMode = (int) ev.get (at[channel]);
        p.bassMono = ev.isOn (at[bassMono]);
        p.invertLeft = ev.isOn (at[invertL]);
        p.invertRight = ev.isOn (at[invertR]);
        p.dcBlock = ev.isOn (at[dcBlock]);
        p.mute = ev.isOn (at[mute]);
        return p;
    }

    bool isOn (const EffectiveValues& ev) const noexcept { return ev.isOn (at[on]); }
    // 0 runs first and 1 does not; an effective value of exactly 0.5 is not first.
    bool runsFirst (const EffectiveValues& ev) const noexcept { return ev.get (at[prePost]) < 0.5f; }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    enum : size_t { on, prePost, gain, balance, width, bassMono, bassFreq, channel, invertL, invertR, dcBlock, mute, count };
    ParamIndices<count> at;
};
