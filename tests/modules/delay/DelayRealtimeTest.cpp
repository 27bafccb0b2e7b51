/*
 * Checks that a delay set up for each case allocates no heap memory while it processes noise,
 * switches its diffusers and resets. Counting covers only the calls made inside the scope.
 */
#include "DelayTestRig.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

TEST (DelayRealtime, ProcessAndResetNeverAllocate)
{
    struct Case
    {
        const char* name;
        int channels;
        double bpm;
        bool sync, pingPong;
        float diffusion, duck, width, offset;
    };
    // Each row varies channels, tempo, sync, ping-pong and the stereo controls, so that each
    // processing path is counted at least once.
    const Case cases[] = {
        { "free time", 2, 0.0, false, false, 0.0f, 0.0f, 1.0f, 0.0f },
        { "synced at 120 BPM", 2, 120.0, true, false, 0.0f, 0.3f, 1.4f, 12.0f },
        { "ping-pong", 2, 97.0, true, true, 0.0f, 0.0f, 0.5f, -20.0f },
        { "diffusion", 2, 0.0, false, false, 0.8f, 0.5f, 2.0f, 5.0f },
        { "ping-pong with diffusion", 2, 140.0, true, true, 0.6f, 1.0f, 0.0f, 50.0f },
        { "mono with diffusion", 1, 120.0, true, true, 1.0f, 0.4f, 1.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig (48000.0, c.channels, 512);
        DelayDsp::Params p;
        p.mix = 0.5f;
        p.feedback = 0.8f;
        p.sync = c.sync;
        p.pingPong = c.pingPong;
        p.diffusion = c.diffusion;
        p.duck = c.duck;
        p.width = c.width;
        p.offset = c.offset;
        p.timeMs = 4000.0f;  // the whole line in use
        p.division = 17;

        // The buffer is created before the counting scope, so its own allocation is not counted.
        juce::AudioBuffer<float> block (c.channels, 512);
        std::size_t allocations = 0;
        {
            AllocationCounter::Scope scope;
            // 200 blocks of 512 samples is 102400 samples, about 2.1 s at 48 kHz. Diffusion is on
            // for blocks 0–49, off for 50–99, on for 100–149 and off for 150–199.
            for (int k = 0; k < 200; ++k)
            {
                Signals::fillNoise (block, (unsigned) k, 0.5f);
                p.diffusion = (k / 50) % 2 == 0 ? c.diffusion : 0.0f;  // switch the diffusers off and on
                rig.dsp.process (block, p, c.bpm);
            }
            rig.dsp.reset();  // four seconds of line that has been written
            rig.dsp.reset();
            // This processes from the cleared state, so the first block after a reset is counted
            // too.
            rig.dsp.process (block, p, c.bpm);
            allocations = AllocationCounter::stop();
        }
        EXPECT_EQ (allocations, 0u);
    }
}
