#include "WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace
{
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

Display* display()
{
    // A connection of our own: the framework's connection is private to it, and what a window
    // shows is the server's business anyway (a plug-in draws through its own connection).
    static Display* const d = XOpenDisplay (nullptr);
    return d;
}
} // namespace

WindowPicture grabWindow (unsigned long window)
{
    WindowPicture picture;
    auto* d = display();
    if (d == nullptr || window == 0)
        return picture;

    XSync (d, False);
    // A window that vanished or is not viewable must fail the check, not the process.
    const auto previous = XSetErrorHandler (ignoreErrors);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (d, (Window) window, attributes.root, 0, 0, &rootX, &rootY, &child);
        XWindowAttributes rootAttributes {};
        XGetWindowAttributes (d, attributes.root, &rootAttributes);
        // Only the part on screen can be read back.
        const int x0 = std::max (rootX, 0), y0 = std::max (rootY, 0);
        const int x1 = std::min (rootX + attributes.width, rootAttributes.width);
        const int y1 = std::min (rootY + attributes.height, rootAttributes.height);
        if (x1 > x0 && y1 > y0)
        {
            // Children of the same depth (the plug-in's embedded window) are read with it.
            if (auto* image = XGetImage (d, (Window) window, x0 - rootX, y0 - rootY, (unsigned) (x1 - x0),
                                         (unsigned) (y1 - y0), AllPlanes, ZPixmap))
            {
                picture.width = x1 - x0;
                picture.height = y1 - y0;
                picture.pixels.resize ((size_t) (picture.width * picture.height));
                for (int y = 0; y < picture.height; ++y)
                    for (int x = 0; x < picture.width; ++x)
                        picture.pixels[(size_t) (y * picture.width + x)] = (std::uint32_t) XGetPixel (image, x, y);
                XDestroyImage (image);
            }
        }
    }
    XSync (d, False);
    XSetErrorHandler (previous);
    return picture;
}

int WindowPicture::distinctColours() const
{
    auto sorted = pixels;
    std::sort (sorted.begin(), sorted.end());
    return (int) (std::unique (sorted.begin(), sorted.end()) - sorted.begin());
}

std::uint64_t WindowPicture::hash() const
{
    std::uint64_t h = 1469598103934665603ull;
    for (auto p : pixels)
        h = (h ^ p) * 1099511628211ull;
    return h;
}
