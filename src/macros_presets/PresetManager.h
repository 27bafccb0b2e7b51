#pragma once

#include "processor/PluginProcessor.h"

// User presets: one XML file per preset (a complete saved state) in the user's preset folder,
// plus the name of the preset last loaded or saved, kept in the live state. Failures are
// silent and leave files and the current name as they were; only saving reports its outcome,
// so the save dialog can tell the user. Message thread only.
class PresetManager
{
public:
    // userApplicationDataDirectory/Fennick/Kelvo/Presets
    static juce::File defaultFolder();

    explicit PresetManager (KelvoAudioProcessor& processor, juce::File folder = defaultFolder());

    const juce::File& folder() const noexcept { return presetFolder; }

    // Creates the folder and its parents; false when it cannot exist.
    bool createFolder() const;

    juce::String currentName() const;
    void setCurrentName (const juce::String& name);

    // Names of the "*.xml" files directly in the folder, without extension, sorted ignoring case.
    juce::StringArray userNames() const;

    // Writes the live state as "<trimmed legal name>.xml", replacing a file of that name, and
    // makes that name current. False when nothing was written (empty name, unwritable folder,
    // full disk); a failed write never leaves a partial file in place of a good one.
    bool saveUser (const juce::String& name);

    // Makes a saved preset the live sound and its name current; false (nothing changes) when
    // the file is missing, unreadable or not a preset.
    bool loadUser (const juce::String& name);

    // Moves a preset to a new (trimmed, legal) name unless that name is taken.
    bool renameUser (const juce::String& oldName, const juce::String& typedName);

    // Deletes a preset file; the current name falls back to "Init" when it was the current one.
    bool deleteUser (const juce::String& name);

    // Loads any preset file into a processor the way the menu does, and records its name
    // (the file name without extension). For tools that take a file path.
    static bool loadFile (KelvoAudioProcessor& processor, const juce::File& file);

    // The preset file's text for a state tree.
    static juce::String presetText (const juce::ValueTree& state);

private:
    juce::File fileFor (const juce::String& name) const;

    KelvoAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::File presetFolder;
};
