/*
 * Checks that the feedback delay network gives the same output whether it is run one sample at a
 * time or in runs capped by blockLimit(), on the baseline path and, where the processor has it,
 * the wide path, at four sample rates. compareRuns drives two tanks with the same noise and
 * settings for 200 blocks of 480 samples. The baseline path must match sample for sample, the wide
 * path to within -120 dB of error energy, and the line lengths must agree after every block.
 */
#include "modules/common/SimdDispatch.h"
#include "modules/reverb/Fdn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
Space::Fdn::Settings movingSettings (float sizeFactor, bool freeze)
{
    Space::Fdn::Settings s;
    for (int i = 0; i < Space::Fdn::numLines; ++i)
    {
        s.targetLength[(size_t) i] = (float) Space::Fdn::baseDelay[i] * sizeFactor;
        if (freeze)
            s.targetLength[(size_t) i] = std::round (s.targetLength[(size_t) i]);
        s.midGain[(size_t) i] = freeze ? 1.0f : 0.93f;
        s.lowGain[(size_t) i] = freeze ? 1.0f : 0.97f;
    }
    s.dampingCoeff = freeze ? 1.0f : 0.45f;
    s.splitCoeff = 0.05f;
    s.allPassGain = 0.56f;
    s.modulationDepth = freeze ? 0.0f : 24.0f;
    s.snap = freeze;
    return s;
}

// One tank run sample by sample, one in runs of whatever blockLimit() allows, through a size glide
// (the shortest lines and the deepest modulation) and a freeze.
void compareRuns (double rate, bool wide)
{
    // Only the two prepare calls run with the forced choice; it is cleared again before any
    // processing.
    SimdDispatch::forceBaseline (! wide);
    Space::Fdn one, runs;
    one.prepare (rate);
    runs.prepare (rate);
    SimdDispatch::forceBaseline (false);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    constexpr int blockSize = 480;
    std::vector<float> a (blockSize), b (blockSize), l1 (blockSize), r1 (blockSize), l2 (blockSize), r2 (blockSize);
    double errorEnergy = 0.0, energy = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        // Size 1.45 for 50 blocks, then 0.16, so the lengths glide down; noise stops at block 120
        // and freeze starts at 150, leaving a tail both with and without freeze.
        const bool freeze = block >= 150;
        const auto s = movingSettings (block < 50 ? 1.45f : 0.16f, freeze);
        one.setSettings (s);
        runs.setSettings (s);
        for (int i = 0; i < blockSize; ++i)
        {
            a[(size_t) i] = block < 120 ? noise (rng) : 0.0f;
            b[(size_t) i] = block < 120 ? noise (rng) : 0.0f;
            one.process (a[(size_t) i], b[(size_t) i], l1[(size_t) i], r1[(size_t) i]);
        }
        for (int done = 0; done < blockSize;)
        {
            const int n = std::min (blockSize - done, runs.blockLimit());
            // A limit of zero would never advance done, and the loop would not end.
            ASSERT_GE (n, 1);
            runs.processBlock (a.data() + done, b.data() + done, l2.data() + done, r2.data() + done, n);
            done += n;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            if (! wide)
            {
                // The baseline form does the same float operations in the same order.
                ASSERT_EQ (l1[(size_t) i], l2[(size_t) i]) << "block " << block << " sample " << i;
                ASSERT_EQ (r1[(size_t) i], r2[(size_t) i]) << "block " << block << " sample " << i;
            }
            errorEnergy += std::pow ((double) l1[(size_t) i] - l2[(size_t) i], 2) + std::pow ((double) r1[(size_t) i] - r2[(size_t) i], 2);
            energy += std::pow ((double) l1[(size_t) i], 2) + std::pow ((double) r1[(size_t) i], 2);
        }
        for (int line = 0; line < Space::Fdn::numLines; ++line)
            ASSERT_EQ (one.currentLength (line), runs.currentLength (line));
    }
    // The floor keeps log10 finite when the two runs match exactly, as they do on the baseline
    // path.
    EXPECT_LT (10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / energy), -120.0);
}
} // namespace

TEST (ReverbTankBlock, RunsMatchSampleBySampleBaseline)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        compareRuns (rate, false);
    }
}

TEST (ReverbTankBlock, RunsMatchSampleBySampleWide)
{
    if (! SimdDispatch::wideAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (const double rate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        compareRuns (rate, true);
    }
}
