#pragma once

#include "modules/eq/SectionCascade.h"
#include "modules/eq/LaneOps.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

// The stereo sample loop of the EQ: every section of every active band over one stretch of audio,
// with left and right (or mid and side) in two lanes and two sections side by side in one SSE2
// register.
//
// A section is a recursion that waits on itself every sample, and in a cascade each section also
// waits for the one before it. Run as a wavefront, section j works on sample i - j while section
// j - 1 works on sample i - j + 1: within one step no section waits for another, so the processor
// overlaps them all and two of them share each instruction. Every section still sees its input
// samples in order and computes exactly what SectionCascade.h computes (the same products and sums
// in the same order, no fused multiply-add), so the output does not move by a bit. The wavefront
// is filled and drained inside the stretch: nothing is delayed.
namespace Sculpt
{
template <typename Section>
class StereoCascade
{
public:
    static constexpr int maxBands = 8;
    static constexpr int maxSections = 4 * maxBands;

    void clear() noexcept { numBands = numSections = 0; }

    // Chosen once when the EQ is prepared (SimdDispatch): with AVX2 four sections share one
    // register instead of two. The same products and sums either way, no fused multiply-add.
    void setWide (bool useWide) noexcept { wide = useWide; }

    // Appends a band of `count` sections on `lane`. Lanes that filter one signal (mid, side, left,
    // right) leave the other lane exactly as it was.
    void add (Section* sections, int count, int lane) noexcept
    {
        if (numBands >= maxBands || count <= 0 || numSections + count > maxSections)
            return;
        auto& b = bands[numBands++];
        b.sections = sections;
        b.first = numSections;
        b.count = count;
        b.slot0 = lane != sideLane && lane != rightLane;
        b.slot1 = lane != midLane && lane != leftLane;
        b.midSide = lane == midLane || lane == sideLane;
        numSections += count;
    }

    // Runs every band added over `count` samples of both channels and keeps the running state
    // in the bands' sections (only the slots their lanes use).
    void runAndStore (float* l, float* r, int count) noexcept
    {
        if (numBands == 0 || count <= 0)
            return;
#if defined(__x86_64__)
        if (wide && (numSections + 3) / 4 <= maxQuads)
        {
            layOutWide();
            switch (numQuads)
            {
                case 1: runWide<1> (l, r, count); break;
                case 2: runWide<2> (l, r, count); break;
                case 3: runWide<3> (l, r, count); break;
                default: runWide<4> (l, r, count); break;
            }
            storeWide();
            return;
        }
#endif
        layOut();
        switch (numPairs)
        {
            case 1: runFixed<1> (l, r, count); break;
            case 2: runFixed<2> (l, r, count); break;
            case 3: runFixed<3> (l, r, count); break;
            case 4: runFixed<4> (l, r, count); break;
            case 5: runFixed<5> (l, r, count); break;
            case 6: runFixed<6> (l, r, count); break;
            case 7: runFixed<7> (l, r, count); break;
            case 8: runFixed<8> (l, r, count); break;
            default:
                for (int i = 0; i < count + numPairs * 2 - 1; ++i)
                {
                    const bool steady = i >= numPairs * 2 - 1 && i < count;
                    if (steady)
                        step<false> (l, r, i, count);
                    else
                        step<true> (l, r, i, count);
                }
                break;
        }
        store();
    }

private:
    struct Pair
    {
        __m128 b0, b1, b2, a1, a2, s1, s2;
        __m128 keep;    // lanes the sections filter; the others pass their input on untouched
        __m128 toMs;    // halves whose input is left/right and must become mid/side first
        __m128 fromMs;  // halves whose output is mid/side and must return to left/right
        bool partial, anyToMs, anyFromMs;
    };

    struct Band
    {
        Section* sections;
        int first, count;
        bool slot0, slot1, midSide;
    };

    static constexpr auto laneMask = LaneOps::laneMask;
    static constexpr auto select = LaneOps::select;
    static constexpr auto sumAndDifference = LaneOps::sumAndDifference;

    // Packs the sections in pairs, with their coefficients, state and lane handling.
    void layOut() noexcept
    {
        float c[5][maxSections + 1], s1[2][maxSections + 1], s2[2][maxSections + 1];
        bool use0[maxSections + 1], use1[maxSections + 1], pre[maxSections + 1], post[maxSections + 1];
        int j = 0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& band = bands[b];
            for (int k = 0; k < band.count; ++k, ++j)
            {
                const auto& s = band.sections[k];
                c[0][j] = s.b0;
                c[1][j] = s.b1;
                c[2][j] = s.b2;
                c[3][j] = s.a1;
                c[4][j] = s.a2;
                use0[j] = band.slot0;
                use1[j] = band.slot1;
                s1[0][j] = band.slot0 ? s.s1[0] : 0.0f;
                s1[1][j] = band.slot1 ? s.s1[1] : 0.0f;
                s2[0][j] = band.slot0 ? s.s2[0] : 0.0f;
                s2[1][j] = band.slot1 ? s.s2[1] : 0.0f;
                pre[j] = band.midSide && k == 0;
                post[j] = band.midSide && k == band.count - 1;
            }
        }
        if (j % 2 != 0)
        {
            // An odd count is padded with a section that passes everything through.
            for (auto& row : c)
                row[j] = 0.0f;
            s1[0][j] = s1[1][j] = s2[0][j] = s2[1][j] = 0.0f;
            use0[j] = use1[j] = pre[j] = post[j] = false;
            ++j;
        }
        numPairs = j / 2;
        for (int p = 0; p < numPairs; ++p)
        {
            const int a = 2 * p, b = a + 1;
            auto& q = pairs[p];
            auto lanes = [&] (const float* row) { return _mm_setr_ps (row[a], row[a], row[b], row[b]); };
            q.b0 = lanes (c[0]);
            q.b1 = lanes (c[1]);
            q.b2 = lanes (c[2]);
            q.a1 = lanes (c[3]);
            q.a2 = lanes (c[4]);
            q.s1 = _mm_setr_ps (s1[0][a], s1[1][a], s1[0][b], s1[1][b]);
            q.s2 = _mm_setr_ps (s2[0][a], s2[1][a], s2[0][b], s2[1][b]);
            q.keep = laneMask (use0[a], use1[a], use0[b], use1[b]);
            q.partial = ! (use0[a] && use1[a] && use0[b] && use1[b]);
            q.toMs = laneMask (pre[a], pre[a], pre[b], pre[b]);
            q.fromMs = laneMask (post[a], post[a], post[b], post[b]);
            q.anyToMs = pre[a] || pre[b];
            q.anyFromMs = post[a] || post[b];
            outputs[p] = _mm_setzero_ps();
        }
    }

    // One step of the wavefront: section j takes sample i - j. While the wavefront fills and
    // drains (Ramp), sections outside the stretch keep their state.
    template <bool Ramp>
    void step (float* l, float* r, int i, int count) noexcept
    {
        const __m128 half = _mm_set1_ps (0.5f);
        // The newest input sample waits in the upper half of the vector in front of pair 0.
        __m128 feed = _mm_setzero_ps();
        if (! Ramp || i < count)
            feed = _mm_movelh_ps (feed, _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));

        // Last pair first, so each pair still reads the previous step's output of the one before.
        for (int p = numPairs - 1; p >= 0; --p)
        {
            auto& q = pairs[p];
            const __m128 before = p > 0 ? outputs[p - 1] : feed;
            __m128 u = _mm_shuffle_ps (before, outputs[p], _MM_SHUFFLE (1, 0, 3, 2));
            if (q.anyToMs)
                u = select (q.toMs, _mm_mul_ps (sumAndDifference (u), half), u);
            const __m128 out = _mm_add_ps (_mm_mul_ps (q.b0, u), q.s1);
            __m128 s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (q.b1, u), _mm_mul_ps (q.a1, out)), q.s2);
            __m128 s2 = _mm_sub_ps (_mm_mul_ps (q.b2, u), _mm_mul_ps (q.a2, out));
            __m128 y = out;
            if (q.partial)
            {
                y = select (q.keep, out, u);
                s1 = _mm_and_ps (q.keep, s1);
                s2 = _mm_and_ps (q.keep, s2);
            }
            if constexpr (Ramp)
            {
                const int j = 2 * p;
                const bool activeA = i - j >= 0 && i - j < count;
                const bool activeB = i - j - 1 >= 0 && i - j - 1 < count;
                const __m128 active = laneMask (activeA, activeA, activeB, activeB);
                s1 = select (active, s1, q.s1);
                s2 = select (active, s2, q.s2);
            }
            q.s1 = s1;
            q.s2 = s2;
            if (q.anyFromMs)
                y = select (q.fromMs, sumAndDifference (y), y);
            outputs[p] = y;
        }

        const int n = i - (numPairs * 2 - 1);
        if (! Ramp || (n >= 0 && n < count))
        {
            const __m128 last = outputs[numPairs - 1];
            _mm_store_ss (l + n, _mm_shuffle_ps (last, last, _MM_SHUFFLE (2, 2, 2, 2)));
            _mm_store_ss (r + n, _mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
        }
    }

    // The same wavefront as step() for a known number of pairs, with every pair's coefficients,
    // state and last output in locals: the sample stores could otherwise alias the members and
    // force the whole state through memory on every step.
    template <int P>
    void runFixed (float* l, float* r, int count) noexcept
    {
        Pair q[P];
        __m128 outs[P];
        for (int p = 0; p < P; ++p)
        {
            q[p] = pairs[p];
            outs[p] = _mm_setzero_ps();
        }
        const __m128 half = _mm_set1_ps (0.5f);
        constexpr int fill = P * 2 - 1;
        auto stepFixed = [&] (int i, auto rampTag)
        {
            constexpr bool Ramp = decltype (rampTag)::value;
            __m128 feed = _mm_setzero_ps();
            if (! Ramp || i < count)
                feed = _mm_movelh_ps (feed, _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
#pragma GCC unroll 16
            for (int p = P - 1; p >= 0; --p)
            {
                const __m128 before = p > 0 ? outs[p - 1] : feed;
                __m128 u = _mm_shuffle_ps (before, outs[p], _MM_SHUFFLE (1, 0, 3, 2));
                if (q[p].anyToMs)
                    u = select (q[p].toMs, _mm_mul_ps (sumAndDifference (u), half), u);
                const __m128 out = _mm_add_ps (_mm_mul_ps (q[p].b0, u), q[p].s1);
                __m128 s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (q[p].b1, u), _mm_mul_ps (q[p].a1, out)), q[p].s2);
                __m128 s2 = _mm_sub_ps (_mm_mul_ps (q[p].b2, u), _mm_mul_ps (q[p].a2, out));
                __m128 y = out;
                if (q[p].partial)
                {
                    y = select (q[p].keep, out, u);
                    s1 = _mm_and_ps (q[p].keep, s1);
                    s2 = _mm_and_ps (q[p].keep, s2);
                }
                if constexpr (Ramp)
                {
                    const int j = 2 * p;
                    const bool activeA = i - j >= 0 && i - j < count;
                    const bool activeB = i - j - 1 >= 0 && i - j - 1 < count;
                    const __m128 active = laneMask (activeA, activeA, activeB, activeB);
                    s1 = select (active, s1, q[p].s1);
                    s2 = select (active, s2, q[p].s2);
                }
                q[p].s1 = s1;
                q[p].s2 = s2;
                if (q[p].anyFromMs)
                    y = select (q[p].fromMs, sumAndDifference (y), y);
                outs[p] = y;
            }
            const int n = i - fill;
            if (! Ramp || (n >= 0 && n < count))
            {
                const __m128 last = outs[P - 1];
                _mm_store_ss (l + n, _mm_shuffle_ps (last, last, _MM_SHUFFLE (2, 2, 2, 2)));
                _mm_store_ss (r + n, _mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        };
        const int steadyEnd = count;
        int i = 0;
        for (; i < std::min (fill, count + fill); ++i)
            stepFixed (i, std::true_type {});
        for (; i < steadyEnd; ++i)
            stepFixed (i, std::false_type {});
        for (; i < count + fill; ++i)
            stepFixed (i, std::true_type {});
        for (int p = 0; p < P; ++p)
        {
            pairs[p].s1 = q[p].s1;
            pairs[p].s2 = q[p].s2;
        }
    }

    void store() const noexcept
    {
        int j = 0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& band = bands[b];
            for (int k = 0; k < band.count; ++k, ++j)
            {
                alignas (16) float s1[4], s2[4];
                _mm_store_ps (s1, pairs[j / 2].s1);
                _mm_store_ps (s2, pairs[j / 2].s2);
                const int o = 2 * (j % 2);
                if (band.slot0)
                {
                    band.sections[k].s1[0] = s1[o];
                    band.sections[k].s2[0] = s2[o];
                }
                if (band.slot1)
                {
                    band.sections[k].s1[1] = s1[o + 1];
                    band.sections[k].s2[1] = s2[o + 1];
                }
            }
        }
    }

#if defined(__x86_64__)
    // Sections in fours for the AVX form: section 4q + m's left and right in elements 2m, 2m + 1
    // of quad q. Padded with sections that pass everything through.
    struct Quad
    {
        alignas (32) float b0[8], b1[8], b2[8], a1[8], a2[8], s1[8], s2[8];
        alignas (32) std::int32_t keep[8], toMs[8], fromMs[8];
        bool partial, anyToMs, anyFromMs;
    };

    void layOutWide() noexcept
    {
        int j = 0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& band = bands[b];
            for (int k = 0; k < band.count; ++k, ++j)
            {
                auto& q = quads[j / 4];
                const int e = 2 * (j % 4);
                const auto& sec = band.sections[k];
                for (int h = 0; h < 2; ++h)
                {
                    const bool use = h == 0 ? band.slot0 : band.slot1;
                    q.b0[e + h] = sec.b0;
                    q.b1[e + h] = sec.b1;
                    q.b2[e + h] = sec.b2;
                    q.a1[e + h] = sec.a1;
                    q.a2[e + h] = sec.a2;
                    q.s1[e + h] = use ? sec.s1[h] : 0.0f;
                    q.s2[e + h] = use ? sec.s2[h] : 0.0f;
                    q.keep[e + h] = use ? -1 : 0;
                    q.toMs[e + h] = band.midSide && k == 0 ? -1 : 0;
                    q.fromMs[e + h] = band.midSide && k == band.count - 1 ? -1 : 0;
                }
            }
        }
        for (; j % 4 != 0; ++j)
        {
            auto& q = quads[j / 4];
            const int e = 2 * (j % 4);
            for (int h = 0; h < 2; ++h)
            {
                q.b0[e + h] = q.b1[e + h] = q.b2[e + h] = q.a1[e + h] = q.a2[e + h] = 0.0f;
                q.s1[e + h] = q.s2[e + h] = 0.0f;
                q.keep[e + h] = q.toMs[e + h] = q.fromMs[e + h] = 0;
            }
        }
        numQuads = j / 4;
        for (int p = 0; p < numQuads; ++p)
        {
            auto& q = quads[p];
            q.partial = q.anyToMs = q.anyFromMs = false;
            for (int e = 0; e < 8; ++e)
            {
                q.partial = q.partial || q.keep[e] == 0;
                q.anyToMs = q.anyToMs || q.toMs[e] != 0;
                q.anyFromMs = q.anyFromMs || q.fromMs[e] != 0;
            }
        }
    }

    // The wavefront of step(), four sections to a register. Only AVX is used (no FMA), so every
    // lane rounds exactly as the SSE2 form does.
    template <int Q>
    __attribute__ ((target ("avx2"))) void runWide (float* l, float* r, int count) noexcept
    {
        __m256 b0[Q], b1[Q], b2[Q], a1[Q], a2[Q], s1[Q], s2[Q], keep[Q], toMs[Q], fromMs[Q], outs[Q];
        bool partial[Q], anyToMs[Q], anyFromMs[Q];
        for (int p = 0; p < Q; ++p)
        {
            const auto& q = quads[p];
            b0[p] = _mm256_load_ps (q.b0);
            b1[p] = _mm256_load_ps (q.b1);
            b2[p] = _mm256_load_ps (q.b2);
            a1[p] = _mm256_load_ps (q.a1);
            a2[p] = _mm256_load_ps (q.a2);
            s1[p] = _mm256_load_ps (q.s1);
            s2[p] = _mm256_load_ps (q.s2);
            keep[p] = _mm256_castsi256_ps (_mm256_load_si256 ((const __m256i*) q.keep));
            toMs[p] = _mm256_castsi256_ps (_mm256_load_si256 ((const __m256i*) q.toMs));
            fromMs[p] = _mm256_castsi256_ps (_mm256_load_si256 ((const __m256i*) q.fromMs));
            partial[p] = q.partial;
            anyToMs[p] = q.anyToMs;
            anyFromMs[p] = q.anyFromMs;
            outs[p] = _mm256_setzero_ps();
        }
        const __m256 half = _mm256_set1_ps (0.5f);
        const __m256 negateOdd = _mm256_castsi256_ps (_mm256_setr_epi32 (0, (int) 0x80000000u, 0, (int) 0x80000000u, 0,
                                                                         (int) 0x80000000u, 0, (int) 0x80000000u));
        const auto select = [] (__m256 mask, __m256 a, __m256 b)
            __attribute__ ((target ("avx2"))) { return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b)); };
        const auto sumAndDifference = [negateOdd] (__m256 v) __attribute__ ((target ("avx2")))
        {
            const __m256 first = _mm256_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
            const __m256 second = _mm256_xor_ps (_mm256_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)), negateOdd);
            return _mm256_add_ps (first, second);
        };
        constexpr int fill = 4 * Q - 1;
        for (int i = 0; i < count + fill; ++i)
        {
            const bool ramp = i < fill || i >= count;
            __m256 feed = _mm256_setzero_ps();
            if (i < count)
            {
                const __m128 lr = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
                feed = _mm256_insertf128_ps (feed, _mm_movelh_ps (_mm_setzero_ps(), lr), 1);
            }
#pragma GCC unroll 8
            for (int p = Q - 1; p >= 0; --p)
            {
                const __m256 before = p > 0 ? outs[p - 1] : feed;
                const __m256 shifted = _mm256_permute2f128_ps (before, outs[p], 0x21);
                __m256 u = _mm256_castpd_ps (_mm256_shuffle_pd (_mm256_castps_pd (shifted), _mm256_castps_pd (outs[p]), 0x5));
                if (anyToMs[p])
                    u = select (toMs[p], _mm256_mul_ps (sumAndDifference (u), half), u);
                const __m256 out = _mm256_add_ps (_mm256_mul_ps (b0[p], u), s1[p]);
                __m256 n1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[p], u), _mm256_mul_ps (a1[p], out)), s2[p]);
                __m256 n2 = _mm256_sub_ps (_mm256_mul_ps (b2[p], u), _mm256_mul_ps (a2[p], out));
                __m256 y = out;
                if (partial[p])
                {
                    y = select (keep[p], out, u);
                    n1 = _mm256_and_ps (keep[p], n1);
                    n2 = _mm256_and_ps (keep[p], n2);
                }
                if (ramp)
                {
                    const int j = 4 * p;
                    const auto on = [&] (int m) { return i - j - m >= 0 && i - j - m < count ? -1 : 0; };
                    const __m256 active = _mm256_castsi256_ps (
                        _mm256_setr_epi32 (on (0), on (0), on (1), on (1), on (2), on (2), on (3), on (3)));
                    n1 = select (active, n1, s1[p]);
                    n2 = select (active, n2, s2[p]);
                }
                s1[p] = n1;
                s2[p] = n2;
                if (anyFromMs[p])
                    y = select (fromMs[p], sumAndDifference (y), y);
                outs[p] = y;
            }
            const int n = i - fill;
            if (n >= 0 && n < count)
            {
                const __m128 top = _mm256_extractf128_ps (outs[Q - 1], 1);
                _mm_store_ss (l + n, _mm_shuffle_ps (top, top, _MM_SHUFFLE (2, 2, 2, 2)));
                _mm_store_ss (r + n, _mm_shuffle_ps (top, top, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        }
        for (int p = 0; p < Q; ++p)
        {
            _mm256_store_ps (quads[p].s1, s1[p]);
            _mm256_store_ps (quads[p].s2, s2[p]);
        }
    }

    void storeWide() const noexcept
    {
        int j = 0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& band = bands[b];
            for (int k = 0; k < band.count; ++k, ++j)
            {
                const auto& q = quads[j / 4];
                const int e = 2 * (j % 4);
                if (band.slot0)
                {
                    band.sections[k].s1[0] = q.s1[e];
                    band.sections[k].s2[0] = q.s2[e];
                }
                if (band.slot1)
                {
                    band.sections[k].s1[1] = q.s1[e + 1];
                    band.sections[k].s2[1] = q.s2[e + 1];
                }
            }
        }
    }

    static constexpr int maxQuads = 4;
    Quad quads[maxQuads] {};
    int numQuads = 0;
#endif
    bool wide = false;

    Pair pairs[maxSections / 2 + 1];
    __m128 outputs[maxSections / 2 + 1];
    Band bands[maxBands];
    int numBands = 0, numSections = 0, numPairs = 0;
};
} // namespace Sculpt
