#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
double tailAfterOneBlock (ProcessorHarness& h)
{
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    h.run (b);
    return h.processor.getTailLengthSeconds();
}
} // namespace

// The reported tail: pre-delay (with the type's natural part) + decay time + a quarter second.
// A synced pre-delay at a slow tempo is reported as the module plays it, held at 0.6 s.
TEST (ReverbProcessor, TailLengthFollowsDecayAndClampedPreDelay)
{
    ProcessorHarness p;
    p.setTempo (40.0);
    p.set ("dly.on", 0.0f);
    p.set ("rev.on", 1.0f);
    p.set ("rev.mix", 0.3f);
    p.set ("rev.type", 0.0f);
    p.set ("rev.decay", 0.5f);
    p.set ("rev.preDelay", 0.0f);
    p.prepare();

    EXPECT_NEAR (tailAfterOneBlock (p), 3.152, 1e-6);  // 0.8 + 2.1 + 0.002 + 0.25

    // A quarter note at 40 BPM asks for 1.5 s of pre-delay; the reverb holds it at 0.6 s.
    p.set ("rev.pdSync", 1.0f);
    p.set ("rev.pdDiv", 13.0f);
    EXPECT_NEAR (tailAfterOneBlock (p), 0.6 + 2.9 + 0.25, 1e-6);

    // A short synced pre-delay passes unchanged: an eighth at 120 BPM is 250 ms.
    p.setTempo (120.0);
    p.set ("rev.pdDiv", 10.0f);
    EXPECT_NEAR (tailAfterOneBlock (p), 0.252 + 2.9 + 0.25, 1e-6);

    // No wet signal, no tail.
    p.set ("rev.mix", 0.0f);
    EXPECT_EQ (tailAfterOneBlock (p), 0.0);
}
