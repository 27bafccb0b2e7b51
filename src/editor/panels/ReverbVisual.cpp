/*
 * Draws the reverb diagram: a silhouette of the chosen space above a sketch of its impulse
 * response, which shows early-reflection bars, a decay envelope and a dashed pre-delay mark over a
 * fixed time window. update stores the settings and reports whether a repaint is due. A change of
 * type starts a crossfade, which stepMorph advances one fixed step per call, and paint draws the
 * old and new types at complementary opacity until it ends. sketchFor turns the stored settings
 * into the times and heights drawImpulse plots, using the DSP module's type constants and decay
 * mapping.
 */
#include "editor/panels/ReverbVisual.h"

#include "editor/style/Theme.h"

#include <cmath>
#include <limits>

namespace
{
// Compared against Theme::rampStyle to choose the background fill.
constexpr int vintage = 3;

bool differs (float a, float b)
{
    // A difference within one float epsilon of the larger magnitude counts as equal, so rounding
    // noise does not trigger a repaint. For two zeros the bound is 0, and 0 > 0 is false.
    return std::abs (a - b) > std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

// Type values outside 0..2 are clamped into that range.
ReverbDsp::Type typeFor (int t) { return (ReverbDsp::Type) juce::jlimit (0, 2, t); }
} // namespace

ReverbVisual::ReverbVisual (juce::Colour c) : colour (c)
{
    // Neither the diagram nor its children take clicks, so clicks reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

ReverbVisual::Sketch ReverbVisual::sketchFor (int type, const ReverbDsp::Params& p)
{
    const auto& tc = ReverbDsp::typeConstants (typeFor (type));
    Sketch s;
    // A non-finite decay or pre-delay is read as 0, and a negative pre-delay is raised to 0.
    s.rtSeconds = ReverbDsp::decaySeconds (typeFor (type), std::isfinite (p.decay) ? p.decay : 0.0f);
    s.preDelayMs = tc.naturalPreDelayMs + juce::jmax (std::isfinite (p.preDelayMs) ? p.preDelayMs : 0.0f, 0.0f);
    // The tail starts halfway to the unstretched last reflection after the pre-delay. For example,
    // a 20 ms pre-delay and a last tap at 40 ms put the tail start at 40 ms.
    s.tailStartMs = s.preDelayMs + (tc.numTaps > 0 ? 0.5f * tc.taps[tc.numTaps - 1].ms : 0.0f);

    // Clamping to the window keeps the points in order. If the tail would start past the window,
    // every point sits at the window's right edge.
    const float t0 = juce::jmin (s.tailStartMs, windowMs);
    for (int i = 0; i < tailPoints; ++i)
    {
        // The points are evenly spaced from t0 to the window's end. The level falls by a factor of
        // 1000 (60 dB) per rtSeconds, so after a third of rtSeconds it is 0.1.
        const float t = t0 + (float) i * (windowMs - t0) / (float) (tailPoints - 1);
        s.tailMs[(size_t) i] = t;
        s.tailLevel[(size_t) i] = std::pow (10.0f, -3.0f * (t - t0) / 1000.0f / s.rtSeconds);
    }

    // Early reflections spread with the size, as the module spreads them.
    const float size = juce::jlimit (0.0f, 1.0f, std::isfinite (p.size) ? p.size : 0.0f);
    // Size 0 scales tap times by 0.6 and size 1 by 1.2.
    const float stretch = 0.6f + 0.6f * size;
    s.numTaps = tc.numTaps;
    if (tc.numTaps > 0)
    {
        // Heights are relative to the first tap, whose gain is floored at 0.05 for the division.
        // The first tap stands at 1 unless its gain is below that floor.
        const float first = juce::jmax (tc.taps[0].gain, 0.05f);
        for (int i = 0; i < tc.numTaps; ++i)
        {
            s.tapMs[(size_t) i] = tc.taps[i].ms * stretch + s.preDelayMs;
            s.tapHeight[(size_t) i] = tc.taps[i].gain / first;
        }
    }
    return s;
}

bool ReverbVisual::update (const ReverbDsp::Params& p, bool on)
{
    bool changed = false;
    // A type change restarts the crossfade from the previously stored type and always counts as a
    // change; the other settings are not compared in that case.
    if (p.type != record.type)
    {
        previousType = record.type;
        morph = 0.0f;
        changed = true;
    }
    else
        changed = on != moduleOn || differs (p.decay, record.decay) || differs (p.size, record.size)
                  || differs (p.preDelayMs, record.preDelayMs) || differs (p.damping, record.damping);

    record = p;
    // The advanced fields are pinned to fixed values instead of the values passed in.
    record.freeze = false;
    record.modulation = 1.0f;
    record.density = 1.0f;
    record.shimmer = 0.0f;
    record.colour = 0.0f;
    record.diffuse = 1.0f;
    moduleOn = on;
    return changed;
}

bool ReverbVisual::stepMorph()
{
    // Returns true while the crossfade is still running, so the caller knows to repaint.
    if (morph >= 1.0f)
        return false;
    morph = juce::jmin (morph + morphStep, 1.0f);
    return true;
}

juce::Colour ReverbVisual::ink (float alpha) const
{
    // While the module is off, the diagram draws in the dim text colour instead of its hue.
    return (moduleOn ? colour : Theme::textDim).withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

void ReverbVisual::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W < 1.0f || H < 1.0f)
        return;

    g.setColour (Theme::rampStyle == vintage ? juce::Colour (0xff1b1d20) : Theme::background.brighter (0.035f));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);

    // Margins are 5 px at the sides and 4 px at the top and bottom. The silhouette takes 42% of
    // the height, then comes a gap of up to 2 px, and the impulse takes the rest. For example, H =
    // 80 gives h = 72, s = 30.24 and an impulse height of 39.76.
    const float w = juce::jmax (W - 10.0f, 0.0f), h = juce::jmax (H - 8.0f, 0.0f);
    const float s = 0.42f * h;
    const float gap = juce::jmin (2.0f, h - s);
    const juce::Rectangle<float> picture (5.0f, 4.0f, w, s);
    const juce::Rectangle<float> impulse (5.0f, 4.0f + s + gap, w, h - s - gap);

    const auto current = typeFor (record.type);
    // During the crossfade both types are drawn: the old one fading out at 1 - morph and the new
    // one fading in at morph.
    if (morph < 1.0f)
    {
        drawSilhouette (g, picture, typeFor (previousType), 1.0f - morph);
        drawImpulse (g, impulse, typeFor (previousType), 1.0f - morph);
        drawSilhouette (g, picture, current, morph);
        drawImpulse (g, impulse, current, morph);
    }
    else
    {
        drawSilhouette (g, picture, current, 1.0f);
        drawImpulse (g, impulse, current, 1.0f);
    }

    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 4.0f, 1.0f);
}

void ReverbVisual::drawImpulse (juce::Graphics& g, juce::Rectangle<float> area, ReverbDsp::Type type,
                                float alpha) const
{
    if (area.getWidth() < 8.0f || area.getHeight() < 8.0f)
        return;

    // Both types in a crossfade are sketched from the same stored settings; only the type differs.
    const auto sk = sketchFor (type, record);
    const float left = area.getX(), width = area.getWidth();
    const float top = area.getY() + 1.0f, bottom = area.getBottom() - 1.0f;
    const float span = bottom - top;
    // Times outside the window are clamped to its edges.
    auto x = [=] (float ms) { return left + juce::jlimit (0.0f, 1.0f, ms / windowMs) * width; };

    g.setColour (Theme::grid.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.fillRect (left, (float) juce::roundToInt (bottom), width, 1.0f);

    g.setColour (Theme::textDim.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, 0.55f * alpha)));
    g.fillRect ((float) juce::roundToInt (left), area.getY() + 1.0f, 1.0f, bottom - (area.getY() + 1.0f));

    // Decay envelope: falls by 60 dB over the decay time from the tail start.
    juce::Path tail;
    // The path runs down to the baseline at both ends, so the fill covers the whole area under the
    // envelope. tailHeight scales the envelope's peak.
    tail.startNewSubPath (x (sk.tailMs[0]), bottom);
    for (int i = 0; i < tailPoints; ++i)
        tail.lineTo (x (sk.tailMs[(size_t) i]), bottom - sk.tailLevel[(size_t) i] * tailHeight * span);
    tail.lineTo (x (sk.tailMs[tailPoints - 1]), bottom);
    tail.closeSubPath();
    g.setColour (ink (0.22f * alpha));
    g.fillPath (tail);
    g.setColour (ink (0.6f * alpha));
    g.strokePath (tail, juce::PathStrokeType (1.0f));

    if (sk.numTaps > 0)
    {
        g.setColour (ink (0.95f * alpha));
        for (int i = 0; i < sk.numTaps; ++i)
        {
            // Each reflection is a 1 px bar, 82% of the span tall per unit height; zero and
            // negative heights are skipped. Rounding x to a whole pixel keeps the bars sharp.
            const float rise = sk.tapHeight[(size_t) i] * span * 0.82f;
            if (rise <= 0.0f)
                continue;
            const float tx = (float) juce::roundToInt (x (sk.tapMs[(size_t) i]));
            g.fillRect (tx, bottom - rise, 1.0f, rise);
        }
    }
    else
    {
        // Types with no early reflections show a label instead of bars.
        g.setFont (Theme::legendFont (8.0f));
        g.setColour (Theme::textDim.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, 0.7f * alpha)));
        g.drawText ("NO ER", juce::Rectangle<float> (left + 4.0f, area.getY(), width - 8.0f, 10.0f),
                    juce::Justification::topRight, false);
    }

    // Pre-delay mark.
    g.setColour (ink (0.5f * alpha));
    const float px = x (sk.preDelayMs);
    // The pre-delay mark is a dashed line: a 1.5 px dash every 3 px, with the last dash cut off at
    // the baseline.
    for (float y = top; y < bottom; y += 3.0f)
        g.fillRect (px, y, 1.0f, juce::jmin (1.5f, bottom - y));
}

void ReverbVisual::drawSilhouette (juce::Graphics& g, juce::Rectangle<float> area, ReverbDsp::Type type,
                                   float alpha) const
{
    if (area.getWidth() < 4.0f || area.getHeight() < 4.0f)
        return;

    const float ah = area.getHeight();
    // S sets the silhouette's scale: 2.6 times the area's height, but never wider than the area
    // minus 3 px on each side.
    const float S = juce::jmin (2.6f * ah, area.getWidth() - 6.0f);
    const float cx = area.getCentreX(), base = area.getBottom();
    juce::Path outline, detail;

    if (type == ReverbDsp::Plate)
    {
        // The plate's width is capped by both S and the height. Two hangers rise to the area's top
        // edge, and three lines cross the plate at its quarters.
        const float pw = juce::jmin (0.42f * S, 0.85f * ah);
        const juce::Rectangle<float> plate (cx - 0.5f * pw, area.getY() + 3.0f, pw,
                                            juce::jmax (ah - 7.0f, 1.0f));
        outline.addRoundedRectangle (plate, 1.5f);
        detail.startNewSubPath (plate.getX() + 1.0f, area.getY());
        detail.lineTo (plate.getX() + 1.0f, plate.getY());
        detail.startNewSubPath (plate.getRight() - 1.0f, area.getY());
        detail.lineTo (plate.getRight() - 1.0f, plate.getY());
        for (float f : { 0.25f, 0.5f, 0.75f })
        {
            const float y = plate.getY() + f * plate.getHeight();
            detail.startNewSubPath (plate.getX(), y);
            detail.lineTo (plate.getRight(), y);
        }
    }
    else if (type == ReverbDsp::Room)
    {
        // The room is drawn as a front frame with an inset back wall, and lines joining their
        // corners give the perspective.
        const float bw = 0.62f * S, bh = 0.66f * ah;
        const juce::Rectangle<float> box (cx - 0.5f * bw, base - bh, bw, bh);
        outline.addRectangle (box);
        // Back wall and the perspective lines to its corners.
        const auto back = juce::Rectangle<float> (box.getX() + 0.16f * bw, box.getY() + 0.2f * ah,
                                                  bw - 0.32f * bw, juce::jmax (bh - 0.2f * ah - 0.28f * bh, 1.0f));
        detail.addRectangle (back);
        detail.startNewSubPath (box.getTopLeft());
        detail.lineTo (back.getTopLeft());
        detail.startNewSubPath (box.getTopRight());
        detail.lineTo (back.getTopRight());
        detail.startNewSubPath (box.getBottomLeft());
        detail.lineTo (back.getBottomLeft());
        detail.startNewSubPath (box.getBottomRight());
        detail.lineTo (back.getBottomRight());
        // A floor line and a diagonal across it.
        const float floorY = box.getBottom() - 0.28f * bh * 0.5f;
        detail.startNewSubPath (box.getX() + 0.08f * bw, floorY);
        detail.lineTo (box.getRight() - 0.08f * bw, floorY);
        detail.startNewSubPath (back.getX(), back.getBottom());
        detail.lineTo (box.getX() + 0.45f * bw, box.getBottom());
    }
    else
    {
        const float hw = juce::jmin (0.92f * S, area.getWidth() - 4.0f);
        // The roof's control point sits above the area, and the curve peaks halfway between it and
        // the wall top. That puts the apex 5.5% of the height below the area's top edge.
        const float wallTop = base - 0.34f * ah;
        const float l = cx - 0.5f * hw, r = cx + 0.5f * hw;
        outline.startNewSubPath (l, base);
        outline.lineTo (l, wallTop);
        outline.quadraticTo (cx, area.getY() - 0.55f * ah, r, wallTop);
        outline.lineTo (r, base);
        outline.closeSubPath();
        // Inner arches on columns.
        for (float f : { 0.16f, 0.46f })
        {
            // There are two inner arches, inset 16% and 46% of the hall's width from each side; an
            // arch narrower than 2 px is skipped. The inner arch rises less: 0.018 of the height
            // above its spring line, against 0.153 for the outer one.
            const float a = l + f * hw, b = r - f * hw;
            if (b - a < 2.0f)
                continue;
            const float archTop = wallTop - (0.5f - f) * 0.9f * ah * 0.5f;
            detail.startNewSubPath (a, base);
            detail.lineTo (a, wallTop + 0.12f * ah);
            detail.quadraticTo (0.5f * (a + b), archTop, b, wallTop + 0.12f * ah);
            detail.lineTo (b, base);
        }
    }

    // The detail is drawn thinner and fainter first, and the outline is stroked over it.
    g.setColour (ink (0.36f * alpha));
    g.strokePath (detail, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (ink (0.85f * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
