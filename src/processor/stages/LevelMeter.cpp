#include "processor/stages/LevelMeter.h"

#include <algorithm>
#include <cmath>

void LevelMeter::prepare (double sampleRate) noexcept
{
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    a = (float) std::exp (-1.0 / (0.3 * sr));
    r = (float) std::exp (-1.0 / (0.4 * sr));
    msL = msR = peakL = peakR = product = ms2L = ms2R = 0.0f;
    pubPeakL = pubPeakR = pubRmsL = pubRmsR = pubCorr = 0.0f;
}

void LevelMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;
    if (right == nullptr)
        right = left;

    const float b = 1.0f - a;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], rr = right[i];
        const float al = std::abs (l), ar = std::abs (rr);
        peakL = al > peakL ? al : peakL * r;
        peakR = ar > peakR ? ar : peakR * r;
        msL = msL * a + l * l * b;
        msR = msR * a + rr * rr * b;
        product = product * a + l * rr * b;
        ms2L = ms2L * a + l * l * b;
        ms2R = ms2R * a + rr * rr * b;
    }

    pubPeakL.store (peakL, std::memory_order_relaxed);
    pubPeakR.store (peakR, std::memory_order_relaxed);
    pubRmsL.store (std::sqrt (msL), std::memory_order_relaxed);
    pubRmsR.store (std::sqrt (msR), std::memory_order_relaxed);
    const float root = std::sqrt (msL * msR);
    pubCorr.store (root > 1.0e-9f ? std::clamp (product / root, -1.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
}
