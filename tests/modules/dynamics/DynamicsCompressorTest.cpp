#include "DynamicsTestUtil.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

using DynTest::dc;
using DynTest::rate;

namespace
{
DynamicsDsp::Params drum (float ratio, float knee, float threshold)
{
    auto p = DynTest::transparentStage();
    p.mode = DynamicsDsp::Drum;
    p.ratio = ratio;
    p.knee = knee;
    p.threshold = threshold;
    return p;
}
} // namespace

TEST (DynamicsCompressor, StaticCurveMatchesHandFigures)
{
    struct Case { float over, ratio, knee, expected; };
    const Case cases[] = {
        { -3.0103f, 4.0f, 10.0f, 0.75f * 1.9897f * 1.9897f / 20.0f },  // default Glue, 0 dBFS sine: ~0.15 dB
        { 10.0f, 4.0f, 0.0f, 7.5f },                                   // hard knee, 4:1, 10 dB over
        { 5.0f, 4.0f, 10.0f, 3.75f },                                  // top of the knee joins the line
        { -5.0f, 4.0f, 10.0f, 0.0f },                                  // bottom of the knee
        { 0.0f, 2.0f, 8.0f, 0.5f * 16.0f / 16.0f },                    // middle of an 8 dB knee at 2:1
        { 24.0f, 4.0f, 10.0f, 18.0f },                                 // auto gain figure for -30 dB
        { 12.0f, 0.5f, 0.0f, 0.0f },                                   // a ratio below 1 counts as 1
        { -20.0f, 20.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DynamicsDsp::staticCurve (c.over, c.ratio, c.knee), c.expected, 1.0e-4)
            << "over " << c.over << " ratio " << c.ratio << " knee " << c.knee;
    EXPECT_NEAR (DynamicsDsp::staticCurve (-3.0103f, 4.0f, 10.0f), 0.1485, 5.0e-4);
}

TEST (DynamicsCompressor, DefaultGlueReducesFullScaleSineByAFifteenthOfADecibel)
{
    // Default Glue (0 dB threshold, 4:1, 10 dB knee); the ceiling is raised to 0 dB so the
    // limiter stays out of the measurement.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    DynamicsDsp::Params p;
    p.ceiling = 0.0f;
    const long frames = (long) rate * 2;
    const auto r = DynTest::run (dsp, p, frames, [] (long n, float& l, float& rr)
                                 { l = rr = (float) std::sin (Signals::twoPi * 1000.0 * (double) n / rate); });

    const int lag = dsp.latencyFor (0);
    const int len = 4800;  // the last 100 ms, whole periods
    const size_t end = r.outL.size();
    const double out = std::abs (Signals::tone (r.outL.data() + end - len, len, 1000.0, rate));
    const double in = std::abs (Signals::tone (r.inL.data() + end - len - lag, len, 1000.0, rate));
    EXPECT_NEAR (Signals::toDb (out / in), -0.1485, 0.01);
}

TEST (DynamicsCompressor, DrumSettlesAtWorkedReductionWithItsOwnAttackAndRelease)
{
    // 4:1, hard knee, -20 dB threshold, a steady -10 dB RMS input: 7.5 dB of reduction.
    struct Timing { float attack, release; };
    for (const auto t : { Timing { 30.0f, 300.0f }, Timing { 5.0f, 100.0f }, Timing { 80.0f, 800.0f } })
    {
        DynamicsDsp dsp;
        dsp.prepare (rate);
        auto p = drum (4.0f, 0.0f, -20.0f);
        p.attack = t.attack;
        p.release = t.release;
        const float loud = DynTest::dbToGain (-10.0), quiet = DynTest::dbToGain (-60.0);
        const long hold = (long) rate * 3;
        const auto r = DynTest::run (dsp, p, 2 * hold, [=] (long n, float& l, float& rr) { l = rr = n < hold ? loud : quiet; });

        EXPECT_NEAR (DynTest::reductionAt (r, (size_t) hold - 1), 7.5, 0.01) << t.attack;

        // 63 % of the way in about one attack time, 63 % of the way back in about one release
        // time; the 5 ms detector adds a few milliseconds in each direction.
        long up = 0;
        while (DynTest::reductionAt (r, (size_t) up) < 7.5 * (1.0 - std::exp (-1.0)))
            ++up;
        long down = hold;
        while (DynTest::reductionAt (r, (size_t) down) > 7.5 * std::exp (-1.0))
            ++down;
        const double upMs = 1000.0 * (double) up / rate, downMs = 1000.0 * (double) (down - hold) / rate;
        EXPECT_GE (upMs, t.attack);
        EXPECT_LE (upMs, t.attack + 10.0);
        EXPECT_GE (downMs, t.release);
        EXPECT_LE (downMs, t.release + 15.0);
    }
}

TEST (DynamicsCompressor, AutoGainAddsTheCurvesReductionAtMinusSixDbfs)
{
    DynamicsDsp::Params p;
    p.autoGain = true;
    p.threshold = -30.0f;
    EXPECT_FLOAT_EQ (DynamicsDsp::autoGainDb (p), 18.0f);  // 0.75 x 24, below the 24 dB cap
    p.threshold = 0.0f;
    EXPECT_FLOAT_EQ (DynamicsDsp::autoGainDb (p), 0.0f);
    p.threshold = -60.0f;
    p.glueRatio = 2.0f;  // 10:1 asks for 0.9 x 54 dB: capped
    EXPECT_FLOAT_EQ (DynamicsDsp::autoGainDb (p), 24.0f);
    p.mode = DynamicsDsp::Multi;
    EXPECT_FLOAT_EQ (DynamicsDsp::autoGainDb (p), 0.0f);
    p.mode = DynamicsDsp::Glue;
    p.autoGain = false;
    EXPECT_FLOAT_EQ (DynamicsDsp::autoGainDb (p), 0.0f);

    // Heard: a quiet input (no compression) comes out 18 dB louder once the 50 ms ramp is done.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto q = DynTest::transparentStage();
    q.autoGain = true;
    q.threshold = -30.0f;
    const auto r = DynTest::run (dsp, q, 9600, dc (0.001f));
    EXPECT_NEAR (r.outL[2399] / r.inL[2399], DynTest::dbToGain (18.0), 1.0e-3);
    EXPECT_NEAR (r.outL.back() / r.inL.back(), DynTest::dbToGain (18.0), 1.0e-3);
    // The glide is linear in gain over 50 ms (2400 samples): halfway there at 25 ms.
    EXPECT_NEAR (r.outL[1200] / r.inL[1200], 1.0 + (DynTest::dbToGain (18.0) - 1.0) * 1201.0 / 2400.0, 1.0e-3);
}

TEST (DynamicsCompressor, ModesIgnoreTheControlsTheyFix)
{
    // Each row: a mode and a change of controls that mode does not listen to. The outputs must
    // be bit-identical; the unchanged run must actually compress, so the comparison means something.
    struct Case
    {
        const char* name;
        int mode;
        std::function<void (DynamicsDsp::Params&)> change;
    };
    const Case cases[] = {
        { "Vocal", DynamicsDsp::Vocal, [] (DynamicsDsp::Params& p)
          { p.ratio = 20.0f; p.knee = 0.0f; p.release = 10.0f; p.glueRatio = 2.0f; p.autoRelease = false; p.attack = 1.0f; } },
        { "Drum", DynamicsDsp::Drum, [] (DynamicsDsp::Params& p) { p.autoRelease = ! p.autoRelease; p.glueRatio = 0.0f; } },
        { "Glue", DynamicsDsp::Glue, [] (DynamicsDsp::Params& p) { p.ratio = 17.0f; p.knee = 0.0f; } },
    };
    auto gen = [] (long n, float& l, float& r)
    {
        // Bursts of a loud tone over a quiet one: attack, release and level all matter.
        const bool burst = (n / 4800) % 3 == 0;
        const float a = burst ? 0.8f : 0.05f;
        l = a * (float) std::sin (Signals::twoPi * 220.0 * (double) n / rate);
        r = a * (float) std::sin (Signals::twoPi * 330.0 * (double) n / rate);
    };
    for (const auto& c : cases)
    {
        auto base = DynTest::transparentStage();
        base.mode = c.mode;
        base.threshold = -30.0f;
        auto changed = base;
        c.change (changed);
        DynamicsDsp a, b;
        a.prepare (rate);
        b.prepare (rate);
        const auto ra = DynTest::run (a, base, 48000, gen);
        const auto rb = DynTest::run (b, changed, 48000, gen);
        EXPECT_EQ (ra.outL, rb.outL) << c.name;
        EXPECT_EQ (ra.outR, rb.outR) << c.name;
        EXPECT_GT (Signals::maxAbsDiff (ra.outL.data(), ra.inL.data(), (int) ra.outL.size()), 0.1) << c.name;
    }
}

TEST (DynamicsCompressor, AutoReleaseHalvesAttackTogetherThenLetGoFastAndSlow)
{
    // Glue, -20 dB threshold, a steady -10 dB input: 7.5 dB wanted, 3.75 dB per half.
    auto p = DynTest::transparentStage();
    p.mode = DynamicsDsp::Glue;
    p.threshold = -20.0f;
    p.attack = 10.0f;
    p.release = 300.0f;
    const float loud = DynTest::dbToGain (-10.0), quiet = DynTest::dbToGain (-60.0);

    // Attack: the two halves together move exactly like the single-stage law.
    {
        DynamicsDsp autoOn, autoOff;
        autoOn.prepare (rate);
        autoOff.prepare (rate);
        auto off = p;
        off.autoRelease = false;
        const auto a = DynTest::run (autoOn, p, 4800, dc (loud));
        const auto b = DynTest::run (autoOff, off, 4800, dc (loud));
        EXPECT_EQ (a.outL, b.outL);
        EXPECT_EQ (autoOn.singleBand().fastStageDb(), autoOn.singleBand().slowStageDb());
    }

    DynamicsDsp dsp;
    dsp.prepare (rate);
    DynTest::run (dsp, p, (long) rate * 2, dc (loud));
    const auto& sb = dsp.singleBand();
    EXPECT_NEAR (sb.fastStageDb(), 3.75, 0.01);
    EXPECT_NEAR (sb.slowStageDb(), 3.75, 0.01);

    // Release: once the detector has fallen below the knee, each half decays on its own time
    // constant; the total is their sum.
    DynTest::run (dsp, p, 4800, dc (quiet));  // 100 ms: detector well below the knee
    const double fast0 = sb.fastStageDb(), slow0 = sb.slowStageDb();
    EXPECT_GT (fast0, 0.1);
    const auto r = DynTest::run (dsp, p, 4800, dc (quiet));
    EXPECT_NEAR (sb.fastStageDb() / fast0, std::exp (-1.0), 1.0e-3);          // 100 ms
    EXPECT_NEAR (sb.slowStageDb() / slow0, std::exp (-100.0 / 1200.0), 1.0e-3);  // 1200 ms
    EXPECT_NEAR (DynTest::reductionAt (r, r.outL.size() - 1), sb.fastStageDb() + sb.slowStageDb(), 1.0e-3);

    // So after half a second the fast half is all but gone and the slow half still holds most
    // of its share: the burst does not recover "within 100 ms", half of it takes seconds.
    DynTest::run (dsp, p, 14400, dc (quiet));
    EXPECT_LT (sb.fastStageDb(), 0.05);
    EXPECT_GT (sb.slowStageDb(), 2.3);
}

TEST (DynamicsCompressor, MonoDetectsTheLeftChannelAlone)
{
    // A mono -10 dB input is a -10 dB level (7.5 dB of reduction); the same samples on the left
    // of a stereo pair with a silent right are a -13 dB level.
    auto p = drum (4.0f, 0.0f, -20.0f);
    const float loud = DynTest::dbToGain (-10.0);

    DynamicsDsp mono;
    mono.prepare (rate);
    juce::AudioBuffer<float> b (1, 512);
    for (int k = 0; k < 200; ++k)
    {
        for (int i = 0; i < 512; ++i)
            b.setSample (0, i, loud);
        mono.process (b, p);
    }
    EXPECT_NEAR (-Signals::toDb (b.getSample (0, 511) / loud), 7.5, 0.01);

    DynamicsDsp stereo;
    stereo.prepare (rate);
    const auto r = DynTest::run (stereo, p, 102400, [=] (long, float& l, float& rr) { l = loud; rr = 0.0f; });
    EXPECT_NEAR (DynTest::reductionAt (r, r.outL.size() - 1), 0.75 * (10.0 - 3.0103), 0.01);
    EXPECT_EQ (r.outR.back(), 0.0f);
}

TEST (DynamicsCompressor, MixZeroIsTheInputDelayedLikeTheStage)
{
    struct Case { int stage; int delay; };
    for (const auto c : { Case { 0, 95 }, Case { 1, 0 } })
    {
        DynamicsDsp::Params p;
        p.stage = c.stage;
        p.mix = 0.0f;
        p.threshold = -40.0f;
        p.stageInput = 12.0f;  // the wet path is heavily compressed and limited
        DynamicsDsp fresh;
        fresh.prepare (rate);
        // The mix glides from 1 after prepare: let it reach 0, then clear the signal memory
        // (which leaves the glide where it is).
        juce::AudioBuffer<float> warm (2, 2048);
        warm.clear();
        fresh.process (warm, p);
        fresh.reset();
        const auto r = DynTest::run (fresh, p, 9600, [] (long n, float& l, float& rr)
                                     {
                                         l = 0.9f * (float) std::sin (0.01 * (double) n);
                                         rr = -0.7f * (float) std::cos (0.013 * (double) n);
                                     });
        for (size_t i = 0; i < r.outL.size(); ++i)
        {
            const float el = i >= (size_t) c.delay ? r.inL[i - (size_t) c.delay] : 0.0f;
            const float er = i >= (size_t) c.delay ? r.inR[i - (size_t) c.delay] : 0.0f;
            ASSERT_EQ (r.outL[i], el) << "stage " << c.stage << " at " << i;
            ASSERT_EQ (r.outR[i], er) << "stage " << c.stage << " at " << i;
        }
    }
}
