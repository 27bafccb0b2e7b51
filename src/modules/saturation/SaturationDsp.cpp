#include "modules/saturation/SaturationDsp.h"

#include "modules/saturation/OnePole.h"

#include <cmath>

namespace
{
constexpr float silentDrive = 1.0e-4f;  // at or below this the module behaves as clean
constexpr float tiltDb = 9.0f;          // Color at ±1 tilts the shaper's input by ±9 dB
constexpr float postTiltScale = 0.55f;
constexpr int redesignInterval = 32;

float clampOr (float v, float lo, float hi, float fallback) noexcept
{
    if (! (v == v))
        return fallback;
    return std::min (std::max (v, lo), hi);
}

// Keeps garbage (NaN, infinities, absurd levels) out of the filter and follower state.
float saneInput (float x) noexcept
{
    constexpr float big = 1.0e4f;
    if (x > -big && x < big)
        return x;
    return x >= big ? big : (x <= -big ? -big : 0.0f);
}
} // namespace

SaturationDsp::Curve SaturationDsp::curveFor (int v, float d) noexcept
{
    return Heat::withVoice (v, [d] (auto tag) { return Heat::VoiceCurve<decltype (tag)::value>::make (d); });
}

float SaturationDsp::shape (int v, float x, const Curve& c) noexcept
{
    return Heat::withVoice (v, [&] (auto tag) { return Heat::VoiceCurve<decltype (tag)::value>::shape (x, c); });
}

double SaturationDsp::shapeIntegral (int v, float x, const Curve& c) noexcept
{
    return Heat::withVoice (v, [&] (auto tag) { return Heat::VoiceCurve<decltype (tag)::value>::integral (x, c); });
}

void SaturationDsp::prepare (double sampleRate)
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;

    cTilt = Heat::onePoleCoefficient (700.0, fs);
    cAirSplit = Heat::onePoleCoefficient (3500.0, fs);
    cTransformerSplit = Heat::onePoleCoefficient (200.0, fs);
    cBassSplit = Heat::onePoleCoefficient (300.0, fs);
    cBandA = Heat::onePoleCoefficient (1500.0, fs);
    cBandB = Heat::onePoleCoefficient (350.0, fs);
    cTone = Heat::onePoleCoefficient (4000.0, fs);
    cDcNormal = Heat::onePoleCoefficient (5.0, fs);
    cDcSettle = Heat::onePoleCoefficient (120.0, fs);
    cEnvelope = Heat::onePoleCoefficient (40.0, fs);
    cLevelGain = Heat::onePoleCoefficient (16.0, fs);

    const int rampSamples = (int) std::floor (0.02 * fs);
    for (auto* s : { &driveSmoothed, &lowGainSmoothed, &highGainSmoothed, &mixSmoothed })
        s->reset (rampSamples);

    settleLength = (int) (0.04 * fs);
    follower.setSmoothingCoefficient (cEnvelope);

    reset();
}

void SaturationDsp::reset() noexcept
{
    driveSmoothed.setCurrentAndTargetValue (0.0f);
    lowGainSmoothed.setCurrentAndTargetValue (1.0f);
    highGainSmoothed.setCurrentAndTargetValue (1.0f);
    mixSmoothed.setCurrentAndTargetValue (1.0f);
    postTiltAmount = 0.0f;

    voice = -1;
    settleCounter = settleLength;
    follower.reset();
    levelGainTarget = 1.0f;
    levelGain = 1.0f;

    voicing = {};
    redesignCounter = 0;
    lastRoot = -1.0f;
    curveValid = false;

    for (auto& ch : channelState)
        ch = {};
}

void SaturationDsp::changeVoice (int newVoice) noexcept
{
    // A new voice starts from silence in its own filters. Its distortion may bring a different DC
    // offset, so the DC blocker runs fast for a moment to take it out without a thump; tilt,
    // follower and level gain carry on so the level does not jump.
    for (auto& ch : channelState)
    {
        ch.airLow = ch.transformerLow = 0.0f;
        ch.driveLow = ch.driveBandA = ch.driveBandB = ch.driveTone = 0.0f;
        ch.dcBlock = 0.0f;
        ch.shaper.reset();
    }
    voicing.clearState();
    settleCounter = settleLength;
    redesignCounter = 0;
    lastRoot = -1.0f;
    curveValid = false;
    voice = newVoice;
}

void SaturationDsp::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    if (numSamples <= 0 || numChannels <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int newVoice = Heat::voiceIndexFrom (settings.voice);
    if (newVoice != voice)
        changeVoice (newVoice);

    const float color = clampOr (settings.color, -1.0f, 1.0f, 0.0f);
    driveSmoothed.setTargetValue (clampOr (settings.drive, 0.0f, 1.0f, 0.0f));
    mixSmoothed.setTargetValue (clampOr (settings.mix, 0.0f, 1.0f, 1.0f));
    lowGainSmoothed.setTargetValue (juce::Decibels::decibelsToGain (-tiltDb * color));
    highGainSmoothed.setTargetValue (juce::Decibels::decibelsToGain (tiltDb * color));
    postTiltAmount = postTiltScale * color;

    const auto& traits = Heat::voiceTraits[(std::size_t) voice];
    follower.setTimes (traits.attackSeconds, traits.releaseSeconds, fs);

    auto* const* channels = buffer.getArrayOfWritePointers();
    Heat::withVoice (voice, [&] (auto tag) { run<decltype (tag)::value> (channels, numChannels, numSamples); });

    buffer.setNotClear();
}

template <int V>
void SaturationDsp::run (float* const* channels, int numChannels, int numSamples) noexcept
{
    using namespace Heat;
    constexpr bool hasLevelGain = (V == tape || V == transformer);
    const auto& traits = voiceTraits[(std::size_t) V];
    const float levelSlope = 1.0f - 1.0f / traits.levelRatio;
    const float quietLiftDb = std::max (-6.0f - traits.levelThresholdDb, 0.0f);
    const float a = cTilt;
    const float P = postTiltAmount;

    for (int n = 0; n < numSamples; ++n)
    {
        const float D = driveSmoothed.getNextValue();
        const float gL = lowGainSmoothed.getNextValue();
        const float gH = highGainSmoothed.getNextValue();
        const float M = mixSmoothed.getNextValue();

        float in[maxChannels] {};
        for (int c = 0; c < numChannels; ++c)
            in[c] = saneInput (channels[c][n]);
        const float peak = numChannels > 1 ? std::max (std::abs (in[0]), std::abs (in[1])) : std::abs (in[0]);
        const float level = follower.process (peak);

        // Tape and Transformer lift quiet material and press loud material, scaled by the drive.
        levelGainTarget = 1.0f;
        if (hasLevelGain && D > silentDrive)
        {
            const float gainDb = D * levelSlope * (quietLiftDb - std::max (level - traits.levelThresholdDb, 0.0f));
            levelGainTarget = juce::Decibels::decibelsToGain (gainDb);
        }
        levelGain += cLevelGain * (levelGainTarget - levelGain);

        const float e = std::max (0.0f, D * (1.0f - traits.sagDepth * (1.0f - follower.heatValue())));
        if (! curveValid || e != curveDrive)
        {
            curve = VoiceCurve<V>::make (e);
            curveDrive = e;
            curveValid = true;
        }

        float dcCoef = cDcNormal;
        if (settleCounter > 0)
        {
            dcCoef = cDcSettle;
            --settleCounter;
        }

        const float r = D > silentDrive ? std::sqrt (D) : 0.0f;
        if (redesignCounter > 1)
            --redesignCounter;
        else
        {
            redesignCounter = redesignInterval;
            if (std::abs (r - lastRoot) > 1.0e-5f)
            {
                voicing.design (V, r, fs);
                lastRoot = r;
            }
        }

        const bool driven = D > silentDrive;
        const float deNumScale = (gH - gL) * (1.0f - a);
        const float deDenominator = (gL - gH) * a + gH;
        const float postM = P * D;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& st = channelState[(std::size_t) c];
            const float x = in[c];

            // Color tilts the spectrum into the shaper, so it bites harder on lows or highs.
            st.tilt += a * (x - st.tilt);
            const float y = (x - st.tilt) * gH + st.tilt * gL;

            float out;
            if constexpr (V == driveVoice)
            {
                // Bass goes round the clipper; the mids get a hump that grows with drive; the
                // clipped band is darkened as the drive rises.
                st.driveLow += cBassSplit * (y - st.driveLow);
                const float h = y - st.driveLow;
                st.driveBandA += cBandA * (h - st.driveBandA);
                st.driveBandB += cBandB * (h - st.driveBandB);
                const float v = (st.driveBandA - st.driveBandB) * 1.6f * e + h;
                const float s = st.shaper.process<V> (v, curve, e);
                st.driveTone += cTone * (s - st.driveTone);
                out = st.driveLow + s + (st.driveTone - s) * e;
            }
            else if constexpr (V == air)
            {
                // Only the top band is shaped, and only its added harmonics are mixed in.
                st.airLow += cAirSplit * (y - st.airLow);
                const float h = y - st.airLow;
                const float s = st.shaper.process<V> (h, curve, e);
                out = y + (s - h) * (0.2f + 0.5f * e);
            }
            else if constexpr (V == transformer)
            {
                // Only the lows saturate, as in an iron core.
                st.transformerLow += cTransformerSplit * (y - st.transformerLow);
                const float s = st.shaper.process<V> (st.transformerLow, curve, e);
                out = y - st.transformerLow + s;
            }
            else
            {
                out = st.shaper.process<V> (y, curve, e);
            }

            // Only the added distortion is DC-blocked, so the clean signal keeps its lows.
            if (driven)
            {
                const float d = out - y;
                st.dcBlock += dcCoef * (d - st.dcBlock);
                out = y + d - st.dcBlock;
            }
            else
            {
                st.dcBlock = 0.0f;
            }

            // Exact inverse of the pre-emphasis: the clean part of the signal leaves untilted.
            float w = (out + deNumScale * st.deEmphasis) / deDenominator;
            st.deEmphasis += a * (w - st.deEmphasis);

            if (P != 0.0f && driven)
            {
                st.postTilt += a * (w - st.postTilt);
                w = (w - st.postTilt) * (1.0f + postM) + st.postTilt * (1.0f - postM);
            }

            if (r > 0.0f)
                w = voicing.process (c, w);

            if (levelGain != 1.0f)
            {
                st.levelShelf += cDcNormal * (w - st.levelShelf);
                w = (w - st.levelShelf) * levelGain + st.levelShelf;
            }

            if (M == 0.0f)
                continue;  // fully dry: the input stays untouched, bit for bit
            channels[c][n] = x + (w - x) * M;
        }
    }
}
