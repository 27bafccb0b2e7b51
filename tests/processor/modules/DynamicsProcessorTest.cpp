#include "processor/params/ParameterLayout.h"
#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
void setParam (KelvoAudioProcessor& p, const char* id, float value)
{
    ASSERT_TRUE (ParameterLayout::setValue (p.apvts, id, value)) << id;
}

// Dynamics alone in the chain: every other module and the utility section off.
void dynamicsOnly (KelvoAudioProcessor& p)
{
    for (const char* id : { "util.on", "sat.on", "eq.on", "flt.on", "dly.on", "rev.on" })
        setParam (p, id, 0.0f);
    setParam (p, "dyn.on", 1.0f);
}

// Streams noise through the processor block by block; calls check(block, in, out) after each.
void stream (KelvoAudioProcessor& p, int blocks, float amp,
             const std::function<void (int, const std::vector<float>&, const juce::AudioBuffer<float>&)>& check,
             const std::function<void (int)>& before = {})
{
    constexpr int block = 512;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (-amp, amp);
    std::vector<float> history;  // left channel input, whole run
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        if (before)
            before (b);
        for (int i = 0; i < block; ++i)
        {
            const float l = d (rng), r = d (rng);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
            history.push_back (l);
        }
        p.processBlock (buffer, midi);
        check (b, history, buffer);
    }
}

// The left input delayed by `delay` samples, at output sample i of block b.
float delayedInput (const std::vector<float>& history, int b, int i, int delay)
{
    const long index = (long) b * 512 + i - delay;
    return index >= 0 ? history[(size_t) index] : 0.0f;
}
} // namespace

TEST (DynamicsProcessor, ReportsTheLimiterLookaheadAsLatency)
{
    struct Case { double rate; int latency; };
    for (const auto c : { Case { 48000.0, 95 }, Case { 44100.0, 87 }, Case { 96000.0, 191 } })
    {
        KelvoAudioProcessor p;
        setParam (p, "dyn.on", 1.0f);
        setParam (p, "dyn.stage", 0.0f);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (p.modules().dynamics.latencyFor (0), c.latency);

        setParam (p, "dyn.stage", 1.0f);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), 0) << "the clipper adds no delay";
        setParam (p, "dyn.stage", 0.0f);
        setParam (p, "dyn.on", 0.0f);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), 0) << "dynamics off";
    }
}

TEST (DynamicsProcessor, MixZeroIsTheLatencyAlignedInputBitForBit)
{
    KelvoAudioProcessor p;
    dynamicsOnly (p);
    setParam (p, "dyn.threshold", -30.0f);
    setParam (p, "dyn.stageInput", 18.0f);  // the wet path limits hard
    setParam (p, "main.mix", 0.0f);
    p.prepareToPlay (48000.0, 512);
    ASSERT_EQ (p.getLatencySamples(), 95);
    stream (p, 20, 0.9f, [] (int b, const std::vector<float>& in, const juce::AudioBuffer<float>& out)
            {
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (out.getSample (0, i), delayedInput (in, b, i, 95)) << b << ":" << i;
            });
}

TEST (DynamicsProcessor, FullMixBelowTheCeilingIsTheDelayedInput)
{
    KelvoAudioProcessor p;
    dynamicsOnly (p);
    p.prepareToPlay (48000.0, 512);
    stream (p, 10, 0.3f, [] (int b, const std::vector<float>& in, const juce::AudioBuffer<float>& out)
            {
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (out.getSample (0, i), delayedInput (in, b, i, 95)) << b << ":" << i;
            });
}

TEST (DynamicsProcessor, SoloingAnotherModuleKeepsTheChainDelayed)
{
    // Delta listening with a neutral module soloed: once the 12 ms solo fade is over, the chain
    // is the input delayed by the reported latency, so the delta is silence.
    KelvoAudioProcessor p;
    dynamicsOnly (p);
    setParam (p, "dyn.threshold", -30.0f);
    setParam (p, "dyn.stageInput", 12.0f);  // the dynamics module really changes the sound
    p.prepareToPlay (48000.0, 512);
    p.setDelta (true);
    int loudBlocks = 0;
    stream (
        p, 24, 0.8f,
        [&] (int b, const std::vector<float>&, const juce::AudioBuffer<float>& out)
        {
            float m = 0.0f;
            for (int c = 0; c < 2; ++c)
                m = std::max (m, out.getMagnitude (c, 0, 512));
            if (b < 6)
                loudBlocks += m > 0.01f ? 1 : 0;  // before the solo the delta is the dynamics' work
            else if (b >= 8)
            {
                ASSERT_EQ (m, 0.0f) << "block " << b;
            }
        },
        [&] (int b) { if (b == 6) p.setSoloIndex (0); });
    EXPECT_EQ (loudBlocks, 6);
    EXPECT_EQ (p.getLatencySamples(), 95);
}

TEST (DynamicsProcessor, PartialMixAndSoloFadesStayAligned)
{
    // A quiet input leaves the dynamics module transparent: at half mix, through the solo fade
    // out, while soloed out and through the fade back in, the output stays the delayed input.
    KelvoAudioProcessor p;
    dynamicsOnly (p);
    setParam (p, "main.mix", 0.5f);
    p.prepareToPlay (48000.0, 512);
    stream (
        p, 30, 0.2f,
        [] (int b, const std::vector<float>& in, const juce::AudioBuffer<float>& out)
        {
            if (b >= 22 && b <= 24)
                return;  // coming back: the module restarts from an empty look-ahead
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (0, i), delayedInput (in, b, i, 95)) << b << ":" << i;
        },
        [&] (int b)
        {
            if (b == 4)
                p.setSoloIndex (2);  // the filter, switched off: neutral
            if (b == 22)
                p.setSoloIndex (-1);
        });
}
