#pragma once

#include "modules/filter/FilterDsp.h"

#include <cmath>
#include <complex>
#include <memory>

// Small helpers the filter tests share: a prepared module, steady-state sine probes and settling.
namespace FilterTestRig
{
inline constexpr double pi = 3.141592653589793;

inline std::unique_ptr<FilterDsp> make (double fs = 48000.0, int block = 512, int channels = 2)
{
    auto f = std::make_unique<FilterDsp>();
    f->prepare ({ fs, (juce::uint32) block, (juce::uint32) channels });
    return f;
}

inline FilterDsp::Settings settings (int mode, float knob, float reso = 0.0f, float drive = 0.0f)
{
    return { (float) mode, knob, reso, drive };
}

// Runs silence for a while so every 20-50 ms control ramp has arrived.
inline void settle (FilterDsp& f, const FilterDsp::Settings& s, int samples, int block = 512)
{
    juce::AudioBuffer<float> b (2, block);
    for (int done = 0; done < samples; done += block)
    {
        b.clear();
        f.process (b, s);
    }
}

// Amplitude of a sine of known frequency in x, by a least-squares fit of sine and cosine: exact for
// any window length, so no leakage from the window edges.
inline double fitAmplitude (const float* x, int n, double freq, double fs, long start)
{
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (int i = 0; i < n; ++i)
    {
        const double ph = 2.0 * pi * freq * (double) (start + i) / fs;
        const double c = std::cos (ph), s = std::sin (ph);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    return std::sqrt (a * a + b * b);
}

// Gain in dB of the module for a steady sine: the sine runs through settleSamples first, then
// the next measureSamples on channel 0 are fitted.
inline double probeDb (FilterDsp& f, const FilterDsp::Settings& s, double freq, double fs, float amp = 0.05f,
                       int settleSamples = 24000, int measureSamples = 9600, int block = 512)
{
    juce::AudioBuffer<float> b (2, block);
    std::vector<float> captured;
    captured.reserve ((size_t) measureSamples + (size_t) block);
    long pos = 0;
    while (pos < settleSamples + measureSamples)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.setSample (c, i, amp * (float) std::sin (2.0 * pi * freq * (double) (pos + i) / fs));
        f.process (b, s);
        for (int i = 0; i < block; ++i)
            if (pos + i >= settleSamples)
                captured.push_back (b.getSample (0, i));
        pos += block;
    }
    const auto gain = fitAmplitude (captured.data(), (int) captured.size(), freq, fs, settleSamples) / amp;
    return 20.0 * std::log10 (std::max (gain, 1.0e-9));
}
// The published curve is the analogue prototype. The state-variable, MS-20 and notch stages are
// its bilinear (topology-preserving) image, which matches the prototype exactly at each cutoff
// and compresses frequencies towards Nyquist elsewhere: at f the digital stage behaves like the
// prototype with its cutoff moved to f·tan(πfc/fs)/tan(πf/fs). So the exact expectation
// for the audio is the same curve with every cutoff pre-warped for this probe frequency.
inline FilterDsp::Response warpedFor (FilterDsp::Response r, double f, double fs)
{
    auto warp = [f, fs] (float cut)
    {
        const double c = std::min ((double) cut, 0.45 * fs);
        return (float) (f * std::tan (pi * c / fs) / std::tan (pi * f / fs));
    };
    r.lpCut = warp (r.lpCut);
    r.hpCut = warp (r.hpCut);
    return r;
}

} // namespace FilterTestRig
