#pragma once

#include "editor/controls/MacroReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A parameter as the audio thread hears it: its stored value plus the macro legs that move it,
// by the same rule the processor applies (see MacroReading). What a panel draws comes from here,
// so a drawing never disagrees with what is heard while a macro is turned.
class EffectiveParameter
{
public:
    EffectiveParameter() = default;
    EffectiveParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
        : host (dynamic_cast<MacroHost*> (&state.processor)), raw (state.getRawParameterValue (parameterId))
    {
    }

    bool exists() const noexcept { return raw != nullptr; }

    // In the parameter's own units; `missing` when the parameter does not exist.
    float get (float missing = 0.0f) const
    {
        if (raw == nullptr)
            return missing;
        const auto reading = MacroReading::read (host, raw);
        const float value = reading.mapped ? reading.effective : raw->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : missing;
    }

    // A switch is on when its effective value exceeds 0.5.
    bool isOn (bool missing = false) const { return raw == nullptr ? missing : get() > 0.5f; }

private:
    const MacroHost* host = nullptr;
    const std::atomic<float>* raw = nullptr;
};
