#include "processor/stages/DryRing.h"

void DryRing::prepare (int numChannels, double sampleRate, int maxBlock)
{
    maxDelaySamples = juce::jmax (1, (int) (0.05 * sampleRate));
    ringLength = maxDelaySamples + juce::jmax (1, maxBlock) + 1;
    ring.setSize (juce::jmax (1, numChannels), ringLength);
    ring.clear();
    writePos = 0;
    blockStart = 0;
}

void DryRing::capture (const juce::AudioBuffer<float>& buffer) noexcept
{
    blockStart = writePos;
    const int n = juce::jmin (buffer.getNumSamples(), ringLength - 1);
    const int chans = juce::jmin (buffer.getNumChannels(), ring.getNumChannels());
    const bool silent = buffer.hasBeenCleared();

    for (int c = 0; c < chans; ++c)
    {
        const float* src = buffer.getReadPointer (c);
        float* dst = ring.getWritePointer (c);
        int pos = writePos;
        for (int i = 0; i < n; ++i)
        {
            dst[pos] = silent ? 0.0f : src[i];
            if (++pos == ringLength)
                pos = 0;
        }
    }
    writePos = (writePos + n) % ringLength;
}
