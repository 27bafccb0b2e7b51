#include "modules/dynamics/MultibandCompressor.h"

#include "modules/dynamics/TimeConstant.h"

namespace Press
{
namespace
{
struct SectionPair
{
    double lp[5], hp[5];  // b0, b1, b2, a1, a2
};

// Butterworth (Q = 1/sqrt 2) low- and high-pass sections at f; two of each in cascade make a
// fourth-order Linkwitz-Riley split.
SectionPair butterworthPair (double f, double rate) noexcept
{
    const double w = 2.0 * 3.14159265358979323846 * f / rate;
    const double cs = std::cos (w), sn = std::sin (w);
    const double alpha = sn / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cs / a0, a2 = (1.0 - alpha) / a0;
    SectionPair p;
    p.lp[0] = p.lp[2] = (1.0 - cs) / 2.0 / a0;
    p.lp[1] = (1.0 - cs) / a0;
    p.hp[0] = p.hp[2] = (1.0 + cs) / 2.0 / a0;
    p.hp[1] = -(1.0 + cs) / a0;
    p.lp[3] = p.hp[3] = a1;
    p.lp[4] = p.hp[4] = a2;
    return p;
}

void assign (std::array<Dsp::Biquad, 2>& sections, const double (&c)[5]) noexcept
{
    for (auto& s : sections)
        s.setCoefficients (c[0], c[1], c[2], c[3], c[4]);
}
} // namespace

MultibandCompressor::MultibandCompressor() noexcept
{
    applyCrossovers();
    reset();
}

void MultibandCompressor::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    lastLow = 120.0f;
    lastHigh = 2500.0f;
    applyCrossovers();
    reset();
}

void MultibandCompressor::applyCrossovers() noexcept
{
    const double f1 = std::min (std::max ((double) lastLow, 10.0), 0.45 * rate);
    const double f2 = std::min (std::max ((double) lastHigh, 10.0), 0.45 * rate);
    const auto one = butterworthPair (f1, rate);
    const auto two = butterworthPair (f2, rate);
    for (auto& f : filters)
    {
        assign (f.lp1, one.lp);
        assign (f.hp1, one.hp);
        assign (f.lp2, two.lp);
        assign (f.hp2, two.hp);
        assign (f.lpc, two.lp);
        assign (f.hpc, two.hp);
    }
}

void MultibandCompressor::reset() noexcept
{
    for (auto& f : filters)
        for (auto* group : { &f.lp1, &f.hp1, &f.lp2, &f.hp2, &f.lpc, &f.hpc })
            for (auto& s : *group)
                s.clear();
    for (auto& channel : bands)
        for (auto& r : channel)
        {
            r.level = -100.0f;
            r.gain = 0.0f;
            r.gainCopy = 0.0f;
        }
}

void MultibandCompressor::update (const Settings& s, double sampleRate) noexcept
{
    const float lowTarget = std::clamp (s.lowHz, 30.0f, 600.0f);
    const float highTarget = std::clamp (s.highHz, 600.0f, 12000.0f);
    // A quarter of the remaining distance per block, so a turned split knob glides.
    smoothLow += (lowTarget - smoothLow) * 0.25f;
    smoothHigh += (highTarget - smoothHigh) * 0.25f;

    const float appliedLow = std::clamp (smoothLow, 30.0f, 600.0f);
    const float appliedHigh = std::min (std::max (smoothHigh, 2.0f * appliedLow), (float) (0.45 * rate));
    if (std::abs (appliedLow - lastLow) >= 0.01f || std::abs (appliedHigh - lastHigh) >= 0.01f)
    {
        lastLow = appliedLow;
        lastHigh = appliedHigh;
        applyCrossovers();
    }

    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const float fall = timeConstant (s.attackMs, fs);
    const float rise = timeConstant (s.releaseMs, fs);
    const float detector = (float) std::exp (-1.0 / (0.01 * fs));
    for (auto& channel : bands)
        for (int b = 0; b < numBands; ++b)
        {
            auto& r = channel[(size_t) b];
            r.fall = fall;
            r.rise = rise;
            r.detector = detector;
            r.downThreshold = downThresholds[b];
            r.upThreshold = upThresholds[b];
            r.downSlope = 0.75f;
            r.upSlope = 0.75f;
            r.upLimit = 18.0f;
            r.upAmount = std::max (s.upPercent[(size_t) b] * 0.01f, 0.0f);
            r.downAmount = std::max (s.downPercent[(size_t) b] * 0.01f, 0.0f);
        }
}
} // namespace Press
