#pragma once

#include "modules/delay/DelayDsp.h"
#include "modules/dynamics/DynamicsDsp.h"
#include "modules/eq/EqDsp.h"
#include "modules/filter/FilterDsp.h"
#include "modules/reverb/ReverbDsp.h"
#include "modules/saturation/SaturationDsp.h"
#include "processor/bindings/DynamicsBinding.h"
#include "processor/bindings/EqBinding.h"
#include "processor/bindings/FilterBinding.h"
#include "processor/bindings/SaturationBinding.h"

// Owns the six effect modules and runs one of them on a block with this block's settings.
class ModuleRack
{
public:
    enum Index { saturationIndex = 0, eqIndex, filterIndex, dynamicsIndex, delayIndex, reverbIndex, numModules };

    ModuleRack (const ParamCache& cache, const EffectiveValues& values);

    // sampleRate is always positive here (the processor substitutes its fallback rate).
    void prepare (double sampleRate, int maxBlock, int numChannels);

    // The module work of one slot, in place. alignedDry (optional) is the slot's copy of the
    // input for a solo fade: a module with latency replaces it by its input delayed to match.
    void process (int module, juce::AudioBuffer<float>& buffer, const DelayDsp::Params& delayParams,
                  const ReverbDsp::Params& reverbParams, double bpm,
                  juce::AudioBuffer<float>* alignedDry = nullptr) noexcept;

    // The slot did not run the module this block. A module that reports latency while on (the
    // dynamics limiter) still delays the audio by it, so the chain stays aligned with the dry path.
    void passOver (int module, juce::AudioBuffer<float>& buffer, bool on) noexcept;

    // Dynamics, delay and reverb are cleared once after they stop running, so they come back silent.
    void resetIfStopped (int module) noexcept;

    SaturationDsp saturation;
    EqDsp eq;
    FilterDsp filter;
    DynamicsDsp dynamics;
    DelayDsp delay;
    ReverbDsp reverb;

private:
    const EffectiveValues& ev;
    SaturationBinding saturationBinding;
    EqBinding eqBinding;
    FilterBinding filterBinding;
    DynamicsBinding dynamicsBinding;
    std::array<EqDsp::BandParams, EqDsp::numBands> eqBands {};
};
