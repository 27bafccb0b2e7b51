/*
 * Computes theme colours: a five-stop spectral ramp, one colour per module for each ramp style,
 * and text ink checked for contrast, mixed towards white or black until it reads on its ground.
 */
#include "editor/style/ColorMap.h"

#include "editor/style/Theme.h"

#include <cmath>

juce::Colour ColorMap::spectralStop (float x)
{
    static const juce::uint32 stops[] = { 0xffc63e30, 0xffe8c440, 0xff4acc78, 0xff3a9de8, 0xff9c4acc };
    x = juce::jlimit (0.0f, 1.0f, std::isfinite (x) ? x : 0.0f);
    // The segment index is floor(x / 0.25) capped at 3, so x = 1 lands at the end of the last
    // segment; x = 0.6 gives lower 2 and fraction 0.4.
    const int lower = juce::jmin ((int) (x / 0.25f), 3);
    const float fraction = (x - 0.25f * (float) lower) / juce::jmax (0.25f, 1.0e-6f);
    return juce::Colour (stops[lower]).interpolatedWith (juce::Colour (stops[lower + 1]), fraction).withAlpha ((juce::uint8) 255);
}

juce::Colour ColorMap::moduleColour (int i)
{
    // Module indices 0..5 map x onto 0..1. Style 1 sweeps hue and brightness, style 2 steps
    // through greys from 0.22 to 0.84, and style 3 picks from a fixed table with i clamped to
    // 0..5. Any other style uses the spectral ramp.
    const float x = (float) i / 5.0f;
    switch (Theme::rampStyle)
    {
        case 1:
            return juce::Colour::fromHSV (0.83f - 0.33f * x, 0.9f, 0.4f + 0.6f * x, 1.0f);
        case 2:
        {
            const auto grey = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 255.0f, (0.22f + 0.62f * x) * 255.0f));
            return juce::Colour (grey, grey, grey);
        }
        case 3:
        {
            static const juce::uint32 caps[] = { 0xff9e2f27, 0xff2f6f3c, 0xff2f5d9e, 0xffc9cdd0, 0xff2c2f33, 0xffa5721f };
            return juce::Colour (caps[juce::jlimit (0, 5, i)]);
        }
        default:
            return spectralStop (x);
    }
}

namespace
{
float relativeLuminance (juce::Colour c)
{
    auto linear = [] (juce::uint8 v)
    {
        const float s = (float) v / 255.0f;
        // Converts an sRGB channel to linear light, which the luminance weights below expect.
        return s <= 0.03928f ? s / 12.92f : std::pow ((s + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
}
} // namespace

float ColorMap::contrastRatio (juce::Colour a, juce::Colour b)
{
    const float la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

juce::Colour ColorMap::readableOn (juce::Colour ink, juce::Colour ground, float minimum)
{
    ink = ink.withAlpha ((juce::uint8) 255);
    ground = ground.withAlpha ((juce::uint8) 255);
    if (contrastRatio (ink, ground) >= minimum)
        return ink;
    // Away from the ground's side: white on a dark ground, black on a light one.
    const auto towards = contrastRatio (juce::Colours::white, ground) >= contrastRatio (juce::Colours::black, ground)
                             ? juce::Colours::white
                             : juce::Colours::black;
    // Sixteen halvings find the smallest mix towards the target that reaches minimum, and hi
    // always holds a passing mix. The exception is when even the pure target falls short: then hi
    // stays 1 and the target itself is returned.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        (contrastRatio (ink.interpolatedWith (towards, mid), ground) >= minimum ? hi : lo) = mid;
    }
    return ink.interpolatedWith (towards, hi);
}

juce::Colour ColorMap::readableOnPanel (juce::Colour ink) { return readableOn (ink, Theme::background.brighter (0.045f)); }
