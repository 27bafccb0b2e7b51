#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Where the chosen colour theme is kept between runs: one int key, "theme", in a small per-user
// settings file. The theme belongs to the user, never to a sound (not in states or presets).
class ThemeStore
{
public:
    static constexpr const char* themeKey = "theme";
    static constexpr const char* environmentVariable = "KV_THEME";

    static juce::PropertiesFile::Options options();

    // The stored theme, or nothing when the key is missing or outside 0..3.
    static std::optional<int> readStored (juce::PropertiesFile& file);

    // The theme a KV_THEME value selects: nothing for an unset or empty value; otherwise the
    // leading integer (as C's atoi reads it, without its undefined overflow) when it is 0..3,
    // and preset 0 for anything else, including numbers too large for an int and text that
    // is not a number.
    static std::optional<int> parseEnvironment (const char* value);

    // What an opening editor does: the stored theme if valid, then KV_THEME wins when set.
    // Calls Theme::setPreset only for a source that selects something.
    static void load (juce::PropertiesFile& file, const char* environmentValue);
    static void load();  // the user's settings file and the real environment

    // Selects a theme and remembers it in the settings file (written after the framework's delay).
    static void choose (int preset, juce::PropertiesFile& file);
    static void choose (int preset);

    ThemeStore() = delete;
};
