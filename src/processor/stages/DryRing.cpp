/*
 * Keeps a circular copy of the input so it can be read back up to 50 ms late. prepare() sizes the
 * ring as that delay plus one block plus one frame, for example 2400 + 512 + 1 = 2913 frames at 48
 * kHz. capture() records where each block starts, and startFor() counts back from there.
 */
#include "processor/stages/DryRing.h"

#include <algorithm>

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
    // A cleared buffer is stored as zeros without reading its samples.
    const bool silent = buffer.hasBeenCleared();

    for (int c = 0; c < chans; ++c)
    {
        const float* src = buffer.getReadPointer (c);
        float* dst = ring.getWritePointer (c);
        // Two straight pieces: up to the end of the ring, then on from its start.
        const int first = juce::jmin (n, ringLength - writePos);
        if (silent)
        {
            std::fill (dst + writePos, dst + writePos + first, 0.0f);
            std::fill (dst, dst + (n - first), 0.0f);
        }
        else
        {
            std::copy (src, src + first, dst + writePos);
            std::copy (src + first, src + n, dst);
        }
    }
    writePos = (writePos + n) % ringLength;
}
