#pragma once

#include "editor/controls/MacroReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// One parameter as the audio hears it: its stored value plus whatever the macros add right now,
// by the same rule the audio thread applies (see MacroReading). Curves drawn from this agree with
// the sound while a macro moves the parameter; a missing parameter reads as `fallback`.
class EffectiveParam
{
public:
    EffectiveParam() = default;
    EffectiveParam (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
        : parameter (state.getParameter (parameterId)), raw (state.getRawParameterValue (parameterId)),
          host (dynamic_cast<MacroHost*> (&state.processor))
    {
    }

    bool exists() const noexcept { return raw != nullptr; }
    juce::RangedAudioParameter* get() const noexcept { return parameter; }

    // The value the user stored (in the parameter's own units).
    float stored (float fallback = 0.0f) const noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
    }

    // The value the audio uses this block; `fallback` for a missing parameter or a value that is
    // not finite (nothing non-finite reaches the screen).
    float effective (float fallback = 0.0f) const noexcept
    {
        if (raw == nullptr)
            return fallback;
        const auto reading = MacroReading::read (host, raw);
        const float value = reading.mapped ? reading.effective : raw->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : fallback;
    }

    // A switch is on when its effective value exceeds 0.5.
    bool isOn (bool missing = false) const noexcept { return raw == nullptr ? missing : effective() > 0.5f; }

private:
    juce::RangedAudioParameter* parameter = nullptr;
    const std::atomic<float>* raw = nullptr;
    const MacroHost* host = nullptr;
};
