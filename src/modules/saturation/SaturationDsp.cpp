#include "modules/saturation/SaturationDsp.h"

#include "modules/saturation/OnePole.h"

#include <cmath>

namespace
{
constexpr float silentDrive = 1.0e-4f;  // at or below this the module behaves as clean
constexpr float tiltDb = 9.0f;          // Color at ±1 tilts the shaper's input by ±9 dB
constexpr float postTiltScale = 0.55f;
constexpr int redesignInterval = 32;
constexpr float dbToNeper = 0.11512925464970228f;  // ln(10) / 20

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
    Heat::withVoice (voice,
                     [&] (auto tag)
                     {
                         constexpr int V = decltype (tag)::value;
                         if (numChannels == 2)
                             run<V, 2> (channels, numSamples);
                         else
                             run<V, 1> (channels, numSamples);
                     });

    buffer.setNotClear();
}

// Per sample: the shared controls first, then each stage for both channels side by side, so the
// two channels' independent arithmetic overlaps instead of running as one long chain.
template <int V, int NC>
void SaturationDsp::run (float* const* channels, int numSamples) noexcept
{
    using namespace Heat;
    constexpr bool hasLevelGain = (V == tape || V == transformer);
    const auto& traits = voiceTraits[(std::size_t) V];
    const float levelSlope = 1.0f - 1.0f / traits.levelRatio;
    const float quietLiftDb = std::max (-6.0f - traits.levelThresholdDb, 0.0f);
    const float a = cTilt;
    const float P = postTiltAmount;
    auto& st = channelState;

    for (int n = 0; n < numSamples; ++n)
    {
        const float D = driveSmoothed.getNextValue();
        const float gL = lowGainSmoothed.getNextValue();
        const float gH = highGainSmoothed.getNextValue();
        const float M = mixSmoothed.getNextValue();

        float x[NC];
        for (int c = 0; c < NC; ++c)
            x[c] = saneInput (channels[c][n]);
        const float peak = NC > 1 ? std::max (std::abs (x[0]), std::abs (x[NC - 1])) : std::abs (x[0]);
        const float level = follower.process (peak);

        // Tape and Transformer lift quiet material and press loud material, scaled by the drive.
        levelGainTarget = 1.0f;
        if (hasLevelGain && D > silentDrive)
        {
            const float gainDb = D * levelSlope * (quietLiftDb - std::max (level - traits.levelThresholdDb, 0.0f));
            // 10^(dB/20) as an exponential (cheaper than pow), with the usual -100 dB floor.
            levelGainTarget = gainDb > -100.0f ? std::exp (gainDb * dbToNeper) : 0.0f;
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

        const bool driven = D > silentDrive;
        if (redesignCounter > 1)
            --redesignCounter;
        else
        {
            redesignCounter = redesignInterval;
            const float r = driven ? std::sqrt (D) : 0.0f;
            if (std::abs (r - lastRoot) > 1.0e-5f)
            {
                voicing.design (V, r, fs);
                lastRoot = r;
            }
        }

        // Color tilts the spectrum into the shaper, so it bites harder on lows or highs.
        float y[NC];
        for (int c = 0; c < NC; ++c)
        {
            st[c].tilt += a * (x[c] - st[c].tilt);
            y[c] = (x[c] - st[c].tilt) * gH + st[c].tilt * gL;
        }

        float out[NC];
        if constexpr (V == driveVoice)
        {
            // Bass goes round the clipper; the mids get a hump that grows with drive; the clipped
            // band is darkened as the drive rises.
            float h[NC], v[NC];
            for (int c = 0; c < NC; ++c)
            {
                st[c].driveLow += cBassSplit * (y[c] - st[c].driveLow);
                h[c] = y[c] - st[c].driveLow;
                st[c].driveBandA += cBandA * (h[c] - st[c].driveBandA);
                st[c].driveBandB += cBandB * (h[c] - st[c].driveBandB);
                v[c] = (st[c].driveBandA - st[c].driveBandB) * 1.6f * e + h[c];
            }
            for (int c = 0; c < NC; ++c)
            {
                const float s = st[c].shaper.template process<V> (v[c], curve, e);
                st[c].driveTone += cTone * (s - st[c].driveTone);
                out[c] = st[c].driveLow + s + (st[c].driveTone - s) * e;
            }
        }
        else if constexpr (V == air)
        {
            // Only the top band is shaped, and only its added harmonics are mixed in.
            for (int c = 0; c < NC; ++c)
            {
                st[c].airLow += cAirSplit * (y[c] - st[c].airLow);
                const float h = y[c] - st[c].airLow;
                const float s = st[c].shaper.template process<V> (h, curve, e);
                out[c] = y[c] + (s - h) * (0.2f + 0.5f * e);
            }
        }
        else if constexpr (V == transformer)
        {
            // Only the lows saturate, as in an iron core.
            for (int c = 0; c < NC; ++c)
            {
                st[c].transformerLow += cTransformerSplit * (y[c] - st[c].transformerLow);
                const float s = st[c].shaper.template process<V> (st[c].transformerLow, curve, e);
                out[c] = y[c] - st[c].transformerLow + s;
            }
        }
        else
        {
            for (int c = 0; c < NC; ++c)
                out[c] = st[c].shaper.template process<V> (y[c], curve, e);
        }

        // Only the added distortion is DC-blocked, so the clean signal keeps its lows.
        if (driven)
        {
            for (int c = 0; c < NC; ++c)
            {
                const float d = out[c] - y[c];
                st[c].dcBlock += dcCoef * (d - st[c].dcBlock);
                out[c] = y[c] + d - st[c].dcBlock;
            }
        }
        else
        {
            for (int c = 0; c < NC; ++c)
                st[c].dcBlock = 0.0f;
        }

        // Exact inverse of the pre-emphasis: the clean part of the signal leaves untilted.
        const float deNumScale = (gH - gL) * (1.0f - a);
        const float deScale = 1.0f / ((gL - gH) * a + gH);
        float w[NC];
        for (int c = 0; c < NC; ++c)
        {
            w[c] = (out[c] + deNumScale * st[c].deEmphasis) * deScale;
            st[c].deEmphasis += a * (w[c] - st[c].deEmphasis);
        }

        if (P != 0.0f && driven)
        {
            const float m = P * D;
            for (int c = 0; c < NC; ++c)
            {
                st[c].postTilt += a * (w[c] - st[c].postTilt);
                w[c] = (w[c] - st[c].postTilt) * (1.0f + m) + st[c].postTilt * (1.0f - m);
            }
        }

        if (driven)  // the voicing filters run only while there is drive (sqrt(drive) > 0)
            for (int c = 0; c < NC; ++c)
                w[c] = voicing.process (c, w[c]);

        if (levelGain != 1.0f)
        {
            for (int c = 0; c < NC; ++c)
            {
                st[c].levelShelf += cDcNormal * (w[c] - st[c].levelShelf);
                w[c] = (w[c] - st[c].levelShelf) * levelGain + st[c].levelShelf;
            }
        }

        if (M != 0.0f)  // fully dry leaves the input untouched, bit for bit
            for (int c = 0; c < NC; ++c)
                channels[c][n] = x[c] + (w[c] - x[c]) * M;
    }
}
