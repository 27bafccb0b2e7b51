/*
 * Mixes the processed block with the latency-aligned dry input as out = x + w(out - x) - d·x,
 * where x is the delayed dry sample, w the wet level and d the delta level. Both levels glide from
 * their stored values towards the block's targets by 1/rampSamples per sample. prepare() marks the
 * levels unset, so the first block starts at its targets. Fully wet, fully dry and pure delta take
 * shortcuts.
 */
#include "processor/stages/MasterStage.h"

#include <cmath>

namespace
{
// One glide: a fixed step towards the target, never past it.
struct Glide
{
    float start, target, step, lo, hi;

    // The step's sign follows the direction of travel, and it is 0 when from equals to, so the
    // level stays put.
    Glide (float from, float to, float stepSize)
        : start (from), target (to),
          step (from < to ? stepSize : (from > to ? -stepSize : 0.0f)),
          lo (juce::jmin (from, to)), hi (juce::jmax (from, to)) {}

    // Float steps of 1/R do not add up to exactly 1 after R samples; snapping the last half step
    // makes the glide land on its target in R samples, so bypass and 0 % become bit-exact in time.
    float next (float v) const noexcept
    {
        const float moved = juce::jlimit (lo, hi, v + step);
        return std::abs (moved - target) < 0.5f * std::abs (step) ? target : moved;
    }
};
} // namespace

void MasterStage::prepare (double sampleRate) noexcept
{
    // About 12 ms, for example 576 samples at 48 kHz. It is never below 1, so the step size stays
    // finite.
    rampSamples = juce::jmax (1, (int) (0.012 * sampleRate));
    wet = -1.0f;
    delta = -1.0f;
}

void MasterStage::process (juce::AudioBuffer<float>& buffer, const DryRing& dry, float W, float D, bool deltaFlag,
                           int latencySamples) noexcept
{
    if (wet < 0.0f)
        wet = W;
    if (delta < 0.0f)
        delta = D;

    const int n = buffer.getNumSamples();
    const int chans = juce::jmin (buffer.getNumChannels(), dry.channels());
    const float stepSize = 1.0f / (float) rampSamples;
    const Glide wGlide (wet, W, stepSize), dGlide (delta, D, stepSize);
    const int start = dry.startFor (latencySamples);
    // The delta term is skipped only while both its target and its level are at or below 0.
    const bool deltaPath = ! (D <= 0.0f && delta <= 0.0f);

    if (n <= 0)
        return;

    // With no channels to mix, the levels still advance by n steps, clamped to the target, so the
    // glide timing is kept.
    if (chans == 0)
    {
        wet = juce::jlimit (wGlide.lo, wGlide.hi, wet + wGlide.step * (float) n);
        if (deltaPath)
            delta = juce::jlimit (dGlide.lo, dGlide.hi, delta + dGlide.step * (float) n);
        return;
    }

    if (! deltaPath)
    {
        if (W >= 1.0f && wet >= 1.0f)
            return;  // fully processed: untouched

        if (W <= 0.0f && wet <= 0.0f)
        {
            for (int c = 0; c < chans; ++c)
            {
                float* out = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    out[i] = dry.sample (c, start, i);
            }
            return;
        }

        // Every channel starts from the same stored level and takes the same steps, so the value
        // left by the last channel becomes the level for the next block.
        float wEnd = wet;
        for (int c = 0; c < chans; ++c)
        {
            float* out = buffer.getWritePointer (c);
            float w = wet;
            for (int i = 0; i < n; ++i)
            {
                const float x = dry.sample (c, start, i);
                out[i] = x + w * (out[i] - x);
                w = wGlide.next (w);
            }
            wEnd = w;
        }
        wet = wEnd;
        return;
    }

    if (W >= 1.0f && wet >= 1.0f && delta >= 1.0f && deltaFlag)
    {
        for (int c = 0; c < chans; ++c)
        {
            float* out = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                out[i] -= dry.sample (c, start, i);
        }
        return;
    }

    float wEnd = wet, dEnd = delta;
    for (int c = 0; c < chans; ++c)
    {
        float* out = buffer.getWritePointer (c);
        float w = wet, d = delta;
        for (int i = 0; i < n; ++i)
        {
            const float x = dry.sample (c, start, i);
            out[i] = x + w * (out[i] - x) - d * x;
            w = wGlide.next (w);
            d = dGlide.next (d);
        }
        wEnd = w;
        dEnd = d;
    }
    wet = wEnd;
    delta = dEnd;
}
