#include "modules/reverb/ReverbDsp.h"

#include "modules/common/Finite.h"
#include "modules/common/OnePole.h"
#include "modules/common/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <immintrin.h>

namespace
{
constexpr int diffuserLengthsL[4] = { 142, 107, 379, 277 };
constexpr int diffuserLengthsR[4] = { 149, 113, 397, 293 };
constexpr float largestDiffuserFactor = 1.4f;  // covers every type's length factor

const ReverbDsp::TypeConstants plateConstants { 2.0f, 0.8f, 5.0f, 0.55f, 0.16f, 0.4f, 14000.0f, 3500.0f, 12.0f,
                                                0.55f, 0.76f, nullptr, 0, 0.0f, 1.0f };
const ReverbDsp::TypeConstants roomConstants { 10.0f, 0.25f, 1.2f, 0.85f, 0.22f, 0.55f, 9000.0f, 2200.0f, 16.0f,
                                               0.9f, 0.58f, ReverbDsp::roomTaps, 8, 0.9f, 0.85f };
const ReverbDsp::TypeConstants hallConstants { 32.0f, 1.2f, 6.0f, 1.35f, 0.75f, 1.45f, 6500.0f, 1400.0f, 24.0f,
                                               1.35f, 0.7f, ReverbDsp::hallTaps, 14, 0.65f, 1.0f };

// Clamp that also turns a non-finite control value into the bottom of its range, so nothing
// undefined ever reaches a coefficient.


inline double safeRate (double sampleRate) noexcept { return sampleRate > 0.0 ? sampleRate : 48000.0; }



// tanh for the shimmer's soft clip: a [7/6] Pade approximant where it is exact to 1e-6 (|x| < 3,
// where the shimmer practically always is), the library function beyond.
inline float softClip (float x) noexcept
{
    if (std::abs (x) >= 3.0f)
        return std::tanh (x);
    const float x2 = x * x;
    return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)))
           / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
}

// A smoothed value read once per sample over a stretch: while it is not moving, its target, without
// going back to the object (whose fields the compiler must otherwise reload after every store of
// a sample). The same values either way.
struct Glide
{
    explicit Glide (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& v) noexcept
        : value (v), steady (! v.isSmoothing()), held (v.getTargetValue())
    {
    }
    float next() noexcept { return steady ? held : value.getNextValue(); }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& value;
    const bool steady;
    const float held;
};

// wetInput without branches, so a loop of it runs as vectors; the same value for every input.
inline float wetInputLane (float x) noexcept
{
    const float clamped = x < -1.0e5f ? -1.0e5f : (1.0e5f < x ? 1.0e5f : x);
    return std::abs (x) <= std::numeric_limits<float>::max() ? clamped : 0.0f;
}

// Both channels side by side in the low two lanes of an SSE register.
typedef float Pair __attribute__ ((vector_size (16)));

// What the output band limit and colour work with for one chunk: both channels side by side.
struct OutputBand
{
    Pair lowCut0, highCut0, lowCut1, highCut1, colour;                 // states
    Pair lowCutCoeff, highCutCoeff, splitCoeff, lowGain, highGain;     // coefficients
    Pair earlyLevel, tankLevel;
};

// Wet sum, the two low-cut/high-cut pairs and the colour, sample by sample, into `wet` as
// interleaved pairs (left, right). Each one-pole is state += coefficient * (input - state).
template <bool Coloured>
inline void bandLimit (OutputBand& b, const float* tL, const float* tR, const float* eL, const float* eR,
                               float* wet, int n) noexcept
{
    Pair lo0 = b.lowCut0, hi0 = b.highCut0, lo1 = b.lowCut1, hi1 = b.highCut1, cs = b.colour;
    for (int i = 0; i < n; ++i)
    {
        Pair x = { b.earlyLevel[0] * eL[i] + b.tankLevel[0] * tL[i], b.earlyLevel[0] * eR[i] + b.tankLevel[0] * tR[i],
                   0.0f, 0.0f };
        lo0 += b.lowCutCoeff * (x - lo0);
        hi0 += b.highCutCoeff * ((x - lo0) - hi0);
        x = hi0;
        lo1 += b.lowCutCoeff * (x - lo1);
        hi1 += b.highCutCoeff * ((x - lo1) - hi1);
        x = hi1;
        if constexpr (Coloured)
        {
            cs += b.splitCoeff * (x - cs);
            x = b.lowGain * cs + b.highGain * (x - cs);
        }
        _mm_storel_pi ((__m64*) (wet + 2 * i), (__m128) x);
    }
    b.lowCut0 = lo0;
    b.highCut0 = hi0;
    b.lowCut1 = lo1;
    b.highCut1 = hi1;
    b.colour = cs;
}


// Input as the wet path may take it: silence for non-finite samples and a ceiling far above any
// real signal, so a broken upstream block can never poison the tank.
inline float wetInput (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -1.0e5f, 1.0e5f) : 0.0f;
}
} // namespace

const ReverbDsp::TypeConstants& ReverbDsp::typeConstants (int type) noexcept
{
    if (type == Plate)
        return plateConstants;
    if (type == Room)
        return roomConstants;
    return hallConstants;
}

float ReverbDsp::decaySeconds (int type, float decay) noexcept
{
    const auto& tc = typeConstants (type);
    const float d = Dsp::clampFinite (decay, 0.0f, 1.0f);
    return std::max (tc.decayMin + d * (tc.decayMax - tc.decayMin), 0.05f);
}

float ReverbDsp::dampingCorner (int type, float damping) noexcept
{
    const auto& tc = typeConstants (type);
    const float dmp = Dsp::clampFinite (damping, 0.0f, 1.0f);
    return tc.cornerAtDamping0 * std::pow (tc.cornerAtDamping1 / tc.cornerAtDamping0, dmp);
}

double ReverbDsp::tailSeconds (const Params& p) noexcept
{
    if (! (p.mix > 0.001f))
        return 0.0;
    const auto& tc = typeConstants (p.type);
    const double lo = tc.decayMin, hi = tc.decayMax;
    const double preDelayMs = std::min (std::max ((double) p.preDelayMs, 0.0) + (double) tc.naturalPreDelayMs,
                                        maxPreDelaySeconds * 1000.0);
    return preDelayMs * 0.001 + lo + (hi - lo) * std::clamp ((double) p.decay, 0.0, 1.0) + 0.25;
}

Space::Fdn::Settings ReverbDsp::tankSettings (const Params& p, double sampleRate) noexcept
{
    const double fsx = safeRate (sampleRate);
    const float k = (float) (fsx / 48000.0);
    const auto& tc = typeConstants (p.type);

    const float s = Dsp::clampFinite (p.size, 0.0f, 1.0f);
    const float mod = Dsp::clampFinite (p.modulation, 0.0f, 2.0f);
    const float dif = Dsp::clampFinite (p.diffuse, 0.0f, 2.0f);
    const bool freeze = p.freeze;

    const double rt = decaySeconds (p.type, p.decay);
    const double rtLow = rt * tc.lowDecayFactor;
    const float sf = tc.sizeMin + (tc.sizeMax - tc.sizeMin) * s;
    const float fc = dampingCorner (p.type, p.damping);

    Space::Fdn::Settings t;
    for (int i = 0; i < Space::Fdn::numLines; ++i)
    {
        const auto li = (size_t) i;
        float len = (float) Space::Fdn::baseDelay[i] * sf * k;
        if (freeze)
            len = std::round (len);  // whole samples: a frozen loop must not interpolate
        t.targetLength[li] = len;

        // Each loop loses 60 dB in the decay time, counting its two all-passes as part of its length.
        const double loop = (double) len + (double) k * (Space::Fdn::loopAp[i][0] + Space::Fdn::loopAp[i][1]);
        t.midGain[li] = freeze ? 1.0f : (float) std::min (std::pow (10.0, -3.0 * loop / (rt * fsx)), 0.9995);
        t.lowGain[li] = freeze ? 1.0f : (float) std::min (std::pow (10.0, -3.0 * loop / (rtLow * fsx)), 0.9995);
    }
    // A frozen tank keeps its highs.
    t.dampingCoeff = freeze ? 1.0f : Dsp::onePoleCoefficient (fc, fsx);
    t.splitCoeff = Dsp::onePoleCoefficient (400.0, fsx);
    t.allPassGain = std::clamp (0.7f * dif, 0.0f, 0.8f);
    t.modulationDepth = freeze ? 0.0f : std::min (std::max (mod * tc.modulationDepth, 0.0f),
                                                  Space::Fdn::maxModulationDepth);
    t.snap = freeze;
    return t;
}

ReverbDsp::EarlyReflections ReverbDsp::earlyReflections (const Params& p, double sampleRate) noexcept
{
    const double fsx = safeRate (sampleRate);
    const auto& tc = typeConstants (p.type);
    const float s = Dsp::clampFinite (p.size, 0.0f, 1.0f);
    const float dens = Dsp::clampFinite (p.density, 0.0f, 2.0f);

    EarlyReflections er;
    er.count = tc.numTaps;
    for (int j = 0; j < tc.numTaps; ++j)
    {
        const auto& tap = tc.taps[j];
        const auto lj = (size_t) j;
        er.delay[lj] = (float) std::max (1.0, (double) tap.ms * (0.6 + 0.6 * s) * 0.001 * fsx);
        const float p01 = (tap.pan + 1.0f) * 0.5f;
        float gl = std::sqrt (1.0f - p01) * tap.gain;
        float gr = std::sqrt (p01) * tap.gain;
        if (dens != 1.0f)
        {
            // Density leans the pattern: thinner later reflections below 1, stronger above.
            const float tilt = std::pow (dens, (float) j / (float) (tc.numTaps - 1));
            gl *= tilt;
            gr *= tilt;
        }
        er.gainL[lj] = gl;
        er.gainR[lj] = gr;
    }
    return er;
}

void ReverbDsp::prepare (double sampleRate)
{
    fs = safeRate (sampleRate);
    k = (float) (fs / 48000.0);

    const int preSize = (int) (maxPreDelaySeconds * fs) + 16;
    preDelayL.prepare (preSize);
    preDelayR.prepare (preSize);
    maxPreDelayRead = (float) (preDelayL.size() - 2);

    // Reflections are read a chunk at a time, so the line also keeps a chunk beyond the last tap
    // (107.4 ms at the largest size); at ordinary rates the 180 ms line already does.
    const int earlySize = std::max ((int) (0.18 * fs) + 16, (int) (0.13 * fs) + chunk + 16);
    earlyL.prepare (earlySize);
    earlyR.prepare (earlySize);

    int longestL[4], longestR[4];
    for (int i = 0; i < 4; ++i)
    {
        longestL[i] = (int) (k * (float) diffuserLengthsL[i] * largestDiffuserFactor);
        longestR[i] = (int) (k * (float) diffuserLengthsR[i] * largestDiffuserFactor);
    }
    diffuserL.prepare (longestL, 26);
    diffuserR.prepare (longestR, 26);

    tank.prepare (fs);
    shimmer.prepare (fs);
    wideKernels = SimdDispatch::useWide();
    shimmerActive = false;

    auto ramp = [this] (Smoothed& v, double seconds, float initial)
    {
        v.reset (fs, seconds);
        v.setCurrentAndTargetValue (initial);
    };
    ramp (preDelaySamples, 0.08, 0.0f);
    ramp (mixAmount, 0.02, 0.0f);
    ramp (widthAmount, 0.05, 1.0f);
    ramp (freezeAmount, 0.12, 0.0f);
    ramp (shimmerAmount, 0.06, 0.0f);

    reset();
}

void ReverbDsp::clearFrontEnd() noexcept
{
    preDelayL.clear();
    preDelayR.clear();
    earlyL.clear();
    earlyR.clear();
    diffuserL.clear();
    diffuserR.clear();
}

void ReverbDsp::reset() noexcept
{
    clearFrontEnd();
    for (auto& ch : lowCutState)
        ch[0] = ch[1] = 0.0f;
    for (auto& ch : highCutState)
        ch[0] = ch[1] = 0.0f;
    colourState[0] = colourState[1] = 0.0f;
    tank.reset();
    shimmer.reset();
}

void ReverbDsp::setUpBlock (const Params& p) noexcept
{
    // A new type restarts only the front end; the tank's tail rings on into the new character.
    if (p.type != storedType)
    {
        storedType = p.type;
        clearFrontEnd();
    }

    const auto& tc = typeConstants (p.type);
    const double fsx = fs;
    const float dens = Dsp::clampFinite (p.density, 0.0f, 2.0f);

    tank.setSettings (tankSettings (p, fsx));
    shimmer.setDampingCorner (dampingCorner (p.type, p.damping));

    const auto er = earlyReflections (p, fsx);
    numTaps = er.count;
    for (int j = 0; j < numTaps; ++j)
    {
        const auto lj = (size_t) j;
        const float d = std::min (er.delay[lj], (float) (earlyL.size() - 2));
        tapWhole[lj] = (std::uint32_t) d;
        tapFrac[lj] = d - (float) tapWhole[lj];
        tapGainL[lj] = er.gainL[lj];
        tapGainR[lj] = er.gainR[lj];
    }
    earlyLevel = tc.earlyLevel;
    tankLevel = tc.tankLevel;

    const float diffuserGain = std::clamp (tc.diffuserGainBase * dens, -0.85f, 0.85f);
    const float scale = tc.diffuserLengthFactor * k;
    for (int i = 0; i < 4; ++i)
    {
        diffuserL.setDelay (i, std::max (2, (int) (scale * (float) diffuserLengthsL[i])));
        diffuserR.setDelay (i, std::max (2, (int) (scale * (float) diffuserLengthsR[i])));
    }
    diffuserL.setGain (diffuserGain);
    diffuserR.setGain (diffuserGain);

    colourAmount = Dsp::clampFinite (p.colour, -1.0f, 1.0f);
    colourSplitCoeff = Dsp::onePoleCoefficient (700.0, fsx);
    colourLowGain = juce::Decibels::decibelsToGain (-14.0f * colourAmount);
    colourHighGain = juce::Decibels::decibelsToGain (14.0f * colourAmount);

    lowCutCoeff = Dsp::onePoleCoefficient (Dsp::clampFinite (p.lowCut, 20.0f, 2000.0f), fsx);
    highCutCoeff = Dsp::onePoleCoefficient (Dsp::clampFinite (p.highCut, 500.0f, 20000.0f), fsx);

    mixAmount.setTargetValue (Dsp::clampFinite (p.mix, 0.0f, 1.0f));
    widthAmount.setTargetValue (Dsp::clampFinite (p.width, 0.0f, 2.0f));
    const float preMs = (std::isfinite (p.preDelayMs) ? std::max (p.preDelayMs, 0.0f) : 0.0f) + tc.naturalPreDelayMs;
    preDelaySamples.setTargetValue (
        (float) std::clamp ((double) preMs * 0.001 * fsx, 0.0, maxPreDelaySeconds * fsx - 4.0));
    freezeAmount.setTargetValue (p.freeze ? 1.0f : 0.0f);
    shimmerAmount.setTargetValue (0.5f * Dsp::clampFinite (p.shimmer, 0.0f, 1.0f));

    // The shifter starts from its fixed seed every time the shimmer is switched in.
    const bool active = shimmerAmount.getTargetValue() > 0.0f || shimmerAmount.getCurrentValue() > 0.0f;
    if (active && ! shimmerActive)
        shimmer.reset();
    shimmerActive = active;
}

namespace
{
// One channel's reflections for a chunk: every tap a straight loop over contiguous samples where
// its stretch of the ring does not wrap. Compiled twice, for baseline x86-64 and for AVX2 (wider
// vectors, the same operations: no fused multiply-adds, so the same sums).
#define KV_EARLY_TAPS_BODY                                                                              \
    std::fill (out, out + numFrames, 0.0f);                                                          \
    for (int j = 0; j < numTaps; ++j)                                                                \
    {                                                                                                \
        const float g = gains[j];                                                                    \
        const float frac = fracs[j];                                                                 \
        const std::uint32_t first = start - wholes[j];                                               \
        const std::uint32_t from = (first - 1u) & mask;                                              \
        if (from + (std::uint32_t) numFrames + 1u <= mask + 1u)                                      \
        {                                                                                            \
            const float* older = buf + from;                                                         \
            const float* newer = older + 1;                                                          \
            for (int t = 0; t < numFrames; ++t)                                                      \
                out[t] += g * (newer[t] + frac * (older[t] - newer[t]));                             \
        }                                                                                            \
        else                                                                                         \
        {                                                                                            \
            for (int t = 0; t < numFrames; ++t)                                                      \
            {                                                                                        \
                const std::uint32_t i0 = (first + (std::uint32_t) t) & mask;                         \
                const float s0 = buf[i0];                                                            \
                out[t] += g * (s0 + frac * (buf[(i0 - 1u) & mask] - s0));                            \
            }                                                                                        \
        }                                                                                            \
    }

void earlyTaps (float* __restrict out, const float* __restrict buf, std::uint32_t mask, std::uint32_t start,
                const std::uint32_t* wholes, const float* fracs, const float* gains, int numTaps, int numFrames) noexcept
{
    KV_EARLY_TAPS_BODY
}

#if defined(__x86_64__)
__attribute__ ((target ("avx2"))) void earlyTapsWide (float* __restrict out, const float* __restrict buf,
                                                      std::uint32_t mask, std::uint32_t start,
                                                      const std::uint32_t* wholes, const float* fracs,
                                                      const float* gains, int numTaps, int numFrames) noexcept
{
    KV_EARLY_TAPS_BODY
}
#endif
#undef KV_EARLY_TAPS_BODY
} // namespace

void ReverbDsp::addEarlyReflections (int numFrames) noexcept
{
    const Space::DelayBuffer* lines[2] = { &earlyL, &earlyR };
    const float* gains[2] = { tapGainL.data(), tapGainR.data() };
    for (int c = 0; c < 2; ++c)
    {
        const std::uint32_t mask = (std::uint32_t) lines[c]->size() - 1u;
        // Frame t of this chunk was written at start + t; a tap `whole` samples back reads there
        // less `whole` (and one more for the interpolation partner).
        const std::uint32_t start = lines[c]->position() - (std::uint32_t) numFrames;
#if defined(__x86_64__)
        if (wideKernels)
        {
            earlyTapsWide (earlyOut[c], lines[c]->samples(), mask, start, tapWhole.data(), tapFrac.data(), gains[c],
                           numTaps, numFrames);
            continue;
        }
#endif
        earlyTaps (earlyOut[c], lines[c]->samples(), mask, start, tapWhole.data(), tapFrac.data(), gains[c], numTaps,
                   numFrames);
    }
}

void ReverbDsp::process (juce::AudioBuffer<float>& buffer, const Params& params) noexcept
{
    resetDone = false;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    setUpBlock (params);

    const bool stereo = numChannels > 1;
    float* const leftAll = buffer.getWritePointer (0);
    float* const rightAll = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        float* left = leftAll + offset;
        float* right = stereo ? rightAll + offset : nullptr;

        // Pre-delay (a delay of 0 reads the sample just written). While it holds still and the
        // run's newest sample cannot overwrite the oldest one read, the whole run is written first.
        if (! preDelaySamples.isSmoothing()
            && std::clamp (preDelaySamples.getTargetValue(), 0.0f, maxPreDelayRead) + (float) n + 2.0f
                   < (float) preDelayL.size())
        {
            const float pd = std::clamp (preDelaySamples.getTargetValue(), 0.0f, maxPreDelayRead);
            const auto pdWhole = (std::uint32_t) (int) pd;
            const float pdFrac = pd - (float) pdWhole;
            const std::uint32_t first = preDelayL.position();
            const float* const inR = stereo ? right : left;
            for (int i = 0; i < n; ++i)
            {
                tankIn[0][i] = wetInputLane (left[i]);  // free until the diffusers fill it
                tankIn[1][i] = wetInputLane (inR[i]);
            }
            preDelayL.pushRun (tankIn[0], n);
            preDelayR.pushRun (tankIn[1], n);
            const float* const bufL = preDelayL.samples();
            const float* const bufR = preDelayR.samples();
            const std::uint32_t mask = preDelayL.indexMask();
            for (int i = 0; i < n; ++i)
            {
                const std::uint32_t i0 = (first + (std::uint32_t) i - pdWhole) & mask;
                const std::uint32_t i1 = (i0 - 1u) & mask;
                const float a = bufL[i0], b = bufR[i0];
                preOut[0][i] = a + pdFrac * (bufL[i1] - a);
                preOut[1][i] = b + pdFrac * (bufR[i1] - b);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                preDelayL.push (wetInput (left[i]));
                preDelayR.push (wetInput (stereo ? right[i] : left[i]));
                const float pd = std::clamp (preDelaySamples.getNextValue(), 0.0f, maxPreDelayRead);
                const auto pdWhole = (std::uint32_t) (int) pd;
                const float pdFrac = pd - (float) pdWhole;
                preOut[0][i] = preDelayL.backInterpolated (pdWhole, pdFrac);
                preOut[1][i] = preDelayR.backInterpolated (pdWhole, pdFrac);
            }
        }

        if (numTaps > 0)
        {
            earlyL.pushRun (preOut[0], n);
            earlyR.pushRun (preOut[1], n);
            addEarlyReflections (n);
        }

        // Diffusion and the tank, in runs of samples. Nothing a run reads was written by the run
        // itself: the tank's lines and all-passes are longer than the run, and the shimmer (which
        // feeds the tank's output back into its input) ends a run before any grain would read a
        // sample of it.
        const int diffuserRun = std::min ({ diffuserL.shortestDelay(), diffuserR.shortestDelay(),
                                            Space::AllPassChain<4>::maxRun });
        const int shimmerRun = shimmerActive ? shimmer.longestRun() : Space::Fdn::maxBlock;
        for (int done = 0; done < n;)
        {
            int run = std::min ({ n - done, tank.blockLimit(), diffuserRun, shimmerRun });
            float shimmerL[Space::ShimmerShifter::maxRun], shimmerR[Space::ShimmerShifter::maxRun];
            if (shimmerActive)
                run = shimmer.processBlock (shimmerL, shimmerR, run);

            float* dL = preOut[0] + done;  // diffused in place: the pre-delayed input is not needed again
            float* dR = preOut[1] + done;
            diffuserL.processBlock (dL, run);
            diffuserR.processBlock (dR, run);
            float* iL = tankIn[0] + done;
            float* iR = tankIn[1] + done;
            Glide freezing (freezeAmount);
            if (! shimmerActive)
            {
                for (int i = 0; i < run; ++i)
                {
                    // Freeze fades the input out so the held tail is not topped up.
                    const float hold = 1.0f - freezing.next();
                    iL[i] = dL[i] * hold;
                    iR[i] = dR[i] * hold;
                }
            }
            else
            {
                for (int i = 0; i < run; ++i)
                {
                    const float hold = 1.0f - freezing.next();
                    const float amount = shimmerAmount.getNextValue() * hold;
                    iL[i] = dL[i] * hold + softClip (shimmerL[i]) * amount;
                    iR[i] = dR[i] * hold + softClip (shimmerR[i]) * amount;
                }
            }
            tank.processBlock (iL, iR, tankOut[0] + done, tankOut[1] + done, run);
            if (shimmerActive)
                shimmer.pushBlock (tankOut[0] + done, tankOut[1] + done, run);
            done += run;
        }

        // Output band limit and colour, both channels at once (the filter states stay in registers
        // for the chunk), then width and mix four frames at a time.
        OutputBand band;
        band.lowCut0 = Pair { lowCutState[0][0], lowCutState[1][0], 0.0f, 0.0f };
        band.lowCut1 = Pair { lowCutState[0][1], lowCutState[1][1], 0.0f, 0.0f };
        band.highCut0 = Pair { highCutState[0][0], highCutState[1][0], 0.0f, 0.0f };
        band.highCut1 = Pair { highCutState[0][1], highCutState[1][1], 0.0f, 0.0f };
        band.colour = Pair { colourState[0], colourState[1], 0.0f, 0.0f };
        band.lowCutCoeff = Pair {} + lowCutCoeff;
        band.highCutCoeff = Pair {} + highCutCoeff;
        band.splitCoeff = Pair {} + colourSplitCoeff;
        band.lowGain = Pair {} + colourLowGain;
        band.highGain = Pair {} + colourHighGain;
        band.earlyLevel = Pair {} + earlyLevel;
        band.tankLevel = Pair {} + tankLevel;
        if (numTaps == 0)
        {
            std::fill (earlyOut[0], earlyOut[0] + n, 0.0f);
            std::fill (earlyOut[1], earlyOut[1] + n, 0.0f);
        }
        if (colourAmount != 0.0f)
            bandLimit<true> (band, tankOut[0], tankOut[1], earlyOut[0], earlyOut[1], wetPairs, n);
        else
            bandLimit<false> (band, tankOut[0], tankOut[1], earlyOut[0], earlyOut[1], wetPairs, n);
        lowCutState[0][0] = band.lowCut0[0];
        lowCutState[1][0] = band.lowCut0[1];
        lowCutState[0][1] = band.lowCut1[0];
        lowCutState[1][1] = band.lowCut1[1];
        highCutState[0][0] = band.highCut0[0];
        highCutState[1][0] = band.highCut0[1];
        highCutState[0][1] = band.highCut1[0];
        highCutState[1][1] = band.highCut1[1];
        colourState[0] = band.colour[0];
        colourState[1] = band.colour[1];

        // The smoothed width and mix of every frame (constants while they hold still).
        {
            Glide width (widthAmount), mixing (mixAmount);
            for (int i = 0; i < n; ++i)
            {
                widthRun[i] = width.next();
                mixRun[i] = mixing.next();
            }
        }
        const int whole4 = n & ~3;
        const __m128 half = _mm_set1_ps (0.5f), one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        for (int i = 0; i < whole4; i += 4)
        {
            const __m128 a = _mm_loadu_ps (wetPairs + 2 * i), b = _mm_loadu_ps (wetPairs + 2 * i + 4);
            const __m128 wL = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 wR = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 mid = _mm_mul_ps (half, _mm_add_ps (wL, wR));
            const __m128 side = _mm_mul_ps (_mm_mul_ps (half, _mm_sub_ps (wL, wR)), _mm_loadu_ps (widthRun + i));
            const __m128 m = _mm_loadu_ps (mixRun + i);
            const __m128 dry = _mm_cmpeq_ps (m, zero);  // at mix 0 the input passes untouched, bit for bit
            const __m128 keep = _mm_sub_ps (one, m);
            const __m128 xL = _mm_loadu_ps (left + i);
            const __m128 outL = _mm_add_ps (_mm_mul_ps (xL, keep), _mm_mul_ps (_mm_add_ps (mid, side), m));
            _mm_storeu_ps (left + i, _mm_or_ps (_mm_and_ps (dry, xL), _mm_andnot_ps (dry, outL)));
            if (stereo)
            {
                const __m128 xR = _mm_loadu_ps (right + i);
                const __m128 outR = _mm_add_ps (_mm_mul_ps (xR, keep), _mm_mul_ps (_mm_sub_ps (mid, side), m));
                _mm_storeu_ps (right + i, _mm_or_ps (_mm_and_ps (dry, xR), _mm_andnot_ps (dry, outR)));
            }
        }
        for (int i = whole4; i < n; ++i)
        {
            const float wL = wetPairs[2 * i], wR = wetPairs[2 * i + 1];
            const float mid = 0.5f * (wL + wR);
            const float side = 0.5f * (wL - wR) * widthRun[i];
            const float m = mixRun[i];
            const float xL = left[i];
            left[i] = m == 0.0f ? xL : xL * (1.0f - m) + (mid + side) * m;
            if (stereo)
            {
                const float xR = right[i];
                right[i] = m == 0.0f ? xR : xR * (1.0f - m) + (mid - side) * m;
            }
        }
    }
}
