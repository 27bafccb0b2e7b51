#include "modules/filter/Glide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The block-filling glide must give exactly the framework's linear smoother, value for value and
// bit for bit: blocks shorter and longer than the ramp, a ramp landing inside a block, targets
// changed mid-ramp and back to the current target, a zero-length ramp, four glides side by side
// with different states, and glides advanced without rows (the values must still be where the
// per-sample calls would leave them).
TEST (Glide, MatchesTheFrameworkLinearSmootherBitForBit)
{
    using Reference = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    struct Case
    {
        double rampSeconds;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { 0.02, { 512, 512, 512, 512 } },   // 960-sample ramp across blocks
        { 0.02, { 1, 17, 300, 960, 7 } },   // landing inside a block, single samples
        { 0.0005, { 64, 3, 64 } },          // 24-sample ramp, shorter than a block
        { 0.0, { 16, 16 } },                // no ramp: jumps
    };
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-3.0f, 20000.0f);

    for (const auto& c : cases)
        for (const bool withRows : { true, false })
        {
            Sweep::Glide glides[4];
            Reference refs[4];
            for (int j = 0; j < 4; ++j)
            {
                glides[j].reset (48000.0, c.rampSeconds);
                refs[j].reset (48000.0, c.rampSeconds);
                const float start = u (rng);
                glides[j].setCurrentAndTargetValue (start);
                refs[j].setCurrentAndTargetValue (start);
            }
            long bad = 0;
            for (size_t b = 0; b < c.blocks.size(); ++b)
            {
                const int n = c.blocks[b];
                for (int j = 0; j < 4; ++j)
                {
                    // Glide 0 keeps its target (holds or finishes), glide 1 goes back to where it
                    // aims already, the others take new targets.
                    const float target = j == 0 ? refs[j].getTargetValue() : j == 1 && b % 2 == 1 ? refs[j].getTargetValue() : u (rng);
                    glides[j].setTargetValue (target);
                    refs[j].setTargetValue (target);
                }
                std::vector<float> rowStore (4 * (size_t) n, -1.0f);
                float* rows[4] = { rowStore.data(), rowStore.data() + n, rowStore.data() + 2 * n, rowStore.data() + 3 * n };
                Sweep::Glide* const pointers[4] = { &glides[0], &glides[1], &glides[2], &glides[3] };
                const int count = b % 2 == 0 ? 4 : 3;   // the fourth sits some blocks out
                Sweep::Glide::fill (pointers, withRows ? rows : nullptr, count, n);
                for (int j = 0; j < count; ++j)
                    for (int i = 0; i < n; ++i)
                    {
                        const float expected = refs[j].getNextValue();
                        if (withRows && std::memcmp (&expected, &rows[j][i], sizeof (float)) != 0 && bad++ < 3)
                            ADD_FAILURE() << "glide " << j << " block " << b << " sample " << i << ": " << rows[j][i]
                                          << " vs " << expected;
                    }
                for (int j = 0; j < 4; ++j)
                {
                    const float a = glides[j].getCurrentValue(), e = refs[j].getCurrentValue();
                    EXPECT_EQ (std::memcmp (&a, &e, sizeof (float)), 0) << "glide " << j << " after block " << b;
                    EXPECT_EQ (glides[j].isSmoothing(), refs[j].isSmoothing()) << "glide " << j << " after block " << b;
                    EXPECT_EQ (glides[j].getTargetValue(), refs[j].getTargetValue());
                }
            }
            EXPECT_EQ (bad, 0) << "ramp " << c.rampSeconds << " rows " << withRows;
        }
}
