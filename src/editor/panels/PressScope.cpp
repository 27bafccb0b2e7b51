#include "editor/panels/PressScope.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/ClipCopy.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"

#include <cmath>

namespace
{
constexpr int vintage = 3;
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

// A point at `angle` (radians, clockwise from straight up) and radius r around p.
juce::Point<float> polar (juce::Point<float> p, float r, float angle)
{
    return { p.x + r * std::sin (angle), p.y - r * std::cos (angle) };
}

float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }
} // namespace

PressScope::PressScope()
{
    level.fill (floorDb);
    setInterceptsMouseClicks (false, false);
}

void PressScope::push (float outputLevelDb, float reductionDb, bool stageActive)
{
    writeIndex = (writeIndex + 1) % historyLength;
    ++pushes;
    level[(size_t) writeIndex] = finiteOr (outputLevelDb, floorDb);
    reduction[(size_t) writeIndex] = finiteOr (reductionDb, 0.0f);
    stage[(size_t) writeIndex] = stageActive;
}

float PressScope::traceDepth (float reductionDb) noexcept
{
    return juce::jlimit (0.0f, 1.0f, finiteOr (reductionDb, 0.0f) / fullScaleReductionDb);
}

float PressScope::needleTarget (float value) noexcept
{
    return 1.0f - juce::jmin (std::abs (finiteOr (value, 0.0f)), needleRangeDb) / needleRangeDb;
}

void PressScope::stepNeedle (double dtSeconds) noexcept
{
    const float dt = (float) juce::jlimit (0.0, 0.05, std::isfinite (dtSeconds) ? dtSeconds : 0.0);
    const float target = needleTarget (currentValue);
    needleVelocity += ((target - needlePosition) * springStiffness - springDamping * needleVelocity) * dt;
    needlePosition = juce::jlimit (-0.05f, 1.05f, needlePosition + needleVelocity * dt);
    if (! std::isfinite (needlePosition) || ! std::isfinite (needleVelocity))
    {
        needlePosition = 1.0f;
        needleVelocity = 0.0f;
    }
}

juce::Rectangle<int> PressScope::traceArea (int width, int height) noexcept
{
    const float W = (float) width;
    const float gw = W - juce::jmin (juce::jmin (0.28f * W, 34.0f), W);
    // The trace image reaches one column past the trace's right edge.
    return { 0, 0, juce::jmin (width, (int) std::ceil (gw) + 1), juce::jmax (height, 0) };
}

juce::Rectangle<int> PressScope::needleArea (float from, float to) const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (H <= 17.0f || W <= 23.0f)
        return {};
    const auto face = needleFace (W, H);
    const float fh = face.getHeight();
    const float R = 0.43f * face.getWidth() / std::sin (27.0f * degrees);
    const juce::Point<float> pivot (face.getCentreX(), face.getY() + R);
    auto angleFor = [] (float p) { return (54.0f * juce::jmax (p, -0.05f) - 27.0f) * degrees; };
    const float a0 = juce::jmin (angleFor (from), angleFor (to)), a1 = juce::jmax (angleFor (from), angleFor (to));
    // The needle is a line through the pivot: over a swing its ends stay inside the box of where
    // they start and stop, and of where they point straight up when the swing passes there.
    float left = pivot.x, right = pivot.x, top = pivot.y, bottom = pivot.y;
    auto add = [&] (float a)
    {
        for (const auto p : { polar (pivot, -0.16f * fh, a), polar (pivot, 0.96f * R, a) })
        {
            left = juce::jmin (left, p.x);
            right = juce::jmax (right, p.x);
            top = juce::jmin (top, p.y);
            bottom = juce::jmax (bottom, p.y);
        }
    };
    add (a0);
    add (a1);
    if (a0 < 0.0f && a1 > 0.0f)
        add (0.0f);
    auto box = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    // Half the shadow's width, its offset, and a pixel of smoothing.
    box = box.withTrimmedRight (-1.2f).withTrimmedBottom (-1.2f).expanded (1.05f + 1.0f);
    return box.getSmallestIntegerContainer().getIntersection (face.toNearestInt());
}

juce::Range<float> PressScope::needleReach() const noexcept
{
    // Where one step of the spring can take the needle, for any step the paint may take (0 to
    // 0.05 s): the position after a step of dt is p + v dt + a dt^2, so its extremes lie at the
    // ends of that span or where the parabola turns.
    const float p = needlePosition, v = needleVelocity;
    const float a = (needleTarget (currentValue) - p) * springStiffness - springDamping * v;
    float lo = p, hi = p;
    auto at = [&] (float dt)
    {
        const float q = juce::jlimit (-0.05f, 1.05f, p + v * dt + a * dt * dt);
        lo = juce::jmin (lo, q);
        hi = juce::jmax (hi, q);
    };
    at (0.05f);
    if (a != 0.0f)
        if (const float turn = -v / (2.0f * a); turn > 0.0f && turn < 0.05f)
            at (turn);
    if (! std::isfinite (lo) || ! std::isfinite (hi))
        return { -0.05f, 1.05f };
    return { lo, hi };
}

void PressScope::repaintTick()
{
    if (Theme::rampStyle == vintage)
    {
        // The dial stays as it is unless its legend changed: only the needle's swing is repainted.
        const juce::String legend = multiband ? "needle|MOV" : "needle|GR";
        if (legend != shownReadout)
        {
            shownReadout = legend;
            needleAsked = getLocalBounds();
            repaint();
            return;
        }
        if (needleScale != 1.0f)
        {
            // Away from one pixel per unit the meter is drawn afresh, through whatever clip it gets.
            needleAsked = getLocalBounds();
            repaint();
            return;
        }
        // A little beyond the reach: the paint's own step may round a hair further.
        const auto reach = needleReach();
        const auto area = needleArea (reach.getStart() - 1.0e-3f, reach.getEnd() + 1.0e-3f);
        if (area.isEmpty())
            return;
        needleAsked = needleAsked.getUnion (area);
        repaint (area);
        return;
    }
    auto readout = readoutText();
    readout << (std::abs (currentValue) > 0.05f ? "|bright" : "|dim") << (multiband ? "|MOV" : "|GR");
    if (readout != shownReadout)
    {
        shownReadout = readout;
        repaint();
        return;
    }
    repaint (traceArea (getWidth(), getHeight()));
}

void PressScope::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    if (Theme::rampStyle == vintage)
        paintNeedle (g);
    else
        paintTrace (g);
}

void PressScope::paintNeedle (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (H <= 17.0f || W <= 23.0f)
        return;

    // The needle moves only in a paint asked for where it was and where it goes: a paint of some
    // other part of the meter (an overlapping window gone, say) draws it where it was, so no part
    // of it is left behind outside what the window repaints.
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const float wasAt = needlePosition, wasVelocity = needleVelocity;
        stepNeedle (lastPaintMs > 0.0 ? (now - lastPaintMs) / 1000.0 : 0.016);
        const auto swing = needleArea (wasAt, needlePosition);
        if (needleAsked.contains (swing))
            lastPaintMs = now;
        else
        {
            needlePosition = wasAt;
            needleVelocity = wasVelocity;
        }
        needleAsked = {};
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    needleScale = scale;
    if (scale != 1.0f)
    {
        needlePicture = {};
        drawNeedleMeter (g);
        return;
    }

    // The whole meter is kept as one picture; when the needle moved, only the part it swept is
    // drawn again. That part is drawn in two pieces, the rows above the legend and the legend's
    // rows across the whole face: a clip edge through a glyph can shade its pixels a step
    // differently, one through a filled shape cannot.
    const int w = getWidth(), h = getHeight();
    const auto key = CachedLayer::keyOf ({ Theme::generation, (std::int64_t) Theme::glow.getARGB(), w, h, multiband ? 1 : 0 });
    if (needlePicture.isNull() || needlePicture.getWidth() != w || needlePicture.getHeight() != h || key != needlePictureKey)
    {
        needlePicture = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics pg (needlePicture);
        drawNeedleMeter (pg);
        needlePictureKey = key;
        needlePictureAt = needlePosition;
    }
    else if (needlePictureAt != needlePosition)
    {
        const auto area = needleArea (needlePictureAt, needlePosition);
        const auto face = needleFace (W, H).toNearestInt();
        const int legendTop = juce::jmax (face.getY(), (int) std::floor ((float) face.getBottom() - 2.0f - 0.16f * (float) face.getHeight()) - 2);
        for (const auto piece : { area.withBottom (juce::jmin (area.getBottom(), legendTop)),
                                  area.withLeft (face.getX()).withRight (face.getRight()).withTop (juce::jmax (area.getY(), legendTop)) })
        {
            if (piece.isEmpty())
                continue;
            needlePicture.clear (piece);
            juce::Graphics pg (needlePicture);
            pg.reduceClipRegion (piece);
            drawNeedleMeter (pg);
        }
        needlePictureAt = needlePosition;
    }
    juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    ClipCopy::drawImageAt (g, needlePicture, 0, 0);
}

juce::Image PressScope::freshNeedleDrawing()
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    if (getHeight() > 17 && getWidth() > 23)
    {
        juce::Graphics g (image);
        drawNeedleMeter (g);
    }
    return image;
}

void PressScope::drawNeedleMeter (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();

    const auto face = needleFace (W, H);
    const float fw = face.getWidth(), fh = face.getHeight();
    const float R = 0.43f * fw / std::sin (27.0f * degrees);
    const juce::Point<float> pivot (face.getCentreX(), face.getY() + R);

    // The case, the paper, the scale and its legends only change with the size or the theme.
    const auto dialKey = CachedLayer::keyOf ({ Theme::generation, (std::int64_t) Theme::glow.getARGB() });
    dial.draw (g, getLocalBounds(), dialKey, [&] (juce::Graphics& dg) { paintNeedleDial (dg, face, R, pivot); });
    if (face.isEmpty())
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (face.toNearestInt());
    auto angleFor = [] (float p) { return (54.0f * p - 27.0f) * degrees; };

    // Needle with its shadow.
    {
        const float a = angleFor (juce::jmax (needlePosition, -0.05f));
        const auto tail = polar (pivot, -0.16f * fh, a);
        const auto tip = polar (pivot, 0.96f * R, a);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
        g.drawLine ({ tail + juce::Point<float> (1.2f, 1.2f), tip + juce::Point<float> (1.2f, 1.2f) }, 2.1f);
        g.setColour (juce::Colour (0xff17120d));
        g.drawLine ({ tail, tip }, 1.7f);
    }

    // Pivot cap, when it shows above the bottom of the face.
    {
        const float c = 0.075f * fh;
        const juce::Point<float> cap (pivot.x, pivot.y - c);
        if (cap.y - c < face.getBottom())
        {
            g.setColour (juce::Colour (0xff241c14));
            g.fillEllipse (cap.x - c, cap.y - c, 2.0f * c, 2.0f * c);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
            const auto hl = juce::Point<float> (cap.x - 0.55f * c, cap.y - 0.72f * c);
            g.fillEllipse (hl.x - 0.3f * c, hl.y - 0.25f * c, 0.6f * c, 0.5f * c);
        }
    }

    // Glass.
    {
        juce::Path glass;
        glass.addTriangle (face.getX(), face.getBottom(), face.getX(), face.getY(), face.getX() + 0.46f * fw,
                           face.getY());
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x21), face.getX(),
                                                 face.getY(), juce::Colours::white.withAlpha ((juce::uint8) 0),
                                                 face.getCentreX(), face.getBottom(), false));
        g.fillPath (glass);
    }

    g.setFont (Theme::legendFont (0.16f * fh));
    g.setColour (juce::Colour (0xe64a3b2b));
    g.drawText (multiband ? "MOVEMENT dB" : "GAIN REDUCTION dB", face.reduced (4.0f, 2.0f),
                juce::Justification::centredBottom, false);
}

juce::Rectangle<float> PressScope::needleFace (float W, float H) noexcept
{
    return juce::Rectangle<float> (0.035f * W, 0.1f * H, 0.93f * W, 0.8f * H).toNearestInt().toFloat();
}

void PressScope::paintNeedleDial (juce::Graphics& g, juce::Rectangle<float> face, float R, juce::Point<float> pivot) const
{
    const float W = (float) getWidth(), H = (float) getHeight();

    // Case.
    g.setColour (juce::Colour (0xff1a1510));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 3.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.drawLine (2.0f, 1.0f, W - 2.0f, 1.0f, 1.6f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.drawLine (2.0f, H - 1.0f, W - 2.0f, H - 1.0f, 1.2f);
    g.setColour (juce::Colour (0xff0d0a07));
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 3.0f, 1.0f);

    // Face.
    if (face.isEmpty())
        return;
    g.reduceClipRegion (face.toNearestInt());
    {
        juce::ColourGradient paper (juce::Colour (0xfff2e4c4), 0.0f, face.getY(), juce::Colour (0xffd8c49a), 0.0f,
                                    face.getBottom(), false);
        paper.addColour (0.55, juce::Colour (0xffe9d7b0));
        g.setGradientFill (paper);
        g.fillRect (face);
        const juce::Point<float> lampAt (face.getCentreX(), face.getY() - 0.1f * face.getHeight());
        g.setGradientFill (juce::ColourGradient (Theme::glow.withAlpha ((juce::uint8) 0x4c), lampAt,
                                                 juce::Colours::transparentBlack, { lampAt.x, face.getBottom() }, true));
        g.fillRect (face);
    }

    const float fh = face.getHeight();
    const float r0 = 0.99f * R;
    auto angleFor = [] (float p) { return (54.0f * p - 27.0f) * degrees; };

    // Red zone: the heavy end of the scale.
    {
        juce::Path arc;
        const float r = r0 - 0.035f * fh;
        arc.addCentredArc (pivot.x, pivot.y, r, r, 0.0f, -27.0f * degrees, -8.64f * degrees, true);
        g.setColour (juce::Colour (0xd9b03024));
        g.strokePath (arc, juce::PathStrokeType (0.055f * fh));
    }

    // Ticks: every 1 dB, longer and heavier every 5 dB.
    g.setColour (juce::Colour (0xe02b2119));
    for (int i = 0; i <= 20; ++i)
    {
        const bool major = i % 5 == 0;
        const float a = angleFor ((float) i / 20.0f);
        const auto inner = polar (pivot, r0 - (major ? 0.13f : 0.08f) * fh, a);
        const auto outer = polar (pivot, r0, a);
        g.drawLine ({ inner, outer }, major ? 1.4f : 0.9f);
    }

    // Legends.
    const auto legendArea = face.reduced (5.0f, 3.0f);
    g.setFont (Theme::legendFont (0.15f * fh));
    g.setColour (juce::Colour (0xff3a2e22));
    g.drawText ("-20", legendArea, juce::Justification::bottomLeft, false);
    g.drawText ("0", legendArea, juce::Justification::bottomRight, false);
}

void PressScope::paintTrace (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float rc = juce::jmin (juce::jmin (0.28f * W, 34.0f), W);
    const float gw = W - rc;

    if ((int) gw >= 2)
    {
        const float scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        updateTraceImage (gw, H, scale);
        juce::Graphics::ScopedSaveState keep (g);
        g.setOpacity (1.0f);  // the image is drawn with the current opacity
        if (scale == 1.0f)
            g.drawImageAt (traceImage, 0, 0);
        else
            g.drawImageTransformed (traceImage, juce::AffineTransform::scale (1.0f / scale));
    }
    else
    {
        g.setColour (Theme::background.brighter (0.04f));
        g.fillRect (0.0f, 0.0f, gw, H);
    }

    g.setColour (Theme::panelEdge);
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, gw - 1.0f, H - 1.0f), 1.0f);

    // The readout beside the trace: its text is laid out only when that column is repainted.
    if (! g.clipRegionIntersects (juce::Rectangle<float> (gw, 0.0f, rc, H).getSmallestIntegerContainer()))
        return;
    const float readoutHeight = juce::jmin (H, 16.0f);
    const auto text = readoutText();
    g.setFont (Theme::plainFont (10.5f));
    g.setColour (std::abs (currentValue) > 0.05f ? Theme::text.brighter (0.55f) : Theme::textDim);
    g.drawText (text, juce::Rectangle<float> (gw, 0.0f, rc, readoutHeight), juce::Justification::centredRight, false);
    g.setFont (Theme::legendFont (9.0f));
    g.setColour (Theme::textDim);
    g.drawText (multiband ? "MOV" : "GR", juce::Rectangle<float> (gw, readoutHeight, rc, H - readoutHeight),
                juce::Justification::topRight, false);
}

juce::String PressScope::readoutText() const
{
    return (currentValue > 0.0f ? "+" : "") + juce::String (currentValue, 1);
}

void PressScope::updateTraceImage (float gw, float H, float scale)
{
    const int n = juce::jmin ((int) gw, historyLength);
    // One column more than the trace: the newest entry sits on its right edge and its stroke
    // and stage tick reach half a pixel and a pixel past it.
    const int iw = (int) std::ceil (gw) + 1, ih = juce::jmax (1, (int) std::ceil (H));
    bool anyReduction = false;
    for (int k = 0; k < n && ! anyReduction; ++k)
        anyReduction = traceDepth (reductionAt (k)) > 0.002f;

    const auto key = CachedLayer::keyOf ({ iw, ih, juce::roundToInt (gw * 256.0f), juce::roundToInt (H * 256.0f),
                                           juce::roundToInt (scale * 256.0f), Theme::generation,
                                           (std::int64_t) colour.getARGB(), (std::int64_t) Theme::background.getARGB(),
                                           (std::int64_t) Theme::yellow.getARGB(), (std::int64_t) Theme::red.getARGB(),
                                           anyReduction ? 1 : 0 });
    const std::uint32_t pending = pushes - drawnPushes;
    const bool wholePixels = scale == std::floor (scale);
    const int px = juce::roundToInt (scale);

    auto drawAt = [&] (juce::Rectangle<float> strip, int newest, int oldest)
    {
        const auto pixels = strip.transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()
                                .getIntersection (traceImage.getBounds());
        if (pixels.isEmpty())
            return;
        traceImage.clear (pixels);
        juce::Graphics ig (traceImage);
        ig.reduceClipRegion (pixels);
        ig.addTransform (juce::AffineTransform::scale (scale));
        paintTraceSpan (ig, gw, H, newest, oldest, anyReduction);
    };

    if (traceImage.isNull() || key != traceKey || ! wholePixels || pending >= (std::uint32_t) n / 2)
    {
        const int w = juce::jmax (1, wholePixels ? iw * px : juce::roundToInt ((float) iw * scale));
        const int h = juce::jmax (1, wholePixels ? ih * px : juce::roundToInt ((float) ih * scale));
        if (traceImage.isNull() || traceImage.getWidth() != w || traceImage.getHeight() != h)
            traceImage = juce::Image (juce::Image::ARGB, w, h, true);
        drawAt ({ 0.0f, 0.0f, (float) iw, (float) ih }, 0, n - 1);
        traceKey = key;
        drawnPushes = pushes;
        ++traceRedraws;
        return;
    }
    if (pending == 0)
        return;

    // Scroll what is drawn, then draw again both ends: the newest entries on the right, and on
    // the left where the oldest entry now closes the trace. Each redrawn strip has three pixels
    // of margin for strokes and joins, and is drawn from points reaching past it.
    const int shift = (int) pending;
    traceImage.moveImageSection (0, 0, shift * px, 0, traceImage.getWidth() - shift * px, traceImage.getHeight());
    drawnPushes = pushes;

    const int reach = shift + 8;
    const float right = gw - (float) shift - 3.0f;
    drawAt ({ right, 0.0f, (float) iw - right, (float) ih }, 0, juce::jmin (n - 1, reach));
    const float oldestX = gw - (float) (n - 1);
    const float left = juce::jmax (0.0f, oldestX - (float) shift - 3.0f);
    drawAt ({ left, 0.0f, oldestX + 3.0f - left, (float) ih }, juce::jmax (0, n - 1 - reach), n - 1);
}

void PressScope::paintTraceSpan (juce::Graphics& g, float gw, float H, int newest, int oldest, bool anyReduction) const
{
    g.setColour (Theme::background.brighter (0.04f));
    g.fillRect (0.0f, 0.0f, gw, H);
    if (oldest <= newest)
        return;

    const float half = H * 0.5f;
    auto xAt = [gw] (int ticksOld) { return gw - (float) ticksOld; };

    // Output level, mirrored about the centre line.
    juce::Path body;
    for (int k = oldest; k >= newest; --k)
    {
        const float v = juce::jlimit (0.0f, 1.0f, (levelAt (k) - floorDb) / -floorDb);
        const juce::Point<float> p (xAt (k), half - v * (half - 1.0f));
        if (k == oldest)
            body.startNewSubPath (p);
        else
            body.lineTo (p);
    }
    for (int k = newest; k <= oldest; ++k)
    {
        const float v = juce::jlimit (0.0f, 1.0f, (levelAt (k) - floorDb) / -floorDb);
        body.lineTo (xAt (k), half + v * (half - 1.0f));
    }
    body.closeSubPath();
    g.setColour (colour.withAlpha ((juce::uint8) 0x57));
    g.fillPath (body);
    g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Reduction, hanging from the top edge, whenever any shows in the visible history.
    if (anyReduction)
    {
        juce::Path gr;
        gr.startNewSubPath (xAt (oldest), 0.0f);
        for (int k = oldest; k >= newest; --k)
            gr.lineTo (xAt (k), traceDepth (reductionAt (k)) * H);
        auto filled = gr;
        filled.lineTo (xAt (newest), 0.0f);
        filled.closeSubPath();
        g.setColour (Theme::yellow.withAlpha ((juce::uint8) 0x38));
        g.fillPath (filled);
        g.setColour (Theme::yellow.withAlpha ((juce::uint8) 0xe6));
        g.strokePath (gr, juce::PathStrokeType (1.2f));
    }

    // The stage caught a peak.
    g.setColour (Theme::red.withAlpha ((juce::uint8) 0xe6));
    for (int k = newest; k <= oldest; ++k)
        if (stageAt (k))
            g.fillRect (xAt (k), 0.0f, 1.0f, 4.0f);
}

//==============================================================================
PressBandStrip::PressBandStrip()
{
    setTitle ("Band");
    setTooltip ("Band - click a row to show that band's Up and Down knobs; bars show how far each band moves");
}

int PressBandStrip::bandAt (int y, int height) noexcept
{
    return juce::jlimit (0, 2, y * 3 / (height < 2 ? 1 : height));
}

void PressBandStrip::mouseDown (const juce::MouseEvent& e) { selectBand (bandAt (e.y, getHeight())); }

std::unique_ptr<juce::AccessibilityHandler> PressBandStrip::createAccessibilityHandler()
{
    AccessibleValue::Choice choice;
    choice.labels = [] { return juce::StringArray { "LO", "MID", "HI" }; };
    choice.selected = [this] { return selected; };
    choice.select = [this] (int band) { selectBand (band); };
    return AccessibleValue::choice (*this, std::move (choice), [this] { return getTooltip(); });
}

void PressBandStrip::selectBand (int band)
{
    band = juce::jlimit (0, 2, band);
    if (band == selected)
        return;
    selected = band;
    repaint();
    if (onBandSelected)
        onBandSelected (band);
}

void PressBandStrip::paint (juce::Graphics& g)
{
    static const char* const names[3] = { "LO", "MID", "HI" };
    const float W = (float) getWidth(), rowH = (float) getHeight() / 3.0f;
    const bool isVintage = Theme::rampStyle == vintage;
    const float labelW = juce::jmin (22.0f, W);

    for (int i = 0; i < 3; ++i)
    {
        const bool isSelected = i == selected;
        const float top = (float) i * rowH;

        g.setFont (Theme::legendFont (8.0f));
        g.setColour (isSelected ? ColorMap::readableOnPanel (colour) : Theme::textDim);
        g.drawText (names[i], juce::Rectangle<float> (0.0f, top + 1.0f, labelW, rowH - 2.0f),
                    juce::Justification::centredLeft, false);

        // One pixel short of the right edge, so the selection outline (1 px wider each side) shows whole.
        const juce::Rectangle<float> bar (labelW, top + 1.0f, juce::jmax (W - labelW - 1.0f, 0.0f),
                                          juce::jmax (rowH - 2.0f, 0.0f));
        const float k = isSelected ? 0.10f : 0.05f;
        g.setColour (isVintage ? juce::Colour (0xff17191c).brighter (0.6f * k) : Theme::background.brighter (k));
        g.fillRect (bar);

        const float v = juce::jlimit (-1.0f, 1.0f, finiteOr (gains[(size_t) i], 0.0f) / fullScaleDb);
        const float c = bar.getCentreX();
        const float length = v * bar.getWidth() * 0.5f;
        g.setColour ((v >= 0.0f ? Theme::green : Theme::yellow).withAlpha ((juce::uint8) 0xd9));
        g.fillRect (juce::Rectangle<float> (juce::jmin (c, c + length), bar.getY(), std::abs (length), bar.getHeight()));

        g.setColour (Theme::gridBright);
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (c), bar.getY(), 1.0f, bar.getHeight()));

        if (isSelected)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0xe6));
            g.drawRect (bar.expanded (1.0f, 0.0f), 1.0f);
        }
    }
}
