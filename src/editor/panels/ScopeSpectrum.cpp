#include "editor/panels/ScopeSpectrum.h"

#include <cmath>
#include <limits>
#include <vector>

ScopeSpectrum::ScopeSpectrum()
{
    for (int k = 0; k < size; ++k)
        hann[(size_t) k] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / (size - 1)));
    for (auto& s : spectra)
        s.fill (floorDb);
}

bool ScopeSpectrum::takeNewFrames (std::uint32_t writeIndex) noexcept
{
    if ((std::int64_t) writeIndex == lastIndex)
        return false;
    lastIndex = (std::int64_t) writeIndex;
    return true;
}

float ScopeSpectrum::analyse (int which, const float* x) noexcept
{
    // No bin of a window this quiet can reach the floor: |X_k| <= size * peak, so every bin's
    // level is at most 20 log10 (4 peak) dB. Such frames (silence, a tail dying away) move the
    // spectrum exactly as the transform would, without it.
    float peak = 0.0f;
    for (int k = 0; k < size; ++k)
        if (std::isfinite (x[k]))
            peak = juce::jmax (peak, std::abs (x[k]));
    static const float floorGain = std::pow (10.0f, floorDb / 20.0f);
    if (peak * 4.5f < floorGain)
    {
        auto& s = spectra[(size_t) (which & 1)];
        float moved = 0.0f;
        for (auto& bin : s)
        {
            const float step = (floorDb - bin) * (floorDb > bin ? rise : fall);
            bin += step;
            moved = juce::jmax (moved, std::abs (step));
        }
        return moved;
    }

    for (int k = 0; k < size; ++k)
        windowed[(size_t) k] = std::isfinite (x[k]) ? x[k] * hann[(size_t) k] : 0.0f;
    fft.forward (windowed.data(), work.data());

    auto& s = spectra[(size_t) (which & 1)];
    constexpr float scale = 1.0f / 512.0f;  // a full-scale sine through the window reads near 0 dB
    float moved = 0.0f;
    for (int k = 0; k < numBins; ++k)
    {
        const float re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        const float m = std::sqrt (re * re + im * im) * scale;
        const float dB = m > 0.0f && std::isfinite (m) ? juce::jmax (floorDb, 20.0f * std::log10 (m)) : floorDb;
        auto& bin = s[(size_t) k];
        const float step = (dB - bin) * (dB > bin ? rise : fall);
        bin += step;
        moved = juce::jmax (moved, std::abs (step));
    }
    return moved;
}

float ScopeSpectrum::levelAt (int which, double f, double sampleRate) const noexcept
{
    const auto& s = spectra[(size_t) (which & 1)];
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double q = juce::jlimit (0.0, (double) (numBins - 1), f / rate * size);
    const int i = (int) q;
    const double t = q - i;
    const float a = s[(size_t) i], b = s[(size_t) (juce::jmin (i, numBins - 2) + 1)];
    return (float) (a + (b - a) * t);
}

void ScopeSpectrum::outlineHeights (int which, juce::Rectangle<float> plot, double lowHz, double highHz, int points,
                                    double sampleRate, float* ys) const
{
    const float bottom = plot.getBottom();
    const int n = juce::jmax (points, 2);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / (n - 1);
        const double f = lowHz * std::pow (highHz / lowHz, t);
        const float v = juce::jlimit (floorDb, 0.0f, levelAt (which, f, sampleRate));
        ys[i] = bottom + (v - floorDb) / -floorDb * (plot.getY() - bottom);
    }
}

juce::Rectangle<int> ScopeSpectrum::changedArea (const float* before, const float* after, int points,
                                                  juce::Rectangle<float> plot, int pointsPerStrip, float margin)
{
    juce::Rectangle<int> area;
    const int n = juce::jmax (points, 2), step = juce::jmax (pointsPerStrip, 1);
    auto xAt = [&] (int i) { return plot.getX() + plot.getWidth() * (float) i / (float) (n - 1); };
    const auto bounds = plot.getSmallestIntegerContainer();  // what is drawn there is clipped to the plot
    for (int first = 0; first < n - 1; first += step)
    {
        const int last = juce::jmin (n - 1, first + step);
        bool moved = false;
        float top = std::numeric_limits<float>::max(), low = std::numeric_limits<float>::lowest();
        for (int i = first; i <= last; ++i)
        {
            if (! std::isfinite (before[i]) || ! std::isfinite (after[i]))
                return bounds;  // nothing to bound the change by
            moved = moved || before[i] != after[i];
            top = juce::jmin (top, before[i], after[i]);
            low = juce::jmax (low, before[i], after[i]);
        }
        if (! moved)
            continue;
        const auto strip = juce::Rectangle<float>::leftTopRightBottom (xAt (first), top, xAt (last), low).expanded (margin);
        area = area.getUnion (strip.getSmallestIntegerContainer().getIntersection (bounds));
    }
    return area;
}

juce::Path ScopeSpectrum::outline (int which, juce::Rectangle<float> plot, double lowHz, double highHz, int points,
                                   double sampleRate) const
{
    std::vector<float> ys ((size_t) juce::jmax (points, 2));
    outlineHeights (which, plot, lowHz, highHz, points, sampleRate, ys.data());
    return outlineThrough (ys.data(), points, plot);
}

juce::Path ScopeSpectrum::outlineThrough (const float* ys, int points, juce::Rectangle<float> plot)
{
    juce::Path p;
    const float bottom = plot.getBottom();
    p.startNewSubPath (plot.getX(), bottom);
    const int n = juce::jmax (points, 2);
    for (int i = 0; i < n; ++i)
        p.lineTo (plot.getX() + plot.getWidth() * (float) i / (float) (n - 1), ys[i]);
    p.lineTo (plot.getRight(), bottom);
    p.closeSubPath();
    return p;
}
