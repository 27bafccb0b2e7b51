/*
 * Paints the window backdrop and keeps one rendered copy of it in a single shared slot, keyed by
 * size, theme generation, ramp style and background colour. imageFor renders through paint only
 * when that key changes. draw copies the kept image shifted by the caller's origin, and paints
 * directly instead on scaled contexts.
 */
#include "editor/style/WindowBackdrop.h"

#include "editor/style/CachedLayer.h"
#include "editor/style/ClipCopy.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"

namespace
{
// The Theme::rampStyle value that gets grain and a top-to-bottom shade; every other value gets a
// flat fill.
constexpr int vintage = 3;

struct Kept
{
    juce::Image image;
    std::uint64_t key = 0;
    int renders = 0;
};

Kept& kept()
{
    // Function-local static: one slot serves every window, so two windows of different sizes keep
    // replacing each other's image.
    static Kept k;
    return k;
}
} // namespace

void WindowBackdrop::paint (juce::Graphics& g, int W, int H)
{
    if (Theme::rampStyle == vintage)
    {
        const auto base = Theme::background.darker (0.12f);
        g.fillAll (base);
        g.drawImageAt (PanelFinish::grainFor (W, H, base), 0, 0);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 10), 0.0f, 0.0f,
                                                 juce::Colours::black.withAlpha ((juce::uint8) 20), 0.0f, (float) H,
                                                 false));
        g.fillAll();
    }
    else
        g.fillAll (Theme::background);
}

juce::Image WindowBackdrop::imageFor (int width, int height)
{
    // Clamped so a zero or negative size still yields a valid 1 x 1 image.
    width = juce::jmax (width, 1);
    height = juce::jmax (height, 1);
    auto& k = kept();
    // The key folds in the size and the theme state; when it differs from the stored key, the
    // image is rendered again.
    const auto key = CachedLayer::keyOf ({ width, height, Theme::generation, Theme::rampStyle,
                                           (std::int64_t) Theme::background.getARGB() });
    if (k.image.isNull() || key != k.key)
    {
        // A window that stays the same size re-renders in place (a theme switch); a new size
        // gets a new image, the old one lives on while a caller still holds it.
        if (k.image.isNull() || k.image.getWidth() != width || k.image.getHeight() != height
            || k.image.getReferenceCount() > 1)
            k.image = juce::Image (juce::Image::RGB, width, height, true);  // opaque: copied, not blended
        else
            k.image.clear (k.image.getBounds());
        juce::Graphics g (k.image);
        paint (g, width, height);
        k.key = key;
        ++k.renders;
    }
    return k.image;
}

int WindowBackdrop::renderCount() noexcept { return kept().renders; }

void WindowBackdrop::draw (juce::Graphics& g, int width, int height, juce::Point<int> origin)
{
    juce::Graphics::ScopedSaveState keep (g);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The kept image has one pixel per unit, so scaled contexts and empty sizes bypass it and
    // paint afresh with the same shift.
    if (scale != 1.0f || width <= 0 || height <= 0)
    {
        g.addTransform (juce::AffineTransform::translation ((float) -origin.x, (float) -origin.y));
        paint (g, width, height);
        return;
    }
    g.setOpacity (1.0f);  // an image is drawn with the context's current opacity
    ClipCopy::drawImageAt (g, imageFor (width, height), -origin.x, -origin.y);
}
