#pragma once

#include "processor/params/EffectiveValues.h"
#include "processor/ModuleRack.h"
#include "processor/stages/StereoRingBuffer.h"

#include <array>
#include <atomic>

// Wraps each module: on/off and solo decide whether it runs, solo changes fade over 12 ms,
// the module's trim is applied, a decaying peak and a scope ring of its output are kept, and
// dynamics, delay and reverb are cleared once when they stop running.
class ModuleSlots
{
public:
    static constexpr int numModules = 6;

    // What one block's slots share.
    struct Context
    {
        int soloIndex = -1;
        float fadeStep = 1.0f;
        float peakDecay = 0.0f;
    };

    explicit ModuleSlots (const ParamCache& cache);

    void prepare (int numChannels, int maxBlock, int soloIndex);

    void processSlot (int module, juce::AudioBuffer<float>& buffer, ModuleRack& rack, const EffectiveValues& ev,
                      const Context& context) noexcept;

    float peak (int module) const noexcept
    {
        return peaks[(size_t) juce::jlimit (0, numModules - 1, module)].load (std::memory_order_relaxed);
    }
    float fadeLevel (int module) const noexcept { return fades[(size_t) module]; }
    bool switchesResolved() const noexcept
    {
        for (size_t m = 0; m < (size_t) numModules; ++m)
            if (onIndex[m] < 0 || trimIndex[m] < 0)
                return false;
        return true;
    }
    const StereoRingBuffer& ring (int module) const noexcept { return rings[(size_t) module]; }

private:
    void applyTrim (int module, juce::AudioBuffer<float>& buffer, const EffectiveValues& ev) const noexcept;

    std::array<int, numModules> onIndex {}, trimIndex {};
    std::array<float, numModules> fades {};
    std::array<std::atomic<float>, numModules> peaks {};
    std::array<StereoRingBuffer, numModules> rings;
    juce::AudioBuffer<float> dryCopy;
};
