/*
 * Turns text typed into the value field into a normalised parameter value, and formats the current
 * value back to text. Bool and choice parameters match by words or an index. Continuous parameters
 * are matched against the parameter's own formatted text at several scales and signs, then fall
 * back to a number with an optional "k" or "%", clamped to the range. Also cuts a control's name
 * out of its tooltip.
 */
#include "editor/controls/ParameterText.h"

#include <cstring>

namespace
{
// Spaces and tabs are removed and case is ignored, so "1.20 kHz" and "1.20khz" compare equal.
juce::String squeezed (const juce::String& s) { return s.removeCharacters (" \t").toLowerCase(); }

bool sameText (const juce::String& a, const juce::String& b) { return squeezed (a) == squeezed (b); }

struct Number
{
    double value = 0.0;
    juce::String rest;  // what follows the number (its unit or suffix)
};

// The first number in the text, with the sign written right before it.
std::optional<Number> firstNumber (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const int length = (int) std::strlen (start);
    for (int i = 0; i < length; ++i)
    {
        const char ch = start[i];
        const bool digit = ch >= '0' && ch <= '9';
        // A point or comma starts a number only when a digit follows it, so ".5" counts and a lone
        // full stop does not.
        const bool point = (ch == '.' || ch == ',') && i + 1 < length && start[i + 1] >= '0' && start[i + 1] <= '9';
        if (! digit && ! point)
            continue;

        int from = i;
        // The sign counts only when it sits directly before the digits: "-3" is negative, "- 3" is
        // not.
        if (i > 0 && (start[i - 1] == '-' || start[i - 1] == '+'))
            from = i - 1;
        int to = i;
        while (to < length && ((start[to] >= '0' && start[to] <= '9') || start[to] == '.' || start[to] == ','))
            ++to;
        if (to < length && (start[to] == 'e' || start[to] == 'E') && to + 1 < length
            && ((start[to + 1] >= '0' && start[to + 1] <= '9') || start[to + 1] == '-' || start[to + 1] == '+'))
        {
            // an exponent, as in "1e3"
            ++to;
            if (start[to] == '-' || start[to] == '+')
                ++to;
            while (to < length && start[to] >= '0' && start[to] <= '9')
                ++to;
        }
        // A comma is read as a decimal point. Example: "-3,5 dB" gives the value -3.5 with the
        // rest "dB".
        const auto numberText = juce::String (start + from, (size_t) (to - from)).replaceCharacter (',', '.');
        Number n;
        n.value = numberText.getDoubleValue();
        n.rest = juce::String (start + to).trim();
        // An exponent too large for a double gives a non-finite value, which is rejected rather
        // than clamped.
        if (! std::isfinite (n.value))
            return std::nullopt;
        return n;
    }
    return std::nullopt;
}

std::optional<float> boolValue (const juce::RangedAudioParameter& p, const juce::String& text)
{
    const auto t = squeezed (text);
    // The parameter's own "on" text is checked before its "off" text, followed by common words and
    // 1 or 0.
    if (t == squeezed (p.getText (1.0f, 0)) || t == "on" || t == "yes" || t == "true" || t == "1")
        return 1.0f;
    if (t == squeezed (p.getText (0.0f, 0)) || t == "off" || t == "no" || t == "false" || t == "0")
        return 0.0f;
    return std::nullopt;
}

std::optional<float> choiceValue (const juce::AudioParameterChoice& p, const juce::String& text)
{
    for (int i = 0; i < p.choices.size(); ++i)
        if (sameText (p.choices[i], text))
            return p.convertTo0to1 ((float) i);

    const auto t = text.trim();
    // A bare index is tried only after no choice name matched, so a choice named "1" wins over
    // index 1.
    if (t.isNotEmpty() && t.containsOnly ("0123456789"))
    {
        const auto index = t.getLargeIntValue();
        if (index >= 0 && index < p.choices.size())
            return p.convertTo0to1 ((float) index);
    }
    return std::nullopt;
}

std::optional<float> continuousValue (const juce::RangedAudioParameter& p, const juce::String& text)
{
    const auto& range = p.getNormalisableRange();
    const double lo = juce::jmin (range.start, range.end), hi = juce::jmax (range.start, range.end);
    auto textOf = [&p] (double v) { return p.getText (p.convertTo0to1 ((float) v), 0); };

    const auto number = firstNumber (text);
    if (! number)
    {
        // Words the parameter itself prints, such as "C" for a centred balance or "Off".
        for (double v : { lo, hi, (double) p.convertFrom0to1 (p.getDefaultValue()), 0.0 })
            if (v >= lo && v <= hi && sameText (textOf (v), text))
                return p.convertTo0to1 ((float) v);
        return std::nullopt;
    }

    // The parameter's own text: a value whose text reads exactly as typed, with whatever scale
    // and sign its formatter applies ("1.20 kHz", "40 %" of a 0..1 range, "L 30").
    for (double factor : { 1.0, 1000.0, 0.01, 0.001, 100.0 })
        for (double sign : { 1.0, -1.0 })
        {
            const double v = sign * number->value * factor;
            if (v >= lo && v <= hi && sameText (textOf (v), text))
                return p.convertTo0to1 ((float) v);
        }

    // Shorthand: "1.2k", "250", "-3.5".
    double v = number->value;
    const auto unit = number->rest.toLowerCase();
    if (unit.startsWith ("k"))
        v *= 1000.0;
    else if (unit.startsWith ("%") && hi <= 1.0 && textOf (hi).contains ("%"))
        v *= 0.01;
    // Out-of-range shorthand is clamped rather than rejected: "99k" on a range topping at 20000
    // sets 20000.
    return p.convertTo0to1 ((float) juce::jlimit (lo, hi, v));
}
} // namespace

namespace ParameterText
{
std::optional<float> valueForText (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (text.trim().isEmpty())
        return std::nullopt;
    // Bool is checked before choice, and anything else is treated as continuous.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return boolValue (parameter, text);
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choiceValue (*choice, text);
    return continuousValue (parameter, text);
}

juce::String currentText (const juce::RangedAudioParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 0);
}

juce::String tooltipName (const juce::String& tooltip)
{
    // The name ends at the dash, or at the first colon or full stop of a sentence-style tooltip.
    int end = tooltip.length();
    // The earliest of the three marks wins. Example: "Drive: more heat - pushes harder" gives
    // "Drive".
    for (const char* mark : { " - ", ": ", ". " })
    {
        const int at = tooltip.indexOf (mark);
        if (at >= 0)
            end = juce::jmin (end, at);
    }
    return tooltip.substring (0, end).trim();
}
} // namespace ParameterText
