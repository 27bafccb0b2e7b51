#pragma once

#include "modules/eq/EqDsp.h"
#include "processor/EffectiveValues.h"

// Reads the eight EQ bands of one block; a band without a given parameter keeps that field's
// neutral default.
class EqBinding
{
public:
    explicit EqBinding (const ParamCache& c)
    {
        for (int b = 0; b < EqDsp::numBands; ++b)
        {
            const juce::String p = "eq.band" + juce::String (b) + ".";
            auto& id = ids[(size_t) b];
            id.freq = c.indexOf (p + "freq");
            id.gain = c.indexOf (p + "gain");
            id.q = c.indexOf (p + "q");
            id.slope = c.indexOf (p + "slope");
            id.chan = c.indexOf (p + "chan");
            id.dynThr = c.indexOf (p + "dynThr");
            id.dynRange = c.indexOf (p + "dynRange");
        }
    }

    void read (const EffectiveValues& ev, std::array<EqDsp::BandParams, EqDsp::numBands>& out) const noexcept
    {
        for (size_t b = 0; b < (size_t) EqDsp::numBands; ++b)
        {
            const auto& id = ids[b];
            const EqDsp::BandParams defaults;
            auto& band = out[b];
            band.freq = ev.getOr (id.freq, defaults.freq);
            band.gain = ev.getOr (id.gain, defaults.gain);
            band.q = ev.getOr (id.q, defaults.q);
            band.slope = (int) ev.getOr (id.slope, (float) defaults.slope);
            band.chan = (int) ev.getOr (id.chan, (float) defaults.chan);
            band.dynThr = ev.getOr (id.dynThr, defaults.dynThr);
            band.dynRange = ev.getOr (id.dynRange, defaults.dynRange);
        }
    }

private:
    struct Ids { int freq, gain, q, slope, chan, dynThr, dynRange; };
    std::array<Ids, EqDsp::numBands> ids {};
};
