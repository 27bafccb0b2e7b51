#pragma once

#include "modules/common/Biquad.h"
// The sample loops of the EQ: a cascade of transposed direct form II sections run over one stretch
// of audio on one lane. Everything is templated on the section count so the loops unroll and keep
// coefficients and state in registers.
//
// Precision: a single-precision section whose poles sit close to z = 1 (a corner far below the
// sample rate) feeds the rounding of its state back through a gain of 1/|A(z)|^2, about +73 dB
// for the Q 1.93 section of a 28 Hz 36 dB/oct cut at 48 kHz. The low cut of the "Tight Low End"
// preset therefore carries rounding noise around its corner about 70 dB below the programme
// (-57 dB at 96 kHz; a 90 Hz bell or an 80 Hz shelf about -88 dB). Changing a single rounding step
// anywhere in front of such a band (or inside it: a fused multiply-add, another order of
// operations) draws that noise afresh, so the output moves by about that much: only changes that
// keep every bit in front of it can be judged against a finer limit.
namespace Sculpt
{
enum Lane : int { stereoLane = 0, midLane = 1, sideLane = 2, leftLane = 3, rightLane = 4 };

// Coefficients and one slot's state copied into locals for the length of a loop: the audio pointers
// could alias the stored state, which would otherwise force a reload and store every sample.
template <int N>
struct LocalCascade
{
    static constexpr unsigned size = (unsigned) N;
    float b0[size], b1[size], b2[size], a1[size], a2[size], s1[size], s2[size];

    template <typename Section>
    void load (const Section* sections, int slot) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            b0[k] = sections[k].b0;
            b1[k] = sections[k].b1;
            b2[k] = sections[k].b2;
            a1[k] = sections[k].a1;
            a2[k] = sections[k].a2;
            s1[k] = sections[k].s1[slot];
            s2[k] = sections[k].s2[slot];
        }
    }

    template <typename Section>
    void store (Section* sections, int slot) const noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            sections[k].s1[slot] = s1[k];
            sections[k].s2[slot] = s2[k];
        }
    }

    inline float tick (float x) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            x = Dsp::tdf2Step (x, b0[k], b1[k], b2[k], a1[k], a2[k], s1[k], s2[k]);
        }
        return x;
    }
};

template <int N, typename Section>
void runSlot (Section* sections, int slot, float* x, int count) noexcept
{
    LocalCascade<N> c;
    c.load (sections, slot);
    for (int i = 0; i < count; ++i)
        x[i] = c.tick (x[i]);
    c.store (sections, slot);
}

// Runs the cascade over `count` samples of `l` and `r` on the given lane. `r` is null for a mono
// buffer: the lanes that only touch the right or side signal have nothing to act on there, the
// others filter the single channel through slot 0.
template <int N, typename Section>
void runLane (Section* sections, int lane, float* l, float* r, int count) noexcept
{
    if (r == nullptr)
    {
        if (lane != sideLane && lane != rightLane)
            runSlot<N> (sections, 0, l, count);
        return;
    }

    switch (lane)
    {
        case midLane:
        {
            LocalCascade<N> c;
            c.load (sections, 0);
            for (int i = 0; i < count; ++i)
            {
                const float m = (l[i] + r[i]) * 0.5f;
                const float s = (l[i] - r[i]) * 0.5f;
                const float mf = c.tick (m);
                l[i] = mf + s;
                r[i] = mf - s;
            }
            c.store (sections, 0);
            break;
        }
        case sideLane:
        {
            LocalCascade<N> c;
            c.load (sections, 1);
            for (int i = 0; i < count; ++i)
            {
                const float m = (l[i] + r[i]) * 0.5f;
                const float s = (l[i] - r[i]) * 0.5f;
                const float sf = c.tick (s);
                l[i] = m + sf;
                r[i] = m - sf;
            }
            c.store (sections, 1);
            break;
        }
        case leftLane: runSlot<N> (sections, 0, l, count); break;
        case rightLane: runSlot<N> (sections, 1, r, count); break;
        default:
        {
            // Both channels in one loop: two independent recursions give the CPU work to overlap.
            LocalCascade<N> cl, cr;
            cl.load (sections, 0);
            cr.load (sections, 1);
            for (int i = 0; i < count; ++i)
            {
                l[i] = cl.tick (l[i]);
                r[i] = cr.tick (r[i]);
            }
            cl.store (sections, 0);
            cr.store (sections, 1);
            break;
        }
    }
}
} // namespace Sculpt
