#include "modules/dynamics/FastDecibels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Press;

TEST (DynamicsFastDecibels, MatchesTheLibraryToATenThousandthOfADecibel)
{
    double worstDb = 0.0;
    for (double x = 1.0e-10; x < 1.0e6; x *= 1.0137)
    {
        const float f = (float) x;
        worstDb = std::max (worstDb, std::abs ((double) FastDecibels::fromAmplitude (f) - 20.0 * std::log10 ((double) f)));
        worstDb = std::max (worstDb, std::abs ((double) FastDecibels::fromPower (f) - 10.0 * std::log10 ((double) f)));
    }
    EXPECT_LT (worstDb, 2.0e-5);

    // Gains over the range any detector or band can ask for.
    double worstGainDb = 0.0;
    for (double dB = -200.0; dB < 200.0; dB += 0.0137)
    {
        const float f = (float) dB;
        worstGainDb = std::max (worstGainDb, std::abs (20.0 * std::log10 ((double) FastDecibels::toGain (f)) - (double) f));
    }
    EXPECT_LT (worstGainDb, 1.0e-4);

    // Unity stays unity exactly, so a band or compressor at rest leaves the audio bit-identical.
    EXPECT_EQ (FastDecibels::toGain (0.0f), 1.0f);
    EXPECT_EQ (FastDecibels::toGain (-0.0f), 1.0f);
    EXPECT_EQ (FastDecibels::fromAmplitude (1.0f), 0.0f);
    // Far outside the useful range it saturates instead of wrapping.
    EXPECT_GT (FastDecibels::toGain (2000.0f), 1.0e37f);
    EXPECT_LT (FastDecibels::toGain (-2000.0f), 1.0e-37f);
    EXPECT_GE (FastDecibels::toGain (-2000.0f), 0.0f);
}
