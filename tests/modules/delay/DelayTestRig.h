#pragma once

#include "modules/delay/DelayDsp.h"

#include <cmath>
#include <vector>

// Runs a DelayDsp over whole signals in fixed blocks, the way the processor feeds it.
struct DelayRig
{
    explicit DelayRig (double rate = 48000.0, int channels = 2, int blockSize = 512)
        : fs (rate), block (blockSize), numChannels (channels)
    {
        dsp.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    // Settings with the loop filters as far open as they go, so repeats keep their level and
    // an impulse's repeat starts on its own sample.
    static DelayDsp::Params open()
    {
        DelayDsp::Params p;
        p.sync = false;
        p.mix = 1.0f;
        p.feedback = 0.0f;
        p.highCut = 20000.0f;
        p.lowCut = 20.0f;
        return p;
    }

    // Processes the signal in place, block by block.
    void run (juce::AudioBuffer<float>& signal, const DelayDsp::Params& p, double bpm = 0.0)
    {
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            const int n = juce::jmin (block, signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            dsp.process (view, p, bpm);
        }
    }

    // Silence long enough for every glide to finish.
    void settle (const DelayDsp::Params& p, double bpm = 0.0, double seconds = 0.25)
    {
        juce::AudioBuffer<float> silence (numChannels, (int) (seconds * fs));
        silence.clear();
        run (silence, p, bpm);
    }

    juce::AudioBuffer<float> silence (double seconds) const
    {
        juce::AudioBuffer<float> b (numChannels, (int) std::ceil (seconds * fs));
        b.clear();
        return b;
    }

    DelayDsp dsp;
    double fs;
    int block, numChannels;
};

// First sample at or after `from` whose magnitude exceeds the threshold; -1 if none.
inline int onsetAfter (const juce::AudioBuffer<float>& b, int channel, int from, float threshold = 1.0e-4f)
{
    const float* x = b.getReadPointer (channel);
    for (int i = juce::jmax (0, from); i < b.getNumSamples(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return -1;
}

inline double energy (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const float* x = b.getReadPointer (channel);
    double e = 0.0;
    for (int i = start; i < start + length && i < b.getNumSamples(); ++i)
        e += (double) x[i] * x[i];
    return e;
}
