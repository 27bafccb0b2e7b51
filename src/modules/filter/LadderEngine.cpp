#include "modules/filter/LadderEngine.h"

#include <algorithm>
#include <cmath>

namespace Sweep
{
void LadderEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    lowPass.prepare (spec);
    highPass.prepare (spec);
    lowPass.setMode (juce::dsp::LadderFilter<float>::Mode::LPF24);
    highPass.setMode (juce::dsp::LadderFilter<float>::Mode::HPF24);
    reset();
}

void LadderEngine::reset() noexcept
{
    lowPass.reset();
    highPass.reset();
    started = false;
}

float LadderEngine::compensation (float drive) noexcept
{
    const float d = 1.0f + 5.0f * std::clamp (drive, 0.0f, 1.0f);
    const float g = 0.6103f * std::pow (d, -2.642f) + 0.3903f;
    const float gd = g * d;
    return 1.0f / std::max (gd * gd, 1.0e-6f);
}

void LadderEngine::setControls (float lpCut, float hpCut, float reso, float drive) noexcept
{
    const float resonance = std::clamp (0.94f * reso, 0.0f, 0.94f);
    const float d = 1.0f + 5.0f * std::clamp (drive, 0.0f, 1.0f);
    lowPass.setCutoffFrequencyHz (std::clamp (lpCut, 20.0f, 20000.0f));
    highPass.setCutoffFrequencyHz (std::clamp (hpCut, 20.0f, 20000.0f));
    for (auto* f : { &lowPass, &highPass })
    {
        f->setResonance (resonance);
        f->setDrive (d);
    }
}

void LadderEngine::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& work, int numChannels,
                            int numSamples, float lpCut, float hpCut, float reso, float drive) noexcept
{
    setControls (lpCut, hpCut, reso, drive);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (work.getWritePointer (c), dry.getReadPointer (c), numSamples);

    juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    juce::dsp::ProcessContextReplacing<float> context (block);
    lowPass.process (context);
    highPass.process (context);

    // The compensation glides across the block so a drive move never steps the level.
    const float c = compensation (drive);
    const float prev = started ? previousCompensation : c;
    started = true;
    previousCompensation = c;

    const float diff = c - prev;
    const float n = (float) numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* w = work.getWritePointer (ch);
        if (diff == 0.0f)
            juce::FloatVectorOperations::multiply (w, c, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                w[i] *= prev + (float) i * diff / n;
    }
}
} // namespace Sweep
