#pragma once

#include <juce_core/juce_core.h>

// Value-to-text formatters shared by every parameter. Signature matches the
// framework's string-from-value hook; the maximum length is ignored.
namespace ValueText
{
juce::String dbText (float value, int maxLength = 0);
juce::String balanceText (float value, int maxLength = 0);
juce::String percentText (float value, int maxLength = 0);
juce::String hzText (float value, int maxLength = 0);
juce::String colourText (float value, int maxLength = 0);
juce::String filterText (float value, int maxLength = 0);
juce::String unitText (float value, int maxLength = 0);
juce::String ratioText (float value, int maxLength = 0);
juce::String msText (float value, int maxLength = 0);
juce::String offsetMsText (float value, int maxLength = 0);
juce::String plusMsText (float value, int maxLength = 0);

// Number printing used by the formatters.
juce::String fixed (double value, int decimals);  // keeps the sign of a negative value rounding to zero
juce::String general (double value);              // up to six significant digits, no trailing zeros
int integerTiesToEven (double value);
} // namespace ValueText
