#pragma once

#include <juce_dsp/juce_dsp.h>

// Bipolar sweep filter (placeholder: passes audio until the module lands).
class FilterDsp
{
public:
    struct Settings
    {
        float mode = 0.0f;
        float knob = 0.0f;
        float reso = 0.0f;
        float drive = 0.0f;
    };

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;
};
