#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Algorithmic reverb (placeholder: passes audio until the module lands).
class ReverbDsp
{
public:
    enum Type { Plate = 0, Room = 1, Hall = 2 };

    // Effective parameter values of one block.
    struct Params
    {
        float size = 0.5f;
        float decay = 0.5f;
        float preDelayMs = 0.0f;   // already tempo-synced when the pre-delay follows the host
        float damping = 0.5f;
        float lowCut = 20.0f;
        float highCut = 20000.0f;
        float width = 1.0f;
        float mix = 0.0f;
        int type = 0;
        bool freeze = false;
        float modulation = 1.0f;   // 0..2
        float density = 1.0f;      // 0..2
        float shimmer = 0.0f;
        float colour = 0.0f;
        float diffuse = 1.0f;
    };

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Params& params) noexcept;

    bool resetDone = false;
};
