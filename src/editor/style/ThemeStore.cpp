/*
 * Reads and writes the theme choice in a per-user properties file and lets the KV_THEME
 * environment variable override it. load applies the stored value first and the environment value
 * second, so the environment wins when both are present. choose applies a preset, then writes the
 * index that was actually loaded.
 */
#include "editor/style/ThemeStore.h"

#include "editor/style/Theme.h"

#include <cstdlib>

juce::PropertiesFile::Options ThemeStore::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Kelvo";
    o.filenameSuffix = "settings";
    o.folderName = "Fennick";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // Changes are written 3 seconds after the last one unless saved explicitly; no inter-process
    // lock is used.
    o.millisecondsBeforeSaving = 3000;
    o.processLock = nullptr;
    return o;
}

std::optional<int> ThemeStore::readStored (juce::PropertiesFile& file)
{
    if (! file.containsKey (themeKey))
        return std::nullopt;
    const int value = file.getIntValue (themeKey, -1);
    // The -1 default and this range check turn a missing or bad value into nothing instead of a
    // preset.
    if (value < 0 || value >= Theme::numPresets)
        return std::nullopt;
    return value;
}

std::optional<int> ThemeStore::parseEnvironment (const char* value)
{
    if (value == nullptr || *value == 0)
        return std::nullopt;

    // As atoi reads it: leading white space, an optional sign, then digits up to the first
    // non-digit. Only the values 0..3 matter, so accumulation stops once the number is
    // certainly out of range rather than overflowing.
    const char* p = value;
    // The same white-space set as C's isspace in the default locale: space and tab through
    // carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + (*p - '0');
        // Stops as soon as the number passes numPresets, so long digit strings never overflow;
        // e.g. "12" reaches 12 and returns 0.
        if (magnitude > Theme::numPresets)
            return 0;
    }
    // "-2" and text with no digits both give preset 0; "-0" and "0" give preset 0 through the
    // final line.
    if (negative && magnitude != 0)
        return 0;
    return magnitude < Theme::numPresets ? (int) magnitude : 0;
}

void ThemeStore::load (juce::PropertiesFile& file, const char* environmentValue)
{
    if (auto stored = readStored (file))
        Theme::setPreset (*stored);
    if (auto fromEnvironment = parseEnvironment (environmentValue))
        Theme::setPreset (*fromEnvironment);
}

void ThemeStore::load()
{
    juce::PropertiesFile file (options());
    load (file, std::getenv (environmentVariable));
}

void ThemeStore::choose (int preset, juce::PropertiesFile& file)
{
    Theme::setPreset (preset);
    // Stores rampStyle rather than the argument, so an out-of-range request is saved as 0.
    file.setValue (themeKey, Theme::rampStyle);
}

void ThemeStore::choose (int preset)
{
    juce::PropertiesFile file (options());
    choose (preset, file);
    // The file object is local, so it is saved now instead of waiting for the delayed save.
    file.saveIfNeeded();
}
