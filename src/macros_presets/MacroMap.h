#pragma once

#include "macros_presets/MacroEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

// The macro mappings as they live in the state tree (the MACROS child with its MAP legs), the
// edits the map panel makes to them, and the flat table the audio thread scans.
// Message thread only.
namespace MacroMap
{
extern const juce::Identifier macrosType;      // "MACROS"
extern const juce::Identifier mapType;         // "MAP"
extern const juce::Identifier macroProperty;   // "macro"
extern const juce::Identifier paramProperty;   // "param"
extern const juce::Identifier amountProperty;  // "amount"

// The MACROS child of a state tree, appended (empty) when there is none.
juce::ValueTree macroTree (juce::ValueTree& state);

// Gives a state without any MACROS child the "ENERGY" macro on macro 1. A state that has one,
// even an empty one, is left as it is.
void installFactoryMacrosIfAbsent (juce::ValueTree& state);

// The legs the audio thread uses: mappable, existing targets with a finite amount, at most 24.
MacroEngine::Table buildTable (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& apvts);

// The macro a MAP leg belongs to, clamped to 0..3.
int macroIndexOf (const juce::ValueTree& leg);

// The n-th MAP child of macro i (0-based, insertion order), or an invalid tree.
juce::ValueTree nthMappingFor (const juce::ValueTree& macrosTree, int macroIndex, int n);

// Whether a parameter may be driven by a macro: never the macros themselves, the bypass, the
// theme or the EQ band switches.
bool macroMappable (const juce::String& parameterId);
bool macroMappable (const juce::AudioProcessorParameter& parameter);

// IDs of every mappable parameter, in host order.
juce::StringArray mappableParameterIds (const juce::AudioProcessor& processor);

// Name shown for macro i (0-based).
juce::String macroName (const juce::ValueTree& state, int macroIndex);
// The same, read from the MACROS child itself (invalid: as a state without one).
juce::String macroNameIn (const juce::ValueTree& macros, int macroIndex);

// The n-th leg of macro i as (parameter ID, amount); an empty ID and 0 when there is none.
std::pair<juce::String, float> getMacroMapping (const juce::ValueTree& state, int macroIndex, int n);

// Number of MAP children, counted toward the 24-leg limit.
int legCount (const juce::ValueTree& macrosTree);

// The amount a new leg starts with: full travel over a switch or choice (towards its farther
// end), a quarter of the range otherwise, 0 for an unknown ID.
float defaultAmount (const juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId);

// Edits. Each returns whether the tree changed; the caller rebuilds the table after a leg edit.
bool addLeg (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& apvts, int macroIndex,
             const juce::String& parameterId);
bool removeLeg (juce::ValueTree& state, int macroIndex, int n);
bool setAmount (juce::ValueTree& state, int macroIndex, int n, float amount);

// Stores the trimmed, upper-cased text as macro i's name; an empty text restores "MACRO i+1".
void rename (juce::ValueTree& state, int macroIndex, const juce::String& text);
} // namespace MacroMap
