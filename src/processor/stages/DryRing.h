#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A copy of the unprocessed input, long enough to be read back delayed by the reported latency
// so that the dry path lines up with the processed one sample for sample.
class DryRing
{
public:
    // sampleRate must be positive (the caller substitutes its fallback rate).
    void prepare (int numChannels, double sampleRate, int maxBlock);

    // Stores the block's input; remembers where the block started.
    void capture (const juce::AudioBuffer<float>& buffer) noexcept;

    int channels() const noexcept { return ring.getNumChannels(); }
    int maxDelay() const noexcept { return maxDelaySamples; }
    int length() const noexcept { return ringLength; }

    // First ring frame of the current block, delayed by `delay` samples (clamped to the maximum).
    int startFor (int delay) const noexcept
    {
        delay = juce::jlimit (0, maxDelaySamples, delay);
        int start = (blockStart - delay) % ringLength;
        return start < 0 ? start + ringLength : start;
    }

    float sample (int channel, int start, int i) const noexcept
    {
        int index = start + i;
        if (index >= ringLength)
            index -= ringLength;
        return ring.getReadPointer (channel)[index];
    }

private:
    juce::AudioBuffer<float> ring;
    int maxDelaySamples = 1;
    int ringLength = 2;
    int writePos = 0;
    int blockStart = 0;
};
