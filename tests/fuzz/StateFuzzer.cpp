// Arbitrary bytes as a host state blob: loading must never crash, and whatever was accepted must
// save and load again to the same state.
#include "FuzzProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzzProcessor();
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
