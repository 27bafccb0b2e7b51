#pragma once

#include <vector>

// The forward transform of a real signal, for the editor's analysers: n real samples in, the
// n/2 + 1 bins of non-negative frequency out as interleaved (re, im) pairs, the layout and the
// scale of juce::dsp::FFT::performRealOnlyForwardTransform (X_k = sum x_n e^(-2 pi i k n / n)).
// The n real samples are transformed as n/2 complex ones (even samples real, odd imaginary) and
// the two interleaved spectra are then pulled apart, which halves the work of a complex transform
// of the whole length; each butterfly stage runs over split real and imaginary arrays in one
// straight loop that the compiler can vectorise. Single precision throughout.
class RealFft
{
public:
    // 2^order samples, order 2 .. 16.
    explicit RealFft (int order);

    int size() const noexcept { return n; }

    // in: size() samples; out: size() + 2 floats (bins 0 .. size()/2, re then im). in and out
    // may not overlap. Allocates nothing.
    void forward (const float* in, float* out) noexcept;

private:
    int n = 0, half = 0;
    std::vector<int> reversed;                // bit-reversed index of each of the half-size points
    std::vector<float> twiddleRe, twiddleIm;  // stage of span h at [h .. 2h): e^(-2 pi i j / 2h)
    std::vector<float> splitRe, splitIm;      // e^(-2 pi i k / n), k = 0 .. half
    std::vector<float> re, im;
};
