#include "modules/dynamics/DynamicsDsp.h"

#include "modules/dynamics/TimeConstant.h"

#include <cmath>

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
        line.assign ((size_t) n, 0.0f);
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
    dryWrite = 0;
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

    float grMax = 0.0f, stageGrMax = 0.0f, outPeak = 0.0f;
    bool stageActive = false;
    const bool limiter = stageIndex == Press::OutputStage::limiterStage;
    const bool multi = mode == Multi;
    float* dl = dryLine[0].data();
    float* dr = dryLine[1].data();

    for (int i = 0; i < n; ++i)
    {
        float xL = left[i];
        float xR = stereo ? right[i] : 0.0f;
        if (! std::isfinite (xL))
            xL = 0.0f;
        if (! std::isfinite (xR))
            xR = 0.0f;

        // Dry path, delayed like the stage so the parallel mix stays aligned.
        dl[dryWrite] = xL;
        dr[dryWrite] = xR;
        int read = dryWrite - dryDelay;
        if (read < 0)
            read += dryLength;
        const float dryL = dl[read], dryR = dr[read];
        if (++dryWrite == dryLength)
            dryWrite = 0;

        const float m = makeupGain.getNextValue();
        const float s = stageGain.getNextValue();
        const float w = mixAmount.getNextValue();
        const float depth = depthAmount.getNextValue();

        float wetL, wetR, compressorGr;
        if (multi)
        {
            wetL = bands.process (0, xL, depth);
            wetR = stereo ? bands.process (1, xR, depth) : 0.0f;
            compressorGr = bands.reductionDb();
        }
        else
        {
            const float power = stereo ? 0.5f * (xL * xL + xR * xR) : xL * xL;
            const float g = compressor.process (power, cs);
            wetL = xL * g;
            wetR = xR * g;
            compressorGr = compressor.reductionDb();
        }

        const float drive = m * s;
        const float yL = wetL * drive, yR = wetR * drive;

        float zL, zR, stageGr = 0.0f;
        if (limiter)
        {
            const float g = stage.limit (yL, yR, stereo, sb, zL, zR);
            if (g < 0.9999f)
            {
                stageGr = -Press::FastDecibels::fromAmplitude (std::max (g, 1.0e-12f));
                stageActive = stageActive || stageGr > 0.35f;
            }
        }
        else
        {
            zL = Press::OutputStage::clip (yL, sb);
            zR = stereo ? Press::OutputStage::clip (yR, sb) : 0.0f;
            const float peakIn = stereo ? std::max (std::abs (yL), std::abs (yR)) : std::abs (yL);
            const float peakOut = stereo ? std::max (std::abs (zL), std::abs (zR)) : std::abs (zL);
            if (peakOut + 1.0e-5f < peakIn)
            {
                stageActive = true;
                stageGr = std::max (Press::FastDecibels::fromAmplitude (peakIn / std::max (peakOut, 1.0e-7f)), -100.0f);
            }
        }

        const float outL = zL * w + dryL * (1.0f - w);
        left[i] = outL;
        float peak = std::abs (outL);
        if (stereo)
        {
            const float outR = zR * w + dryR * (1.0f - w);
            right[i] = outR;
            peak = std::max (peak, std::abs (outR));
        }

        grMax = std::max (grMax, compressorGr + stageGr);
        stageGrMax = std::max (stageGrMax, stageGr);
        outPeak = std::max (outPeak, peak);
    }

    meters.gr.set (grMax);
    meters.stageGr.set (stageGrMax);
    meters.out.set (outPeak);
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
    meters.blocks.set (meters.blocks.get() + 1u);
}
