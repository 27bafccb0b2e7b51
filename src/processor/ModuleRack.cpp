#include "processor/ModuleRack.h"

ModuleRack::ModuleRack (const ParamCache& cache, const EffectiveValues& values)
    : ev (values), saturationBinding (cache), eqBinding (cache), filterBinding (cache), dynamicsBinding (cache)
{
}

void ModuleRack::prepare (double sampleRate, int maxBlock, int numChannels)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maxBlock),
                                        (juce::uint32) juce::jmax (1, numChannels) };
    saturation.prepare (sampleRate);
    eq.prepare (sampleRate);
    filter.prepare (spec);
    dynamics.prepare (sampleRate);
    delay.prepare (spec);
    reverb.prepare (sampleRate);
}

void ModuleRack::process (int module, juce::AudioBuffer<float>& buffer, const DelayDsp::Params& delayParams,
                          const ReverbDsp::Params& reverbParams, double bpm,
                          juce::AudioBuffer<float>* alignedDry) noexcept
{
    switch (module)
    {
        case saturationIndex: saturation.process (buffer, saturationBinding.read (ev)); break;
        case eqIndex:
            eqBinding.read (ev, eqBands);
            eq.process (buffer, eqBands);
            break;
        case filterIndex: filter.process (buffer, filterBinding.read (ev)); break;
        case dynamicsIndex: dynamics.process (buffer, dynamicsBinding.read (ev), alignedDry); break;
        case delayIndex: delay.process (buffer, delayParams, bpm); break;
        case reverbIndex: reverb.process (buffer, reverbParams); break;
        default: break;
    }
}

void ModuleRack::passOver (int module, juce::AudioBuffer<float>& buffer, bool on) noexcept
{
    if (module == dynamicsIndex)
        dynamics.passOver (buffer, on ? dynamics.latencyFor (dynamicsBinding.stageIndex (ev)) : 0);
}

void ModuleRack::resetIfStopped (int module) noexcept
{
    auto once = [] (auto& dsp)
    {
        if (! dsp.resetDone)
        {
            dsp.reset();
            dsp.resetDone = true;
        }
    };
    switch (module)
    {
        case dynamicsIndex: once (dynamics); break;
        case delayIndex: once (delay); break;
        case reverbIndex: once (reverb); break;
        default: break;
    }
}
