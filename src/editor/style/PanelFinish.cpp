/*
 * Draws the panel decorations: letter-spaced legend text, slotted screw heads and a generated
 * brushed-metal texture. The texture is drawn with a fixed-seed random generator, so a given size
 * and colour always produces the same image. Each result is kept in a process-wide deque keyed by
 * width, height and ARGB colour. grainFor searches the deque first; on a miss it renders the
 * texture, appends it, and trims from the front until the entry count and total pixels fit the
 * limits.
 */
#include "editor/style/PanelFinish.h"

#include "editor/style/Theme.h"

#include <deque>

namespace
{
// Key is the requested width, height and ARGB colour; the image is clamped to at least 1 pixel per
// side, so it can be larger than a zero or negative request.
struct GrainEntry
{
    int width, height;
    juce::uint32 colour;
    juce::Image image;
};

// Function-local static, created on first use; a deque makes dropping the oldest entry from the
// front cheap.
std::deque<GrainEntry>& grainCache()
{
    static std::deque<GrainEntry> cache;
    return cache;
}

// Counts the stored image's pixels, not the requested size, in 64 bits so width times height
// cannot overflow an int.
juce::int64 pixelsOf (const GrainEntry& e) { return (juce::int64) e.image.getWidth() * e.image.getHeight(); }
} // namespace

void PanelFinish::silkscreen (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                              juce::Justification justification, const juce::Font& font, juce::Colour colour,
                              float tracking)
{
    // Empty text or an area narrower than one pixel draws nothing.
    if (text.isEmpty() || area.getWidth() < 1.0f)
        return;

    juce::GlyphArrangement glyphs;
    // Laid out at the origin with the baseline at y = 0; the final position is applied later as a
    // translation when drawing.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const int n = glyphs.getNumGlyphs();
    if (n == 0)
        return;

    const float natural = font.getStringWidthFloat (text);
    float spacing = 0.0f;
    // Extra room per gap is the leftover width shared over the n - 1 gaps, capped at tracking
    // (negative tracking counts as 0) and floored at 0 when the text already overflows; e.g. area
    // 100, natural 80, 5 glyphs, tracking 2: 20 / 4 = 5, capped to 2.
    if (n > 1)
        spacing = juce::jlimit (0.0f, juce::jmax (tracking, 0.0f), (area.getWidth() - natural) / (float) (n - 1));
    // Glyph i moves right by i gaps, so the first glyph stays put and the offsets add up along the
    // line.
    for (int i = 1; i < n; ++i)
        glyphs.moveRangeOfGlyphs (i, 1, spacing * (float) i, 0.0f);

    const float width = natural + spacing * (float) (n - 1);
    float x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;

    const float ascent = font.getAscent(), descent = font.getDescent();
    // Top justification puts the ascent just below the area's top; otherwise the
    // ascent-plus-descent box is centred vertically.
    const float baseline = justification.testFlags (juce::Justification::top)
                               ? area.getY() + ascent
                               : area.getCentreY() - (ascent + descent) * 0.5f + ascent;

    // Ink brighter than 0.5 first gets a translucent black copy offset 0.7 px down and right,
    // which the real text then covers.
    if (Theme::perceivedBrightness (colour) > 0.5f)
    {
        g.setColour (juce::Colour (0x4c000000));
        glyphs.draw (g, juce::AffineTransform::translation (x + 0.7f, baseline + 0.7f));
    }
    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (x, baseline));
}

void PanelFinish::screw (juce::Graphics& g, juce::Point<float> c, float r, float a)
{
    // Heads under 1.5 px radius are skipped; the drawing order is shadow, gradient face, dark
    // slot, slot highlight, rim highlight.
    if (r < 1.5f)
        return;

    g.setColour (juce::Colour (0x57000000));
    const float rs = 1.18f * r;
    g.fillEllipse (c.x + 0.1f * r - rs, c.y + 0.14f * r - rs, 2.0f * rs, 2.0f * rs);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb9c0c6), c.x - 0.6f * r, c.y - 0.6f * r,
                                             juce::Colour (0xff4c5257), c.x + 0.7f * r, c.y, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // Half-length of the slot along angle a, using cos for x, so a = 0 gives a horizontal slot.
    const juce::Point<float> d (0.78f * r * std::cos (a), 0.78f * r * std::sin (a));
    g.setColour (juce::Colour (0x9e000000));
    g.drawLine ({ c - d, c + d }, juce::jmax (0.3f * r, 1.0f));
    // The highlight is the same slot shifted up by 0.16 r and drawn thinner after the dark one.
    const juce::Point<float> up (0.0f, -0.16f * r);
    g.setColour (juce::Colour (0x29ffffff));
    g.drawLine ({ c - d + up, c + d + up }, juce::jmax (0.12f * r, 0.8f));

    juce::Path rim;
    rim.addCentredArc (c.x, c.y, 0.92f * r, 0.92f * r, 0.0f, -2.5f, -0.7f, true);
    g.setColour (juce::Colour (0x4cffffff));
    g.strokePath (rim, juce::PathStrokeType (juce::jmax (0.14f * r, 0.7f)));
}

int PanelFinish::grainStreakCount (int w, int h) noexcept
{
    const juce::int64 area = (juce::int64) juce::jmax (w, 0) * juce::jmax (h, 0);
    // Areas under 8800 px get a flat 400 streaks; larger ones get one per 22 px, capped at 26000.
    // E.g. 400 x 300 = 120000 gives 5454. Negative sizes clamp to 0 and get 400.
    return area < 8800 ? 400 : (int) juce::jmin<juce::int64> (area / 22, 26000);
}

juce::Image PanelFinish::grainFor (int w, int h, juce::Colour colour)
{
    auto& cache = grainCache();
    // Linear search; eviction keeps the deque at maxGrainEntries after each call.
    for (const auto& e : cache)
        if (e.width == w && e.height == h && e.colour == colour.getARGB())
            return e.image;

    juce::Image image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), false);
    {
        // The Graphics lives in its own scope so it is destroyed, and its drawing finished, before
        // the image is cached and returned.
        juce::Graphics g (image);
        g.fillAll (colour);

        const float fw = (float) juce::jmax (w, 0), fh = (float) juce::jmax (h, 0);
        // A fixed seed makes every texture reproducible, so a texture that was evicted and
        // rendered again looks the same.
        juce::Random random (1592597148);
        const int n = grainStreakCount (w, h);
        for (int i = 0; i < n; ++i)
        {
            const float x = random.nextFloat() * fw;
            const float y = random.nextFloat() * fh;
            // Streaks are 1 px tall horizontal strips, 6 px up to 6 px plus 16% of the width long,
            // which gives the brushed direction.
            const float length = random.nextFloat() * fw * 0.16f + 6.0f;
            const bool white = random.nextBool();
            // Alpha lies in 0.006..0.028; black streaks are drawn 1.15 times stronger.
            const float a = random.nextFloat() * 0.022f + 0.006f;
            g.setColour (white ? juce::Colours::white.withAlpha (a) : juce::Colours::black.withAlpha (1.15f * a));
            g.fillRect (x, y, length, 1.0f);
        }
    }

    // Keep at most maxGrainEntries textures and maxGrainPixels in total, oldest out first; a
    // resize sweep through every window size must not pile up full-window textures.
    cache.push_back ({ w, h, colour.getARGB(), image });
    juce::int64 total = grainCachePixels();
    // The size > 1 guard keeps the newest texture even when it alone exceeds maxGrainPixels; e.g.
    // six 2000 x 1500 textures (18M pixels) go over 16M, so the oldest is dropped.
    while (cache.size() > 1 && ((int) cache.size() > maxGrainEntries || total > maxGrainPixels))
    {
        total -= pixelsOf (cache.front());
        cache.pop_front();
    }
    return image;
}

int PanelFinish::grainCacheEntries() { return (int) grainCache().size(); }

juce::int64 PanelFinish::grainCachePixels()
{
    juce::int64 total = 0;
    for (const auto& e : grainCache())
        total += pixelsOf (e);
    return total;
}

// Removes every cached entry; the next grainFor call renders again.
void PanelFinish::clearGrainCache() { grainCache().clear(); }
