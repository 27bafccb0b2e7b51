/*
 * Computes every header and body rectangle from the window size and the six-entry route, and keeps
 * no state. Header items are cut from the right of the band past the logo as fixed-width strips,
 * and the route bar fills what is left. The body stacks the utility bar, the tile row and the
 * macro bar under the header, then splits the tile row among the modules by weight in route order.
 * Route-word packing, meter heat steps, the sample-rate label and size clamping sit alongside.
 */
#include "editor/EditorLayout.h"

#include <cmath>

namespace EditorLayout
{
namespace
{
// Item of a nominal size centred in a strip; a strip smaller than the item leaves it at its
// nominal size, spilling evenly.
juce::Rectangle<int> centred (juce::Rectangle<int> strip, int w, int h)
{
    // A 34-wide strip with a 22-wide item puts the item 6 px in; a negative difference moves the
    // item left of the strip.
    return { strip.getX() + (strip.getWidth() - w) / 2, strip.getY() + (strip.getHeight() - h) / 2, w, h };
}
} // namespace

Header header (int width, int height)
{
    Header r;
    const int W = juce::jmax (0, width);
    const int hb = juce::jlimit (0, headerHeight, height);
    r.height = hb;

    juce::Rectangle<int> band (0, 0, W, hb);
    // removeFromLeft and removeFromRight never take more than the band holds, so on a narrow
    // window the later strips come out empty and the items centred in them spill.
    band.removeFromLeft (logoWidth);  // the logo strip (or all of a narrower band)
    auto strip = [&band] (int nominal) { return band.removeFromRight (nominal); };

    // Strips come off the right edge one after another, from the gear leftwards; together they
    // take 529 px.
    r.gear = centred (strip (34), 22, 22);
    strip (48);  // painted sample-rate readout
    r.bypass = centred (strip (56), 52, 24);

    auto mixStrip = strip (56);
    r.mixLegend = mixStrip.removeFromRight (22);
    r.mix = centred (mixStrip, 34, 34);

    r.delta = centred (strip (68), 64, 24);

    auto divider = strip (9);
    // A 1-px line centred in its 9-px strip, 22 px tall and centred vertically in the band.
    r.divider = { divider.getX() + (9 - 1) / 2, (hb - 22) / 2, 1, 22 };

    auto outStrip = strip (54);
    r.outLegend = outStrip.removeFromRight (20);
    r.outTrim = centred (outStrip, 34, 34);

    auto inStrip = strip (50);
    r.inLegend = inStrip.removeFromRight (16);
    r.inTrim = centred (inStrip, 34, 34);

    auto group = centred (strip (78), 74, hb);
    const int by = (hb - 20) / 2;
    r.slotA = { group.getX(), by, 20, 20 };
    r.slotB = { group.getX() + 22, by, 20, 20 };
    r.copy = { group.getX() + 44, by, 30, 20 };

    auto presetStrip = strip (76);
    r.presets = centred (presetStrip, 70, 22);

    // Whatever is left between the logo and PRESETS, with 8 px margins, at most 380 wide.
    const int free = juce::jmax (0, presetStrip.getX() - logoWidth);
    const int barWidth = juce::jmax (0, juce::jmin (free, 396) - 16);
    // At width 1280, PRESETS starts at 751, free is 645, and the bar is 380 wide at x 238, y 11.
    r.routeBar = { logoWidth + 8 + (juce::jmax (free - 16, 0) - barWidth) / 2, (hb - 24) / 2, barWidth, 24 };
    return r;
}

Body body (int width, int height, const Route& route)
{
    Body b;
    const int W = juce::jmax (0, width);
    const int H = juce::jmax (0, height);
    const int hb = juce::jmin (H, headerHeight);

    const int utilityHeight = juce::jmin (H - hb, utilityBarHeight);
    b.utilityBar = { 0, hb, W, utilityHeight };
    const int rest = H - hb - utilityHeight;
    const int macroHeight = juce::jmin (rest, macroBarHeight);
    b.macroBar = { 0, H - macroHeight, W, macroHeight };

    // The tile row starts below the full-height utility bar and stops above the full macro bar,
    // with a gap on each side; on a short window rowHeight falls to 0 instead of going negative.
    const int y0 = hb + utilityBarHeight + gap;
    const int rowHeight = juce::jmax (H - hb - utilityBarHeight - macroBarHeight - 2 * gap, 0);
    const int inner = W < 13 ? 0 : W - 2 * gap;

    const int inWidth = juce::jmin (inner, edgeMeterWidth);
    b.inMeter = { gap, y0, inWidth, rowHeight };
    const int outWidth = juce::jmin (juce::jmax (inner - inWidth - gap, 0), edgeMeterWidth);
    b.outMeter = { inner - outWidth + gap, y0, outWidth, rowHeight };

    // Five gaps separate the six tiles; at 1280 by 864 this leaves 1178 px for the tiles, and the
    // weights sum to 100.
    const int tilesWidth = juce::jmax (inner - inWidth - outWidth - 2 * gap, 0) - 5 * gap;
    const long long T = juce::jmax (tilesWidth, 0);
    long long S = 0;
    for (int w : tileWeight)
        S += w;
    S = juce::jmax (S, 1LL);

    const int left = gap + edgeMeterWidth + gap;
    long long before = 0;  // running weight of the positions already placed
    for (int k = 0; k < 6; ++k)
    {
        const int m = juce::jlimit (0, 5, route[(size_t) k]);
        const long long after = before + tileWeight[(size_t) m];
        // Edges come from running weight totals rather than per-tile widths, so rounding never
        // builds up: at width 1280, module 0 in first position (weight 16) spans 188 px from x 36.
        const int x0 = (int) (before * T / S);
        const int x1 = (int) (after * T / S);
        b.tiles[(size_t) m] = { left + x0 + gap * k, y0, x1 - x0, rowHeight };
        before = after;
    }
    return b;
}

juce::Rectangle<int> logoArea (int width, int hb)
{
    return { 12, 0, juce::jmin (juce::jmax (width - 24, 30) - 30, logoWidth), hb };
}

juce::Rectangle<int> sampleRateArea (int width, int hb)
{
    const int remaining = juce::jmax (width - logoWidth, 0);
    const int w = juce::jmin (remaining, 48);
    return { juce::jmax (width - 24, 30) - w - 18, 0, w, hb };
}

Route unpackRoute (int word) noexcept
{
    Route r {};
    for (int k = 0; k < 6; ++k)
    {
        // Field k sits at bits 3k to 3k+2; the route {0,1,2,3,4,5} packs to 181896.
        const int m = (word >> (3 * k)) & 7;
        r[(size_t) k] = m > 5 ? m - 6 : m;
    }
    return r;
}

int packRoute (const Route& route) noexcept
{
    int word = 0;
    for (int k = 0; k < 6; ++k)
        word |= (route[(size_t) k] & 7) << (3 * k);
    return word;
}

int heatStep (float peak) noexcept
{
    if (! std::isfinite (peak) || peak < 0.708f)
        return 0;
    const double db = 20.0 * std::log10 (std::max ((double) peak, 1.0e-6));
    // Maps -3 dB to step 0 and 0 dB to step 15; a peak of 0.85 is about -1.41 dB, which gives step
    // 8.
    const double steps = std::round ((db + 3.0) / 3.0 * 15.0);
    return (int) juce::jlimit (0.0, 15.0, steps);
}

juce::String sampleRateText (double sampleRate)
{
    double kHz = std::isfinite (sampleRate) ? sampleRate / 1000.0 : 0.0;
    kHz = juce::jlimit (0.0, 1.0e6, kHz);
    // 44100 gives "44 kHz"; the 1e6 clamp keeps the value inside long long.
    return juce::String ((long long) std::nearbyint (kHz)) + " kHz";  // default rounding: half to even
}

juce::Point<int> clampSize (int width, int height) noexcept
{
    return { juce::jlimit (minWidth, maxWidth, width), juce::jlimit (minHeight, maxHeight, height) };
}
} // namespace EditorLayout
