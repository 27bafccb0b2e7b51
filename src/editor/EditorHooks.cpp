/*
 * Parsers for the window's developer variables that use no locale-dependent reading.
 * leadingInteger reads the numbers of a size, and uiScale and uiSize bring what they read inside
 * the window's ranges.
 */
#include "editor/EditorHooks.h"

#include "editor/EditorLayout.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace EditorHooks
{
long long leadingInteger (const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Clamping at each step keeps v at or below about 2.1e9, so v * 10 + 9 never overflows;
    // "99999999999" gives 2147483647.
    constexpr long long limit = std::numeric_limits<int>::max();  // far beyond any use here
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min (limit, v * 10 + (*p - '0'));
    return negative ? -v : v;
}

std::optional<double> uiScale (const char* value)
{
    if (value == nullptr || *value == 0)
        return std::nullopt;
    // strtod with the C locale semantics the framework uses would read "nan" and "inf";
    // only plain decimal numbers count here.
    const char* p = value;
    while (*p == ' ' || *p == '\t')
        ++p;
    double v = 0.0;
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    // strtod runs only after a digit, or a dot followed by a digit. "nan" leaves v at 0, and
    // "1e999" gives infinity, which is reset to 0, so both end as 1.
    if ((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9'))
        v = std::strtod (p, nullptr);
    if (! std::isfinite (v))
        v = 0.0;
    return juce::jlimit (1.0, 4.0, v);
}

std::optional<juce::Point<int>> uiSize (const char* value)
{
    if (value == nullptr || *value == 0)
        return std::nullopt;
    // The search starts after the first character, so "x600" has no separator and is ignored,
    // while "1600x900" gives 1600 by 900.
    const char* x = std::strchr (value + 1, 'x');
    if (x == nullptr)
        return std::nullopt;
    const auto w = leadingInteger (value);
    const auto h = leadingInteger (x + 1);
    return EditorLayout::clampSize ((int) w, (int) h);
}

} // namespace EditorHooks
