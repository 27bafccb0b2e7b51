#include "EqTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using EqTest::Bands;

Bands allBandsActive()
{
    Bands b = EqTest::defaultBands();
    b[0].freq = 40.0f;
    b[1].gain = 3.0f;
    b[2].gain = -4.0f;
    b[3].gain = 2.5f;
    b[3].chan = 1;
    b[4].gain = -3.0f;
    b[4].chan = 3;
    b[5].gain = 4.0f;
    b[5].chan = 2;
    b[6].gain = 2.0f;
    b[7].freq = 16000.0f;
    b[7].slope = 5;
    return b;
}

Bands fourDynamicBells()
{
    auto b = allBandsActive();
    for (size_t i = 2; i < 6; ++i)
    {
        b[i].dynThr = -40.0f;
        b[i].dynRange = (i % 2 == 0) ? -6.0f : 4.0f;
    }
    return b;
}

// Every block moves something: frequencies, a lane, a cut's slope, a bell in and out of dynamics.
Bands moving (int blockIndex)
{
    auto b = fourDynamicBells();
    b[0].freq = 40.0f + 10.0f * (float) (blockIndex % 7);
    b[0].slope = blockIndex % 6;
    b[3].freq = 1000.0f * (1.0f + 0.1f * (float) (blockIndex % 5));
    b[3].chan = blockIndex % 5;
    b[4].dynRange = (blockIndex % 3 == 0) ? 0.0f : -8.0f;
    b[6].gain = (blockIndex % 2 == 0) ? 0.0f : 5.0f;
    b[7].freq = (blockIndex % 4 == 0) ? 20000.0f : 9000.0f;
    return b;
}
} // namespace

TEST (EqRealtime, ProcessDoesNotAllocate)
{
    EXPECT_TRUE (std::atomic<float>::is_always_lock_free);  // the published gains need no lock

    struct Setting { std::string name; bool move; Bands bands; };
    const std::vector<Setting> settings = { { "all eight bands active", false, allBandsActive() },
                                            { "four dynamic bells", false, fourDynamicBells() },
                                            { "every band moving", true, {} } };
    for (const auto& s : settings)
        for (int channels : { 1, 2 })
            for (int blockSize : { 512, 33 })
            {
                SCOPED_TRACE (s.name + ", " + std::to_string (channels) + " channels, block " + std::to_string (blockSize));
                EqDsp eq;
                eq.prepare (44100.0);
                juce::AudioBuffer<float> buffer (channels, blockSize);
                std::vector<Bands> perBlock;
                for (int k = 0; k < 40; ++k)
                    perBlock.push_back (s.move ? moving (k) : s.bands);
                Signals::fillNoise (buffer, 4u, 0.3f);

                AllocationCounter::start();
                for (int k = 0; k < 40; ++k)
                    eq.process (buffer, perBlock[(size_t) k]);
                EXPECT_EQ (AllocationCounter::stop(), 0u);
                EXPECT_TRUE (Signals::allFinite (buffer));
            }
}
