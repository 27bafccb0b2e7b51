#pragma once

#include "editor/style/ClipCopy.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <initializer_list>

// A drawing that rarely changes, kept as an image at the screen's pixel density and drawn from
// there until its key, its area or the density changes. The key is whatever the drawing depends
// on (sizes, theme generation, colours, values), folded into one number by the caller.
class CachedLayer
{
public:
    // An opaque layer (one that paints every pixel of its area) may be kept as Image::RGB: it is
    // then copied onto the screen rather than blended.
    explicit CachedLayer (juce::Image::PixelFormat pixelFormat = juce::Image::ARGB) : format (pixelFormat) {}

    // Folds values into a key; any difference in any value gives a different key in practice.
    static std::uint64_t keyOf (std::initializer_list<std::int64_t> values) noexcept
    {
        std::uint64_t h = 1469598103934665603ull;
        for (auto v : values)
        {
            h ^= (std::uint64_t) v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            h *= 1099511628211ull;
        }
        return h;
    }

    // Draws the layer over `area` (the component's coordinates); `render` paints it in the same
    // coordinates on a transparent image when the layer is out of date.
    template <typename Render>
    void draw (juce::Graphics& g, juce::Rectangle<int> area, std::uint64_t key, Render&& render)
    {
        if (area.isEmpty())
            return;
        const float scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        if (! image.isNull() && key == shownKey && area == shownArea && scale == shownScale && ! stale.isEmpty())
        {
            // Only the part marked out of date: cleared and drawn again, clipped to it.
            const auto pixels = (stale - area.getPosition()).toFloat().transformedBy (juce::AffineTransform::scale (scale))
                                    .getSmallestIntegerContainer().getIntersection (image.getBounds());
            stale = {};
            if (! pixels.isEmpty())
            {
                image.clear (pixels);
                juce::Graphics ig (image);
                ig.reduceClipRegion (pixels);
                ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                     .scaled (scale));
                render (ig);
                ++partialRenders;
            }
        }
        if (image.isNull() || key != shownKey || area != shownArea || scale != shownScale)
        {
            stale = {};
            const int w = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
            const int h = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));
            if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
                image = juce::Image (format, w, h, true);
            else
                image.clear (image.getBounds());
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                 .scaled (scale));
            render (ig);
            shownKey = key;
            shownArea = area;
            shownScale = scale;
            ++renders;
        }
        // An image is drawn with the context's current opacity: whatever colour the caller set last
        // (a translucent fill, say) must not fade the layer.
        juce::Graphics::ScopedSaveState keep (g);
        g.setOpacity (1.0f);
        if (scale == 1.0f)
            ClipCopy::drawImageAt (g, image, area.getX(), area.getY());
        else
            g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                               .translated ((float) area.getX(), (float) area.getY()));
    }

    // Forces the next draw to render again.
    void invalidate() noexcept { image = {}; }

    // Marks a part of the layer (same coordinates as the drawing) out of date: the next draw
    // renders only the marked part again (the bounds of all parts marked since), when nothing
    // else about the layer changed.
    void invalidate (juce::Rectangle<int> part) { stale = stale.getUnion (part); }

    // How many times the layer has been rendered whole, and in part (for tests and measurements).
    int renderCount() const noexcept { return renders; }
    int partialRenderCount() const noexcept { return partialRenders; }

private:
    juce::Image::PixelFormat format;
    juce::Image image;
    std::uint64_t shownKey = 0;
    juce::Rectangle<int> shownArea;
    float shownScale = 0.0f;
    juce::Rectangle<int> stale;
    int renders = 0, partialRenders = 0;
};
