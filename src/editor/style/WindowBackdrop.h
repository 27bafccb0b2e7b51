#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's own surface under the header, the bars and the tiles: the theme's background,
// brushed and shaded from top to bottom on the Vintage theme. Kept as one opaque image per
// window size and theme, so the window and the parts that stand on it copy it instead of
// painting a texture and a gradient again for every repaint.
class WindowBackdrop
{
public:
    // Paints the backdrop of a width x height window afresh, in window coordinates.
    static void paint (juce::Graphics& g, int width, int height);

    // Draws the backdrop of a width x height window as seen from a part whose top left corner
    // sits at `origin` in the window: from the kept image where the context maps one unit to
    // one pixel, else painted afresh.
    static void draw (juce::Graphics& g, int width, int height, juce::Point<int> origin = {});

    // The kept image for a window of this size and the current theme (rendered when out of date).
    static juce::Image imageFor (int width, int height);

    // How many times the kept image has been rendered (for tests and measurements).
    static int renderCount() noexcept;

    WindowBackdrop() = delete;
};
