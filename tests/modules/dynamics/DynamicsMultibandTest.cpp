#include "DynamicsTestUtil.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>

using DynTest::rate;
using Press::MultibandCompressor;

namespace
{
using Cx = std::complex<double>;

// Analytic response of one Butterworth section pair at frequency f (the same bilinear designs the
// crossover uses, evaluated in double): the low-pass and high-pass responses.
std::pair<Cx, Cx> sections (double fc, double f, double fs)
{
    const double w = Signals::twoPi * fc / fs, cs = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const Cx z1 = std::polar (1.0, -Signals::twoPi * f / fs), z2 = z1 * z1;
    const Cx den = 1.0 + (-2.0 * cs / a0) * z1 + ((1.0 - alpha) / a0) * z2;
    const Cx lp = ((1.0 - cs) / 2.0 / a0 * (1.0 + 2.0 * z1 + z2)) / den;
    const Cx hp = ((1.0 + cs) / 2.0 / a0 * (1.0 - 2.0 * z1 + z2)) / den;
    return { lp, hp };
}

// Sum of the three bands: two Linkwitz-Riley all-passes in series.
Cx allPass (double f1, double f2, double f, double fs)
{
    const auto [l1, h1] = sections (f1, f, fs);
    const auto [l2, h2] = sections (f2, f, fs);
    return (l1 * l1 + h1 * h1) * (l2 * l2 + h2 * h2);
}

Cx measured (const std::vector<float>& h, double f, double fs)
{
    Cx acc { 0.0, 0.0 };
    for (size_t n = 0; n < h.size(); ++n)
        acc += (double) h[n] * std::polar (1.0, -Signals::twoPi * f * (double) n / fs);
    return acc;
}

DynamicsDsp::Params multi (float depth)
{
    auto p = DynTest::transparentStage();
    p.mode = DynamicsDsp::Multi;
    p.depth = depth;
    return p;
}
} // namespace

TEST (DynamicsMultiband, DepthZeroSumsToTheAnalyticAllPass)
{
    // Float filter memory costs a little flatness where a split sits very low against the rate
    // (60 Hz at 96 kHz: about 0.01 dB), hence the wider allowance there.
    struct Case { double fs; float low, high; double flatDb, complexError; };
    for (const auto c : { Case { 48000.0, 120.0f, 2500.0f, 0.01, 2.0e-3 }, Case { 44100.0, 300.0f, 6000.0f, 0.01, 2.0e-3 },
                          Case { 96000.0, 60.0f, 12000.0f, 0.02, 4.0e-3 } })
    {
        DynamicsDsp dsp;
        dsp.prepare (c.fs);
        auto p = multi (0.0f);
        p.mbLowHz = c.low;
        p.mbHighHz = c.high;
        // Let the split glide home on silence, then take the impulse response of the whole module.
        DynTest::run (dsp, p, 200 * 64, DynTest::dc (0.0f), 64);
        const auto r = DynTest::run (dsp, p, 16384, [] (long n, float& l, float& rr) { l = rr = n == 0 ? 0.5f : 0.0f; }, 512);
        std::vector<float> h (r.outL.size());
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = r.outL[i] / 0.5f;

        const double f1 = dsp.multiband().appliedLowHz(), f2 = dsp.multiband().appliedHighHz();
        EXPECT_NEAR (f1, c.low, 0.02);
        EXPECT_NEAR (f2, c.high, 0.02);
        for (const double f : { 20.0, 50.0, 100.0, 120.0, 200.0, 440.0, 1000.0, 2500.0, 5000.0, 10000.0, 15000.0 })
        {
            const Cx got = measured (h, f, c.fs), want = allPass (f1, f2, f, c.fs);
            EXPECT_NEAR (Signals::toDb (std::abs (got)), 0.0, c.flatDb) << c.fs << " Hz " << f;
            EXPECT_LT (std::abs (got - want), c.complexError) << c.fs << " Hz " << f;
        }
    }
}

TEST (DynamicsMultiband, BandLawWorkedExamples)
{
    MultibandCompressor mb;
    MultibandCompressor::Settings s;
    mb.update (s, rate);
    const auto& low = mb.band (0, 0);
    const auto& mid = mb.band (0, 1);
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-10.0f, low), -9.0f);  // (-10 + 22) x 0.75
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-46.0f, mid), 7.5f);   // (-36 + 46) x 0.75
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-30.0f, mid), 0.0f);   // between the thresholds

    s.upPercent = { 200.0f, 200.0f, 200.0f };
    mb.update (s, rate);
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-70.0f, low), 0.0f);   // noise floor is never lifted
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-60.0f, low), 18.0f);  // 39 dB asked, 18 dB limit
    s.downPercent = { 0.0f, 50.0f, 100.0f };
    mb.update (s, rate);
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-10.0f, low), 0.0f);
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-14.0f, mid), -3.75f);
    s.upPercent = { -50.0f, 100.0f, 100.0f };  // negative amounts count as none
    mb.update (s, rate);
    EXPECT_FLOAT_EQ (MultibandCompressor::targetGainDb (-50.0f, low), 0.0f);
}

TEST (DynamicsMultiband, SteadyBandsSettleAtTheWorkedGains)
{
    // A steady level in the low band (DC passes the low band alone), full depth.
    struct Case { float levelDb, upPercent, expectedDb; };
    for (const auto c : { Case { -10.0f, 100.0f, -9.0f }, Case { -60.0f, 200.0f, 18.0f }, Case { -70.0f, 200.0f, 0.0f } })
    {
        DynamicsDsp dsp;
        dsp.prepare (rate);
        auto p = multi (1.0f);
        p.release = 100.0f;  // settles well inside the run
        p.mbUp = { c.upPercent, c.upPercent, c.upPercent };
        const float in = DynTest::dbToGain (c.levelDb);
        const auto r = DynTest::run (dsp, p, 96000, DynTest::dc (in));
        EXPECT_NEAR (dsp.published().bandDb (0), c.expectedDb, 0.02) << c.levelDb;
        EXPECT_NEAR (Signals::toDb (r.outL.back() / in), c.expectedDb, 0.02) << c.levelDb;
        EXPECT_FLOAT_EQ (dsp.published().bandPeakDb(), dsp.published().bandDb (0));
        EXPECT_NEAR (dsp.published().grDb(), std::max (0.0f, -c.expectedDb), 0.02);
    }

    // A steady mid band at -46 dB: a tone near 1 kHz whose mid-band part, averaged in dB the way the
    // detector sees it (a sine averages 6.02 dB below its peak), sits at -46 dB, is lifted 7.5 dB.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    const auto p = multi (1.0f);
    // 997 Hz does not repeat every few samples, so the samples cover the whole cycle evenly.
    const double f = 997.0;
    const auto [l1, h1] = sections (120.0, f, rate);
    const auto [l2, h2] = sections (2500.0, f, rate);
    const double midGain = std::abs (h1 * h1 * l2 * l2);
    const float amp = (float) (std::pow (10.0, (-46.0 + 20.0 * std::log10 (2.0)) / 20.0) / midGain);
    DynTest::run (dsp, p, 96000, [=] (long n, float& l, float& r)
                  { l = r = amp * (float) std::sin (Signals::twoPi * f * (double) n / rate); });
    EXPECT_NEAR (dsp.published().bandDb (1), 7.5f, 0.2f);
    EXPECT_NEAR (dsp.published().bandDb (0), 0.0f, 1.0e-6f);  // the tone is below -62 dB in the low band
    EXPECT_FLOAT_EQ (dsp.published().bandPeakDb(), dsp.published().bandDb (1));
    EXPECT_EQ (dsp.published().grDb(), 0.0f);  // upward gain is not reduction
}

TEST (DynamicsMultiband, HighSplitStaysAnOctaveAboveTheLowSplit)
{
    struct Case { double fs; float low, high, appliedLow, appliedHigh; };
    for (const auto c : { Case { 48000.0, 600.0f, 600.0f, 600.0f, 1200.0f },
                          Case { 48000.0, 400.0f, 700.0f, 400.0f, 800.0f },
                          Case { 48000.0, 10.0f, 20000.0f, 30.0f, 12000.0f },   // both clamped to their ranges
                          Case { 2000.0, 600.0f, 5000.0f, 600.0f, 900.0f } })   // never past 0.45 fs
    {
        MultibandCompressor mb;
        mb.prepare (c.fs);
        MultibandCompressor::Settings s;
        s.lowHz = c.low;
        s.highHz = c.high;
        for (int k = 0; k < 200; ++k)
            mb.update (s, c.fs);
        EXPECT_NEAR (mb.appliedLowHz(), c.appliedLow, 0.02) << c.low << " " << c.high;
        EXPECT_NEAR (mb.appliedHighHz(), c.appliedHigh, 0.05) << c.low << " " << c.high;
    }
}

TEST (DynamicsMultiband, SplitGlidesAQuarterOfTheWayPerBlock)
{
    MultibandCompressor mb;
    mb.prepare (rate);
    MultibandCompressor::Settings s;
    s.lowHz = 600.0f;   // from 120
    s.highHz = 600.0f;  // from 2500, held above twice the low split
    double low = 120.0, high = 2500.0;
    for (int k = 1; k <= 5; ++k)
    {
        mb.update (s, rate);
        low += (600.0 - low) * 0.25;
        high += (600.0 - high) * 0.25;
        EXPECT_NEAR (mb.appliedLowHz(), low, 1.0e-3) << "block " << k;
        EXPECT_NEAR (mb.appliedHighHz(), std::max (high, 2.0 * low), 1.0e-3) << "block " << k;
    }

    // The glide state survives prepare; prepare puts the applied crossovers back to 120/2500.
    mb.prepare (rate);
    EXPECT_EQ (mb.appliedLowHz(), 120.0f);
    EXPECT_EQ (mb.appliedHighHz(), 2500.0f);
    mb.update (s, rate);
    EXPECT_NEAR (mb.appliedLowHz(), low + (600.0 - low) * 0.25, 1.0e-3);
}

TEST (DynamicsMultiband, SplitsFollowTheControlsInEveryMode)
{
    // The crossovers keep gliding while another mode is playing, so Multi starts on current splits.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = DynTest::transparentStage();
    p.mode = DynamicsDsp::Drum;
    p.mbLowHz = 300.0f;
    DynTest::run (dsp, p, 64 * 100, DynTest::dc (0.1f), 64);
    EXPECT_NEAR (dsp.multiband().appliedLowHz(), 300.0f, 0.02f);
}
