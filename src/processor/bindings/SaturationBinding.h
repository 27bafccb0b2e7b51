#pragma once

#include "modules/saturation/SaturationDsp.h"
#include "processor/EffectiveValues.h"

// Reads the saturation controls of one block.
class SaturationBinding
{
public:
    explicit SaturationBinding (const ParamCache& c)
        : mode (c.indexOf ("sat.mode")), drive (c.indexOf ("sat.drive")), color (c.indexOf ("sat.color")),
          mix (c.indexOf ("sat.mix")) {}

    SaturationDsp::Settings read (const EffectiveValues& ev) const noexcept
    {
        SaturationDsp::Settings s;
        s.voice = ev.get (mode);
        s.drive = ev.get (drive);
        s.color = ev.get (color);
        s.mix = ev.get (mix);
        return s;
    }

private:
    int mode, drive, color, mix;
};
