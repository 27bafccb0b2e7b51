/*
 * Turns parameter values into display text. fixed() and general() wrap snprintf, and
 * integerTiesToEven() gives whole-number readouts. Each formatter picks a number style and a unit
 * suffix, sometimes switching units by magnitude.
 */
#include "processor/params/ValueText.h"

#include <cmath>
#include <cstdio>

namespace ValueText
{
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return juce::String (text);
}

juce::String general (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return juce::String (text);
}

int integerTiesToEven (double value)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const double r = std::nearbyint (value);
    // A non-finite result prints as 0, and the clamp to ±2e9 keeps the cast to int in range.
    if (! std::isfinite (r))
        return 0;
    return (int) juce::jlimit (-2.0e9, 2.0e9, r);
}

juce::String dbText (float x, int)       { return fixed (x, 1) + " dB"; }
juce::String percentText (float x, int)  { return juce::String (integerTiesToEven (x)) + " %"; }
juce::String unitText (float x, int)     { return juce::String (integerTiesToEven ((double) x * 100.0)) + " %"; }
juce::String ratioText (float x, int)    { return fixed (x, 1) + ":1"; }

juce::String balanceText (float x, int)
{
    // Takes the magnitude as a rounded percentage, so -0.25 gives k = 25 and reads "L 25".
    // Anything rounding to 0 reads as centre.
    const int k = integerTiesToEven (std::abs ((double) x) * 100.0);
    if (k == 0)
        return "C";
    return juce::String (x < 0.0f ? "L " : "R ") + juce::String (k);
}

juce::String hzText (float x, int)
{
    // Three styles by magnitude: 12000 reads "12.0 kHz", 2500 reads "2.50 kHz" and 120 reads "120
    // Hz".
    if (x >= 10000.0f)
        return fixed ((double) x / 1000.0, 1) + " kHz";
    if (x >= 1000.0f)
        return fixed ((double) x / 1000.0, 2) + " kHz";
    return juce::String (integerTiesToEven (x)) + " Hz";
}

juce::String colourText (float x, int)
{
    const int k = integerTiesToEven (std::abs ((double) x) * 100.0);
    if (k == 0)
        return "FLAT";
    return juce::String (x < 0.0f ? "LOW " : "HIGH ") + juce::String (k);
}

juce::String filterText (float x, int)
{
    if (std::abs (x) < 0.02f)
        return "THRU";
    return juce::String (x < 0.0f ? "LP " : "HP ") + juce::String (integerTiesToEven (std::abs ((double) x) * 100.0));
}

juce::String msText (float x, int)
{
    // 4000 reads "4.00 s" and 0.1 reads "0.1 ms", while 375 goes through general() as "375 ms".
    if (x >= 1000.0f)
        return fixed ((double) x / 1000.0, 2) + " s";
    if (x < 10.0f)
        return fixed (x, 1) + " ms";
    return general (x) + " ms";
}

juce::String offsetMsText (float x, int)
{
    if (std::abs (x) < 0.05f)
        return "CTR";
    return juce::String (x > 0.0f ? "+" : "") + fixed (x, 1) + " ms";
}

juce::String plusMsText (float x, int)
{
    return "+ " + (x < 10.0f ? fixed (x, 1) : general (x)) + " ms";
}
} // namespace ValueText
