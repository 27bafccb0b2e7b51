#include "editor/panels/RealFft.h"
#include "editor/panels/ScopeSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// The direct sum, in double: X_k = sum_n x_n e^(-2 pi i k n / N), k = 0 .. N/2. The angle is
// reduced exactly in integers first and looked up in a table of the N roots of unity.
std::vector<std::complex<double>> directDft (const std::vector<float>& x)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> roots ((size_t) n);
    for (int t = 0; t < n; ++t)
        roots[(size_t) t] = std::polar (1.0, -2.0 * 3.14159265358979323846 * t / n);
    std::vector<std::complex<double>> out ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int t = 0; t < n; ++t)
            sum += (double) x[(size_t) t] * roots[(size_t) (((long long) k * t) % n)];
        out[(size_t) k] = sum;
    }
    return out;
}

// Largest difference of any bin from the reference, as a fraction of the signal's energy
// scale sqrt(N) * rms(x) * sqrt(N) (the size of a bin holding all of the signal).
double worstError (RealFft& fft, const std::vector<float>& x)
{
    const int n = fft.size();
    std::vector<float> out ((size_t) n + 2, -1.0e9f);
    fft.forward (x.data(), out.data());
    const auto ref = directDft (x);
    double energy = 0.0;
    for (float v : x)
        energy += (double) v * v;
    const double scale = std::sqrt (energy * n);
    double worst = 0.0;
    for (int k = 0; k <= n / 2; ++k)
        worst = std::max (worst, std::abs (std::complex<double> (out[(size_t) (2 * k)], out[(size_t) (2 * k + 1)])
                                           - ref[(size_t) k]));
    return worst / scale;
}
} // namespace

// The analysers' transform against the direct sum, for every size from the smallest up to the
// analysers' 2048 points, on noise, on a pure tone between bins, on a lone impulse away from
// the start and on a constant. Single precision: each bin within a few times 1e-7 of the
// signal's scale per stage; a wrong twiddle, index or split is off by the size of a whole bin.
TEST (RealFftTest, MatchesDirectDftAtEverySize)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int order = 2; order <= ScopeSpectrum::order; ++order)
    {
        RealFft fft (order);
        const int n = fft.size();
        ASSERT_EQ (n, 1 << order);
        const double bound = 2.0e-7 * order;

        std::vector<float> noise ((size_t) n), tone ((size_t) n), impulse ((size_t) n, 0.0f), constant ((size_t) n, 0.25f);
        for (int t = 0; t < n; ++t)
        {
            noise[(size_t) t] = uniform (random);
            tone[(size_t) t] = (float) (0.7 * std::sin (2.0 * 3.14159265358979323846 * 3.37 * t / n + 0.4));
        }
        impulse[(size_t) (n / 2 + 1)] = 1.0f;
        for (const auto* x : { &noise, &tone, &impulse, &constant })
            EXPECT_LT (worstError (fft, *x), bound) << "order " << order;
    }
}

// The analyser's first look at a signal, through the new transform, against the same steps
// taken on the direct sum: each bin rises from the floor 0.55 of the way to its level in dB
// (|X_k| / 512, floored at -66 dB). Music-like content: a low tone between bins, a louder tone
// on a bin, and noise that puts most bins between -60 and -50 dB.
TEST (RealFftTest, AnalyserSpectrumMatchesTheDirectSum)
{
    ScopeSpectrum s;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) ScopeSpectrum::size), windowed ((size_t) ScopeSpectrum::size);
    for (int k = 0; k < ScopeSpectrum::size; ++k)
    {
        const double t = (double) k / ScopeSpectrum::size;
        x[(size_t) k] = (float) (0.3 * std::sin (2.0 * 3.14159265358979323846 * 11.4 * t)
                                 + 0.5 * std::cos (2.0 * 3.14159265358979323846 * 300.0 * t))
                        + 0.05f * uniform (random);
        windowed[(size_t) k] = x[(size_t) k] * s.window()[(size_t) k];
    }
    s.analyse (0, x.data());
    const auto ref = directDft (windowed);
    int checkedLoud = 0;
    for (int k = 0; k < ScopeSpectrum::numBins; ++k)
    {
        const double level = std::max ((double) ScopeSpectrum::floorDb, 20.0 * std::log10 (std::abs (ref[(size_t) k]) / 512.0 + 1.0e-30));
        const double expected = ScopeSpectrum::floorDb + ScopeSpectrum::rise * (level - ScopeSpectrum::floorDb);
        // Near the floor a bin is a small difference of large terms: a looser bound in dB there.
        const double tolerance = level > -60.0 ? 0.002 : 0.05;
        checkedLoud += level > -60.0 ? 1 : 0;
        EXPECT_NEAR (s.spectrum (0)[(size_t) k], expected, tolerance) << "bin " << k;
    }
    EXPECT_GT (checkedLoud, 500);
}
