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
            case 9: runFixed<9> (l, r, count); break;
            case 10: runFixed<10> (l, r, count); break;
            case 11: runFixed<11> (l, r, count); break;
            case 12: runFixed<12> (l, r, count); break;
            case 13: runFixed<13> (l, r, count); break;
            case 14: runFixed<14> (l, r, count); break;
            case 15: runFixed<15> (l, r, count); break;
            default: runFixed<16> (l, r, count); break;
        }
        store();
    }

private:
    // A unit is two sections (SSE2) or four (AVX2) side by side, each with its left and right (or
    // mid and side) in two neighbouring lanes. Lanes a band does not filter pass their input on
    // (keep), and the first and last section of a mid or side band turn left/right into mid/side
    // and back. The conversions are written as products with per-lane constants and the lane pair
    // swapped, so one form serves every lane without branches:
    //   to mid/side:   u' = A u + B (swap(u) & to)     A = (0.5, -0.5), B = 0.5 on converting lanes,
    //                                                   A = 1, B = 0 elsewhere
    //   back:          y' = C y + (swap(y) & from)     C = (1, -1) on converting lanes, 1 elsewhere
    // Halving a normal number is exact, so 0.5 L + 0.5 R is (L + R) / 2 to the bit and -y_s + y_m is
    // y_m - y_s: the SSE2 form rounds exactly as the bands run one after another do. The one
    // exception is a sample below about 2.4e-38, whose half is flushed to zero under the audio
    // thread's denormal mode before it is added; nothing audible lives there. The masks keep a
    // non-finite sample on one side out of a lane that never reads it.
    static constexpr auto laneMask = LaneOps::laneMask;
    static constexpr auto select = LaneOps::select;

    struct Band
    {
        Section* sections;
        int first, count;
        bool slot0, slot1, midSide;
    };

    // The per-lane description of section j (lane h: 0 left/mid, 1 right/side).
    struct LaneSetup
    {
        float b0, b1, b2, a1, a2, s1, s2;
        bool keep, to, from;
        float toA, fromC;
    };

    // Padding: passes everything through.
    static LaneSetup paddingSetup() noexcept
    {
        LaneSetup e {};
        e.toA = e.fromC = 1.0f;
        return e;
    }

    // Section k of `band` on lane h.
    static LaneSetup laneSetup (const Band& band, int k, int h) noexcept
    {
        LaneSetup e {};
        {
            const auto& sec = band.sections[k];
            const bool use = h == 0 ? band.slot0 : band.slot1;
            e.b0 = sec.b0;
            e.b1 = sec.b1;
            e.b2 = sec.b2;
            e.a1 = sec.a1;
            e.a2 = sec.a2;
            e.s1 = use ? sec.s1[h] : 0.0f;
            e.s2 = use ? sec.s2[h] : 0.0f;
            e.keep = use;
            e.to = band.midSide && k == 0;
            e.from = band.midSide && k == band.count - 1;
            e.toA = e.to ? (h == 0 ? 0.5f : -0.5f) : 1.0f;
            e.fromC = e.from && h == 1 ? -1.0f : 1.0f;
        }
        return e;
    }

    template <std::size_t N>
    struct Unit
    {
        alignas (32) float b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N], toA[N], toB[N], fromC[N];
        alignas (32) std::int32_t keep[N], to[N], from[N];
        bool partial, anyTo, anyFrom;
        // plain: no lane converts or passes through; full: all three happen (a bell on mid or side)
        bool plain, full;

        void set (int e, const LaneSetup& l) noexcept
        {
            b0[e] = l.b0;
            b1[e] = l.b1;
            b2[e] = l.b2;
            a1[e] = l.a1;
            a2[e] = l.a2;
            s1[e] = l.s1;
            s2[e] = l.s2;
            toA[e] = l.toA;
            toB[e] = l.to ? 0.5f : 0.0f;
            fromC[e] = l.fromC;
            keep[e] = l.keep ? -1 : 0;
            to[e] = l.to ? -1 : 0;
            from[e] = l.from ? -1 : 0;
        }

        void summarise() noexcept
        {
            partial = anyTo = anyFrom = false;
            for (std::size_t e = 0; e < N; ++e)
            {
                partial = partial || keep[e] == 0;
                anyTo = anyTo || to[e] != 0;
                anyFrom = anyFrom || from[e] != 0;
            }
            plain = ! (partial || anyTo || anyFrom);
            full = partial && anyTo && anyFrom;
        }
    };

    using Pair = Unit<4>;
    static constexpr int plainPair = 0, fullPair = 1, otherPair = 2;

    // Section j sits in unit j / m (m sections to a unit), lanes 2 (j % m) and up: one walk
    // through the bands lays every unit out, another stores their state back.
    template <std::size_t N>
    int layOutUnits (Unit<N>* units) noexcept
    {
        constexpr int m = (int) N / 2;
        const int numUnits = (numSections + m - 1) / m;
        int j = 0;
        for (int b = 0; b < numBands; ++b)
            for (int k = 0; k < bands[b].count; ++k, ++j)
                for (int h = 0; h < 2; ++h)
                    units[j / m].set (2 * (j % m) + h, laneSetup (bands[b], k, h));
        for (; j < m * numUnits; ++j)
            for (int h = 0; h < 2; ++h)
                units[j / m].set (2 * (j % m) + h, paddingSetup());
        for (int p = 0; p < numUnits; ++p)
            units[p].summarise();
        return numUnits;
    }

    template <std::size_t N>
    void storeUnits (const Unit<N>* units) const noexcept
    {
        constexpr int m = (int) N / 2;
        int j = 0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& band = bands[b];
            for (int k = 0; k < band.count; ++k, ++j)
            {
                const auto& q = units[j / m];
                const int e = 2 * (j % m);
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

    void layOut() noexcept { numPairs = layOutUnits (pairs); }
    void store() const noexcept { storeUnits (pairs); }

    // The wavefront, section j on sample i - j, with a known number of pairs and everything in
    // locals: the sample stores could otherwise alias the members and force the state through
    // memory on every step. SSE2 only, no fused multiply-add: the same bits as the bands run one
    // after another.
    template <int P>
    void runFixed (float* l, float* r, int count) noexcept
    {
        __m128 b0[(std::size_t) P], b1[(std::size_t) P], b2[(std::size_t) P], a1[(std::size_t) P], a2[(std::size_t) P],
            s1[(std::size_t) P], s2[(std::size_t) P], outs[(std::size_t) P];
        for (int p = 0; p < P; ++p)
        {
            const auto& q = pairs[p];
            b0[p] = _mm_load_ps (q.b0);
            b1[p] = _mm_load_ps (q.b1);
            b2[p] = _mm_load_ps (q.b2);
            a1[p] = _mm_load_ps (q.a1);
            a2[p] = _mm_load_ps (q.a2);
            s1[p] = _mm_load_ps (q.s1);
            s2[p] = _mm_load_ps (q.s2);
            outs[p] = _mm_setzero_ps();
        }
        constexpr int fill = P * 2 - 1;
        __m128 feed = _mm_setzero_ps();
        // Pair p's step; Kind says which of the conversions and pass-throughs it needs, known
        // when the pair is plain or full, read from the pair otherwise.
        auto pairStep = [&] (int p, int i, __m128 before, auto rampTag, auto kindTag) __attribute__ ((always_inline))
        {
            constexpr bool Ramp = decltype (rampTag)::value;
            constexpr int Kind = decltype (kindTag)::value;
            const auto& q = pairs[p];
            const bool doTo = Kind == fullPair || (Kind == otherPair && q.anyTo);
            const bool doPartial = Kind == fullPair || (Kind == otherPair && q.partial);
            const bool doFrom = Kind == fullPair || (Kind == otherPair && q.anyFrom);
            // The input comes to the first pair in lanes 0 and 1, every later one takes lanes 2
            // and 3 of the pair before it.
            __m128 u = p > 0 ? _mm_shuffle_ps (before, outs[p], _MM_SHUFFLE (1, 0, 3, 2))
                             : _mm_shuffle_ps (before, outs[p], _MM_SHUFFLE (1, 0, 1, 0));
            if (Kind != plainPair && doTo)
            {
                const __m128 other = _mm_and_ps (_mm_shuffle_ps (u, u, _MM_SHUFFLE (2, 3, 0, 1)), _mm_load_ps ((const float*) q.to));
                u = _mm_add_ps (_mm_mul_ps (_mm_load_ps (q.toA), u), _mm_mul_ps (_mm_load_ps (q.toB), other));
            }
            const __m128 out = _mm_add_ps (_mm_mul_ps (b0[p], u), s1[p]);
            __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[p], u), _mm_mul_ps (a1[p], out)), s2[p]);
            __m128 n2 = _mm_sub_ps (_mm_mul_ps (b2[p], u), _mm_mul_ps (a2[p], out));
            __m128 y = out;
            if (Kind != plainPair && doPartial)
            {
                const __m128 keep = _mm_load_ps ((const float*) q.keep);
                y = select (keep, out, u);
                n1 = _mm_and_ps (keep, n1);
                n2 = _mm_and_ps (keep, n2);
            }
            if constexpr (Ramp)
            {
                const int j = 2 * p;
                const bool activeA = i - j >= 0 && i - j < count;
                const bool activeB = i - j - 1 >= 0 && i - j - 1 < count;
                const __m128 active = laneMask (activeA, activeA, activeB, activeB);
                n1 = select (active, n1, s1[p]);
                n2 = select (active, n2, s2[p]);
            }
            s1[p] = n1;
            s2[p] = n2;
            if (Kind != plainPair && doFrom)
            {
                const __m128 other = _mm_and_ps (_mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 3, 0, 1)), _mm_load_ps ((const float*) q.from));
                y = _mm_add_ps (_mm_mul_ps (_mm_load_ps (q.fromC), y), other);
            }
            outs[p] = y;
        };
        auto stepFixed = [&] (int i, auto rampTag) __attribute__ ((always_inline))
        {
            constexpr bool Ramp = decltype (rampTag)::value;
            feed = _mm_setzero_ps();
            if (! Ramp || i < count)
                feed = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
#pragma GCC unroll 16
            for (int p = P - 1; p >= 0; --p)
            {
                // One test per pair for the common layouts: a pair that only filters, and a
                // pair with a mid or side bell, run without testing each step on its own.
                const auto& q = pairs[p];
                if (q.plain)
                    pairStep (p, i, p > 0 ? outs[p > 0 ? p - 1 : 0] : feed, rampTag, std::integral_constant<int, plainPair> {});
                else if (q.full)
                    pairStep (p, i, p > 0 ? outs[p > 0 ? p - 1 : 0] : feed, rampTag, std::integral_constant<int, fullPair> {});
                else
                    pairStep (p, i, p > 0 ? outs[p > 0 ? p - 1 : 0] : feed, rampTag, std::integral_constant<int, otherPair> {});
            }
            const int n = i - fill;
            if (! Ramp || (n >= 0 && n < count))
            {
                const __m128i last = _mm_castps_si128 (outs[P - 1]);
                _mm_store_ss (l + n, _mm_castsi128_ps (_mm_shuffle_epi32 (last, _MM_SHUFFLE (2, 2, 2, 2))));
                _mm_store_ss (r + n, _mm_castsi128_ps (_mm_shuffle_epi32 (last, _MM_SHUFFLE (3, 3, 3, 3))));
            }
        };
        int i = 0;
        for (; i < std::min (fill, count + fill); ++i)
            stepFixed (i, std::true_type {});
        // Two steps at a time, pair by pair from the first: pair p takes steps i and i + 1 on
        // the outputs that pair p - 1 gave at steps i - 1 and i, kept before they are replaced.
        // The same steps as one at a time, in an order that tests each pair's layout once.
        for (; i + 1 < count; i += 2)
        {
            __m128 inA = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
            __m128 inB = _mm_unpacklo_ps (_mm_load_ss (l + i + 1), _mm_load_ss (r + i + 1));
            __m128 mid = inB;
#pragma GCC unroll 16
            for (int p = 0; p < P; ++p)
            {
                const auto& q = pairs[p];
                const __m128 old = outs[p];
                auto twoSteps = [&] (auto kindTag) __attribute__ ((always_inline))
                {
                    pairStep (p, i, inA, std::false_type {}, kindTag);
                    mid = outs[p];
                    pairStep (p, i + 1, inB, std::false_type {}, kindTag);
                };
                if (q.plain)
                    twoSteps (std::integral_constant<int, plainPair> {});
                else if (q.full)
                    twoSteps (std::integral_constant<int, fullPair> {});
                else
                    twoSteps (std::integral_constant<int, otherPair> {});
                inA = old;
                inB = mid;
            }
            const int n = i - fill;
            const __m128i first = _mm_castps_si128 (mid), second = _mm_castps_si128 (outs[P - 1]);
            _mm_store_ss (l + n, _mm_castsi128_ps (_mm_shuffle_epi32 (first, _MM_SHUFFLE (2, 2, 2, 2))));
            _mm_store_ss (r + n, _mm_castsi128_ps (_mm_shuffle_epi32 (first, _MM_SHUFFLE (3, 3, 3, 3))));
            _mm_store_ss (l + n + 1, _mm_castsi128_ps (_mm_shuffle_epi32 (second, _MM_SHUFFLE (2, 2, 2, 2))));
            _mm_store_ss (r + n + 1, _mm_castsi128_ps (_mm_shuffle_epi32 (second, _MM_SHUFFLE (3, 3, 3, 3))));
        }
        for (; i < count; ++i)
            stepFixed (i, std::false_type {});
        for (; i < count + fill; ++i)
            stepFixed (i, std::true_type {});
        for (int p = 0; p < P; ++p)
        {
            _mm_store_ps (pairs[p].s1, s1[p]);
            _mm_store_ps (pairs[p].s2, s2[p]);
        }
    }

#if defined(__x86_64__)
    using Quad = Unit<8>;

    void layOutWide() noexcept { numQuads = layOutUnits (quads); }

    // The wavefront of runFixed, four sections to a register. Only AVX is used (no fused
    // multiply-add, which would move the low-frequency sections' rounding noise audibly far: a
    // 60 Hz cut in single precision amplifies one rounding step to about -80 dB), so every lane
    // rounds exactly as the SSE2 form does.
    template <int Q>
    __attribute__ ((target ("avx2"))) void runWide (float* l, float* r, int count) noexcept
    {
        __m256 b0[(std::size_t) Q], b1[(std::size_t) Q], b2[(std::size_t) Q], a1[(std::size_t) Q], a2[(std::size_t) Q],
            s1[(std::size_t) Q], s2[(std::size_t) Q], outs[(std::size_t) Q];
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
            outs[p] = _mm256_setzero_ps();
        }
        constexpr int fill = 4 * Q - 1;
        auto stepWide = [&] (int i, auto rampTag) __attribute__ ((always_inline, target ("avx2")))
        {
            constexpr bool Ramp = decltype (rampTag)::value;
            __m256 feed = _mm256_setzero_ps();
            if (! Ramp || i < count)
            {
                const __m128 lr = _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
                feed = _mm256_insertf128_ps (feed, _mm_movelh_ps (_mm_setzero_ps(), lr), 1);
            }
#pragma GCC unroll 8
            for (int p = Q - 1; p >= 0; --p)
            {
                const auto& q = quads[p];
                const __m256 before = p > 0 ? outs[p - 1] : feed;
                const __m256 shifted = _mm256_permute2f128_ps (before, outs[p], 0x21);
                __m256 u = _mm256_castpd_ps (_mm256_shuffle_pd (_mm256_castps_pd (shifted), _mm256_castps_pd (outs[p]), 0x5));
                if (q.anyTo)
                {
                    const __m256 other = _mm256_and_ps (_mm256_permute_ps (u, _MM_SHUFFLE (2, 3, 0, 1)), _mm256_load_ps ((const float*) q.to));
                    u = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (q.toA), u), _mm256_mul_ps (_mm256_load_ps (q.toB), other));
                }
                const __m256 out = _mm256_add_ps (_mm256_mul_ps (b0[p], u), s1[p]);
                __m256 n1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[p], u), _mm256_mul_ps (a1[p], out)), s2[p]);
                __m256 n2 = _mm256_sub_ps (_mm256_mul_ps (b2[p], u), _mm256_mul_ps (a2[p], out));
                __m256 y = out;
                if (q.partial)
                {
                    const __m256 keep = _mm256_load_ps ((const float*) q.keep);
                    y = _mm256_blendv_ps (u, out, keep);
                    n1 = _mm256_and_ps (keep, n1);
                    n2 = _mm256_and_ps (keep, n2);
                }
                if constexpr (Ramp)
                {
                    const int j = 4 * p;
                    const auto on = [&] (int m) { return i - j - m >= 0 && i - j - m < count ? -1 : 0; };
                    const __m256 active = _mm256_castsi256_ps (
                        _mm256_setr_epi32 (on (0), on (0), on (1), on (1), on (2), on (2), on (3), on (3)));
                    n1 = _mm256_blendv_ps (s1[p], n1, active);
                    n2 = _mm256_blendv_ps (s2[p], n2, active);
                }
                s1[p] = n1;
                s2[p] = n2;
                if (q.anyFrom)
                {
                    const __m256 other = _mm256_and_ps (_mm256_permute_ps (y, _MM_SHUFFLE (2, 3, 0, 1)), _mm256_load_ps ((const float*) q.from));
                    y = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (q.fromC), y), other);
                }
                outs[p] = y;
            }
            const int n = i - fill;
            if (! Ramp || (n >= 0 && n < count))
            {
                const __m128 top = _mm256_extractf128_ps (outs[Q - 1], 1);
                _mm_store_ss (l + n, _mm_shuffle_ps (top, top, _MM_SHUFFLE (2, 2, 2, 2)));
                _mm_store_ss (r + n, _mm_shuffle_ps (top, top, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        };
        int i = 0;
        for (; i < std::min (fill, count + fill); ++i)
            stepWide (i, std::true_type {});
        for (; i < count; ++i)
            stepWide (i, std::false_type {});
        for (; i < count + fill; ++i)
            stepWide (i, std::true_type {});
        for (int p = 0; p < Q; ++p)
        {
            _mm256_store_ps (quads[p].s1, s1[p]);
            _mm256_store_ps (quads[p].s2, s2[p]);
        }
    }

    void storeWide() const noexcept { storeUnits (quads); }

    static constexpr int maxQuads = 4;
    Quad quads[maxQuads] {};
    int numQuads = 0;
#endif
    bool wide = false;

    Pair pairs[maxSections / 2] {};
    Band bands[maxBands];
    int numBands = 0, numSections = 0, numPairs = 0;
};
} // namespace Sculpt
