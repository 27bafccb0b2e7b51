#include "DynamicsTestUtil.h"
#include "modules/dynamics/ChainAlignment.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using DynTest::rate;
using Press::OutputStage;

TEST (DynamicsLimiter, LookaheadIsTwoMillisecondsAtLeastTwoSamples)
{
    struct Case { double rate; int n; };
    for (const auto c : { Case { 48000.0, 96 }, Case { 44100.0, 88 }, Case { 96000.0, 192 }, Case { 0.0, 96 },
                          Case { -1.0, 96 }, Case { 500.0, 2 }, Case { 22050.0, 44 } })
    {
        EXPECT_EQ (OutputStage::lookaheadFor (c.rate), c.n) << c.rate;
        DynamicsDsp dsp;
        dsp.prepare (c.rate);
        EXPECT_EQ (dsp.lookaheadSamples(), c.n);
        EXPECT_EQ (dsp.latencyFor (0), c.n - 1);
        EXPECT_EQ (dsp.latencyFor (1), 0);
    }
}

TEST (DynamicsLimiter, NeverExceedsTheCeiling)
{
    // Random and impulsive material, several ceilings and release times: the output may pass the
    // ceiling by float rounding only.
    using Gen = std::function<void (int, float&, float&)>;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    std::vector<std::pair<float, float>> noise (20000), clicks (20000), bursts (20000);
    for (auto& s : noise)
        s = { 3.0f * uni (rng), 3.0f * uni (rng) };
    for (size_t i = 0; i < clicks.size(); ++i)
        clicks[i] = (i % 997 == 0 || i % 1301 == 5) ? std::make_pair (4.0f * uni (rng), 8.0f * uni (rng))
                                                    : std::make_pair (0.05f * uni (rng), 0.0f);
    for (size_t i = 0; i < bursts.size(); ++i)
    {
        const float env = ((i / 300) % 2 == 0) ? 2.5f : 0.2f;
        bursts[i] = { env * (float) std::sin ((double) i * 0.3), env * (float) std::sin ((double) i * 0.05) };
    }
    const std::pair<const char*, Gen> signals[] = {
        { "noise", [&] (int i, float& l, float& r) { std::tie (l, r) = noise[(size_t) i]; } },
        { "clicks", [&] (int i, float& l, float& r) { std::tie (l, r) = clicks[(size_t) i]; } },
        { "bursts", [&] (int i, float& l, float& r) { std::tie (l, r) = bursts[(size_t) i]; } },
        { "single click", [&] (int i, float& l, float& r) { l = i == 500 ? 1.0f : 0.0f; r = 0.0f; } },
        { "alternating full scale", [&] (int i, float& l, float& r) { l = (i % 2) ? 1.0f : -1.0f; r = -l; } },
        { "step", [&] (int i, float& l, float& r) { l = r = i < 3000 ? 0.01f : 6.0f; } },
    };
    for (const auto& sig : signals)
        for (const float ceilingDb : { 0.0f, -0.3f, -6.0f, -24.0f })
            for (const float releaseMs : { 10.0f, 100.0f, 1000.0f })
                for (const bool stereo : { true, false })
                {
                    OutputStage stage;
                    stage.prepare (rate);
                    const auto b = OutputStage::makeBlock (ceilingDb, 0.35f, Press::timeConstant (releaseMs, rate));
                    float worst = 0.0f;
                    for (int i = 0; i < 20000; ++i)
                    {
                        float l, r, zl, zr;
                        sig.second (i, l, r);
                        stage.limit (l, r, stereo, b, zl, zr);
                        worst = std::max (worst, std::abs (zl));
                        if (stereo)
                            worst = std::max (worst, std::abs (zr));
                    }
                    EXPECT_LE (worst, b.ceiling * (1.0f + 4.0e-7f))
                        << sig.first << " ceiling " << ceilingDb << " release " << releaseMs << " stereo " << stereo;
                }
}

TEST (DynamicsLimiter, BelowTheCeilingTheOutputIsTheInputDelayed)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        DynamicsDsp dsp;
        dsp.prepare (fs);
        DynamicsDsp::Params p;  // default: Glue at 0 dB threshold, limiter at -0.3 dB
        const int delay = dsp.latencyFor (0);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> uni (-0.5f, 0.5f);
        const auto r = DynTest::run (dsp, p, 30000, [&] (long, float& l, float& rr) { l = uni (rng); rr = uni (rng); }, 333);
        for (size_t i = 0; i < r.outL.size(); ++i)
        {
            const float el = i >= (size_t) delay ? r.inL[i - (size_t) delay] : 0.0f;
            const float er = i >= (size_t) delay ? r.inR[i - (size_t) delay] : 0.0f;
            ASSERT_EQ (r.outL[i], el) << fs << " at " << i;
            ASSERT_EQ (r.outR[i], er) << fs << " at " << i;
        }
        EXPECT_EQ (dsp.published().stageGrDb(), 0.0f);
        EXPECT_FALSE (dsp.published().stageActive());
    }
}

TEST (DynamicsLimiter, ClickIsCaughtAheadAndReleasedOnTime)
{
    // A full-scale click over a quiet steady level, ceiling -0.3 dB, release 100 ms.
    OutputStage stage;
    stage.prepare (rate);
    const int n = stage.lookahead();
    const auto b = OutputStage::makeBlock (-0.3f, 0.35f, Press::timeConstant (100.0, rate));
    const int click = 1000;
    std::vector<float> gains, outs;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = i == click ? 1.0f : 0.1f;
        float zl, zr;
        gains.push_back (stage.limit (x, x, true, b, zl, zr));
        outs.push_back (zl);
    }
    const float wanted = b.ceiling;  // 0.966 / 1.0
    EXPECT_NEAR (b.ceiling, 0.9660509f, 1.0e-6f);
    EXPECT_EQ (gains[(size_t) click - 1], 1.0f);   // untouched before the click enters
    EXPECT_LT (gains[(size_t) click], 1.0f);       // falling N - 1 samples before it is heard
    EXPECT_NEAR (gains[(size_t) (click + n - 1)], wanted, 1.0e-6f);  // all the way down when it leaves
    EXPECT_LE (outs[(size_t) (click + n - 1)], b.ceiling * (1.0f + 4.0e-7f));
    EXPECT_NEAR (outs[(size_t) (click + n - 1)], b.ceiling, 1.0e-5f);
    for (int i = click; i < click + n - 1; ++i)
        EXPECT_LT (gains[(size_t) i + 1], gains[(size_t) i]) << "a linear ramp down, sample " << i;

    // Recovery: 100 ms after the hold ends, 63 % of the way back to unity (the boxcar adds a
    // smear of one look-ahead).
    const size_t at = (size_t) (click + 2 * n - 1 + 4800);
    EXPECT_NEAR (gains[at], 1.0 - (1.0 - wanted) * std::exp (-1.0), 2.0e-3);
}

TEST (DynamicsLimiter, RecoversToBitTransparency)
{
    // Compressor and limiter both work on a loud passage; two seconds after it ends the module
    // is exactly the delayed input again.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    DynamicsDsp::Params p;
    p.threshold = -20.0f;
    p.autoRelease = false;
    p.release = 50.0f;
    p.limRelease = 30.0f;
    const long loudEnd = 9600;
    const auto r = DynTest::run (dsp, p, 3 * 48000, [=] (long n, float& l, float& rr)
                                 {
                                     const float a = n < loudEnd ? 1.8f : 0.01f;
                                     l = a * (float) std::sin (0.05 * (double) n);
                                     rr = a * (float) std::cos (0.031 * (double) n);
                                 });
    const size_t delay = (size_t) dsp.latencyFor (0);
    float loudest = 0.0f;
    for (size_t i = 0; i < (size_t) loudEnd; ++i)
        loudest = std::max (loudest, std::abs (r.outL[i]));
    EXPECT_GT (loudest, 0.5f);
    EXPECT_LE (loudest, DynTest::dbToGain (-0.3) * 1.000001f);  // held under the ceiling
    for (size_t i = (size_t) loudEnd + 2 * 48000; i < r.outL.size(); ++i)
    {
        ASSERT_EQ (r.outL[i], r.inL[i - delay]) << i;
        ASSERT_EQ (r.outR[i], r.inR[i - delay]) << i;
    }
    EXPECT_EQ (dsp.singleBand().reductionDb(), 0.0f);
    EXPECT_EQ (dsp.outputStage().holdGain(), 1.0f);
}

namespace
{
// The limiter written out plainly, one sample at a time: the wanted gain of every sample, the
// smallest of the last N by brute force, the hold that falls at once and recovers as a distance
// below unity, a boxcar of N holds summed in double (restarting from exactly N whenever all N are
// 1), the input delayed by N - 1 samples times the mean.
struct PlainLimiter
{
    explicit PlainLimiter (int lookahead)
        : n (lookahead), wanted ((size_t) n, 1.0f), holds ((size_t) n, 1.0f),
          delayL ((size_t) n - 1, 0.0f), delayR ((size_t) n - 1, 0.0f), sum ((double) n)
    {
    }

    float step (float l, float r, bool stereo, const OutputStage::Block& b, float& zl, float& zr)
    {
        const float peak = stereo ? std::max (std::abs (l), std::abs (r)) : std::abs (l);
        const float w = peak > b.ceiling ? b.ceiling / std::max (peak, 1.0e-9f) : 1.0f;
        wanted[(size_t) at] = w;
        float wMin = 1.0f;
        for (const float x : wanted)
            wMin = std::min (wMin, x);
        below = std::max (below * b.release, 1.0f - wMin);
        if (below < 2.9e-8f)
            below = 0.0f;
        const float hold = std::min (1.0f - below, wMin);
        sum += (double) hold - (double) holds[(size_t) at];
        holds[(size_t) at] = hold;
        at = (at + 1) % n;
        if (std::all_of (holds.begin(), holds.end(), [] (float x) { return x >= 1.0f; }))
            sum = (double) n;
        const float g = std::clamp ((float) (sum * (1.0 / (double) n)), 0.0f, 1.0f);
        zl = (n > 1 ? delayL[(size_t) delayAt] : l) * g;
        zr = (n > 1 ? delayR[(size_t) delayAt] : r) * g;
        if (n > 1)
        {
            delayL[(size_t) delayAt] = l;
            delayR[(size_t) delayAt] = r;
            delayAt = (delayAt + 1) % (n - 1);
        }
        return g;
    }

    int n;
    std::vector<float> wanted, holds, delayL, delayR;
    double sum;
    float below = 0.0f;
    int at = 0, delayAt = 0;
};
} // namespace

TEST (DynamicsLimiter, RunsGiveThePlainLimitersBitsExactly)
{
    // Bursts over silence (the limiter engages, recovers all the way and rests), steady noise
    // above the ceiling, and a ceiling of nothing at all; runs of every length up to the longest;
    // look-aheads of 2 ms at several rates and the two-sample minimum.
    // `rests`: the release is short enough for the gain to come all the way back to 1 between
    // the bursts, so the limiter also passes runs through untouched.
    struct Case { double rate; float ceilingDb; float releaseMs; bool stereo; bool rests; };
    const Case cases[] = { { 48000.0, -0.3f, 20.0f, true, false }, { 44100.0, -6.0f, 5.0f, true, true },
                           { 48000.0, -0.3f, 1.0f, false, true }, { 176400.0, -1.0f, 2.0f, true, true },
                           { 500.0, 0.0f, 100.0f, true, true }, { 48000.0, -120.0f, 10.0f, true, false } };
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare (c.rate);
        PlainLimiter plain (stage.lookahead());
        const auto b = OutputStage::makeBlock (c.ceilingDb, 0.35f, Press::timeConstant (c.releaseMs, c.rate));
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
        std::vector<float> zl (OutputStage::maxRun + 8), zr (OutputStage::maxRun + 8), g (OutputStage::maxRun + 8);
        long frame = 0;
        int restingRuns = 0;
        while (frame < 72000)
        {
            const int len = 1 + (int) (rng() % OutputStage::maxRun);
            float* inL = stage.limiterInput (0);
            float* inR = stage.limiterInput (1);
            for (int i = 0; i < len; ++i)
            {
                const long t = frame + i;
                const float level = (t / 4000) % 3 == 0 ? 2.5f : ((t / 4000) % 3 == 1 ? 0.0f : 0.4f);
                inL[i] = level * uni (rng);
                inR[i] = c.stereo ? level * uni (rng) : 0.0f;
            }
            const auto out = stage.limitRun (c.stereo, b, zl.data(), zr.data(), g.data(), len);
            for (int i = 0; i < len; ++i)
            {
                float pl, pr;
                const float pg = plain.step (inL[i], inR[i], c.stereo, b, pl, pr);
                ASSERT_EQ (g[(size_t) i], pg) << c.rate << " frame " << frame + i;
                ASSERT_EQ (out.left[i], pl) << c.rate << " frame " << frame + i;
                ASSERT_EQ (out.right[i], pr) << c.rate << " frame " << frame + i;
                if (! out.working)
                    ASSERT_EQ (pg, 1.0f);
            }
            restingRuns += out.working ? 0 : 1;
            stage.finishRun (len);
            frame += len;
        }
        EXPECT_EQ (restingRuns > 0, c.rests) << c.rate;
        EXPECT_EQ (stage.holdGain(), std::min (1.0f - plain.below, *std::min_element (plain.wanted.begin(), plain.wanted.end())));
    }
}

TEST (DynamicsClipper, SoftnessZeroIsAHardClipAtTheCeiling)
{
    const auto b = OutputStage::makeBlock (0.0f, 0.0f, 0.0f);
    for (const float v : { 0.0f, 0.25f, -0.5f, 0.999999f, 1.0f, -1.0f, 1.0000001f, 1.5f, -3.0f, 1000.0f })
    {
        const float out = OutputStage::clip (v, b);
        if (std::abs (v) <= 1.0f)
            EXPECT_EQ (out, v);
        else
            EXPECT_EQ (out, v > 0 ? 1.0f : -1.0f);
    }
    const auto low = OutputStage::makeBlock (-6.0f, 0.0f, 0.0f);
    EXPECT_EQ (OutputStage::clip (-0.9f, low), -low.ceiling);
    EXPECT_EQ (OutputStage::clip (0.3f, low), 0.3f);
}

TEST (DynamicsClipper, SoftKneeWorkedExampleAndNeverAboveTheCeiling)
{
    const auto b = OutputStage::makeBlock (0.0f, 0.35f, 0.0f);
    EXPECT_EQ (OutputStage::clip (0.65f, b), 0.65f);
    EXPECT_EQ (OutputStage::clip (-0.6f, b), -0.6f);
    EXPECT_NEAR (OutputStage::clip (2.0f, b), 0.65 + 0.35 * std::tanh (1.35 / 0.35), 1.0e-6);
    EXPECT_NEAR (OutputStage::clip (2.0f, b), 0.9997, 1.0e-4);
    EXPECT_NEAR (OutputStage::clip (-2.0f, b), -0.9997, 1.0e-4);

    for (const float soft : { 0.0f, 0.1f, 0.35f, 1.0f })
        for (const float ceil : { 0.0f, -3.0f, -24.0f })
        {
            const auto k = OutputStage::makeBlock (ceil, soft, 0.0f);
            float previous = 0.0f;
            for (float v = 0.0f; v < 50.0f; v += 0.01f)
            {
                const float out = OutputStage::clip (v, k);
                ASSERT_LE (out, k.ceiling) << soft << " " << ceil << " " << v;
                ASSERT_GE (out, previous) << "the curve never folds back";
                previous = out;
            }
        }
}

TEST (DynamicsClipper, StageInputDrivesTheCurveAndAddsNoDelay)
{
    // 12 dB of stage input into a hard clip at 0 dB: 0.1 becomes 0.398, 0.5 clips to 1.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = DynTest::transparentStage();
    p.threshold = 0.0f;
    p.stageInput = 12.0f;
    const auto r = DynTest::run (dsp, p, 4800, [] (long n, float& l, float& rr) { l = n % 2 ? 0.1f : 0.5f; rr = -l; });
    EXPECT_EQ (r.outL[4000], 1.0f);
    EXPECT_NEAR (r.outL[4001], 0.1f * DynTest::dbToGain (12.0), 1.0e-6);
    EXPECT_EQ (r.outR[4000], -1.0f);
    EXPECT_TRUE (dsp.published().stageActive());
    EXPECT_NEAR (dsp.published().stageGrDb(), Signals::toDb (0.5 * DynTest::dbToGain (12.0)), 1.0e-3);
}

TEST (DynamicsAlignment, PassedOverAudioComesOutExactlyTheLookAheadLate)
{
    // Blocks of every size (some longer than the history, some wrapping it), stored plainly or
    // delayed: whatever was stored, a later delayed block reads it back exactly d samples late.
    Press::ChainAlignment a;
    a.prepare (100);  // history of 128
    std::mt19937 rng (5);
    std::vector<float> all;  // every sample of channel 0 ever stored, in order
    std::vector<float> l (400), r (400);
    for (int block = 0; block < 200; ++block)
    {
        const int n = 1 + (int) (rng() % 300);
        const int d = block % 3 == 0 ? 0 : (int) (rng() % 101);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = (float) all.size() + (float) i + 1.0f;
            r[(size_t) i] = -l[(size_t) i];
        }
        const size_t before = all.size();
        all.insert (all.end(), l.begin(), l.begin() + n);
        float* io[] = { l.data(), r.data() };
        if (d == 0)
        {
            a.push (io, 2, n);
            continue;
        }
        a.delay (io, io, 2, n, d);
        for (int i = 0; i < n; ++i)
        {
            const long src = (long) before + i - d;
            const float want = src >= 0 ? all[(size_t) src] : 0.0f;
            ASSERT_EQ (l[(size_t) i], want) << "block " << block << " sample " << i;
            ASSERT_EQ (r[(size_t) i], -want) << "block " << block << " sample " << i;
        }
    }
}
