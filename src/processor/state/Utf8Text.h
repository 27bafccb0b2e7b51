#pragma once

#include <juce_core/juce_core.h>

// Text that arrives from outside (state blobs, preset files, environment variables) is only
// turned into a string when it is well-formed UTF-8: the framework's string and XML code walks
// multi-byte sequences without bounds checks, so a stray lead byte would read past the data.
namespace Utf8Text
{
inline bool isValid (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return size == 0;
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;
    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char c = bytes[i];
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xe0) == 0xc0) { extra = 1; code = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; code = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; code = c & 0x07; }
        else return false;
        if (i + (size_t) extra >= size)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char d = bytes[i + (size_t) k];
            if ((d & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3f);
        }
        const uint32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < minimum[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

// The text, or an empty string when the bytes are not well-formed UTF-8.
inline juce::String toString (const void* data, size_t size)
{
    return isValid (data, size) ? juce::String::fromUTF8 (static_cast<const char*> (data), (int) size) : juce::String();
}
} // namespace Utf8Text
