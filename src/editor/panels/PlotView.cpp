/*
 * Composes a plot picture at the display's physical pixel scale from cached layers: an opaque
 * under layer and a translucent over layer drawn by the Painter, a spectrum fill whose
 * anti-aliased cover is worked out per pixel, and an optional stroked line. setSpectrum and
 * overChanged record which rectangles changed in pending and ask for a repaint. paint then calls
 * update, which redraws only the layers whose key, size or scale changed. It recomposes every
 * column or only those near moved points, and copies each pending rectangle to the screen.
 * composed holds the spectrum last composed, the baseline for the next partial compose.
 */
#include "editor/panels/PlotView.h"

#include "editor/style/CachedLayer.h"
#include "editor/style/Theme.h"

#include <cmath>
#include <limits>

namespace
{
// How far (logical pixels) the spectrum's ink reaches beyond its outline: anti-aliasing, the
// line's half width and the mitre of a sharp corner of the line.
constexpr float reach = 4.0f;
// At most this many rectangles are sent to the window for one spectrum change.
constexpr int maxRepaintRects = 8;

// A straight alpha blend with rounding: over 255, under 0, alpha 128 gives (32640 + 127) / 255 =
// 128.
inline int blendChannel (int over, int under, int alpha) noexcept
{
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

// The over channel is already multiplied by its alpha, so only the under channel is scaled: over
// 100, alpha 128, under 200 gives 100 + 25527 / 255 = 200.
inline int premultipliedOver (int over, int overAlpha, int under) noexcept
{
    return over + (under * (255 - overAlpha) + 127) / 255;
}
} // namespace

// Opaque, because every composed pixel is written with full alpha, so nothing behind the view
// needs painting.
PlotView::PlotView (Painter& p) : painter (p)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);  // the panel handles the plot's mouse and tooltip
}

// Point count, line presence and colours, but not the y values. When these match, only the outline
// moved and a partial repaint is possible.
bool PlotView::sameShape (const Spectrum& a, const Spectrum& b) noexcept
{
    return a.points == b.points && a.hasLine == b.hasLine && a.fillColour == b.fillColour && a.lineColour == b.lineColour;
}

// fill and line are y values in the parent's coordinates, converted here to the view's own. A
// non-finite value drops to the bottom edge. The colours are carried over from current, since
// update sets them from the painter.
void PlotView::setSpectrum (const float* fill, const float* line, int points)
{
    Spectrum next;
    next.points = fill != nullptr ? juce::jlimit (0, maxPoints, points) : 0;
    if (next.points == 1)
        next.points = 0;  // a single point spans nothing
    next.hasLine = line != nullptr && next.points > 0;
    const float top = (float) getY();
    for (int i = 0; i < next.points; ++i)
    {
        const float f = fill[i] - top;
        next.fill[(size_t) i] = std::isfinite (f) ? f : (float) getHeight();
        if (next.hasLine)
        {
            const float l = line[i] - top;
            next.line[(size_t) i] = std::isfinite (l) ? l : (float) getHeight();
        }
    }
    next.fillColour = current.fillColour;
    next.lineColour = current.lineColour;
    const Spectrum before = current;
    current = next;
    // A new shape or a first spectrum repaints the whole view; two empty spectra in a row repaint
    // nothing.
    if (! sameShape (before, current) || before.points == 0)
    {
        if (before.points != 0 || current.points != 0)
        {
            pending.add (getLocalBounds());
            repaint();
        }
        return;
    }
    // Strips of the plot where the outline moved, joined where joining costs little.
    const int columns = juce::jlimit (1, 64, getWidth() / 16);
    std::array<juce::Rectangle<int>, 64> strips;
    int count = 0;
    {
        // Spacing of the points across the width: 97 points over 400 px gives 400 / 96 ≈ 4.17 px.
        const float dx = (float) getWidth() / (float) (current.points - 1);
        std::array<juce::Rectangle<float>, 64> buckets;
        for (int i = 0; i < current.points; ++i)
        {
            const bool moved = before.fill[(size_t) i] != current.fill[(size_t) i]
                               || (current.hasLine && before.line[(size_t) i] != current.line[(size_t) i]);
            if (! moved)
                continue;
            // A moved point bends the segments on both sides. The box therefore spans its
            // neighbours, in the old and the new outline, fill and line alike.
            float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
            for (int j = juce::jmax (0, i - 1); j <= juce::jmin (current.points - 1, i + 1); ++j)
            {
                for (const Spectrum* s : { &before, static_cast<const Spectrum*> (&current) })
                {
                    lo = juce::jmin (lo, s->fill[(size_t) j]);
                    hi = juce::jmax (hi, s->fill[(size_t) j]);
                    if (s->hasLine)
                    {
                        lo = juce::jmin (lo, s->line[(size_t) j]);
                        hi = juce::jmax (hi, s->line[(size_t) j]);
                    }
                }
            }
            const float x0 = dx * (float) juce::jmax (0, i - 1), x1 = dx * (float) juce::jmin (current.points - 1, i + 1);
            // Widened by reach plus one so anti-aliasing and the line's width and mitre stay
            // inside.
            const auto r = juce::Rectangle<float>::leftTopRightBottom (x0, lo, x1, hi).expanded (reach + 1.0f);
            // Bucketed by the point's x: with dx 4.17 in a 400 px view, point 48 sits at x 200 and
            // lands in bucket 200 / 400 * 25 = 12.
            const int b = juce::jlimit (0, columns - 1, (int) ((dx * (float) i) / (float) getWidth() * (float) columns));
            buckets[(size_t) b] = buckets[(size_t) b].isEmpty() ? r : buckets[(size_t) b].getUnion (r);
        }
        for (int b = 0; b < columns; ++b)
            if (! buckets[(size_t) b].isEmpty())
            {
                // Rounded out to whole pixels and clipped to the view; a box left empty by
                // clipping is dropped. Strips stay in left-to-right order.
                const auto r = buckets[(size_t) b].getSmallestIntegerContainer().getIntersection (getLocalBounds());
                if (! r.isEmpty())
                    strips[(size_t) count++] = r;
            }
    }
    auto area = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };
    // Greedy merging: find the adjacent pair whose union adds the least area beyond their own
    // areas (negative when they overlap), join it, shift the rest down, repeat.
    while (count > 1)
    {
        int best = 0;
        juce::int64 bestExtra = std::numeric_limits<juce::int64>::max();
        for (int i = 0; i + 1 < count; ++i)
        {
            const auto extra = area (strips[(size_t) i].getUnion (strips[(size_t) (i + 1)])) - area (strips[(size_t) i])
                               - area (strips[(size_t) (i + 1)]);
            if (extra < bestExtra)
            {
                best = i;
                bestExtra = extra;
            }
        }
        const auto a = strips[(size_t) best], b = strips[(size_t) (best + 1)];
        // Each rectangle costs the window a little on its own: neighbours are joined while there
        // are too many or the join adds little.
        const bool cheap = bestExtra <= (area (a) + area (b)) / 4 || bestExtra <= 4 * (juce::int64) getWidth();
        // Merging stops only once there are at most maxRepaintRects strips and the best join is
        // not cheap.
        if (count <= maxRepaintRects && ! cheap)
            break;
        strips[(size_t) best] = a.getUnion (b);
        for (int i = best + 1; i + 1 < count; ++i)
            strips[(size_t) i] = strips[(size_t) (i + 1)];
        --count;
    }
    for (int i = 0; i < count; ++i)
    {
        // Each strip is kept in pending so that paint copies it on its own, not through the
        // window's combined clip.
        pending.add (strips[(size_t) i]);
        repaint (strips[(size_t) i]);
    }
}

void PlotView::clearSpectrum()
{
    // Resetting also clears the colours; the next update takes them from the painter again.
    if (current.points == 0)
        return;
    current = {};
    pending.add (getLocalBounds());
    repaint();
}

void PlotView::overChanged (juce::Rectangle<int> area)
{
    overStale = true;
    // area is in the parent's coordinates, and an empty area means the whole view. overStale
    // forces the over layer to be drawn again even when its key is unchanged.
    const auto local = area.isEmpty() ? getLocalBounds() : (area - getPosition()).getIntersection (getLocalBounds());
    if (local.isEmpty())
        return;
    pending.add (local);
    repaint (local);
}

//==============================================================================
void PlotView::renderLayer (juce::Image& image, bool overLayer)
{
    // The painter draws in panel coordinates. The translation moves the view's corner to the
    // origin, then the scale maps logical to physical pixels: at scale 2, panel point (X+10, Y+5)
    // lands at (20, 10).
    image.clear (image.getBounds());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation ((float) -getX(), (float) -getY()).scaled (scale));
    if (overLayer)
        painter.paintPlotOver (g);
    else
        painter.paintPlotUnder (g);
}

void PlotView::renderLine()
{
    lineImage.clear (lineImage.getBounds());
    // Recorded even without a line, so a later line is compared against what was last drawn.
    lineRenderedFor = current.line;
    if (! current.hasLine)
        return;
    // The same outline the fill follows, closed along the bottom, stroked 1 px wide.
    const float w = (float) picture.getWidth(), bottom = (float) getHeight() * scale;
    juce::Path p;
    p.startNewSubPath (0.0f, bottom);
    for (int i = 0; i < current.points; ++i)
        p.lineTo (w * (float) i / (float) (current.points - 1), current.line[(size_t) i] * scale);
    p.lineTo (w, bottom);
    p.closeSubPath();
    juce::Graphics g (lineImage);
    g.setColour (current.lineColour);
    g.strokePath (p, juce::PathStrokeType (scale));
}

// The rows of one picture column that the spectrum's fill or line may ink: the y extent of the
// points within margin of the column, widened by margin. At scale 2, margin is ceil(8) + 1 = 9 px.
// Fewer than two points give an empty range.
juce::Range<int> PlotView::inkRows (const Spectrum& s, int column) const noexcept
{
    if (s.points < 2)
        return {};
    const float w = (float) picture.getWidth();
    const float dx = w / (float) (s.points - 1);
    const float margin = std::ceil (reach * scale) + 1.0f;
    const int i0 = juce::jlimit (0, s.points - 1, (int) std::floor (((float) column - margin) / dx));
    const int i1 = juce::jlimit (0, s.points - 1, (int) std::ceil (((float) column + 1.0f + margin) / dx));
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (int i = i0; i <= i1; ++i)
    {
        lo = juce::jmin (lo, s.fill[(size_t) i]);
        hi = juce::jmax (hi, s.fill[(size_t) i]);
        if (s.hasLine)
        {
            lo = juce::jmin (lo, s.line[(size_t) i]);
            hi = juce::jmax (hi, s.line[(size_t) i]);
        }
    }
    const int first = juce::jmax (0, (int) std::floor (lo * scale - margin));
    const int end = juce::jmin (picture.getHeight(), (int) std::ceil (hi * scale + margin) + 1);
    return { first, juce::jmax (first, end) };
}

// Writes opaque pixels of columns firstColumn..endColumn-1 as under, then fill with its cover,
// then line, then over. With wholeColumns false, only pixels whose result can differ from what
// composed produced are rewritten.
void PlotView::composeColumns (int firstColumn, int endColumn, bool wholeColumns)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    juce::Image::BitmapData base (under, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData top (over, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
    std::unique_ptr<juce::Image::BitmapData> line;
    if (current.hasLine)
        line = std::make_unique<juce::Image::BitmapData> (lineImage, juce::Image::BitmapData::readOnly);

    const bool hasFill = current.points >= 2;
    // Without a fill the partial path has no outline to compare, so columns are done whole.
    if (! hasFill)
        wholeColumns = true;
    const float dx = hasFill ? (float) w / (float) (current.points - 1) : 1.0f;
    const int fillAlpha = current.fillColour.getAlpha();
    const int fr = current.fillColour.getRed(), fg = current.fillColour.getGreen(), fb = current.fillColour.getBlue();
    const float margin = std::ceil (reach * scale) + 1.0f;

    // The fill's outline at four points across column c: its cover of a pixel is the mean of how
    // much of the pixel's height each leaves below it. Rows above the highest of the four are not
    // covered, rows below the lowest wholly.
    auto edgeOf = [&] (const Spectrum& s, int c, std::array<float, 4>& edge)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Four subsamples at c + 0.125, 0.375, 0.625 and 0.875, each interpolated between two
            // points. i is held at points - 2 or below so i + 1 stays in range.
            const float x = (float) c + ((float) k + 0.5f) * 0.25f;
            const float t = juce::jlimit (0.0f, (float) (s.points - 1), x / dx);
            const int i = juce::jmin ((int) t, s.points - 2);
            const float f = t - (float) i;
            const float y0 = s.fill[(size_t) i], y1 = s.fill[(size_t) (i + 1)];
            edge[(size_t) k] = (y0 + (y1 - y0) * f) * scale;
        }
    };
    auto partlyCovered = [h] (const std::array<float, 4>& edge)
    {
        const float lo = juce::jmin (edge[0], edge[1], edge[2], edge[3]);
        const float hi = juce::jmax (edge[0], edge[1], edge[2], edge[3]);
        // Rows from floor of the highest edge to ceil of the lowest, clamped to the picture.
        const int first = juce::jlimit (0, h, (int) std::floor (lo));
        return juce::Range<int> (first, juce::jlimit (first, h, (int) std::ceil (hi)));
    };

    for (int c = juce::jmax (0, firstColumn); c < juce::jmin (w, endColumn); ++c)
    {
        juce::Range<int> rows (0, h);
        std::array<float, 4> edge {};
        // With no fill the edges sit at the float maximum, so no row ever counts as covered.
        edge.fill (std::numeric_limits<float>::max());
        if (hasFill)
            edgeOf (current, c, edge);
        if (! wholeColumns)
        {
            // Only a column near a point that moved can change, and only where one of its pixels
            // is covered differently: between the old outline and the new (and, with a line, near
            // either line).
            const float near = current.hasLine ? margin : 1.0f;
            const int i0 = juce::jlimit (0, current.points - 1, (int) std::floor (((float) c - near) / dx));
            const int i1 = juce::jlimit (0, current.points - 1, (int) std::ceil (((float) c + 1.0f + near) / dx));
            bool moved = false;
            for (int i = i0; i <= i1 && ! moved; ++i)
                moved = composed.fill[(size_t) i] != current.fill[(size_t) i]
                        || (current.hasLine && composed.line[(size_t) i] != current.line[(size_t) i]);
            if (! moved)
                continue;
            std::array<float, 4> before {};
            edgeOf (composed, c, before);
            // Rows outside both ranges are wholly covered, or wholly uncovered, in both outlines,
            // so they keep their pixels.
            rows = partlyCovered (before).getUnionWith (partlyCovered (edge));
            if (current.hasLine)
                rows = rows.getUnionWith (inkRows (composed, c)).getUnionWith (inkRows (current, c));
            if (rows.isEmpty())
                continue;
        }

        // Rows above the outline's highest point at this column are not covered, rows below its
        // lowest wholly: only the rows between need the cover worked out.
        const float edgeLo = juce::jmin (edge[0], edge[1], edge[2], edge[3]);
        const float edgeHi = juce::jmax (edge[0], edge[1], edge[2], edge[3]);
        const auto* baseRow = base.getPixelPointer (c, 0);
        const auto* topRow = top.getPixelPointer (c, 0);
        const auto* lineRow = line != nullptr ? line->getPixelPointer (c, 0) : nullptr;
        auto* outRow = out.getPixelPointer (c, 0);
        for (int r = rows.getStart(); r < rows.getEnd(); ++r)
        {
            const auto* u = reinterpret_cast<const juce::PixelARGB*> (baseRow + r * base.lineStride);
            int red = u->getRed(), green = u->getGreen(), blue = u->getBlue();
            // Row r spans r to r+1. It is untouched by the fill when r+1 ≤ edgeLo and wholly
            // covered when r ≥ edgeHi. Between those, cover sums clamp(r+1 − e) over the four
            // edges: edges 10.5, 10.5, 11, 12 at row 10 give 1.0, so alpha 200 becomes 50.
            if (hasFill && (float) (r + 1) > edgeLo)
            {
                int a = fillAlpha;
                if ((float) r < edgeHi)
                {
                    float cover = 0.0f;
                    for (float e : edge)
                        cover += juce::jlimit (0.0f, 1.0f, (float) (r + 1) - e);
                    a = (int) ((float) fillAlpha * cover * 0.25f + 0.5f);
                }
                if (a > 0)
                {
                    red = blendChannel (fr, red, a);
                    green = blendChannel (fg, green, a);
                    blue = blendChannel (fb, blue, a);
                }
            }
            if (lineRow != nullptr)
            {
                // The line image is premultiplied ARGB, so it goes over with premultipliedOver, as
                // does the over layer below.
                const auto* l = reinterpret_cast<const juce::PixelARGB*> (lineRow + r * line->lineStride);
                if (const int a = l->getAlpha(); a > 0)
                {
                    red = premultipliedOver (l->getRed(), a, red);
                    green = premultipliedOver (l->getGreen(), a, green);
                    blue = premultipliedOver (l->getBlue(), a, blue);
                }
            }
            const auto* o = reinterpret_cast<const juce::PixelARGB*> (topRow + r * top.lineStride);
            if (const int a = o->getAlpha(); a > 0)
            {
                red = premultipliedOver (o->getRed(), a, red);
                green = premultipliedOver (o->getGreen(), a, green);
                blue = premultipliedOver (o->getBlue(), a, blue);
            }
            // The channels are capped at 255 before being stored in the RGB picture.
            reinterpret_cast<juce::PixelRGB*> (outRow + r * out.lineStride)
                ->setARGB (255, (juce::uint8) juce::jmin (red, 255), (juce::uint8) juce::jmin (green, 255),
                           (juce::uint8) juce::jmin (blue, 255));
        }
    }
}

void PlotView::update (float newScale)
{
    // A view with no area holds no picture, and paint then draws nothing.
    if (getWidth() < 1 || getHeight() < 1)
    {
        picture = {};
        return;
    }
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * newScale));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * newScale));
    // An earlier request through composeAll is honoured once; it is cleared at the end.
    bool all = composeAll;
    // The layers are drawn in panel coordinates, so a move within the parent invalidates them just
    // as a new size or scale does. Then every image is rebuilt and every pixel composed.
    if (newScale != scale || picture.isNull() || picture.getWidth() != w || picture.getHeight() != h
        || getBoundsInParent() != shownBounds)
    {
        scale = newScale;
        shownBounds = getBoundsInParent();
        picture = juce::Image (juce::Image::RGB, w, h, false);
        under = juce::Image (juce::Image::ARGB, w, h, true);
        over = juce::Image (juce::Image::ARGB, w, h, true);
        lineImage = juce::Image (juce::Image::ARGB, w, h, true);
        underRendered = false;
        overStale = true;
        lineRendered = false;
        all = true;
    }
    // The colours are refreshed on each update; a change makes sameShape fail below and forces a
    // full compose.
    current.fillColour = painter.spectrumFillColour();
    current.lineColour = painter.spectrumLineColour();
    if (const auto key = painter.plotUnderKey(); ! underRendered || key != underKey)
    {
        renderLayer (under, false);
        underKey = key;
        underRendered = true;
        all = true;
    }
    if (const auto key = painter.plotOverKey(); overStale || key != overKey)
    {
        renderLayer (over, true);
        overKey = key;
        overStale = false;
        all = true;
    }
    if (! sameShape (current, composed))
        all = true;
    // The line is stroked again only when its values changed or a full compose is due.
    if (current.hasLine && (all || ! lineRendered || current.line != lineRenderedFor))
    {
        renderLine();
        lineRendered = true;
    }
    if (all)
    {
        composeColumns (0, w, true);
        ++fullComposes;
    }
    else if (current.fill != composed.fill || (current.hasLine && current.line != composed.line))
    {
        composeColumns (0, w, false);
        ++partComposes;
    }
    // The spectrum just composed becomes the baseline that the next partial compose compares
    // against.
    composed = current;
    composeAll = false;
}

void PlotView::paint (juce::Graphics& g)
{
    // The physical scale is clamped to 0.25..8 before the picture is built at it.
    const float s = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    update (s);
    if (picture.isNull())
        return;
    // At any scale but 1, the whole picture is drawn scaled down and the pending rectangles are
    // dropped.
    if (s != 1.0f)
    {
        pending.clear();
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / s));
        return;
    }
    // Each part asked for copied on its own: an image drawn through a clip of many rectangles
    // costs the renderer far more than a few small copies.
    const auto clip = g.getClipBounds();
    // What of the clip no pending rectangle covered is copied as one bounding rectangle.
    juce::RectangleList<int> rest (clip);
    for (const auto& part : pending)
    {
        const auto r = part.getIntersection (clip);
        if (r.isEmpty())
            continue;
        g.drawImageAt (picture.getClippedImage (r), r.getX(), r.getY());
        rest.subtract (r);
    }
    pending.clear();
    if (! rest.isEmpty())
    {
        const auto r = rest.getBounds();
        g.drawImageAt (picture.getClippedImage (r), r.getX(), r.getY());
    }
}

// A copy of the picture after an ordinary, possibly partial, update.
juce::Image PlotView::keptPicture (float s)
{
    update (s);
    return picture.isNull() ? juce::Image() : picture.createCopy();
}

// The result of a full rebuild, with the shown picture left as the incremental path made it.
juce::Image PlotView::freshPicture (float s)
{
    update (s);
    if (picture.isNull())
        return {};
    const auto kept = picture.createCopy();
    // Every layer drawn again and every pixel composed from them.
    scale = 0.0f;
    update (s);
    auto fresh = picture.createCopy();
    picture = kept;
    return fresh;
}

juce::Colour PlotView::face()
{
    constexpr int vintage = 3;
    // A fixed colour when Theme::rampStyle is 3, otherwise the theme background slightly
    // brightened.
    return Theme::rampStyle == vintage ? juce::Colour (0xff1b1d20) : Theme::background.brighter (0.03f);
}

void PlotView::paintFace (juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour (face());
    g.fillRoundedRectangle (plot.toFloat(), 4.0f);
}

std::uint64_t PlotView::tileUnderKey (const juce::Component& owner)
{
    // The key changes with the theme's generation, ramp style, background and edge colours or the
    // owner's size, so the under layer is drawn again after any of them changes.
    return CachedLayer::keyOf ({ Theme::generation, Theme::rampStyle, (std::int64_t) Theme::background.getARGB(),
                                 (std::int64_t) Theme::panelEdge.getARGB(), owner.getWidth(), owner.getHeight() });
}
