/*
 * Fetches the four saturation controls of a block through EffectiveValues into a
 * SaturationDsp::Settings record, from cache indices resolved once at construction.
 */
#pragma once

#include "modules/saturation/SaturationDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Reads the saturation controls of one block.
class SaturationBinding
{
public:
    explicit SaturationBinding (const ParamCache& c)
        : at (c, { ParamIds::satMode, ParamIds::satDrive, ParamIds::satColor, ParamIds::satMix }) {}

    SaturationDsp::Settings read (const EffectiveValues& ev) const noexcept
    {
        SaturationDsp::Settings s;
        // The mode control fills the field named voice and stays a float.
        s.voice = ev.get (at[mode]);
        s.drive = ev.get (at[drive]);
        s.color = ev.get (at[color]);
        s.mix = ev.get (at[mix]);
        return s;
    }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    enum : size_t { mode, drive, color, mix, count };
    ParamIndices<count> at;
};
