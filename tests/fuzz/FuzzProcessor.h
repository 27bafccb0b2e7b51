#pragma once

#include "processor/PluginProcessor.h"

// The processor every fuzz input goes to. Created once and deliberately never destroyed: the
// fuzzer exits without unwinding, and tearing JUCE down from static destructors races its own
// shutdown.
inline KelvoAudioProcessor& fuzzProcessor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = new KelvoAudioProcessor();
    juce::ignoreUnused (juce);
    return *p;
}
