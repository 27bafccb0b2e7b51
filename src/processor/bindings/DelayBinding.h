#pragma once

#include "modules/delay/DelayDsp.h"
#include "processor/EffectiveValues.h"

// Builds the per-block delay record from effective values.
class DelayBinding
{
public:
    explicit DelayBinding (const ParamCache& c)
        : time (c.indexOf ("dly.time")), feedback (c.indexOf ("dly.feedback")), mix (c.indexOf ("dly.mix")),
          highCut (c.indexOf ("dly.highCut")), lowCut (c.indexOf ("dly.lowCut")), duck (c.indexOf ("dly.duck")),
          width (c.indexOf ("dly.width")), offset (c.indexOf ("dly.offset")), diffusion (c.indexOf ("dly.diffusion")),
          division (c.indexOf ("dly.division")), sync (c.indexOf ("dly.sync")), pingPong (c.indexOf ("dly.pingPong")) {}

    DelayDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        DelayDsp::Params p;
        p.timeMs = ev.getOr (time, p.timeMs);
        p.feedback = ev.getOr (feedback, p.feedback);
        p.mix = ev.getOr (mix, p.mix);
        p.highCut = ev.getOr (highCut, p.highCut);
        p.lowCut = ev.getOr (lowCut, p.lowCut);
        p.duck = ev.getOr (duck, p.duck);
        p.width = ev.getOr (width, p.width * 100.0f) / 100.0f;
        p.offset = ev.getOr (offset, p.offset);
        p.diffusion = ev.getOr (diffusion, p.diffusion);
        p.division = (int) ev.getOr (division, (float) p.division);
        p.sync = ev.getOr (sync, p.sync ? 1.0f : 0.0f) > 0.5f;
        p.pingPong = ev.getOr (pingPong, p.pingPong ? 1.0f : 0.0f) > 0.5f;
        return p;
    }

private:
    int time, feedback, mix, highCut, lowCut, duck, width, offset, diffusion, division, sync, pingPong;
};
