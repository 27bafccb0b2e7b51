/*
 * Tests the master stage around the module chain: the 0 % mix path, parameter and host bypass,
 * delta monitoring and the 12 ms glides of each, latency reporting, tail length, and the input and
 * output meters, plus LevelMeter on its own. Tests set parameters through ProcessorHarness, call
 * prepare where the latency must be read first, run buffers in place and compare the result with
 * the input or with a formula traced sample by sample. isDelayedCopy gives a bit-exact check of
 * the output against the input shifted by a delay, optionally skipping a leading glide region.
 */
#include "processor/params/DevHooks.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Stereo or mono noise scaled to 0.5; different seeds give the warm-up and test blocks different
// noise.
juce::AudioBuffer<float> noise (int channels, int frames, unsigned seed = 7)
{
    juce::AudioBuffer<float> b (channels, frames);
    Signals::fillNoise (b, seed, 0.5f);
    return b;
}

// True when out[i] equals in[i - delay] bit for bit (zeros before the delay).
::testing::AssertionResult isDelayedCopy (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                                          int delay, int from = 0)
{
    // Loops over the input's channels and length, so the output must be at least that large;
    // memcmp makes the match bit-exact, telling -0 from 0 and one NaN pattern from another.
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = from; i < in.getNumSamples(); ++i)
        {
            const float want = i >= delay ? in.getSample (c, i - delay) : 0.0f;
            const float got = out.getSample (c, i);
            if (std::memcmp (&want, &got, sizeof (float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << c << " sample " << i << ": " << got << " != " << want;
        }
    return ::testing::AssertionSuccess();
}

// Switches off every module, leaving only the master stage's gains, mix, bypass and delta to shape
// the sound.
void allModulesOff (ProcessorHarness& h)
{
    for (auto* id : { "util.on", "sat.on", "eq.on", "flt.on", "dyn.on", "dly.on", "rev.on" })
        h.set (id, 0.0f);
}
} // namespace

TEST (MasterStage, ZeroMixIsTheInputDelayedByTheReportedLatencyBitForBit)
{
    // Input, output and utility gains are varied with the limiter on and off; at 0 % mix none of
    // them may reach the output, and the latency is 95 samples with the limiter and 0 without.
    const struct { float inGain, outGain, utilGain; bool limiter; } cases[] = {
        { 0, 0, 0, false }, { 6, -3, 0, false }, { -12, 12, 20, true }, { 3.3f, 0, -60, true },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("dyn.on", c.limiter ? 1.0f : 0.0f);
        h.set ("main.inGain", c.inGain);
        h.set ("main.outGain", c.outGain);
        h.set ("util.gain", c.utilGain);
        h.set ("main.mix", 0.0f);
        // Prepared before the latency is read so that the reported value already reflects dyn.on.
        h.prepare();
        const int latency = h.processor.getLatencySamples();
        EXPECT_EQ (latency, c.limiter ? 95 : 0);

        const auto in = noise (2, 48000);
        auto out = in;
        h.run (out);
        EXPECT_TRUE (isDelayedCopy (in, out, latency));
    }
}

TEST (MasterStage, BypassParameterAndHostBypassBecomeTheDelayedInputWithin12ms)
{
    for (const bool hostBypass : { false, true })
        for (const bool limiter : { false, true })
        {
            SCOPED_TRACE (juce::String (hostBypass ? "host" : "parameter") + (limiter ? " limiter" : ""));
            ProcessorHarness h;
            h.set ("dyn.on", limiter ? 1.0f : 0.0f);
            h.set ("main.outGain", 6.0f);  // so the processed path differs from the dry one
            h.prepare();
            const int latency = h.processor.getLatencySamples();

            // The warm-up block makes the processed path sound first and fills the delay line,
            // whose tail the first latency samples of the next block must still carry.
            auto warm = noise (2, 4096, 1);
            h.run (warm);

            // Parameter bypass is set before the block; host bypass is instead passed to run for
            // that block.
            if (! hostBypass)
                h.set ("main.bypass", 1.0f);
            const auto in = noise (2, 8192, 2);
            auto out = in;
            h.run (out, hostBypass);

            const int ramp = 576;  // 12 ms at 48 kHz
            // The first ramp samples glide; from then on the output is the delayed input exactly.
            juce::AudioBuffer<float> expected (2, in.getNumSamples());
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < in.getNumSamples(); ++i)
                    expected.setSample (c, i, i >= latency ? in.getSample (c, i - latency) : warm.getSample (c, warm.getNumSamples() + i - latency));
            EXPECT_TRUE (isDelayedCopy (expected, out, 0, ramp));
            // Halfway through the ramp the output still differs from the target, showing a glide
            // rather than an instant switch.
            EXPECT_NE (out.getSample (0, ramp / 2), expected.getSample (0, ramp / 2));
        }
}

TEST (MasterStage, DeltaWithEverythingOffIsExactSilence)
{
    ProcessorHarness h;
    allModulesOff (h);
    h.processor.setDelta (true);
    h.prepare();
    auto buffer = noise (2, 9000);
    h.run (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << c << " " << i;
}

TEST (MasterStage, MixBypassAndDeltaGlideOverExactly12ms)
{
    // With the chain doubling the signal (out gain +6.02 dB) the wet level is readable per sample:
    // out = x + w (g x - x).
    ProcessorHarness h;
    allModulesOff (h);
    h.set ("main.outGain", 6.0f);
    h.prepare();
    // About 1.995, so the chain roughly doubles the signal.
    const float g = juce::Decibels::decibelsToGain (6.0f);
    auto warm = noise (2, 1024, 3);
    h.run (warm);

    h.set ("main.mix", 0.0f);
    juce::AudioBuffer<float> ones (2, 1024);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 1024);
    auto out = ones;
    h.run (out);
    const int R = 576;
    for (int i = 0; i < 1024; ++i)
    {
        // Solves out = 1 + w (g - 1) for the wet weight at each sample of an all-ones input.
        const double w = (out.getSample (0, i) - 1.0) / (g - 1.0);
        // Expected wet weight falls linearly from 1 to 0 over 576 samples: at i = 288 it is 0.5,
        // from 576 on it is 0.
        const double expected = juce::jmax (0.0, 1.0 - (double) i / R);
        ASSERT_NEAR (w, expected, 2e-4) << i;
    }

    // Delta on at full mix: d rises 0 -> 1 over the same length: out = x + (g x - x) - d x.
    h.set ("main.mix", 1.0f);
    // A block at full mix lets the weight glide back to 1 before delta is switched on.
    auto settle = ones;
    h.run (settle);
    h.processor.setDelta (true);
    out = ones;
    h.run (out);
    for (int i = 0; i < 1024; ++i)
    {
        // With the wet weight at 1 the output is g - d, so d is read back as g minus the output.
        const double d = g - out.getSample (1, i);
        ASSERT_NEAR (d, juce::jmin (1.0, (double) i / R), 2e-4) << i;
    }
    EXPECT_FLOAT_EQ (out.getSample (0, 1023), g - 1.0f);  // exact subtraction once settled
}

TEST (MasterStage, LatencyFollowsTheLimiterAndReachesTheHost)
{
    // Expected look-ahead latency at three rates.
    const struct { double rate; int latency; } rates[] = { { 44100.0, 87 }, { 48000.0, 95 }, { 96000.0, 191 } };
    for (const auto& r : rates)
    {
        ProcessorHarness h (r.rate);
        EXPECT_EQ (h.processor.getLatencySamples(), r.latency);
        h.set ("dyn.stage", 1.0f);  // clipper: no look-ahead
        auto b = noise (2, 512);
        h.run (b);
        // reportedLatency follows the new stage right after processing, but the host-visible
        // latency changes only once handleAsyncUpdate runs, which the test calls directly.
        EXPECT_EQ (h.processor.reportedLatency(), 0);
        h.processor.handleAsyncUpdate();
        EXPECT_EQ (h.processor.getLatencySamples(), 0);
        h.set ("dyn.stage", 0.0f);
        h.run (b);
        h.processor.handleAsyncUpdate();
        EXPECT_EQ (h.processor.getLatencySamples(), r.latency);
        // Switching the output stage off also drops the latency to zero.
        h.set ("dyn.on", 0.0f);
        h.run (b);
        h.processor.handleAsyncUpdate();
        EXPECT_EQ (h.processor.getLatencySamples(), 0);
    }
}

TEST (MasterStage, TailLengthFollowsDelayAndReverbSettings)
{
    // Expected tails: the ping-pong case is twice the plain one; a synced delay without host tempo
    // falls back to its free time; a near-zero mix or a module switched off gives no tail.
    const struct { const char* params; double bpm; double tail; } cases[] = {
        { "dly.mix=0.5;dly.sync=1;dly.division=10;dly.feedback=0.5", 120.0, 0.25 * 9.965784 },
        { "dly.mix=0.5;dly.sync=1;dly.division=10;dly.feedback=0.5;dly.pingPong=1", 120.0, 0.5 * 9.965784 },
        { "dly.mix=0.5;dly.sync=1;dly.division=10;dly.feedback=0.95", 120.0, 15.0 },
        { "dly.mix=0.5;dly.sync=1;dly.division=17;dly.feedback=0.95;dly.pingPong=1", 60.0, 30.0 },
        { "dly.mix=0.5;dly.sync=0;dly.time=500;dly.feedback=0", 120.0, 0.5 },
        { "dly.mix=0.5;dly.sync=1;dly.time=500;dly.feedback=0", 0.0, 0.5 },  // no tempo: free time
        { "rev.mix=0.3;rev.type=0;rev.decay=0.5;rev.preDelay=0", 0.0, 3.152 },
        { "rev.mix=0.3;rev.type=2;rev.decay=1;rev.preDelay=100", 0.0, 0.132 + 6.0 + 0.25 },
        { "rev.mix=0.3;rev.type=1;rev.decay=0;rev.pdSync=1;rev.pdDiv=13", 30.0, 0.6 + 0.25 + 0.25 },  // 2 s clamped to 0.6
        { "rev.mix=0.001;dly.mix=0.001", 120.0, 0.0 },
        { "rev.mix=0.5;rev.on=0;dly.mix=0.5;dly.on=0", 120.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.params);
        ProcessorHarness h;
        DevHooks::applyParams (h.processor.apvts, c.params);
        // A tempo of 0 stands for a host that reports no tempo.
        h.setTempo (c.bpm > 0.0 ? std::optional<double> (c.bpm) : std::nullopt);
        auto b = noise (2, 512);
        // One block is run so the settings and tempo are picked up before the tail is queried.
        h.run (b);
        EXPECT_NEAR (h.processor.getTailLengthSeconds(), c.tail, 1e-3);
    }
}

TEST (MasterStage, MetersShowInputAfterGainAndTheFinalOutput)
{
    ProcessorHarness h;
    allModulesOff (h);
    h.set ("main.inGain", -6.0f);
    h.set ("main.bypass", 1.0f);
    h.prepare();
    juce::AudioBuffer<float> b (2, 48000);
    Signals::fillSine (b, 1000.0, 48000.0, 0.5f);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (1, i, -b.getSample (1, i));  // anti-phase right channel
    h.run (b);
    const auto& in = h.processor.inputMeter();
    const auto& out = h.processor.outputMeter();
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    // The input meter reads after the -6 dB input gain: peak 0.5 g, and RMS peak over the square
    // root of 2 for a sine.
    EXPECT_NEAR (in.leftPeak(), 0.5f * g, 0.01f);
    EXPECT_NEAR (in.leftRms(), 0.5f * g / std::sqrt (2.0f), 0.01f);
    EXPECT_NEAR (out.leftPeak(), 0.5f, 0.01f);  // bypassed: the dry input, not the input gain
    EXPECT_NEAR (out.correlation(), -1.0f, 1e-3f);
}

TEST (LevelMeter, PeakHoldsAndReleasesAndMonoReadsFullCorrelation)
{
    LevelMeter m;
    m.prepare (48000.0);
    std::vector<float> x (4800, 0.0f);
    x[0] = 1.0f;
    // A null right channel is a mono feed; the next checks show the right readings follow the
    // left.
    m.process (x.data(), nullptr, (int) x.size());
    // 100 ms of silence after a full-scale sample: the peak has released by exp(-0.1 / 0.4).
    EXPECT_NEAR (m.leftPeak(), std::exp (-4799.0 / (0.4 * 48000.0)), 1e-3);
    EXPECT_EQ (m.leftPeak(), m.rightPeak());
    std::fill (x.begin(), x.end(), 0.3f);
    m.process (x.data(), nullptr, (int) x.size());
    // A constant mono signal reads full correlation.
    EXPECT_FLOAT_EQ (m.correlation(), 1.0f);
    m.process (nullptr, x.data(), 10);  // no left channel: nothing happens
    EXPECT_FLOAT_EQ (m.correlation(), 1.0f);
}

TEST (LevelMeter, ReadsExactlyWhatTheSampleBySampleRuleGives)
{
    // The rule written out one sample at a time, in the order it is stated.
    struct Reference
    {
        // a is the RMS smoothing coefficient and r the peak release per sample, given at
        // construction from 0.3 s and 0.4 s time constants.
        float a, r, msL = 0, msR = 0, pL = 0, pR = 0, prod = 0;
        void run (const float* l, const float* rt, int n)
        {
            const float b = 1.0f - a;
            for (int i = 0; i < n; ++i)
            {
                const float al = std::abs (l[i]), ar = std::abs (rt[i]);
                // A louder sample sets the peak at once; otherwise the held peak decays by r.
                pL = al > pL ? al : pL * r;
                pR = ar > pR ? ar : pR * r;
                // One-pole averages of each channel's square and of the cross product, which give
                // RMS and correlation.
                msL = msL * a + l[i] * l[i] * b;
                msR = msR * a + rt[i] * rt[i] * b;
                prod = prod * a + l[i] * rt[i] * b;
            }
        }
    };

    for (const double rate : { 44100.0, 96000.0 })
    {
        LevelMeter m;
        m.prepare (rate);
        Reference ref { (float) std::exp (-1.0 / (0.3 * rate)), (float) std::exp (-1.0 / (0.4 * rate)) };
        juce::Random rng (7);
        std::vector<float> l (777), rt (777);
        for (int block = 0; block < 40; ++block)
        {
            // Every fifth block is silent, the rest have random levels up to 2, beyond full scale.
            const float level = block % 5 == 0 ? 0.0f : rng.nextFloat() * 2.0f;
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = (rng.nextFloat() * 2.0f - 1.0f) * level;
                // The right channel is partly correlated with the left, so correlation lands
                // between the extremes.
                rt[i] = 0.3f * l[i] + (rng.nextFloat() - 0.5f) * level;
            }
            // Random block lengths from 1 to 777 check that state carries across any block
            // boundary.
            const int n = 1 + rng.nextInt ((int) l.size());
            m.process (l.data(), rt.data(), n);
            ref.run (l.data(), rt.data(), n);
            // Exact equality requires the meter to perform the same float operations in the same
            // order as the reference.
            ASSERT_EQ (m.leftPeak(), ref.pL);
            ASSERT_EQ (m.rightPeak(), ref.pR);
            ASSERT_EQ (m.leftRms(), std::sqrt (ref.msL));
            ASSERT_EQ (m.rightRms(), std::sqrt (ref.msR));
            const float root = std::sqrt (ref.msL * ref.msR);
            // Correlation is the cross average over the root of the two mean squares, clamped to
            // [-1, 1], and 0 when that root is below 1e-9, as in silence.
            ASSERT_EQ (m.correlation(), root > 1.0e-9f ? std::clamp (ref.prod / root, -1.0f, 1.0f) : 0.0f);
        }
    }
}

TEST (LevelMeter, ANonFiniteSampleReadsAsSilenceAndDoesNotStick)
{
    // The output meter sees the dry input as it came when the mix is 0 %, so a broken host can
    // feed it NaN or infinity. It must read as a meter fed silence at those samples.
    LevelMeter fed, zeroed;
    fed.prepare (48000.0);
    zeroed.prepare (48000.0);
    std::vector<float> l (480, 0.25f), rt (480, -0.2f);
    auto l0 = l, rt0 = rt;
    l[10] = std::numeric_limits<float>::quiet_NaN();
    rt[20] = std::numeric_limits<float>::infinity();
    l[30] = -std::numeric_limits<float>::infinity();
    // The reference meter gets the same signals with the non-finite samples replaced by zero.
    l0[10] = rt0[20] = l0[30] = 0.0f;
    // The second pass shows the non-finite values left nothing behind in the meter's state.
    for (int pass = 0; pass < 2; ++pass)
    {
        fed.process (l.data(), rt.data(), (int) l.size());
        zeroed.process (l0.data(), rt0.data(), (int) l0.size());
        for (const float v : { fed.leftPeak(), fed.rightPeak(), fed.leftRms(), fed.rightRms(), fed.correlation() })
            EXPECT_TRUE (std::isfinite (v));
        EXPECT_EQ (fed.leftPeak(), zeroed.leftPeak());
        EXPECT_EQ (fed.rightRms(), zeroed.rightRms());
        EXPECT_EQ (fed.correlation(), zeroed.correlation());
        // Left at 0.25 and right at -0.2 are opposite in sign, so correlation sits near -1.
        EXPECT_LT (fed.correlation(), -0.99f);
    }
}
