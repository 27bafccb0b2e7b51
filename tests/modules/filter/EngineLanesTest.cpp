#include "modules/filter/Ms20Engine.h"
#include "modules/filter/MovingNotch.h"
#include "modules/filter/FilterDsp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The side-by-side MS-20 (both sections of two channels in one vector, the high-pass section a
// sample behind) must give exactly ms20Tick's outputs and states, sample for sample: with
// coefficients that change every sample (drive crossing the 0.03 where saturation starts, feedback
// up to self-oscillation), with held coefficients, and for block lengths 1, odd and long.
TEST (Ms20Lanes, MatchTheOneSampleFormBitForBit)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    for (const bool moving : { true, false })
        for (const int n : { 1, 2, 17, 512 })
        {
            Sweep::Ms20State a0, a1, r0, r1;
            std::vector<Sweep::Ms20Coefficients> co ((size_t) n);
            std::vector<float> x0 ((size_t) n), x1 ((size_t) n), y0 ((size_t) n), y1 ((size_t) n);
            long bad = 0;
            for (int block = 0; block < 40; ++block)
            {
                for (int i = 0; i < n; ++i)
                {
                    const float g1 = Sweep::ms20Gain (20000.0f * std::pow (0.001f, u (rng)), 48000.0);
                    const float g2 = Sweep::ms20Gain (12.0f * std::pow (1000.0f, u (rng)), 48000.0);
                    const float k = 0.586f + 1.354f * std::sqrt (u (rng));
                    const float dm = block % 3 == 0 ? 0.02f + 0.02f * u (rng) : 0.02f + 7.0f * u (rng);
                    co[(size_t) i] = Sweep::Ms20Coefficients::make (g1, g2, k, dm);
                    x0[(size_t) i] = 1.5f * (u (rng) - 0.5f);
                    x1[(size_t) i] = 0.2f * (u (rng) - 0.5f);
                }
                Sweep::ms20RunPair (co.data(), moving, x0.data(), x1.data(), y0.data(), y1.data(), a0, a1, n);
                for (int i = 0; i < n; ++i)
                {
                    const auto& c = co[moving ? (size_t) i : 0];
                    const float e0 = Sweep::ms20Tick (x0[(size_t) i], c, r0);
                    const float e1 = Sweep::ms20Tick (x1[(size_t) i], c, r1);
                    if (std::memcmp (&e0, &y0[(size_t) i], 4) != 0 || std::memcmp (&e1, &y1[(size_t) i], 4) != 0)
                        if (bad++ < 3)
                            ADD_FAILURE() << "n " << n << " block " << block << " i " << i << ": " << y0[(size_t) i]
                                          << " vs " << e0;
                }
                EXPECT_EQ (std::memcmp (&a0, &r0, sizeof a0), 0);
                EXPECT_EQ (std::memcmp (&a1, &r1, sizeof a1), 0);
            }
            EXPECT_EQ (bad, 0) << "moving " << moving << " n " << n;
        }
}

// The comb's two-channel block form gives exactly process()'s samples and leaves the same
// histories behind: moving and held settings, drive on and off (the saturation crosses its
// 1e-4 threshold), delays moving across the ring.
TEST (MovingNotchPair, MatchesOneChannelProcessBitForBit)
{
    const double fs = 48000.0;
    const int maxDelay = (int) (fs / 90.0) + 8;
    Sweep::MovingNotch a, b, ra, rb;
    for (auto* m : { &a, &b, &ra, &rb })
        m->prepare (fs, maxDelay);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    const int n = 300;
    std::vector<Sweep::MovingNotch::Coefficients> co ((size_t) n);
    std::vector<float> fb ((size_t) n), dr ((size_t) n), x0 ((size_t) n), x1 ((size_t) n), y0 ((size_t) n), y1 ((size_t) n);
    long bad = 0;
    for (int block = 0; block < 30; ++block)
    {
        const bool moving = block % 2 == 0;
        for (int i = 0; i < n; ++i)
        {
            co[(size_t) i] = Sweep::MovingNotch::coefficientsFor (fs, 50.0f * std::pow (256.0f, u (rng)), 1.2f + 6.8f * u (rng),
                                                                   a.bufferSize());
            fb[(size_t) i] = 0.85f * u (rng);
            dr[(size_t) i] = block % 3 == 0 ? 0.0f : u (rng);
            x0[(size_t) i] = u (rng) - 0.5f;
            x1[(size_t) i] = 0.3f * (u (rng) - 0.5f);
        }
        const int m = moving ? -1 : 0;
        Sweep::MovingNotch::processPair (a, b, x0.data(), x1.data(), y0.data(), y1.data(),
                                         { co.data(), m, fb.data(), m, dr.data(), m }, n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) (i & m);
            const float e0 = ra.process (x0[(size_t) i], co[k], fb[k], dr[k]);
            const float e1 = rb.process (x1[(size_t) i], co[k], fb[k], dr[k]);
            if (std::memcmp (&e0, &y0[(size_t) i], 4) != 0 || std::memcmp (&e1, &y1[(size_t) i], 4) != 0)
                if (bad++ < 3)
                    ADD_FAILURE() << "block " << block << " i " << i << ": " << y0[(size_t) i] << " vs " << e0;
        }
    }
    EXPECT_EQ (bad, 0);
}

// Two channels take the side-by-side forms (both channels, and for held controls the stages
// pipelined across lanes); a single channel takes the one-channel forms. A stereo module and a
// mono one fed the same left channel must therefore agree to the bit, in every mode, through
// held settings (drive and resonance up, so the saturating paths run), glides, mode changes,
// the THRU zone and blocks of 1 and 17 samples.
TEST (FilterLanes, StereoMatchesMonoBitForBitInEveryMode)
{
    struct Step
    {
        float mode, knob, reso, drive;
        int blocks, length;
    };
    for (int mode = 0; mode < Sweep::numModes; ++mode)
    {
        const auto m = (float) mode;
        const Step journey[] = {
            { m, -0.5f, 0.7f, 0.6f, 10, 512 }, { m, -0.5f, 0.7f, 0.6f, 3, 17 },  { m, 0.4f, 0.3f, 0.0f, 2, 512 },
            { m, 0.4f, 0.3f, 0.0f, 10, 512 },  { m, 0.01f, 0.8f, 0.5f, 10, 512 }, { m, -0.9f, 1.0f, 1.0f, 5, 1 },
            { m, -0.9f, 1.0f, 1.0f, 10, 512 }, { (float) ((mode + 3) % 7), -0.3f, 0.5f, 0.2f, 2, 512 },
            { m, 0.7f, 0.5f, 0.3f, 10, 300 },
        };
        FilterDsp stereo, mono;
        stereo.prepare ({ 48000.0, 512, 2 });
        mono.prepare ({ 48000.0, 512, 1 });
        std::mt19937 rng ((unsigned) mode + 1);
        std::uniform_real_distribution<float> u (-0.7f, 0.7f);
        long bad = 0;
        int blockIndex = 0;
        for (const auto& s : journey)
            for (int b = 0; b < s.blocks; ++b, ++blockIndex)
            {
                // A small move in the second block of each step: a glide, then (the ramps are at most
                // 50 ms) several blocks with every control held.
                const float knob = s.knob + (b == 0 ? 0.0f : 0.003f);
                const FilterDsp::Settings settings { s.mode, knob, s.reso, s.drive };
                juce::AudioBuffer<float> two (2, s.length), one (1, s.length);
                for (int i = 0; i < s.length; ++i)
                {
                    two.setSample (0, i, u (rng));
                    two.setSample (1, i, 0.5f * u (rng));
                    one.setSample (0, i, two.getSample (0, i));
                }
                stereo.process (two, settings);
                mono.process (one, settings);
                for (int i = 0; i < s.length; ++i)
                {
                    const float a = two.getSample (0, i), e = one.getSample (0, i);
                    if (std::memcmp (&a, &e, 4) != 0 && bad++ < 3)
                        ADD_FAILURE() << "mode " << mode << " block " << blockIndex << " i " << i << ": " << a << " vs " << e;
                }
            }
        EXPECT_EQ (bad, 0) << "mode " << mode;
    }
}
