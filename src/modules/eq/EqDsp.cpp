#include "modules/eq/EqDsp.h"

#include "modules/common/Finite.h"
#include "modules/common/SimdDispatch.h"
#include "modules/eq/DesignRules.h"
#include "modules/eq/SectionCascade.h"
#include "modules/eq/StereoCascade.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
struct Coefficients
{
    double b0, b1, b2, a0, a1, a2;
};

void storeSection (EqDsp::Section& s, const Coefficients& c) noexcept
{
    s.b0d = c.b0 / c.a0;
    s.b1d = c.b1 / c.a0;
    s.b2d = c.b2 / c.a0;
    s.a1d = c.a1 / c.a0;
    s.a2d = c.a2 / c.a0;
    s.b0 = (float) s.b0d;
    s.b1 = (float) s.b1d;
    s.b2 = (float) s.b2d;
    s.a1 = (float) s.a1d;
    s.a2 = (float) s.a2d;
}

// Butterworth cascades per slope choice: an optional first-order section, then second-order
// sections given by their divisor d = 2Q, lowest Q first.
struct CutShape
{
    bool firstOrder;
    int numSecondOrder;
    double divisors[EqDsp::maxSections];
};

constexpr CutShape cutShapes[] = {
    { true, 0, {} },                                               // 6 dB/oct
    { false, 1, { 1.41421356 } },                                  // 12 dB/oct
    { true, 1, { 2.0 } },                                          // 18 dB/oct
    { false, 2, { 1.0823922, 2.61312592 } },                       // 24 dB/oct
    { false, 3, { 1.03527618, 1.41421356, 3.8637033 } },           // 36 dB/oct
    { false, 4, { 1.01959116, 1.20268978, 1.79995244, 5.1258309 } } // 48 dB/oct
};

// The part of a bell's design that does not depend on its gain, shared by makeBand and the dynamic
// bells (which only move the gain, every few samples) so both produce the same coefficients.
struct BellShape
{
    double cosW, alpha;
};


BellShape bellShape (const EqDsp::BandParams& p, double rate) noexcept
{
    const double f = Sculpt::designFrequency (Dsp::finiteOr (p.freq, 1000.0f), rate);
    const double w = 2.0 * M_PI * f / rate;
    return { std::cos (w), std::sin (w) / (2.0 * Sculpt::clampQ (Dsp::finiteOr (p.q, 1.0f))) };
}

void designBell (EqDsp::Section& s, const BellShape& shape, double gainDb) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = shape.alpha, cosW = shape.cosW;
    storeSection (s, { 1.0 + alpha * A, -2.0 * cosW, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW, 1.0 - alpha / A });
}

const CutShape& cutShapeFor (int slope) noexcept { return cutShapes[std::clamp (slope, 0, 5)]; }

// A burst of non-finite input must not stay in the filter after the block: restart from silence.
void restartIfNotFinite (EqDsp::BandFilter& f) noexcept
{
    float sum = 0.0f;
    for (int k = 0; k < f.numSections; ++k)
    {
        const auto& s = f.sections[(size_t) k];
        sum += s.s1[0] + s.s1[1] + s.s2[0] + s.s2[1];
    }
    if (! std::isfinite (sum))
        f.clearState();
}
} // namespace

void EqDsp::BandFilter::clearState() noexcept
{
    for (auto& s : sections)
        s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0f;
}

void EqDsp::BandFilter::copyCoefficientsFrom (const BandFilter& other) noexcept
{
    numSections = other.numSections;
    for (int k = 0; k < numSections; ++k)
    {
        auto& d = sections[(size_t) k];
        const auto& s = other.sections[(size_t) k];
        d.b0 = s.b0; d.b1 = s.b1; d.b2 = s.b2; d.a1 = s.a1; d.a2 = s.a2;
        d.b0d = s.b0d; d.b1d = s.b1d; d.b2d = s.b2d; d.a1d = s.a1d; d.a2d = s.a2d;
    }
}

bool EqDsp::isNeutral (int band, const BandParams& p) noexcept
{
    if (band == lowCut)
        return p.freq <= 20.5f;
    if (band == highCut)
        return p.freq >= 19999.5f;
    return std::abs (p.gain) < 0.05f;
}

bool EqDsp::isDynamic (int band, const BandParams& p) noexcept
{
    return isBell (band) && std::abs (p.dynRange) >= 0.05f;
}

int EqDsp::sectionCountFor (int band, const BandParams& p) noexcept
{
    if (band != lowCut && band != highCut)
        return 1;
    const auto& shape = cutShapeFor (p.slope);
    return (shape.firstOrder ? 1 : 0) + shape.numSecondOrder;
}

EqDsp::BandFilter EqDsp::makeBand (int band, const BandParams& p, double sampleRate) noexcept
{
    const double rate = Sculpt::designRate (sampleRate);
    // A value that is not a number designs the neutral setting of its field rather than poisoning
    // the filter.
    const double f = Sculpt::designFrequency (Dsp::finiteOr (p.freq, 1000.0f), rate);
    const double gainDb = Dsp::finiteOr (p.gain, 0.0f);
    const double w = 2.0 * M_PI * f / rate;
    const double cosW = std::cos (w);
    const double sinW = std::sin (w);
    const double A = std::pow (10.0, gainDb / 40.0);

    BandFilter filter;
    filter.numSections = 1;

    if (band == lowShelf || band == highShelf)
    {
        const double alpha = sinW * std::sqrt (2.0) / 2.0;
        const double twoSqrtAAlpha = 2.0 * std::sqrt (A) * alpha;
        Coefficients c;
        if (band == lowShelf)
        {
            c.b0 = A * ((A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha);
            c.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW);
            c.b2 = A * ((A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha);
            c.a0 = (A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha;
            c.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW);
            c.a2 = (A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha;
        }
        else
        {
            c.b0 = A * ((A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha);
            c.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW);
            c.b2 = A * ((A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha);
            c.a0 = (A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha;
            c.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW);
            c.a2 = (A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha;
        }
        storeSection (filter.sections[0], c);
        return filter;
    }

    if (band != lowCut && band != highCut)
    {
        designBell (filter.sections[0], bellShape (p, rate), gainDb);
        return filter;
    }

    const bool highPass = band == lowCut;
    const auto& shape = cutShapeFor (p.slope);
    int k = 0;
    if (shape.firstOrder)
    {
        const double v = std::tan (w / 2.0);
        const double n = 1.0 / (1.0 + v);
        const Coefficients c = highPass ? Coefficients { n, -n, 0.0, 1.0, (v - 1.0) * n, 0.0 }
                                        : Coefficients { v * n, v * n, 0.0, 1.0, (v - 1.0) * n, 0.0 };
        storeSection (filter.sections[(size_t) k++], c);
    }
    for (int i = 0; i < shape.numSecondOrder; ++i)
    {
        const double alpha = sinW / shape.divisors[i];
        const double edge = highPass ? (1.0 + cosW) / 2.0 : (1.0 - cosW) / 2.0;
        const double mid = highPass ? -(1.0 + cosW) : 1.0 - cosW;
        storeSection (filter.sections[(size_t) k++], { edge, mid, edge, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha });
    }
    filter.numSections = k;
    return filter;
}

void EqDsp::processLaneChunk (juce::AudioBuffer<float>& buffer, BandFilter& filter, int lane, int start, int count,
                              int channels) noexcept
{
    channels = std::min (channels, buffer.getNumChannels());
    start = std::max (start, 0);
    count = std::min (count, buffer.getNumSamples() - start);
    if (count <= 0 || channels <= 0)
        return;

    float* l = buffer.getWritePointer (0, start);
    float* r = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    auto* sections = filter.sections.data();
    switch (std::clamp (filter.numSections, 1, maxSections))
    {
        case 1: Sculpt::runLane<1> (sections, lane, l, r, count); break;
        case 2: Sculpt::runLane<2> (sections, lane, l, r, count); break;
        case 3: Sculpt::runLane<3> (sections, lane, l, r, count); break;
        default: Sculpt::runLane<4> (sections, lane, l, r, count); break;
    }
    buffer.setNotClear();
}

void EqDsp::prepare (double sampleRate)
{
    fs = Sculpt::designRate (sampleRate);
    stereoCascade.setWide (SimdDispatch::useWide());
    attack = (float) (1.0 - std::exp (-1.0 / (0.005 * fs)));
    release = (float) (1.0 - std::exp (-1.0 / (0.15 * fs)));
    for (auto& f : live)
        f.clearState();
    for (auto& d : dynamics)
        d.clear();
    for (auto& g : publishedValues.gainDb)
        g.set (0.0f);
    designedOnce = false;
}

void EqDsp::designBands (const std::array<BandParams, numBands>& bands) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bands[(size_t) b];
        auto& stored = designedFrom[(size_t) b];
        if (designedOnce && p.slope == stored.slope && p.chan == stored.chan && Sculpt::approxEqual (p.freq, stored.freq)
            && Sculpt::approxEqual (p.gain, stored.gain) && Sculpt::approxEqual (p.q, stored.q))
            continue;

        const auto fresh = makeBand (b, p, fs);
        auto& filter = live[(size_t) b];
        // A band that was skipped holds whatever state it had when it was last heard; bringing it
        // back, or moving it to another lane or another number of sections, starts it from silence.
        // Any other move keeps the state so the change is heard as a move, not a restart.
        const bool wasNeutral = ! designedOnce || isNeutral (b, stored);
        const bool clear = (wasNeutral && ! isNeutral (b, p)) || p.chan != stored.chan
                           || fresh.numSections != filter.numSections;
        filter.copyCoefficientsFrom (fresh);
        if (clear)
            filter.clearState();
        stored = p;
    }
    designedOnce = true;
}

void EqDsp::processDynamicBell (juce::AudioBuffer<float>& buffer, int band, const BandParams& p, int channels) noexcept
{
    auto& dyn = dynamics[(size_t) (band - firstBell)];
    auto& filter = live[(size_t) band];
    dyn.wasDynamic = true;
    dyn.followBand (p.freq, p.q, fs);

    const int n = buffer.getNumSamples();
    const float* l = buffer.getReadPointer (0);
    const float* r = channels > 1 ? buffer.getReadPointer (1) : nullptr;
    // Only the gain moves from chunk to chunk; a gain equal to the one just designed would give the
    // same coefficients, so it is not designed again.
    const auto shape = bellShape (p, fs);
    filter.numSections = 1;
    float designedGain = std::numeric_limits<float>::quiet_NaN();
    for (int start = 0; start < n; start += dynamicChunk)
    {
        const int count = std::min (dynamicChunk, n - start);
        dyn.detect (l + start, r != nullptr ? r + start : nullptr, p.chan, count, attack, release);
        dyn.gainDb = Sculpt::DynamicBell::gainFor (dyn.levelDb(), p.dynThr, p.dynRange);
        const float gain = Dsp::finiteOr (std::clamp (p.gain + dyn.gainDb, -36.0f, 36.0f), 0.0f);
        if (! (gain == designedGain))
        {
            designBell (filter.sections[0], shape, gain);
            designedGain = gain;
        }
        processLaneChunk (buffer, filter, p.chan, start, count, channels);
    }
    restartIfNotFinite (filter);
}

void EqDsp::process (juce::AudioBuffer<float>& buffer, const std::array<BandParams, numBands>& bands) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n <= 0 || channels <= 0)
        return;

    designBands (bands);

    if (channels < 2)
    {
        processBandByBand (buffer, bands, channels);
        return;
    }

    // Which bands run, in order, and what the dynamic ones need for the whole block.
    struct Planned
    {
        int band;
        bool dynamic;
    };
    Planned plan[numBands];
    BellShape shapes[numBands];
    float designedGain[numBands];
    int planned = 0;
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bands[(size_t) b];
        if (isBell (b))
        {
            auto& dyn = dynamics[(size_t) (b - firstBell)];
            if (isDynamic (b, p))
            {
                dyn.wasDynamic = true;
                dyn.followBand (p.freq, p.q, fs);
                live[(size_t) b].numSections = 1;
                shapes[b] = bellShape (p, fs);
                designedGain[b] = std::numeric_limits<float>::quiet_NaN();
                plan[planned++] = { b, true };
                continue;
            }
            if (dyn.wasDynamic)
            {
                live[(size_t) b].copyCoefficientsFrom (makeBand (b, p, fs));
                dyn.release();
            }
            publishedValues.gainDb[(size_t) (b - firstBell)].set (0.0f);
        }
        if (! isNeutral (b, p))
            plan[planned++] = { b, false };
    }
    if (planned == 0)
        return;

    float* l = buffer.getWritePointer (0);
    float* r = buffer.getWritePointer (1);
    // Static bands run as one wavefront over the whole block. A dynamic bell decides its gain from
    // each stretch of its own input before filtering that stretch, so the bands from the first
    // dynamic bell to the last go stretch by stretch (each bell a stretch behind the one before it,
    // see BellPipeline.h); the static bands in front of them and behind them still run over the
    // whole block.
    int firstDynamic = planned, lastDynamic = -1;
    for (int j = 0; j < planned; ++j)
        if (plan[j].dynamic)
        {
            firstDynamic = std::min (firstDynamic, j);
            lastDynamic = j;
        }
    auto runWhole = [&] (int from, int to)
    {
        auto& cascade = stereoCascade;
        cascade.clear();
        for (int j = from; j < to; ++j)
        {
            auto& filter = live[(size_t) plan[j].band];
            cascade.add (filter.sections.data(), std::clamp (filter.numSections, 1, maxSections),
                         bands[(size_t) plan[j].band].chan);
        }
        cascade.runAndStore (l, r, n);
    };

    runWhole (0, firstDynamic);
    if (lastDynamic >= 0)
    {
        // Only bells lie between the first dynamic bell and the last: one section each.
        auto& pipeline = bellPipeline;
        pipeline.clear();
        for (int j = firstDynamic; j <= lastDynamic; ++j)
        {
            const int b = plan[j].band;
            pipeline.add (live[(size_t) b].sections.data(), bands[(size_t) b].chan,
                          plan[j].dynamic ? &dynamics[(size_t) (b - firstBell)] : nullptr);
        }
        pipeline.run (l, r, n, dynamicChunk, attack, release, [&] (int stage)
        {
            const int b = plan[firstDynamic + stage].band;
            const auto& p = bands[(size_t) b];
            auto& dyn = dynamics[(size_t) (b - firstBell)];
            dyn.gainDb = Sculpt::DynamicBell::gainFor (dyn.levelDb(), p.dynThr, p.dynRange);
            const float gain = Dsp::finiteOr (std::clamp (p.gain + dyn.gainDb, -36.0f, 36.0f), 0.0f);
            // Only the gain moves from stretch to stretch; an unchanged gain keeps its design.
            if (! (gain == designedGain[b]))
            {
                designBell (live[(size_t) b].sections[0], shapes[b], gain);
                designedGain[b] = gain;
            }
        });
        runWhole (lastDynamic + 1, planned);
    }

    for (int j = 0; j < planned; ++j)
    {
        const int b = plan[j].band;
        restartIfNotFinite (live[(size_t) b]);
        if (plan[j].dynamic)
            publishedValues.gainDb[(size_t) (b - firstBell)].set (dynamics[(size_t) (b - firstBell)].gainDb);
    }
    buffer.setNotClear();
}

// One band after the other over the whole block: the mono form (a single channel has no pair to
// share vector lanes with).
void EqDsp::processBandByBand (juce::AudioBuffer<float>& buffer, const std::array<BandParams, numBands>& bands,
                               int channels) noexcept
{
    const int n = buffer.getNumSamples();
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bands[(size_t) b];
        if (isBell (b))
        {
            auto& dyn = dynamics[(size_t) (b - firstBell)];
            auto& published = publishedValues.gainDb[(size_t) (b - firstBell)];
            if (isDynamic (b, p))
            {
                processDynamicBell (buffer, b, p, channels);
                published.set (dyn.gainDb);
                continue;
            }
            if (dyn.wasDynamic)
            {
                // The dynamics were switched off: the static curve returns at once, under the
                // running state.
                live[(size_t) b].copyCoefficientsFrom (makeBand (b, p, fs));
                dyn.release();
            }
            published.set (0.0f);
        }

        if (isNeutral (b, p))
            continue;

        // Every lane, Stereo included, goes through the lane table, which also knows what to do
        // with a mono buffer.
        processLaneChunk (buffer, live[(size_t) b], p.chan, 0, n, channels);
        restartIfNotFinite (live[(size_t) b]);
    }
}
