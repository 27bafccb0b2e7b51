#include "modules/reverb/AllPassChain.h"
#include "modules/reverb/DelayBuffer.h"
#include "modules/reverb/Fdn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
Space::Fdn::Settings plainSettings (float gain)
{
    Space::Fdn::Settings s;
    for (int i = 0; i < Space::Fdn::numLines; ++i)
    {
        s.targetLength[(size_t) i] = (float) Space::Fdn::baseDelay[i];
        s.midGain[(size_t) i] = s.lowGain[(size_t) i] = gain;
    }
    s.dampingCoeff = 1.0f;
    s.splitCoeff = 0.05f;
    s.allPassGain = 0.7f;
    s.modulationDepth = 0.0f;
    s.snap = true;
    return s;
}
} // namespace

// A left-only impulse enters lines 0, 2, 4, 6 with signs +, +, -, +; each line answers one
// sample after its length, and the outputs tap the lines with their own signs.
TEST (ReverbTank, LeftInputReachesEvenLinesWithTheirSigns)
{
    Space::Fdn tank;
    tank.prepare (48000.0);
    tank.setSettings (plainSettings (0.9f));

    std::vector<float> l (3000), r (3000);
    for (int n = 0; n < 3000; ++n)
        tank.process (n == 0 ? 1.0f : 0.0f, 0.0f, l[(size_t) n], r[(size_t) n]);

    // Recirculated sound needs two trips round the shortest loop: nothing but first arrivals before it.
    for (int n = 0; n < 2 * 1237; ++n)
    {
        const float wantL = n == 1238 ? 0.5f : (n == 1608 ? -0.5f : 0.0f);       // +line 0, -line 2
        const float wantR = (n == 2004 || n == 2412) ? -0.5f : 0.0f;             // +line 4 (sign -), -line 6
        ASSERT_EQ (l[(size_t) n], wantL) << n;
        ASSERT_EQ (r[(size_t) n], wantR) << n;
    }
    // After the first pass through the mix both sides carry sound.
    double el = 0.0, er = 0.0;
    for (int n = 2 * 1237; n < 3000; ++n)
    {
        el += l[(size_t) n] * l[(size_t) n];
        er += r[(size_t) n] * r[(size_t) n];
    }
    EXPECT_GT (el, 1e-4);
    EXPECT_GT (er, 1e-4);
}

// With lossless gains the mix and the all-passes keep every bit of energy: the tail sustains.
TEST (ReverbTank, LosslessLoopSustains)
{
    Space::Fdn tank;
    tank.prepare (48000.0);
    tank.setSettings (plainSettings (1.0f));
    double first = 0.0, last = 0.0;
    const int window = 24000;
    for (int n = 0; n < 20 * window; ++n)
    {
        float a, b;
        tank.process (n < 2000 ? std::sin (0.05f * (float) n) : 0.0f, n < 2000 ? std::cos (0.031f * (float) n) : 0.0f, a, b);
        const double e = (double) a * a + (double) b * b;
        if (n >= window && n < 2 * window)
            first += e;
        if (n >= 19 * window)
            last += e;
    }
    EXPECT_NEAR (10.0 * std::log10 (last / first), 0.0, 1.0);
}

// Lengths glide towards a new target with a 2500-sample time constant instead of jumping.
TEST (ReverbTank, LengthsGlide)
{
    Space::Fdn tank;
    tank.prepare (48000.0);
    auto s = plainSettings (0.5f);
    s.snap = false;
    const float start = (float) Space::Fdn::baseDelay[3];
    s.targetLength[3] = start * 0.5f;
    tank.setSettings (s);
    float a, b;
    for (int n = 0; n < 2500; ++n)
        tank.process (0.0f, 0.0f, a, b);
    const double expected = start * 0.5 + start * 0.5 * std::pow (1.0 - 0.0004, 2500);
    EXPECT_NEAR (tank.currentLength (3), expected, 0.05);
}

// The ring's write position only increases; it wraps past the top of 32 bits without a seam.
TEST (ReverbTank, DelayBufferWrapsWithoutASeam)
{
    Space::DelayBuffer buf;
    buf.prepare (64);
    buf.clear (0xFFFFFFF0u);
    for (int i = 0; i < 40; ++i)
        buf.push ((float) i);
    for (int n = 0; n < 40; ++n)
        ASSERT_EQ (buf.back ((std::uint32_t) n), (float) (39 - n)) << n;
    EXPECT_FLOAT_EQ (buf.backInterpolated (20.25f), 19.0f - 0.25f);
}

// A chain of all-passes passes every frequency at unit gain: its impulse response carries unit
// energy, and the first echo comes after the sum of the stage delays (each the full delay).
TEST (ReverbTank, AllPassChainKeepsEnergy)
{
    Space::AllPassChain<2> chain;
    const int longest[2] = { 200, 120 };
    chain.prepare (longest, 26);
    chain.setDelay (0, 173);
    chain.setDelay (1, 97);
    chain.setGain (0.62f);
    chain.clear (0xFFFFFF00u);  // across the wrap of the write position, too
    double e = 0.0;
    std::vector<float> head;
    for (int n = 0; n < 400000; ++n)
    {
        const float y = chain.process (n == 0 ? 1.0f : 0.0f);
        e += (double) y * y;
        if (n < 300)
            head.push_back (y);
    }
    EXPECT_NEAR (e, 1.0, 1e-4);
    EXPECT_FLOAT_EQ (head[0], 0.62f * 0.62f);  // both stages' direct paths (-g each)
    for (int n = 1; n < 97; ++n)
        EXPECT_EQ (head[(size_t) n], 0.0f) << n;
    EXPECT_NE (head[97], 0.0f);
}
