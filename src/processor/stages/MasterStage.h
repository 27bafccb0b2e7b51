#pragma once

#include "processor/stages/DryRing.h"

// Wet/dry mix, bypass and delta listening against the latency-aligned dry signal. Every change
// glides over the ramp length; fully dry is a bit-exact copy of the delayed input.
class MasterStage
{
public:
    void prepare (double sampleRate) noexcept;

    // wetTarget: 0 (bypass or dry) .. 1; deltaTarget: 0 or 1; deltaFlag: the listening aid itself.
    void process (juce::AudioBuffer<float>& buffer, const DryRing& dry, float wetTarget, float deltaTarget,
                  bool deltaFlag, int latencySamples) noexcept;

    int rampLength() const noexcept { return rampSamples; }
    float wetLevel() const noexcept { return wet; }
    float deltaLevel() const noexcept { return delta; }

private:
    int rampSamples = 1;
    float wet = -1.0f;    // -1: not yet set, the next block jumps to the target
    float delta = -1.0f;
};
