#include "modules/reverb/ReverbDsp.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

// Processing allocates nothing, whatever the settings do from block to block: type changes,
// freeze, shimmer switching in and out, tempo-length pre-delays, a mono buffer.
TEST (ReverbRealtime, ProcessAllocatesNothing)
{
    struct Case
    {
        const char* name;
        int type;
        bool freeze;
        float shimmer;
        float preDelayMs;
        int channels;
    };
    const Case cases[] = {
        { "plate", 0, false, 0.0f, 0.0f, 2 },       { "room shimmer", 1, false, 0.8f, 30.0f, 2 },
        { "hall freeze", 2, true, 0.0f, 250.0f, 2 }, { "hall freeze shimmer", 2, true, 1.0f, 2000.0f, 2 },
        { "plate mono shimmer", 0, false, 0.5f, 10.0f, 1 },
    };
    for (const auto& c : cases)
    {
        ReverbDsp dsp;
        dsp.prepare (48000.0);
        juce::AudioBuffer<float> b (c.channels, 512);
        ReverbDsp::Params p;
        p.mix = 0.5f;
        p.type = c.type;
        p.freeze = c.freeze;
        p.shimmer = c.shimmer;
        p.preDelayMs = c.preDelayMs;
        p.colour = 0.4f;

        AllocationCounter::start();
        for (int block = 0; block < 60; ++block)
        {
            Signals::fillNoise (b, (unsigned) block);
            if (block == 20)
                p.type = (p.type + 1) % 3;      // a type change mid-run
            if (block == 30)
                p.freeze = ! p.freeze;          // freeze toggled
            if (block == 40)
                p.shimmer = p.shimmer > 0.0f ? 0.0f : 0.7f;  // shimmer switched
            if (block == 50)
                p.shimmer = 0.3f;               // and back in (a reset of the shifter)
            dsp.process (b, p);
        }
        dsp.reset();
        const auto count = AllocationCounter::stop();
        EXPECT_EQ (count, 0u) << c.name;
    }
}
