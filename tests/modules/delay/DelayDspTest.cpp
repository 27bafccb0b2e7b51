#include "DelayTestRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "modules/delay/AllpassDiffuser.h"
#include "modules/delay/LoopFilter.h"

namespace
{
// A 1 kHz cosine burst: it starts at full level on its first sample, so its echo's first
// sample marks the delay exactly, and it sits where both loop filters are flat.
void addBurst (juce::AudioBuffer<float>& b, int channel, int start, double fs, int length, float amp = 1.0f)
{
    for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
        b.getWritePointer (channel)[start + i] += amp * (float) std::cos (Signals::twoPi * 1000.0 * i / fs);
}

double burstLevel (const juce::AudioBuffer<float>& b, int channel, int start, double fs, int length)
{
    return std::abs (Signals::tone (b.getReadPointer (channel) + start, length, 1000.0, fs));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Mix 0 hands the input back bit for bit, whatever else is set.

TEST (DelayMix, ZeroMixIsBitExactWhateverElseIsSet)
{
    struct Case
    {
        const char* name;
        int channels;
        double bpm;
        DelayDsp::Params p;
    };
    auto with = [] (auto change)
    {
        DelayDsp::Params p;
        p.mix = 0.0f;
        change (p);
        return p;
    };
    const Case cases[] = {
        { "defaults", 2, 0.0, with ([] (DelayDsp::Params&) {}) },
        { "synced, max feedback", 2, 120.0,
          with ([] (DelayDsp::Params& p) { p.sync = true; p.division = 3; p.feedback = 0.95f; }) },
        { "ping-pong, offset, width", 2, 0.0,
          with ([] (DelayDsp::Params& p) { p.pingPong = true; p.offset = -37.5f; p.width = 2.0f; p.timeMs = 3.0f; }) },
        { "diffusion, duck, width 0", 2, 90.0,
          with ([] (DelayDsp::Params& p) { p.diffusion = 1.0f; p.duck = 1.0f; p.width = 0.0f; p.feedback = 0.9f; }) },
        { "mono, everything on", 1, 140.0,
          with ([] (DelayDsp::Params& p)
                {
                    p.sync = true; p.pingPong = true; p.diffusion = 0.7f; p.duck = 0.5f; p.offset = 50.0f;
                    p.feedback = 0.95f; p.highCut = 500.0f; p.lowCut = 2000.0f;
                }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0, c.channels, 384);
        juce::AudioBuffer<float> in (c.channels, 48000);
        Signals::fillNoise (in, 7, 0.9f);
        // Values a careless "in * (1 - mix) + wet * mix" would alter: signed zero and a subnormal.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            in.setSample (ch, 100, -0.0f);
            in.setSample (ch, 101, std::numeric_limits<float>::denorm_min());
        }
        juce::AudioBuffer<float> out;
        out.makeCopyOf (in);
        rig.run (out, c.p, c.bpm);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (in.getReadPointer (ch), out.getReadPointer (ch), sizeof (float) * 48000), 0)
                << "channel " << ch;
    }
}

TEST (DelayMix, ReturningToZeroMixIsBitExactAgainAfterItsGlide)
{
    DelayRig rig;
    auto p = DelayRig::open();
    p.feedback = 0.8f;
    auto loud = rig.silence (0.5);
    Signals::fillNoise (loud, 3);
    rig.run (loud, p);

    p.mix = 0.0f;
    auto glide = rig.silence (0.02);  // the mix glides over 20 ms
    rig.run (glide, p);

    juce::AudioBuffer<float> in (2, 24000);
    Signals::fillNoise (in, 4);
    juce::AudioBuffer<float> out;
    out.makeCopyOf (in);
    rig.run (out, p);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (in.getReadPointer (ch), out.getReadPointer (ch), sizeof (float) * 24000), 0);
}

// ---------------------------------------------------------------------------------------------
// Echo times, measured on the sample once the time glide has finished.

TEST (DelayEchoTimes, RepeatsLandOnTheExpectedSample)
{
    struct Case
    {
        const char* name;
        bool sync;
        int division;
        double bpm;
        float timeMs;
        int expected;  // samples at 48 kHz
    };
    const Case cases[] = {
        { "1/8 at 120 BPM = 250 ms", true, 10, 120.0, 375.0f, 12000 },
        { "1/4D at 120 BPM = 750 ms", true, 15, 120.0, 375.0f, 36000 },
        { "1/2D at 40 BPM = 4.5 s, held at 4 s", true, 17, 40.0, 375.0f, 192000 },
        { "division past the table uses 1/2D", true, 40, 120.0, 375.0f, 72000 },
        { "sync without host tempo uses the time", true, 10, 0.0, 420.0f, 20160 },
        { "free time ignores the tempo", false, 10, 120.0, 100.0f, 4800 },
        { "free time below one sample reads one sample back", false, 10, 0.0, 0.001f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig;
        auto p = DelayRig::open();
        p.sync = c.sync;
        p.division = c.division;
        p.timeMs = c.timeMs;
        rig.settle (p, c.bpm);

        auto out = rig.silence ((c.expected + 2000) / 48000.0);
        out.setSample (0, 0, 1.0f);
        out.setSample (1, 0, 1.0f);
        // The impulse itself is replaced by the wet signal (mix 1), so the first sound is the repeat.
        rig.run (out, p, c.bpm);
        EXPECT_EQ (onsetAfter (out, 0, 0, 0.0f), c.expected);
        EXPECT_EQ (onsetAfter (out, 1, 0, 0.0f), c.expected);
        EXPECT_GT (std::abs (out.getSample (0, c.expected)), 0.5f);
    }
}

TEST (DelayEchoTimes, TimeChangesGlideOver150MillisecondsAndBendThePitch)
{
    // From 375 ms to 250 ms: the read point sweeps 6000 samples in 7200, so during the glide a
    // 1 kHz tone in the line comes back at 1000 x (1 + 6000 / 7200) Hz, and at 1 kHz again after.
    const double fs = 48000.0;
    DelayRig rig;
    auto p = DelayRig::open();
    p.timeMs = 375.0f;
    auto tone = rig.silence (0.5);
    Signals::fillSine (tone, 1000.0, fs);
    rig.run (tone, p);

    p.timeMs = 250.0f;
    auto out = rig.silence (0.3);
    Signals::fillSine (out, 1000.0, fs, 1.0f, 24000);
    rig.run (out, p);
    const float* x = out.getReadPointer (0);
    const double bent = 1000.0 * (1.0 + 6000.0 / 7200.0);
    EXPECT_NEAR (std::abs (Signals::tone (x + 600, 6000, bent, fs)), 1.0, 0.02);
    EXPECT_LT (std::abs (Signals::tone (x + 600, 6000, 1000.0, fs)), 0.02);
    EXPECT_NEAR (std::abs (Signals::tone (x + 7300, 4800, 1000.0, fs)), 1.0, 0.02);
    EXPECT_LT (std::abs (Signals::tone (x + 7300, 4800, bent, fs)), 0.02);
}

TEST (DelayEchoTimes, PositiveOffsetMovesLeftEarlierAndRightLaterByHalfEach)
{
    DelayRig rig;
    auto p = DelayRig::open();
    p.sync = true;
    p.division = 10;  // 250 ms at 120 BPM
    p.offset = 20.0f;
    rig.settle (p, 120.0);
    auto out = rig.silence (0.4);
    out.setSample (0, 0, 1.0f);
    out.setSample (1, 0, 1.0f);
    rig.run (out, p, 120.0);
    EXPECT_EQ (onsetAfter (out, 0, 0, 0.0f), 12000 - 480);  // d - 10 ms
    EXPECT_EQ (onsetAfter (out, 1, 0, 0.0f), 12000 + 480);  // d + 10 ms
}

TEST (DelayEchoTimes, PingPongAlternatesSidesAndLosesFeedbackOncePerPair)
{
    const double fs = 48000.0;
    const int d = 12000, burst = 480;  // 250 ms; a 10 ms burst of whole 1 kHz periods
    DelayRig rig;
    auto p = DelayRig::open();
    p.sync = true;
    p.division = 10;
    p.pingPong = true;
    p.feedback = 0.5f;
    rig.settle (p, 120.0);

    auto out = rig.silence (1.0);
    addBurst (out, 0, 0, fs, burst);  // left only
    rig.run (out, p, 120.0);

    EXPECT_EQ (onsetAfter (out, 0, 0), d);          // first repeat: left at d
    EXPECT_EQ (onsetAfter (out, 1, 0), 2 * d);      // second: right at 2d
    EXPECT_EQ (onsetAfter (out, 0, d + d / 2), 3 * d);  // third: left at 3d

    // Nothing on the other side in between.
    EXPECT_LT (energy (out, 1, d, burst), 1.0e-12);
    EXPECT_LT (energy (out, 0, 2 * d, burst), 1.0e-6);

    const double first = burstLevel (out, 0, d, fs, burst);
    const double second = burstLevel (out, 1, 2 * d, fs, burst);
    const double third = burstLevel (out, 0, 3 * d, fs, burst);
    EXPECT_NEAR (first, 0.5, 0.01);  // the input enters as the mean of both sides
    EXPECT_NEAR (second / first, 1.0, 0.005);
    EXPECT_NEAR (third / first, 0.5, 0.005);
}

TEST (DelayEchoTimes, MonoBufferRepeatsOnItsOneChannelEvenWithPingPongOn)
{
    const double fs = 48000.0;
    const int d = 4800, burst = 480;  // 100 ms
    DelayRig rig (fs, 1);
    auto p = DelayRig::open();
    p.timeMs = 100.0f;
    p.feedback = 0.6f;
    p.pingPong = true;  // there is no other side to bounce to
    rig.settle (p);
    auto out = rig.silence (0.4);
    addBurst (out, 0, 0, fs, burst);
    rig.run (out, p);
    EXPECT_EQ (onsetAfter (out, 0, 0), d);
    EXPECT_EQ (onsetAfter (out, 0, d + d / 2), 2 * d);
    const double first = burstLevel (out, 0, d, fs, burst);
    EXPECT_NEAR (first, 1.0, 0.01);
    EXPECT_NEAR (burstLevel (out, 0, 2 * d, fs, burst) / first, 0.6, 0.005);
}

// ---------------------------------------------------------------------------------------------
// Feedback: slow decay that never grows, even where the high cut would reach Nyquist.

TEST (DelayFeedback, MaximumFeedbackWithOpenCutsDecaysEveryPeriod)
{
    struct Case
    {
        const char* name;
        double fs;
        float feedback, highCut;
    };
    const Case cases[] = {
        { "48 kHz, 0.95", 48000.0, 0.95f, 20000.0f },
        { "48 kHz, feedback asked far above the cap", 48000.0, 4.0f, 20000.0f },
        { "32 kHz, high cut at Nyquist", 32000.0, 0.95f, 16000.0f },
        { "32 kHz, high cut above Nyquist", 32000.0, 0.95f, 20000.0f },
        { "22.05 kHz, high cut above Nyquist", 22050.0, 0.95f, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (c.fs);
        auto p = DelayRig::open();
        p.feedback = c.feedback;
        p.highCut = c.highCut;
        p.timeMs = 100.0f;
        rig.settle (p);

        const int period = (int) std::lround (0.1 * c.fs);
        const int periods = 300;  // 30 seconds
        juce::AudioBuffer<float> out (2, period * (periods + 1));
        out.clear();
        juce::AudioBuffer<float> burst (2, period / 2);
        Signals::fillNoise (burst, 11, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, burst, ch, 0, period / 2);
        rig.run (out, p);
        ASSERT_TRUE (Signals::allFinite (out));

        double previous = energy (out, 0, period, period) + energy (out, 1, period, period);
        ASSERT_GT (previous, 1.0);
        const double firstEnergy = previous;
        int grew = 0;
        for (int k = 2; k <= periods; ++k)
        {
            const double e = energy (out, 0, k * period, period) + energy (out, 1, k * period, period);
            if (! (e < previous))
                ++grew;
            previous = e;
        }
        EXPECT_EQ (grew, 0);
        // Slow: late periods lose no more than the feedback itself plus a little filtering.
        const double late = energy (out, 0, (periods - 1) * period, period);
        const double earlier = energy (out, 0, (periods - 51) * period, period);
        const double perPeriod = std::pow (late / earlier, 1.0 / 50.0);
        EXPECT_LT (perPeriod, 0.95 * 0.95 + 1.0e-3);
        EXPECT_GT (perPeriod, 0.85);
        EXPECT_LT (previous, firstEnergy * 1.0e-6);
    }
}

TEST (DelayFeedback, HighCutAskedAboveNyquistSitsAt45PercentOfTheRate)
{
    // A tone at 0.45 fs through one repeat with the high cut asked at 20 kHz: the cut lands
    // exactly on the tone, so it comes back 3 dB down (the filter's own corner), neither
    // amplified nor mangled by a cutoff past Nyquist.
    for (double fs : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (fs);
        DelayRig rig (fs);
        auto p = DelayRig::open();
        p.timeMs = 200.0f;
        rig.settle (p);
        const int length = (int) (0.2 * fs);
        auto out = rig.silence (0.6);
        for (int i = 0; i < length; ++i)
            out.setSample (0, i, (float) std::sin (Signals::twoPi * 0.45 * fs * i / fs));
        rig.run (out, p);
        const double echo = Signals::rms (out.getReadPointer (0) + length + length / 4, length / 2) * std::sqrt (2.0);
        EXPECT_NEAR (Signals::toDb (echo), -3.01, 0.1);
    }
}

// ---------------------------------------------------------------------------------------------
// Stereo image of the repeats.

TEST (DelayStereo, WidthZeroIsMonoAndWidthTwoDoublesTheSide)
{
    auto render = [] (float w)
    {
        DelayRig rig;
        auto p = DelayRig::open();
        p.timeMs = 50.0f;
        p.feedback = 0.4f;
        p.width = w;
        p.offset = 3.0f;
        rig.settle (p);
        juce::AudioBuffer<float> b (2, 24000);
        Signals::fillNoise (b, 21, 0.5f);
        rig.run (b, p);
        return b;
    };
    const auto normal = render (1.0f), mono = render (0.0f), wide = render (2.0f);
    const int from = 4800, n = 19200;  // after the first repeat arrives

    for (int i = from; i < from + n; ++i)
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i)) << i;

    double sideNormal = 0.0;
    for (int i = from; i < from + n; ++i)
    {
        const float l1 = normal.getSample (0, i), r1 = normal.getSample (1, i);
        const float l2 = wide.getSample (0, i), r2 = wide.getSample (1, i);
        ASSERT_NEAR ((l2 + r2) * 0.5f, (l1 + r1) * 0.5f, 1.0e-6f) << i;
        ASSERT_NEAR ((l2 - r2) * 0.5f, (l1 - r1), 1.0e-6f) << i;
        ASSERT_NEAR ((mono.getSample (0, i)), (l1 + r1) * 0.5f, 1.0e-6f) << i;
        sideNormal += std::abs (l1 - r1);
    }
    EXPECT_GT (sideNormal / n, 0.05);  // the repeats really are stereo to begin with
}

// ---------------------------------------------------------------------------------------------
// Ducking under the dry signal.

TEST (DelayDuck, FullDuckSilencesRepeatsUnderLoudInputAndReleasesOver250Milliseconds)
{
    const double fs = 48000.0;
    auto render = [&] (float duck)
    {
        DelayRig rig;
        auto p = DelayRig::open();
        p.timeMs = 100.0f;
        p.feedback = 0.9f;
        p.duck = duck;
        rig.settle (p);
        auto b = rig.silence (2.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                b.setSample (ch, i, (i / 24) % 2 == 0 ? 0.5f : -0.5f);  // 1 kHz square: level 0.5 throughout
        rig.run (b, p);
        return b;
    };
    const auto ducked = render (1.0f), plain = render (0.0f);

    // Under the 0.5-level input (past the 8 ms attack), nothing of the repeats is heard.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 960; i < 48000; ++i)
            ASSERT_EQ (ducked.getSample (ch, i), 0.0f) << i;
    EXPECT_GT (Signals::rms (plain.getReadPointer (0) + 24000, 24000), 0.1);

    // After the input stops the follower falls from 0.5 with a 250 ms time constant, so the
    // repeats return with gain 1 - 4 * 0.5 * exp(-t / 0.25 s): silent for the first 173 ms.
    auto gainAt = [&] (double t)
    {
        const int start = 48000 + (int) (t * fs) - 120, n = 240;
        double ab = 0.0, bb = 0.0;
        for (int i = start; i < start + n; ++i)
        {
            ab += (double) ducked.getSample (0, i) * plain.getSample (0, i);
            bb += (double) plain.getSample (0, i) * plain.getSample (0, i);
        }
        return ab / bb;
    };
    EXPECT_EQ (gainAt (0.1), 0.0);
    EXPECT_EQ (gainAt (0.16), 0.0);
    for (double t : { 0.25, 0.3, 0.5, 0.8 })
        EXPECT_NEAR (gainAt (t), 1.0 - 2.0 * std::exp (-t / 0.25), 0.01) << t;
}

// ---------------------------------------------------------------------------------------------
// Diffusion.

TEST (DelayDiffusion, SmearsARepeatWithoutChangingItsEnergy)
{
    auto render = [] (float diffusion)
    {
        DelayRig rig;
        auto p = DelayRig::open();
        p.timeMs = 50.0f;
        p.diffusion = diffusion;
        rig.settle (p);
        auto b = rig.silence (1.0);
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        rig.run (b, p);
        return b;
    };
    const auto dry = render (0.0f), smeared = render (1.0f);
    const double eDry = energy (dry, 0, 2400, 45000), eSmeared = energy (smeared, 0, 2400, 45000);
    EXPECT_NEAR (eSmeared / eDry, 1.0, 0.01);
    EXPECT_LT (smeared.getMagnitude (0, 2400, 45000), 0.5f * dry.getMagnitude (0, 2400, 45000));
    // The smear runs through all four all-passes: energy still arrives after the longest one.
    EXPECT_GT (energy (smeared, 0, 2400 + 1474, 2000), 1.0e-4);
}

TEST (DelayDiffusion, TurningItOnAgainStartsFromClearedDiffusers)
{
    // Two delays fed the same audio with no feedback hold the same line contents. One has had
    // diffusion on, then off until it fully faded out; the other never used it. From the
    // moment both turn diffusion on they must sound identical: nothing of the earlier smear
    // may be replayed.
    DelayRig used, fresh;
    auto p = DelayRig::open();
    p.timeMs = 20.0f;

    auto noise = [] (unsigned seed)
    {
        juce::AudioBuffer<float> b (2, 9600);
        Signals::fillNoise (b, seed, 0.8f);
        return b;
    };
    auto a = noise (1), b = noise (1);
    auto on = p;
    on.diffusion = 1.0f;
    used.run (a, on);
    fresh.run (b, p);
    EXPECT_TRUE (used.dsp.diffusionActive());

    a = noise (2), b = noise (2);
    used.run (a, p);  // fades out over 80 ms, then idles
    fresh.run (b, p);
    EXPECT_FALSE (used.dsp.diffusionActive());

    a = noise (3), b = noise (3);
    used.run (a, on);
    fresh.run (b, on);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 9600), 0) << ch;
}

// ---------------------------------------------------------------------------------------------
// Reset, preparation and odd sample rates.

TEST (DelayReset, ResetSilencesEverythingThatWasPlaying)
{
    DelayRig rig;
    auto p = DelayRig::open();
    p.feedback = 0.95f;
    p.diffusion = 0.5f;
    p.duck = 0.3f;
    p.timeMs = 3000.0f;
    auto loud = rig.silence (1.0);
    Signals::fillNoise (loud, 5);
    rig.run (loud, p);

    rig.dsp.reset();
    rig.dsp.reset();  // a second reset finds nothing written and must still leave silence
    auto after = rig.silence (4.5);
    rig.run (after, p);
    EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f);
    EXPECT_EQ (after.getMagnitude (1, 0, after.getNumSamples()), 0.0f);

    // Something written after the skipped clear is cleared by the next reset.
    auto again = rig.silence (0.5);
    Signals::fillNoise (again, 6);
    rig.run (again, p);
    rig.dsp.reset();
    auto quiet = rig.silence (4.5);
    rig.run (quiet, p);
    EXPECT_EQ (quiet.getMagnitude (0, 0, quiet.getNumSamples()), 0.0f);
    EXPECT_EQ (quiet.getMagnitude (1, 0, quiet.getNumSamples()), 0.0f);
}

TEST (DelayReset, PrepareAgainClearsTheLine)
{
    DelayRig rig;
    auto p = DelayRig::open();
    p.feedback = 0.9f;
    auto loud = rig.silence (0.5);
    Signals::fillNoise (loud, 8);
    rig.run (loud, p);
    rig.dsp.prepare ({ 48000.0, 512, 2 });
    auto after = rig.silence (4.2);
    rig.run (after, p);
    EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f);
    EXPECT_EQ (after.getMagnitude (1, 0, after.getNumSamples()), 0.0f);
}

TEST (DelayReset, ResultDoesNotDependOnBlockSize)
{
    auto render = [] (int blockSize)
    {
        DelayRig rig (48000.0, 2, blockSize);
        auto p = DelayRig::open();
        p.feedback = 0.7f;
        p.pingPong = true;
        p.diffusion = 0.4f;
        p.duck = 0.6f;
        p.width = 1.5f;
        p.offset = 7.5f;
        p.timeMs = 30.0f;  // glides from 375 ms while the audio plays
        juce::AudioBuffer<float> b (2, 24000);
        Signals::fillNoise (b, 9, 0.6f);
        rig.run (b, p);
        return b;
    };
    const auto big = render (512), odd = render (77), single = render (1);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (std::memcmp (big.getReadPointer (ch), odd.getReadPointer (ch), sizeof (float) * 24000), 0);
        EXPECT_EQ (std::memcmp (big.getReadPointer (ch), single.getReadPointer (ch), sizeof (float) * 24000), 0);
    }
}

TEST (DelaySampleRate, NonPositiveRateFallsBackTo48k)
{
    for (double fs : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (fs);
        DelayDsp dsp;
        dsp.prepare ({ fs, 512, 2 });
        EXPECT_EQ (dsp.sampleRate(), 48000.0);

        auto p = DelayRig::open();
        p.sync = true;
        p.division = 10;
        p.feedback = 0.95f;
        p.diffusion = 0.3f;
        juce::AudioBuffer<float> b (2, 36000);
        b.clear();
        for (int start = 0; start < 12000; start += 500)
        {
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, 500);
            dsp.process (view, p, 120.0);  // settle the glide
        }
        b.clear();
        b.setSample (0, 0, 1.0f);
        dsp.process (b, p, 120.0);
        EXPECT_TRUE (Signals::allFinite (b));
        EXPECT_EQ (onsetAfter (b, 0, 0, 0.0f), 12000);
    }
}

TEST (DelaySampleRate, EchoTimesScaleWithTheRate)
{
    for (double fs : { 32000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        DelayRig rig (fs);
        auto p = DelayRig::open();
        p.sync = true;
        p.division = 10;
        rig.settle (p, 120.0);
        auto out = rig.silence (0.3);
        out.setSample (0, 0, 1.0f);
        rig.run (out, p, 120.0);
        EXPECT_EQ (onsetAfter (out, 0, 0, 0.0f), (int) (0.25 * fs));
    }
}

TEST (DelaySampleRate, NonFiniteInputNeverReachesTheLoop)
{
    DelayRig rig;
    auto p = DelayRig::open();
    p.feedback = 0.9f;
    p.duck = 0.5f;
    p.diffusion = 0.5f;
    p.timeMs = 10.0f;
    rig.settle (p);
    auto b = rig.silence (1.0);
    Signals::fillNoise (b, 2, 0.3f);
    b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 200, std::numeric_limits<float>::infinity());
    b.setSample (0, 300, -std::numeric_limits<float>::infinity());
    rig.run (b, p);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 301; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << ch << " " << i;
}

// The steady stereo loop runs both channels of each loop filter in one register; that must be the
// channel-by-channel filter to the bit, for the low-pass and the high-pass output, from any state.
TEST (DelayLoopFilter, BothChannelsInOneRegisterMatchTheChannelForm)
{
    std::mt19937 rng (5u);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (const float hz : { 20.0f, 150.0f, 6000.0f, 20000.0f })
        for (const bool low : { true, false })
        {
            Relay::LoopFilter single, pair;
            single.setCutoff (hz, 48000.0);
            pair.setCutoff (hz, 48000.0);
            auto st = pair.loadStereo();
            for (int i = 0; i < 2000; ++i)
            {
                const float l = d (rng), r = d (rng);
                const float el = low ? single.lowpass (0, l) : single.highpass (0, l);
                const float er = low ? single.lowpass (1, r) : single.highpass (1, r);
                const __m128 x = _mm_setr_ps (l, r, 0.0f, 0.0f);
                alignas (16) float y[4];
                _mm_store_ps (y, low ? pair.lowpass (st, x) : pair.highpass (st, x));
                ASSERT_EQ (std::memcmp (&y[0], &el, sizeof el), 0) << hz << " Hz, sample " << i;
                ASSERT_EQ (std::memcmp (&y[1], &er, sizeof er), 0) << hz << " Hz, sample " << i;
            }
            // The state handed back continues exactly where the channel form stands.
            pair.storeStereo (st);
            EXPECT_EQ (pair.lowpass (0, 0.25f), single.lowpass (0, 0.25f));
            EXPECT_EQ (pair.highpass (1, -0.5f), single.highpass (1, -0.5f));
        }
}

// The same for the diffusers: both sides of a stage through one register give the channel form's
// bits, through the ring's wrap-around.
TEST (DelayDiffusion, BothSidesInOneRegisterMatchTheChannelForm)
{
    std::mt19937 rng (9u);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    Relay::AllpassDiffuser single, pair;
    single.prepare (131);
    pair.prepare (131);
    for (int i = 0; i < 3000; ++i)  // the ring holds 256 pairs: several wraps
    {
        float l = d (rng), r = d (rng);
        const __m128 y = pair.process (_mm_setr_ps (l, r, 0.0f, 0.0f));
        single.process (l, r);
        alignas (16) float out[4];
        _mm_store_ps (out, y);
        ASSERT_EQ (std::memcmp (&out[0], &l, sizeof l), 0) << i;
        ASSERT_EQ (std::memcmp (&out[1], &r, sizeof r), 0) << i;
    }
}
