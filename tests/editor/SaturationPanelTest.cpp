/*
 * Tests the saturation panel against the parameter tree held by the panel fixture. The tests cover
 * clicks on the 3 x 3 voice grid, the shape of the drawn transfer curve, when a drive change
 * triggers a redraw, and how the curve square is laid out. Each test changes parameters with set
 * and calls refresh before reading back the panel's state, its curve path or repaint counts. Curve
 * points are checked against SaturationDsp's own shape functions, so the panel must draw exactly
 * what the module computes.
 */
#include "editor/PanelTestSupport.h"
#include "editor/panels/SaturationPanel.h"
#include "modules/saturation/SaturationDsp.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTest::mouseAt;
using EditorTest::RepaintCounter;

namespace
{
struct SaturationPanelFixture : ::testing::Test, PanelTest::PanelFixture
{
    // Base classes are built before members, so the fixture's apvts already exists when the panel
    // is constructed from it.
    SaturationPanel panel { apvts };

    SaturationPanelFixture()
    {
        panel.setSize (180, 600);
        panel.setVisible (true);  // repaints are only requested by a visible component
        panel.refresh();
    }

    // The curve's points as drawn, in the curve square's own units (-1 .. 1 up).
    std::vector<juce::Point<float>> drawnPoints()
    {
        // The image is only a paint target: the curve path is rebuilt inside paint, so it must be
        // painted before getCurvePath is read.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paint (g);  // builds the curve
        std::vector<juce::Point<float>> out;
        const auto area = panel.getCurveArea().toFloat();
        // Screen y grows downward, so y is flipped around the area's centre. A point on the area's
        // top edge maps to y = 1, and one on the left edge maps to x = -1.
        juce::Path::Iterator it (panel.getCurvePath());
        while (it.next())
            out.push_back ({ (it.x1 - area.getCentreX()) / (0.5f * area.getWidth()),
                             (area.getCentreY() - it.y1) / (0.5f * area.getHeight()) });
        return out;
    }

    int legIndex (int macro, const juce::String& parameterId) const
    {
        // Searches the macro's 24 legs for the one targeting parameterId; -1 means the macro does
        // not reach that parameter.
        for (int n = 0; n < 24; ++n)
            if (processor.getMacroMapping (macro, n).first == parameterId)
                return n;
        return -1;
    }
};
} // namespace

TEST_F (SaturationPanelFixture, GridClicksStoreTheVoiceAsOneGestureAndTheThumbGlidesThere)
{
    PanelTest::GestureLog log (apvts, { "sat.mode" });
    auto& grid = panel.getGrid();
    // Clicks land at cell centres, and the voice is row * 3 + column: (2, 0) gives 2, and (0, 2)
    // gives 6.
    const float cw = (float) grid.getWidth() / 3.0f, ch = (float) grid.getHeight() / 3.0f;
    struct Case
    {
        int column, row, voice;
    };
    for (const auto& c : { Case { 1, 1, 4 }, Case { 2, 2, 8 }, Case { 0, 0, 0 }, Case { 2, 0, 2 }, Case { 0, 2, 6 } })
    {
        grid.mouseDown (mouseAt (grid, (c.column + 0.5f) * cw, (c.row + 0.5f) * ch));
        EXPECT_EQ ((int) get ("sat.mode"), c.voice);
        EXPECT_EQ (grid.getSelectedIndex(), c.voice);
    }
    // Each click is its own begin/end gesture, so five clicks log five begins.
    EXPECT_EQ (log.count ("begin sat.mode"), 5);
    EXPECT_TRUE (log.wellFormed());

    // From the top-left cell to the bottom-right one: 0.3 of the way per tick, then exactly there.
    grid.mouseDown (mouseAt (grid, 0.5f * cw, 0.5f * ch));
    // Enough refreshes for the thumb to settle on cell (0, 0) before the long glide is measured.
    for (int i = 0; i < 40; ++i)
        panel.refresh();
    ASSERT_EQ (grid.getThumbPosition(), juce::Point<float> (0.0f, 0.0f));
    grid.mouseDown (mouseAt (grid, 2.5f * cw, 2.5f * ch));
    panel.refresh();
    // The first tick covers 0.3 of the distance to (2, 2), so each axis moves 0 + 0.3 * 2 = 0.6.
    EXPECT_NEAR (grid.getThumbPosition().x, 0.6f, 1.0e-5f);
    EXPECT_NEAR (grid.getThumbPosition().y, 0.6f, 1.0e-5f);
    int ticks = 1;
    // The 50-tick cap keeps the loop from spinning forever if the thumb never lands exactly on the
    // target.
    while (grid.getThumbPosition() != juce::Point<float> (2.0f, 2.0f) && ticks < 50)
    {
        panel.refresh();
        ++ticks;
    }
    EXPECT_LT (ticks, 20);
    RepaintCounter repaints (grid);
    panel.refresh();
    EXPECT_EQ (repaints(), 0);  // at rest
}

TEST_F (SaturationPanelFixture, CurveHas97PointsOfTheModulesOwnShape)
{
    set ("sat.mode", 1.0f);  // Tube
    set ("sat.drive", 0.6f);
    panel.refresh();
    const auto points = drawnPoints();
    ASSERT_EQ (points.size(), (size_t) SaturationPanel::curvePoints);
    const auto c = SaturationDsp::curveFor (1, 0.6f);
    for (int i = 0; i < SaturationPanel::curvePoints; ++i)
    {
        // 97 points are spread over -1 .. 1 in steps of 2 / 96, so i = 48 falls exactly on x = 0.
        const float x = 2.0f * i / 96.0f - 1.0f;
        EXPECT_NEAR (points[(size_t) i].x, x, 1.0e-4f);
        EXPECT_NEAR (points[(size_t) i].y, juce::jlimit (-1.0f, 1.0f, SaturationDsp::shape (1, x, c)), 1.0e-4f);
    }
}

TEST_F (SaturationPanelFixture, HardAtFullDriveFlattensAtHalfScale)
{
    // Voice 8 at full drive is the hard clip, so its ends sit at half scale.
    const auto v = SaturationPanel::curveValues (8, 1.0f);
    EXPECT_FLOAT_EQ (v.front(), -0.5f);
    EXPECT_FLOAT_EQ (v.back(), 0.5f);
    EXPECT_FLOAT_EQ (v[48], 0.0f);
    int flat = 0;
    for (float y : v)
    {
        EXPECT_LE (std::abs (y), 0.5f + 1.0e-6f);
        flat += std::abs (std::abs (y) - 0.5f) < 1.0e-6f ? 1 : 0;
    }
    // k = 12: the clip starts at |x| = 1/12, so all but the seven (or, rounding at the knee, nine)
    // points nearest zero are flat.
    EXPECT_GE (flat, 97 - 9);
    EXPECT_LE (flat, 97 - 7);

    set ("sat.mode", 8.0f);
    set ("sat.drive", 1.0f);
    panel.refresh();
    const auto points = drawnPoints();
    EXPECT_NEAR (points.front().y, -0.5f, 1.0e-4f);
    EXPECT_NEAR (points.back().y, 0.5f, 1.0e-4f);
}

TEST_F (SaturationPanelFixture, CurveRedrawsOnlyForADriveMoveOfAtLeastTwoThousandths)
{
    // Make the ENERGY macro move the drive by 0.1 over its travel: one macro step (0.01) moves it by 0.001.
    const int leg = legIndex (0, "sat.drive");
    ASSERT_GE (leg, 0);
    processor.setMacroMappingAmount (0, leg, 0.1f);
    set ("sat.drive", 0.5f);
    set ("macro.1", 0.0f);
    panel.refresh();
    ASSERT_NEAR (panel.getCurveDrive(), 0.5f, 1.0e-6f);

    RepaintCounter repaints (panel);
    set ("macro.1", 0.01f);  // +0.001
    panel.refresh();
    EXPECT_EQ (repaints(), 0);
    EXPECT_NEAR (panel.getCurveDrive(), 0.5f, 1.0e-6f);

    // The change is measured from the drive last drawn (0.5), not from the previous refresh, so
    // 0.003 crosses the threshold.
    set ("macro.1", 0.03f);  // +0.003 from what is drawn
    panel.refresh();
    EXPECT_GT (repaints(), 0);
    EXPECT_NEAR (panel.getCurveDrive(), 0.503f, 1.0e-5f);
    EXPECT_FALSE (panel.isCurveValid());

    // A voice change always redraws.
    repaints.reset();
    set ("sat.mode", 3.0f);
    panel.refresh();
    EXPECT_GT (repaints(), 0);
    EXPECT_EQ (panel.getCurveVoice(), 3);
}

TEST_F (SaturationPanelFixture, WithTheEnergyMacroUpTheCurveIsTheOneForTheEffectiveDrive)
{
    const int leg = legIndex (0, "sat.drive");
    ASSERT_GE (leg, 0);
    const float amount = processor.getMacroMapping (0, leg).second;
    ASSERT_GT (amount, 0.0f);
    set ("sat.mode", 0.0f);
    set ("sat.drive", 0.3f);
    set ("macro.1", 1.0f);
    panel.refresh();

    // The effective drive is the stored drive plus the full macro leg amount, clamped to 0 .. 1.
    const float effective = juce::jlimit (0.0f, 1.0f, 0.3f + amount);
    EXPECT_NEAR (panel.getCurveDrive(), effective, 1.0e-5f);
    const auto expected = SaturationPanel::curveValues (0, effective);
    const auto stored = SaturationPanel::curveValues (0, 0.3f);
    const auto points = drawnPoints();
    ASSERT_EQ (points.size(), expected.size());
    float offStored = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].y, expected[i], 1.0e-4f) << i;
        offStored = std::max (offStored, std::abs (points[i].y - stored[i]));
    }
    EXPECT_GT (offStored, 0.05f);  // and clearly not the stored drive's curve
}

TEST_F (SaturationPanelFixture, LayoutKeepsTheSquareAtItsMinimumInAShortTile)
{
    panel.setSize (180, 600);
    const auto tall = panel.getCurveArea();
    EXPECT_EQ (tall.getWidth(), tall.getHeight());
    EXPECT_GE (tall.getWidth(), 54);
    EXPECT_GT (panel.getDriveKnob().getHeight(), 0);

    // At a height of 230 there is no room to spare: the square stays at its 54 px minimum and the
    // drive knob collapses to zero height.
    panel.setSize (180, 230);
    const auto square = panel.getCurveArea();
    EXPECT_EQ (square.getWidth(), 54);
    EXPECT_EQ (square.getHeight(), 54);
    EXPECT_EQ (panel.getDriveKnob().getHeight(), 0);
}
