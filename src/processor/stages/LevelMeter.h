#pragma once

#include <atomic>

// Peak, RMS and correlation of a stereo signal, published as single words for the editor.
class LevelMeter
{
public:
    void prepare (double sampleRate) noexcept;
    void process (const float* left, const float* right, int numSamples) noexcept;

    float leftPeak() const noexcept { return pubPeakL.load (std::memory_order_relaxed); }
    float rightPeak() const noexcept { return pubPeakR.load (std::memory_order_relaxed); }
    float leftRms() const noexcept { return pubRmsL.load (std::memory_order_relaxed); }
    float rightRms() const noexcept { return pubRmsR.load (std::memory_order_relaxed); }
    float correlation() const noexcept { return pubCorr.load (std::memory_order_relaxed); }

private:
    float a = 0.9999f;  // smoothing coefficient
    float r = 0.9999f;  // peak release factor
    float msL = 0.0f, msR = 0.0f;
    float peakL = 0.0f, peakR = 0.0f;
    float product = 0.0f;
    float ms2L = 0.0f, ms2R = 0.0f;
    std::atomic<float> pubPeakL { 0.0f }, pubPeakR { 0.0f }, pubRmsL { 0.0f }, pubRmsR { 0.0f }, pubCorr { 0.0f };
};
