#include "ReverbTestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <limits>

using namespace ReverbTest;

namespace
{
std::vector<float> noise (int n, unsigned seed, float amp = 0.5f)
{
    juce::AudioBuffer<float> b (1, n);
    Signals::fillNoise (b, seed, amp);
    return { b.getReadPointer (0), b.getReadPointer (0) + n };
}

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

// Mean power of both channels over a window, in dB.
double rmsDb (const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t count)
{
    return energyDb (l, r, from, from + count);
}
} // namespace

// Whatever the reverb is doing, mix 0 hands the input back bit for bit (negative zeros included).
TEST (ReverbModule, MixZeroIsBitExact)
{
    struct Case
    {
        int type;
        bool freeze;
        float shimmer, colour;
    };
    const Case cases[] = { { 0, false, 0.0f, 0.0f }, { 1, true, 0.0f, 1.0f }, { 2, false, 1.0f, -1.0f } };
    for (const auto& c : cases)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        ReverbDsp::Params p;
        p.type = c.type;
        p.freeze = c.freeze;
        p.shimmer = c.shimmer;
        p.colour = c.colour;
        p.mix = 0.0f;
        p.preDelayMs = 40.0f;

        juce::AudioBuffer<float> in (2, 4096);
        Signals::fillNoise (in, 7u + (unsigned) c.type);
        in.setSample (0, 10, -0.0f);
        in.setSample (1, 11, -0.0f);
        in.setSample (0, 12, 1.0e-39f);  // a denormal passes through untouched too
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> b;
            b.makeCopyOf (in);
            dsp.process (b, p);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (b.getReadPointer (ch), in.getReadPointer (ch), sizeof (float) * 4096), 0)
                    << "type " << c.type << " block " << block << " channel " << ch;
        }
    }
}

// A mono buffer hears the reverb of its one channel: exactly what the left output of a stereo
// buffer carrying that channel on both sides would be.
TEST (ReverbModule, MonoBufferMatchesLeftOfDualMonoStereo)
{
    ReverbDsp::Params p = wetParams (ReverbDsp::Hall);
    p.mix = 0.4f;
    p.shimmer = 0.5f;
    p.width = 0.7f;
    p.colour = 0.3f;
    const auto x = noise (20000, 3u);

    ReverbDsp mono, stereo;
    mono.prepare (rate);
    stereo.prepare (rate);
    juce::AudioBuffer<float> m (1, 500), s (2, 500);
    double diff = 0.0, wet = 0.0;
    for (int start = 0; start + 500 <= (int) x.size(); start += 500)
    {
        for (int i = 0; i < 500; ++i)
        {
            m.setSample (0, i, x[(size_t) (start + i)]);
            s.setSample (0, i, x[(size_t) (start + i)]);
            s.setSample (1, i, x[(size_t) (start + i)]);
        }
        mono.process (m, p);
        stereo.process (s, p);
        diff = std::max (diff, Signals::maxAbsDiff (m.getReadPointer (0), s.getReadPointer (0), 500));
        for (int i = 0; i < 500; ++i)
            wet = std::max (wet, (double) std::abs (m.getSample (0, i) - 0.6f * x[(size_t) (start + i)]));
    }
    EXPECT_EQ (diff, 0.0);
    EXPECT_GT (wet, 0.01);  // and the reverb really is in it
}

// The tail starts after the natural pre-delay of the type (Hall: 32 ms even at pre-delay 0) plus
// the first reflection; a synced pre-delay longer than 0.6 s is held at 0.6 s.
TEST (ReverbModule, TailArrivesAfterNaturalPreDelay)
{
    struct Case
    {
        int type;
        float preDelayMs;
        int expectedFirst;  // samples at 48 kHz, by hand
    };
    const Case cases[] = {
        { ReverbDsp::Hall, 0.0f, 1536 + 518 },     // 32 ms, first tap 12 ms x 0.9
        { ReverbDsp::Hall, 50.0f, 3936 + 518 },    // 82 ms
        { ReverbDsp::Room, 0.0f, 480 + 185 },      // 10 ms, first tap 4.3 ms x 0.9
        { ReverbDsp::Room, 1500.0f, 28796 + 185 }, // held at 0.6 s less 4 samples
    };
    for (const auto& c : cases)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto p = wetParams (c.type);
        p.preDelayMs = c.preDelayMs;
        const auto r = impulseResponse (dsp, p, 0.7);
        EXPECT_EQ (firstNonZero (r.left), c.expectedFirst) << "type " << c.type << " pre-delay " << c.preDelayMs;
        EXPECT_EQ (firstNonZero (r.right), c.expectedFirst) << "type " << c.type << " pre-delay " << c.preDelayMs;
    }
}

// Density 0 on Hall: the diffusers turn into plain delays and only the first reflection is left,
// so until the tank answers, the output is that one reflection.
TEST (ReverbModule, DensityZeroLeavesOnlyFirstReflection)
{
    ReverbDsp::Params p = wetParams (ReverbDsp::Hall);
    p.density = 0.0f;
    const auto er = ReverbDsp::earlyReflections (p, rate);
    ASSERT_EQ (er.count, 14);
    EXPECT_NEAR (er.gainL[0], 0.30f * std::sqrt (0.875f), 1e-6f);  // pan -0.75, constant power
    EXPECT_NEAR (er.gainR[0], 0.30f * std::sqrt (0.125f), 1e-6f);
    for (int j = 1; j < 14; ++j)
        EXPECT_EQ (er.gainL[(size_t) j] + er.gainR[(size_t) j], 0.0f);

    auto measure = [] (float density, std::vector<double>& tapLevels)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto q = wetParams (ReverbDsp::Hall);
        q.density = density;
        const auto r = impulseResponse (dsp, q, 0.1);
        const auto taps = ReverbDsp::earlyReflections (q, rate);
        // Before the tank's first answer (plain-delay diffusers plus the shortest line, > 2500 samples).
        tapLevels.clear();
        for (int j = 0; j < 8; ++j)
        {
            const int at = 1536 + (int) taps.delay[(size_t) j];
            double peak = 0.0;
            for (int i = at - 1; i <= at + 2; ++i)
                peak = std::max (peak, (double) std::abs (r.left[(size_t) i]) + std::abs (r.right[(size_t) i]));
            tapLevels.push_back (peak);
        }
        double rest = 0.0;  // everything away from the first tap, up to 2500 samples after the pre-delay
        for (int i = 1536 + 530; i < 1536 + 2500; ++i)
            rest = std::max (rest, (double) std::abs (r.left[(size_t) i]) + std::abs (r.right[(size_t) i]));
        return rest;
    };

    std::vector<double> thin, normal;
    const double restThin = measure (0.0f, thin);
    measure (1.0f, normal);
    EXPECT_LT (restThin, 0.02 * thin[0]);  // only the low cut's slow settling remains
    for (int j = 1; j < 8; ++j)
    {
        EXPECT_LT (thin[(size_t) j], 0.02 * thin[0]) << "tap " << j + 1;
        EXPECT_GT (normal[(size_t) j], 0.5 * normal[0] * (j < 7 ? 1.0 : 0.5)) << "tap " << j + 1;
    }

    // Density above 1 leans the other way: the last reflection comes up by the full factor.
    p.density = 2.0f;
    const auto dense = ReverbDsp::earlyReflections (p, rate);
    EXPECT_NEAR (dense.gainL[13], 2.0f * 0.09f * std::sqrt (0.725f), 1e-6f);
    EXPECT_NEAR (dense.gainL[0], 0.30f * std::sqrt (0.875f), 1e-6f);
}

// The colour control is a first-order tilt around 700 Hz reaching 14 dB either way: measured as the
// ratio of impulse responses with and without it (modulation off, so the reverb is time-invariant).
TEST (ReverbModule, ColourTiltsAround700Hz)
{
    auto response = [] (float colour)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto p = wetParams (ReverbDsp::Room, 0.0f, 0.0f);
        p.modulation = 0.0f;
        p.colour = colour;
        return impulseResponse (dsp, p, 1.0);
    };
    const auto flat = response (0.0f), bright = response (1.0f), dark = response (-1.0f);
    const int n = (int) flat.left.size();

    const double a = 1.0 - std::exp (-2.0 * 3.141592653589793 * 700.0 / rate);
    auto tilt = [a] (double colour, double f)
    {
        const auto z = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate);
        const auto low = a / (1.0 - (1.0 - a) * z);
        return std::abs (std::pow (10.0, -14.0 * colour / 20.0) * low + std::pow (10.0, 14.0 * colour / 20.0) * (1.0 - low));
    };

    const double freqs[] = { 30.0, 120.0, 700.0, 2500.0, 9000.0, 16000.0 };
    for (double f : freqs)
    {
        const double ref = std::abs (Signals::tone (flat.left.data(), n, f, rate));
        const double up = std::abs (Signals::tone (bright.left.data(), n, f, rate));
        const double down = std::abs (Signals::tone (dark.left.data(), n, f, rate));
        EXPECT_NEAR (Signals::toDb (up / ref), Signals::toDb (tilt (1.0, f)), 0.1) << f << " Hz";
        EXPECT_NEAR (Signals::toDb (down / ref), Signals::toDb (tilt (-1.0, f)), 0.1) << f << " Hz";
    }
    // The shelves themselves: 14 dB down at the bottom and (nearly) 14 dB up at the top for +1.
    EXPECT_NEAR (Signals::toDb (tilt (1.0, 0.0)), -14.0, 1e-9);
    EXPECT_GT (Signals::toDb (tilt (1.0, 16000.0)), 13.5);
}

// Freeze holds the tail at a constant level for as long as it is on (here 10 s), and the tail
// decays again from where it was when freeze is released.
TEST (ReverbModule, FreezeHoldsTailThenReleases)
{
    ReverbDsp dsp;
    dsp.prepare (rate);
    auto p = wetParams (ReverbDsp::Plate, 0.5f, 0.5f);
    const auto x = noise ((int) rate, 11u);
    run (dsp, p, (int) rate, x.data());

    p.freeze = true;
    std::vector<float> l, r;
    run (dsp, p, (int) (10.5 * rate), nullptr, nullptr, &l, &r);
    const size_t window = (size_t) (0.5 * rate);
    const double first = rmsDb (l, r, window, window);
    double lo = first, hi = first;
    for (size_t start = window; start + window <= l.size(); start += window)
    {
        const double level = rmsDb (l, r, start, window);
        lo = std::min (lo, level);
        hi = std::max (hi, level);
    }
    std::printf ("[ freeze   ] held level %.2f dB, spread over 10 s %.2f dB\n", first, hi - lo);
    EXPECT_LT (hi - lo, 1.0);
    EXPECT_GT (first, -40.0);

    p.freeze = false;
    std::vector<float> l2, r2;
    run (dsp, p, (int) (3.0 * rate), nullptr, nullptr, &l2, &r2);
    const double after = rmsDb (l2, r2, l2.size() - window, window);
    EXPECT_LT (after, first - 30.0);  // decaying again (about 60 dB in 2.9 s, less the damping)
}

// A type change clears the pre-delay, reflections and diffusers, but the tank rings on.
TEST (ReverbModule, TypeChangeRestartsOnlyTheFrontEnd)
{
    // The tank's tail carries over the change without a break.
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto p = wetParams (ReverbDsp::Hall);
        const auto r = impulseResponse (dsp, p, 0.5);
        const auto n = r.left.size();
        const double before = energyDb (r.left, r.right, n - 960, n);
        p.type = ReverbDsp::Room;
        std::vector<float> l, rr;
        run (dsp, p, 960, nullptr, nullptr, &l, &rr);
        const double after = energyDb (l, rr, 0, 960);
        EXPECT_GT (after, before - 6.0);
    }
    // An impulse still inside the pre-delay when the type changes never reaches the tank.
    auto tailAfterSwitch = [] (bool switchType)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto p = wetParams (ReverbDsp::Hall);
        p.preDelayMs = 200.0f;
        settle (dsp, p);
        std::vector<float> impulse (4800, 0.0f);
        impulse[0] = 1.0f;
        run (dsp, p, 4800, impulse.data());  // 100 ms: still travelling through the 232 ms pre-delay
        if (switchType)
            p.type = ReverbDsp::Room;
        std::vector<float> l, r;
        run (dsp, p, (int) rate, nullptr, nullptr, &l, &r);
        return energyDb (l, r, 0, l.size());
    };
    EXPECT_GT (tailAfterSwitch (false), -80.0);
    EXPECT_LE (tailAfterSwitch (true), -299.0);  // exact silence
}

// Non-finite input or controls never get into the tank: the following blocks are clean.
TEST (ReverbModule, NonFiniteInputDoesNotPoisonTheTail)
{
    ReverbDsp dsp;
    dsp.prepare (rate);
    auto p = wetParams (ReverbDsp::Hall);
    p.shimmer = 0.6f;
    juce::AudioBuffer<float> b (2, 512);
    Signals::fillNoise (b, 5u);
    b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 200, std::numeric_limits<float>::infinity());
    b.setSample (0, 300, 3.0e38f);
    dsp.process (b, p);

    ReverbDsp::Params wild = p;
    wild.size = std::numeric_limits<float>::quiet_NaN();
    wild.decay = std::numeric_limits<float>::infinity();
    wild.damping = -5.0f;
    wild.highCut = std::numeric_limits<float>::quiet_NaN();
    wild.preDelayMs = std::numeric_limits<float>::quiet_NaN();
    for (int block = 0; block < 200; ++block)
    {
        Signals::fillNoise (b, (unsigned) block);
        dsp.process (b, block % 2 == 0 ? p : wild);
        ASSERT_TRUE (Signals::allFinite (b)) << "block " << block;
    }
}

// After reset (the slot switching the module off) the reverb starts silent; an empty buffer is
// left alone but still counts as running.
TEST (ReverbModule, ResetSilencesAndEmptyBufferIsLeftAlone)
{
    ReverbDsp dsp;
    dsp.prepare (rate);
    auto p = wetParams (ReverbDsp::Room);
    const auto x = noise (9600, 2u);
    run (dsp, p, 9600, x.data());

    dsp.reset();
    dsp.resetDone = true;
    juce::AudioBuffer<float> empty (2, 0);
    dsp.process (empty, p);
    EXPECT_FALSE (dsp.resetDone);

    std::vector<float> l, r;
    run (dsp, p, 48000, nullptr, nullptr, &l, &r);
    EXPECT_EQ (firstNonZero (l), -1);
    EXPECT_EQ (firstNonZero (r), -1);
}

// Times scale with the sample rate; a rate that is not positive runs as 48 kHz.
TEST (ReverbModule, SampleRateScalesTimesAndNonPositiveRunsAs48k)
{
    struct Case
    {
        double sampleRate;
        int expectedFirst;
    };
    const Case cases[] = { { 96000.0, 3072 + 1036 }, { 44100.0, 1411 + 476 }, { 0.0, 2054 }, { -5.0, 2054 } };
    for (const auto& c : cases)
    {
        ReverbDsp dsp;
        dsp.prepare (c.sampleRate);
        const auto p = wetParams (ReverbDsp::Hall);
        run (dsp, p, 150000);  // settle
        std::vector<float> impulse (6000, 0.0f), l, r;
        impulse[0] = 1.0f;
        run (dsp, p, 6000, impulse.data(), impulse.data(), &l, &r);
        EXPECT_EQ (firstNonZero (l), c.expectedFirst) << c.sampleRate;
        EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float v) { return std::isfinite (v); }));
    }
}
