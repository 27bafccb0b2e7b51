#include "modules/dynamics/MultibandCompressor.h"

#include "modules/dynamics/Lanes.h"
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
// fourth-order Linkwitz-Riley split. Run in single precision, a low split re-draws its rounding
// noise whenever a bit in front of it changes: about -90 dB of the programme at 120 Hz and -72 dB
// at 30 Hz (48 kHz), the floor below which no change upstream can be judged.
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

namespace
{
using Lanes::F4;
using Lanes::I4;

// Four second-order sections side by side, one per lane, with their coefficients and memory.
struct SectionLanes
{
    F4 b0, b1, b2, a1, a2, s1, s2;

    KV_LANES_INLINE F4 step (F4 x) noexcept
    {
        const F4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

SectionLanes gather (const Dsp::Biquad& l0, const Dsp::Biquad& l1, const Dsp::Biquad& l2, const Dsp::Biquad& l3) noexcept
{
    SectionLanes s;
    s.b0 = F4 { l0.b0, l1.b0, l2.b0, l3.b0 };
    s.b1 = F4 { l0.b1, l1.b1, l2.b1, l3.b1 };
    s.b2 = F4 { l0.b2, l1.b2, l2.b2, l3.b2 };
    s.a1 = F4 { l0.a1, l1.a1, l2.a1, l3.a1 };
    s.a2 = F4 { l0.a2, l1.a2, l2.a2, l3.a2 };
    s.s1 = F4 { l0.s1, l1.s1, l2.s1, l3.s1 };
    s.s2 = F4 { l0.s2, l1.s2, l2.s2, l3.s2 };
    return s;
}

// Writes the memory back; lanes 1 and 3 (the right channel) only when `right`.
void scatter (const SectionLanes& s, Dsp::Biquad& l0, Dsp::Biquad& l1, Dsp::Biquad& l2, Dsp::Biquad& l3, bool right) noexcept
{
    l0.s1 = s.s1[0];
    l0.s2 = s.s2[0];
    l2.s1 = s.s1[2];
    l2.s2 = s.s2[2];
    if (right)
    {
        l1.s1 = s.s1[1];
        l1.s2 = s.s2[1];
        l3.s1 = s.s1[3];
        l3.s2 = s.s2[3];
    }
}

// Four band records side by side: the detector and gain memory and the band's constants.
struct BandLanes
{
    F4 level, gain, fall, rise, detector, downThreshold, upThreshold, downSlope, upSlope, upLimit, upAmount, downAmount;

    // One sample of each lane's band signal at depth dp: the band output.
    KV_LANES_INLINE F4 step (F4 v, F4 dp) noexcept
    {
        using namespace Lanes;
        const F4 inst = fromAmplitude (max (abs (v), splat (1.0e-7f)));
        level = detector * level + (1.0f - detector) * inst;
        // MultibandCompressor::targetGainDb, lane by lane.
        const F4 down = -(level - downThreshold) * downSlope * downAmount;
        const F4 up = min ((upThreshold - level) * upSlope * upAmount, upLimit);
        F4 target = select (level > downThreshold, down, select (level < upThreshold, up, splat (0.0f)));
        target = select (level < -62.0f, splat (0.0f), target) * dp;
        const F4 c = select (gain <= target, rise, fall);
        gain = c * gain + (1.0f - c) * target;
        // Below 2.5e-7 dB the band gain rounds to exactly 1 anyway: settle on 0 instead of
        // creeping towards it through denormals.
        gain = select ((target == 0.0f) & (abs (gain) < 2.5e-7f), splat (0.0f), gain);
        // A band at unity gain passes untouched.
        return select (gain == 0.0f, v, v * toGain (gain));
    }
};

BandLanes gather (const MultibandCompressor::BandRecord* r[4]) noexcept
{
    BandLanes b;
    auto lanes = [&r] (float MultibandCompressor::BandRecord::*field)
    { return F4 { r[0]->*field, r[1]->*field, r[2]->*field, r[3]->*field }; };
    using R = MultibandCompressor::BandRecord;
    b.level = lanes (&R::level);
    b.gain = lanes (&R::gain);
    b.fall = lanes (&R::fall);
    b.rise = lanes (&R::rise);
    b.detector = lanes (&R::detector);
    b.downThreshold = lanes (&R::downThreshold);
    b.upThreshold = lanes (&R::upThreshold);
    b.downSlope = lanes (&R::downSlope);
    b.upSlope = lanes (&R::upSlope);
    b.upLimit = lanes (&R::upLimit);
    b.upAmount = lanes (&R::upAmount);
    b.downAmount = lanes (&R::downAmount);
    return b;
}
} // namespace

void MultibandCompressor::processRun (const float* inL, const float* inR, bool stereo, const float* depth,
                                      float* outL, float* outR, float* reductionDb, int n) noexcept
{
    auto& l = filters[0];
    auto& r = filters[1];
    // Lanes: left and right of the first split's low-pass, then of its high-pass; the second
    // split's low- and high-pass on the rest; the compensation low- and high-pass on the low band.
    SectionLanes split1a = gather (l.lp1[0], r.lp1[0], l.hp1[0], r.hp1[0]);
    SectionLanes split1b = gather (l.lp1[1], r.lp1[1], l.hp1[1], r.hp1[1]);
    SectionLanes split2a = gather (l.lp2[0], r.lp2[0], l.hp2[0], r.hp2[0]);
    SectionLanes split2b = gather (l.lp2[1], r.lp2[1], l.hp2[1], r.hp2[1]);
    SectionLanes compa = gather (l.lpc[0], r.lpc[0], l.hpc[0], r.hpc[0]);
    SectionLanes compb = gather (l.lpc[1], r.lpc[1], l.hpc[1], r.hpc[1]);

    // Band lanes: mid left, mid right, high left, high right; low left, low right (twice).
    auto& bl = bands[0];
    auto& br = bands[1];
    const BandRecord* midHigh[4] = { &bl[1], &br[1], &bl[2], &br[2] };
    const BandRecord* lows[4] = { &bl[0], &br[0], &bl[0], &br[0] };
    BandLanes upper = gather (midHigh);
    BandLanes lower = gather (lows);

    for (int i = 0; i < n; ++i)
    {
        const float xl = inL[i];
        const float xr = stereo ? inR[i] : 0.0f;
        const F4 x { xl, xr, xl, xr };
        const F4 split = split1b.step (split1a.step (x));  // low raw L, R, rest L, R
        const F4 rest = __builtin_shufflevector (split, split, 2, 3, 2, 3);
        const F4 lowRaw = __builtin_shufflevector (split, split, 0, 1, 0, 1);
        const F4 midHighBands = split2b.step (split2a.step (rest));
        // The low band goes through the all-pass that the second split gives the other two.
        const F4 comp = compb.step (compa.step (lowRaw));
        const F4 low = comp + __builtin_shufflevector (comp, comp, 2, 3, 0, 1);

        const F4 dp = Lanes::splat (depth[i]);
        const F4 mh = upper.step (midHighBands, dp);
        const F4 lo = lower.step (low, dp);
        outL[i] = (lo[0] + mh[0]) + mh[2];
        outR[i] = stereo ? (lo[1] + mh[1]) + mh[3] : 0.0f;
        reductionDb[i] = std::max ({ 0.0f, -lower.gain[0], -upper.gain[0], -upper.gain[2] });
    }

    scatter (split1a, l.lp1[0], r.lp1[0], l.hp1[0], r.hp1[0], stereo);
    scatter (split1b, l.lp1[1], r.lp1[1], l.hp1[1], r.hp1[1], stereo);
    scatter (split2a, l.lp2[0], r.lp2[0], l.hp2[0], r.hp2[0], stereo);
    scatter (split2b, l.lp2[1], r.lp2[1], l.hp2[1], r.hp2[1], stereo);
    scatter (compa, l.lpc[0], r.lpc[0], l.hpc[0], r.hpc[0], stereo);
    scatter (compb, l.lpc[1], r.lpc[1], l.hpc[1], r.hpc[1], stereo);

    auto put = [] (BandRecord& rec, const BandLanes& b, int lane)
    {
        rec.level = b.level[lane];
        rec.gain = rec.gainCopy = b.gain[lane];
    };
    put (bl[1], upper, 0);
    put (bl[2], upper, 2);
    put (bl[0], lower, 0);
    if (stereo)
    {
        put (br[1], upper, 1);
        put (br[2], upper, 3);
        put (br[0], lower, 1);
    }
}
} // namespace Press
