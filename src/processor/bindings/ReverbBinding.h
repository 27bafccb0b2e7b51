#pragma once

#include "modules/common/NoteDivisions.h"
#include "modules/reverb/ReverbDsp.h"
#include "processor/EffectiveValues.h"

// Builds the per-block reverb record from effective values; a synced pre-delay follows the
// last known host tempo.
class ReverbBinding
{
public:
    explicit ReverbBinding (const ParamCache& c)
        : size (c.indexOf ("rev.size")), decay (c.indexOf ("rev.decay")), preDelay (c.indexOf ("rev.preDelay")),
          pdSync (c.indexOf ("rev.pdSync")), pdDiv (c.indexOf ("rev.pdDiv")), damping (c.indexOf ("rev.damping")),
          lowCut (c.indexOf ("rev.lowCut")), highCut (c.indexOf ("rev.highCut")), width (c.indexOf ("rev.width")),
          mix (c.indexOf ("rev.mix")), type (c.indexOf ("rev.type")), freeze (c.indexOf ("rev.freeze")),
          mod (c.indexOf ("rev.mod")), density (c.indexOf ("rev.density")), shimmer (c.indexOf ("rev.shimmer")),
          colour (c.indexOf ("rev.color")), diffuse (c.indexOf ("rev.diffuse")) {}

    // The pre-delay the reverb uses (ms): a synced one follows the tempo, and without a known
    // tempo the free time stays in force. The editor's diagram draws the same.
    static float preDelayInForce (float freeMs, bool synced, float division, double bpm) noexcept
    {
        if (! synced || ! (bpm > 0.0))
            return freeMs;
        const int div = juce::jlimit (0, NoteDivisions::count - 1, (int) division);
        return (float) (NoteDivisions::beats[div] * 60000.0 / bpm);
    }

    ReverbDsp::Params read (const EffectiveValues& ev, double bpm) const noexcept
    {
        ReverbDsp::Params p;
        p.size = ev.getOr (size, p.size);
        p.decay = ev.getOr (decay, p.decay);
        p.preDelayMs = preDelayInForce (ev.getOr (preDelay, p.preDelayMs), ev.isOn (pdSync), ev.get (pdDiv), bpm);
        p.damping = ev.getOr (damping, p.damping);
        p.lowCut = ev.getOr (lowCut, p.lowCut);
        p.highCut = ev.getOr (highCut, p.highCut);
        p.width = ev.getOr (width, p.width);
        p.mix = ev.getOr (mix, p.mix);
        p.type = (int) ev.getOr (type, (float) p.type);
        p.freeze = ev.getOr (freeze, 0.0f) > 0.5f;
        p.modulation = ev.getOr (mod, p.modulation * 100.0f) / 100.0f;
        p.density = ev.getOr (density, p.density * 100.0f) / 100.0f;
        p.shimmer = ev.getOr (shimmer, p.shimmer);
        p.colour = ev.getOr (colour, p.colour);
        p.diffuse = ev.getOr (diffuse, p.diffuse);
        return p;
    }

private:
    int size, decay, preDelay, pdSync, pdDiv, damping, lowCut, highCut, width, mix, type, freeze, mod, density,
        shimmer, colour, diffuse;
};
