#pragma once

#include "modules/eq/EqDsp.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"

// Reads the eight EQ bands of one block. A band without a given control (the cuts have no gain,
// only the bells have Q and the dynamic pair, only the cuts have a slope) keeps that field's
// neutral default; every control a band has is read as an effective value.
class EqBinding
{
public:
    explicit EqBinding (const ParamCache& c)
    {
        for (size_t b = 0; b < (size_t) EqDsp::numBands; ++b)
        {
            const auto& names = ParamIds::eqBand[b];
            auto& id = ids[b];
            id = { resolve (c, names.freq), resolve (c, names.gain), resolve (c, names.q), resolve (c, names.slope),
                   resolve (c, names.chan), resolve (c, names.dynThr), resolve (c, names.dynRange) };
            resolved = resolved && c.indexOf (names.freq) >= 0 && c.indexOf (names.chan) >= 0
                       && (names.gain == nullptr || id.gain >= 0) && (names.q == nullptr || id.q >= 0)
                       && (names.slope == nullptr || id.slope >= 0) && (names.dynThr == nullptr || id.dynThr >= 0)
                       && (names.dynRange == nullptr || id.dynRange >= 0);
        }
    }

    void read (const EffectiveValues& ev, std::array<EqDsp::BandParams, EqDsp::numBands>& out) const noexcept
    {
        const EqDsp::BandParams neutral;
        for (size_t b = 0; b < (size_t) EqDsp::numBands; ++b)
        {
            const auto& id = ids[b];
            auto& band = out[b];
            band.freq = ev.get (id.freq);
            band.gain = id.gain >= 0 ? ev.get (id.gain) : neutral.gain;
            band.q = id.q >= 0 ? ev.get (id.q) : neutral.q;
            band.slope = id.slope >= 0 ? (int) ev.get (id.slope) : neutral.slope;
            band.chan = (int) ev.get (id.chan);
            band.dynThr = id.dynThr >= 0 ? ev.get (id.dynThr) : neutral.dynThr;
            band.dynRange = id.dynRange >= 0 ? ev.get (id.dynRange) : neutral.dynRange;
        }
    }

    // Every control the band table names was found.
    bool allResolved() const noexcept { return resolved; }

private:
    static int resolve (const ParamCache& c, const char* id) { return id != nullptr ? c.indexOf (id) : -1; }

    struct Ids { int freq, gain, q, slope, chan, dynThr, dynRange; };
    std::array<Ids, EqDsp::numBands> ids {};
    bool resolved = true;
};
