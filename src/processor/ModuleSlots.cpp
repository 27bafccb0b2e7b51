/*
 * Runs one effect module in its chain slot per call. Each call applies the slot's trim, fades the
 * module in or out as a solo starts or ends, keeps a decaying peak and writes the slot's output to
 * its ring. prepare must come first, because it sizes the dry copy that fades blend against and
 * sets each fade to its target. Fade level, peak and ring are held per slot, indexed like
 * ModuleRack's modules.
 */
#include "processor/ModuleSlots.h"

#include "processor/params/ParamIds.h"

#include <cmath>

ModuleSlots::ModuleSlots (const ParamCache& cache)
{
    for (int m = 0; m < numModules; ++m)
    {
        onIndex[(size_t) m] = cache.indexOf (ParamIds::moduleOn[m]);
        trimIndex[(size_t) m] = cache.indexOf (ParamIds::moduleTrim[m]);
        fades[(size_t) m] = 1.0f;
        peaks[(size_t) m].store (0.0f);
    }
}

void ModuleSlots::prepare (int numChannels, int maxBlock, int soloIndex)
{
    for (int m = 0; m < numModules; ++m)
    {
        rings[(size_t) m].prepare();
        peaks[(size_t) m].store (0.0f);
        // Each fade starts at its target, so no fade runs in the first block.
        fades[(size_t) m] = (soloIndex < 0 || soloIndex == m) ? 1.0f : 0.0f;
    }
    dryCopy.setSize (juce::jmax (1, numChannels), juce::jmax (1, maxBlock));
}

void ModuleSlots::applyTrim (int m, juce::AudioBuffer<float>& buffer, const EffectiveValues& ev) const noexcept
{
    const float t = ev.get (trimIndex[(size_t) m]);
    // 0 dB needs no gain, and a cleared buffer is left alone so it keeps its cleared flag.
    if (t == 0.0f || buffer.hasBeenCleared())
        return;
    buffer.applyGain (juce::Decibels::decibelsToGain (t));
}

void ModuleSlots::processSlot (int m, juce::AudioBuffer<float>& buffer, ModuleRack& rack, const EffectiveValues& ev,
                               const Context& ctx) noexcept
{
    const int n = buffer.getNumSamples();
    const bool on = ev.isOn (onIndex[(size_t) m]);
    const bool soloedOut = ctx.soloIndex >= 0 && ctx.soloIndex != m;
    const float target = soloedOut ? 0.0f : 1.0f;
    float& level = fades[(size_t) m];
    bool ran = false;

    if (level != target)
    {
        const float step = soloedOut ? -ctx.fadeStep : ctx.fadeStep;
        if (! on)
        {
            // A switched-off module is not run during a fade, but its level still moves with the
            // solo.
            level = juce::jlimit (0.0f, 1.0f, level + (float) n * step);
        }
        else
        {
            const int chans = juce::jmin (buffer.getNumChannels(), dryCopy.getNumChannels());
            const int frames = juce::jmin (n, dryCopy.getNumSamples());
            const bool wasClear = buffer.hasBeenCleared();
            for (int c = 0; c < chans; ++c)
            {
                // A cleared buffer counts as silence, so the dry copy is zeroed instead of copied.
                if (wasClear)
                    dryCopy.clear (c, 0, frames);
                else
                    dryCopy.copyFrom (c, 0, buffer, c, 0, frames);
            }

            rack.process (m, buffer, &dryCopy);
            applyTrim (m, buffer, ev);

            float reached = level;
            for (int c = 0; c < chans; ++c)
            {
                const float* dry = dryCopy.getReadPointer (c);
                float* out = buffer.getWritePointer (c);
                float g = level;
                for (int i = 0; i < frames; ++i)
                {
                    // Blends per sample: with level 0.5 and step 0.01, the first sample takes half
                    // of the wet change, and the gain then rises 0.01 per sample until it reaches
                    // the 0 to 1 limit.
                    out[i] = dry[i] + g * (out[i] - dry[i]);
                    g = juce::jlimit (0.0f, 1.0f, g + step);
                }
                reached = g;
            }
            // With no channels nothing is blended, so the level advances by the whole block at
            // once.
            if (chans == 0)
                reached = juce::jlimit (0.0f, 1.0f, level + (float) n * step);
            level = reached;
            ran = true;
        }
    }
    else if (! soloedOut && on)
    {
        rack.process (m, buffer);
        applyTrim (m, buffer, ev);
        ran = true;
    }

    auto& peak = peaks[(size_t) m];
    if (ran)
    {
        float blockPeak = 0.0f;
        if (! buffer.hasBeenCleared())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                blockPeak = juce::jmax (blockPeak, buffer.getMagnitude (c, 0, n));
        // Peak hold: keeps the larger of the block's loudest sample and the old peak times
        // peakDecay.
        peak.store (juce::jmax (blockPeak, ctx.peakDecay * peak.load (std::memory_order_relaxed)),
                    std::memory_order_relaxed);
    }
    else
    {
        // A slot that did not run still keeps the dynamics latency aligned, resets its module
        // once, and lets its peak decay.
        rack.passOver (m, buffer, on);
        rack.resetIfStopped (m);
        peak.store (ctx.peakDecay * peak.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    if (buffer.getNumChannels() > 0)
    {
        const float* l = buffer.getReadPointer (0);
        // A mono buffer sends its single channel as both left and right.
        const float* r = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : l;
        rings[(size_t) m].write (l, r, n);
    }
}
