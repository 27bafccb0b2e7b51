#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

// The analyser behind a module plot: a 2048-point transform of the newest frames of the module's
// scope ring, smoothed per bin (fast rise, slow fall) into one or two spectra in dB. It runs only
// when the ring has moved, and reports how far the spectrum moved so a settled or silent spectrum
// costs no repaint.
class ScopeSpectrum
{
public:
    static constexpr int order = 11;
    static constexpr int size = 1 << order;
    static constexpr int numBins = size / 2 + 1;
    static constexpr float floorDb = -66.0f;
    static constexpr float rise = 0.55f, fall = 0.12f;
    // A spectrum that moved less than this anywhere is not worth a repaint.
    static constexpr float visibleChangeDb = 0.01f;

    ScopeSpectrum();

    // True once per new position of the ring's running write index (remembered here).
    bool takeNewFrames (std::uint32_t writeIndex) noexcept;

    // Windows `x` (size samples), transforms it and moves spectrum `which` (0 or 1) toward the
    // result. Returns the largest change of any bin in dB.
    float analyse (int which, const float* x) noexcept;

    // Spectrum `which` at a frequency, interpolated between bins, for a ring running at sampleRate.
    float levelAt (int which, double frequencyHz, double sampleRate) const noexcept;

    // The filled outline of spectrum `which` over `plot`: from the bottom-left corner through
    // `points` points spaced logarithmically from lowHz to highHz, back to the bottom-right.
    juce::Path outline (int which, juce::Rectangle<float> plot, double lowHz, double highHz, int points,
                        double sampleRate) const;

    const std::array<float, numBins>& spectrum (int which) const noexcept { return spectra[(size_t) (which & 1)]; }
    const std::array<float, size>& window() const noexcept { return hann; }

private:
    juce::dsp::FFT fft { order };
    std::array<float, 2 * size> work {};
    std::array<float, size> hann {};
    std::array<std::array<float, numBins>, 2> spectra {};
    std::int64_t lastIndex = -1;
};
