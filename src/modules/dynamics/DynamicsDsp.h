#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Compressor, multiband and output stage (placeholder: passes audio until the module lands).
class DynamicsDsp
{
public:
    struct Params
    {
        int mode = 1;
        int stage = 0;
    };

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Params& params) noexcept;

    // Set once the slot has reset a stopped module; cleared by every processed block.
    bool resetDone = true;
};
