/*
 * Checks DelayPanel's layout and its swap between free time and synced division, with a
 * ProcessorHarness supplying parameter values and a fixed theme. The fixture sizes the panel
 * through tileForContent for a 160 × 600 content area, and the tests compare child bounds with
 * hand-computed rectangles. Other tests cover the rule for the mix height, how a short tile gives
 * space up, and the offset knob drawn bipolar.
 */
#include "editor/PanelTestSupport.h"
#include "processor/params/ParamIds.h"
#include "editor/panels/DelayPanel.h"

#include <gtest/gtest.h>

namespace
{
struct DelayPanelFixture : ::testing::Test
{
    PanelTest::ScopedTheme theme { 0 };
    ProcessorHarness harness;
    // Declared after the harness so that the harness's state exists when the panel is built from
    // it.
    DelayPanel panel { harness.processor.apvts };

    DelayPanelFixture() { panel.setBounds (PanelTest::tileForContent (160, 600)); }
};
} // namespace

TEST_F (DelayPanelFixture, SyncSwapsTimeForDivisionInTheSameCell)
{
    harness.set (ParamIds::dlySync, 0.0f);
    // Each test calls refresh after changing values, so the panel rereads them before visibility
    // is checked.
    panel.refresh();
    EXPECT_TRUE (panel.timeKnob().isVisible());
    EXPECT_FALSE (panel.divisionKnob().isVisible());
    const auto cell = panel.timeKnob().getBounds();

    harness.set (ParamIds::dlySync, 1.0f);
    harness.set (ParamIds::dlyDivision, 10.0f);  // "1/8"
    panel.refresh();
    EXPECT_EQ (panel.getShownSync(), 1);
    EXPECT_FALSE (panel.timeKnob().isVisible());
    EXPECT_TRUE (panel.divisionKnob().isVisible());
    EXPECT_EQ (panel.divisionKnob().getBounds(), cell);
    EXPECT_EQ (panel.divisionKnob().getParameter()->getCurrentValueAsText(), "1/8");

    // A macro offset on the switch does not change which knob stands in the cell.
    PanelTest::mapMacro (harness, 1, ParamIds::dlySync, -1.0f, 1.0f);
    panel.refresh();
    EXPECT_TRUE (panel.divisionKnob().isVisible());
}

TEST_F (DelayPanelFixture, GridMatchesHandComputedRectangles)
{
    // Content 160 x 600 at (16, 46): Mix 130 (a quarter of 600 is 150, capped), 4 px gap, switches
    // 44 above it, 4 px gap, a 418 px grid: rows of 100 px with 18 px spread as five gaps.
    using R = juce::Rectangle<int>;
    EXPECT_EQ (panel.mixKnob().getBounds(), R (16, 516, 160, 130));
    EXPECT_EQ (panel.syncSwitch().getBounds(), R (16, 468, 160, 22));
    EXPECT_EQ (panel.pingPongSwitch().getBounds(), R (16, 490, 160, 22));
    const auto grid = panel.gridKnobs();
    const int ys[4] = { 51, 155, 258, 362 };
    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (k);
        // Even indices take the left column and odd ones the right: columns of 80 px from x = 16
        // and 96, inset by 2, give x = 18 or 98 and width 76.
        EXPECT_EQ (grid[(size_t) k]->getBounds(), R (k % 2 == 0 ? 18 : 98, ys[k / 2], 76, 96));
    }
    EXPECT_EQ (panel.divisionKnob().getBounds(), panel.timeKnob().getBounds());
}

TEST_F (DelayPanelFixture, MixHeightRule)
{
    // The mix height is a quarter of the content height held between 114 and 130: 500 gives 125,
    // 300 gives 114 and 900 gives 130. A content height of 100 cannot reach 114, so the mix gets
    // all 100.
    const std::pair<int, int> cases[] = { { 300, 114 }, { 455, 114 }, { 456, 114 }, { 500, 125 },
                                          { 520, 130 }, { 900, 130 }, { 100, 100 } };
    for (auto [h, mix] : cases)
    {
        SCOPED_TRACE (h);
        EXPECT_EQ (DelayPanel::mixHeightFor (h), mix);
        panel.setBounds (PanelTest::tileForContent (160, h));
        EXPECT_EQ (panel.mixKnob().getHeight(), mix);
    }
}

TEST_F (DelayPanelFixture, ShortTileKeepsMixThenSwitchesBeforeTheGrid)
{
    panel.setBounds (PanelTest::tileForContent (160, 162));  // 114 + 4 + 44: nothing left for the grid
    EXPECT_EQ (panel.mixKnob().getHeight(), 114);
    EXPECT_EQ (panel.syncSwitch().getHeight(), 22);
    EXPECT_EQ (panel.pingPongSwitch().getHeight(), 22);
    for (auto* k : panel.gridKnobs())
        EXPECT_EQ (k->getHeight(), 0);

    // The first switch takes the 12 px that remain after 114 + 4 and the second gets nothing, so
    // space runs out from the top down.
    panel.setBounds (PanelTest::tileForContent (160, 130));  // 12 px left for the switches
    EXPECT_EQ (panel.mixKnob().getHeight(), 114);
    EXPECT_EQ (panel.syncSwitch().getHeight(), 12);
    EXPECT_EQ (panel.pingPongSwitch().getHeight(), 0);
}

TEST_F (DelayPanelFixture, OffsetIsDrawnFromItsCentre)
{
    auto* offset = panel.gridKnobs()[4];
    ASSERT_EQ (offset->getParameter()->getParameterID(), ParamIds::dlyOffset);
    // The drawing reads these slider properties: the offset arc starts at 0.5, the middle of the
    // normalised range, while the other grid knobs are unipolar.
    EXPECT_TRUE ((bool) offset->getSlider().getProperties()["bipolar"]);
    EXPECT_FLOAT_EQ ((float) (double) offset->getSlider().getProperties()["neutral"], 0.5f);
    EXPECT_FALSE ((bool) panel.gridKnobs()[0]->getSlider().getProperties()["bipolar"]);
    EXPECT_EQ (panel.mixKnob().getTier(), KnobSize::large);
}
