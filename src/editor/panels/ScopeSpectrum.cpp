#include "editor/panels/ScopeSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

ScopeSpectrum::ScopeSpectrum()
{
    for (int k = 0; k < size; ++k)
        hann[(size_t) k] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / (size - 1)));
    for (auto& s : spectra)
        s.fill (floorDb);
}

namespace
{
// Below this peak no bin of a window can reach the floor: |X_k| <= size * peak, so every bin's
// level is at most 20 log10 (4 peak) dB.
const float floorGain = std::pow (10.0f, ScopeSpectrum::floorDb / 20.0f);

bool isQuiet (float peak) noexcept
{
    return peak * 4.5f < floorGain;
}

// False for a sample that is not a finite number too.
bool frameIsQuiet (float left, float right) noexcept
{
    return std::abs (left) * 4.5f < floorGain && std::abs (right) * 4.5f < floorGain;
}

std::int32_t magnitudeBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (std::int32_t) (bits & 0x7fffffffu);
}

// The same test on the bits of |x|, which order like the magnitudes themselves (infinity and
// not-a-number above every finite one): |x| is quiet exactly when its bits are below this, the
// bits of the smallest magnitude m with m * 4.5f >= floorGain (found once, by the same rounded
// product, so the two tests agree on every float). It lets the silent tick's scan of new frames
// run as one vectorised integer pass.
const std::int32_t loudBits = []
{
    float m = floorGain / 4.5f;
    while (m > 0.0f && std::nextafter (m, 0.0f) * 4.5f >= floorGain)
        m = std::nextafter (m, 0.0f);
    while (m * 4.5f < floorGain)
        m = std::nextafter (m, 1.0f);
    return magnitudeBits (m);
}();
} // namespace

int ScopeSpectrum::takeNewFrames (std::uint32_t writeIndex) noexcept
{
    if ((std::int64_t) writeIndex == lastIndex)
        return 0;
    const std::uint32_t moved = lastIndex < 0 ? (std::uint32_t) size : writeIndex - (std::uint32_t) lastIndex;
    lastIndex = (std::int64_t) writeIndex;
    return (int) std::min (moved, (std::uint32_t) size);
}

void ScopeSpectrum::noteNewFrames (const float* left, const float* right, int count) noexcept
{
    if (count <= 0)
        return;
    // One straight pass for the usual cases (all quiet, or music); a sample that is not a finite
    // number counts as loud.
    int loud = 0;
    for (int k = 0; k < count; ++k)
        loud |= (magnitudeBits (left[k]) >= loudBits) | (magnitudeBits (right[k]) >= loudBits);
    if (loud == 0)
    {
        quietFrames = std::min (quietFrames + count, size);
        return;
    }
    int run = 0;
    for (int k = count; --k >= 0 && frameIsQuiet (left[k], right[k]);)
        ++run;
    quietFrames = run;
}

float ScopeSpectrum::powerToDb (float power) noexcept
{
    // power = 2^e * m with m in [sqrt 1/2, sqrt 2); ln m = 2 atanh t with t = (m - 1) / (m + 1),
    // |t| <= 0.1716, by its series to t^9 (the next term is below 7e-10).
    std::uint32_t bits;
    std::memcpy (&bits, &power, sizeof bits);
    int e = (int) (bits >> 23) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    const bool high = m > 1.41421356f;
    m = high ? 0.5f * m : m;
    e += high ? 1 : 0;
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    constexpr float dbPerNeper = 4.342944819f;  // 10 / ln 10
    constexpr float dbPerOctave = 3.010299957f;  // 10 log10 2
    return dbPerNeper * lnM + dbPerOctave * (float) e;
}

float ScopeSpectrum::analyse (int which, const float* x) noexcept
{
    ++analyses;
    auto& s = spectra[(size_t) (which & 1)];

    // Such frames (silence, a tail dying away) move the spectrum exactly as the transform would,
    // without it.
    float peak = 0.0f;
    for (int k = 0; k < size; ++k)
        if (std::isfinite (x[k]))
            peak = juce::jmax (peak, std::abs (x[k]));
    if (isQuiet (peak))
    {
        float moved = 0.0f;
        bool changed = false;
        for (auto& bin : s)
        {
            const float step = (floorDb - bin) * (floorDb > bin ? rise : fall);
            const float before = bin;
            bin += step;
            changed = changed || bin != before;
            moved = juce::jmax (moved, std::abs (step));
        }
        atRest[(size_t) (which & 1)] = ! changed;
        return moved;
    }
    atRest[(size_t) (which & 1)] = false;

    for (int k = 0; k < size; ++k)
        windowed[(size_t) k] = std::isfinite (x[k]) ? x[k] * hann[(size_t) k] : 0.0f;
    fft.forward (windowed.data(), work.data());

    // A full-scale sine through the window reads near 0 dB: magnitudes are scaled by 1/512, powers
    // by its square. Levels first, in one straight loop; a power that is not a positive finite
    // number reads as the floor.
    constexpr float powerScale = 1.0f / (512.0f * 512.0f);
    constexpr float tiny = 1.0e-30f;  // far below the floor, and still a normal number
    auto& dB = levels;
    for (int k = 0; k < numBins; ++k)
    {
        const float re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        float power = (re * re + im * im) * powerScale;
        power = power > 0.0f && power <= std::numeric_limits<float>::max() ? power : 0.0f;
        dB[(size_t) k] = std::max (floorDb, powerToDb (std::max (power, tiny)));
    }
    float moved = 0.0f;
    for (int k = 0; k < numBins; ++k)
    {
        auto& bin = s[(size_t) k];
        const float level = dB[(size_t) k];
        const float step = (level - bin) * (level > bin ? rise : fall);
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
