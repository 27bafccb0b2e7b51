#pragma once

#include "modules/dynamics/DynamicsDsp.h"
#include "processor/EffectiveValues.h"

// Reads the dynamics controls of one block.
class DynamicsBinding
{
public:
    explicit DynamicsBinding (const ParamCache& c)
        : mode (c.indexOf ("dyn.mode")), stage (c.indexOf ("dyn.stage")) {}

    DynamicsDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        DynamicsDsp::Params p;
        p.mode = (int) ev.get (mode);
        p.stage = (int) ev.get (stage);
        return p;
    }

private:
    int mode, stage;
};
