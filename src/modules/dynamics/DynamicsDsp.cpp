/*
 * Runs the dynamics slot block by block. process() turns the parameters into per-mode compressor
 * settings, then cuts the block into runs of at most maxRun samples. Each run goes through the
 * same steps: the input is stored in the dry lines, gain comes from the single-band or multiband
 * compressor, then makeup and stage drive, then the limiter or clipper, and the result is mixed
 * against the dry input delayed by the stage's latency. Meters are published once per block.
 * passOver() and the aligned-input path feed the same alignment history. prepare() must run before
 * process(), and it resets all signal memory.
 */
#include "modules/dynamics/DynamicsDsp.h"

#include "modules/dynamics/TimeConstant.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// The next n values of a linear ramp, exactly as n calls of getNextValue() give them. Returns
// whether the ramp was moving.
bool fillSmoothed (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& v, float* out, int n) noexcept
{
    // A resting ramp gives its target in every slot and is not advanced. A caller may pass n = 0
    // just to learn whether the ramp moves.
    if (! v.isSmoothing())
    {
        std::fill (out, out + n, v.getTargetValue());
        return false;
    }
    // Each call advances the ramp by n steps, so each ramp is filled at most once per run to stay
    // in step with the audio.
    for (int i = 0; i < n; ++i)
        out[i] = v.getNextValue();
    return true;
}
// The largest reduction in dB among a run's gains (padded to whole vectors with 1), as the
// meters count it sample by sample: -20 log10 g where g < 0.9999, else 0. The decibels grow as
// the gain falls, so the largest lies with the smallest gain; only the gains within 1e-4 of it
// (0.0009 dB, some hundred times the conversion's error) are converted and compared.
float largestReduction (const float* gain, int vectors) noexcept
{
    using namespace Press::Lanes;
    // Starting at 1 matches the padding, so padded lanes never become the minimum.
    F4 lo = splat (1.0f);
    for (int v = 0; v < vectors; ++v)
        lo = min (lo, load (gain + v * width));
    float least = lane (lo, 0);
    for (int k = 1; k < width; ++k)
        least = std::min (least, lane (lo, k));
    // Written as a negated comparison, so a NaN minimum also yields 0 rather than a NaN reading.
    if (! (least < 0.9999f))
        return 0.0f;
    // Example: least 0.5 gives edge 0.50005. Vectors with every lane above that are skipped
    // without any log conversion.
    const F4 edge = splat (least * 1.0001f);
    F4 top = splat (0.0f);
    for (int v = 0; v < vectors; ++v)
    {
        const F4 g = load (gain + v * width);
        // Lanes at or above 0.9999 count as 0. The floor of 1e-12 keeps a zero gain from producing
        // an infinite reduction.
        if (anyTrue (g <= edge))
            top = max (top, select (g < 0.9999f, -fromAmplitude (max (g, splat (1.0e-12f))), splat (0.0f)));
    }
    return horizontalMax (top);
}
} // namespace

// Fixed choices per mode. Drum uses the user's ratio and knee (floored at 1 and 0) with a 5 ms
// detector. Vocal forces ratio 3, knee 16, attack 10 ms and auto release. Multi sets ratio 1 so
// the single-band curve stays flat.
DynamicsDsp::ModeSettings DynamicsDsp::modeSettings (const Params& p) noexcept
{
    ModeSettings s;
    switch (modeOf (p))
    {
        case Drum:
            s.ratio = std::max (p.ratio, 1.0f);
            s.knee = std::max (p.knee, 0.0f);
            s.attackMs = p.attack;
            s.releaseMs = p.release;
            s.detectorMs = 5.0f;
            s.autoRelease = false;
            break;
        case Glue:
            // Three-way pick on glueRatio: below 1 gives 2:1, exactly 1 gives 4:1, above 1 gives
            // 10:1 (for example 0 → 2, 1 → 4, 2 → 10).
            s.ratio = p.glueRatio < 1.0f ? 2.0f : (p.glueRatio == 1.0f ? 4.0f : 10.0f);
            s.knee = 10.0f;
            s.attackMs = p.attack;
            s.releaseMs = p.release;
            s.fastReleaseMs = 100.0f;
            s.slowReleaseMs = 1200.0f;
            s.detectorMs = 10.0f;
            s.autoRelease = p.autoRelease;
            break;
        case Vocal:
            s.ratio = 3.0f;
            s.knee = 16.0f;
            s.attackMs = 10.0f;
            s.releaseMs = p.release;
            s.fastReleaseMs = 60.0f;
            s.slowReleaseMs = 2500.0f;
            s.detectorMs = 20.0f;
            s.autoRelease = true;
            break;
        default:  // Multi: the band section does the work
            s.ratio = 1.0f;
            s.knee = 0.0f;
            s.attackMs = p.attack;
            s.releaseMs = p.release;
            s.fastReleaseMs = 100.0f;
            s.slowReleaseMs = 1200.0f;
            s.detectorMs = 10.0f;
            s.autoRelease = false;
            break;
    }
    return s;
}

// Zero unless auto gain is on and the mode is single band. Otherwise it is the static curve at (-6
// dB minus threshold) with the mode's ratio and knee, kept within 0..24 dB. For example, a
// threshold of -20 evaluates the curve at 14.
float DynamicsDsp::autoGainDb (const Params& p) noexcept
{
    if (! p.autoGain || modeOf (p) == Multi)
        return 0.0f;
    const auto s = modeSettings (p);
    return juce::jlimit (0.0f, 24.0f, staticCurve (-6.0f - p.threshold, s.ratio, s.knee));
}

void DynamicsDsp::prepare (double sampleRate)
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    stage.prepare (sampleRate);
    // The stage's look-ahead sizes the dry lines and the alignment. The dry lines keep n - 1
    // earlier samples, so the dry delay used later can be at most dryLength - 1.
    const int n = stage.lookahead();
    dryLength = n;
    for (auto& line : dryLine)
        line.prepare (n - 1, maxRun, 0.0f);
    alignment.prepare (n);

    // Glide lengths are 50 ms for makeup and depth and 20 ms for stage drive and mix: 2400 and 960
    // steps at 48 kHz. Setting current and target together afterwards makes the first block start
    // without a glide.
    makeupGain.reset ((int) std::floor (0.05 * fs));
    stageGain.reset ((int) std::floor (0.02 * fs));
    mixAmount.reset ((int) std::floor (0.02 * fs));
    depthAmount.reset ((int) std::floor (0.05 * fs));
    makeupGain.setCurrentAndTargetValue (1.0f);
    stageGain.setCurrentAndTargetValue (1.0f);
    mixAmount.setCurrentAndTargetValue (1.0f);
    depthAmount.setCurrentAndTargetValue (0.0f);

    bands.prepare (fs);
    // Reset comes last so every section clears its memory at the new rate.
    reset();
}

void DynamicsDsp::clearMeters() noexcept
{
    meters.gr.set (0.0f);
    meters.stageGr.set (0.0f);
    meters.out.set (0.0f);
    meters.stageOn.set (false);
    for (auto& m : meters.bands)
        m.set (0.0f);
    meters.bandPeak.set (0.0f);
}

void DynamicsDsp::reset() noexcept
{
    // Clears every section's signal memory and the dry lines, then zeroes the meters so a reset
    // module shows no reduction.
    compressor.reset();
    bands.reset();
    stage.reset();
    for (auto& line : dryLine)
        line.clear (0.0f);
    clearMeters();
    // The chain alignment is not signal memory of the module: it keeps following the slot's
    // input so a passed-over module still delays the chain without a gap.
}

// Handles at most two channels. An empty buffer returns without touching the history.
void DynamicsDsp::passOver (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept
{
    const int chans = juce::jmin (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (chans == 0 || n == 0)
        return;
    // With no latency to match, the block is only recorded, so a later delay has continuous
    // history behind it.
    if (delaySamples <= 0)
    {
        alignment.push (buffer.getArrayOfReadPointers(), chans, n);
        return;
    }
    auto* const* io = buffer.getArrayOfWritePointers();
    alignment.delay (io, io, chans, n, delaySamples);
}

void DynamicsDsp::process (juce::AudioBuffer<float>& buffer, const Params& p,
                           juce::AudioBuffer<float>* alignedInput) noexcept
{
    // Only the first two channels are processed. Any further channels are left as they are.
    const int chans = juce::jmin (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (chans == 0 || n == 0)
        return;
    const bool stereo = chans == 2;

    const int newMode = modeOf (p);
    const int newStage = stageOf (p);
    const auto ms = modeSettings (p);

    Press::SingleBandCompressor::Settings cs;
    cs.threshold = p.threshold;
    cs.ratio = ms.ratio;
    cs.knee = ms.knee;
    cs.attack = Press::timeConstant (ms.attackMs, fs);
    cs.release = Press::timeConstant (ms.releaseMs, fs);
    cs.fastRelease = Press::timeConstant (ms.fastReleaseMs, fs);
    cs.slowRelease = Press::timeConstant (ms.slowReleaseMs, fs);
    // One-pole detector coefficient. Example: 10 ms at 48 kHz gives exp(-1/480) ≈ 0.99792.
    cs.detector = (float) std::exp (-1.0 / (ms.detectorMs * 0.001 * fs));
    cs.autoRelease = ms.autoRelease;

    resetDone = false;

    // Changing the output stage discards the old stage's memory.
    if (newStage != stageIndex)
    {
        stage.reset();
        stageIndex = newStage;
    }
    // Only a switch into or out of Multi clears a section. Moving between Drum, Glue and Vocal
    // keeps the compressor's envelope running.
    if (newMode != mode)
    {
        if (newMode == Multi)
            bands.reset();
        else if (mode == Multi)
            compressor.reset();
        mode = newMode;
    }

    Press::MultibandCompressor::Settings mb;
    mb.lowHz = p.mbLowHz;
    mb.highHz = p.mbHighHz;
    mb.attackMs = p.attack;
    mb.releaseMs = p.release;
    mb.upPercent = p.mbUp;
    mb.downPercent = p.mbDown;
    // The bands are updated every block, even outside Multi, so their settings are current when
    // Multi is chosen.
    bands.update (mb, fs);

    makeupGain.setTargetValue (Press::gainFromDb (autoGainDb (p) + p.makeup));
    stageGain.setTargetValue (Press::gainFromDb (p.stageInput));
    mixAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, p.mix));
    depthAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, p.depth));

    const auto sb = Press::OutputStage::makeBlock (p.ceiling, p.clipSoft, Press::timeConstant (p.limRelease, fs));
    // The dry signal is delayed by the stage's latency, clamped to the history the dry lines hold
    // in front of each run.
    const int dryDelay = juce::jmin (latencyFor (stageIndex), dryLength - 1);

    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // The alignment reads left and right before anything is processed, so it always stores the
    // unprocessed input.
    if (alignedInput != nullptr)
    {
        const int ac = juce::jmin (chans, alignedInput->getNumChannels());
        const int an = juce::jmin (n, alignedInput->getNumSamples());
        float* out[2] = { ac > 0 ? alignedInput->getWritePointer (0) : nullptr,
                          ac > 1 ? alignedInput->getWritePointer (1) : nullptr };
        const float* in[2] = { left, right };
        // Only a caller buffer matching both channels and length receives the delayed input.
        // Otherwise the block is still pushed so the history has no gap.
        if (ac == chans && an == n)
            alignment.delay (in, out, chans, n, dryDelay);
        else
            alignment.push (in, chans, n);
    }
    else
    {
        const float* in[2] = { left, right };
        alignment.push (in, chans, n);
    }

    using namespace Press::Lanes;
    const bool limiter = stageIndex == Press::OutputStage::limiterStage;
    const bool multi = mode == Multi;
    float* const yL = work.yL.data();
    float* const yR = work.yR.data();
    float* const zL = work.zL.data();
    float* const zR = work.zR.data();
    float* const gain = work.gain.data();
    float* const compGr = work.compGr.data();
    float* const stageGr = work.stageGr.data();

    F4 grMax = splat (0.0f), stageGrMax = splat (0.0f), outPeak = splat (0.0f);
    bool stageActive = false;

    // Example: a block of 2.5 × maxRun samples runs as two full runs and one half run.
    for (int start = 0; start < n; start += maxRun)
    {
        const int len = std::min (maxRun, n - start);
        const int vectors = vectorsFor (len);
        float* L = left + start;
        float* R = stereo ? right + start : nullptr;

        // Inputs (anything not finite counts as silence), straight into the dry path's line,
        // where the N - 1 samples before the run lie in front of it.
        float* const xL = dryLine[0].run();
        float* const xR = dryLine[1].run();
        // With four lanes, len 10 gives whole 8 and a partial vector of 2 samples.
        const int whole = len - len % width;
        for (int i = 0; i < whole; i += width)
        {
            store (xL + i, finiteOrZero (load (L + i)));
            store (xR + i, stereo ? finiteOrZero (load (R + i)) : splat (0.0f));
        }
        if (whole < len)  // the last, partial vector, its lanes past the run silent
        {
            // Zeroed staging arrays let a full vector be loaded without reading past the buffer.
            float tailL[width] = {}, tailR[width] = {};
            for (int i = whole; i < len; ++i)
            {
                tailL[i - whole] = L[i];
                tailR[i - whole] = stereo ? R[i] : 0.0f;
            }
            store (xL + whole, finiteOrZero (load (tailL)));
            store (xR + whole, finiteOrZero (load (tailR)));
        }
        // Points back into the line, where the dryDelay samples before the run still lie.
        const float* dryL = xL - dryDelay;
        const float* dryR = xR - dryDelay;

        // Smoothed controls, written out only while they glide (a resting one is read as its
        // value in every lane). Depth glides in every mode, so Multi finds it where it would be.
        const bool driveMoving = makeupGain.isSmoothing() || stageGain.isSmoothing();
        if (driveMoving)
        {
            fillSmoothed (makeupGain, work.makeup.data(), len);
            fillSmoothed (stageGain, work.stage.data(), len);
        }
        // A resting mix ramp writes nothing and returns false.
        const bool mixMoving = fillSmoothed (mixAmount, work.mix.data(), mixAmount.isSmoothing() ? len : 0);
        // In Multi, processRun reads depth per sample, so the array is filled even when depth
        // rests.
        if (multi || depthAmount.isSmoothing())
            fillSmoothed (depthAmount, work.depth.data(), len);
        // A resting but non-unity makeup or drive still has to be multiplied in.
        const bool driven = driveMoving || makeupGain.getTargetValue() != 1.0f || stageGain.getTargetValue() != 1.0f;

        // The stage's input: the compressor's output times makeup and stage drive, written where
        // the stage reads it (the limiter's delay line, or the work arrays for the clipper).
        float* const sL = limiter ? stage.limiterInput (0) : yL;
        float* const sR = limiter ? stage.limiterInput (1) : yR;
        const float* wetL = xL;  // a compressor that did nothing leaves the input as it is
        const float* wetR = xR;
        bool envelopePending = false;  // a resting compressor's detector, left to the limiter's loop
        if (multi)
        {
            bands.processRun (xL, xR, stereo, work.depth.data(), sL, sR, compGr, len);
            wetL = sL;
            wetR = sR;
        }
        else
        {
            float* power = work.power.data();
            for (int v = 0; v < vectors; ++v)
            {
                const F4 l = load (xL + v * width);
                const F4 r = load (xR + v * width);
                // Stereo power is the mean of both squares, for example l = r = 0.5 gives 0.25.
                // Mono uses the square alone.
                store (power + v * width, stereo ? 0.5f * (l * l + r * r) : l * l);
            }
            // Under the limiter, a compressor that rests for the whole run skips its own pass. Its
            // detector is stepped inside the limiter loop at 799 instead.
            if (limiter && compressor.restsThrough (power, len, cs))
            {
                std::fill (compGr, compGr + len, 0.0f);
                envelopePending = true;
            }
            else if (compressor.processRun (power, gain, compGr, len, cs))
            {
                for (int v = 0; v < vectors; ++v)
                {
                    const F4 g = load (gain + v * width);
                    store (sL + v * width, load (xL + v * width) * g);
                    store (sR + v * width, load (xR + v * width) * g);
                }
                wetL = sL;
                wetR = sR;
            }
        }
        // Lanes past the run carry zero reduction, so whole-vector reads in the mix loop add
        // nothing.
        for (int i = len; i < vectors * width; ++i)
            compGr[i] = 0.0f;

        // Makeup and stage drive (a product of two unity gains changes nothing).
        if (driven && driveMoving)
        {
            const float* makeup = work.makeup.data();
            const float* drive = work.stage.data();
            for (int v = 0; v < vectors; ++v)
            {
                const F4 d = load (makeup + v * width) * load (drive + v * width);
                store (sL + v * width, load (wetL + v * width) * d);
                store (sR + v * width, load (wetR + v * width) * d);
            }
        }
        else if (driven)
        {
            const F4 d = splat (makeupGain.getTargetValue()) * splat (stageGain.getTargetValue());
            for (int v = 0; v < vectors; ++v)
            {
                store (sL + v * width, load (wetL + v * width) * d);
                store (sR + v * width, load (wetR + v * width) * d);
            }
        }
        else if (wetL != sL)
        {
            std::memcpy (sL, wetL, sizeof (float) * (size_t) (vectors * width));
            std::memcpy (sR, wetR, sizeof (float) * (size_t) (vectors * width));
        }

        // Output stage.
        bool perSampleGr = true;  // the mix loop takes the meters' reductions sample by sample
        const float* outStageL = zL;
        const float* outStageR = zR;
        if (limiter)
        {
            // The envelope starts from the compressor's value, is stepped once per sample's power
            // inside the limiter, and is stored back afterwards.
            float e = compressor.envelopeValue();
            const float* power = work.power.data();
            const auto limited = envelopePending
                                     ? stage.limitRun (stereo, sb, zL, zR, gain, len, [&] (int i)
                                                       { e = Press::SingleBandCompressor::envelopeStep (e, power[i], cs); })
                                     : stage.limitRun (stereo, sb, zL, zR, gain, len);
            if (envelopePending)
                compressor.setEnvelope (e);
            outStageL = limited.left;
            outStageR = limited.right;
            if (envelopePending)
            {
                // The compressor rested (its reduction is 0 throughout), so the block's meters
                // take nothing from the run but its largest stage reduction.
                perSampleGr = false;
                if (limited.working)
                {
                    // One number per run replaces per-sample arrays, because the compressor added
                    // no reduction. 0.35 dB is the threshold for showing the stage as active.
                    const float top = largestReduction (gain, vectors);
                    grMax = max (grMax, splat (top));
                    stageGrMax = max (stageGrMax, splat (top));
                    stageActive = stageActive || top > 0.35f;
                }
            }
            else if (limited.working)
            {
                I4 active = I4 {};
                for (int v = 0; v < vectors; ++v)
                {
                    const F4 g = load (gain + v * width);
                    // The same conversion as largestReduction, kept per sample so the mix loop can
                    // add the compressor's share.
                    const F4 gr = select (g < 0.9999f, -fromAmplitude (max (g, splat (1.0e-12f))), splat (0.0f));
                    store (stageGr + v * width, gr);
                    active |= gr > 0.35f;
                }
                stageActive = stageActive || anyTrue (active);
            }
            else
                std::fill (stageGr, stageGr + vectors * width, 0.0f);
        }
        else
            stageActive = Press::OutputStage::clipRun (sL, sR, stereo, sb, zL, zR, stageGr, len) || stageActive;
        for (int i = len; i < vectors * width; ++i)
            stageGr[i] = 0.0f;

        // Parallel mix against the delayed input, and the meters. Whole vectors go straight into
        // the buffer; the last, partial one through the work array.
        const float mixRest[width] = { mixAmount.getTargetValue(), mixAmount.getTargetValue(),
                                       mixAmount.getTargetValue(), mixAmount.getTargetValue() };
        const float* mixAt = mixMoving ? work.mix.data() : mixRest;
        // A stride of 0 reads the same four resting values for every vector.
        const int mixStride = mixMoving ? 1 : 0;
        auto mixRun = [&] (auto stereoTag, auto perSampleTag) __attribute__ ((always_inline))
        {
            constexpr bool withRight = decltype (stereoTag)::value;
            constexpr bool withReductions = decltype (perSampleTag)::value;
            // Four samples from i on into toL/toR; returns their peak.
            auto mixVector = [&] (int i, float* toL, float* toR) __attribute__ ((always_inline))
            {
                const F4 mix = load (mixAt + i * mixStride);
                // Linear crossfade. Example: mix 0.25, wet 1.0, dry 0.2 gives 0.25 + 0.15 = 0.4.
                const F4 oL = load (outStageL + i) * mix + load (dryL + i) * (1.0f - mix);
                store (toL, oL);
                F4 peak = abs (oL);
                if constexpr (withRight)
                {
                    const F4 oR = load (outStageR + i) * mix + load (dryR + i) * (1.0f - mix);
                    store (toR, oR);
                    peak = max (peak, abs (oR));
                }
                if constexpr (withReductions)
                {
                    const F4 sgr = load (stageGr + i);
                    // The total meter adds the compressor's and the stage's reductions sample by
                    // sample.
                    grMax = max (grMax, load (compGr + i) + sgr);
                    stageGrMax = max (stageGrMax, sgr);
                }
                return peak;
            };
            const int whole = len - len % width;
            for (int i = 0; i < whole; i += width)
                outPeak = max (outPeak, mixVector (i, L + i, withRight ? R + i : nullptr));
            if (whole < len)
            {
                // Lanes past the run add nothing to the meters.
                const F4 peak = mixVector (whole, work.outL.data(), work.outR.data());
                // Masks out lanes at or past len, so padding never raises the output peak.
                outPeak = max (outPeak, select (I4 { 0, 1, 2, 3 } + whole < len, peak, splat (0.0f)));
                for (int k = whole; k < len; ++k)
                {
                    L[k] = work.outL[(size_t) (k - whole)];
                    if constexpr (withRight)
                        R[k] = work.outR[(size_t) (k - whole)];
                }
            }
        };
        // Four instantiations keep the stereo and per-sample choices out of the inner loop.
        if (stereo && perSampleGr)
            mixRun (std::true_type {}, std::true_type {});
        else if (stereo)
            mixRun (std::true_type {}, std::false_type {});
        else if (perSampleGr)
            mixRun (std::false_type {}, std::true_type {});
        else
            mixRun (std::false_type {}, std::false_type {});

        // Advancing by len leaves this run's tail in front of the next run, as the dry pointers
        // expect.
        dryLine[0].advance (len);
        dryLine[1].advance (len);
        if (limiter)
            stage.finishRun (len);
    }

    // Each meter takes the largest value across all lanes and runs of the block.
    meters.gr.set (horizontalMax (grMax));
    meters.stageGr.set (horizontalMax (stageGrMax));
    meters.out.set (horizontalMax (outPeak));
    meters.stageOn.set (stageActive);
    // Band meters show band 0's gains. The peak keeps the sign of the largest magnitude, for
    // example gains 2, -3, 1 give -3.
    if (multi)
    {
        float peakBand = 0.0f;
        for (int b = 0; b < 3; ++b)
        {
            const float g = bands.band (0, b).gainCopy;
            meters.bands[(size_t) b].set (g);
            if (std::abs (g) > std::abs (peakBand))
                peakBand = g;
        }
        meters.bandPeak.set (peakBand);
    }
    // Counts processed blocks.
    meters.blocks.set (meters.blocks.get() + 1u);
}
