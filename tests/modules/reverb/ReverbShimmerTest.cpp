#include "ReverbTestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace ReverbTest;

namespace
{
// Runs a 440 Hz tone through the shifter alone and returns its output.
std::vector<float> shiftTone (double seconds, std::vector<float>* right = nullptr)
{
    Space::ShimmerShifter shifter;
    shifter.prepare (rate);
    shifter.setDampingCorner (14000.0f);
    const int n = (int) (seconds * rate);
    std::vector<float> out ((size_t) n);
    if (right != nullptr)
        right->resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        float l, r;
        shifter.process (l, r);
        out[(size_t) i] = l;
        if (right != nullptr)
            (*right)[(size_t) i] = r;
        const float x = 0.5f * (float) std::sin (Signals::twoPi * 440.0 * i / rate);
        shifter.push (x, x);
    }
    return out;
}

// Power within +-bandHz of f, summed over single-bin DFTs 1 Hz apart.
double bandPower (const float* x, int n, double f, double bandHz = 20.0)
{
    double s = 0.0;
    for (double g = f - bandHz; g <= f + bandHz; g += 1.0)
        s += std::norm (Signals::tone (x, n, g, rate));
    return s;
}
} // namespace

// The octave grains put the tone up an octave, the octave-and-a-fifth grains (at 0.3 of the
// level) about 10.5 dB below that; the original pitch is not passed on.
TEST (ReverbShimmer, ToneComesOutAnOctaveAndATwelfthUp)
{
    const auto out = shiftTone (3.0);
    const int skip = (int) (0.5 * rate);  // the input line fills first
    const int n = (int) out.size() - skip;
    const float* x = out.data() + skip;
    const double p880 = bandPower (x, n, 880.0), p1320 = bandPower (x, n, 1320.0), p440 = bandPower (x, n, 440.0);
    const double fifthBelow = 10.0 * std::log10 (p1320 / p880);
    std::printf ("[ shimmer  ] 880 Hz %.1f dB, 1320 Hz %.1f dB (%.2f dB below), 440 Hz %.1f dB\n",
                 10.0 * std::log10 (p880), 10.0 * std::log10 (p1320), -fifthBelow, 10.0 * std::log10 (p440));
    EXPECT_NEAR (fifthBelow, 20.0 * std::log10 (0.3), 2.0);
    EXPECT_LT (p440, 0.01 * p880);
}

// After a reset the grains start from the same fixed seed: the same input gives the same output,
// sample for sample, however the shifter was used before.
TEST (ReverbShimmer, GrainSequenceAfterResetRepeats)
{
    juce::AudioBuffer<float> in (2, 96000), other (2, 30000);
    Signals::fillNoise (in, 21u);
    Signals::fillNoise (other, 22u);

    auto runThrough = [] (Space::ShimmerShifter& s, const juce::AudioBuffer<float>& x, std::vector<float>& out)
    {
        out.clear();
        for (int i = 0; i < x.getNumSamples(); ++i)
        {
            float l, r;
            s.process (l, r);
            out.push_back (l);
            out.push_back (r);
            s.push (x.getSample (0, i), x.getSample (1, i));
        }
    };

    Space::ShimmerShifter fresh, used;
    fresh.prepare (rate);
    used.prepare (rate);
    std::vector<float> a, b, scratch;
    runThrough (fresh, in, a);
    runThrough (used, other, scratch);
    used.reset();
    runThrough (used, in, b);
    ASSERT_EQ (a.size(), b.size());
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    for (int g = 0; g < Space::ShimmerShifter::numGrains; ++g)
    {
        EXPECT_EQ (fresh.grain (g).length, used.grain (g).length);
        EXPECT_EQ (fresh.grain (g).phase, used.grain (g).phase);
        EXPECT_EQ (fresh.grain (g).offset, used.grain (g).offset);
    }
    // Every grain has restarted many times in 2 s, each time with a new jittered length.
    EXPECT_NE (fresh.grain (0).length, 0.09f * 48000.0f * 0.90829676f);
}

// In the reverb the shimmer is fed back into the tank: with shimmer on, a 440 Hz tone leaves an
// octave in the tail that the plain reverb does not have.
TEST (ReverbShimmer, ShimmerAddsTheOctaveToTheTail)
{
    auto octaveShare = [] (float shimmer)
    {
        ReverbDsp dsp;
        dsp.prepare (rate);
        auto p = wetParams (ReverbDsp::Plate, 0.5f, 0.2f);
        p.shimmer = shimmer;
        const int n = (int) (2.0 * rate);
        std::vector<float> tone ((size_t) n);
        for (int i = 0; i < n; ++i)
            tone[(size_t) i] = 0.5f * (float) std::sin (Signals::twoPi * 440.0 * i / rate);
        std::vector<float> l, r;
        run (dsp, p, n, tone.data(), tone.data(), &l, &r);
        const int from = n / 2;
        return 10.0 * std::log10 (bandPower (l.data() + from, n - from, 880.0) / bandPower (l.data() + from, n - from, 440.0));
    };
    const double plain = octaveShare (0.0f), shimmering = octaveShare (1.0f);
    std::printf ("[ shimmer  ] 880 Hz relative to 440 Hz in the tail: %.1f dB plain, %.1f dB with shimmer\n", plain,
                 shimmering);
    EXPECT_GT (shimmering, plain + 30.0);
}
