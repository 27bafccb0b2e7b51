// Arbitrary bytes as a host state blob: loading must never crash, and whatever was accepted must
// save and load again to the same state.
#include "processor/PluginProcessor.h"

#include <cstdint>

namespace
{
// Created once and deliberately never destroyed: the fuzzer exits without unwinding, and tearing
// JUCE down from static destructors races its own shutdown.
KelvoAudioProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = new KelvoAudioProcessor();
    juce::ignoreUnused (juce);
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    juce::MemoryBlock first;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    p.getStateInformation (second);
    if (first != second)
        __builtin_trap();  // a saved state must reload to itself
    return 0;
}
