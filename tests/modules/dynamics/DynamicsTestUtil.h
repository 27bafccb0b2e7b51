#pragma once

#include "modules/dynamics/DynamicsDsp.h"
#include "modules/dynamics/TimeConstant.h"

#include <cmath>
#include <functional>
#include <vector>

// Shared set-up for the dynamics tests.
namespace DynTest
{
inline constexpr double rate = 48000.0;

// A clipper at 0 dB with no softness passes anything up to full scale bit for bit and adds no
// delay, so the compressor's own gain can be read straight off the output.
inline DynamicsDsp::Params transparentStage (DynamicsDsp::Params p = {})
{
    p.stage = 1;
    p.ceiling = 0.0f;
    p.clipSoft = 0.0f;
    return p;
}

// Runs `frames` stereo frames through the module in blocks, generating the input per frame with
// gen(frame, left, right), and returns the output (interleaved pairs) together with the input.
struct Run
{
    std::vector<float> inL, inR, outL, outR;
};

inline Run run (DynamicsDsp& dsp, const DynamicsDsp::Params& p, long frames,
                const std::function<void (long, float&, float&)>& gen, int block = 256, long startFrame = 0)
{
    Run r;
    juce::AudioBuffer<float> b (2, block);
    for (long done = 0; done < frames; done += block)
    {
        const int n = (int) std::min<long> (block, frames - done);
        juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
        {
            float l = 0.0f, rr = 0.0f;
            gen (startFrame + done + i, l, rr);
            piece.setSample (0, i, l);
            piece.setSample (1, i, rr);
            r.inL.push_back (l);
            r.inR.push_back (rr);
        }
        dsp.process (piece, p);
        for (int i = 0; i < n; ++i)
        {
            r.outL.push_back (piece.getSample (0, i));
            r.outR.push_back (piece.getSample (1, i));
        }
    }
    return r;
}

// Constant level on both channels: the detector then sees a perfectly steady power.
inline std::function<void (long, float&, float&)> dc (float value)
{
    return [value] (long, float& l, float& r) { l = r = value; };
}

inline float dbToGain (double dB) { return (float) std::pow (10.0, dB / 20.0); }

// Gain reduction in dB at one frame of a run whose stage adds no delay.
inline double reductionAt (const Run& r, size_t i)
{
    return -20.0 * std::log10 (std::abs ((double) r.outL[i]) / std::abs ((double) r.inL[i]));
}
} // namespace DynTest
