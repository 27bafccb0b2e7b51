#pragma once

#include "BenchUtil.h"

#include "macros_presets/StartupHooks.h"
#include "processor/params/ParameterLayout.h"
#include "processor/PluginProcessor.h"

// Whole-processor benchmarks: prepared at 48 kHz, block 512, fed the same noise block each time.
namespace ProcessorBenchUtil
{
inline void setParam (KelvoAudioProcessor& p, const char* id, float value)
{
    ParameterLayout::setValue (p.apvts, id, value);
}

// KV_PRESET, KV_PARAMS and KV_MONITOR apply on top of the benchmark's own settings, as they do in
// the plug-in, so one module can be timed inside the whole processor
// (e.g. KV_PARAMS="rev.on=0" kelvane_bench --benchmark_filter=BM_ProcessorDefault).
inline void runBlocks (benchmark::State& state, KelvoAudioProcessor& p)
{
    applyStartupHooks (p);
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
