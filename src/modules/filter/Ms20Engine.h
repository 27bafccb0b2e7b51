#pragma once

#include "modules/filter/FastTanh.h"

#include <algorithm>
#include <cmath>

namespace Sweep
{
// The MS-20 character: a two-pole low-pass into a two-pole high-pass, each a pair of one-pole
// sections closed by a band-pass feedback path that is solved without a unit delay and, once the
// drive is up, squashed by tanh, so the resonance screams and folds instead of ringing cleanly.
struct Ms20State
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f;
};

// One-pole gain G = t/(1 + t) for a cutoff, kept between 5 Hz and 0.45·fs so it stays meaningful
// at every sample rate.
inline float ms20Gain (float cutoffHz, double fs) noexcept
{
    const double hz = std::min (0.45 * fs, std::max (5.0, (double) cutoffHz));
    const double t = std::tan (3.141592653589793 * hz / fs);
    return (float) (t / (1.0 + t));
}

// What one moment of the sweep fixes for both channels: the one-pole gains at the low- and
// high-pass cutoffs, the feedback k, the drive dm, and the reciprocals of the loop denominators
// 1 - k·G·(1 - G) and of dm, taken once here instead of dividing in every channel's recursion.
struct Ms20Coefficients
{
    float g1, g2, k, dm, inv1, inv2, invDm;

    static Ms20Coefficients make (float g1, float g2, float k, float dm) noexcept
    {
        return { g1, g2, k, dm, 1.0f / (1.0f - k * g1 * (1.0f - g1)), 1.0f / (1.0f - k * g2 * (1.0f - g2)),
                 1.0f / dm };
    }
};

// One sample of one channel. The section arithmetic is arranged for a short feedback path: each
// one-pole is written as a weighted sum of its input and its memory (l = G·x + (1 - G)·s rather
// than s + G·(x - s)), and the loop gain and drive are folded into two weights on L and the
// feedback term, so from one sample's input to the next only two multiply-adds and the tanh lie
// in sequence. The sums are the same as the textbook form's; only their rounding order differs.
inline float ms20Tick (float x, const Ms20Coefficients& c, Ms20State& s) noexcept
{
    const bool saturate = c.dm > 0.03f;
    const float G1 = c.g1, G2 = c.g2, k = c.k;

    // Low-pass section: input one-pole, then the resonant pair (s1, s2).
    const float o1 = 1.0f - G1, t1 = 2.0f * G1;
    const float L1 = G1 * x + o1 * s.s0;
    s.s0 = s.s0 + t1 * (x - s.s0);
    const float term1 = (o1 * o1) * s.s1 - o1 * s.s2;
    const float yL1 = c.inv1 - 1.0f, yT1 = k * c.inv1;
    const float y1 = saturate ? fastTanhScaled ((yL1 * c.dm) * L1 + (yT1 * c.dm) * term1, c.invDm)
                              : yL1 * L1 + yT1 * term1;
    const float a = G1 * y1 + (G1 * L1 + o1 * s.s1);
    s.s1 = t1 * y1 + (s.s1 + t1 * (L1 - s.s1));
    s.s2 = s.s2 + t1 * (a - s.s2);

    // High-pass section on the low-pass output: the one-pole's high part, then the pair (s4, s5).
    const float o2 = 1.0f - G2, t2 = 2.0f * G2, n2 = -o2;
    const float L2 = o2 * a + n2 * s.s3;
    s.s3 = s.s3 + t2 * (a - s.s3);
    const float term2 = (G2 * o2) * s.s4 - o2 * s.s5;
    const float yL2 = c.inv2 - 1.0f, yT2 = (-k) * c.inv2;
    const float y2 = saturate ? fastTanhScaled ((yL2 * c.dm) * L2 + (yT2 * c.dm) * term2, c.invDm)
                              : yL2 * L2 + yT2 * term2;
    const float out = o2 * y2 + (o2 * L2 + n2 * s.s4);
    s.s4 = t2 * y2 + (s.s4 + t2 * (L2 - s.s4));
    s.s5 = s.s5 + t2 * (out - s.s5);
    return out;
}
} // namespace Sweep

namespace Sweep
{
// Both sections of both channels side by side: lanes 0 and 1 run the low-pass section of two
// channels on sample j, lanes 2 and 3 the high-pass section on sample j - 1, fed with what the
// low-pass lanes returned one step earlier. The two sections share one form (the high-pass
// section's feedback term is the low-pass one's with the sign turned, which rounds identically),
// so each lane does exactly the arithmetic of ms20Tick.
//
// co holds the coefficients of every sample (moving) or of all of them (not moving); y0 and y1
// receive the engine outputs of the block. x1/y1/s1 may be a silent spare channel.
void ms20RunPair (const Ms20Coefficients* co, bool moving, const float* x0, const float* x1, float* y0, float* y1,
                  Ms20State& s0, Ms20State& s1, int n) noexcept;
} // namespace Sweep
