/*
 * Draws the analogue knob and status lamps. A knob's static body (shadow, skirt marks, cap, bevel,
 * face and specular spot) is painted once by renderBody into an image at device resolution. That
 * image is kept in a process-wide vector keyed by rounded radius, scale, trim flag and ARGB
 * colour. drawKnob fetches it through cache::body, places it on the device-pixel grid, then draws
 * the pointer and lamp live on every call, so a value change never re-renders the body. The cache
 * is emptied when Theme::generation changes or when it outgrows its entry or pixel limit.
 */
#include "editor/style/AnalogKit.h"

#include "editor/style/StyleKit.h"
#include "editor/style/Theme.h"

namespace AnalogKit
{
namespace
{
// Lowers saturation to maxSaturation and keeps hue, brightness and alpha; a colour already at or
// below the cap is returned unchanged (with a cap of 0.72, a saturation of 0.9 becomes 0.72).
juce::Colour capSaturation (juce::Colour c, float maxSaturation)
{
    float h, s, v;
    c.getHSB (h, s, v);
    return s > maxSaturation ? juce::Colour::fromHSV (h, maxSaturation, v, c.getFloatAlpha()) : c;
}

// Strokes an arc about c with rounded ends; from and to are JUCE arc angles in radians, measured
// clockwise from twelve o'clock.
void arc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, juce::Colour colour, float width)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void disc (juce::Graphics& g, juce::Point<float> c, float radius)
{
    g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}

// Paints a knob body of radius d in unit coordinates with its centre at (d + 3, d + 3), so the
// image needs 2d + 6 units per side. The 3-unit margin holds the shadow's down-right offset and
// the trim ring at d + 1.5. Light comes from the upper left: the light bevel and specular spot are
// there, and the dark bevel is at the lower right.
void renderBody (juce::Graphics& g, float d, bool trim, float start, float end, juce::Colour colour)
{
    using StyleKit::pointAt;
    const juce::Point<float> c (d + 3.0f, d + 3.0f);
    // Trim knobs ignore colour and use a fixed grey cap; other knobs use colour with its
    // saturation capped at 0.72.
    const auto u = trim ? juce::Colour (0xff9aa1a7) : capSaturation (colour, 0.72f);

    // Drop shadow.
    {
        const float l = 0.86f * d;
        const juce::Point<float> sc (c.x + 0.05f * l, c.y + 0.09f * l);
        const float sr = 0.99f * l;
        juce::ColourGradient shadow (juce::Colour (0x61000000), sc, juce::Colours::transparentBlack, sc.translated (sr, 0.0f), true);
        shadow.addColour (0.66, juce::Colour (0x42000000));
        shadow.addColour (0.87, juce::Colour (0x12000000));
        g.setGradientFill (shadow);
        disc (g, sc, sr);
    }

    // Skirt marks.
    {
        // Marks include both ends: with n = 7 the step is (end - start) / 6, so the first mark is
        // at start and the last at end. Each mark is a dark line with a fainter copy shifted by
        // (0.7, 0.5).
        const int n = trim ? 5 : 7;
        const float inner = (trim ? 0.88f : 0.86f) * d;
        for (int i = 0; i < n; ++i)
        {
            const float angle = start + (float) i * (end - start) / (float) (n - 1);
            const juce::Line<float> line (pointAt (c, angle, inner), pointAt (c, angle, d));
            g.setColour (juce::Colour (0x6b000000));
            g.drawLine (line, 1.3f);
            g.setColour (juce::Colour (0x4cffffff));
            g.drawLine ({ line.getStart().translated (0.7f, 0.5f), line.getEnd().translated (0.7f, 0.5f) }, 1.0f);
        }
    }

    // Trim knobs only: a ring just outside the skirt, drawn as a dark stroke and then a lighter
    // stroke offset down-right.
    if (trim)
    {
        const float rr = d + 1.5f;
        g.setColour (juce::Colour (0x73000000));
        g.drawEllipse (c.x - rr, c.y - rr, 2.0f * rr, 2.0f * rr, 1.3f);
        g.setColour (juce::Colour (0x3dffffff));
        g.drawEllipse (c.x - rr + 0.5f, c.y - rr + 0.6f, 2.0f * rr, 2.0f * rr, 0.85f);
    }

    // Cap.
    const float capR = 0.84f * d;
    // The cap gradient runs diagonally from upper left to lower right, from almost u to u much
    // darkened.
    g.setGradientFill (juce::ColourGradient (u.darker (0.05f), c.x - 0.7f * capR, c.y - 0.7f * capR,
                                             u.darker (0.85f), c.x + 0.8f * capR, c.y + 0.8f * capR, false));
    disc (g, c, capR);

    // Bevel.
    const float ci = juce::jmax (0.78f * capR, 3.0f);
    // ci is the face radius (0.78 of the cap, at least 3), b is the bevel ring's width between
    // face and cap edge (at least 1), and m is the ring's middle. For example, d = 20 gives capR
    // 16.8, ci 13.1, b 3.7 and m 14.95.
    const float b = juce::jmax (capR - ci, 1.0f);
    const float m = (capR + ci) * 0.5f;
    // The ring's upper-left arc is lightened and its lower-right arc darkened; then two thin arcs
    // at radius k sit just inside the cap's rim.
    arc (g, c, m, -2.2f, -0.25f, juce::Colour (0x52ffffff), 0.85f * b);
    arc (g, c, m, 0.85f, 2.65f, juce::Colour (0x70000000), 0.9f * b);
    const float k = capR - juce::jmax (0.18f * b, 0.5f);
    arc (g, c, k, 0.9f, 2.3f, juce::Colour (0x1affffff), juce::jmax (0.22f * b, 0.7f));
    arc (g, c, k, -2.5f, -0.3f, juce::Colour (0x66ffffff), juce::jmax (0.045f * capR, 0.8f));

    // Face.
    {
        // The face gradient is vertical: brightest just above the centre, then a near-u stop at
        // 0.4, then dark well below the face's bottom edge.
        juce::ColourGradient face (u.brighter (0.45f), c.x, c.y - 0.34f * ci, u.darker (0.55f), c.x, c.y + 1.64f * ci, false);
        face.addColour (0.4, u.brighter (0.04f));
        g.setGradientFill (face);
        disc (g, c, ci);
    }

    if (trim)
    {
        // Trim faces get 36 radial lines, one every 10 degrees, with alternate lines stronger,
        // running from 0.15 to 0.96 of the face radius.
        for (int i = 0; i < 36; ++i)
        {
            const float angle = (float) i * juce::MathConstants<float>::twoPi / 36.0f;
            g.setColour (juce::Colour ((i % 2) == 1 ? 0x16ffffffu : 0x09ffffffu));
            g.drawLine ({ pointAt (c, angle, 0.15f * ci), pointAt (c, angle, 0.96f * ci) }, juce::jmax (0.03f * ci, 0.7f));
        }
    }

    g.setColour (juce::Colour (0x75000000));
    g.drawEllipse (c.x - ci, c.y - ci, 2.0f * ci, 2.0f * ci, 1.1f);
    arc (g, c, ci - 0.8f, -2.4f, -0.6f, juce::Colour (0x4cffffff), juce::jmax (0.05f * ci, 0.7f));

    // Specular spot.
    {
        // The specular spot is a radial white gradient, centred up and left of the face centre,
        // that fades out by radius q (at least 1.5 units); trim knobs get a slightly stronger one.
        const float q = juce::jmax (0.28f * ci, 1.5f);
        const float h = trim ? 0.09f : 0.07f;
        const juce::Point<float> sc (c.x - 0.32f * ci, c.y - 0.36f * ci);
        juce::ColourGradient spot (juce::Colours::white.withAlpha (h), sc, juce::Colours::transparentWhite, sc.translated (q, 0.0f), true);
        spot.addColour (0.34, juce::Colours::white.withAlpha (0.58f * h));
        spot.addColour (0.7, juce::Colours::white.withAlpha (0.15f * h));
        g.setGradientFill (spot);
        disc (g, sc, q);
    }
}
} // namespace

namespace cache
{
// One list shared by every caller, created on first use.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// Sums width times height over all cached images, in 64 bits.
juce::int64 totalPixels()
{
    juce::int64 total = 0;
    for (const auto& e : entries())
        total += (juce::int64) e.image.getWidth() * e.image.getHeight();
    return total;
}

// Returns the cached body for these keys, or renders and stores a new one. The radius is rounded
// to whole units (at least 1) and the scale to hundredths (at least 50), so nearby sizes share an
// image: radius 20.3 at scale 1.504 is keyed as 20 and 150.
juce::Image body (float radius, float scale, bool trim, float start, float end, juce::Colour colour)
{
    auto& list = entries();
    const int d = juce::jmax (juce::roundToInt (radius), 1);
    const int scaleKey = juce::jmax (juce::roundToInt (100.0f * scale), 50);

    // Every entry carries the generation it was made in, and the list is emptied before any entry
    // of a new generation is added, so all entries share one generation and checking the front one
    // detects a theme change.
    if (! list.empty() && list.front().generation != Theme::generation)
        list.clear();
    for (const auto& e : list)
        if (e.radiusKey == d && e.scaleKey == scaleKey && e.trim == trim && e.colour == colour.getARGB())
            return e.image;

    // Device-pixel side is (2d + 6) units times scale; for example, d = 20 at scale 2 gives 92.
    // Any result below 5 becomes 4.
    int side = juce::roundToInt ((2.0f * (float) d + 6.0f) * scale);
    if (side < 5)
        side = 4;

    // Bounded by count and by pixels: a resize sweep at a high device scale must not keep every
    // radius it passed through.
    if ((int) list.size() > maxEntries || totalPixels() + (juce::int64) side * side > maxPixels)
        list.clear();

    // A transparent image; the scale transform lets renderBody draw in unit coordinates while
    // filling it at device resolution.
    juce::Image image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        renderBody (g, (float) d, trim, start, end, colour);
    }
    // The entry stores the rounded radius and scale key, not the raw arguments, so it matches the
    // lookup above.
    list.push_back ({ Theme::generation, d, scaleKey, trim, colour.getARGB(), image });
    return image;
}
} // namespace cache

// Draws a dark disc of radius r + 0.8 with a gridBright border. When on, three glowColour halos
// follow, each smaller and more opaque, so the glow thickens towards the centre; for r = 2 their
// radii are 4.55, 3.7 and 2.85. Last comes a core of 0.55 r, in coreColour when on and Theme::grid
// when off.
void lampTinted (juce::Graphics& g, juce::Point<float> p, float r, bool on, juce::Colour glowColour, juce::Colour coreColour)
{
    g.setColour (Theme::background.darker (0.3f));
    disc (g, p, r + 0.8f);
    g.setColour (Theme::gridBright);
    g.drawEllipse (p.x - r - 0.8f, p.y - r - 0.8f, 2.0f * (r + 0.8f), 2.0f * (r + 0.8f), 0.8f);

    if (on)
    {
        const float x = 1.7f * r;
        g.setColour (glowColour.withAlpha ((juce::uint8) 0x16));
        disc (g, p, 0.75f * x + r);
        g.setColour (glowColour.withAlpha ((juce::uint8) 0x2d));
        disc (g, p, 0.5f * x + r);
        g.setColour (glowColour.withAlpha ((juce::uint8) 0x43));
        disc (g, p, 0.25f * x + r);
        g.setColour (coreColour);
    }
    else
    {
        g.setColour (Theme::grid);
    }
    disc (g, p, 0.55f * r);
}

// Draws the cached body image, then the pointer along valueAngle and the lamp. The pointer and
// lamp depend on the value and state, so they are drawn on every call.
void drawKnob (juce::Graphics& g, float cx, float cy, float radius, float start, float end, float valueAngle,
               bool active, bool trim, juce::Colour fill)
{
    using StyleKit::pointAt;
    // Device pixels per unit, clamped to 0.5..4; this sets the body image's resolution and its
    // cache key.
    const float scale = juce::jlimit (0.5f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    int r0 = juce::roundToInt (radius);
    if (r0 < 2)
        r0 = 1;

    const auto snap = [scale] (float v) { return (float) std::round (v * scale) / scale; };  // half away from zero
    // The image's origin is the centre minus (r0 + 3), matching renderBody's centre at d + 3.
    // Snapping it to a whole device pixel keeps the image on the screen's pixel grid; at scale 2,
    // 10.3 snaps to 10.5.
    const float x0 = snap (cx - (float) r0 - 3.0f);
    const float y0 = snap (cy - (float) r0 - 3.0f);

    const auto image = cache::body (radius, scale, trim, start, end, fill);
    // Nothing is drawn when the image is invalid or the clip is empty; otherwise the image is
    // shrunk by 1/scale back to unit size and moved to the snapped origin.
    if (image.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (x0, y0));

    const juce::Point<float> c (cx, cy);
    // Uses the same cap and face radius formulas as renderBody, taken from the unrounded radius.
    const float capR = 0.84f * radius;
    const float ci = juce::jmax (0.78f * capR, 3.0f);
    auto line = [&] (float from, float to, juce::Colour colour, float width, juce::Point<float> shift = {})
    {
        g.setColour (colour);
        g.drawLine ({ pointAt (c, valueAngle, from) + shift, pointAt (c, valueAngle, to) + shift }, width);
    };

    // Trim pointer: a text-coloured line across the face over a shadow offset by (0.7, 0.7), then
    // a tick on the skirt between the face edge and the cap edge.
    if (trim)
    {
        const float t = juce::jmax (0.1f * radius, 1.6f);
        line (0.42f * ci, 0.95f * ci, juce::Colour (0x80000000), t, { 0.7f, 0.7f });
        line (0.42f * ci, 0.95f * ci, Theme::text, t);
        line (0.99f * ci, 0.97f * capR, juce::Colour (0x73000000), 1.3f * t);
        line (0.99f * ci, 0.97f * capR, Theme::text.darker (0.18f), 0.75f * t);
    }
    else
    {
        const float t = juce::jmax (0.1f * radius, 1.4f);
        // On a light fill (perceived brightness above 0.62) the pointer is dark over a light halo;
        // otherwise it is light over a dark halo.
        const bool light = Theme::perceivedBrightness (fill) > 0.62f;
        line (0.1f * radius, 0.96f * ci, juce::Colour (light ? 0x47ffffffu : 0x80000000u), 1.6f * t);
        line (0.1f * radius, 0.96f * ci, juce::Colour (light ? 0xff26292du : 0xffe9ecefu), 0.85f * t);
        line (0.99f * ci, 0.97f * capR, juce::Colour (light ? 0x38ffffffu : 0x73000000u), 1.5f * t);
        line (0.99f * ci, 0.97f * capR, juce::Colour (light ? 0xff3a3e43u : 0xffc9ced3u), 0.8f * t);
    }

    // The lamp sits opposite the middle of the sweep: with start -2.4 and end 2.4 the middle is 0,
    // twelve o'clock, and the lamp goes to pi, six o'clock.
    const float lampAngle = (start + end) * 0.5f + juce::MathConstants<float>::pi;
    const auto lamp = pointAt (c, lampAngle, (trim ? 0.9f : 0.88f) * radius);
    const float lampRadius = trim ? juce::jmax (0.11f * radius, 2.6f) : juce::jmax (0.09f * radius, 2.0f);
    lampTinted (g, lamp, lampRadius, active, Theme::glow, Theme::glowBright);
}
} // namespace AnalogKit
