/*
 * Draws an image through the clip by halving the target area until each piece is at most
 * ClipCopy::bandRows rows tall. Pieces the clip misses are dropped; each remaining piece draws
 * only its own part of the image.
 */
#include "editor/style/ClipCopy.h"

namespace
{
void drawBand (juce::Graphics& g, const juce::Image& image, juce::Point<int> at, juce::Rectangle<int> band)
{
    juce::Graphics::ScopedSaveState keep (g);
    if (! g.reduceClipRegion (band))
        return;
    const auto b = g.getClipBounds().getIntersection (band);
    if (b.isEmpty())
        return;
    if (b.getHeight() > ClipCopy::bandRows)
    {
        // Halves of what the clip reaches: a half the clip misses is dropped at once.
        const int mid = b.getY() + b.getHeight() / 2;
        drawBand (g, image, at, b.withBottom (mid));
        drawBand (g, image, at, b.withTop (mid));
        return;
    }
    // Subtracting at turns the band into image coordinates for the clipped sub-image.
    g.drawImageAt (image.getClippedImage (b - at), b.getX(), b.getY());
}
} // namespace

void ClipCopy::drawImageAt (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    if (image.isNull())
        return;
    const juce::Point<int> at (x, y);
    const auto area = image.getBounds() + at;
    drawBand (g, image, at, area);
}
