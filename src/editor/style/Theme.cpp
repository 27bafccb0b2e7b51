/*
 * Holds the four colour presets as packed ARGB tables and the static colours the editor paints
 * with, which start as preset 0. setPreset copies one preset into those statics, records its index
 * in rampStyle and increments generation so that callers polling it can detect the change. The
 * file also builds the two fonts, the three-stroke glow, and a brightness measure that PanelFinish
 * uses to decide whether text gets a shadow.
 */
#include "editor/style/Theme.h"

namespace
{
// Aggregate initialisation is positional, so this field order must match every row in presets and
// the copies in setPreset.
struct Preset
{
    juce::uint32 background, panel, panelEdge, grid, gridBright, text, textDim, accent, accent2, glow, glowBright,
        green, yellow, red;
};

// Row order defines the preset indices used by presetName and rampStyle. constexpr makes the table
// constant-initialised, so the statics below can read it safely at start-up.
constexpr Preset presets[Theme::numPresets] = {
    // RGB
    { 0xff0e0f13, 0xff14161c, 0xff23262f, 0xff20222a, 0xff333743, 0xffaab0be, 0xff6b7180, 0xff2ad0c4, 0xff8a7cff,
      0xff2ad0c4, 0xff8ff0e8, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
    // Neon
    { 0xff0a0713, 0xff150a26, 0xff2f1a4d, 0xff231038, 0xff3d2560, 0xffe6d8ff, 0xff8f78c0, 0xffff2bd0, 0xff29e0ff,
      0xffff2bd0, 0xff29e0ff, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
    // Mono
    { 0xff0c0c0d, 0xff161617, 0xff2d2d2f, 0xff202022, 0xff3a3a3c, 0xffdcdce0, 0xff78787c, 0xffeaeaee, 0xffb8b8bc,
      0xffeaeaee, 0xffffffff, 0xff6f6f74, 0xffb0b0b6, 0xffffffff },
    // Vintage
    { 0xff383c40, 0xff1c1f22, 0xff26292d, 0xff33383e, 0xff4f575f, 0xfff4f6f8, 0xffc2cad0, 0xffd9a441, 0xff8fa8b8,
      0xffffb340, 0xffffd48a, 0xff4ad07a, 0xffe4c65b, 0xffe4595b },
};
} // namespace

// Starting from preset 0 means anything painted before the first setPreset still has valid
// colours.
juce::Colour Theme::background { presets[0].background };
juce::Colour Theme::panel { presets[0].panel };
juce::Colour Theme::panelEdge { presets[0].panelEdge };
juce::Colour Theme::grid { presets[0].grid };
juce::Colour Theme::gridBright { presets[0].gridBright };
juce::Colour Theme::text { presets[0].text };
juce::Colour Theme::textDim { presets[0].textDim };
juce::Colour Theme::accent { presets[0].accent };
juce::Colour Theme::accent2 { presets[0].accent2 };
juce::Colour Theme::glow { presets[0].glow };
juce::Colour Theme::glowBright { presets[0].glowBright };
juce::Colour Theme::green { presets[0].green };
juce::Colour Theme::yellow { presets[0].yellow };
juce::Colour Theme::red { presets[0].red };
int Theme::rampStyle = 0;
// Increments on every setPreset, including when the same preset is reloaded.
int Theme::generation = 0;

void Theme::setPreset (int preset)
{
    // Negative or too-large indices fall back to preset 0, so rampStyle always holds a valid
    // index.
    const int p = (preset >= 1 && preset < numPresets) ? preset : 0;
    const auto& t = presets[p];
    background = juce::Colour (t.background);
    panel = juce::Colour (t.panel);
    panelEdge = juce::Colour (t.panelEdge);
    grid = juce::Colour (t.grid);
    gridBright = juce::Colour (t.gridBright);
    text = juce::Colour (t.text);
    textDim = juce::Colour (t.textDim);
    accent = juce::Colour (t.accent);
    accent2 = juce::Colour (t.accent2);
    glow = juce::Colour (t.glow);
    glowBright = juce::Colour (t.glowBright);
    green = juce::Colour (t.green);
    yellow = juce::Colour (t.yellow);
    red = juce::Colour (t.red);
    rampStyle = p;
    // Incremented only after all colours are in place, so a reader that sees the new value also
    // sees the new colours.
    ++generation;
}

juce::String Theme::presetName (int preset)
{
    // Must stay in the same order as the presets rows.
    static const char* const names[numPresets] = { "RGB", "Neon", "Mono", "Vintage" };
    return (preset >= 0 && preset < numPresets) ? juce::String (names[preset]) : juce::String();
}

juce::Font Theme::legendFont (float height) { return juce::Font (height, juce::Font::bold); }

juce::Font Theme::plainFont (float height) { return juce::Font (height, juce::Font::plain); }

void Theme::bloomPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float spread,
                       float alpha)
{
    // E.g. width 4, spread 6, alpha 0.4 gives strokes 13 px at 0.1, 10 px at 0.2 and 7 px at 0.3;
    // the wide ones go first so the narrower, stronger ones lie on top.
    const struct
    {
        float alpha, width;
    } strokes[] = { { 0.25f * alpha, width + 1.5f * spread },
                    { 0.5f * alpha, width + spread },
                    { 0.75f * alpha, width + 0.5f * spread } };

    for (const auto& s : strokes)
    {
        g.setColour (colour.withAlpha (s.alpha));
        g.strokePath (path, juce::PathStrokeType (s.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

float Theme::perceivedBrightness (juce::Colour c) noexcept
{
    const float r = c.getFloatRed(), gr = c.getFloatGreen(), b = c.getFloatBlue();
    // The weights add up to 1, so the result lies in 0..1 and alpha is ignored; white gives 1,
    // pure red about 0.49, so red ink gets no shadow in silkscreen.
    return std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
}
