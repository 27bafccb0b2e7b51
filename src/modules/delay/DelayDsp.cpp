#include "modules/delay/DelayDsp.h"

#include "modules/common/Finite.h"
#include "modules/common/NoteDivisions.h"

#include <cmath>

namespace
{

// Limits with bounds that can never cross, whatever the sample rate did to them.
float limit (float x, float lo, float hi) noexcept
{
    if (lo > hi)
        lo = hi;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Anything that is not a number is kept out of the loop as silence.
float sane (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

double DelayDsp::echoTimeMs (const Params& params, double bpm) noexcept
{
    if (params.sync && bpm > 0.0 && std::isfinite (bpm))
        return (double) NoteDivisions::beatsAt (params.division) * 60000.0 / bpm;
    return (double) Dsp::finiteOr (params.timeMs, 375.0f);
}

double DelayDsp::tailSeconds (const Params& p, double bpm) noexcept
{
    if (! (p.mix > 0.001f))
        return 0.0;
    const double t = echoTimeMs (p, bpm) * 0.001;
    if (p.feedback < 0.01f)
        return t;
    double repeats = std::min (-60.0 / (20.0 * std::log10 (std::max ((double) p.feedback, 0.01))), 60.0);
    if (p.pingPong)
        repeats *= 2.0;
    return std::min (t * repeats, 30.0);
}

void DelayDsp::prepare (const juce::dsp::ProcessSpec& spec)
{
    fs = (spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate)) ? spec.sampleRate : 48000.0;
    maxDelay = (float) (maxSeconds * fs);

    line.prepare ((int) (maxSeconds * fs) + 4);
    highCut.reset();
    lowCut.reset();

    delaySamples.reset (fs, 0.15);
    delaySamples.setCurrentAndTargetValue ((float) (0.375 * fs));
    mix.reset (fs, 0.02);
    feedback.reset (fs, 0.05);
    offsetSamples.reset (fs, 0.15);
    offsetSamples.setCurrentAndTargetValue (0.0f);
    width.reset (fs, 0.05);
    width.setCurrentAndTargetValue (1.0f);
    duck.reset (fs, 0.05);
    duck.setCurrentAndTargetValue (0.0f);
    diffusion.reset (fs, 0.08);
    diffusion.setCurrentAndTargetValue (0.0f);

    attack = (float) (1.0 - std::exp (-1.0 / (0.008 * fs)));
    release = (float) (1.0 - std::exp (-1.0 / (0.25 * fs)));
    envelope = 0.0f;

    for (int k = 0; k < 4; ++k)
        diffusers[(size_t) k].prepare ((int) (diffuserLen[k] * fs / 48000.0));
    diffusing = false;
}

void DelayDsp::reset() noexcept
{
    line.clear();
    highCut.reset();
    lowCut.reset();
    clearDiffusers();
    envelope = 0.0f;
}

void DelayDsp::clearDiffusers() noexcept
{
    for (auto& d : diffusers)
        d.clear();
}

void DelayDsp::process (juce::AudioBuffer<float>& buffer, const Params& params, double bpm) noexcept
{
    resetDone = false;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // A target equal to the running one leaves a glide undisturbed, so a steady tempo never
    // restarts it.
    const double wanted = echoTimeMs (params, bpm) * 0.001 * fs;
    delaySamples.setTargetValue ((float) juce::jlimit (1.0, (double) maxDelay, wanted));
    mix.setTargetValue (limit (Dsp::finiteOr (params.mix, 0.0f), 0.0f, 1.0f));
    feedback.setTargetValue (limit (Dsp::finiteOr (params.feedback, 0.0f), 0.0f, maxFeedback));
    // Each side moves by half the offset, in opposite directions.
    offsetSamples.setTargetValue (limit (Dsp::finiteOr (params.offset, 0.0f), -50.0f, 50.0f) * (float) (0.0005 * fs));
    width.setTargetValue (limit (Dsp::finiteOr (params.width, 1.0f), 0.0f, 2.0f));
    duck.setTargetValue (limit (Dsp::finiteOr (params.duck, 0.0f), 0.0f, 1.0f));
    diffusion.setTargetValue (limit (Dsp::finiteOr (params.diffusion, 0.0f), 0.0f, 1.0f));

    // Diffusers left idle hold whatever they last saw; switching back on must not replay it.
    const bool nowDiffusing = diffusion.getTargetValue() > 0.0f || diffusion.getCurrentValue() > 0.0f;
    if (nowDiffusing && ! diffusing)
        clearDiffusers();
    diffusing = nowDiffusing;

    const float top = (float) maxLoopCutoff (fs);
    highCut.setCutoff (limit (limit (Dsp::finiteOr (params.highCut, 20000.0f), 200.0f, 20000.0f), 0.0f, top), fs);
    lowCut.setCutoff (limit (limit (Dsp::finiteOr (params.lowCut, 20.0f), 20.0f, 2000.0f), 0.0f, top), fs);

    line.markWritten();

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // Most blocks have nothing gliding; they take a loop with every setting held in registers.
    // (A mono buffer never uses the width, so its glide waits until there is a second side.)
    const bool steady = ! (delaySamples.isSmoothing() || mix.isSmoothing() || feedback.isSmoothing()
                           || offsetSamples.isSmoothing() || (right != nullptr && width.isSmoothing())
                           || duck.isSmoothing() || diffusion.isSmoothing());
    if (steady)
        dispatch<true> (left, right, numSamples, params.pingPong);
    else
        dispatch<false> (left, right, numSamples, params.pingPong);
}

template <bool steady>
void DelayDsp::dispatch (float* left, float* right, int numSamples, bool pingPong) noexcept
{
    if (right == nullptr)
    {
        diffusing ? run<false, false, true, steady> (left, nullptr, numSamples)
                  : run<false, false, false, steady> (left, nullptr, numSamples);
        return;
    }
    if constexpr (steady)
    {
        if (pingPong)
            diffusing ? runSteadyStereo<true, true> (left, right, numSamples)
                      : runSteadyStereo<true, false> (left, right, numSamples);
        else
            diffusing ? runSteadyStereo<false, true> (left, right, numSamples)
                      : runSteadyStereo<false, false> (left, right, numSamples);
        return;
    }
    if (pingPong)
        diffusing ? run<true, true, true, steady> (left, right, numSamples)
                  : run<true, true, false, steady> (left, right, numSamples);
    else
        diffusing ? run<true, false, true, steady> (left, right, numSamples)
                  : run<true, false, false, steady> (left, right, numSamples);
}

template <bool stereo, bool pingPong, bool diffuse, bool steady>
void DelayDsp::run (float* left, float* right, int numSamples) noexcept
{
    const float atk = attack, rel = release, top = maxDelay;
    float env = envelope;
    // Working copies: the filter states then stay in registers instead of being reloaded after
    // every store into the line, which the compiler must otherwise assume could overwrite them.
    Relay::LoopFilter hc = highCut, lc = lowCut;

    // Held values for a block without glides (targets equal the current values then).
    const float dHeld = delaySamples.getTargetValue(), mHeld = mix.getTargetValue(),
                fbHeld = feedback.getTargetValue(), oHeld = offsetSamples.getTargetValue(),
                wHeld = width.getTargetValue(), duckHeld = duck.getTargetValue(),
                diffHeld = diffusion.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = sane (left[i]);
        const float inR = stereo ? sane (right[i]) : 0.0f;

        const float peak = stereo ? juce::jmax (std::abs (inL), std::abs (inR)) : std::abs (inL);
        env += (peak - env) * (peak > env ? atk : rel);

        const float d = (steady ? dHeld : delaySamples.getNextValue());
        const float m = (steady ? mHeld : mix.getNextValue());
        const float fb = (steady ? fbHeld : feedback.getNextValue());
        const float o = (steady ? oHeld : offsetSamples.getNextValue());

        float wL = lc.highpass (0, hc.lowpass (0, line.read (0, limit (d - o, 1.0f, top))));
        float wR = 0.0f;
        if constexpr (stereo)
            wR = lc.highpass (1, hc.lowpass (1, line.read (1, limit (d + o, 1.0f, top))));

        if constexpr (diffuse)
        {
            const float amount = (steady ? diffHeld : diffusion.getNextValue());
            float xL = wL, xR = wR;
            for (auto& stage : diffusers)
                stage.process (xL, xR);
            wL += amount * (xL - wL);
            if constexpr (stereo)
                wR += amount * (xR - wR);
        }

        // The loop is fed before ducking, so ducking never shortens the tail. In ping-pong the
        // input enters on the left only, each left repeat is copied across unscaled and only
        // the return to the left is scaled, so the level falls once per left-right pair.
        if constexpr (pingPong)
        {
            line.write (0, (inL + inR) * 0.5f + fb * wR);
            line.write (1, wL);
        }
        else
        {
            line.write (0, inL + fb * wL);
            if constexpr (stereo)
                line.write (1, inR + fb * wR);
        }
        line.advance();

        const float gD = 1.0f - juce::jmin (4.0f * env, 1.0f) * (steady ? duckHeld : duck.getNextValue());
        wL *= gD;
        wR *= gD;

        if constexpr (stereo)
        {
            const float wd = (steady ? wHeld : width.getNextValue());
            if (wd != 1.0f)
            {
                const float mid = (wL + wR) * 0.5f;
                const float side = (wL - wR) * 0.5f * wd;
                wL = mid + side;
                wR = mid - side;
            }
        }

        // At mix 0 the input is handed back untouched (not even -0 becomes +0).
        if (m != 0.0f)
        {
            left[i] = left[i] * (1.0f - m) + wL * m;
            if constexpr (stereo)
                right[i] = right[i] * (1.0f - m) + wR * m;
        }
    }

    envelope = env;
    highCut = hc;
    lowCut = lc;
}


// A stereo block with nothing gliding, in runs no longer than the shorter delay: every sample a
// run reads was written before it, so each stage can sweep the whole run on its own (the inputs,
// the envelope, the reads, the recursive filters, the writes, then duck, width and mix) with the
// same operations per sample as the one-sample loop above, in the same order, so the same bits.
template <bool pingPong, bool diffuse>
void DelayDsp::runSteadyStereo (float* left, float* right, int numSamples) noexcept
{
    constexpr int maxRun = 64;
    const float atk = attack, rel = release, top = maxDelay;
    float env = envelope;
    Relay::LoopFilter hc = highCut, lc = lowCut;

    const float d = delaySamples.getTargetValue(), m = mix.getTargetValue(), fb = feedback.getTargetValue(),
                o = offsetSamples.getTargetValue(), wd = width.getTargetValue(), duckHeld = duck.getTargetValue(),
                amount = diffusion.getTargetValue();
    const float dl = limit (d - o, 1.0f, top), dr = limit (d + o, 1.0f, top);
    const int shortest = (int) juce::jmin ((std::uint32_t) dl, (std::uint32_t) dr);
    const int runLength = juce::jmax (1, juce::jmin (maxRun, shortest));

    // Ducking by 0 multiplies by exactly 1 (the envelope is finite and not negative); a width of
    // 1 and a mix of 0 leave their signals alone. The envelope still follows the input: it is
    // state a later block with ducking depends on.
    const bool ducking = duckHeld != 0.0f, widening = wd != 1.0f, mixing = m != 0.0f;
    const float dry = 1.0f - m;

    alignas (16) float inL[maxRun], inR[maxRun], wL[maxRun], wR[maxRun], gain[maxRun], toL[maxRun], toR[maxRun];

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = juce::jmin (runLength, numSamples - start);
        float* const outL = left + start;
        float* const outR = right + start;

        for (int i = 0; i < n; ++i)
        {
            inL[i] = sane (outL[i]);
            inR[i] = sane (outR[i]);
        }

        line.readRun (0, dl, n, wL);
        line.readRun (1, dr, n, wR);

        // The loop filters and the envelope are recursions that do not depend on each other: in
        // one loop the processor works on both at once instead of waiting on each in turn.
        // Both channels of each filter share one register (the same operations lane by lane).
        auto hcState = hc.loadStereo(), lcState = lc.loadStereo();
        for (int i = 0; i < n; ++i)
        {
            const float peak = juce::jmax (std::abs (inL[i]), std::abs (inR[i]));
            env += (peak - env) * (peak > env ? atk : rel);
            if (ducking)
                gain[i] = 1.0f - juce::jmin (4.0f * env, 1.0f) * duckHeld;

            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (wL + i), _mm_load_ss (wR + i));
            __m128 y = lc.highpass (lcState, hc.lowpass (hcState, x));
            if constexpr (diffuse)
            {
                __m128 smeared = y;
                for (auto& stage : diffusers)
                    smeared = stage.process (smeared);
                y = _mm_add_ps (y, _mm_mul_ps (_mm_set1_ps (amount), _mm_sub_ps (smeared, y)));
            }
            wL[i] = _mm_cvtss_f32 (y);
            wR[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        hc.storeStereo (hcState);
        lc.storeStereo (lcState);

        if constexpr (pingPong)
        {
            for (int i = 0; i < n; ++i)
                toL[i] = (inL[i] + inR[i]) * 0.5f + fb * wR[i];
            line.writeRun (toL, wL, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                toL[i] = inL[i] + fb * wL[i];
                toR[i] = inR[i] + fb * wR[i];
            }
            line.writeRun (toL, toR, n);
        }

        if (! mixing)
            continue;

        if (ducking)
            for (int i = 0; i < n; ++i)
            {
                wL[i] *= gain[i];
                wR[i] *= gain[i];
            }

        if (widening)
            for (int i = 0; i < n; ++i)
            {
                const float mid = (wL[i] + wR[i]) * 0.5f;
                const float side = (wL[i] - wR[i]) * 0.5f * wd;
                wL[i] = mid + side;
                wR[i] = mid - side;
            }

        for (int i = 0; i < n; ++i)
        {
            outL[i] = outL[i] * dry + wL[i] * m;
            outR[i] = outR[i] * dry + wR[i] * m;
        }
    }

    envelope = env;
    highCut = hc;
    lowCut = lc;
}
