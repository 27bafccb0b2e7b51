/*
 * Checks the editor's pure layout and formatting helpers against hand-computed values, with no
 * components built: header strip rectangles, body tile placement for any module route, packing a
 * route into one word, mapping a peak to a heat step, the sample-rate readout, and parsing of UI
 * scale and size strings. Each test calls a static function with fixed inputs. It then compares
 * the result field by field, or checks invariants over a sweep of sizes and routes. The header
 * cases also confirm that the header depends only on width.
 */
#include "editor/EditorHooks.h"
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using juce::Rectangle;

namespace
{
// Identity route: with it, tile index and position along the row coincide, so expected x positions
// can be accumulated in index order.
const EditorLayout::Route moduleOrder { 0, 1, 2, 3, 4, 5 };
// The route that the packed word 0x18465 decodes to. Reading 3-bit fields from the low end gives
// 5, 4, 1, 2, 0, 3.
const EditorLayout::Route defaultOrder { 5, 4, 1, 2, 0, 3 };

// Hand-computed from the header's strip rules (right to left: 34 gear, 48 readout, 56 BYP,
// 56 mix + legend, 68 DELTA, 9 divider, 54 OUT, 50 IN, 78 A/B/CPY, 76 PRESETS).
struct HeaderCase
{
    int width;
    Rectangle<int> gear, bypass, mixLegend, mix, delta, divider, outLegend, outTrim, inLegend, inTrim, a, b, cpy,
        presets, routeBar;
};
} // namespace

TEST (EditorLayout, HeaderRectanglesAtBothReferenceSizes)
{
    // At 1280 the route bar spans 238..618, leaving a gap of 238-106 = 132 to the logo strip and
    // (754-3)-618 = 133 to PRESETS. At 1000 both gaps are 8, the minimum the next test allows.
    const HeaderCase cases[] = {
        { 1280, { 1252, 12, 22, 22 }, { 1144, 11, 52, 24 }, { 1120, 0, 22, 46 }, { 1086, 6, 34, 34 },
          { 1020, 11, 64, 24 }, { 1013, 12, 1, 22 }, { 989, 0, 20, 46 }, { 955, 6, 34, 34 }, { 939, 0, 16, 46 },
          { 905, 6, 34, 34 }, { 829, 13, 20, 20 }, { 851, 13, 20, 20 }, { 873, 13, 30, 20 }, { 754, 12, 70, 22 },
          { 238, 11, 380, 24 } },
        // 280 px less: every strip moves left by 280 and the route bar shrinks to 349.
        { 1000, { 972, 12, 22, 22 }, { 864, 11, 52, 24 }, { 840, 0, 22, 46 }, { 806, 6, 34, 34 },
          { 740, 11, 64, 24 }, { 733, 12, 1, 22 }, { 709, 0, 20, 46 }, { 675, 6, 34, 34 }, { 659, 0, 16, 46 },
          { 625, 6, 34, 34 }, { 549, 13, 20, 20 }, { 571, 13, 20, 20 }, { 593, 13, 30, 20 }, { 474, 12, 70, 22 },
          { 114, 11, 349, 24 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Two heights per width: every expected header rectangle must come out the same at both.
        for (int height : { 744, 864 })
        {
            const auto h = EditorLayout::header (c.width, height);
            EXPECT_EQ (h.height, 46);
            EXPECT_EQ (h.gear, c.gear);
            EXPECT_EQ (h.bypass, c.bypass);
            EXPECT_EQ (h.mixLegend, c.mixLegend);
            EXPECT_EQ (h.mix, c.mix);
            EXPECT_EQ (h.delta, c.delta);
            EXPECT_EQ (h.divider, c.divider);
            EXPECT_EQ (h.outLegend, c.outLegend);
            EXPECT_EQ (h.outTrim, c.outTrim);
            EXPECT_EQ (h.inLegend, c.inLegend);
            EXPECT_EQ (h.inTrim, c.inTrim);
            EXPECT_EQ (h.slotA, c.a);
            EXPECT_EQ (h.slotB, c.b);
            EXPECT_EQ (h.copy, c.cpy);
            EXPECT_EQ (h.presets, c.presets);
            EXPECT_EQ (h.routeBar, c.routeBar);
        }
    }
}

// The route bar takes one extra pixel per pixel of width, from 349 at 1000 to 380 at 1031, then
// stays at 380.
TEST (EditorLayout, RouteBarWidthGrowsToItsCapAt1031)
{
    EXPECT_EQ (EditorLayout::header (1000, 744).routeBar.getWidth(), 349);
    EXPECT_EQ (EditorLayout::header (1030, 744).routeBar.getWidth(), 379);
    EXPECT_EQ (EditorLayout::header (1031, 744).routeBar.getWidth(), 380);
    EXPECT_EQ (EditorLayout::header (3200, 2000).routeBar.getWidth(), 380);
    // A step of 37 lands on widths both below and above the 1031 cap, and on odd widths.
    for (int w = 1000; w <= 3200; w += 37)
    {
        const auto h = EditorLayout::header (w, 864);
        // Centred between the logo strip and PRESETS, never touching either.
        EXPECT_GE (h.routeBar.getX(), 106 + 8) << w;
        EXPECT_LE (h.routeBar.getRight(), h.presets.getX() - 3 - 8) << w;
        // The left gap is measured from the logo strip's edge at 106; the right gap is measured
        // from 3 px before PRESETS.
        const int leftGap = h.routeBar.getX() - 106, rightGap = (h.presets.getX() - 3) - h.routeBar.getRight();
        // A one-pixel difference is allowed, since odd leftover space cannot be split evenly.
        EXPECT_LE (std::abs (leftGap - rightGap), 1) << w;
    }
}

TEST (EditorLayout, TileWidthsAt1280InModuleOrder)
{
    // At 1280 the row holds 1178 px of tiles: 1280 minus 36 on the left (6 margin, 24 meter, 6
    // gap), 36 on the right and 5 gaps of 6.
    const auto b = EditorLayout::body (1280, 864, moduleOrder);
    const int widths[] = { 188, 247, 165, 236, 165, 177 };
    int x = 36;
    for (int m = 0; m < 6; ++m)
    {
        SCOPED_TRACE (m);
        // y 120 is 46 header + 68 utility bar + 6. Height 674 is 864 - 64 macro bar - 6 - 120.
        EXPECT_EQ (b.tiles[(size_t) m], Rectangle<int> (x, 120, widths[m], 674));
        x += widths[m] + 6;
    }
    EXPECT_EQ (b.inMeter, Rectangle<int> (6, 120, 24, 674));
    EXPECT_EQ (b.outMeter, Rectangle<int> (1250, 120, 24, 674));
    EXPECT_EQ (b.utilityBar, Rectangle<int> (0, 46, 1280, 68));
    EXPECT_EQ (b.macroBar, Rectangle<int> (0, 800, 1280, 64));
}

TEST (EditorLayout, EveryRouteAndSizeKeepsTheRowInvariants)
{
    // A few permutations, including the default route and a reversal.
    const EditorLayout::Route routes[] = { moduleOrder, defaultOrder, { 5, 4, 3, 2, 1, 0 }, { 3, 0, 5, 1, 4, 2 } };
    const int sizes[][2] = { { 1000, 744 }, { 1280, 864 }, { 1777, 1001 }, { 3200, 2000 } };
    for (const auto& size : sizes)
        for (const auto& route : routes)
        {
            const int W = size[0], H = size[1];
            SCOPED_TRACE (juce::String (W) + "x" + juce::String (H) + " route " + juce::String (route[0]));
            const auto b = EditorLayout::body (W, H, route);
            // Tiles are indexed by module, so the route decides which module comes first at x 36
            // and which ends 6 px before the output meter.
            EXPECT_EQ (b.tiles[(size_t) route[0]].getX(), 36);
            EXPECT_EQ (b.tiles[(size_t) route[5]].getRight(), b.outMeter.getX() - 6);
            EXPECT_EQ (b.outMeter.getRight(), W - 6);
            int total = 0;
            for (int k = 0; k < 6; ++k)
            {
                const auto& t = b.tiles[(size_t) route[(size_t) k]];
                total += t.getWidth();
                EXPECT_EQ (t.getY(), 46 + 68 + 6);
                EXPECT_EQ (t.getBottom(), H - 64 - 6);
                if (k > 0)
                {
                    EXPECT_EQ (t.getX(), b.tiles[(size_t) route[(size_t) k - 1]].getRight() + 6);
                }
                // Each module keeps its share of the row within a pixel, wherever it sits.
                const double share = EditorLayout::tileWeight[(size_t) route[(size_t) k]] * (W - 102) / 100.0;
                // Each width is compared with its exact fractional share, while the total below
                // must match W - 102 exactly. Rounding may shift a tile by up to one pixel, but no
                // pixel may be lost or added.
                EXPECT_LE (std::abs (t.getWidth() - share), 1.0);
            }
            EXPECT_EQ (total, W - 102);
        }
}

TEST (EditorLayout, RouteWordPacking)
{
    EXPECT_EQ (EditorLayout::unpackRoute (0x18465), defaultOrder);
    EXPECT_EQ (EditorLayout::packRoute (defaultOrder), 0x18465);
    // Fields holding 6 or 7 read as 0 or 1.
    const int word = 6 | (7 << 3) | (2 << 6) | (3 << 9) | (4 << 12) | (5 << 15);
    EXPECT_EQ (EditorLayout::unpackRoute (word), (EditorLayout::Route { 0, 1, 2, 3, 4, 5 }));
}

TEST (EditorLayout, HeatSteps)
{
    struct Case
    {
        float peak;
        int step;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Steps span -3 dB to 0 dB in 15 parts. For example, -1.4 dB gives (3 - 1.4) / 3 × 15 = 8.
    // Anything below about -3 dB is 0, anything at or above 0 dB is 15, and non-finite peaks are
    // 0.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 0 }, { 0.7079f, 0 },
        { std::pow (10.0f, -2.8f / 20.0f), 1 },   // -2.8 dB: 0.2/3 x 15 = 1
        { std::pow (10.0f, -1.4f / 20.0f), 8 },   // 1.6 / 3 x 15
        { std::pow (10.0f, -0.2f / 20.0f), 14 },
        { std::pow (10.0f, -0.05f / 20.0f), 15 }, // 14.75 rounds up
        { 1.0f, 15 }, { 4.0f, 15 }, { nan, 0 }, { inf, 0 }, { -inf, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::heatStep (c.peak), c.step) << c.peak;
    int last = 0, distinct = 1;
    // The 0.01 dB sweep must never step down and must pass through all 16 steps; distinct starts
    // at 1 to count step 0.
    for (float db = -3.0f; db <= 0.0f; db += 0.01f)
    {
        const int s = EditorLayout::heatStep (std::pow (10.0f, db / 20.0f));
        EXPECT_GE (s, last);
        distinct += s != last ? 1 : 0;
        last = s;
    }
    EXPECT_EQ (distinct, 16);
}

TEST (EditorLayout, SampleRateReadout)
{
    EXPECT_EQ (EditorLayout::sampleRateText (0.0), "0 kHz");
    EXPECT_EQ (EditorLayout::sampleRateText (48000.0), "48 kHz");
    EXPECT_EQ (EditorLayout::sampleRateText (44100.0), "44 kHz");
    EXPECT_EQ (EditorLayout::sampleRateText (22500.0), "22 kHz");  // half to even
    EXPECT_EQ (EditorLayout::sampleRateText (23500.0), "24 kHz");
    EXPECT_EQ (EditorLayout::sampleRateText (std::numeric_limits<double>::quiet_NaN()), "0 kHz");
    // A 48-wide slot from 1190 to 1238, left of the gear, which starts at 1252 at this width.
    EXPECT_EQ (EditorLayout::sampleRateArea (1280, 46), Rectangle<int> (1190, 0, 48, 46));
}

TEST (EditorHooks, UiScaleIsAFiniteNumberFromOneToFour)
{
    struct Case
    {
        const char* text;
        double scale;
    };
    // Only unset or empty text gives no value. Any other text gives a scale clamped to 1..4, with
    // unparsable or non-finite text falling back to 1. Leading blanks and trailing characters are
    // tolerated, so "2.5x" reads 2.5.
    EXPECT_FALSE (EditorHooks::uiScale (nullptr).has_value());
    EXPECT_FALSE (EditorHooks::uiScale ("").has_value());
    const Case cases[] = { { "2", 2.0 }, { "1.5", 1.5 }, { "0.5", 1.0 }, { "9", 4.0 }, { "abc", 1.0 },
                           { "nan", 1.0 }, { "NaN", 1.0 }, { "inf", 1.0 }, { "-inf", 1.0 }, { "1e999", 1.0 },
                           { " 3", 3.0 }, { ".5", 1.0 }, { "2.5x", 2.5 } };
    for (const auto& c : cases)
    {
        const auto v = EditorHooks::uiScale (c.text);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ (*v, c.scale) << c.text;
    }
}

TEST (EditorHooks, UiSizeIsClampedToTheResizeLimits)
{
    struct Case
    {
        const char* text;
        bool used;
        int w, h;
    };
    // Only a lowercase 'x' splits width from height, and "2000X1000" is rejected. A missing or
    // unparsable side becomes the minimum: 1000 for width, 744 for height. Oversized sides clamp
    // to 3200 × 2000.
    const Case cases[] = {
        { nullptr, false, 0, 0 }, { "", false, 0, 0 }, { "1280", false, 0, 0 }, { "x800", false, 0, 0 },
        { "1400x900", true, 1400, 900 }, { "1x1", true, 1000, 744 }, { "99999999999999999999x5", true, 3200, 744 },
        { "40000x40000", true, 3200, 2000 }, { "-5x-5", true, 1000, 744 }, { "abcxdef", true, 1000, 744 },
        { "1500x", true, 1500, 744 }, { "2000X1000", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto v = EditorHooks::uiSize (c.text);
        // A null text prints as "(unset)", since streaming a null char pointer is not allowed.
        EXPECT_EQ (v.has_value(), c.used) << (c.text ? c.text : "(unset)");
        if (v && c.used)
        {
            EXPECT_EQ (*v, juce::Point<int> (c.w, c.h)) << c.text;
        }
    }
}

TEST (EditorHooks, LeadingIntegerSaturates)
{
    EXPECT_EQ (EditorHooks::leadingInteger ("42abc"), 42);
    EXPECT_EQ (EditorHooks::leadingInteger ("  -7"), -7);
    EXPECT_EQ (EditorHooks::leadingInteger ("abc"), 0);
    EXPECT_EQ (EditorHooks::leadingInteger ("123456789012345678901234567890"), std::numeric_limits<int>::max());
    // Overflow saturates symmetrically: the negative side yields -INT_MAX, not INT_MIN.
    EXPECT_EQ (EditorHooks::leadingInteger ("-123456789012345678901234567890"), -(long long) std::numeric_limits<int>::max());
}
