#include "FilterTestRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FilterTestRig;

namespace
{
struct MappingCase
{
    int mode;
    float knob, reso;
    float lpCut, hpCut, qLP, qHP, gain, lpOrder, hpOrder, display;
    bool lowSide;
};
} // namespace

// What the panel is told after the ramps settle, against values worked out by hand from the knob
// law: exponential sweeps from 20 kHz down to the floor and from 12 Hz up to the ceiling, the
// ladder's cutoff scale, DJ's built-in bump, SEM's Q exponent and MS-20's Q from its feedback.
TEST (FilterKnob, PublishedResponseFollowsTheKnobLaw)
{
    const float q0 = 0.707f;
    const MappingCase cases[] = {
        // mode           knob   reso  lpCut     hpCut     qLP      qHP      gain  lpO   hpO   display   low side
        { Sweep::clean,  -1.0f, 0.0f,  20.0f,    12.0f,    q0,      q0,      0.0f, 2.0f, 1.0f, 20.0f,    true },
        { Sweep::clean,   1.0f, 0.0f,  20000.0f, 20000.0f, q0,      q0,      0.0f, 1.0f, 2.0f, 20000.0f, false },
        // 20000·(20/20000)^0.5 = 632.46; reso 1 at full engagement: 0.707 + 3.293
        { Sweep::clean,  -0.5f, 1.0f,  632.456f, 12.0f,    4.0f,    q0,      1.0f, 2.0f, 1.0f, 632.456f, true },
        // Only 5 % out: resonance half in (0.707 + 3.293·0.5), the second pole pair half in.
        { Sweep::clean,  -0.05f, 1.0f, 14158.9f, 12.0f,    2.3535f, q0,      1.0f, 1.5f, 1.0f, 14158.9f, true },
        { Sweep::clean,   0.05f, 1.0f, 20000.0f, 17.3890f, q0,      2.3535f, 1.0f, 1.0f, 1.5f, 17.3890f, false },
        // The centre: no resonance whatever the control says.
        { Sweep::clean,   0.0f, 1.0f,  20000.0f, 12.0f,    q0,      q0,      1.0f, 1.0f, 1.0f, 20000.0f, true },
        // DJ: floor 25 Hz, ceiling 16 kHz; resonance 0 still gets 0.45·0.5² = 0.1125 of the span.
        { Sweep::dj,     -0.5f, 0.0f,  707.107f, 12.0f,    1.97746f, q0,     1.0f, 1.0f, 1.0f, 707.107f, true },
        { Sweep::dj,      1.0f, 0.0f,  20000.0f, 16000.0f, q0,      5.78885f, 1.0f, 1.0f, 1.0f, 16000.0f, false },
        // Ladder: cutoffs scaled by 1 - 0.16·0.5 = 0.92; floor 30, ceiling 14 kHz.
        { Sweep::ladder, -1.0f, 0.5f,  27.6f,    11.04f,   0.8535f, q0,      1.0f, 2.0f, 2.0f, 27.6f,    true },
        { Sweep::ladder,  1.0f, 0.5f,  18400.0f, 12880.0f, q0,      0.8535f, 1.0f, 2.0f, 2.0f, 12880.0f, false },
        { Sweep::svf,    -1.0f, 1.0f,  20.0f,    12.0f,    16.0f,   q0,      1.0f, 1.0f, 1.0f, 20.0f,    true },
        // MS-20: both Qs are 1/(2 - k), k = 0.586 + 1.354·sqrt(0.25) = 1.263.
        { Sweep::ms20,    0.5f, 0.25f, 20000.0f, 424.264f, 1.35685f, 1.35685f, 1.0f, 1.0f, 1.0f, 424.264f, false },
        { Sweep::ms20,   -0.5f, 0.0f,  707.107f, 12.0f,    0.70721f, 0.70721f, 1.0f, 1.0f, 1.0f, 707.107f, true },
        // SEM: 0.707 + 2.493·0.5^1.6 = 1.52939
        { Sweep::sem,    -0.5f, 0.5f,  632.456f, 12.0f,    1.52939f, q0,     1.0f, 1.0f, 1.0f, 632.456f, true },
    };

    for (const auto& c : cases)
    {
        auto f = make();
        settle (*f, settings (c.mode, c.knob, c.reso), 6000);
        const auto r = f->published().response();
        const auto rel = [] (float expected) { return std::abs (expected) * 2.0e-5f + 1.0e-5f; };
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " knob " << c.knob << " reso " << c.reso);
        EXPECT_FALSE (r.isComb);
        EXPECT_NEAR (r.lpCut, c.lpCut, rel (c.lpCut));
        EXPECT_NEAR (r.hpCut, c.hpCut, rel (c.hpCut));
        EXPECT_NEAR (r.qLP, c.qLP, rel (c.qLP));
        EXPECT_NEAR (r.qHP, c.qHP, rel (c.qHP));
        EXPECT_NEAR (r.gain, c.gain, 1.0e-5f);
        EXPECT_FLOAT_EQ (r.lpOrder, c.lpOrder);
        EXPECT_FLOAT_EQ (r.hpOrder, c.hpOrder);
        EXPECT_NEAR (f->published().displayFrequency(), c.display, rel (c.display));
        EXPECT_EQ (f->published().isLowPassSide(), c.lowSide);
        EXPECT_FLOAT_EQ (r.engage, std::abs (c.knob) >= 0.02f ? std::min (1.0f, 10.0f * std::abs (c.knob)) : 0.0f);
    }

    // The comb publishes its own record: 800·2^(4·knob) across the whole travel, feedback 0.85·reso,
    // notch Q 6.8·reso + 1.2.
    const struct { float knob, reso, freq, feedback, q, amount; } combCases[] = {
        { -1.0f, 0.0f, 50.0f, 0.0f, 1.2f, 1.0f },
        { 1.0f, 1.0f, 12800.0f, 0.85f, 8.0f, 1.0f },
        { 0.01f, 0.5f, 822.491f, 0.425f, 4.6f, 0.0f },
    };
    for (const auto& c : combCases)
    {
        auto f = make();
        settle (*f, settings (Sweep::comb, c.knob, c.reso), 6000);
        const auto r = f->published().response();
        EXPECT_TRUE (r.isComb);
        EXPECT_NEAR (r.combFreq, c.freq, c.freq * 2.0e-5f);
        EXPECT_NEAR (r.combFeedback, c.feedback, 1.0e-5f);
        EXPECT_NEAR (r.combQ, c.q, 1.0e-5f);
        EXPECT_FLOAT_EQ (r.combAmount, c.amount);
        EXPECT_NEAR (f->published().displayFrequency(), c.freq, c.freq * 2.0e-5f);
        EXPECT_FALSE (f->published().isLowPassSide());
    }
}

// Within ±0.02 of the centre the module is transparent to the bit once the 20 ms ramps have
// settled, in every character, even straight after heavy filtering with resonance and drive.
TEST (FilterKnob, ThruZoneIsBitTransparentInEveryMode)
{
    const double fs = 48000.0;
    const int rampSamples = 960;  // 20 ms
    for (int mode = 0; mode < Sweep::numModes; ++mode)
        for (float knob : { 0.0f, 0.019f, -0.019f })
        {
            auto f = make (fs);
            juce::AudioBuffer<float> in (2, 512), out (2, 512);
            unsigned seed = 1;
            for (int b = 0; b < 20; ++b)  // filtering hard first, so every engine holds state
            {
                Signals::fillNoise (out, seed++);
                f->process (out, settings (mode, -0.6f, 1.0f, 0.4f));
            }
            long sample = 0;
            for (int b = 0; b < 8; ++b)
            {
                Signals::fillNoise (in, seed++);
                out.makeCopyOf (in);
                f->process (out, settings (mode, knob, 1.0f, 0.4f));
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        if (sample + i >= rampSamples)
                        {
                            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i))
                                << "mode " << mode << " knob " << knob << " sample " << sample + i;
                        }
                sample += 512;
            }
        }
}

// Clean fades to silence over the last 4 % of travel at both ends: full level up to 0.96, a
// linear fade to nothing at 1 (checked on the published gain, heard in the response tests), and
// true silence at the stops.
TEST (FilterKnob, CleanFadesToSilenceOverTheLastFourPercent)
{
    const struct { float amount, gain; } fade[] = {
        { 0.90f, 1.0f }, { 0.96f, 1.0f }, { 0.97f, 0.75f }, { 0.98f, 0.5f }, { 0.99f, 0.25f }, { 1.0f, 0.0f },
    };
    for (float side : { -1.0f, 1.0f })
        for (const auto& p : fade)
        {
            auto f = make();
            settle (*f, settings (Sweep::clean, side * p.amount), 2048);
            EXPECT_NEAR (f->published().response().gain, p.gain, 1.0e-5f) << "knob " << side * p.amount;
        }

    for (float knob : { -1.0f, 1.0f })
    {
        auto f = make();
        juce::AudioBuffer<float> b (2, 512);
        for (int i = 0; i < 4; ++i)
        {
            Signals::fillNoise (b, 7u + (unsigned) i);
            f->process (b, settings (Sweep::clean, knob));
        }
        Signals::fillNoise (b, 99u);
        f->process (b, settings (Sweep::clean, knob));
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f) << "knob " << knob;
    }

    // Other characters keep their level at the stops.
    auto f = make();
    settle (*f, settings (Sweep::svf, -1.0f), 2048);
    EXPECT_FLOAT_EQ (f->published().response().gain, 1.0f);
}

// Resonance cannot be heard at the centre and comes in over the first tenth of travel: the peak at
// the cutoff grows with the knob until 0.1 and then stays.
TEST (FilterKnob, ResonanceFadesInOverTheFirstTenth)
{
    const double fs = 48000.0;
    auto peakAt = [fs] (float knob)
    {
        auto scout = make (fs);
        settle (*scout, settings (Sweep::svf, knob, 1.0f), 6000);
        const double fc = scout->published().displayFrequency();
        auto f = make (fs);
        // Q 16 at 25 Hz rings for a long time: give the probe 3 s to reach its steady state.
        const double peak = probeDb (*f, settings (Sweep::svf, knob, 1.0f), fc, fs, 0.01f, 144000);
        return std::make_pair (peak, f->published().response());
    };

    // SVF resonance 1: Q = 0.707 + 15.293·min(1, 10·|knob|).
    for (float knob : { 0.025f, 0.05f, 0.075f, 0.1f, 0.3f, -0.05f, -0.3f })
    {
        const auto [peakDb, r] = peakAt (knob);
        const double fc = knob < 0 ? r.lpCut : r.hpCut;
        const double expectedQ = 0.707 + 15.293 * std::min (1.0, 10.0 * std::abs (knob));
        EXPECT_NEAR (knob < 0 ? r.qLP : r.qHP, expectedQ, 1.0e-4);
        EXPECT_NEAR (knob < 0 ? r.qHP : r.qLP, 0.707, 1.0e-6);
        // Heard at the cutoff: the resonant section mixed with the dry signal by the engage amount
        // (also 10·|knob|), as the drawn curve has it once the bilinear warp is accounted for.
        EXPECT_NEAR (peakDb, FilterDsp::magnitudeDb (warpedFor (r, fc, fs), fc), 0.03) << "knob " << knob;
        if (std::abs (knob) >= 0.1f)
        {
            EXPECT_NEAR (peakDb, 20.0 * std::log10 (expectedQ), 0.05);  // fully in: the peak is Q
        }
    }
}
