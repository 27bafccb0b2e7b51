#include "modules/common/SimdDispatch.h"
#include "modules/saturation/TanhKernel.h"
#include "modules/saturation/VoiceCurves.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

// Error bounds of the vectorised primitives against extended-precision references (x86-64 long
// double), on the baseline form and, where the processor has it, the AVX2/FMA form:
//   tanh                 within 4 double ulp, relative, at every argument size;
//   Fuzz clip value      within 4 double ulp, relative;
//   Fuzz antiderivative  within 3 double ulp of the two terms that cancel in it (|m| + k|v|):
//                        an absolute bound, because for tiny k|v| the value is about (k|v|)^2 / 2
//                        and keeps no relative accuracy (1.6e-5 relative was seen with FMA at
//                        k|v| near 1e-6); the anti-aliasing divides differences of it by a
//                        step of at least 1e-5, which keeps that error far below a float's ulp;
//   log10                within 1 float ulp of the correctly rounded value.
namespace
{
std::vector<bool> formsHere()
{
    std::vector<bool> forms { false };
    if (SimdDispatch::wideAvailable())
        forms.push_back (true);
    return forms;
}

// |v| spread over every decade from 1e-12 to 1e3, both signs, plus zero.
std::vector<double> spread (unsigned seed, int count)
{
    std::vector<double> v { 0.0, 1.0e-12, -1.0e-6, 0.5, 1.0, 2.0 };
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (int i = 0; i < count; ++i)
        v.push_back ((u (rng) < 0.5 ? -1.0 : 1.0) * std::pow (10.0, -12.0 + 15.0 * u (rng)));
    return v;
}

double floatUlpsApart (float a, long double exact)
{
    const float r = (float) exact;
    const float ulp = std::nextafter (std::abs (r), INFINITY) - std::abs (r);
    return (double) (std::abs ((long double) a - exact) / (long double) ulp);
}
} // namespace

TEST (SaturationKernelBounds, TanhWithinFourUlp)
{
    const auto w = spread (21, 20000);
    const int n = (int) w.size();
    for (const bool wide : formsHere())
    {
        SCOPED_TRACE (wide ? "AVX2/FMA" : "baseline");
        std::vector<double> th ((size_t) n), both ((size_t) n), lc ((size_t) n);
        Heat::tanhBlock (w.data(), th.data(), n, wide);
        Heat::tanhLogCosh (w.data(), both.data(), lc.data(), n, wide);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const long double ref = tanhl ((long double) w[i]);
            ASSERT_LE ((double) std::abs ((long double) th[i] - ref), 4.0 * DBL_EPSILON * (double) std::abs (ref)) << "w = " << w[i];
            // The tanh-only form is the same arithmetic as the tanh of the pair form.
            ASSERT_EQ (th[i], both[i]) << "w = " << w[i];
        }
    }
}

TEST (SaturationKernelBounds, FuzzClipValueRelativeAndAntiderivativeAbsolute)
{
    const auto v = spread (22, 20000);
    const int n = (int) v.size();
    std::vector<double> k ((size_t) n);
    std::mt19937_64 rng (23);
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
            const long double ka = (long double) k[i] * std::abs ((long double) v[i]);
            const long double m = expm1l (-ka);
            const long double refF = v[i] > 0.0 ? -m : (v[i] < 0.0 ? m : 0.0L);
            ASSERT_LE ((double) std::abs ((long double) f[i] - refF), 4.0 * DBL_EPSILON * (double) std::abs (refF))
                << "v = " << v[i] << ", k = " << k[i];
            const long double refP = m + ka;
            ASSERT_LE ((double) std::abs ((long double) p[i] - refP), 3.0 * DBL_EPSILON * (double) (std::abs (m) + ka))
                << "v = " << v[i] << ", k = " << k[i];
        }
    }
}

TEST (SaturationKernelBounds, Log10WithinOneFloatUlp)
{
    std::mt19937 rng (24);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    std::vector<float> x;
    for (int i = 0; i < 20000; ++i)
        x.push_back (std::pow (10.0f, -30.0f + 34.0f * u (rng)));  // envelopes from silence to +80 dB
    x.push_back (1.0f);
    const int n = (int) x.size();
    for (const bool wide : formsHere())
    {
        SCOPED_TRACE (wide ? "AVX2/FMA" : "baseline");
        std::vector<float> lg ((size_t) n);
        // Odd lengths too: the tails of the vector loops.
        Heat::log10Block (x.data(), lg.data(), n - 3, wide);
        Heat::log10Block (x.data() + n - 3, lg.data() + n - 3, 3, wide);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            if (x[i] != 1.0f)
                ASSERT_LE (floatUlpsApart (lg[i], log10l ((long double) x[i])), 1.0) << "x = " << x[i];
            else
                ASSERT_EQ (lg[i], 0.0f);
        }
    }
}

// Console's sine and cosine series over the quarter turn they serve (|h| <= pi/4, h half the
// shaper's argument), against the extended-precision library: within 2 double ulp, relative,
// including the tiny arguments where the sine must stay relative and the 1 - cos = 2 sin^2 that the
// anti-aliasing differences rely on.
TEST (SaturationKernelBounds, ConsoleSineAndCosineSeriesStayWithinTwoUlp)
{
    const long double quarter = 0.78539816339744830962L;
    std::vector<double> hs { 0.0, 1.0e-150, -1.0e-12, 1.0e-6, (double) quarter, -(double) quarter };
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (int i = 0; i < 200000; ++i)
        hs.push_back ((u (rng) < 0.5 ? -1.0 : 1.0) * (i % 2 == 0 ? (double) quarter * u (rng) : std::pow (10.0, -12.0 * u (rng)) * 0.78));
    for (const double h : hs)
    {
        double s = 0.0, c = 0.0;
        Heat::CurveMath::sinCosQuarterTurn (h, s, c);
        const long double sRef = sinl ((long double) h), cRef = cosl ((long double) h);
        EXPECT_LE (std::abs ((long double) s - sRef), 2.0L * DBL_EPSILON * std::abs (sRef)) << "h = " << h;
        EXPECT_LE (std::abs ((long double) c - cRef), 2.0L * DBL_EPSILON * cRef) << "h = " << h;
        const long double oneMinusCos = (long double) (2.0 * s * s);
        const long double oneMinusCosRef = 2.0L * sRef * sRef;
        EXPECT_LE (std::abs (oneMinusCos - oneMinusCosRef), 3.0L * DBL_EPSILON * oneMinusCosRef) << "h = " << h;
    }
}
