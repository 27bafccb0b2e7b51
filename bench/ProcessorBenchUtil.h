#pragma once

#include "BenchUtil.h"

#include "processor/params/ParameterLayout.h"
#include "processor/PluginProcessor.h"

// Whole-processor benchmarks: prepared at 48 kHz, block 512, fed the same noise block each time.
namespace ProcessorBenchUtil
{
inline void setParam (KelvoAudioProcessor& p, const char* id, float value)
{
    ParameterLayout::setValue (p.apvts, id, value);
}

inline void runBlocks (benchmark::State& state, KelvoAudioProcessor& p)
{
    p.prepareToPlay (BenchUtil::sampleRate, BenchUtil::blockSize);
    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}
} // namespace ProcessorBenchUtil
