/*
 * Tests the utility stage mostly on UtilityDsp directly, through a small wrapper that prepares it
 * at 48 kHz and processes a copy of each input. One test goes through the full ProcessorHarness
 * instead. Helpers supply seeded stereo noise, an exact bit comparison and the reference bass-mono
 * response. Tests build a fresh Utility per case, so every ramp and filter starts from its initial
 * state.
 */
#include "processor/stages/UtilityDsp.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The one sample rate for the wrapper, the signal helpers and the reference response, so their
// frequencies agree.
constexpr double rate = 48000.0;

struct Utility
{
    // The default block of 4800 is 100 ms; tests with longer buffers pass their full length so one
    // process call covers them.
    Utility (int block = 4800) { dsp.prepare (rate, block); }

    // The input is copied first, so one input buffer can feed many cases unchanged.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& in, const UtilityDsp::Params& p)
    {
        auto out = in;
        dsp.process (out, p);
        return out;
    }

    UtilityDsp dsp;
};

// Fixed seeds make the noise repeatable; a different seed gives a different buffer.
juce::AudioBuffer<float> stereoNoise (int frames = 4800, unsigned seed = 9)
{
    juce::AudioBuffer<float> b (2, frames);
    Signals::fillNoise (b, seed);
    return b;
}

// Compares raw float bits, so even a last-bit rounding difference fails. It relies on b having at
// least a's channels and samples.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Digital response of the bass-mono side filter's reference: a fourth-order Linkwitz-Riley
// high-pass (a squared second-order Butterworth), with the bilinear frequency warping of a
// filter designed from tan(pi f / fs).
double lr4HighPassDb (double f, double fc)
{
    // w is the warped frequency ratio. At f equal to fc, w is 1 and the response is 10 log10 of
    // one half squared, or -6.02 dB.
    const double w = std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * fc / rate);
    const double w4 = std::pow (w, 4.0);
    return 20.0 * std::log10 (w4 / (1.0 + w4));  // |LR4| = |Butterworth|^2 = w^4 / (1 + w^4)
}
} // namespace

TEST (Utility, NeutralControlsLeaveTheBlockBitIdenticalInEitherPosition)
{
    // Position 0 and 1 put the utility before and after the other modules.
    for (const float position : { 0.0f, 1.0f })
    {
        ProcessorHarness h;
        // Saturation and dynamics are switched off before the runs, so they play no part in the
        // bit comparison.
        h.set ("dyn.on", 0.0f);
        h.set ("sat.on", 0.0f);
        h.set ("util.prePost", position);
        // Move a control away and back: once its ramp has settled the section is exact again.
        h.set ("util.width", 150.0f);
        auto warm = stereoNoise();
        h.run (warm);
        h.set ("util.width", 100.0f);
        h.run (warm);
        // A different seed from the warm-up, so the comparison uses audio the section has not
        // processed before.
        const auto in = stereoNoise (4800, 2);
        auto out = in;
        h.run (out);
        EXPECT_TRUE (bitIdentical (in, out));
    }
}

// -60 dB is the gain bottom and must end in exact zeros. 960 samples is 20 ms at 48 kHz, and
// sample 100 is still mid-fade and so non-zero.
TEST (Utility, GainBottomIsSilenceAfterA20msFade)
{
    Utility u;
    UtilityDsp::Params p;
    p.gain = -60.0f;
    auto out = u.run (stereoNoise(), p);
    EXPECT_GT (std::abs (out.getSample (0, 100)), 0.0f);
    for (int i = 960; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
}

TEST (Utility, WidthBalanceAndChannelModes)
{
    const auto in = stereoNoise();
    auto L = [&] (int i) { return in.getSample (0, i); };
    auto R = [&] (int i) { return in.getSample (1, i); };
    const int i = 2000;  // well after the 20 ms ramps

    struct Case
    {
        const char* name;
        std::function<void (UtilityDsp::Params&)> set;
        float left, right;
    };
    // Mid and side of the input at sample i; each case's expected output is built from these. For
    // example, width 200 doubles the side, so left is m + 2s.
    const float m = (L (i) + R (i)) * 0.5f, s = (L (i) - R (i)) * 0.5f;
    // Balance scales only the opposite channel linearly: 0.5 halves left and keeps right. Side
    // mode writes s to left and -s to right.
    const Case cases[] = {
        { "width 0", [] (auto& p) { p.width = 0.0f; }, m, m },
        { "width 200", [] (auto& p) { p.width = 2.0f; }, m + 2 * s, m - 2 * s },
        { "balance left", [] (auto& p) { p.balance = -1.0f; }, L (i), 0.0f },
        { "balance right half", [] (auto& p) { p.balance = 0.5f; }, 0.5f * L (i), R (i) },
        { "mono", [] (auto& p) { p.channelMode = UtilityDsp::mono; }, m, m },
        { "side", [] (auto& p) { p.channelMode = UtilityDsp::side; }, s, -s },
        { "left", [] (auto& p) { p.channelMode = UtilityDsp::leftOnly; }, L (i), L (i) },
        { "right", [] (auto& p) { p.channelMode = UtilityDsp::rightOnly; }, R (i), R (i) },
        { "swap", [] (auto& p) { p.channelMode = UtilityDsp::swap; }, R (i), L (i) },
        { "invert left", [] (auto& p) { p.invertLeft = true; }, -L (i), R (i) },
        { "invert both", [] (auto& p) { p.invertLeft = p.invertRight = true; }, -L (i), -R (i) },
    };
    for (const auto& c : cases)
    {
        Utility u;
        UtilityDsp::Params p;
        c.set (p);
        const auto out = u.run (in, p);
        EXPECT_NEAR (out.getSample (0, i), c.left, 2e-6f) << c.name;
        EXPECT_NEAR (out.getSample (1, i), c.right, 2e-6f) << c.name;
    }
}

TEST (Utility, RampsGlideLinearlyOver20And10msWithoutSteps)
{
    juce::AudioBuffer<float> ones (2, 2000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 2000);

    // Lengths are 480 and 960 samples, that is 10 ms for mute and 20 ms for gain at 48 kHz.
    const struct { const char* name; int length; bool mute; } cases[] = { { "mute", 480, true }, { "gain", 960, false } };
    for (const auto& c : cases)
    {
        Utility u;
        UtilityDsp::Params p;
        p.mute = c.mute;
        // The mute case keeps gain at 0 dB so only the mute ramp acts.
        p.gain = c.mute ? 0.0f : -60.0f;
        const auto out = u.run (ones, p);
        for (int i = 0; i < 2000; ++i)
        {
            // The ramp already moves on the first sample, e.g. 1 - 1/960 for gain, and stays at 0
            // once it reaches the end.
            const float expected = juce::jmax (0.0f, 1.0f - (float) (i + 1) / (float) c.length);
            ASSERT_NEAR (out.getSample (0, i), expected, 1e-5f) << c.name << " " << i;
        }
    }
}

TEST (Utility, DcBlockerRemovesOffsetAndPassesAudio)
{
    // Prepared for the full one-second buffer so one call processes it.
    Utility u (48000);
    UtilityDsp::Params p;
    p.dcBlock = true;
    juce::AudioBuffer<float> in (2, 48000);
    Signals::fillSine (in, 1000.0, rate, 0.5f);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::add (in.getWritePointer (c), 0.3f, 48000);
    const auto out = u.run (in, p);
    // A 10 Hz one-pole high-pass: the offset is gone after a second, 1 kHz passes within 0.01 dB.
    const auto dc = Signals::tone (out.getReadPointer (0) + 24000, 24000, 0.0, rate);
    EXPECT_LT (std::abs (dc) * 0.5, 1e-4);
    EXPECT_NEAR (Signals::toDb (std::abs (Signals::tone (out.getReadPointer (1) + 24000, 24000, 1000.0, rate)) / 0.5), 0.0, 0.01);
    // The one-pole coefficient: exp(-2 pi 10 / 48000) is about 0.99869. The next line checks the
    // first step of y[n] = r y[n-1] + x[n] - x[n-1].
    const double r = std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / rate);
    EXPECT_NEAR (out.getSample (0, 1), r * out.getSample (0, 0) + (in.getSample (0, 1) - in.getSample (0, 0)), 1e-6);
}

TEST (Utility, BassMonoFoldsTheSideBelowTheSplitLikeALinkwitzRileyHighPass)
{
    const double split = 120.0;
    for (const double f : { 30.0, 60.0, 120.0, 240.0, 1000.0, 5000.0 })
    {
        // Two seconds at 48 kHz; the tone is measured over the second second, after the filter
        // settles.
        Utility u (96000);
        UtilityDsp::Params p;
        p.bassMono = true;
        p.bassFreq = (float) split;
        // Pure side input (R = -L) measures the side path; pure mid (R = L) must pass untouched.
        juce::AudioBuffer<float> side (2, 96000), mid (2, 96000);
        Signals::fillSine (side, f, rate, 0.5f);
        Signals::fillSine (mid, f, rate, 0.5f);
        // Negating the right channel makes the signal pure side.
        juce::FloatVectorOperations::negate (side.getWritePointer (1), side.getReadPointer (1), 96000);
        const auto outSide = u.run (side, p);
        const double measured = Signals::toDb (std::abs (Signals::tone (outSide.getReadPointer (0) + 48000, 48000, f, rate)) / 0.5);
        EXPECT_NEAR (measured, lr4HighPassDb (f, split), 0.01) << f;

        Utility u2 (96000);
        const auto outMid = u2.run (mid, p);
        EXPECT_TRUE (bitIdentical (outMid, mid)) << f;  // the side is exactly zero: the mid is untouched
    }
    // At 30 Hz, w is about 0.25 and w^4 about 1/256, giving 20 log10(1/257), about -48.2 dB.
    EXPECT_NEAR (lr4HighPassDb (30.0, split), -48.2, 0.1);
    EXPECT_NEAR (lr4HighPassDb (120.0, split), -6.02, 0.01);
}

TEST (Utility, MonoBufferSeesOnlyDcBlockInvertGainAndMute)
{
    juce::AudioBuffer<float> in (1, 4800);
    // With one channel, the stereo-only controls set below must leave the block bit-identical.
    Signals::fillNoise (in, 3);
    {
        Utility u;
        UtilityDsp::Params p;
        p.width = 0.0f;
        p.balance = -1.0f;
        p.bassMono = true;
        p.channelMode = UtilityDsp::side;
        p.invertRight = true;
        const auto out = u.run (in, p);
        EXPECT_TRUE (bitIdentical (out, in));
    }
    {
        Utility u;
        UtilityDsp::Params p;
        p.invertLeft = true;
        p.gain = 6.0f;
        const auto out = u.run (in, p);
        // +6 dB is 10^(6/20), about 1.995. Sample 4000 is well past the 20 ms gain ramp.
        const float g = std::pow (10.0f, 0.3f);
        EXPECT_NEAR (out.getSample (0, 4000), -g * in.getSample (0, 4000), 1e-5f);
    }
}
