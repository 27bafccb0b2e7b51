#pragma once

#include "processor/params/ParamIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The plug-in's whole parameter vocabulary, in host order. IDs, ranges and defaults are
// what saved sessions, presets and macro legs refer to: never reorder or rename a row.
namespace ParameterLayout
{
enum class Kind { Switch, Float, Choice };

using Formatter = juce::String (*) (float, int);

struct Spec
{
    juce::String id;
    juce::String name;
    Kind kind = Kind::Float;
    float start = 0.0f, end = 1.0f, interval = 0.01f, skew = 1.0f;
    float defaultValue = 0.0f;          // in the parameter's own units (choice index, 0/1 for switches)
    Formatter text = nullptr;           // null: the framework's default text
    juce::String label;
    juce::StringArray choices;
};

// Every row, in registration order (built once).
const std::vector<Spec>& specs();

// Index of a row by ID, or -1.
int indexOf (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout create();

// Sets a parameter from a value in its own units (clamped to its range) through the host-notifying
// path; false when no parameter has that ID.
bool setValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value);

// Names shared with the modules and the editor.
extern const char* const moduleNicknames[6];  // HEAT, SCULPT, SWEEP, PRESS, RELAY, SPACE
inline constexpr const char* const* modulePrefixes = ParamIds::modulePrefix;  // sat, eq, flt, dyn, dly, rev
} // namespace ParameterLayout
