/*
 * Parses semicolon-separated hook texts. split() cuts them into trimmed key/value pairs,
 * leadingNumber() pulls a finite decimal from each value, and applyParams() and parseMonitor() act
 * on the pairs they recognise. environment() reads a variable as a juce::String.
 */
#include "processor/params/DevHooks.h"

#include "processor/params/ParameterLayout.h"
#include "processor/state/Utf8Text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace DevHooks
{
std::vector<Assignment> split (const juce::String& text)
{
    std::vector<Assignment> out;
    juce::StringArray pieces;
    pieces.addTokens (text, ";", "");
    for (const auto& piece : pieces)
    {
        Assignment a;
        const int eq = piece.indexOfChar ('=');
        a.hasEquals = eq >= 0;
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        a.key = (eq >= 0 ? piece.substring (0, eq) : piece).trim();
        a.value = eq >= 0 ? piece.substring (eq + 1).trim() : juce::String();
        out.push_back (a);
    }
    return out;
}

std::optional<double> leadingNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return std::nullopt;
    // Plain decimals only: no hex, no "inf"/"nan" words.
    const char c0 = utf8[0];
    const bool startsNumeric = (c0 >= '0' && c0 <= '9') || c0 == '.' || c0 == '-' || c0 == '+';
    if (! startsNumeric)
        return std::nullopt;
    if (utf8.size() > 1 && (utf8[1] == 'x' || utf8[1] == 'X'))
        return std::nullopt;
    const char* begin = utf8.c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot parse, so "12ms" yields 12.
    const double v = std::strtod (begin, &end);
    // A value like "-inf" passes the first-character check and is rejected here by isfinite.
    if (end == begin || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

void applyParams (juce::AudioProcessorValueTreeState& apvts, const juce::String& text)
{
    for (const auto& a : split (text))
    {
        // Bare keys and empty values set nothing.
        if (! a.hasEquals || a.value.isEmpty())
            continue;
        if (const auto number = leadingNumber (a.value))
            ParameterLayout::setValue (apvts, a.key, (float) *number);
    }
}

Monitor parseMonitor (const juce::String& text)
{
    Monitor m;
    for (const auto& a : split (text))
    {
        if (a.key != "solo" && a.key != "delta")
            continue;
        double v = 0.0;
        // A bare "solo" or "delta" counts as 0: solo 0, delta off.
        if (a.hasEquals)
        {
            const auto number = leadingNumber (a.value);
            if (! number)
                continue;
            v = *number;
        }
        // Clamping before the cast keeps the int conversion in range. "solo=3.7" gives 3, "solo=9"
        // gives 5, "solo=-2" gives -1, and "delta=0.4" truncates to 0 and is off.
        const double truncated = std::trunc (juce::jlimit (-1.0e6, 1.0e6, v));
        if (a.key == "solo")
            m.solo = truncated < 0.0 ? -1 : (int) juce::jmin (5.0, truncated);
        else
            m.delta = (int) truncated != 0;
    }
    return m;
}

juce::String environment (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? Utf8Text::toString (v, std::strlen (v)) : juce::String();
}
} // namespace DevHooks
