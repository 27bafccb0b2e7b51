#include "editor/bars/RouteBar.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using EditorTest::mouseAt;
using Order = RouteBar::Order;

namespace
{
// A 360 x 24 bar: 60 px per slot, chips 56 px wide from x = 60 i + 2, S boxes at x = 60 i + 45,
// y = 6.5, 11 px square.
struct Bar
{
    Bar (int width = 360)
    {
        bar.setBounds (0, 0, width, 24);
        bar.setVisible (true);
        bar.order = { 0, 1, 2, 3, 4, 5 };
        bar.onReorder = [this] (const Order& o) { reorders.push_back (o); };
        bar.onSolo = [this] (int m) { solos.push_back (m); };
    }

    void down (float x, float y = 12.0f, juce::ModifierKeys mods = {}) { bar.mouseDown (mouseAt (bar, x, y, mods)); }
    void drag (float x) { bar.mouseDrag (mouseAt (bar, x, 12.0f, {}, {}, true)); }
    void up (float x) { bar.mouseUp (mouseAt (bar, x, 12.0f)); }

    // Drags from x0 to x1 one pixel at a time, as a slow hand would.
    void slowDrag (float x0, float x1)
    {
        down (x0);
        const float step = x1 > x0 ? 1.0f : -1.0f;
        for (float x = x0; x != x1; x += step)
            drag (x + step);
        up (x1);
    }

    RouteBar bar;
    std::vector<Order> reorders;
    std::vector<int> solos;
};
} // namespace

TEST (RouteBar, SlotUnderAPointIncludesTheChipMargins)
{
    const RouteBar::Geometry g (360.0f, 24.0f);
    const std::pair<float, int> cases[] = { { -40.0f, 0 }, { 0.0f, 0 }, { 1.0f, 0 },    { 59.99f, 0 }, { 60.0f, 1 },
                                            { 61.0f, 1 },  { 299.9f, 4 }, { 300.0f, 5 }, { 359.9f, 5 }, { 500.0f, 5 } };
    for (const auto& [x, slot] : cases)
        EXPECT_EQ (g.slotAt (x), slot) << x;
    EXPECT_EQ (g.home (2), juce::Rectangle<float> (122.0f, 1.0f, 56.0f, 22.0f));
    EXPECT_EQ (g.soloBox (2), juce::Rectangle<float> (165.0f, 6.5f, 11.0f, 11.0f));

    // A press in the 2 px margin right of chip 0 still lifts chip 0.
    Bar b;
    b.down (59.0f);
    EXPECT_EQ (b.bar.dragSlot, 0);
}

TEST (RouteBar, LiftAndInsertMovesOneChipAndKeepsTheOthersInOrder)
{
    EXPECT_EQ (RouteBar::liftAndInsert ({ 0, 1, 2, 3, 4, 5 }, 1, 4), (Order { 0, 2, 3, 4, 1, 5 }));
    EXPECT_EQ (RouteBar::liftAndInsert ({ 0, 2, 3, 4, 1, 5 }, 4, 1), (Order { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (RouteBar::liftAndInsert ({ 5, 4, 1, 2, 0, 3 }, 0, 5), (Order { 4, 1, 2, 0, 3, 5 }));
    EXPECT_EQ (RouteBar::liftAndInsert ({ 5, 4, 1, 2, 0, 3 }, 3, 3), (Order { 5, 4, 1, 2, 0, 3 }));
}

TEST (RouteBar, DraggingReordersOncePerBoundaryAndFastEqualsSlow)
{
    // Slot 1 to slot 4 and back, pixel by pixel: three boundaries each way.
    Bar slow;
    slow.slowDrag (90.0f, 270.0f);
    ASSERT_EQ (slow.reorders.size(), 3u);
    EXPECT_EQ (slow.reorders[0], (Order { 0, 2, 1, 3, 4, 5 }));
    EXPECT_EQ (slow.reorders[1], (Order { 0, 2, 3, 1, 4, 5 }));
    EXPECT_EQ (slow.reorders[2], (Order { 0, 2, 3, 4, 1, 5 }));
    EXPECT_EQ (slow.bar.order, (Order { 0, 2, 3, 4, 1, 5 }));
    EXPECT_EQ (slow.bar.dragSlot, -1);
    slow.slowDrag (270.0f, 90.0f);
    EXPECT_EQ (slow.reorders.size(), 6u);
    EXPECT_EQ (slow.bar.order, (Order { 0, 1, 2, 3, 4, 5 }));

    // The same moves in one jump each give the same orders, one call each.
    Bar fast;
    fast.down (90.0f);
    fast.drag (270.0f);
    fast.up (270.0f);
    ASSERT_EQ (fast.reorders.size(), 1u);
    EXPECT_EQ (fast.bar.order, (Order { 0, 2, 3, 4, 1, 5 }));

    // Slot 0 to slot 5: the other five keep their relative order either way.
    Bar slowEnd, fastEnd;
    slowEnd.slowDrag (10.0f, 350.0f);
    fastEnd.down (10.0f);
    fastEnd.drag (350.0f);
    fastEnd.up (350.0f);
    EXPECT_EQ (slowEnd.bar.order, (Order { 1, 2, 3, 4, 5, 0 }));
    EXPECT_EQ (fastEnd.bar.order, slowEnd.bar.order);
    EXPECT_EQ (slowEnd.reorders.size(), 5u);
    EXPECT_TRUE (slowEnd.solos.empty());
}

TEST (RouteBar, PressWithoutMovingChangesNothingAndRepaintsOnce)
{
    Bar b;
    EditorTest::RepaintCounter repaints (b.bar);
    b.down (100.0f);
    EXPECT_EQ (repaints(), 0);
    b.up (100.0f);
    EXPECT_EQ (repaints(), 1);
    EXPECT_TRUE (b.reorders.empty());
    EXPECT_EQ (b.bar.order, (Order { 0, 1, 2, 3, 4, 5 }));

    // Moving within the chip's own slot shows the lifted chip but re-routes nothing.
    repaints.reset();
    b.down (100.0f);
    b.drag (110.0f);
    b.drag (70.0f);
    EXPECT_EQ (repaints(), 2);
    EXPECT_TRUE (b.reorders.empty());
    EXPECT_EQ (b.bar.dragX, 70.0f);
    b.up (70.0f);
}

TEST (RouteBar, SBoxAndAltClickSoloWithoutStartingADrag)
{
    Bar b;
    b.bar.order = { 5, 4, 1, 2, 0, 3 };
    b.down (170.0f, 12.0f);  // inside slot 2's S box (165..176, 6.5..17.5)
    EXPECT_EQ (b.solos, std::vector<int> ({ 1 }));
    EXPECT_EQ (b.bar.dragSlot, -1);
    b.drag (330.0f);
    EXPECT_TRUE (b.reorders.empty());
    b.up (330.0f);

    // Just outside the box (its right and bottom edges are open) starts a drag instead.
    b.down (176.0f, 12.0f);
    EXPECT_EQ (b.bar.dragSlot, 2);
    b.up (176.0f);
    b.down (170.0f, 17.5f);
    EXPECT_EQ (b.bar.dragSlot, 2);
    b.up (170.0f);
    EXPECT_EQ (b.solos.size(), 1u);

    // Alt anywhere on a chip, margins included.
    b.down (301.0f, 3.0f, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (b.solos, std::vector<int> ({ 1, 3 }));
    EXPECT_EQ (b.bar.dragSlot, -1);
}

TEST (RouteBar, ZeroWidthBarIgnoresClicks)
{
    Bar b (0);
    b.down (0.0f);
    b.down (5.0f, 12.0f, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (b.bar.dragSlot, -1);
    b.drag (200.0f);
    b.up (200.0f);
    EXPECT_TRUE (b.solos.empty());
    EXPECT_TRUE (b.reorders.empty());
    EXPECT_EQ (b.bar.order, (Order { 0, 1, 2, 3, 4, 5 }));
}

TEST (RouteBar, SoloDimsOtherChipsStripesButNotTheirBodiesAndHeatSitsOnItsModule)
{
    Theme::setPreset (0);
    Bar b;
    auto shot = [&b] { return b.bar.createComponentSnapshot (b.bar.getLocalBounds(), true, 1.0f); };

    const auto plain = shot();
    b.bar.shownSolo = 2;  // the chip in slot 2
    const auto soloed = shot();

    // Stripe pixels (x = chip left + 2, mid height, clear of the solo ring) and body pixels (upper part, right of the stripe).
    for (int slot = 0; slot < 6; ++slot)
    {
        const int x = 60 * slot + 2;
        const auto stripeBefore = plain.getPixelAt (x + 2, 12), stripeAfter = soloed.getPixelAt (x + 2, 12);
        const auto bodyBefore = plain.getPixelAt (x + 30, 3), bodyAfter = soloed.getPixelAt (x + 30, 3);
        if (slot == 2)
        {
            EXPECT_EQ (stripeBefore, stripeAfter);
            continue;
        }
        EXPECT_EQ (bodyBefore, bodyAfter) << slot;
        // Dimmed to 45 %: the stripe sits much closer to the body colour.
        auto distance = [] (juce::Colour a, juce::Colour c)
        { return std::abs (a.getRed() - c.getRed()) + std::abs (a.getGreen() - c.getGreen()) + std::abs (a.getBlue() - c.getBlue()); };
        EXPECT_LT (distance (stripeAfter, bodyAfter), 0.6 * distance (stripeBefore, bodyBefore)) << slot;
    }

    // Heat of module 4 (in slot 4 here) shows a red dot left of that chip's S box only.
    b.bar.shownSolo = -1;
    b.bar.heatBits = 15u << (4 * 4);
    const auto hot = shot();
    const int dotX = 60 * 4 + 45 - 5, dotY = 1 + 4;
    EXPECT_EQ (hot.getPixelAt (dotX, dotY).getRed(), Theme::red.getRed());
    EXPECT_NE (plain.getPixelAt (dotX, dotY), hot.getPixelAt (dotX, dotY));
    EXPECT_EQ (plain.getPixelAt (60 * 3 + 40, dotY), hot.getPixelAt (60 * 3 + 40, dotY));
    EXPECT_EQ (RouteBar::heatOf (b.bar.heatBits, 4), 15);
}
