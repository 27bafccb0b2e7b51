#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The route word: six 3-bit fields, field k holding the module index run at position k; saved as
// six digits ("541203" is the default order).
namespace RouteCodec
{
inline constexpr int defaultWord = 0x18465;  // reverb, delay, EQ, filter, saturation, dynamics
inline constexpr const char* defaultText = "541203";

// The module run at a position (a field of 6 or 7 reads as 0 or 1).
inline int moduleAt (int word, int position) noexcept
{
    const int m = (word >> (3 * position)) & 7;
    return m >= 6 ? m - 6 : m;
}

inline int encode (const int (&modules)[6]) noexcept
{
    int word = 0;
    for (int k = 0; k < 6; ++k)
        word |= (modules[k] & 7) << (3 * k);
    return word;
}

inline juce::String toText (int word)
{
    juce::String text;
    for (int k = 0; k < 6; ++k)
        text << moduleAt (word, k);
    return text;
}

// The word of a six-digit permutation of 0..5; nothing for any other text.
inline std::optional<int> fromText (const juce::String& text)
{
    if (text.length() != 6)
        return std::nullopt;
    int word = 0, seen = 0;
    for (int k = 0; k < 6; ++k)
    {
        const juce::juce_wchar ch = text[k];
        const int d = (int) (ch - '0');
        if (ch < '0' || ch > '5' || (seen & (1 << d)) != 0)
            return std::nullopt;
        seen |= 1 << d;
        word |= d << (3 * k);
    }
    return word;
}
} // namespace RouteCodec
