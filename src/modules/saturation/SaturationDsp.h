#pragma once

#include "modules/saturation/AntiAliasedShaper.h"
#include "modules/saturation/HeatFollower.h"
#include "modules/saturation/VoiceCurves.h"
#include "modules/saturation/VoicingFilters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Nine-voice waveshaper. Each voice is a static curve rescaled with the drive so its reference
// level keeps a fixed gain; a level follower ("heat") backs the drive off on quiet material; the
// shaper is anti-aliased in proportion to the drive; Color tilts the spectrum into the shaper and
// exactly back out of the clean path, then optionally tilts the result.
class SaturationDsp
{
public:
    using Curve = Heat::Curve;

    struct Settings
    {
        float voice = 0.0f;
        float drive = 0.0f;
        float color = 0.0f;
        float mix = 1.0f;
    };

    SaturationDsp() { prepare (48000.0); }

    // Not real-time: sets the rate-dependent coefficients and clears every state.
    void prepare (double sampleRate);

    // Clears every state to its initial value (the first block then performs a voice change).
    void reset() noexcept;

    // Processes the first two channels of the buffer in place.
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    // Stereo blocks normally run both channels side by side in vector lanes; this runs them one
    // after the other instead, the plain form that the lanes must reproduce bit for bit (tests).
    void setChannelByChannel (bool on) noexcept { channelByChannel = on; }

    // The curve of a voice at drive d (0..1). Also drawn by the editor.
    static Curve curveFor (int voice, float drive) noexcept;
    // The voice's nonlinearity at x, makeup included.
    static float shape (int voice, float x, const Curve& curve) noexcept;
    // The antiderivative of shape(), in double precision (see VoiceCurves.h for why).
    static double shapeIntegral (int voice, float x, const Curve& curve) noexcept;

private:
    static constexpr int maxChannels = 2;

    struct ChannelState
    {
        float tilt = 0.0f;       // shared tilt low-pass of the pre-emphasis
        float deEmphasis = 0.0f;
        float postTilt = 0.0f;
        float airLow = 0.0f;
        float transformerLow = 0.0f;
        float driveLow = 0.0f;
        float driveBandA = 0.0f;
        float driveBandB = 0.0f;
        float driveTone = 0.0f;
        float dcBlock = 0.0f;
        float levelShelf = 0.0f;
        Heat::AntiAliasedShaper shaper;
    };

    void changeVoice (int newVoice) noexcept;

    template <int V, int NumChannels>
    void run (float* const* channels, int numSamples) noexcept;

    template <int V>
    void runStereo (float* const* channels, int numSamples) noexcept;

    template <int V>
    bool controlsFor (const float* envelopeAt, const float* driveAt, bool driveMoving, int len, float* levelGainAt, float* effAt,
                      Curve* curveAt, bool* sameCurveAt, float* dcCoefAt) noexcept;

    double fs = 48000.0;
    bool wideKernels = false;  // AVX2/FMA forms of the shaper kernels (chosen in prepare)
    bool channelByChannel = false;

    float cTilt = 0.0f, cAirSplit = 0.0f, cTransformerSplit = 0.0f, cBassSplit = 0.0f;
    float cBandA = 0.0f, cBandB = 0.0f, cTone = 0.0f, cDcNormal = 0.0f, cDcSettle = 0.0f;
    float cEnvelope = 0.0f, cLevelGain = 0.0f;

    juce::SmoothedValue<float> driveSmoothed, lowGainSmoothed, highGainSmoothed, mixSmoothed;
    float postTiltAmount = 0.0f;

    int voice = -1;
    int settleLength = 0, settleCounter = 0;

    Heat::HeatFollower follower;
    float levelGainTarget = 1.0f, levelGain = 1.0f;
    float lastGainDb = 0.0f, lastGainTarget = 1.0f;  // the exponential of the gain last computed

    Heat::VoicingFilters voicing;
    int redesignCounter = 0;
    float lastRoot = -1.0f;

    Curve curve;
    float curveDrive = 0.0f;
    bool curveValid = false;

    std::array<ChannelState, maxChannels> channelState {};
};
