// Arbitrary bytes as a user preset file: loading must never crash, and a loaded preset must save
// and load again to the same state.
#include "macros_presets/PresetManager.h"
#include "FuzzProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzzProcessor();
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("kelvane-fuzz-preset-" + juce::String (juce::Time::currentTimeMillis()) + ".xml");
    file.replaceWithData (data, size);
    PresetManager::loadFile (p, file);

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    if (first != second)
        __builtin_trap();
    return 0;
}
