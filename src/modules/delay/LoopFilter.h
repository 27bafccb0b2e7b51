#pragma once

#include <cmath>
#include <emmintrin.h>

namespace Relay
{
// A topology-preserving state-variable section (resonance 1/sqrt 2, so no peak) with one state
// pair per channel. Inside the feedback loop it is run as the high cut (its low-pass output) or
// the low cut (its high-pass output), so every repeat comes back a little darker or thinner.
// The arithmetic follows juce::dsp::StateVariableTPTFilter exactly; it lives here so the loop
// can run both channels without per-sample type switches.
class LoopFilter
{
public:
    // Recomputed once per block. The caller keeps the cutoff safely below Nyquist: near it the
    // tangent explodes and the loop would ring up instead of dying away.
    void setCutoff (float hz, double sampleRate) noexcept
    {
        const float resonance = (float) (1.0 / std::sqrt (2.0));
        g = (float) std::tan (3.141592653589793238 * (double) hz / sampleRate);
        r2 = (float) (1.0 / (double) resonance);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
        gr = g + r2;
    }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }

    float lowpass (int channel, float x) noexcept
    {
        float lp;
        tick (channel, x, lp);
        return lp;
    }

    float highpass (int channel, float x) noexcept
    {
        float lp;
        return tick (channel, x, lp);
    }

    // Both channels at once, left in lane 0 and right in lane 1 of one SSE2 register (lanes 2 and
    // 3 carry zeros): the same products and sums as tick(), lane by lane, so the same bits. The
    // state lives in the two registers of a Stereo between loadStereo() and storeStereo().
    struct Stereo
    {
        __m128 a, b;
    };

    Stereo loadStereo() const noexcept
    {
        return { _mm_setr_ps (s1[0], s1[1], 0.0f, 0.0f), _mm_setr_ps (s2[0], s2[1], 0.0f, 0.0f) };
    }

    void storeStereo (const Stereo& st) noexcept
    {
        alignas (16) float a[4], b[4];
        _mm_store_ps (a, st.a);
        _mm_store_ps (b, st.b);
        s1[0] = a[0];
        s1[1] = a[1];
        s2[0] = b[0];
        s2[1] = b[1];
    }

    __m128 lowpass (Stereo& st, __m128 x) const noexcept
    {
        __m128 lp;
        tick (st, x, lp);
        return lp;
    }

    __m128 highpass (Stereo& st, __m128 x) const noexcept
    {
        __m128 lp;
        return tick (st, x, lp);
    }

private:
    __m128 tick (Stereo& st, __m128 x, __m128& lp) const noexcept
    {
        const __m128 gv = _mm_set1_ps (g);
        const __m128 hp = _mm_mul_ps (_mm_set1_ps (h), _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (st.a, _mm_set1_ps (gr))), st.b));
        const __m128 hpg = _mm_mul_ps (hp, gv);
        const __m128 bp = _mm_add_ps (hpg, st.a);
        st.a = _mm_add_ps (hpg, bp);
        const __m128 bpg = _mm_mul_ps (bp, gv);
        lp = _mm_add_ps (bpg, st.b);
        st.b = _mm_add_ps (bpg, lp);
        return hp;
    }

    // Advances one channel's state; returns the high-pass output and stores the low-pass one.
    float tick (int channel, float x, float& lp) noexcept
    {
        float& a = s1[channel];
        float& b = s2[channel];
        const float hp = h * (x - a * gr - b);
        const float bp = hp * g + a;
        a = hp * g + bp;
        lp = bp * g + b;
        b = bp * g + lp;
        return hp;
    }

    float g = 0.0f, h = 1.0f, r2 = 1.0f, gr = 1.0f;
    float s1[2] {}, s2[2] {};
};
} // namespace Relay
