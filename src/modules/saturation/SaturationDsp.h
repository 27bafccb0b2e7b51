#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Nine-voice waveshaper (placeholder: passes audio until the module lands).
class SaturationDsp
{
public:
    struct Settings
    {
        float voice = 0.0f;
        float drive = 0.0f;
        float color = 0.0f;
        float mix = 1.0f;
    };

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;
};
