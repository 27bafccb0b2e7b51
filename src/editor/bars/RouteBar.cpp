/*
 * Draws and drives the six-chip signal-flow strip. Geometry turns the component's size into a slot
 * pitch, chip rectangles and solo boxes, and painting, hit testing and heat-dot dirty rectangles
 * all take their positions from it. mouseDown either reports a solo through onSolo or starts a
 * drag. mouseDrag rewrites `order` with liftAndInsert each time the pointer enters another slot
 * and reports the new order through onReorder, and mouseUp ends the drag. setHeat stores packed
 * 4-bit heat steps and repaints only the dots that changed; paint cooperates by skipping chips
 * outside the clip region.
 */
#include "editor/bars/RouteBar.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "editor/style/WindowBackdrop.h"

#include <cmath>

namespace
{
// Indexed by module number. Every reader clamps the index to 0..5 first, so an out-of-range module
// shows the nearest name instead of reading past the table.
const char* const nicknames[6] = { "HEAT", "SCULPT", "SWEEP", "PRESS", "RELAY", "SPACE" };

// Rounds a 0..1 opacity to the nearest byte, so 0.85 gives 217 (216.75 rounded). NaN fails the `>
// 0` test and, like zero or negatives, gives 0.
juce::uint8 alphaByte (float a)
{
    if (! (a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 0xff;
    return (juce::uint8) std::lround (a * 255.0f);
}

// Scales and truncates each RGB channel, clamps it to 0..255 and keeps alpha. Resting chips use
// factor 1/1.15, so a channel of 200 becomes 173; a dragged chip uses 1 and keeps the full panel
// colour.
juce::Colour scaledRgb (juce::Colour c, float factor)
{
    auto ch = [factor] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) ((float) v * factor)); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}
} // namespace

// Six equal slots. Each chip is inset 2 px on both sides and 1 px top and bottom, and is clamped
// to zero on tiny bars. For example, w = 600 gives pitch 100 and chipWidth 96.
RouteBar::Geometry::Geometry (float w, float h)
    : width (w), height (h), pitch (w / 6.0f), chipWidth (juce::jmax (w / 6.0f - 4.0f, 0.0f)),
      chipHeight (juce::jmax (h - 2.0f, 0.0f))
{
}

int RouteBar::Geometry::slotAt (float x) const noexcept
{
    // A zero-width bar or a non-finite pointer maps to slot 0, so callers can index `order`
    // without checking.
    if (! (pitch > 0.0f) || ! std::isfinite (x))
        return 0;
    const float q = x / pitch;
    if (q <= 0.0f)
        return 0;
    // With pitch 100, x = 250 gives slot 2, x = -30 gives 0, and x = 700, past the bar, clamps to
    // 5.
    if (q >= 5.0f)
        return 5;
    return (int) q;
}

juce::Rectangle<float> RouteBar::Geometry::home (int slot) const noexcept
{
    return { (float) slot * pitch + 2.0f, 1.0f, chipWidth, chipHeight };
}

juce::Rectangle<float> RouteBar::Geometry::soloBox (int slot) const noexcept
{
    // An 11 px square set 2 px inside the chip's right edge and centred vertically on the chip.
    return { (float) slot * pitch + 2.0f + chipWidth - 13.0f, 1.0f + chipHeight / 2.0f - 5.5f, 11.0f, 11.0f };
}

bool RouteBar::Geometry::inSoloBox (int slot, juce::Point<float> p) const noexcept
{
    const auto box = soloBox (slot);
    // Half-open on the right and bottom edges, so a point exactly on those edges falls outside.
    return p.x >= box.getX() && p.x < box.getX() + 11.0f && p.y >= box.getY() && p.y < box.getY() + 11.0f;
}

RouteBar::Order RouteBar::liftAndInsert (Order o, int from, int to) noexcept
{
    // Clamping keeps both indices inside the array. When from equals to, neither loop runs and the
    // order comes back unchanged.
    from = juce::jlimit (0, 5, from);
    to = juce::jlimit (0, 5, to);
    const int moved = o[(size_t) from];
    // Example: {5,4,1,2,0,3} with from 0 and to 2 shifts 4 and 1 left and gives {4,1,5,2,0,3}.
    if (from < to)
        for (int i = from; i < to; ++i)
            o[(size_t) i] = o[(size_t) i + 1];
    else
        for (int i = from; i > to; --i)
            o[(size_t) i] = o[(size_t) i - 1];
    o[(size_t) to] = moved;
    return o;
}

RouteBar::RouteBar()
{
    setOpaque (false);
    setTitle ("Signal flow");
}

juce::String RouteBar::describeOrder() const
{
    juce::StringArray names;
    // With the default order this reads "SPACE > RELAY > SCULPT > SWEEP > HEAT > PRESS", and ",
    // <name> soloed" is appended when shownSolo is 0..5.
    for (int m : order)
        names.add (nicknames[juce::jlimit (0, 5, m)]);
    auto text = names.joinIntoString (" > ");
    if (shownSolo >= 0)
        text << ", " << nicknames[juce::jlimit (0, 5, shownSolo)] << " soloed";
    return text;
}

std::unique_ptr<juce::AccessibilityHandler> RouteBar::createAccessibilityHandler()
{
    // Both lambdas run on each query, so a screen reader always gets the current order and
    // tooltip.
    return AccessibleValue::reading (*this, juce::AccessibilityRole::group, [this] { return describeOrder(); },
                                     [this] { return getTooltip(); });
}

void RouteBar::mouseDown (const juce::MouseEvent& e)
{
    // A bar with no width has no usable geometry. Clearing dragSlot keeps a later drag from
    // reordering anything.
    if (getWidth() <= 0)
    {
        dragSlot = -1;
        dragX = (float) e.x;
        return;
    }
    const auto g = geometry();
    const int s = g.slotAt ((float) e.x);
    // Alt-click anywhere on a chip, or a plain click inside its S box, reports the module number
    // in that slot, not the slot index. Neither starts a drag.
    if (e.mods.isAltDown() || g.inSoloBox (s, e.position))
    {
        if (onSolo)
            onSolo (order[(size_t) s]);
        dragSlot = -1;
        repaint();
        return;
    }
    dragSlot = s;
    dragX = (float) e.x;
}

void RouteBar::mouseDrag (const juce::MouseEvent& e)
{
    dragX = (float) e.x;
    if (dragSlot < 0)
        return;
    if (getWidth() > 0)
    {
        const int t = geometry().slotAt ((float) e.x);
        // The chip moves as soon as the pointer's slot changes, so onReorder fires once per
        // boundary crossed. dragSlot follows the moved chip so paint keeps drawing it under the
        // pointer.
        if (t != dragSlot)
        {
            order = liftAndInsert (order, dragSlot, t);
            dragSlot = t;
            if (onReorder)
                onReorder (order);
        }
    }
    // Repaints even without a slot change, because the dragged chip tracks dragX.
    repaint();
}

void RouteBar::mouseUp (const juce::MouseEvent&)
{
    dragSlot = -1;
    repaint();
}

// Returns an empty rectangle when the module is not in `order`. The dot's centre is 5 px left of
// the solo box and 5.5 px from the top, matching the ellipse drawn in paint; it is grown by 1 px
// and rounded outward to whole pixels.
juce::Rectangle<int> RouteBar::heatDotArea (int module) const
{
    const auto geo = geometry();
    for (int i = 0; i < 6; ++i)
        if (order[(size_t) i] == module)
        {
            const auto box = geo.soloBox (i);
            return juce::Rectangle<float> (box.getX() - 5.0f - 1.75f, 1.0f + 4.5f - 1.75f, 3.5f, 3.5f)
                .expanded (1.0f)
                .getSmallestIntegerContainer();
        }
    return {};
}

void RouteBar::setHeat (uint32_t bits)
{
    // Each module owns four bits (module m at bits 4m..4m+3), so every heat step is 0..15.
    if (bits == heatBits)
        return;
    const uint32_t was = heatBits;
    heatBits = bits;
    // While dragging, chips are away from their home slots, so per-dot rectangles would miss them;
    // the whole bar is repainted instead.
    if (dragSlot >= 0)
    {
        repaint();
        return;
    }
    for (int m = 0; m < 6; ++m)
        if (heatOf (was, m) != heatOf (bits, m))
            repaint (heatDotArea (m));
}

void RouteBar::setOnWindowBackdrop (bool shouldStandOnBackdrop)
{
    onBackdrop = shouldStandOnBackdrop;
    // An opaque component promises to cover every pixel, so the parent is not repainted
    // underneath. paint therefore draws the window backdrop first.
    setOpaque (shouldStandOnBackdrop);
    repaint();
}

void RouteBar::paint (juce::Graphics& g)
{
    // Drawn at the bar's position inside the parent, so the backdrop lines up with the surrounding
    // window.
    if (const auto* window = getParentComponent(); onBackdrop && window != nullptr)
        WindowBackdrop::draw (g, window->getWidth(), window->getHeight(), getPosition());

    const auto geo = geometry();
    const float W = geo.width, H = geo.height, iw = geo.chipWidth, ih = geo.chipHeight;
    const auto font = Theme::legendFont (9.5f);

    for (int i = 0; i < 6; ++i)
    {
        const int m = order[(size_t) i];
        const int mc = juce::jlimit (0, 5, m);
        const bool dragged = i == dragSlot;

        float x = geo.home (i).getX(), y = 1.0f, u = 1.15f;
        if (dragged)
        {
            // Centres the dragged chip on the pointer, clamped inside the bar. The inner jmax
            // keeps the range valid when the bar is narrower than a chip.
            x = juce::jlimit (iw / 2.0f, juce::jmax (iw / 2.0f, W - iw / 2.0f), dragX) - iw / 2.0f;
            u = 1.0f;
        }
        // A repaint of one heat dot need not lay out the other chips.
        const auto chipArea = juce::Rectangle<float> (x - 1.0f, 0.0f, iw + 2.0f, H)
                                  .getUnion ({ (float) (i + 1) * geo.pitch - 5.0f, 0.0f, 10.0f, H });
        // The test area also covers the ">" separator, 10 px wide on the slot's right boundary, so
        // it is redrawn together with the chip.
        if (! g.clipRegionIntersects (chipArea.getSmallestIntegerContainer()))
            continue;
        // Every chip except the soloed one is dimmed while a solo is shown. d scales the colour
        // stripe, and dimming also lowers the label's alpha.
        const bool dimmed = shownSolo >= 0 && shownSolo != m;
        const float d = dimmed ? 0.45f : 1.0f;
        const auto c = ColorMap::moduleColour (mc);

        g.setColour (scaledRgb (Theme::panel, 1.0f / u));
        g.fillRoundedRectangle ({ x, y, iw, ih }, 4.0f);

        if (m == shownSolo)
        {
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xd9));
            g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, juce::jmax (iw - 1.0f, 0.0f), juce::jmax (ih - 1.0f, 0.0f) },
                                    4.0f, 1.2f);
        }

        // Stripe alpha: a resting chip gives 0.85, a dimmed resting chip 0.85 × 0.45 = 0.3825,
        // which becomes byte 98.
        g.setColour (c.withAlpha (alphaByte ((dragged ? 1.0f : 0.85f) * d)));
        g.fillRoundedRectangle ({ x, y, juce::jmin (iw, 3.0f), ih }, 1.5f);

        const auto box = geo.soloBox (i);
        juce::Colour letter;
        if (m == shownSolo)
        {
            g.setColour (Theme::accent);
            g.fillRoundedRectangle (box, 2.5f);
            letter = Theme::background;
        }
        else
        {
            g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, 10.0f, 10.0f }, 2.5f, 1.0f);
            letter = Theme::textDim;
        }
        g.setColour (letter);
        g.setFont (Theme::legendFont (7.5f));
        g.drawText ("S", box, juce::Justification::centred, false);

        // A heat of 0 draws no dot; otherwise alpha rises linearly, so step 8 gives byte 136.
        const int h = heatOf (heatBits, mc);
        if (h > 0)
        {
            g.setColour (Theme::red.withAlpha (alphaByte ((float) h / 15.0f)));
            g.fillEllipse (box.getX() - 5.0f - 1.75f, y + 4.5f - 1.75f, 3.5f, 3.5f);
        }

        g.setFont (font);
        auto ink = dragged ? Theme::text.brighter (0.55f) : Theme::text;
        g.setColour (ink.withAlpha (dimmed ? alphaByte (0.45f) : (juce::uint8) 0xff));
        const float stripe = juce::jmin (iw, 3.0f);
        // The label fills the gap between the stripe and the 13 px kept for the S box. Overlong
        // names are ellipsised.
        g.drawText (nicknames[mc], juce::Rectangle<float> (x + stripe, y, juce::jmax (iw - stripe - 13.0f, 0.0f), ih),
                    juce::Justification::centred, true);

        // Arrows sit on the boundaries between slots, so the last slot has none, and none is drawn
        // beside the chip being dragged.
        if (! dragged && i < 5)
        {
            g.setColour (Theme::textDim.withAlpha ((juce::uint8) 0x80));
            g.drawText (">", juce::Rectangle<float> ((float) (i + 1) * geo.pitch - 4.0f, 0.0f, 8.0f, H),
                        juce::Justification::centred, false);
        }
    }
}
