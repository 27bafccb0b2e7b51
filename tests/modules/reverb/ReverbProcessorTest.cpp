#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
void setParam (KelvoAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct FixedTempo : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

double tailAfterOneBlock (KelvoAudioProcessor& p)
{
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    return p.getTailLengthSeconds();
}
} // namespace

// The reported tail: pre-delay (with the type's natural part) + decay time + a quarter second.
// A synced pre-delay at a slow tempo is reported as the module plays it, held at 0.6 s.
TEST (ReverbProcessor, TailLengthFollowsDecayAndClampedPreDelay)
{
    KelvoAudioProcessor p;
    FixedTempo tempo;
    tempo.bpm = 40.0;
    p.setPlayHead (&tempo);
    setParam (p, "dly.on", 0.0f);
    setParam (p, "rev.on", 1.0f);
    setParam (p, "rev.mix", 0.3f);
    setParam (p, "rev.type", 0.0f);
    setParam (p, "rev.decay", 0.5f);
    setParam (p, "rev.preDelay", 0.0f);
    p.prepareToPlay (48000.0, 512);

    EXPECT_NEAR (tailAfterOneBlock (p), 3.152, 1e-6);  // 0.8 + 2.1 + 0.002 + 0.25

    // A quarter note at 40 BPM asks for 1.5 s of pre-delay; the reverb holds it at 0.6 s.
    setParam (p, "rev.pdSync", 1.0f);
    setParam (p, "rev.pdDiv", 13.0f);
    EXPECT_NEAR (tailAfterOneBlock (p), 0.6 + 2.9 + 0.25, 1e-6);

    // A short synced pre-delay passes unchanged: an eighth at 120 BPM is 250 ms.
    tempo.bpm = 120.0;
    setParam (p, "rev.pdDiv", 10.0f);
    EXPECT_NEAR (tailAfterOneBlock (p), 0.252 + 2.9 + 0.25, 1e-6);

    // No wet signal, no tail.
    setParam (p, "rev.mix", 0.0f);
    EXPECT_EQ (tailAfterOneBlock (p), 0.0);
    p.setPlayHead (nullptr);
}
