/*
 * Builds test signals and measures them without going through the processor, so a test can check
 * the plug-in against independent numbers. Generators write every channel of a buffer, while
 * measurements take a pointer and a count and so see one channel at a time.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Small signal helpers shared by the tests: generators and independent measurements.
namespace Signals
{
inline constexpr double twoPi = 6.283185307179586476925286766559;

// startFrame offsets the phase, so a second buffer filled with startFrame equal to the first
// buffer's length continues the same sine without a jump.
inline void fillSine (juce::AudioBuffer<float>& b, double freq, double rate, float amp = 1.0f, long startFrame = 0)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, amp * (float) std::sin (twoPi * freq * (double) (startFrame + i) / rate));
}

// Channels are filled one after another from a single generator, so with a fixed seed each channel
// gets different but repeatable noise.
inline void fillNoise (juce::AudioBuffer<float>& b, unsigned seed, float amp = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amp, amp);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, d (rng));
}

inline double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    // An empty span gives 0 rather than dividing by zero.
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

// The floor keeps silence finite: a gain of 0 gives 20 × log10(1e-12) = -240 dB.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

// Complex amplitude of one frequency in a signal (single-bin DFT); for a sine of amplitude A
// spanning whole periods it returns magnitude A.
inline std::complex<double> tone (const float* x, int n, double freq, double rate)
{
    std::complex<double> acc { 0.0, 0.0 };
    for (int i = 0; i < n; ++i)
        acc += (double) x[i] * std::polar (1.0, -twoPi * freq * i / rate);
    return acc * (2.0 / n);
}

inline double maxAbsDiff (const float* a, const float* b, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        m = std::max (m, (double) std::abs (a[i] - b[i]));
    return m;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace Signals
