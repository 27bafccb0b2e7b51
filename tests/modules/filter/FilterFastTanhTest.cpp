#include "modules/filter/FastTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The saturation curve the DJ, MS-20 and comb paths use is tanh to within float resolution,
// odd, and never exceeds ±1.
TEST (FilterFastTanh, MatchesTanhAcrossTheLine)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = (float) i * 5.0e-5f;  // -20 .. 20
        const float y = Sweep::fastTanh (x);
        worst = std::max (worst, std::abs ((double) y - std::tanh ((double) x)));
        ASSERT_LE (std::abs (y), 1.0f);
        ASSERT_EQ (y, -Sweep::fastTanh (-x));
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (Sweep::fastTanh (0.0f), 0.0f);
}

// The fit evaluated in pairs (short latency) against the same fit in the classic nested form: the
// two differ only in rounding order, so by less than half a millionth anywhere (a few float steps),
// and the vector form matches the scalar one bit for bit.
TEST (FilterFastTanh, PairedEvaluationTracksNestedForm)
{
    using namespace Sweep::TanhFit;
    const auto nested = [] (float v)
    {
        const float x = std::clamp (v, -clampAt, clampAt);
        const float x2 = x * x;
        float p = x2 * p6 + p5;
        for (float c : { p4, p3, p2, p1, p0 })
            p = x2 * p + c;
        float q = x2 * q3 + q2;
        for (float c : { q1, q0 })
            q = x2 * q + c;
        return x * p / q;
    };
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 5.0e-5f;  // -10 .. 10
        const float y = Sweep::fastTanh (x);
        const float ref = nested (x);
        worst = std::max (worst, std::abs ((double) y - (double) ref));
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, Sweep::fastTanh4 (_mm_set1_ps (x)));
        ASSERT_EQ (lanes[0], y) << x;
    }
    EXPECT_LE (worst, 5.0e-7);
}

// The scaled form (the MS-20 loop's tanh (y·dm) / dm) is tanh times the scale, to the fit's
// accuracy, in both the scalar and the vector form.
TEST (FilterFastTanh, ScaledFormIsTanhTimesTheScale)
{
    for (float scale : { 1.0f / 0.03f, 1.0f / 0.7f, 1.0f, 1.0f / 7.0f })
        for (int i = -20000; i <= 20000; ++i)
        {
            const float x = (float) i * 5.0e-4f;  // -10 .. 10
            const float y = Sweep::fastTanhScaled (x, scale);
            ASSERT_NEAR (y, std::tanh ((double) x) * scale, 1.0e-6 * scale) << x;
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, Sweep::fastTanhScaled4 (_mm_set1_ps (x), _mm_set1_ps (scale)));
            ASSERT_EQ (lanes[0], y) << x;
        }
}
