#include "modules/filter/FastTanh.h"

#include <gtest/gtest.h>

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
