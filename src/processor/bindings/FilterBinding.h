/*
 * Fetches the four filter controls of a block through EffectiveValues into a FilterDsp::Settings
 * record, using cache indices resolved once in the constructor.
 */
#pragma once

#include "modules/filter/FilterDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Reads the filter controls of one block.
class FilterBinding
{
public:
    explicit FilterBinding (const ParamCache& c)
        : at (c, { ParamIds::fltMode, ParamIds::fltKnob, ParamIds::fltReso, ParamIds::fltDrive }) {}

    FilterDsp::Settings read (const EffectiveValues& ev) const noexcept
    {
        FilterDsp::Settings s;
        // mode is passed on as a float, not cast to int as the other bindings do with choices.
        s.mode = ev.get (at[mode]);
        s.knob = ev.get (at[knob]);
        s.reso = ev.get (at[reso]);
        s.drive = ev.get (at[drive]);
        return s;
    }

    bool allResolved() const noexcept { return at.allResolved(); }

private:
    enum : size_t { mode, knob, reso, drive, count };
    ParamIndices<count> at;
};
