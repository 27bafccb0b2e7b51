/*
 * Runs ms20Tick's two sections for two channels in one SSE vector, with the high-pass working a
 * sample behind the low-pass. ms20RunPair packs both Ms20States into three vectors and picks how
 * much saturation selection the block needs. It then dispatches to run, which passes each step's
 * low-pass outputs to the high-pass lanes of the next step. stepFor builds each step's paired
 * coefficients, and tick does one step.
 */
#include "modules/filter/Ms20Engine.h"

#include <emmintrin.h>

namespace Sweep
{
namespace
{
struct Step
{
    // Each field holds the low-pass value in lanes 0 and 1 and the high-pass value in lanes 2 and
    // 3. saturate is all-ones where dm exceeds 0.03, ms20Tick's threshold.
    __m128 g, twoG, k, alpha, beta, inv, dm, invDm, saturate;
};

struct Lanes
{
    __m128 u, f, s;   // the section's input one-pole, first and second integrators
};

inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// Low-pass lanes take sample j's coefficients, high-pass lanes sample j - 1's.
inline Step stepFor (const Ms20Coefficients& lp, const Ms20Coefficients& hp) noexcept
{
    const float olp = 1.0f - lp.g1, ohp = 1.0f - hp.g2;
    auto pair = [] (float a, float b) { return _mm_setr_ps (a, a, b, b); };
    Step st;
    st.g = pair (lp.g1, hp.g2);
    // 2·G is exact, and so (in the normal range) is 2·(G·u) = (2·G)·u: one multiplication less in
    // the loop's longest chain, same bits.
    st.twoG = _mm_add_ps (st.g, st.g);
    // With k negated, alpha = G2·(1 − G2) and beta = 1 − G2 turn term on the high-pass lanes into
    // k·(o2·s5 − G2·o2·s4), as in ms20Tick.
    st.k = pair (lp.k, -hp.k);
    st.alpha = pair (olp * olp, hp.g2 * ohp);
    st.beta = pair (olp, ohp);
    st.inv = pair (lp.inv1, hp.inv2);
    st.dm = pair (lp.dm, hp.dm);
    st.invDm = pair (lp.invDm, hp.invDm);
    st.saturate = _mm_cmpgt_ps (st.dm, _mm_set1_ps (0.03f));
    return st;
}

// Saturating: 0 never, 1 in the lanes whose drive asks for it, 2 in every lane (no selection).
template <int Saturating>
inline __m128 tick (__m128 in, const Step& c, Lanes& s) noexcept
{
    const __m128 lowLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    const __m128 v = _mm_mul_ps (c.g, _mm_sub_ps (in, s.u));
    const __m128 l = _mm_add_ps (s.u, v);
    s.u = _mm_add_ps (l, v);
    // The low lanes take the one-pole's low-pass l, and the high lanes take in − l, ms20Tick's h1.
    const __m128 L = select (lowLanes, l, _mm_sub_ps (in, l));
    const __m128 term = _mm_sub_ps (_mm_mul_ps (c.alpha, s.f), _mm_mul_ps (c.beta, s.s));
    __m128 y = _mm_sub_ps (_mm_mul_ps (_mm_add_ps (L, _mm_mul_ps (c.k, term)), c.inv), L);
    if constexpr (Saturating == 1)
        y = select (c.saturate, fastTanhScaled4 (_mm_mul_ps (y, c.dm), c.invDm), y);
    else if constexpr (Saturating == 2)
        y = fastTanhScaled4 (_mm_mul_ps (y, c.dm), c.invDm);
    const __m128 z = _mm_add_ps (L, y);
    const __m128 d = _mm_mul_ps (c.g, _mm_sub_ps (z, s.f));
    const __m128 m = _mm_add_ps (s.f, d);
    s.f = _mm_add_ps (m, d);
    // w is ms20Tick's a in the low lanes and its out in the high lanes.
    const __m128 w = select (lowLanes, m, _mm_sub_ps (z, m));
    s.s = _mm_add_ps (s.s, _mm_mul_ps (c.twoG, _mm_sub_ps (w, s.s)));
    return w;
}

inline void keep (__m128 mask, const Lanes& old, Lanes& s) noexcept
{
    s.u = select (mask, old.u, s.u);
    s.f = select (mask, old.f, s.f);
    s.s = select (mask, old.s, s.s);
}

template <bool Moving, int Saturating>
void run (const Ms20Coefficients* co, const float* x0, const float* x1, float* y0, float* y1, Lanes& s, int n) noexcept
{
    const __m128 lowLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    const __m128 highLanes = _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0));
    auto input = [] (const float* a, const float* b, int j, __m128 previous)
    {
        return _mm_movelh_ps (_mm_unpacklo_ps (_mm_load_ss (a + j), _mm_load_ss (b + j)), previous);
    };
    auto emit = [y0, y1] (int i, __m128 w)
    {
        const __m128 high = _mm_movehl_ps (w, w);
        _mm_store_ss (y0 + i, high);
        _mm_store_ss (y1 + i, _mm_shuffle_ps (high, high, 0x55));
    };

    const Step fixed = stepFor (co[0], co[0]);
    Lanes old = s;
    // The first step has no earlier low-pass output, so the high lanes run on zeros and are then
    // restored.
    __m128 w = tick<Saturating> (input (x0, x1, 0, _mm_setzero_ps()), fixed, s);
    keep (highLanes, old, s);
    for (int j = 1; j < n; ++j)
    {
        // movelh places the previous step's low-pass outputs (sample j − 1) in the high lanes.
        const __m128 in = input (x0, x1, j, w);
        if constexpr (Moving)
            w = tick<Saturating> (in, stepFor (co[j], co[j - 1]), s);
        else
            w = tick<Saturating> (in, fixed, s);
        emit (j - 1, w);
    }
    old = s;
    // The closing step feeds sample n − 1 to the high lanes and then restores the low lanes, which
    // have no sample n.
    w = tick<Saturating> (_mm_movelh_ps (_mm_setzero_ps(), w), Moving ? stepFor (co[n - 1], co[n - 1]) : fixed, s);
    keep (lowLanes, old, s);
    emit (n - 1, w);
}
} // namespace

void ms20RunPair (const Ms20Coefficients* co, bool moving, const float* x0, const float* x1, float* y0, float* y1,
                  Ms20State& s0, Ms20State& s1, int n) noexcept
{
    Lanes s;
    s.u = _mm_setr_ps (s0.s0, s1.s0, s0.s3, s1.s3);
    s.f = _mm_setr_ps (s0.s1, s1.s1, s0.s4, s1.s4);
    s.s = _mm_setr_ps (s0.s2, s1.s2, s0.s5, s1.s5);

    // Example: a moving block with n = 64 and 10 rows above 0.03 gives form 1. A fixed block
    // counts only row 0, so it is form 0 or 2.
    int saturating = 0;
    for (int i = 0; i < (moving ? n : 1); ++i)
        saturating += co[i].dm > 0.03f ? 1 : 0;
    const int form = saturating == 0 ? 0 : saturating == (moving ? n : 1) ? 2 : 1;

    if (moving)
    {
        if (form == 0) run<true, 0> (co, x0, x1, y0, y1, s, n);
        else if (form == 1) run<true, 1> (co, x0, x1, y0, y1, s, n);
        else run<true, 2> (co, x0, x1, y0, y1, s, n);
    }
    else
    {
        if (form == 0) run<false, 0> (co, x0, x1, y0, y1, s, n);
        else run<false, 2> (co, x0, x1, y0, y1, s, n);
    }

    alignas (16) float u[4], f[4], sc[4];
    _mm_store_ps (u, s.u);
    _mm_store_ps (f, s.f);
    _mm_store_ps (sc, s.s);
    s0 = { u[0], f[0], sc[0], u[2], f[2], sc[2] };
    s1 = { u[1], f[1], sc[1], u[3], f[3], sc[3] };
}
} // namespace Sweep
