#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The developer variables the window reads when it opens. Each parser takes the raw variable
// (null when unset) and answers nothing when the variable is to be ignored.
namespace EditorHooks
{
// FENNICK_UI_SCALE: the desktop scale factor, 1 to 4; anything that is not a finite number
// reads as 0 and so becomes 1.
std::optional<double> uiScale (const char* value);

// FENNICK_UI_SIZE: "<width>x<height>", brought inside the window's size limits (so a typo
// can neither make a giant window nor end up in the saved state); a part that is not a number
// reads as 0, which the limits turn into the minimum.
std::optional<juce::Point<int>> uiSize (const char* value);

// A signed decimal integer at the start of the text, saturating instead of overflowing;
// 0 when there are no digits (the C library's atoi without its undefined behaviour).
long long leadingInteger (const char* text);
} // namespace EditorHooks
