#include "modules/dynamics/DynamicsDsp.h"

#include "modules/dynamics/TimeConstant.h"

#include <cmath>
#include <cstring>

namespace
{
// The next n values of a linear ramp, exactly as n calls of getNextValue() give them. Returns
// whether the ramp was moving.
bool fillSmoothed (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& v, float* out, int n) noexcept
{
    if (! v.isSmoothing())
    {
        std::fill (out, out + n, v.getTargetValue());
        return false;
    }
    for (int i = 0; i < n; ++i)
        out[i] = v.getNextValue();
    return true;
}
} // namespace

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
    const int n = stage.lookahead();
    dryLength = n;
    for (auto& line : dryLine)
        line.assign ((size_t) (n - 1 + maxRun + Press::Lanes::width), 0.0f);
    alignment.prepare (n);

    makeupGain.reset ((int) std::floor (0.05 * fs));
    stageGain.reset ((int) std::floor (0.02 * fs));
    mixAmount.reset ((int) std::floor (0.02 * fs));
    depthAmount.reset ((int) std::floor (0.05 * fs));
    makeupGain.setCurrentAndTargetValue (1.0f);
    stageGain.setCurrentAndTargetValue (1.0f);
    mixAmount.setCurrentAndTargetValue (1.0f);
    depthAmount.setCurrentAndTargetValue (0.0f);

    bands.prepare (fs);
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
    compressor.reset();
    bands.reset();
    stage.reset();
    for (auto& line : dryLine)
        std::fill (line.begin(), line.end(), 0.0f);
    clearMeters();
    // The chain alignment is not signal memory of the module: it keeps following the slot's
    // input so a passed-over module still delays the chain without a gap.
}

void DynamicsDsp::passOver (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept
{
    const int chans = juce::jmin (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (chans == 0 || n == 0)
        return;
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
    cs.detector = (float) std::exp (-1.0 / (ms.detectorMs * 0.001 * fs));
    cs.autoRelease = ms.autoRelease;

    resetDone = false;

    if (newStage != stageIndex)
    {
        stage.reset();
        stageIndex = newStage;
    }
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
    bands.update (mb, fs);

    makeupGain.setTargetValue (Press::gainFromDb (autoGainDb (p) + p.makeup));
    stageGain.setTargetValue (Press::gainFromDb (p.stageInput));
    mixAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, p.mix));
    depthAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, p.depth));

    const auto sb = Press::OutputStage::makeBlock (p.ceiling, p.clipSoft, Press::timeConstant (p.limRelease, fs));
    const int dryDelay = juce::jmin (latencyFor (stageIndex), dryLength - 1);

    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    if (alignedInput != nullptr)
    {
        const int ac = juce::jmin (chans, alignedInput->getNumChannels());
        const int an = juce::jmin (n, alignedInput->getNumSamples());
        float* out[2] = { ac > 0 ? alignedInput->getWritePointer (0) : nullptr,
                          ac > 1 ? alignedInput->getWritePointer (1) : nullptr };
        const float* in[2] = { left, right };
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
    const int history = dryLength - 1;
    float* dryHistL = dryLine[0].data();
    float* dryHistR = dryLine[1].data();
    float* const xL = work.xL.data();
    float* const xR = work.xR.data();
    float* const yL = work.yL.data();
    float* const yR = work.yR.data();
    float* const zL = work.zL.data();
    float* const zR = work.zR.data();
    float* const gain = work.gain.data();
    float* const compGr = work.compGr.data();
    float* const stageGr = work.stageGr.data();

    F4 grMax = splat (0.0f), stageGrMax = splat (0.0f), outPeak = splat (0.0f);
    bool stageActive = false;

    for (int start = 0; start < n; start += maxRun)
    {
        const int len = std::min (maxRun, n - start);
        const int vectors = vectorsFor (len);
        float* L = left + start;
        float* R = stereo ? right + start : nullptr;

        // Inputs (anything not finite counts as silence), also written into the dry path's
        // history, which holds the last N - 1 inputs in front of the run.
        for (int i = 0; i < len; ++i)
        {
            const float xl = L[i];
            xL[i] = std::isfinite (xl) ? xl : 0.0f;
        }
        if (stereo)
            for (int i = 0; i < len; ++i)
            {
                const float xr = R[i];
                xR[i] = std::isfinite (xr) ? xr : 0.0f;
            }
        else
            std::fill (xR, xR + len, 0.0f);
        for (int i = len; i < vectors * width; ++i)
            xL[i] = xR[i] = 0.0f;
        std::memcpy (dryHistL + history, xL, sizeof (float) * (size_t) len);
        std::memcpy (dryHistR + history, xR, sizeof (float) * (size_t) len);
        // Sample i of the run delayed by dryDelay sits at history + i - dryDelay.
        const float* dryL = dryHistL + history - dryDelay;
        const float* dryR = dryHistR + history - dryDelay;

        // Smoothed controls. Depth glides in every mode, so Multi finds it where it would be.
        const bool driveMoving = fillSmoothed (makeupGain, work.makeup.data(), len) | fillSmoothed (stageGain, work.stage.data(), len);
        fillSmoothed (mixAmount, work.mix.data(), len);
        fillSmoothed (depthAmount, work.depth.data(), len);

        // Compressor: wet signal into yL/yR, its reduction into compGr.
        if (multi)
            bands.processRun (xL, xR, stereo, work.depth.data(), yL, yR, compGr, len);
        else
        {
            for (int v = 0; v < vectors; ++v)
            {
                const F4 l = load (xL + v * width);
                const F4 r = load (xR + v * width);
                store (work.power.data() + v * width, stereo ? 0.5f * (l * l + r * r) : l * l);
            }
            if (compressor.processRun (work.power.data(), gain, compGr, len, cs))
                for (int v = 0; v < vectors; ++v)
                {
                    const F4 g = load (gain + v * width);
                    store (yL + v * width, load (xL + v * width) * g);
                    store (yR + v * width, load (xR + v * width) * g);
                }
            else
            {
                // Every gain of the run is exactly 1.
                std::memcpy (yL, xL, sizeof (float) * (size_t) (vectors * width));
                std::memcpy (yR, xR, sizeof (float) * (size_t) (vectors * width));
            }
        }
        for (int i = len; i < vectors * width; ++i)
            compGr[i] = 0.0f;

        // Makeup and stage drive (a product of two unity gains changes nothing).
        if (driveMoving || makeupGain.getTargetValue() != 1.0f || stageGain.getTargetValue() != 1.0f)
            for (int v = 0; v < vectors; ++v)
            {
                const F4 drive = load (work.makeup.data() + v * width) * load (work.stage.data() + v * width);
                store (yL + v * width, load (yL + v * width) * drive);
                store (yR + v * width, load (yR + v * width) * drive);
            }

        // Output stage.
        if (limiter)
        {
            if (stage.limitRun (yL, yR, stereo, sb, zL, zR, gain, len))
            {
                I4 active = I4 {};
                for (int v = 0; v < vectors; ++v)
                {
                    const F4 g = load (gain + v * width);
                    const I4 reducing = g < 0.9999f;
                    const F4 gr = select (reducing, -fromAmplitude (max (g, splat (1.0e-12f))), splat (0.0f));
                    store (stageGr + v * width, gr);
                    active |= gr > 0.35f;
                }
                stageActive = stageActive || anyTrue (active);
            }
            else
                std::fill (stageGr, stageGr + vectors * width, 0.0f);
        }
        else
            stageActive = Press::OutputStage::clipRun (yL, yR, stereo, sb, zL, zR,
                                                       stageGr, len)
                          || stageActive;
        for (int i = len; i < vectors * width; ++i)
            stageGr[i] = 0.0f;

        // Parallel mix against the delayed input, and the meters.
        for (int v = 0; v < vectors; ++v)
        {
            const int i = v * width;
            const F4 mix = load (work.mix.data() + i);
            const F4 oL = load (zL + i) * mix + load (dryL + i) * (1.0f - mix);
            store (work.outL.data() + i, oL);
            F4 peak = abs (oL);
            if (stereo)
            {
                const F4 oR = load (zR + i) * mix + load (dryR + i) * (1.0f - mix);
                store (work.outR.data() + i, oR);
                peak = max (peak, abs (oR));
            }
            if (i + width > len)  // lanes past the run add nothing to the meters
                peak = select (I4 { 0, 1, 2, 3 } + i < len, peak, splat (0.0f));
            const F4 sgr = load (stageGr + i);
            grMax = max (grMax, load (compGr + i) + sgr);
            stageGrMax = max (stageGrMax, sgr);
            outPeak = max (outPeak, peak);
        }
        std::memcpy (L, work.outL.data(), sizeof (float) * (size_t) len);
        if (stereo)
            std::memcpy (R, work.outR.data(), sizeof (float) * (size_t) len);

        std::memmove (dryHistL, dryHistL + len, sizeof (float) * (size_t) history);
        std::memmove (dryHistR, dryHistR + len, sizeof (float) * (size_t) history);
    }

    meters.gr.set (horizontalMax (grMax));
    meters.stageGr.set (horizontalMax (stageGrMax));
    meters.out.set (horizontalMax (outPeak));
    meters.stageOn.set (stageActive);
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
}
