#pragma once

#include <juce_dsp/juce_dsp.h>

// Stereo feedback delay (placeholder: passes audio until the module lands).
class DelayDsp
{
public:
    // Effective parameter values of one block.
    struct Params
    {
        float timeMs = 375.0f;
        float feedback = 0.3f;
        float mix = 0.25f;
        float highCut = 8000.0f;
        float lowCut = 120.0f;
        float duck = 0.0f;
        float width = 1.0f;      // 0..2
        float offset = 0.0f;     // ms
        float diffusion = 0.0f;
        int division = 10;
        bool sync = false;
        bool pingPong = false;
    };

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Params& params, double bpm) noexcept;

    bool resetDone = false;
};
