#pragma once
// Pixel-for-pixel comparison of two pictures, for tests that check a kept or partly redrawn
// picture against a fresh drawing.
#include <juce_graphics/juce_graphics.h>

// Pixels at which two pictures of the same size differ, and the bounds of where they are; a
// count of -1 when the sizes differ.
struct PictureDifference
{
    int count = 0;
    juce::Rectangle<int> bounds;
};

inline PictureDifference comparePictures (const juce::Image& a, const juce::Image& b)
{
    PictureDifference d;
    if (a.getBounds() != b.getBounds())
        return { -1, {} };
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
            {
                ++d.count;
                d.bounds = d.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.bounds.getUnion ({ x, y, 1, 1 });
            }
    return d;
}
