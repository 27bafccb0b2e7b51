#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Typed values: reads what a user types into "Enter value..." as the parameter's own text
// ("-3.5 dB", "250 ms", "1.2k", "40 %", a choice name, "On"). Anything that is not a value of the
// parameter reads as nothing, so invalid text changes nothing.
namespace ParameterText
{
// The normalised value the text stands for, or nothing.
std::optional<float> valueForText (const juce::RangedAudioParameter& parameter, const juce::String& text);

// The parameter's own text for its current value.
juce::String currentText (const juce::RangedAudioParameter& parameter);

// The name part of a tooltip ("Drive - how hard ..." gives "Drive", "Channel routing: ..." gives
// "Channel routing").
juce::String tooltipName (const juce::String& tooltip);
} // namespace ParameterText
