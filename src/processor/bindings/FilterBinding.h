#pragma once

#include "modules/filter/FilterDsp.h"
#include "processor/EffectiveValues.h"

// Reads the filter controls of one block.
class FilterBinding
{
public:
    explicit FilterBinding (const ParamCache& c)
        : mode (c.indexOf ("flt.mode")), knob (c.indexOf ("flt.knob")), reso (c.indexOf ("flt.reso")),
          drive (c.indexOf ("flt.drive")) {}

    FilterDsp::Settings read (const EffectiveValues& ev) const noexcept
    {
        FilterDsp::Settings s;
        s.mode = ev.get (mode);
        s.knob = ev.get (knob);
        s.reso = ev.get (reso);
        s.drive = ev.get (drive);
        return s;
    }

private:
    int mode, knob, reso, drive;
};
