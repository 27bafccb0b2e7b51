#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The saved-state format: reading and writing PARAM values, bringing old trees up to date, and
// unwrapping the host's binary blob. Free functions so the processor, the A/B slots, the preset
// store and the command-line tools all load a tree the same way.
namespace KelvoState
{
extern const juce::Identifier paramType;       // "PARAM"
extern const juce::Identifier idProperty;      // "id"
extern const juce::Identifier valueProperty;   // "value"
extern const juce::Identifier schemaProperty;  // "stateSchema"

constexpr int currentSchema = 2;
constexpr int currentDivisionVersion = 2;
constexpr int defaultEditorWidth = 1280;
constexpr int defaultEditorHeight = 864;

// One upgrade: run on trees whose schema is `version` or older.
struct Step
{
    int version;
    void (*run) (juce::ValueTree&);
};

// The upgrades in order, built once.
const std::vector<Step>& ladder();

// Old nine-entry delay division list -> the same note lengths in the current list.
extern const int oldToNew[9];

// A number held in a property (text from a file or a number set in memory), or nothing when
// it is absent or not a finite float. Text that does not start with a number reads as 0,
// as the framework reads it.
bool readNumber (const juce::var& v, double& out);

// An int property, clamped into int range; the fallback when absent or not a finite number.
int readInt (const juce::ValueTree& tree, const juce::Identifier& property, int fallback);

// The value of the PARAM child with this id; the fallback when there is none, it has no value,
// or the value is not a finite number.
float readParam (const juce::ValueTree& tree, const juce::String& id, float fallback);

// Sets the value of the PARAM child with this id, appending the child first when it is missing.
void writeParam (juce::ValueTree& tree, const juce::String& id, float value);

// Brings a tree up to the current schema in place (nothing for an invalid tree). Values that
// are not finite numbers are dropped first, so they read as missing (their defaults), and
// macro indices are settled into 0..3 so every leg stays visible and removable.
void migrate (juce::ValueTree& tree);
void migrateLegacyDelayDivision (juce::ValueTree& tree);
void migrate1to2 (juce::ValueTree& tree);
void sanitise (juce::ValueTree& tree);

// Gives every parameter without a PARAM record one holding its current value, so replacing the
// live tree by a partial one leaves those parameters where they are (instead of resetting them).
void keepMissingParameters (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts);

// The tree inside a host blob when it is well-formed and its root names `rootType` (letter case
// ignored; the returned tree carries `rootType` exactly). Invalid otherwise.
juce::ValueTree treeFromBlob (const void* data, int sizeInBytes, const juce::Identifier& rootType);

// The tree of an XML document (a preset file's text) under the same rule.
juce::ValueTree treeFromXml (const juce::XmlElement* xml, const juce::Identifier& rootType);

// Host blob of a tree: the framework's binary wrapper around single-line XML; empty for an
// invalid tree.
juce::MemoryBlock blobFromTree (const juce::ValueTree& tree);

// Editor size saved in a tree, clamped to what the window can show.
int editorWidthFrom (const juce::ValueTree& tree);
int editorHeightFrom (const juce::ValueTree& tree);
} // namespace KelvoState
