#pragma once

#include "modules/reverb/ReverbDsp.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Shared helpers for the reverb tests: running the module in large blocks, impulse responses, and
// an independent RT60 measurement (octave band-pass, Schroeder backward integration, line fit).
namespace ReverbTest
{
inline constexpr double rate = 48000.0;
inline constexpr int bigBlock = 8192;

inline ReverbDsp::Params wetParams (int type, float decay = 0.5f, float damping = 0.0f)
{
    ReverbDsp::Params p;
    p.type = type;
    p.decay = decay;
    p.damping = damping;
    p.mix = 1.0f;
    return p;
}

// Runs `frames` frames of the given input (null = silence) through the module in big blocks; the
// output of both channels is appended to outL / outR when they are given.
inline void run (ReverbDsp& dsp, const ReverbDsp::Params& p, int frames, const float* inL = nullptr,
                 const float* inR = nullptr, std::vector<float>* outL = nullptr, std::vector<float>* outR = nullptr)
{
    juce::AudioBuffer<float> b (2, bigBlock);
    for (int done = 0; done < frames;)
    {
        const int n = std::min (bigBlock, frames - done);
        b.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            b.setSample (0, i, inL != nullptr ? inL[done + i] : 0.0f);
            b.setSample (1, i, inR != nullptr ? inR[done + i] : (inL != nullptr ? inL[done + i] : 0.0f));
        }
        dsp.process (b, p);
        if (outL != nullptr)
            outL->insert (outL->end(), b.getReadPointer (0), b.getReadPointer (0) + n);
        if (outR != nullptr)
            outR->insert (outR->end(), b.getReadPointer (1), b.getReadPointer (1) + n);
        done += n;
    }
}

// Silence long enough for the start-up glides (tank lengths, pre-delay, mix) to land.
inline void settle (ReverbDsp& dsp, const ReverbDsp::Params& p, double seconds = 1.5)
{
    run (dsp, p, (int) (seconds * rate));
}

// Stereo impulse response of a freshly prepared, settled module.
struct Response
{
    std::vector<float> left, right;
};

inline Response impulseResponse (ReverbDsp& dsp, const ReverbDsp::Params& p, double seconds)
{
    settle (dsp, p);
    const int n = (int) (seconds * rate);
    std::vector<float> impulse ((size_t) n, 0.0f);
    impulse[0] = 1.0f;
    Response r;
    run (dsp, p, n, impulse.data(), impulse.data(), &r.left, &r.right);
    return r;
}

// RBJ band-pass (0 dB peak), run in double precision.
struct BandPass
{
    double b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass (double centre, double q, double fs)
    {
        const double w = 2.0 * 3.141592653589793 * centre / fs;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double operator() (double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Energy of both channels after an octave band-pass around `centre` (two cascaded sections).
inline std::vector<double> octaveEnergy (const Response& r, double centre)
{
    const double q = std::sqrt (2.0);  // one octave wide
    BandPass l1 (centre, q, rate), l2 (centre, q, rate), r1 (centre, q, rate), r2 (centre, q, rate);
    std::vector<double> e (r.left.size());
    for (size_t i = 0; i < e.size(); ++i)
    {
        const double a = l2 (l1 (r.left[i])), b = r2 (r1 (r.right[i]));
        e[i] = a * a + b * b;
    }
    return e;
}

// RT60 (s) from the Schroeder energy decay curve, fitted between -5 and -25 dB and extrapolated
// to 60 dB.
inline double rt60 (const std::vector<double>& energy)
{
    std::vector<double> edc (energy.size());
    double acc = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
    {
        acc += energy[i];
        edc[i] = acc;
    }
    const double total = edc[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10 (std::max (edc[i] / total, 1.0e-30));
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = (double) i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);  // dB per second
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

inline double measuredRt60 (int type, float decay, float damping, double centre = 1000.0)
{
    ReverbDsp dsp;
    dsp.prepare (rate);
    const auto p = wetParams (type, decay, damping);
    const double nominal = ReverbDsp::decaySeconds (type, decay);
    const auto r = impulseResponse (dsp, p, 1.2 * nominal + 0.5);
    return rt60 (octaveEnergy (r, centre));
}

inline double energyDb (const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) l[i] * l[i] + (double) r[i] * r[i];
    return 10.0 * std::log10 (std::max (s / (double) std::max<size_t> (to - from, 1), 1.0e-30));
}
} // namespace ReverbTest
