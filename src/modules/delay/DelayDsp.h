#pragma once

#include "modules/delay/AllpassDiffuser.h"
#include "modules/delay/LongDelayLine.h"
#include "modules/delay/LoopFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Stereo feedback delay of up to four seconds: free or tempo-locked time that glides when it
// changes, darker and thinner repeats from the filters in the loop, optional all-pass smear,
// ping-pong, a left/right time offset, ducking under the dry signal, width and mix.
// A mix of 0 returns the input bit for bit. Adds no latency.
class DelayDsp
{
public:
    // Effective parameter values of one block.
    struct Params
    {
        float timeMs = 375.0f;
        float feedback = 0.3f;
        float mix = 0.0f;
        float highCut = 8000.0f;
        float lowCut = 120.0f;
        float duck = 0.0f;
        float width = 1.0f;      // 0..2
        float offset = 0.0f;     // ms, positive makes the right side later
        float diffusion = 0.0f;
        int division = 10;
        bool sync = true;
        bool pingPong = false;
    };

    // Diffuser all-pass lengths at 48 kHz, scaled with the sample rate.
    static constexpr int diffuserLen[4] = { 131, 293, 433, 617 };
    static constexpr double maxSeconds = 4.0;
    static constexpr float maxFeedback = 0.95f;

    // The echo time in ms the settings ask for: the note division at the host tempo when synced
    // and a tempo is known, else the free time. Not yet limited to the four-second line.
    static double echoTimeMs (const Params& params, double bpm) noexcept;

    // How long the echoes stay audible after the input stops (0 when the mix is off): the echo
    // time times the repeats it takes the feedback to fall by 60 dB (twice as many ping-pong),
    // at most 30 s.
    static double tailSeconds (const Params& params, double bpm) noexcept;

    // The highest cutoff the loop filters may take at a rate: above it the high cut would no
    // longer be a gentle darkening but a filter on the edge of blowing up.
    static double maxLoopCutoff (double sampleRate) noexcept { return 0.45 * sampleRate; }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Params& params, double bpm) noexcept;

    double sampleRate() const noexcept { return fs; }
    bool diffusionActive() const noexcept { return diffusing; }

    bool resetDone = false;

private:
    template <bool steady>
    void dispatch (float* left, float* right, int numSamples, bool pingPong) noexcept;
    template <bool stereo, bool pingPong, bool diffuse, bool steady>
    void run (float* left, float* right, int numSamples) noexcept;

    template <bool pingPong, bool diffuse>
    void runSteadyStereo (float* left, float* right, int numSamples) noexcept;

    void clearDiffusers() noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double fs = 48000.0;
    float maxDelay = 192000.0f;  // samples, four seconds

    Relay::LongDelayLine line;
    Relay::LoopFilter highCut, lowCut;
    std::array<Relay::AllpassDiffuser, 4> diffusers;  // each stage runs the left and the right chain
    bool diffusing = false;

    float envelope = 0.0f, attack = 0.0f, release = 0.0f;

    Ramp delaySamples, mix, feedback, offsetSamples, width, duck, diffusion;
};
