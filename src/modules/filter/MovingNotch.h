#pragma once

#include "modules/filter/FastTanh.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Sweep
{
// The Comb character for one channel: a half-period feed-forward comb (its first notch sits at the
// knob's frequency) with a high-passed, optionally saturating feedback loop that deepens the teeth,
// followed by a state-variable notch at the same frequency so the main notch stays deep.
class MovingNotch
{
public:
    // Per-sample settings shared by every channel at one moment of the sweep.
    struct Coefficients
    {
        int delayInt = 2;
        float delayFrac = 0.0f;
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    };

    // maxDelay: the longest half period asked for, in samples.
    void prepare (double sampleRate, int maxDelay);
    void reset() noexcept;

    // The half-period delay for a comb frequency, kept inside the history buffer.
    static double delayFor (double fs, float combFreqHz, int bufferSize) noexcept
    {
        const double d = fs / (2.0 * std::max (20.0, (double) combFreqHz));
        return std::clamp (d, 2.0, (double) bufferSize - 2.0);
    }
    static Coefficients coefficientsFor (double fs, float combFreqHz, float notchQ, int bufferSize) noexcept;

    // One sample. drive is the module's smoothed drive (the loop saturates only while it is up).
    float process (float x, const Coefficients& c, float feedback, float drive) noexcept;

    int bufferSize() const noexcept { return (int) inputHistory.size(); }

    // process() over a block for two channels at once (b may be a spare notch fed silence). The
    // per-sample settings are rows read at [i & mask] (mask 0: one value for the whole block).
    // Each channel gets exactly process()'s arithmetic; the two loop saturations share one vector.
    struct Rows
    {
        const Coefficients* co;
        int coMask;
        const float* feedback;
        int feedbackMask;
        const float* drive;
        int driveMask;
    };
    static void processPair (MovingNotch& a, MovingNotch& b, const float* xa, const float* xb, float* ya, float* yb,
                             const Rows& rows, int n) noexcept;

private:
    std::vector<float> inputHistory, outputHistory;
    std::uint32_t mask = 7, inputWrite = 0, outputWrite = 0;
    float s1 = 0.0f, s2 = 0.0f;
    float loopLow = 0.0f, loopCoeff = 0.0f;
    double fs = 48000.0;
};

inline float MovingNotch::process (float x, const Coefficients& c, float feedback, float drive) noexcept
{
    const auto i = (std::uint32_t) c.delayInt;
    const float f = c.delayFrac;

    const float xa = inputHistory[(inputWrite - i) & mask];
    const float xb = inputHistory[(inputWrite - i - 1) & mask];
    const float xi = xa + f * (xb - xa);
    inputHistory[inputWrite] = x;
    inputWrite = (inputWrite + 1) & mask;

    const float ya = outputHistory[(outputWrite - i) & mask];
    const float yb = outputHistory[(outputWrite - i - 1) & mask];
    const float yi = ya + f * (yb - ya);

    loopLow += loopCoeff * (yi - loopLow);
    float fb = yi - loopLow;
    if (drive > 1.0e-4f)
    {
        const float dg = 6.0f * drive + 0.02f;
        fb = fastTanh (fb * dg) / dg;
    }

    const float y = (x + 0.9f * xi) * 0.5263158f + feedback * fb;
    outputHistory[outputWrite] = y;
    outputWrite = (outputWrite + 1) & mask;

    const float u = y - s2;
    const float b = c.a1 * s1 + c.a2 * u;
    const float l = s2 + c.a2 * s1 + c.a3 * u;
    s1 = 2.0f * b - s1;
    s2 = 2.0f * l - s2;
    return y - c.k * b;
}
} // namespace Sweep
