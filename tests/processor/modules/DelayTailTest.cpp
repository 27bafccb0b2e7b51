/*
 * Sets delay parameters on a harness, runs one block, and compares the processor's reported tail
 * with worked values. At 120 BPM a 1/8 echo is 250 ms; 9.966 repeats gives 2.4914 s, and ping-pong
 * doubles it. Feedback 0.95 needs about 134.7 repeats, held to 60, so 15 s. At 40 BPM the 1/2D
 * division is 4.5 s, and 60 repeats would be 270 s, held to 30. With no tempo, 375 ms gives 3.7372
 * s.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// The tail the host is told about: the echo time times the repeats it takes to fall 60 dB
// (doubled for ping-pong), at most 60 repeats and 30 seconds.
TEST (DelayTail, ProcessorReportsTheEchoTail)
{
    struct Case
    {
        const char* name;
        double bpm;
        bool on, sync, pingPong;
        int division;
        float timeMs, feedback, mix, expected;
    };
    // 20 log10 (0.5) = -6.0206 dB per repeat: 9.966 repeats to fall 60 dB.
    const Case cases[] = {
        { "1/8 at 120 BPM, feedback 0.5", 120.0, true, true, false, 10, 375.0f, 0.5f, 0.5f, 2.4914f },
        { "the same in ping-pong", 120.0, true, true, true, 10, 375.0f, 0.5f, 0.5f, 4.9829f },
        { "feedback 0.95 is held to 60 repeats", 120.0, true, true, false, 10, 375.0f, 0.95f, 0.5f, 15.0f },
        { "and never past 30 seconds", 40.0, true, true, false, 17, 375.0f, 0.95f, 0.5f, 30.0f },
        { "no feedback: one echo", 120.0, true, true, false, 10, 375.0f, 0.0f, 0.5f, 0.25f },
        { "synced without a host tempo uses the time", 0.0, true, true, false, 10, 375.0f, 0.5f, 0.5f, 3.7372f },
        { "free time", 120.0, true, false, false, 10, 800.0f, 0.5f, 0.5f, 7.9726f },
        { "mix 0 has no tail", 120.0, true, true, false, 10, 375.0f, 0.5f, 0.0f, 0.0f },
        { "module off has no tail", 120.0, false, true, false, 10, 375.0f, 0.5f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        // A bpm of 0 stands for a host that reports no tempo.
        h.setTempo (c.bpm > 0.0 ? std::optional<double> (c.bpm) : std::nullopt);
        // The reverb mix is zeroed so the expected values need only the delay's echo tail.
        h.set ("rev.mix", 0.0f);
        h.set ("dly.on", c.on ? 1.0f : 0.0f);
        h.set ("dly.sync", c.sync ? 1.0f : 0.0f);
        h.set ("dly.pingPong", c.pingPong ? 1.0f : 0.0f);
        h.set ("dly.division", (float) c.division);
        h.set ("dly.time", c.timeMs);
        h.set ("dly.feedback", c.feedback);
        h.set ("dly.mix", c.mix);
        h.prepare();

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        // One block is processed before querying, so the settings above are in effect when the
        // tail is read.
        h.run (buffer);
        EXPECT_NEAR (h.processor.getTailLengthSeconds(), c.expected, 1.0e-3);
    }
}
