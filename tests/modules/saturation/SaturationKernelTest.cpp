#include "modules/common/SimdDispatch.h"
#include "modules/saturation/AntiAliasedShaper.h"
#include "modules/saturation/LibraryMath.h"
#include "modules/saturation/SaturationDsp.h"
#include "modules/saturation/TanhKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The instruction-set forms to check on this machine: the baseline always, AVX2/FMA where present.
std::vector<bool> formsHere()
{
    std::vector<bool> forms { false };
    if (SimdDispatch::wideAvailable())
        forms.push_back (true);
    return forms;
}

// Arguments over every decade the shaper meets, both signs, plus zero and huge values.
std::vector<double> arguments()
{
    std::vector<double> w { 0.0, -0.0, 1.0e-300, 1.0e-12, 0.5, 0.6931471805599453, 19.0, 30.0, 1.0e5, -3.0e5 };
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (int i = 0; i < 20000; ++i)
        w.push_back ((u (rng) < 0.5 ? -1.0 : 1.0) * std::pow (10.0, -9.0 + 11.0 * u (rng)));
    return w;
}
} // namespace

// The vectorised tanh and ln cosh against the library's, at every argument size: tanh within a few
// ulp relative; ln cosh within 1e-15 absolute (it feeds a difference quotient, where only the
// absolute error of each value matters, and the reference itself is a difference of |w| and a log).
TEST (SaturationKernel, TanhAndLogCoshMatchTheLibrary)
{
    const auto w = arguments();
    const int n = (int) w.size();
    for (const bool wide : formsHere())
    {
        SCOPED_TRACE (wide ? "AVX2/FMA" : "baseline");
        std::vector<double> th ((size_t) n), lc ((size_t) n);
        Heat::tanhLogCosh (w.data(), th.data(), lc.data(), n, wide);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const double a = std::abs (w[i]);
            const double m = std::expm1 (-2.0 * a);
            const double refTanh = std::copysign (-m / (2.0 + m), w[i]);
            const double refLogCosh = a + std::log (0.5 * (2.0 + m));
            ASSERT_LE (std::abs (th[i] - refTanh), 1.0e-15 * std::abs (refTanh)) << "w = " << w[i];
            ASSERT_EQ (std::signbit (th[i]), std::signbit (w[i])) << "w = " << w[i];
            ASSERT_LE (std::abs (lc[i] - refLogCosh), 1.0e-15 * std::max (1.0, a)) << "w = " << w[i];
        }
    }
}

TEST (SaturationKernel, FuzzClipMatchesTheLibrary)
{
    const auto v = arguments();
    const int n = (int) v.size();
    std::vector<double> k ((size_t) n);
    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> u (0.0002, 14.0002);
    for (auto& x : k)
        x = u (rng);
    for (const bool wide : formsHere())
    {
        SCOPED_TRACE (wide ? "AVX2/FMA" : "baseline");
        std::vector<double> f ((size_t) n), p ((size_t) n);
        Heat::fuzzClip (v.data(), k.data(), f.data(), p.data(), n, wide);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const double a = std::abs (v[i]);
            const double m = std::expm1 (-k[i] * a);
            const double refF = -m * (v[i] > 0.0 ? 1.0 : (v[i] < 0.0 ? -1.0 : 0.0));
            const double refP = m + k[i] * a;
            ASSERT_LE (std::abs (f[i] - refF), 1.0e-15 * std::abs (refF)) << "v = " << v[i];
            ASSERT_LE (std::abs (p[i] - refP), 1.0e-15 * std::max (1.0, k[i] * a)) << "v = " << v[i];
        }
    }
}

// The block form of the anti-aliased shaper against the one-sample form, on a signal that takes
// every branch: held inputs (midpoint form), drive below the blend threshold (plain curve), a
// curve that changes within a run (the previous antiderivative recomputed) and one that holds
// (reused). Runs of odd lengths carry the state across calls.
TEST (SaturationKernel, BlockShaperMatchesOneSampleShaper)
{
    constexpr int total = 6000;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> u (total), e (total);
    std::vector<SaturationDsp::Curve> curves (total);
    for (int i = 0; i < total; ++i)
    {
        const int phase = (i / 500) % 4;
        u[(size_t) i] = phase == 1 && i % 7 != 0 && i > 0 ? u[(size_t) i - 1] : noise (rng) * (phase == 3 ? 0.001f : 0.8f);
        e[(size_t) i] = phase == 2 ? (i % 3 == 0 ? 0.0f : 0.5e-4f) : 0.2f + 0.6f * (float) ((i / 37) % 5) / 4.0f;
    }

    for (const int voice : { 0, 1, 3, 4, 6 })
        for (const bool wide : formsHere())
        {
            SCOPED_TRACE (std::string ("voice ") + std::to_string (voice) + (wide ? " AVX2/FMA" : " baseline"));
            for (int i = 0; i < total; ++i)
                curves[(size_t) i] = SaturationDsp::curveFor (voice, e[(size_t) i]);

            Heat::AntiAliasedShaper one, block;
            std::vector<float> expected (total), got (total);
            for (int i = 0; i < total; ++i)
                expected[(size_t) i] = one.process (voice, u[(size_t) i], curves[(size_t) i], e[(size_t) i]);

            int pos = 0, run = 1;
            while (pos < total)
            {
                const int n = std::min ({ run, total - pos, Heat::AntiAliasedShaper::maxBlock });
                Heat::withVoice (voice,
                                 [&] (auto tag)
                                 {
                                     constexpr int V = decltype (tag)::value;
                                     if constexpr (Heat::AntiAliasedShaper::hasBlockForm (V))
                                         block.processBlock<V> (u.data() + pos, curves.data() + pos, e.data() + pos, got.data() + pos, n, wide);
                                 });
                pos += n;
                run = run % 31 + 4;
            }

            for (int i = 0; i < total; ++i)
                ASSERT_NEAR (got[(size_t) i], expected[(size_t) i], 2.0e-6f * std::max (1.0f, std::abs (expected[(size_t) i])))
                    << "sample " << i;
        }
}

// The lane copies of the library's log10 and exp against the library itself, to the bit: every
// float of the envelope levels the Tape and Transformer gains take logarithms of (2^-4 to 2^14)
// and of the exponents they take (magnitudes 2^-8 to 8, both signs), and a sparse sweep over
// everything else, out-of-range arguments included (those go to the library). The copies stand
// in for the library only where the AVX2/FMA forms run, i.e. where the library's FMA variants
// answer, so that is where they are compared.
TEST (SaturationKernel, LibraryLog10AndExpCopiesMatchTheLibraryBitForBit)
{
    if (! SimdDispatch::wideAvailable())
        GTEST_SKIP() << "no AVX2/FMA here";

    constexpr int chunk = 4096;
    std::vector<float> x (chunk), got (chunk);
    auto sweep = [&] (std::uint32_t from, std::uint32_t to, std::uint32_t stride, bool isLog)
    {
        for (std::uint64_t b = from; b < to;)
        {
            int n = 0;
            for (; n < chunk && b < to; ++n, b += stride)
            {
                const auto bits = (std::uint32_t) b;
                std::memcpy (&x[(size_t) n], &bits, 4);
            }
            if (isLog)
                Heat::log10AsLibrary (x.data(), got.data(), n, true);
            else
                Heat::expAsLibrary (x.data(), got.data(), n, true);
            for (int i = 0; i < n; ++i)
            {
                const float want = isLog ? std::log10 (x[(size_t) i]) : std::exp (x[(size_t) i]);
                if (std::memcmp (&want, &got[(size_t) i], 4) != 0 && ! (want != want && got[(size_t) i] != got[(size_t) i]))
                {
                    ADD_FAILURE() << (isLog ? "log10 (" : "exp (") << x[(size_t) i] << "): " << got[(size_t) i] << " instead of " << want;
                    return;
                }
            }
        }
    };
    const std::uint32_t sign = 0x80000000u;
    sweep (0x3d800000u, 0x46800000u, 1, true);              // 2^-4 .. 2^14, every float
    sweep (0u, 0xffffffffu, 997, true);                      // everything, sparsely
    sweep (0x3b800000u, 0x41000000u, 1, false);             // 2^-8 .. 8
    sweep (sign | 0x3b800000u, sign | 0x41000000u, 1, false); // -8 .. -2^-8
    sweep (0u, 0xffffffffu, 997, false);
}
