/*
 * Checks the theme presets, JUCE colour arithmetic, the module colour map and how a theme is saved
 * and chosen at startup. All tests share the process-wide `Theme` state: `setPreset` rewrites the
 * named colours, `rampStyle` and `generation`, and `ColorMap::moduleColour` reads the current
 * preset. `ThemeGuard` saves the preset index and restores it on scope exit, so one test's preset
 * never leaks into the next. `ThemeStore` tests write a temporary properties file, reopen it and
 * check which source sets the preset.
 */
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "editor/style/ThemeStore.h"

#include <gtest/gtest.h>

namespace
{
// Restores the process-wide theme whatever a test does to it.
struct ThemeGuard
{
    // Saves only the index. Restoring through `setPreset` rebuilds every colour from it, which
    // works because `rampStyle` always holds 0..3.
    ThemeGuard() : saved (Theme::rampStyle) {}
    ~ThemeGuard() { Theme::setPreset (saved); }
    int saved;
};

// Compares colours as packed ARGB integers, so a failure prints both values against the hex
// literals in the tables.
juce::uint32 argb (juce::Colour c) { return c.getARGB(); }
} // namespace

TEST (Theme, PresetTableAndFallbackToRgb)
{
    ThemeGuard guard;
    struct Row
    {
        int preset;
        juce::uint32 background, panel, accent, glow, text, green, yellow, red;
    };
    // Presets 7 and -1 expect exactly the preset 0 colours: an out-of-range index falls back to
    // preset 0.
    const Row rows[] = {
        { 0, 0xff0e0f13, 0xff14161c, 0xff2ad0c4, 0xff2ad0c4, 0xffaab0be, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
        { 1, 0xff0a0713, 0xff150a26, 0xffff2bd0, 0xffff2bd0, 0xffe6d8ff, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
        { 2, 0xff0c0c0d, 0xff161617, 0xffeaeaee, 0xffeaeaee, 0xffdcdce0, 0xff6f6f74, 0xffb0b0b6, 0xffffffff },
        { 3, 0xff383c40, 0xff1c1f22, 0xffd9a441, 0xffffb340, 0xfff4f6f8, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
        { 7, 0xff0e0f13, 0xff14161c, 0xff2ad0c4, 0xff2ad0c4, 0xffaab0be, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
        { -1, 0xff0e0f13, 0xff14161c, 0xff2ad0c4, 0xff2ad0c4, 0xffaab0be, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.preset);
        const int before = Theme::generation;
        Theme::setPreset (r.preset);
        // Every call bumps `generation` by exactly one, including the fallback cases.
        EXPECT_EQ (Theme::generation, before + 1);
        // For example, 7 and -1 both leave `rampStyle` at 0.
        EXPECT_EQ (Theme::rampStyle, (r.preset >= 1 && r.preset <= 3) ? r.preset : 0);
        EXPECT_EQ (argb (Theme::background), r.background);
        EXPECT_EQ (argb (Theme::panel), r.panel);
        EXPECT_EQ (argb (Theme::accent), r.accent);
        EXPECT_EQ (argb (Theme::glow), r.glow);
        EXPECT_EQ (argb (Theme::text), r.text);
        EXPECT_EQ (argb (Theme::green), r.green);
        EXPECT_EQ (argb (Theme::yellow), r.yellow);
        EXPECT_EQ (argb (Theme::red), r.red);
    }
    // The name lookup does not fall back: an unknown index gives an empty string, not the preset 0
    // name.
    EXPECT_EQ (Theme::presetName (7), juce::String());
    EXPECT_EQ (Theme::presetName (0), "RGB");
    EXPECT_EQ (Theme::presetName (3), "Vintage");
}

TEST (Theme, ColourArithmeticTruncates)
{
    // brighter: 255 - (255 - c) / (1 + a); darker: c / (1 + a); both truncated; alpha kept.
    for (juce::uint32 value : { 0xff0e0f13u, 0x80d9a441u, 0xff333743u })
        for (float amount : { 0.04f, 0.12f, 0.28f, 0.55f })
        {
            const juce::Colour c (value);
            const auto b = c.brighter (amount), d = c.darker (amount);
            // Worked example: channel 0x0e (14) with amount 0.12 gives 255 - 241 / 1.12 = 39.82,
            // truncated to 39.
            auto up = [amount] (int ch) { return (int) (255.0f - (float) (255 - ch) / (1.0f + amount)); };
            // The same channel darkens to 14 / 1.12 = 12.5, truncated to 12.
            auto down = [amount] (int ch) { return (int) ((float) ch / (1.0f + amount)); };
            EXPECT_EQ (b.getRed(), up (c.getRed()));
            EXPECT_EQ (b.getGreen(), up (c.getGreen()));
            EXPECT_EQ (b.getBlue(), up (c.getBlue()));
            EXPECT_EQ (d.getRed(), down (c.getRed()));
            EXPECT_EQ (d.getBlue(), down (c.getBlue()));
            EXPECT_EQ (b.getAlpha(), c.getAlpha());
            EXPECT_EQ (d.getAlpha(), c.getAlpha());
        }
    // 0.12 darker: each channel times 25/28, truncated.
    EXPECT_EQ (juce::Colour (0xff383c40).darker (0.12f).getRed(), 0x38 * 25 / 28);
    // Alpha from a fraction: round(255 x), clamped.
    EXPECT_EQ (juce::Colours::white.withAlpha (0.5f).getAlpha(), 128);
    // 0.04 x 255 = 10.2 rounds to 10.
    EXPECT_EQ (juce::Colours::white.withAlpha (0.25f * 0.16f).getAlpha(), 10);
    EXPECT_EQ (juce::Colours::white.withAlpha (-0.2f).getAlpha(), 0);
    EXPECT_EQ (juce::Colours::white.withAlpha (1.7f).getAlpha(), 255);
}

TEST (ColorMap, SpectralStops)
{
    // `a` is the colour at 0 and `b` the next one; 0.125 is expected to land exactly halfway
    // between them.
    const juce::Colour a (0xffc63e30), b (0xffe8c440);
    const auto half = ColorMap::spectralStop (0.125f);
    EXPECT_EQ (argb (half), argb (a.interpolatedWith (b, 0.5f)));
    // A tolerance of 1 allows for rounding in the interpolation: (198 + 232) / 2 = 215.
    EXPECT_NEAR (half.getRed(), (0xc6 + 0xe8) / 2, 1);
    EXPECT_NEAR (half.getGreen(), (0x3e + 0xc4) / 2, 1);
    // Inputs below 0 clamp to the first stop and inputs above 1 clamp to the last.
    EXPECT_EQ (argb (ColorMap::spectralStop (-1.0f)), 0xffc63e30u);
    EXPECT_EQ (argb (ColorMap::spectralStop (0.0f)), 0xffc63e30u);
    EXPECT_EQ (argb (ColorMap::spectralStop (0.5f)), 0xff4acc78u);
    EXPECT_EQ (argb (ColorMap::spectralStop (1.0f)), 0xff9c4accu);
    EXPECT_EQ (argb (ColorMap::spectralStop (3.0f)), 0xff9c4accu);
    // A NaN input must still yield an opaque colour; only the alpha is pinned.
    EXPECT_EQ (ColorMap::spectralStop (std::numeric_limits<float>::quiet_NaN()).getAlpha(), 255);
}

TEST (ColorMap, ModuleColourPerTheme)
{
    ThemeGuard guard;
    Theme::setPreset (0);
    EXPECT_EQ (argb (ColorMap::moduleColour (0)), 0xffc63e30u);
    EXPECT_EQ (argb (ColorMap::moduleColour (5)), 0xff9c4accu);
    // Module i maps to the stop at i / 5, so index 2 reads the stop at 0.4 and indices 0 and 5 hit
    // the ends.
    EXPECT_EQ (argb (ColorMap::moduleColour (2)), argb (ColorMap::spectralStop (0.4f)));

    Theme::setPreset (1);
    for (int i = 0; i < 6; ++i)
    {
        const float x = (float) i / 5.0f;
        // In preset 1 the hue falls from 0.83 to 0.5 and the value rises from 0.4 to 1.0; i = 5
        // gives x = 1, so hue 0.5 and full value.
        EXPECT_EQ (argb (ColorMap::moduleColour (i)), argb (juce::Colour::fromHSV (0.83f - 0.33f * x, 0.9f, 0.4f + 0.6f * x, 1.0f)));
    }

    Theme::setPreset (2);
    EXPECT_EQ (argb (ColorMap::moduleColour (0)), 0xff383838u);  // round(0.22 x 255) = 56
    EXPECT_EQ (argb (ColorMap::moduleColour (5)), 0xffd6d6d6u);  // round(0.84 x 255) = 214

    Theme::setPreset (3);
    const juce::uint32 caps[] = { 0xff9e2f27, 0xff2f6f3c, 0xff2f5d9e, 0xffc9cdd0, 0xff2c2f33, 0xffa5721f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (argb (ColorMap::moduleColour (i)), caps[i]);
    // Preset 3 clamps the index, so 9 reads the last colour and -2 the first.
    EXPECT_EQ (argb (ColorMap::moduleColour (9)), caps[5]);
    EXPECT_EQ (argb (ColorMap::moduleColour (-2)), caps[0]);
}

TEST (ThemeStore, EnvironmentValueReadsLikeAtoiWithoutOverflow)
{
    const struct
    {
        const char* text;
        // `nullopt` means no value was given (null or empty). 0 means a value was given but it was
        // unusable or out of range.
        std::optional<int> expected;
    } cases[] = {
        { nullptr, std::nullopt }, { "", std::nullopt },      { "2", 2 },   { " 3", 3 },  { "+1", 1 },
        { "2x", 2 },               { "3.9", 3 },              { "-0", 0 },  { "4", 0 },   { "7", 0 },
        { "-1", 0 },               { "abc", 0 },              { "-", 0 },   { "10", 0 },  { "0003", 3 },
        { "99999999999999999999999999", 0 },                  { "-99999999999999999999999", 0 },
        { "2147483650", 0 },       { "4294967298", 0 },  // would wrap to 2 in a 32-bit accumulator
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text == nullptr ? "null" : c.text);
        EXPECT_EQ (ThemeStore::parseEnvironment (c.text), c.expected);
    }
}

TEST (ThemeStore, StoredThemeThenEnvironmentWins)
{
    ThemeGuard guard;
    juce::TemporaryFile temp ("settings");
    auto options = ThemeStore::options();
    // A negative delay turns off automatic saving, so the file is written only by the explicit
    // `save()` below.
    options.millisecondsBeforeSaving = -1;

    EXPECT_EQ (options.applicationName, "Kelvo");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "Fennick");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    // A fresh call still returns 3000; changing the local copy leaves the defaults alone.
    EXPECT_EQ (ThemeStore::options().millisecondsBeforeSaving, 3000);

    {
        // This file object is destroyed at the end of the block, so the second block reads the
        // saved file from disk.
        juce::PropertiesFile file (temp.getFile(), options);
        Theme::setPreset (1);
        ThemeStore::load (file, nullptr);  // nothing stored: theme unchanged
        EXPECT_EQ (Theme::rampStyle, 1);

        // `choose` applies the preset and also stores it in the file.
        ThemeStore::choose (3, file);
        EXPECT_EQ (Theme::rampStyle, 3);
        ASSERT_TRUE (file.save());
    }
    {
        juce::PropertiesFile file (temp.getFile(), options);
        EXPECT_EQ (ThemeStore::readStored (file), 3);
        Theme::setPreset (0);
        ThemeStore::load (file, nullptr);
        EXPECT_EQ (Theme::rampStyle, 3);
        ThemeStore::load (file, "2");  // the variable wins over the file
        EXPECT_EQ (Theme::rampStyle, 2);
        // "12" parses to 0, which selects preset 0 even though the file holds 3.
        ThemeStore::load (file, "12");  // out of range selects preset 0
        EXPECT_EQ (Theme::rampStyle, 0);

        // The empty variable counts as absent, and the stored 9 is rejected, so preset 1 stays.
        file.setValue (ThemeStore::themeKey, 9);  // a stored value outside 0..3 is ignored
        Theme::setPreset (1);
        ThemeStore::load (file, "");
        EXPECT_EQ (Theme::rampStyle, 1);
    }
}
