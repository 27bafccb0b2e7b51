#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Eight-band equaliser (placeholder: passes audio until the module lands).
class EqDsp
{
public:
    static constexpr int numBands = 8;

    struct BandParams
    {
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 1.0f;
        int slope = 3;
        int chan = 0;
        float dynThr = -30.0f;
        float dynRange = 0.0f;
    };

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const std::array<BandParams, numBands>& bands) noexcept;
};
