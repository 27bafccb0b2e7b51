/*
 * Tests ModuleTile against a real processor: the rectangles of its layout, how a nickname shrinks
 * to fit, its names, tooltips and drag distances, vintage screws, how a power switch changes the
 * image, and caching of the drawn face. The fixture attaches tile 1's power button and trim knob
 * to "eq.on" and "eq.trim". Each test then draws the tile into an image and compares pixels or
 * brightness. Theme presets are global, so TearDown and the theme tests put preset 0 back.
 */
#include "editor/controls/ModuleTile.h"
#include "editor/style/Theme.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using juce::Rectangle;

namespace
{
// Mean perceived brightness of the 3×3 block around (cx, cy); averaging the block tempers
// single-pixel antialiasing. The block must lie inside the image.
float brightnessAround (const juce::Image& image, int cx, int cy)
{
    float sum = 0.0f;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return sum / 9.0f;
}

struct TileFixture : ::testing::Test
{
    KelvoAudioProcessor processor;
    ModuleTile tile { 1 };

    void SetUp() override
    {
        tile.attachPower (processor.apvts, "eq.on");
        tile.attachTrim (processor.apvts, "eq.trim");
        tile.setVisible (true);
    }
    // Resets the global theme preset so a vintage test does not change the next test's drawing.
    void TearDown() override { Theme::setPreset (0); }
    // Snapshot of the whole tile, its children included, at scale 1.
    juce::Image shot() { return tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST (ModuleTile, OwnRectangles)
{
    struct Case
    {
        int w, h;
        bool trim;
        Rectangle<int> inner, power, trimKnob, content;
        int headerRow;
    };
    // Worked for 247 × 674: inner = (10, 8, 247 - 20, 674 - 16). Content starts at (16, 46) and
    // loses 26 px of width and 54 px of height, giving 221 × 620. In the 30 px case the header row
    // shrinks to 14. Its centre is at 8 + 7 = 15, so the 26 px power button sits at 2 and the 32
    // px trim at -1.
    const Case cases[] = {
        // The EQ tile at 1280 x 864: power at W - 35, trim 36 px to its left, content under a 38 px band.
        { 247, 674, true, { 10, 8, 227, 658 }, { 212, 11, 24, 26 }, { 177, 8, 32, 32 }, { 16, 46, 221, 620 }, 32 },
        { 188, 674, false, { 10, 8, 168, 658 }, { 153, 11, 24, 26 }, {}, { 16, 46, 162, 620 }, 32 },
        // Shorter than the header row: items keep their size and centre on the shorter row.
        { 120, 30, true, { 10, 8, 100, 14 }, { 85, 2, 24, 26 }, { 50, -1, 32, 32 }, { 16, 46, 94, 0 }, 14 },
        // Narrower than the button strips: nothing goes negative in size.
        { 12, 10, true, { 10, 8, 0, 0 }, { 11, -5, 24, 26 }, { 12, -8, 32, 32 }, { 16, 46, 0, 0 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto l = ModuleTile::layoutFor (c.w, c.h, c.trim);
        EXPECT_EQ (l.inner, c.inner);
        EXPECT_EQ (l.headerRow, c.headerRow);
        EXPECT_EQ (l.power, c.power);
        // The trim rectangle is compared only when the layout asks for a trim.
        if (c.trim)
        {
            EXPECT_EQ (l.trim, c.trimKnob);
        }
        EXPECT_EQ (l.content, c.content);
    }
}

TEST (ModuleTile, NicknameShrinksToFitButNotBelowNine)
{
    for (bool vintage : { false, true })
    {
        // With room to spare the font stays at its natural 12.5.
        const auto natural = ModuleTile::fitNickname ("SCULPT", 1000.0f, vintage);
        EXPECT_EQ (natural.fontHeight, 12.5f);
        const float k = natural.width;  // measured, with the 6 px of air

        // Given 80 % of the natural width, the font scales to 12.5 × 0.8 = 10.
        const auto squeezed = ModuleTile::fitNickname ("SCULPT", 0.8f * k, vintage);
        EXPECT_NEAR (squeezed.fontHeight, 10.0f, 1e-4f);
        EXPECT_LT (squeezed.width, k);

        // At 30 % the scaled height would be 3.75, but the font stops at 9. The result is then
        // wider than the space given.
        const auto floor = ModuleTile::fitNickname ("SCULPT", 0.3f * k, vintage);
        EXPECT_EQ (floor.fontHeight, 9.0f);
        EXPECT_GT (floor.width, 0.3f * k);  // drawn clipped to its space, never smaller than 9
    }
    // Vintage's printed legends are tracked, so the same name needs more room.
    EXPECT_GT (ModuleTile::fitNickname ("SCULPT", 1000.0f, true).width, ModuleTile::fitNickname ("SCULPT", 1000.0f, false).width);
}

TEST_F (TileFixture, NamesAndTooltip)
{
    EXPECT_EQ (tile.getNickname(), "SCULPT");
    EXPECT_EQ (tile.getFullName(), "EQ");
    EXPECT_EQ (tile.getPowerButton().getTooltip(), "SCULPT (eq) on/off");
    EXPECT_EQ (tile.getTrim().getTooltip(), juce::String::fromUTF8 ("SCULPT output trim - gain-stage into the next module (\xc2\xb1" "12 dB)"));
    // Fine dragging takes eight times the distance of a normal drag.
    EXPECT_EQ (tile.getTrim().getNormalDragDistance(), 400);
    EXPECT_EQ (tile.getTrim().getFineDragDistance(), 3200);
    EXPECT_EQ (ModuleTile (9).getNickname(), "SPACE");
}

TEST_F (TileFixture, ScrewsOnlyOnVintageTilesLargerThan90)
{
    // Preset 3 is the vintage theme used by the screw and header tests.
    Theme::setPreset (3);
    for (int w : { 91, 90 })
    {
        tile.setSize (w, 200);
        const auto image = shot();
        // Screw radius 2.6 here, its centre 2.6 radii in from the corner; compared with a plain
        // stretch of the same face lower down.
        const int c = (int) std::lround (2.6 * 2.6);
        const float screw = brightnessAround (image, c, 200 - c), face = brightnessAround (image, c, 150);
        if (w > 90)
            EXPECT_GT (screw, face + 0.08f) << w;
        else
            EXPECT_NEAR (screw, face, 0.04f) << w;
    }
}

TEST_F (TileFixture, SwitchingOffChangesOnlyTheHeaderBand)
{
    for (int theme : { 0, 3 })
    {
        Theme::setPreset (theme);
        tile.retint ({}, {});
        tile.setSize (247, 300);
        processor.apvts.getParameter ("eq.on")->setValueNotifyingHost (1.0f);
        const auto on = shot();
        processor.apvts.getParameter ("eq.on")->setValueNotifyingHost (0.0f);
        EXPECT_FALSE (tile.isModuleOn());
        const auto off = shot();

        // Every third pixel from the content top (y 46) downwards must be identical whether the
        // module is on or off.
        for (int y = 46; y < 300; y += 3)
            for (int x = 0; x < 247; x += 3)
                ASSERT_EQ (on.getPixelAt (x, y), off.getPixelAt (x, y)) << theme << " at " << x << "," << y;
        // The module bar: nearly the module colour when on, faint when off.
        auto distance = [] (juce::Colour a, juce::Colour b)
        { return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()); };
        const auto hue = tile.hue();
        // A pixel in the header band at (120, 3).
        EXPECT_LT (distance (on.getPixelAt (120, 3), hue), 30) << theme;
        EXPECT_GT (distance (off.getPixelAt (120, 3), hue), distance (on.getPixelAt (120, 3), hue) + 40) << theme;
    }
}

TEST_F (TileFixture, FaceIsDrawnOnceAndAgainOnlyForANewSizeOrTheme)
{
    tile.setSize (200, 300);
    const auto first = shot();
    const auto again = shot();
    // Two snapshots at the same size draw the face once; the second reuses it.
    EXPECT_EQ (tile.faceRenderCount(), 1);
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ (first.getPixelAt (x, y), again.getPixelAt (x, y)) << x << "," << y;

    tile.setSize (220, 300);
    shot();
    // A new size redraws the face, and so does a theme change, which also gives different pixels.
    EXPECT_EQ (tile.faceRenderCount(), 2);
    Theme::setPreset (3);
    const auto vintage = shot();
    EXPECT_EQ (tile.faceRenderCount(), 3);
    EXPECT_NE (vintage.getPixelAt (110, 150), first.getPixelAt (110, 150));
}
