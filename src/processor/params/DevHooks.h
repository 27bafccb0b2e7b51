#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// The developer and command-line hooks: "id=value;id=value" texts that set parameters or the
// listening aids. Anything that is not understood is ignored.
namespace DevHooks
{
struct Assignment
{
    juce::String key;
    juce::String value;
    bool hasEquals = false;
};

// Splits at every ';' and at the first '=' of each piece; keys and values are trimmed.
std::vector<Assignment> split (const juce::String& text);

// The leading decimal number of a text, or nothing when the text does not start with one
// (or it is not finite).
std::optional<double> leadingNumber (const juce::String& text);

// Sets each named parameter (clamped to its range) through the host-notifying path.
void applyParams (juce::AudioProcessorValueTreeState& apvts, const juce::String& text);

struct Monitor
{
    std::optional<int> solo;
    std::optional<bool> delta;
};

// "solo=N;delta=0|1": solo clamped to -1..5 (any negative clears it); delta on when non-zero.
Monitor parseMonitor (const juce::String& text);

// Reads an environment variable; empty when unset.
juce::String environment (const char* name);
} // namespace DevHooks
