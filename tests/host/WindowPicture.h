#pragma once

#include <cstdint>
#include <vector>

// What the X server shows of a native window and its children, read back as hosts' screenshots
// would be: proof that a plug-in's editor really painted, not just that it was created. Kept
// apart from the framework's headers, which clash with X11's macros.
struct WindowPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    int distinctColours() const;
    std::uint64_t hash() const;
};

// An empty picture when the window is not viewable or not on screen.
WindowPicture grabWindow (unsigned long window);
