#pragma once

#include "editor/panels/RealFft.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

// The analyser behind a module plot: a 2048-point transform of the newest frames of the module's
// scope ring, smoothed per bin (fast rise, slow fall) into one or two spectra in dB. It runs only
// when the ring has moved, and reports how far the spectrum moved so a settled or silent spectrum
// costs no repaint. It also follows how many of the ring's newest frames are quiet, so that once a
// spectrum has decayed all the way, silence costs no transform and not even a copy of the window.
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

    // How many frames the ring's running write index moved since the last call (remembered here),
    // at most size; size on the first call. 0: nothing new.
    int takeNewFrames (std::uint32_t writeIndex) noexcept;

    // The frames that just arrived (oldest first, both channels): keeps count of how many of the
    // newest frames are quiet, i.e. too quiet for any bin to reach the floor.
    void noteNewFrames (const float* left, const float* right, int count) noexcept;

    // True when analysing the newest `size` frames would leave spectrum `which` exactly as it is:
    // all of them are quiet (so is any mix or side of the two channels) and the spectrum has
    // already decayed to where another quiet frame no longer moves any bin.
    bool wouldStayPut (int which) const noexcept { return quietFrames >= size && atRest[(size_t) (which & 1)]; }

    // How many times analyse has run: what a settled, silent plot must no longer add to.
    std::int64_t analysisCount() const noexcept { return analyses; }

    // 10 log10 (power) for power > 0 and finite, to within 2e-5 dB of the exact value (single
    // precision rounding; the series itself is good to 1e-8 dB), in straight arithmetic that
    // the compiler can vectorise over the bins.
    static float powerToDb (float power) noexcept;

    // Windows `x` (size samples), transforms it and moves spectrum `which` (0 or 1) toward the
    // result. Returns the largest change of any bin in dB.
    float analyse (int which, const float* x) noexcept;

    // Spectrum `which` at a frequency, interpolated between bins, for a ring running at sampleRate.
    float levelAt (int which, double frequencyHz, double sampleRate) const noexcept;

    // The filled outline of spectrum `which` over `plot`: from the bottom-left corner through
    // `points` points spaced logarithmically from lowHz to highHz, back to the bottom-right.
    juce::Path outline (int which, juce::Rectangle<float> plot, double lowHz, double highHz, int points,
                        double sampleRate) const;

    // The filled outline through the y of `points` points spread evenly across `plot`.
    static juce::Path outlineThrough (const float* ys, int points, juce::Rectangle<float> plot);

    // The y of each of the outline's points (as `outline` places them) into ys[0 .. points - 1].
    void outlineHeights (int which, juce::Rectangle<float> plot, double lowHz, double highHz, int points,
                         double sampleRate, float* ys) const;

    // Where a line through `before` and one through `after` (the y of `points` points spread
    // evenly across `plot`, the first on its left edge and the last on its right) differ: the
    // bounds of every run of `pointsPerStrip` segments that moved, from the highest to the lowest
    // point either line takes there, grown by `margin`. A plot repainted there shows the new line,
    // and whatever is filled between it and a fixed edge, as a whole repaint would. One rectangle:
    // the renderer clips paths to a single rectangle far faster than to a list of them.
    static juce::Rectangle<int> changedArea (const float* before, const float* after, int points,
                                             juce::Rectangle<float> plot, int pointsPerStrip, float margin);

    const std::array<float, numBins>& spectrum (int which) const noexcept { return spectra[(size_t) (which & 1)]; }
    const std::array<float, size>& window() const noexcept { return hann; }

private:
    RealFft fft { order };
    std::array<float, size> windowed {};
    std::array<float, size + 2> work {};
    std::array<float, numBins> levels {};
    std::array<float, size> hann {};
    std::array<std::array<float, numBins>, 2> spectra {};
    std::int64_t lastIndex = -1;
    int quietFrames = 0;                  // newest frames in a row that are quiet
    std::array<bool, 2> atRest {};        // the last quiet decay moved no bin of the spectrum
    std::int64_t analyses = 0;
};
