#include "modules/filter/SweepMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Cutoffs as the glides produce them: every float between two values is possible, so the probe
// covers whole octaves densely (consecutive floats) as well as random points across the range.
std::vector<float> cutoffProbe (double fs)
{
    std::vector<float> v;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> octave (std::log2 (3.0f), std::log2 ((float) (0.5 * fs)));
    for (int i = 0; i < 200000; ++i)
        v.push_back (std::exp2 (octave (rng)));
    for (float start : { 5.0f, 440.0f, 1000.0f, 12000.0f, (float) (0.45 * fs) - 1.0f })
    {
        float f = start;
        for (int i = 0; i < 20000; ++i)
            v.push_back (f = std::nextafter (f, 1.0e9f));
    }
    return v;
}
} // namespace

// The fitted tan stays within 3 units in the last place of the library's double result over
// every argument a cutoff can produce (0 to 0.45π).
TEST (SweepMath, FittedTanIsWithinThreeUlpOfTheLibrary)
{
    double worst = 0.0;
    for (int i = 1; i <= 400000; ++i)
    {
        const double x = 0.45 * 3.141592653589793 * (double) i / 400000.0;
        const double ref = std::tan (x);
        const double ulp = std::nextafter (ref, 1.0e300) - ref;
        worst = std::max (worst, std::abs (Sweep::tanReduced (x) - ref) / ulp);
    }
    EXPECT_LE (worst, 3.0);
}

// The block rows give exactly the floats of the per-sample formulas they replace, at the rates
// where the 0.45·fs limits and the 20 kHz resting cutoff meet differently.
TEST (SweepMath, RowsMatchThePerSampleFormulasBitForBit)
{
    for (const double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto cuts = cutoffProbe (fs);
        const int n = (int) cuts.size() - 1;   // odd, so the two-at-a-time loops leave a tail
        const float highest = (float) (0.45 * fs);
        std::vector<double> scratch (3 * (size_t) n);
        std::vector<float> g ((size_t) n), m ((size_t) n), q ((size_t) n);
        std::vector<Sweep::MovingNotch::Coefficients> co ((size_t) n);
        for (int i = 0; i < n; ++i)
            q[(size_t) i] = 0.02f + 8.0f * (float) (i % 1000) / 1000.0f;
        const int size = 1024;

        Sweep::tptGRow (cuts.data(), highest, fs, scratch.data(), g.data(), n);
        Sweep::ms20GainRow (cuts.data(), fs, scratch.data(), m.data(), n);
        Sweep::combCoefficientRow (cuts.data(), q.data(), fs, size, scratch.data(), co.data(), n);

        long bad = 0;
        for (int i = 0; i < n; ++i)
        {
            const float c = cuts[(size_t) i];
            const auto ref = Sweep::MovingNotch::coefficientsFor (fs, c, q[(size_t) i], size);
            const auto& got = co[(size_t) i];
            const bool ok = sameBits (g[(size_t) i], Sweep::tptG (std::min (c, highest), fs))
                            && sameBits (m[(size_t) i], Sweep::ms20Gain (c, fs)) && got.delayInt == ref.delayInt
                            && sameBits (got.delayFrac, ref.delayFrac) && sameBits (got.a1, ref.a1)
                            && sameBits (got.a2, ref.a2) && sameBits (got.a3, ref.a3) && sameBits (got.k, ref.k);
            if (! ok && bad++ < 3)
                ADD_FAILURE() << "fs " << fs << " cutoff " << c;
        }
        EXPECT_EQ (bad, 0) << "fs " << fs;
    }
}
