#pragma once

#include "modules/reverb/AllPassChain.h"
#include "modules/reverb/DelayBuffer.h"
#include "modules/reverb/Fdn.h"
#include "modules/reverb/ShimmerShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Algorithmic stereo reverb with three characters (Plate, Room, Hall): pre-delay, early
// reflections, input diffusion and an eight-line tank, with an optional octave-up shimmer fed back
// into the tank, then band limit, colour tilt, width and wet/dry mix. Freeze holds the tank forever.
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

    // One early reflection: arrival (ms, before the size scaling), level and place in the stereo field.
    struct Tap
    {
        float ms, gain, pan;
    };

    static constexpr Tap roomTaps[8] = { { 4.3f, 0.62f, -0.6f }, { 7.1f, 0.55f, 0.7f },  { 10.4f, 0.48f, -0.25f },
                                         { 14.8f, 0.41f, 0.45f }, { 19.3f, 0.33f, -0.8f }, { 24.9f, 0.27f, 0.15f },
                                         { 31.6f, 0.21f, 0.85f }, { 39.4f, 0.16f, -0.45f } };

    static constexpr Tap hallTaps[14] = { { 12.0f, 0.30f, -0.75f }, { 18.4f, 0.29f, 0.7f },   { 24.1f, 0.28f, -0.35f },
                                          { 29.7f, 0.27f, 0.5f },   { 36.2f, 0.25f, -0.9f },  { 42.8f, 0.24f, 0.25f },
                                          { 49.1f, 0.22f, 0.95f },  { 56.3f, 0.21f, -0.55f }, { 63.7f, 0.19f, 0.6f },
                                          { 71.2f, 0.17f, -0.2f },  { 79.6f, 0.15f, 0.8f },   { 88.3f, 0.13f, -0.7f },
                                          { 97.5f, 0.11f, 0.35f },  { 107.4f, 0.09f, -0.45f } };

    static constexpr int maxTaps = 14;

    // The pre-delay (the type's natural one included) never exceeds this, even when a slow tempo
    // asks for more.
    static constexpr double maxPreDelaySeconds = 0.6;

    // The character of each type.
    struct TypeConstants
    {
        float naturalPreDelayMs;
        float decayMin, decayMax;        // s, mid-band RT60 across the decay control
        float lowDecayFactor;            // low-band RT60 relative to the mid band
        float sizeMin, sizeMax;          // scales the tank line lengths
        float cornerAtDamping0, cornerAtDamping1;  // Hz, tank low-pass
        float modulationDepth;           // samples at 100 %
        float diffuserLengthFactor;
        float diffuserGainBase;
        const Tap* taps;
        int numTaps;
        float earlyLevel, tankLevel;
    };

    // Types other than Plate and Room act as Hall.
    static const TypeConstants& typeConstants (int type) noexcept;

    // Mid-band RT60 (s) for a decay setting 0..1.
    static float decaySeconds (int type, float decay) noexcept;
    // Tank low-pass corner (Hz): an exponential sweep between the type's two corners.
    static float dampingCorner (int type, float damping) noexcept;
    // Everything the tank gets for one block of these settings.
    static Space::Fdn::Settings tankSettings (const Params& p, double sampleRate) noexcept;

    struct EarlyReflections
    {
        int count = 0;
        std::array<float, maxTaps> delay {};   // samples
        std::array<float, maxTaps> gainL {}, gainR {};
    };
    static EarlyReflections earlyReflections (const Params& p, double sampleRate) noexcept;

    // How long the reverb stays audible after the input stops (0 when the mix is off): the
    // pre-delay, the type's longest mid-band decay at this setting, and a quarter second.
    static double tailSeconds (const Params& p) noexcept;

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Params& params) noexcept;

    bool resetDone = false;

private:
    void setUpBlock (const Params& p) noexcept;
    void clearFrontEnd() noexcept;
    void addEarlyReflections (int numFrames) noexcept;

    double fs = 48000.0;
    float k = 1.0f;
    int storedType = 0;

    Space::DelayBuffer preDelayL, preDelayR, earlyL, earlyR;
    float maxPreDelayRead = 0.0f;
    Space::AllPassChain<4> diffuserL, diffuserR;

    Space::Fdn tank;
    Space::ShimmerShifter shimmer;
    bool shimmerActive = false;

    // Early reflections of this block, split into whole and fractional delay.
    int numTaps = 0;
    std::array<std::uint32_t, maxTaps> tapWhole {};
    std::array<float, maxTaps> tapFrac {}, tapGainL {}, tapGainR {};
    float earlyLevel = 0.0f, tankLevel = 1.0f;

    // Output band limit: two low-cut and two high-cut one-poles per channel.
    float lowCutState[2][2] {}, highCutState[2][2] {};
    float lowCutCoeff = 0.0f, highCutCoeff = 1.0f;
    float colourState[2] {};
    float colourAmount = 0.0f, colourSplitCoeff = 0.0f, colourLowGain = 1.0f, colourHighGain = 1.0f;

    // Work in chunks: the pre-delayed input and its reflections are found for a whole chunk first,
    // so the reflection taps run as straight loops over contiguous samples.
    static constexpr int chunk = 256;
    float preOut[2][chunk] {};
    float earlyOut[2][chunk] {};
    float tankIn[2][chunk] {}, tankOut[2][chunk] {};
    float wetPairs[2 * chunk] {};         // band-limited wet signal, left and right interleaved
    float widthRun[chunk] {}, mixRun[chunk] {};
    bool wideKernels = false;             // AVX2 form of the reflection taps (chosen in prepare)

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed preDelaySamples, mixAmount, widthAmount, freezeAmount, shimmerAmount;
};
