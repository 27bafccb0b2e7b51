#pragma once

#include "modules/common/SimdDispatch.h"
#include "modules/eq/EqDsp.h"

#include <array>
#include <cmath>
#include <complex>

// Helpers shared by the EQ tests: band settings, the response of a designed filter evaluated from
// its double coefficients, and sample-exact buffer comparison.
namespace EqTest
{
using Bands = std::array<EqDsp::BandParams, EqDsp::numBands>;
using Complex = std::complex<double>;

inline constexpr double pi = 3.14159265358979323846;

// The bands exactly as the parameter layout's defaults leave them.
inline Bands defaultBands()
{
    const float freq[EqDsp::numBands] = { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f };
    Bands b;
    for (size_t i = 0; i < b.size(); ++i)
        b[i].freq = freq[i];
    return b;
}

// Complex response of a designed cascade at `freq`, from the double-precision coefficients.
inline Complex response (const EqDsp::BandFilter& f, double freq, double rate)
{
    const Complex z1 = std::polar (1.0, -2.0 * pi * freq / rate);
    const Complex z2 = z1 * z1;
    Complex h { 1.0, 0.0 };
    for (int k = 0; k < f.numSections; ++k)
    {
        const auto& s = f.sections[(size_t) k];
        h *= (s.b0d + s.b1d * z1 + s.b2d * z2) / (1.0 + s.a1d * z1 + s.a2d * z2);
    }
    return h;
}

inline double responseDb (const EqDsp::BandFilter& f, double freq, double rate)
{
    return 20.0 * std::log10 (std::abs (response (f, freq, rate)));
}

// Pins the vector form (SSE2 pairs or AVX quads) that EQs prepared while it lives use.
struct PinnedPath
{
    explicit PinnedPath (bool wide) { SimdDispatch::forceBaseline (! wide); }
    ~PinnedPath() { SimdDispatch::forceBaseline (false); }
    PinnedPath (const PinnedPath&) = delete;
    PinnedPath& operator= (const PinnedPath&) = delete;
};

inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return false;
    return true;
}
} // namespace EqTest
