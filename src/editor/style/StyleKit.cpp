/*
 * Computes knob angles and draws the flat knob styles. knobAngles turns a normalised position into
 * value and neutral angles, which a caller puts into a Rotary. inkFor derives one style's colours
 * and glow settings from that Rotary, and drawKnobDigital paints ticks, track, cap, value arc,
 * glow and pointer in that order, so each layer sits on the previous one. pointAt uses sin for x
 * and minus cos for y, which makes 0 point up and angles grow clockwise.
 */
#include "editor/style/StyleKit.h"

#include "editor/style/Theme.h"

namespace StyleKit
{
KnobAngles knobAngles (float position, float start, float end, bool bipolar, double neutral) noexcept
{
    // Unipolar knobs map linearly and their arc starts at startAngle; e.g. start -2.4, end 2.4,
    // position 0.25 gives -1.2.
    if (! bipolar)
        return { start + position * (end - start), start };

    const float mid = (start + end) * 0.5f;
    const float n = (float) neutral;
    // A neutral at either end would divide by almost zero below, so the mapping stays linear and
    // only the arc's start moves to mid.
    if (n <= 0.001f || n >= 0.999f)
        return { start + position * (end - start), mid };
    // The range is split at neutral: 0..n is stretched onto start..mid and n..1 onto mid..end, so
    // neutral lands exactly on mid. E.g. start -2.4, end 2.4, n = 0.25: position 0.125 gives -1.2,
    // position 0.625 gives 1.2.
    if (position <= n)
        return { start + (mid - start) * position / n, mid };
    return { mid + (end - mid) * (position - n) / (1.0f - n), mid };
}

juce::Point<float> pointAt (juce::Point<float> c, float angle, float distance) noexcept
{
    return { c.x + distance * std::sin (angle), c.y - distance * std::cos (angle) };
}

float travelFraction (const Rotary& r) noexcept
{
    // span is the longer side of neutral, floored at 0.001 so equal angles cannot divide by zero;
    // e.g. start -2.4, neutral 0, end 2.4 and value 1.2 give 0.5.
    const float span = juce::jmax (std::abs (r.endAngle - r.neutralAngle), std::abs (r.neutralAngle - r.startAngle), 0.001f);
    return juce::jmin (std::abs (r.valueAngle - r.neutralAngle) / span, 1.0f);
}

DigitalInk inkFor (int style, const Rotary& r)
{
    DigitalInk ink;
    const auto fill = r.colour;
    const float k = travelFraction (r);
    // Style 1 is the only one with ticks and a pointer glow; any style other than 1 or 2 takes the
    // default case.
    switch (style)
    {
        case 1:
            ink.cap = Theme::background.brighter (0.06f);
            ink.arc = fill;
            ink.pointer = r.active ? fill.brighter (0.5f) : Theme::text;
            ink.glow = fill;
            ink.bloomWidthFactor = 2.2f;
            ink.bloomAlpha = 0.28f;
            ink.ticks = true;
            ink.pointerGlow = true;
            break;
        case 2:
            ink.cap = Theme::panel.brighter (0.08f);
            ink.arc = Theme::accent.withAlpha ((juce::uint8) 0xeb);
            // The Mono pointer brightens from textDim towards bright text as the value moves away
            // from neutral.
            ink.pointer = Theme::textDim.interpolatedWith (Theme::text.brighter (0.55f), k);
            ink.glow = juce::Colours::white;
            ink.bloomWidthFactor = 1.7f;
            // Mono bloom appears only past half the travel (a quarter for trim knobs) and grows
            // with it; e.g. k = 0.6 on a non-trim knob gives 0.09.
            ink.bloomAlpha = k > (r.trim ? 0.25f : 0.5f) ? 0.15f * k : 0.0f;
            break;
        default:
            ink.cap = Theme::panel.brighter (0.1f);
            ink.arc = fill;
            ink.pointer = r.active ? fill.brighter (0.35f) : Theme::text;
            ink.glow = fill;
            ink.bloomWidthFactor = 1.3f;
            ink.bloomAlpha = 0.16f;
            break;
    }
    return ink;
}

void drawKnobDigital (juce::Graphics& g, const Rotary& r, const DigitalInk& ink)
{
    const juce::Point<float> c (r.centreX, r.centreY);
    // Curved joints and rounded ends; the lambda copies this and sets only the width for each
    // stroke.
    const auto round = juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto stroke = [&] (const juce::Path& p, float width)
    {
        auto type = round;
        type.setStrokeThickness (width);
        g.strokePath (p, type);
    };

    float glowScale = 1.0f;
    // Trim knobs get a dark disc with a vertical-gradient outline 1.4 px outside the radius, and a
    // 1.8 times stronger glow.
    if (r.trim)
    {
        const float o = r.radius + 1.4f;
        g.setColour (Theme::background.darker (0.4f));
        g.fillEllipse (c.x - o, c.y - o, 2.0f * o, 2.0f * o);
        g.setGradientFill (juce::ColourGradient (Theme::gridBright.brighter (0.45f), c.x, c.y - o,
                                                 Theme::background.darker (0.2f), c.x, c.y + o, false));
        g.drawEllipse (c.x - o, c.y - o, 2.0f * o, 2.0f * o, 1.2f);
        glowScale = 1.8f;
    }

    // s is the stroke width, about 9.5% of the radius with a minimum of 2; a is the arc radius,
    // inset so the stroke stays inside. E.g. radius 40 gives s = 3.8, a = 34.49.
    const float s = juce::jmax (0.095f * r.radius, 2.0f);
    const float a = juce::jmax (r.radius - 1.45f * s, 4.0f);
    // Ordering the ends lets the same arc code serve values on either side of neutral.
    const float lo = juce::jmin (r.valueAngle, r.neutralAngle);
    const float hi = juce::jmax (r.valueAngle, r.neutralAngle);

    if (ink.ticks)
    {
        // 13 ticks evenly spaced, both ends included; a tick is lit when it lies on the value arc,
        // with 0.001 tolerance so end ticks count.
        for (int i = 0; i <= 12; ++i)
        {
            const float angle = r.startAngle + (float) i * (r.endAngle - r.startAngle) / 12.0f;
            const bool lit = r.active && angle >= lo - 0.001f && angle <= hi + 0.001f;
            g.setColour (lit ? r.colour : Theme::gridBright.brighter (0.25f));
            g.drawLine ({ pointAt (c, angle, a + 0.6f * s), pointAt (c, angle, r.radius) },
                        lit ? juce::jmax (0.42f * s, 1.0f) : juce::jmax (0.3f * s, 1.0f));
        }
    }

    juce::Path track;
    // The full track is drawn first so the value arc covers it.
    track.addCentredArc (c.x, c.y, a, a, 0.0f, r.startAngle, r.endAngle, true);
    g.setColour (Theme::gridBright);
    stroke (track, s);

    // The cap sits 2.2 s inside the arc radius, minimum 3; continuing the example, 34.49 - 8.36 =
    // 26.13.
    const float cap = juce::jmax (a - 2.2f * s, 3.0f);
    g.setColour (ink.cap);
    g.fillEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap);
    g.setColour (Theme::panelEdge);
    g.drawEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap, 1.0f);

    // An inactive knob sits at neutral, so there is no arc to draw.
    if (r.active)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, a, a, 0.0f, lo, hi, true);
        // The bloom goes under the crisp arc; its alpha is capped at 0.55 after the trim scaling.
        if (ink.bloomAlpha > 0.0f)
            Theme::bloomPath (g, arc, ink.glow, s, ink.bloomWidthFactor * s * glowScale,
                              juce::jmin (ink.bloomAlpha * glowScale, 0.55f));
        g.setColour (ink.arc);
        stroke (arc, s);
    }

    // The pointer runs from 0.4 to 0.9 of the cap radius, so it stays inside the cap.
    const auto tip = pointAt (c, r.valueAngle, 0.9f * cap);
    if (ink.pointerGlow && r.active)
    {
        const float e = 1.7f * s * glowScale;
        // Three discs at the tip, from large and faint to small and strongest, so the glow builds
        // up towards the centre.
        const struct
        {
            float radius, alpha;
        } discs[] = { { 0.75f * e + 0.5f * s, 0.0625f * glowScale },
                      { 0.5f * e + 0.5f * s, 0.125f * glowScale },
                      { 0.25f * e + 0.5f * s, 0.1875f * glowScale } };
        for (const auto& d : discs)
        {
            g.setColour (ink.glow.withAlpha (d.alpha));
            g.fillEllipse (tip.x - d.radius, tip.y - d.radius, 2.0f * d.radius, 2.0f * d.radius);
        }
    }

    juce::Path pointer;
    pointer.startNewSubPath (pointAt (c, r.valueAngle, 0.4f * cap));
    pointer.lineTo (tip);
    g.setColour (ink.pointer);
    stroke (pointer, juce::jmax (0.85f * s, 1.8f));
}
} // namespace StyleKit
