#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws an image at whole-pixel positions only where the context's clip lets it through, with
// the same pixels as Graphics::drawImageAt.
//
// The software renderer draws an image through a clip of many rectangles by building an edge
// table over the bounds of the whole clip and cutting every gap out of it row by row: when a
// window repaints a few small rectangles far apart (a meter on each side, a dot in the header),
// that is nearly the whole window for a few hundred pixels. Drawn in bands that hold only the
// rows the clip reaches, each band's table is small and the rows in between cost nothing.
namespace ClipCopy
{
// Whole-pixel drawing only: the context must map one unit to one pixel (callers check the
// physical pixel scale first).
void drawImageAt (juce::Graphics& g, const juce::Image& image, int x, int y);

// The rows of one band: a band's table is built and cut for at most this many rows.
inline constexpr int bandRows = 24;
} // namespace ClipCopy
