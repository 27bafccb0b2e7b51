/*
 * Draws a vertical stereo meter from a LevelMeter's peak and RMS values. Each tick reads the four
 * levels, stores them as the levels last shown, and repaints only the rectangles whose look
 * changed; changedPart works out those rectangles over the geometry that layoutFor computes. paint
 * recomputes the layout, takes stroked outlines cached per size and pixel scale, and draws the
 * over indicator and both bars. On the window backdrop, the surface, label and empty wells come
 * from a CachedLayer keyed by theme and geometry, and only the levels are drawn over it. The over
 * flag latches when a peak exceeds 1.0, and a click clears it.
 */
#include "editor/bars/EdgeMeter.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/WindowBackdrop.h"
#include "editor/style/Theme.h"
#include "processor/stages/LevelMeter.h"

#include <cmath>

namespace
{
// Values of Theme::rampStyle that change the well colour and the quiet bar colour.
constexpr int vintage = 3, mono = 2;

juce::Colour wellColour()
{
    // Read on every call, so a theme switch shows at the next paint: the vintage style uses a
    // fixed colour, and the other styles darken the theme background.
    return Theme::rampStyle == vintage ? juce::Colour (0xff1d1f22) : Theme::background.darker (0.05f);
}

// A published value that is not a finite number reads as silence, never reaches the screen.
float finite (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

// Keeps a reference to the LevelMeter, so that meter must outlive this component. The label feeds
// the tooltip, the accessible title and the label row.
EdgeMeter::EdgeMeter (const LevelMeter& m, const juce::String& text) : meter (m), label (text)
{
    setTooltip (label + " level - click to clear the over indicator");
    setTitle (label + " level");
}

juce::String EdgeMeter::describeLevel() const
{
    // Converts a linear level to dB with one decimal, floored at -100 dB; zero or negative reads
    // as -inf. Example: 0.5 gives 20*log10(0.5) = -6.02, shown as "-6.0 dB".
    auto db = [] (float level)
    {
        return level > 0.0f ? juce::String (juce::jmax (20.0f * std::log10 (level), -100.0f), 1) + " dB"
                            : juce::String ("-inf dB");
    };
    // Uses the levels as last stored by tick, so the text matches what the bars show rather than
    // the meter's current value.
    return "L " + db (peakL) + ", R " + db (peakR) + (over ? ", over" : "");
}

std::unique_ptr<juce::AccessibilityHandler> EdgeMeter::createAccessibilityHandler()
{
    // Passes lambdas that call describeLevel and getTooltip on this component, so their text is
    // computed when they are called rather than fixed here.
    return AccessibleValue::reading (*this, juce::AccessibilityRole::progressBar, [this] { return describeLevel(); },
                                     [this] { return getTooltip(); });
}

void EdgeMeter::tick()
{
    // changed marks a level that moved past changeThreshold; latched marks the over indicator
    // switching on in this tick, which needs its own repaint area.
    bool changed = false, latched = false;
    auto moved = [&changed] (float shown, float now)
    {
        // Only a move larger than changeThreshold counts: 0.50000 to 0.50005 does not, 0.5000 to
        // 0.5002 does.
        if (std::abs (now - shown) > changeThreshold)
            changed = true;
    };

    const float pl = finite (meter.leftPeak()), rl = finite (meter.leftRms());
    moved (peakL, pl);
    moved (rmsL, rl);
    // Latches only on the rising edge. Once over is set, later peaks above 1.0 (above 0 dBFS)
    // neither set latched nor widen the repaint area.
    if (pl > 1.0f && ! over)
        over = latched = true;

    const float pr = finite (meter.rightPeak()), rr = finite (meter.rightRms());
    moved (peakR, pr);
    moved (rmsR, rr);
    if (pr > 1.0f && ! over)
        over = latched = true;

    if (latched || changed)
    {
        // One repaint for both bars: the rows either of them changed, across both.
        const auto l = layoutFor (getWidth(), getHeight());
        // changedPart gets the stored old levels and the new ones, which is why the stored levels
        // are overwritten only after this block.
        auto area = changedPart (l.left, peakL, rmsL, pl, rl).getUnion (changedPart (l.right, peakR, rmsR, pr, rr));
        if (latched)
            area = area.getUnion (l.over.expanded (1.0f));
        if (! area.isEmpty())
            repaint (area.getSmallestIntegerContainer());
    }
    // Stored even when nothing was repainted, so the next tick compares against these values.
    peakL = pl;
    rmsL = rl;
    peakR = pr;
    rmsR = rr;
}

juce::Rectangle<float> EdgeMeter::changedPart (juce::Rectangle<float> bar, float peak0, float rms0, float peak1,
                                               float rms1)
{
    const float h = bar.getHeight();
    // A bar this small is skipped by drawWell and drawLevels, so nothing in it can look different.
    if (bar.getWidth() < 2.0f || h < 8.0f)
        return {};
    // A new colour or an over repaints the whole bar.
    if (barColour (peak0) != barColour (peak1) || (peak0 > 1.0f) != (peak1 > 1.0f))
        return bar.expanded (1.0f);

    // Rows the RMS column's rounded top or the peak line cover, -1 for none drawn.
    const float bottom = bar.getBottom();
    auto columnTop = [&] (float rms)
    {
        // Mirrors drawLevels, which fills the column only when it is taller than one pixel;
        // otherwise the "top" is the bar bottom, meaning no column.
        const float r = levelHeight (rms, h);
        return r > 1.0f ? bottom - r : bottom;
    };
    auto peakRow = [&] (float peak)
    {
        const float p = levelHeight (peak, h);
        // Uses the same clamp as drawLevels, so the 1.5-pixel line stays inside the bar; -1 stands
        // for no line drawn.
        return p > 1.0f ? bar.getY() + h - juce::jmin (h - 1.5f, p) : -1.0f;
    };

    juce::Rectangle<float> area;
    const float top0 = columnTop (rms0), top1 = columnTop (rms1);
    if (top0 != top1)
    {
        // A short column is rounded at both ends: it is redrawn whole.
        const float lowEnd = juce::jmax (top0, top1) > bottom - 6.0f ? bottom : juce::jmax (top0, top1) + 3.0f;
        area = juce::Rectangle<float>::leftTopRightBottom (bar.getX(), juce::jmin (top0, top1) - 3.0f, bar.getRight(), lowEnd);
    }
    const float row0 = peakRow (peak0), row1 = peakRow (peak1);
    // A line drawn at row r covers r..r+1.5, so the 3.5-pixel band from r-1 covers both the old
    // line to erase and the new one, with margin.
    if (row0 != row1)
        for (float row : { row0, row1 })
            if (row >= 0.0f)
                area = area.getUnion ({ bar.getX(), row - 1.0f, bar.getWidth(), 3.5f });
    // Widened one pixel sideways for the outline, then clipped to the bar plus one pixel, so the
    // result never reaches past that.
    return area.isEmpty() ? area : area.expanded (1.0f, 0.0f).getIntersection (bar.expanded (1.0f));
}

void EdgeMeter::mouseDown (const juce::MouseEvent&)
{
    // A click without a latched over does nothing and causes no repaint.
    if (! over)
        return;
    over = false;
    // If the peak is still above 1.0, the next tick latches it again.
    repaint();
}

float EdgeMeter::levelHeight (float level, float h) noexcept
{
    // The negated test sends NaN as well as zero and negative levels to zero height.
    if (! (level > 0.0f))
        return 0.0f;
    // Maps -60..0 dB linearly onto 0..h and clamps above 0 dB. Example: 0.1 is -20 dB, (-20+60)/60
    // = 2/3, so a 90-pixel bar gives 60; 2.0 (+6 dB) gives the full 90.
    const float db = juce::jmax (20.0f * std::log10 (level), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f) * h;
}

juce::Colour EdgeMeter::barColour (float peak)
{
    // Zero, negative, NaN and peaks at or below -6 dB all take this colour.
    const auto quiet = Theme::rampStyle == mono ? Theme::green : Theme::accent;
    if (! (peak > 0.0f))
        return quiet;
    const float db = 20.0f * std::log10 (peak);
    // Above -1 dB is red, and -6..-1 dB is yellow. Example: peak 0.6 is about -4.4 dB, so yellow.
    if (db > -1.0f)
        return Theme::red;
    if (db > -6.0f)
        return Theme::yellow;
    return quiet;
}

void EdgeMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms)
{
    // Strokes the outline on each call; paint uses the overload with cached outlines instead.
    drawBar (g, area, peak, rms, outlineFor (area, g.getInternalContext().getPhysicalPixelScaleFactor()));
}

juce::Path EdgeMeter::outlineFor (juce::Rectangle<float> area, float scale)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path outline, stroked;
    // Inset by half a pixel so the one-pixel stroke lies inside area; sizes are floored at zero
    // for tiny areas.
    outline.addRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 2.0f);
    // Stroked for the context's pixel scale, so callers can later just fill the result.
    juce::PathStrokeType (1.0f).createStrokedPath (stroked, outline, {}, scale);
    return stroked;
}

void EdgeMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms,
                         const juce::Path& strokedOutline)
{
    // The well comes first so the levels and outline are drawn on top of it.
    drawWell (g, area);
    drawLevels (g, area, peak, rms, strokedOutline);
}

void EdgeMeter::drawWell (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w < 2.0f || h < 8.0f)
        return;

    g.setColour (wellColour());
    g.fillRoundedRectangle (area, 2.0f);

    g.setColour (Theme::grid);
    // Grid at fixed height fractions; by levelHeight these are -6, -12, -24, -36 and -48 dB (60f -
    // 60).
    for (float f : { 0.9f, 0.8f, 0.6f, 0.4f, 0.2f })
        g.fillRect (x, y + h - f * h, w, 1.0f);
}

void EdgeMeter::drawLevels (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms,
                            const juce::Path& strokedOutline)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w < 2.0f || h < 8.0f)
        return;

    const auto colour = barColour (peak);
    const float r = levelHeight (rms, h);
    if (r > 1.0f)
    {
        // The RMS column takes the peak's colour, at partial alpha so the grid shows through.
        g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
        g.fillRoundedRectangle (x, y + h - r, w, r, 2.0f);
    }

    const float p = levelHeight (peak, h);
    if (p > 1.0f)
    {
        // Red above 0 dBFS, like the 3-pixel strip across the bar's top drawn below.
        g.setColour (peak > 1.0f ? Theme::red : Theme::text.brighter (0.55f));
        g.fillRect (x, y + h - juce::jmin (h - 1.5f, p), w, 1.5f);
    }

    if (peak > 1.0f)
    {
        g.setColour (Theme::red);
        g.fillRect (x, y, w, 3.0f);
    }

    // What drawRoundedRectangle would stroke, stroked once.
    g.setColour (Theme::panelEdge);
    g.fillPath (strokedOutline);
}

EdgeMeter::Layout EdgeMeter::layoutFor (int width, int height) noexcept
{
    Layout l;
    // Leaves a one-pixel margin on each side; a size below 2 gives zero.
    const float w = (float) juce::jmax (width - 2, 0), h = (float) juce::jmax (height - 2, 0);
    const float lh = juce::jmin (h, 12.0f);
    // The label row takes up to 12 pixels at the bottom, rounded to whole pixels.
    l.label = { 1.0f, std::round (1.0f + h - lh), std::round (w), std::round (lh) };

    // b is the height above the label after a gap of up to 3 pixels; the indicator takes up to 5
    // at the top, then a gap of up to 3, then the bars. Example: height 102 gives h 100, label
    // 89..101, b 85, indicator 1..6, and bars from 9, 77 high.
    const float b = h - lh - juce::jmin (h - lh, 3.0f);
    const float oh = juce::jmin (b, 5.0f);
    l.over = { 1.0f, 1.0f, w, oh };

    // Each bar gets half of the width left after the 2-pixel gap, at least 3 and at most w; the
    // right bar takes what remains. Example: width 22 gives w 20, the left bar 9 wide at x 1, the
    // right bar 9 wide at x 12.
    const float bw = juce::jmin (w, juce::jmax ((w - 2.0f) / 2.0f, 3.0f));
    const float gx = juce::jmin (w - bw, 2.0f);
    const float gy = juce::jmin (b - oh, 3.0f);
    const float bh = b - oh - gy;
    const float top = 1.0f + oh + gy;
    l.left = { 1.0f, top, bw, bh };
    l.right = { 1.0f + bw + gx, top, w - bw - gx, bh };
    return l;
}

const EdgeMeter::Outlines& EdgeMeter::outlinesFor (const Layout& l, float scale)
{
    // Rebuilt only when size or pixel scale differ from the cached ones; the initial -1 size
    // forces the first build.
    if (outlines.width != getWidth() || outlines.height != getHeight() || outlines.scale != scale)
    {
        outlines.left = outlineFor (l.left, scale);
        outlines.right = outlineFor (l.right, scale);
        juce::Path box;
        // 1.5 is the indicator's top-left (1, 1) from layoutFor plus the half-pixel inset.
        box.addRoundedRectangle (1.5f, 1.5f, juce::jmax (l.over.getWidth() - 1.0f, 0.0f),
                                 juce::jmax (l.over.getHeight() - 1.0f, 0.0f), 2.0f);
        outlines.over.clear();
        juce::PathStrokeType (1.0f).createStrokedPath (outlines.over, box, {}, scale);
        outlines.width = getWidth();
        outlines.height = getHeight();
        outlines.scale = scale;
    }
    return outlines;
}

void EdgeMeter::setOnWindowBackdrop (bool shouldStandOnBackdrop)
{
    onBackdrop = shouldStandOnBackdrop;
    // Opaque only on the backdrop, where paint draws the window's surface under the meter; the
    // kept picture is dropped because its content depends on this mode.
    setOpaque (shouldStandOnBackdrop);
    plate.invalidate();
    repaint();
}

void EdgeMeter::paintLabel (juce::Graphics& g, const Layout& l) const
{
    g.setFont (Theme::legendFont (8.5f));
    g.setColour (Theme::textDim);
    g.drawText (label, l.label, juce::Justification::centred, true);
}

void EdgeMeter::paint (juce::Graphics& g)
{
    const auto l = layoutFor (getWidth(), getHeight());
    const auto& o = outlinesFor (l, g.getInternalContext().getPhysicalPixelScaleFactor());

    // On the window the meter is opaque: the window's surface under it, the label and the two
    // empty wells are one kept picture, and a repaint draws only the levels over it.
    const auto* window = getParentComponent();
    // Without a parent there is no window size to draw the surface for, so the meter paints as on
    // any other part.
    const bool onPlate = onBackdrop && window != nullptr;
    if (onPlate)
    {
        const int ww = window->getWidth(), wh = window->getHeight();
        const auto at = getPosition();
        // Holds everything the kept picture depends on: theme generation, style and colours,
        // window size, position in it, meter size and label. A change in any of them gives a
        // different key.
        const auto key = CachedLayer::keyOf ({ Theme::generation, Theme::rampStyle, (std::int64_t) Theme::background.getARGB(),
                                               (std::int64_t) Theme::grid.getARGB(), (std::int64_t) Theme::textDim.getARGB(),
                                               ww, wh, at.x, at.y, getWidth(), getHeight(), label.hashCode() });
        // The lambda paints the window surface, the label and the two empty wells into the kept
        // picture.
        plate.draw (g, getLocalBounds(), key, [&] (juce::Graphics& pg)
        {
            WindowBackdrop::draw (pg, ww, wh, at);
            paintLabel (pg, l);
            drawWell (pg, l.left);
            drawWell (pg, l.right);
        });
    }
    // Most repaints are a few rows of the bars: the label and the indicator are drawn only
    // when their part is repainted.
    else if (g.clipRegionIntersects (l.label.getSmallestIntegerContainer()))
        paintLabel (g, l);

    // Drawn in both modes, but only when the clip reaches the indicator or its one-pixel outline
    // margin.
    if (g.clipRegionIntersects (l.over.expanded (1.0f).getSmallestIntegerContainer()))
    {
        if (over)
        {
            g.setColour (Theme::red);
            g.fillRoundedRectangle (l.over, 2.0f);
        }
        else
        {
            g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0xbf));
            g.fillPath (o.over);
        }
    }

    if (onPlate)
    {
        // The wells are already in the kept picture, so only the levels are drawn; off the plate,
        // drawBar draws well and levels.
        drawLevels (g, l.left, peakL, rmsL, o.left);
        drawLevels (g, l.right, peakR, rmsR, o.right);
    }
    else
    {
        drawBar (g, l.left, peakL, rmsL, o.left);
        drawBar (g, l.right, peakR, rmsR, o.right);
    }
}
