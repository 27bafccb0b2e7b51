#pragma once

#include "modules/eq/DynamicBell.h"
#include "modules/eq/LaneOps.h"
#include "modules/eq/SectionCascade.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

// The stretch of the EQ from its first dynamic bell to its last, on a stereo buffer: up to four
// bells, each a single section on its own lane, each dynamic one retuned from its own band's level
// every chunk before it filters that chunk.
//
// Bell k needs bell k - 1's output of a chunk before it can listen to that chunk, so the bells
// cannot share a chunk; they can share a step: in step t bell k works on chunk t - k. Within a
// step no bell waits for another, so the four detectors run side by side in one SSE2 register
// and the four bells' left and right lanes in two. Every lane computes exactly what the scalar
// loops compute (DynamicBell::detect, then the lane loops of SectionCascade.h), the same products
// and sums in the same order, no fused multiply-add, and every bell sees its chunks in order and
// is retuned between them exactly as before: the output does not move by a bit.
namespace Sculpt
{
template <typename Section>
class BellPipeline
{
public:
    static constexpr int maxStages = 4;
    static constexpr int maxChunk = 64;

    void clear() noexcept { numStages = 0; }

    // Appends a bell on `lane`; `detector` is null for a bell whose gain does not move.
    void add (Section* section, int lane, DynamicBell* detector) noexcept
    {
        if (numStages >= maxStages)
            return;
        stages[numStages] = { section, lane, detector, numStages };
        ++numStages;
    }

    // Runs the bells over `n` samples of `l` and `r` in chunks of `chunk` samples. After a
    // dynamic bell's detector has heard a chunk, `retune (stage)` sets that bell's section for it.
    template <typename Retune>
    void run (float* l, float* r, int n, int chunk, float attack, float release, Retune&& retune) noexcept
    {
        if (numStages == 0 || n <= 0)
            return;
        chunk = std::clamp (chunk, 1, maxChunk);
        sortIntoSlots();
        layOut (attack, release);
        const int numChunks = (n + chunk - 1) / chunk;
        for (int t = 0; t < numChunks + numStages - 1; ++t)
        {
            int start[maxStages] {}, count[maxStages] {};
            int longest = 0;
            bool steady = true;
            for (int k = 0; k < maxStages; ++k)
            {
                const int c = t - (k < numStages ? stages[k].position : 0);
                if (k < numStages && c >= 0 && c < numChunks)
                {
                    start[k] = c * chunk;
                    count[k] = std::min (chunk, n - start[k]);
                }
                longest = std::max (longest, count[k]);
            }
            for (int k = 0; k < numStages; ++k)
                steady = steady && count[k] == longest;

            gather (l, r, start, count, longest);
            if (anyDynamic)
            {
                if (steady)
                    detect<false> (count, longest);
                else
                    detect<true> (count, longest);
                for (int k = 0; k < numStages; ++k)
                    if (stages[k].detector != nullptr && count[k] > 0)
                    {
                        finishDetection (k);
                        retune (stages[k].position);
                    }
            }
            loadCoefficients();
            if (steady)
                filter<false> (count, longest);
            else
                filter<true> (count, longest);
            scatter (l, r, start, count);
        }
        store();
    }

private:
    struct Stage
    {
        Section* section;
        int lane;
        DynamicBell* detector;
        int position;  // in the chain: the stage works on the chunk `position` steps behind
    };

    // Within a step the stages do not depend on each other, so they may sit in any slot. Bells of
    // one kind go side by side: stereo bells share a register with no lane handling at all, mid
    // and side bells one where every lane converts.
    void sortIntoSlots() noexcept
    {
        const auto kind = [] (const Stage& st)
        {
            if (st.lane == midLane || st.lane == sideLane)
                return 1;
            return st.lane == leftLane || st.lane == rightLane ? 2 : 0;
        };
        // Insertion sort: stable, and it never allocates (std::stable_sort may).
        for (int i = 1; i < numStages; ++i)
            for (int j = i; j > 0 && kind (stages[j]) < kind (stages[j - 1]); --j)
                std::swap (stages[j], stages[j - 1]);
    }

    struct Detectors
    {
        __m128 b0, b2, na1, a2, z1, z2, env, attack, release;
        __m128 sum, diff, left, right;  // which signal each detector hears
    };

    struct Bells
    {
        __m128 b0, b1, b2, a1, a2, s1, s2;
        __m128 keep;  // lanes the bell filters; the others pass their input on untouched
        __m128 ms;    // bells on the mid or side lane: filtered as mid/side, returned as left/right
        bool partial, anyMs, allMs;
    };

    static constexpr auto laneMask = LaneOps::laneMask;
    static constexpr auto select = LaneOps::select;
    static constexpr auto sumAndDifference = LaneOps::sumAndDifference;

    // Lanes whose sample `i` exists in this step: stage k's lanes while i < count[k].
    static __m128 liveLanes (const __m128i counts, int i) noexcept
    {
        return _mm_castsi128_ps (_mm_cmpgt_epi32 (counts, _mm_set1_epi32 (i)));
    }

    void layOut (float attack, float release) noexcept
    {
        alignas (16) float b0[4] {}, b2[4] {}, na1[4] {}, a2[4] {}, z1[4] {}, z2[4] {}, env[4] {};
        bool sum[4] {}, diff[4] {}, left[4] {}, right[4] {};
        alignas (16) float s1[2 * maxStages] {}, s2[2 * maxStages] {};
        bool keep[2 * maxStages] {}, ms[maxStages] {};
        anyDynamic = false;
        for (int k = 0; k < numStages; ++k)
        {
            const auto& st = stages[k];
            const bool slot0 = st.lane != sideLane && st.lane != rightLane;
            const bool slot1 = st.lane != midLane && st.lane != leftLane;
            keep[2 * k] = slot0;
            keep[2 * k + 1] = slot1;
            ms[k] = st.lane == midLane || st.lane == sideLane;
            s1[2 * k] = slot0 ? st.section->s1[0] : 0.0f;
            s2[2 * k] = slot0 ? st.section->s2[0] : 0.0f;
            s1[2 * k + 1] = slot1 ? st.section->s1[1] : 0.0f;
            s2[2 * k + 1] = slot1 ? st.section->s2[1] : 0.0f;
            if (st.detector != nullptr)
            {
                anyDynamic = true;
                const auto& d = st.detector->detectorState();
                b0[k] = d.b0;
                b2[k] = d.b2;
                na1[k] = -d.a1;
                a2[k] = d.a2;
                z1[k] = d.s1;
                z2[k] = d.s2;
                env[k] = st.detector->envelope;
                sum[k] = st.lane != sideLane && st.lane != leftLane && st.lane != rightLane;
                diff[k] = st.lane == sideLane;
                left[k] = st.lane == leftLane;
                right[k] = st.lane == rightLane;
            }
        }
        det.b0 = _mm_load_ps (b0);
        det.b2 = _mm_load_ps (b2);
        det.na1 = _mm_load_ps (na1);
        det.a2 = _mm_load_ps (a2);
        det.z1 = _mm_load_ps (z1);
        det.z2 = _mm_load_ps (z2);
        det.env = _mm_load_ps (env);
        det.attack = _mm_set1_ps (attack);
        det.release = _mm_set1_ps (release);
        det.sum = laneMask (sum[0], sum[1], sum[2], sum[3]);
        det.diff = laneMask (diff[0], diff[1], diff[2], diff[3]);
        det.left = laneMask (left[0], left[1], left[2], left[3]);
        det.right = laneMask (right[0], right[1], right[2], right[3]);
        for (int v = 0; v < 2; ++v)
        {
            auto& q = bells[v];
            const int a = 2 * v, b = a + 1;
            q.s1 = _mm_load_ps (s1 + 4 * v);
            q.s2 = _mm_load_ps (s2 + 4 * v);
            q.keep = laneMask (keep[2 * a], keep[2 * a + 1], keep[2 * b], keep[2 * b + 1]);
            q.partial = ! (keep[2 * a] && keep[2 * a + 1] && keep[2 * b] && keep[2 * b + 1]);
            q.ms = laneMask (ms[a], ms[a], ms[b], ms[b]);
            q.anyMs = ms[a] || ms[b];
            q.allMs = ms[a] && ms[b];
        }
    }

    // Each stage's chunk, left and right interleaved, stage after stage; samples a stage does not
    // have this step read as silence.
    void gather (const float* l, const float* r, const int* start, const int* count, int longest) noexcept
    {
        for (int k = 0; k < maxStages; ++k)
        {
            const float* lk = l + start[k];
            const float* rk = r + start[k];
            int i = 0;
            for (; i + 4 <= count[k]; i += 4)
            {
                const __m128 lv = _mm_loadu_ps (lk + i);
                const __m128 rv = _mm_loadu_ps (rk + i);
                const __m128 lo = _mm_unpacklo_ps (lv, rv);
                const __m128 hi = _mm_unpackhi_ps (lv, rv);
                _mm_storel_pi ((__m64*) (io[i] + 2 * k), lo);
                _mm_storeh_pi ((__m64*) (io[i + 1] + 2 * k), lo);
                _mm_storel_pi ((__m64*) (io[i + 2] + 2 * k), hi);
                _mm_storeh_pi ((__m64*) (io[i + 3] + 2 * k), hi);
            }
            for (; i < count[k]; ++i)
            {
                io[i][2 * k] = lk[i];
                io[i][2 * k + 1] = rk[i];
            }
            for (; i < longest; ++i)
                io[i][2 * k] = io[i][2 * k + 1] = 0.0f;
        }
    }

    void scatter (float* l, float* r, const int* start, const int* count) const noexcept
    {
        for (int k = 0; k < numStages; ++k)
        {
            float* lk = l + start[k];
            float* rk = r + start[k];
            int i = 0;
            for (; i + 4 <= count[k]; i += 4)
            {
                const __m128 lo = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (io[i] + 2 * k)),
                                                (const __m64*) (io[i + 1] + 2 * k));
                const __m128 hi = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (io[i + 2] + 2 * k)),
                                                (const __m64*) (io[i + 3] + 2 * k));
                _mm_storeu_ps (lk + i, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (rk + i, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
            }
            for (; i < count[k]; ++i)
            {
                lk[i] = io[i][2 * k];
                rk[i] = io[i][2 * k + 1];
            }
        }
    }

    // Every dynamic bell's detector over its chunk: the lane's signal through the band-pass, then
    // the envelope with its fast attack and slow release.
    template <bool Partial>
    void detect (const int* count, int longest) noexcept
    {
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128i counts = _mm_setr_epi32 (count[0], count[1], count[2], count[3]);
        __m128 z1 = det.z1, z2 = det.z2, env = det.env;
        for (int i = 0; i < longest; ++i)
        {
            const __m128 u0 = _mm_load_ps (io[i]);
            const __m128 u1 = _mm_load_ps (io[i] + 4);
            const __m128 lv = _mm_shuffle_ps (u0, u1, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 rv = _mm_shuffle_ps (u0, u1, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 x = _mm_or_ps (_mm_or_ps (_mm_and_ps (det.sum, _mm_mul_ps (_mm_add_ps (lv, rv), half)),
                                                   _mm_and_ps (det.diff, _mm_mul_ps (_mm_sub_ps (lv, rv), half))),
                                        _mm_or_ps (_mm_and_ps (det.left, lv), _mm_and_ps (det.right, rv)));
            const __m128 y = _mm_add_ps (_mm_mul_ps (det.b0, x), z1);
            __m128 nz1 = _mm_add_ps (_mm_mul_ps (det.na1, y), z2);
            __m128 nz2 = _mm_sub_ps (_mm_mul_ps (det.b2, x), _mm_mul_ps (det.a2, y));
            const __m128 mag = _mm_and_ps (y, magnitude);
            const __m128 rate = select (_mm_cmpgt_ps (mag, env), det.attack, det.release);
            __m128 nenv = _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (mag, env), rate));
            if constexpr (Partial)
            {
                const __m128 live = liveLanes (counts, i);
                nz1 = select (live, nz1, z1);
                nz2 = select (live, nz2, z2);
                nenv = select (live, nenv, env);
            }
            z1 = nz1;
            z2 = nz2;
            env = nenv;
        }
        det.z1 = z1;
        det.z2 = z2;
        det.env = env;
    }

    // Hands stage k's detector state back to its bell, restarting a detector that a non-finite
    // input left stuck, so the bell can read its level.
    void finishDetection (int k) noexcept
    {
        alignas (16) float z1[4], z2[4], env[4];
        _mm_store_ps (z1, det.z1);
        _mm_store_ps (z2, det.z2);
        _mm_store_ps (env, det.env);
        if (! (std::isfinite (z1[k]) && std::isfinite (z2[k]) && std::isfinite (env[k])))
        {
            z1[k] = z2[k] = env[k] = 0.0f;
            det.z1 = _mm_load_ps (z1);
            det.z2 = _mm_load_ps (z2);
            det.env = _mm_load_ps (env);
        }
        auto& d = stages[k].detector->detectorState();
        d.s1 = z1[k];
        d.s2 = z2[k];
        stages[k].detector->envelope = env[k];
    }

    void loadCoefficients() noexcept
    {
        for (int v = 0; v < 2; ++v)
        {
            const Section* a = 2 * v < numStages ? stages[2 * v].section : &passThrough;
            const Section* b = 2 * v + 1 < numStages ? stages[2 * v + 1].section : &passThrough;
            auto& q = bells[v];
            q.b0 = _mm_setr_ps (a->b0, a->b0, b->b0, b->b0);
            q.b1 = _mm_setr_ps (a->b1, a->b1, b->b1, b->b1);
            q.b2 = _mm_setr_ps (a->b2, a->b2, b->b2, b->b2);
            q.a1 = _mm_setr_ps (a->a1, a->a1, b->a1, b->a1);
            q.a2 = _mm_setr_ps (a->a2, a->a2, b->a2, b->a2);
        }
    }

    // One bell's two lanes, or two bells' lanes, through their sections: one sample of vector q.
    template <bool Partial>
    static __m128 filterStep (const Bells& q, __m128 u, __m128& s1, __m128& s2, __m128 live) noexcept
    {
        const __m128 half = _mm_set1_ps (0.5f);
        if (q.allMs)
            u = _mm_mul_ps (sumAndDifference (u), half);
        else if (q.anyMs)
            u = select (q.ms, _mm_mul_ps (sumAndDifference (u), half), u);
        const __m128 out = _mm_add_ps (_mm_mul_ps (q.b0, u), s1);
        __m128 ns1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (q.b1, u), _mm_mul_ps (q.a1, out)), s2);
        __m128 ns2 = _mm_sub_ps (_mm_mul_ps (q.b2, u), _mm_mul_ps (q.a2, out));
        __m128 y = out;
        if constexpr (Partial)
        {
            // Stages without this sample keep their state.
            const __m128 use = _mm_and_ps (q.keep, live);
            y = select (use, out, u);
            ns1 = select (use, ns1, s1);
            ns2 = select (use, ns2, s2);
        }
        else if (q.partial)
        {
            // A lane the bell does not filter passes its input; its state is never stored back.
            y = select (q.keep, out, u);
            ns1 = _mm_and_ps (q.keep, ns1);
            ns2 = _mm_and_ps (q.keep, ns2);
        }
        s1 = ns1;
        s2 = ns2;
        if (q.allMs)
            y = sumAndDifference (y);
        else if (q.anyMs)
            y = select (q.ms, sumAndDifference (y), y);
        return y;
    }

    template <bool Partial>
    void filter (const int* count, int longest) noexcept
    {
        const __m128i counts0 = _mm_setr_epi32 (count[0], count[0], count[1], count[1]);
        const __m128i counts1 = _mm_setr_epi32 (count[2], count[2], count[3], count[3]);
        // Copies in locals: the stores into `io` could otherwise alias them and force reloads.
        const Bells q0 = bells[0], q1 = bells[1];
        __m128 s10 = q0.s1, s20 = q0.s2, s11 = q1.s1, s21 = q1.s2;
        const __m128 all = _mm_castsi128_ps (_mm_set1_epi32 (-1));
        if (numStages > 2)
        {
            // Both vectors in one loop: two independent recursions to overlap.
            for (int i = 0; i < longest; ++i)
            {
                float* slot = io[i];
                const __m128 y0 = filterStep<Partial> (q0, _mm_load_ps (slot), s10, s20,
                                                       Partial ? liveLanes (counts0, i) : all);
                const __m128 y1 = filterStep<Partial> (q1, _mm_load_ps (slot + 4), s11, s21,
                                                       Partial ? liveLanes (counts1, i) : all);
                _mm_store_ps (slot, y0);
                _mm_store_ps (slot + 4, y1);
            }
        }
        else
        {
            for (int i = 0; i < longest; ++i)
            {
                float* slot = io[i];
                _mm_store_ps (slot, filterStep<Partial> (q0, _mm_load_ps (slot), s10, s20,
                                                         Partial ? liveLanes (counts0, i) : all));
            }
        }
        bells[0].s1 = s10;
        bells[0].s2 = s20;
        bells[1].s1 = s11;
        bells[1].s2 = s21;
    }

    void store() const noexcept
    {
        alignas (16) float s1[2 * maxStages], s2[2 * maxStages];
        _mm_store_ps (s1, bells[0].s1);
        _mm_store_ps (s1 + 4, bells[1].s1);
        _mm_store_ps (s2, bells[0].s2);
        _mm_store_ps (s2 + 4, bells[1].s2);
        for (int k = 0; k < numStages; ++k)
        {
            auto* s = stages[k].section;
            const int lane = stages[k].lane;
            if (lane != sideLane && lane != rightLane)
            {
                s->s1[0] = s1[2 * k];
                s->s2[0] = s2[2 * k];
            }
            if (lane != midLane && lane != leftLane)
            {
                s->s1[1] = s1[2 * k + 1];
                s->s2[1] = s2[2 * k + 1];
            }
        }
    }

    Stage stages[maxStages] {};
    int numStages = 0;
    bool anyDynamic = false;
    Detectors det {};
    Bells bells[2] {};
    Section passThrough {};
    alignas (16) float io[maxChunk][2 * maxStages] {};
};
} // namespace Sculpt
