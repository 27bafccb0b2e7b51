#include "modules/saturation/SaturationDsp.h"

#include "modules/common/SimdDispatch.h"
#include "modules/saturation/LibraryMath.h"
#include "modules/saturation/OnePole.h"
#include "modules/saturation/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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
// Fills out with the next len values of a smoothed control; returns whether it moved.
template <typename Smoothed>
bool fillSmoothed (Smoothed& s, float* out, int len) noexcept
{
    if (! s.isSmoothing())
    {
        std::fill (out, out + len, s.getTargetValue());  // what getNextValue() returns then
        return false;
    }
    for (int i = 0; i < len; ++i)
        out[i] = s.getNextValue();
    return true;
}

constexpr float saneLimit = 1.0e4f;

float saneInput (float x) noexcept
{
    constexpr float big = saneLimit;
    if (x > -big && x < big)
        return x;
    return x >= big ? big : (x <= -big ? -big : 0.0f);
}

// True when saneInput() leaves every one of x[0..n) as it is (NaN fails the comparison).
bool allSane (const float* x, int n) noexcept
{
    int inside = 1;
    for (int i = 0; i < n; ++i)
        inside &= (int) (std::abs (x[i]) < saneLimit);
    return inside != 0;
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
    wideKernels = SimdDispatch::useWide();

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
                         if (numChannels == 2 && ! channelByChannel)
                             runStereo<V> (channels, numSamples);
                         else if (numChannels == 2)
                             run<V, 2> (channels, numSamples);
                         else
                             run<V, 1> (channels, numSamples);
                     });

    buffer.setNotClear();
}

// Per frame of a run: the heat, the level gain, the effective drive and its curve, and the DC
// blocker's coefficient. The same for any number of channels. driveMoving: false when every
// driveAt[i] is the same value (the smoother at rest), which lets the effective drive and its
// curve be worked out once wherever the heat holds too. Returns true when the level gain is 1
// at every frame.
template <int V>
bool SaturationDsp::controlsFor (const float* envelopeAt, const float* driveAt, bool driveMoving, int len, float* levelGainAt,
                                 float* effAt, Curve* curveAt, bool* sameCurveAt, float* dcCoefAt) noexcept
{
    using namespace Heat;
    constexpr bool hasLevelGain = (V == tape || V == transformer);
    const auto& traits = voiceTraits[(std::size_t) V];
    const float levelSlope = 1.0f - 1.0f / traits.levelRatio;
    const float quietLiftDb = std::max (-6.0f - traits.levelThresholdDb, 0.0f);
    float levelGainTargetAt[AntiAliasedShaper::maxBlock];
    bool targetsAllOne = true;  // (for the voices without level gain, and whenever nothing drives it)
    float logAt[AntiAliasedShaper::maxBlock];
    const float* libraryLogAt = nullptr;  // the library's log10 of every envelope, where computed

    // Tape and Transformer lift quiet material and press loud material, scaled by the drive.
    // The gain follows the level continuously, with the library's logarithm and exponential:
    // an ulp of difference here was seen to grow to an audible one further down the chain of
    // a factory preset, so these values stay exactly as they were: with the AVX2/FMA forms the
    // run's logarithms and exponentials come from lane-by-lane copies of the library's own.
    if constexpr (hasLevelGain)
    {
        bool driven = false;
        if (driveMoving)
            for (int i = 0; i < len; ++i)
                driven = driven || driveAt[i] > silentDrive;
        else
            driven = driveAt[0] > silentDrive;
        targetsAllOne = ! driven;
        // Envelopes below this are below the level threshold by far more than any rounding.
        static const float quietEnvelope = (float) (std::pow (10.0, traits.levelThresholdDb / 20.0) * (1.0 - 1.0e-4));
        if (driven && wideKernels)
        {
            int loud = 0;
            for (int i = 0; i < len; ++i)
                loud |= (int) ! (envelopeAt[i] < quietEnvelope);
            float gainDbAt[AntiAliasedShaper::maxBlock], neperAt[AntiAliasedShaper::maxBlock], expAt[AntiAliasedShaper::maxBlock];
            // The gain in dB of every frame (without branches, so the loop runs in vector lanes);
            // an undriven frame's exponent is 0 and its gain is not used.
            auto gainsFor = [&] (auto anyLoud) noexcept
            {
                int differs = 0;
                for (int i = 0; i < len; ++i)
                {
                    const float D = driveAt[i];
                    float over = 0.0f;
                    if constexpr (decltype (anyLoud)::value)
                    {
                        const float env = envelopeAt[i];
                        over = env < quietEnvelope ? 0.0f
                                                   : std::max (HeatFollower::levelFrom (env, logAt[i]) - traits.levelThresholdDb, 0.0f);
                    }
                    const float gainDb = D * levelSlope * (quietLiftDb - over);
                    const bool on = D > silentDrive;
                    gainDbAt[i] = gainDb;
                    neperAt[i] = on ? gainDb * dbToNeper : 0.0f;
                    differs |= (int) (on && ! (gainDb == lastGainDb));
                }
                return differs != 0;
            };
            bool changed;
            if (loud)
            {
                log10AsLibrary (envelopeAt, logAt, len, true);
                libraryLogAt = logAt;
                changed = gainsFor (std::true_type {});
            }
            else
            {
                changed = gainsFor (std::false_type {});
            }
            // The target is a function of the gain in dB alone (the exponential, or 0 at -100 dB
            // and below), and lastGainTarget is that function of lastGainDb: a run whose driven
            // gains all equal it needs no exponential.
            if (changed)
            {
                expAsLibrary (neperAt, expAt, len, true);
                for (int i = 0; i < len; ++i)
                {
                    const float target = gainDbAt[i] > -100.0f ? expAt[i] : 0.0f;
                    levelGainTargetAt[i] = driveAt[i] > silentDrive ? target : 1.0f;
                }
                for (int i = len - 1; i >= 0; --i)
                {
                    if (driveAt[i] > silentDrive)
                    {
                        lastGainDb = gainDbAt[i];
                        lastGainTarget = levelGainTargetAt[i];
                        break;
                    }
                }
            }
            else
            {
                for (int i = 0; i < len; ++i)
                    levelGainTargetAt[i] = driveAt[i] > silentDrive ? lastGainTarget : 1.0f;
            }
        }
        else if (driven)
        {
            for (int i = 0; i < len; ++i)
            {
                const float D = driveAt[i];
                if (! (D > silentDrive))
                {
                    levelGainTargetAt[i] = 1.0f;
                    continue;
                }
                // Below the threshold the level does not enter the gain, and an envelope
                // clearly below it needs no logarithm to tell.
                const float env = envelopeAt[i];
                const float over = env < quietEnvelope ? 0.0f
                                                       : std::max (HeatFollower::levelFrom (env, env > 0.0f ? std::log10 (env) : 0.0f)
                                                                       - traits.levelThresholdDb,
                                                                   0.0f);
                const float gainDb = D * levelSlope * (quietLiftDb - over);
                if (! (gainDb == lastGainDb))
                {
                    lastGainDb = gainDb;
                    lastGainTarget = gainDb > -100.0f ? std::exp (gainDb * dbToNeper) : 0.0f;
                }
                levelGainTargetAt[i] = lastGainTarget;
            }
        }
    }

    // The heat's logarithms are needed only where the envelope may move it; and where none of the
    // run's targets can move the heat as it stands, it holds for the whole run (it could only
    // move first at such a target).
    float heatTargetAt[AntiAliasedShaper::maxBlock];
    bool heatHolds = follower.holdsOver (envelopeAt, len);
    if (! heatHolds)
    {
        // The level gain's logarithms (the library's, where it has them) serve here as well: the
        // targets only sort out the frames that could move the heat, with a margin far wider
        // than an ulp, and the heat itself is decided on the library's logarithm either way.
        float levelLogAt[AntiAliasedShaper::maxBlock];
        const float* logs = libraryLogAt;
        if (logs == nullptr)
        {
            log10Block (envelopeAt, levelLogAt, len, wideKernels);
            logs = levelLogAt;
        }
        int moves = 0;
        for (int i = 0; i < len; ++i)
        {
            heatTargetAt[i] = HeatFollower::targetFrom (envelopeAt[i], logs[i]);
            moves |= (int) follower.mayMove (heatTargetAt[i]);
        }
        heatHolds = moves == 0;
    }

    // The level gain glides towards its targets; once it has reached 1 and every target is 1, it
    // stays at 1 exactly (1 + c (1 - 1) = 1).
    const bool unityLevelGain = targetsAllOne && levelGain == 1.0f;
    if (unityLevelGain)
    {
        std::fill (levelGainAt, levelGainAt + len, 1.0f);
        levelGainTarget = 1.0f;
    }
    else
    {
        for (int i = 0; i < len; ++i)
        {
            levelGainTarget = targetsAllOne ? 1.0f : levelGainTargetAt[i];
            levelGain += cLevelGain * (levelGainTarget - levelGain);
            levelGainAt[i] = levelGain;
        }
    }

    // The effective drive follows the drive and the heat; its curve is rebuilt only when it moved.
    auto effectiveFor = [&traits] (float D, float heat) noexcept { return std::max (0.0f, D * (1.0f - traits.sagDepth * (1.0f - heat))); };
    auto curveOf = [this] (float e) noexcept
    {
        const bool same = curveValid && e == curveDrive;
        if (! same)
        {
            curve = VoiceCurve<V>::make (e);
            curveDrive = e;
            curveValid = true;
        }
        return same;
    };
    if (heatHolds && ! driveMoving)
    {
        const float e = effectiveFor (driveAt[0], follower.heatValue());
        sameCurveAt[0] = curveOf (e);
        std::fill (sameCurveAt + 1, sameCurveAt + len, true);
        std::fill (effAt, effAt + len, e);
        std::fill (curveAt, curveAt + len, curve);
    }
    else
    {
        float usedDrive = 0.0f, usedHeat = 0.0f, e = 0.0f;
        for (int i = 0; i < len; ++i)
        {
            const float D = driveAt[i];
            if (! heatHolds && follower.mayMove (heatTargetAt[i]))  // settle(), its first step done above
                follower.settleExactly (envelopeAt[i]);
            const float heat = follower.heatValue();
            // The same drive and heat give the same effective drive, whose curve is in place.
            if (i == 0 || ! (D == usedDrive && heat == usedHeat))
            {
                e = effectiveFor (D, heat);
                usedDrive = D;
                usedHeat = heat;
                sameCurveAt[i] = curveOf (e);
            }
            else
            {
                sameCurveAt[i] = true;
            }
            effAt[i] = e;
            curveAt[i] = curve;
        }
    }

    std::fill (dcCoefAt, dcCoefAt + len, cDcNormal);
    const int settling = std::min (settleCounter, len);
    if (settling > 0)
    {
        std::fill (dcCoefAt, dcCoefAt + settling, cDcSettle);
        settleCounter -= settling;
    }
    return unityLevelGain;
}

// The block is worked through in short chunks, in three passes. The first runs everything in
// front of the shaper (controls, follower, tilt, band splits) sample by sample; the second runs
// the anti-aliased shaper over the whole chunk, whose samples do not wait on each other, so the
// processor can overlap their exponentials and logarithms; the third runs everything after it.
// The arithmetic and its order per sample are the same as one sample at a time.
template <int V, int NC>
void SaturationDsp::run (float* const* channels, int numSamples) noexcept
{
    using namespace Heat;
    constexpr int chunk = AntiAliasedShaper::maxBlock;
    const float a = cTilt;
    const float P = postTiltAmount;
    auto& st = channelState;

    // Per-sample values shared by both channels, and per-channel intermediate signals.
    float driveAt[chunk], lowGainAt[chunk], highGainAt[chunk], mixAt[chunk], effAt[chunk], dcCoefAt[chunk],
        levelGainAt[chunk];
    Curve curveAt[chunk];
    bool sameCurveAt[chunk];
    float x[NC][chunk], y[NC][chunk], shaperIn[NC][chunk], shaped[NC][chunk], split[NC][chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int len = std::min (chunk, numSamples - start);

        // Pass 1: controls, follower and everything in front of the shaper. The controls hold
        // still between moves, and the follower's envelope needs only the input, so those go
        // first.
        const bool gainsMoving = fillSmoothed (lowGainSmoothed, lowGainAt, len) | fillSmoothed (highGainSmoothed, highGainAt, len);
        const bool driveMoving = fillSmoothed (driveSmoothed, driveAt, len);
        fillSmoothed (mixSmoothed, mixAt, len);
        float envelopeAt[chunk];
        for (int i = 0; i < len; ++i)
        {
            const int n = start + i;
            for (int c = 0; c < NC; ++c)
                x[c][i] = saneInput (channels[c][n]);
            const float peak = NC > 1 ? std::max (std::abs (x[0][i]), std::abs (x[NC - 1][i])) : std::abs (x[0][i]);
            envelopeAt[i] = follower.advance (peak);
        }

        controlsFor<V> (envelopeAt, driveAt, driveMoving, len, levelGainAt, effAt, curveAt, sameCurveAt, dcCoefAt);

        for (int i = 0; i < len; ++i)
        {
            const float e = effAt[i];

            // Color tilts the spectrum into the shaper, so it bites harder on lows or highs.
            const float gL = lowGainAt[i], gH = highGainAt[i];
            for (int c = 0; c < NC; ++c)
            {
                auto& s = st[(std::size_t) c];
                s.tilt += a * (x[c][i] - s.tilt);
                const float yc = (x[c][i] - s.tilt) * gH + s.tilt * gL;
                y[c][i] = yc;

                if constexpr (V == driveVoice)
                {
                    // Bass goes round the clipper; the mids get a hump that grows with drive.
                    s.driveLow += cBassSplit * (yc - s.driveLow);
                    const float h = yc - s.driveLow;
                    s.driveBandA += cBandA * (h - s.driveBandA);
                    s.driveBandB += cBandB * (h - s.driveBandB);
                    split[c][i] = s.driveLow;
                    shaperIn[c][i] = (s.driveBandA - s.driveBandB) * 1.6f * e + h;
                }
                else if constexpr (V == air)
                {
                    // Only the top band is shaped.
                    s.airLow += cAirSplit * (yc - s.airLow);
                    shaperIn[c][i] = yc - s.airLow;
                }
                else if constexpr (V == transformer)
                {
                    // Only the lows saturate, as in an iron core.
                    s.transformerLow += cTransformerSplit * (yc - s.transformerLow);
                    shaperIn[c][i] = s.transformerLow;
                }
                else
                {
                    shaperIn[c][i] = yc;
                }
            }
        }

        // Pass 2: the anti-aliased shaper.
        for (int c = 0; c < NC; ++c)
        {
            auto& shaper = st[(std::size_t) c].shaper;
            if constexpr (AntiAliasedShaper::hasBlockForm (V))
                shaper.template processBlock<V> (shaperIn[c], curveAt, effAt, shaped[c], len, wideKernels, sameCurveAt);
            else
                for (int i = 0; i < len; ++i)
                    shaped[c][i] = shaper.template process<V> (shaperIn[c][i], curveAt[i], effAt[i]);
        }

        // Pass 3: recombination, DC blocking, de-emphasis, post tilt, voicing, level gain, mix.
        float deNumScale = 0.0f, deScale = 1.0f;
        for (int i = 0; i < len; ++i)
        {
            const int n = start + i;
            const float D = driveAt[i], e = effAt[i];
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

            // The de-emphasis scales change only while Color glides.
            if (gainsMoving || i == 0)
            {
                const float gL = lowGainAt[i], gH = highGainAt[i];
                deNumScale = (gH - gL) * (1.0f - a);
                deScale = 1.0f / ((gL - gH) * a + gH);
            }
            const float m = P * D;
            const float G = levelGainAt[i];
            const float M = mixAt[i];

            float w[NC];
            for (int c = 0; c < NC; ++c)
            {
                auto& s = st[(std::size_t) c];
                const float yc = y[c][i], sc = shaped[c][i];
                float out;
                if constexpr (V == driveVoice)
                {
                    // The clipped band is darkened as the drive rises.
                    s.driveTone += cTone * (sc - s.driveTone);
                    out = split[c][i] + sc + (s.driveTone - sc) * e;
                }
                else if constexpr (V == air)
                {
                    // Only the top band's added harmonics are mixed in.
                    const float h = shaperIn[c][i];
                    out = yc + (sc - h) * (0.2f + 0.5f * e);
                }
                else if constexpr (V == transformer)
                {
                    out = yc - shaperIn[c][i] + sc;
                }
                else
                {
                    out = sc;
                }

                // Only the added distortion is DC-blocked, so the clean signal keeps its lows.
                if (driven)
                {
                    const float d = out - yc;
                    s.dcBlock += dcCoefAt[i] * (d - s.dcBlock);
                    out = yc + d - s.dcBlock;
                }
                else
                {
                    s.dcBlock = 0.0f;
                }

                // Exact inverse of the pre-emphasis: the clean part of the signal leaves untilted.
                w[c] = (out + deNumScale * s.deEmphasis) * deScale;
                s.deEmphasis += a * (w[c] - s.deEmphasis);

                if (P != 0.0f && driven)
                {
                    s.postTilt += a * (w[c] - s.postTilt);
                    w[c] = (w[c] - s.postTilt) * (1.0f + m) + s.postTilt * (1.0f - m);
                }
            }

            if (driven)  // the voicing filters run only while there is drive (sqrt(drive) > 0)
                voicing.processFrame (w);

            for (int c = 0; c < NC; ++c)
            {
                auto& s = st[(std::size_t) c];
                if (G != 1.0f)
                {
                    s.levelShelf += cDcNormal * (w[c] - s.levelShelf);
                    w[c] = (w[c] - s.levelShelf) * G + s.levelShelf;
                }

                if (M != 0.0f)  // fully dry leaves the input untouched, bit for bit
                    channels[c][n] = x[c][i] + (w[c] - x[c][i]) * M;
            }
        }
    }
}

// Stereo blocks: the same passes as run(), with the two channels side by side in the lanes of
// one register wherever the arithmetic is per channel (the one-pole filters, the shaper's
// combination, the voicing biquads, the mix). Each lane performs the one-channel operations in
// the same order, so the result is the same to the bit. Signals are interleaved per frame.
template <int V>
void SaturationDsp::runStereo (float* const* channels, int numSamples) noexcept
{
    using namespace Heat;
    using namespace Heat::Lanes;
    constexpr int chunk = AntiAliasedShaper::maxBlock;
    const float a = cTilt;
    const float P = postTiltAmount;
    auto& st = channelState;
    float* const left = channels[0];
    float* const right = channels[1];

    auto both = [&st] (float ChannelState::*m) noexcept { return F2 { st[0].*m, st[1].*m }; };
    auto keep = [&st] (float ChannelState::*m, F2 v) noexcept
    {
        st[0].*m = v[0];
        st[1].*m = v[1];
    };
    F2 tilt = both (&ChannelState::tilt), deEmphasis = both (&ChannelState::deEmphasis), postTilt = both (&ChannelState::postTilt);
    F2 airLow = both (&ChannelState::airLow), transformerLow = both (&ChannelState::transformerLow);
    F2 driveLow = both (&ChannelState::driveLow), driveBandA = both (&ChannelState::driveBandA),
       driveBandB = both (&ChannelState::driveBandB), driveTone = both (&ChannelState::driveTone);
    F2 dcBlock = both (&ChannelState::dcBlock), levelShelf = both (&ChannelState::levelShelf);

    float driveAt[chunk], lowGainAt[chunk], highGainAt[chunk], mixAt[chunk], effAt[chunk], dcCoefAt[chunk],
        levelGainAt[chunk], envelopeAt[chunk];
    Curve curveAt[chunk];
    bool sameCurveAt[chunk], drivenAt[chunk];
    float x[2 * chunk], y[2 * chunk], shaperIn[2 * chunk], shaped[2 * chunk], split[2 * chunk], w[2 * chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int len = std::min (chunk, numSamples - start);

        // Pass 1: controls, follower and everything in front of the shaper.
        const bool gainsMoving = fillSmoothed (lowGainSmoothed, lowGainAt, len) | fillSmoothed (highGainSmoothed, highGainAt, len);
        const bool driveMoving = fillSmoothed (driveSmoothed, driveAt, len);
        const bool mixMoving = fillSmoothed (mixSmoothed, mixAt, len);
        // Input that needs no taming (the normal case) is checked once for the chunk, without a
        // branch per sample.
        if (allSane (left + start, len) && allSane (right + start, len))
        {
            for (int i = 0; i < len; ++i)
            {
                const float l = left[start + i], r = right[start + i];
                x[2 * i] = l;
                x[2 * i + 1] = r;
                envelopeAt[i] = follower.advance (std::max (std::abs (l), std::abs (r)));
            }
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                const float l = saneInput (left[start + i]), r = saneInput (right[start + i]);
                x[2 * i] = l;
                x[2 * i + 1] = r;
                envelopeAt[i] = follower.advance (std::max (std::abs (l), std::abs (r)));
            }
        }

        const bool unityLevelGain = controlsFor<V> (envelopeAt, driveAt, driveMoving, len, levelGainAt, effAt, curveAt, sameCurveAt, dcCoefAt);

        for (int i = 0; i < len; ++i)
        {
            const float e = effAt[i];
            const float gL = lowGainAt[i], gH = highGainAt[i];
            const F2 xv = load (x + 2 * i);
            tilt += a * (xv - tilt);
            const F2 yv = (xv - tilt) * gH + tilt * gL;
            store (y + 2 * i, yv);

            if constexpr (V == driveVoice)
            {
                driveLow += cBassSplit * (yv - driveLow);
                const F2 h = yv - driveLow;
                driveBandA += cBandA * (h - driveBandA);
                driveBandB += cBandB * (h - driveBandB);
                store (split + 2 * i, driveLow);
                store (shaperIn + 2 * i, (driveBandA - driveBandB) * 1.6f * e + h);
            }
            else if constexpr (V == air)
            {
                airLow += cAirSplit * (yv - airLow);
                store (shaperIn + 2 * i, yv - airLow);
            }
            else if constexpr (V == transformer)
            {
                transformerLow += cTransformerSplit * (yv - transformerLow);
                store (shaperIn + 2 * i, transformerLow);
            }
            else
            {
                store (shaperIn + 2 * i, yv);
            }
        }

        // Pass 2: the anti-aliased shaper.
        if constexpr (AntiAliasedShaper::hasPairForm (V))
        {
            AntiAliasedShaper::processPair<V> (st[0].shaper, st[1].shaper, shaperIn, curveAt, effAt, sameCurveAt, shaped, len,
                                               wideKernels);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                auto& shaper = st[(std::size_t) c].shaper;
                for (int i = 0; i < len; ++i)
                    shaped[2 * i + c] = shaper.template process<V> (shaperIn[2 * i + c], curveAt[i], effAt[i]);
            }
        }

        // Pass 3: recombination, DC blocking, de-emphasis and post tilt; then the voicing filters
        // (redesigned where the drive asks for it); then level gain and mix.
        //
        // The voicing filters are checked for a redesign every 32 frames: the counter counts down
        // to 1, and the frame that finds it there checks and reloads it.
        int designAt[chunk];
        float designRoot[chunk];
        int designs = 0;
        {
            int i = std::max (redesignCounter - 1, 0);
            if (i >= len)
            {
                redesignCounter -= len;
            }
            else
            {
                int last = i;
                for (; i < len; i += redesignInterval)
                {
                    last = i;
                    const float D = driveAt[i];
                    const float r = D > silentDrive ? std::sqrt (D) : 0.0f;
                    if (std::abs (r - lastRoot) > 1.0e-5f)
                    {
                        designAt[designs] = i;
                        designRoot[designs++] = r;
                        lastRoot = r;
                    }
                }
                redesignCounter = redesignInterval - (len - 1 - last);
            }
        }

        // Every frame of the run driven, Color at rest: the common case, without the per-frame tests.
        const bool steady = ! driveMoving && driveAt[0] > silentDrive && ! gainsMoving;
        auto recombine = [&] (auto steadyTag, auto postTiltTag) noexcept
        {
            constexpr bool steadyRun = decltype (steadyTag)::value;
            constexpr bool withPostTilt = decltype (postTiltTag)::value;
            float deNumScale = 0.0f, deScale = 1.0f;
            for (int i = 0; i < len; ++i)
            {
                const float D = driveAt[i], e = effAt[i];
                const bool driven = steadyRun || D > silentDrive;
                if constexpr (! steadyRun)
                    drivenAt[i] = driven;

                if (i == 0 || (! steadyRun && gainsMoving))
                {
                    const float gL = lowGainAt[i], gH = highGainAt[i];
                    deNumScale = (gH - gL) * (1.0f - a);
                    deScale = 1.0f / ((gL - gH) * a + gH);
                }
                const float m = P * D;

                const F2 yv = load (y + 2 * i), sv = load (shaped + 2 * i);
                F2 out;
                if constexpr (V == driveVoice)
                {
                    driveTone += cTone * (sv - driveTone);
                    out = load (split + 2 * i) + sv + (driveTone - sv) * e;
                }
                else if constexpr (V == air)
                {
                    out = yv + (sv - load (shaperIn + 2 * i)) * (0.2f + 0.5f * e);
                }
                else if constexpr (V == transformer)
                {
                    out = yv - load (shaperIn + 2 * i) + sv;
                }
                else
                {
                    out = sv;
                }

                if (driven)
                {
                    const F2 d = out - yv;
                    dcBlock += dcCoefAt[i] * (d - dcBlock);
                    out = yv + d - dcBlock;
                }
                else
                {
                    dcBlock = splat (0.0f);
                }

                F2 wv = (out + deNumScale * deEmphasis) * deScale;
                deEmphasis += a * (wv - deEmphasis);

                if (withPostTilt && driven)
                {
                    postTilt += a * (wv - postTilt);
                    wv = (wv - postTilt) * (1.0f + m) + postTilt * (1.0f - m);
                }
                store (w + 2 * i, wv);
            }
        };
        if (steady)
        {
            std::fill (drivenAt, drivenAt + len, true);
            if (P != 0.0f)
                recombine (std::true_type {}, std::true_type {});
            else
                recombine (std::true_type {}, std::false_type {});
        }
        else
        {
            if (P != 0.0f)
                recombine (std::false_type {}, std::true_type {});
            else
                recombine (std::false_type {}, std::false_type {});
        }

        int from = 0;
        for (int k = 0; k < designs; ++k)
        {
            voicing.processPairs (w, drivenAt, from, designAt[k]);
            voicing.design (V, designRoot[k], fs);
            from = designAt[k];
        }
        voicing.processPairs (w, drivenAt, from, len);

        // Level gain and mix; a level gain of 1 throughout and a mix at rest above 0 skip their tests.
        auto finish = [&] (auto gainTag, auto mixTag) noexcept
        {
            constexpr bool unityGain = decltype (gainTag)::value;
            constexpr bool wetRest = decltype (mixTag)::value;
            for (int i = 0; i < len; ++i)
            {
                const float G = levelGainAt[i];
                const float M = mixAt[i];
                F2 wv = load (w + 2 * i);
                if (! unityGain && G != 1.0f)
                {
                    levelShelf += cDcNormal * (wv - levelShelf);
                    wv = (wv - levelShelf) * G + levelShelf;
                }
                if (wetRest || M != 0.0f)  // fully dry leaves the input untouched, bit for bit
                {
                    const F2 xv = load (x + 2 * i);
                    const F2 o = xv + (wv - xv) * M;
                    left[start + i] = o[0];
                    right[start + i] = o[1];
                }
            }
        };
        const bool wetRest = ! mixMoving && mixAt[0] != 0.0f;
        if (unityLevelGain)
        {
            if (wetRest)
                finish (std::true_type {}, std::true_type {});
            else
                finish (std::true_type {}, std::false_type {});
        }
        else
        {
            if (wetRest)
                finish (std::false_type {}, std::true_type {});
            else
                finish (std::false_type {}, std::false_type {});
        }
    }

    keep (&ChannelState::tilt, tilt);
    keep (&ChannelState::deEmphasis, deEmphasis);
    keep (&ChannelState::postTilt, postTilt);
    keep (&ChannelState::airLow, airLow);
    keep (&ChannelState::transformerLow, transformerLow);
    keep (&ChannelState::driveLow, driveLow);
    keep (&ChannelState::driveBandA, driveBandA);
    keep (&ChannelState::driveBandB, driveBandB);
    keep (&ChannelState::driveTone, driveTone);
    keep (&ChannelState::dcBlock, dcBlock);
    keep (&ChannelState::levelShelf, levelShelf);
}
