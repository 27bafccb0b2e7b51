#include "modules/reverb/Fdn.h"

#include "modules/common/SimdDispatch.h"
#include "modules/common/RingSize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The eight-lane vectors stay inside inlined code, so the ABI note about passing them is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Space
{
void Fdn::prepare (double sampleRate)
{
    fsx = sampleRate > 0.0 ? sampleRate : 48000.0;
    k = (float) (fsx / 48000.0);
    constexpr double goldenRatio = 1.6180339887498949;

    // Room for the largest size factor plus the deepest modulation.
    std::uint32_t lineSize[numLines], apSize[numLines][2];
    size_t total = 0;
    for (int i = 0; i < numLines; ++i)
    {
        lineSize[i] = Dsp::powerOfTwoAtLeast ((int) (1.5f * k * (float) baseDelay[i]) + 80);
        total += lineSize[i];
        for (int a = 0; a < 2; ++a)
        {
            apSize[i][a] = Dsp::powerOfTwoAtLeast ((int) (k * (float) loopAp[i][a]) + 14);
            total += apSize[i][a];
        }
    }
    storage.assign (total, 0.0f);

    float* next = storage.data();
    for (int i = 0; i < numLines; ++i)
    {
        const auto li = (size_t) i;
        line[li] = next;
        lineMask[li] = lineSize[i] - 1;
        next += lineSize[i];
        maxRead[li] = (float) lineMask[li] - 2.0f;
        for (int a = 0; a < 2; ++a)
        {
            const auto la = (size_t) a;
            allPass[li][la] = next;
            allPassMask[li][la] = apSize[i][a] - 1;
            next += apSize[i][a];
            const int len = std::max (2, (int) (k * (float) loopAp[i][a]));
            allPassDelay[li][la] = (std::uint32_t) std::min (len, (int) apSize[i][a] - 1);
        }

        current[li] = target[li] = (float) baseDelay[i] * k;
        phase[li] = (float) i * 0.13f - 1.0f;
        // Slow, unrelated rates (0.31 Hz times powers of the golden ratio) keep the lines from
        // wobbling together.
        phaseIncrement[li] = (float) (2.0 * 0.31 * std::pow (goldenRatio, i / 4.0) / fsx);
    }
    allPassGain = 0.7f;
    shortestAllPass = (int) *std::min_element (&allPassDelay[0][0], &allPassDelay[0][0] + 2 * numLines);
    wide = SimdDispatch::useWide();
    reset();
}

void Fdn::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    writePos = 0;
    for (int i = 0; i < numLines; ++i)
    {
        dampState[(size_t) i] = 0.0f;
        splitState[(size_t) i] = 0.0f;
    }
}

void Fdn::setSettings (const Settings& s) noexcept
{
    target = s.targetLength;
    midGain = s.midGain;
    lowGain = s.lowGain;
    dampingCoeff = s.dampingCoeff;
    splitCoeff = s.splitCoeff;
    depth = s.modulationDepth;
    snap = s.snap;
    allPassGain = s.allPassGain;
}

void Fdn::process (float a, float b, float& outL, float& outR) noexcept
{
    const std::uint32_t w = writePos;

    // Glide, LFO and read point of every line, side by side (no branches, so it runs as vectors).
    float d[numLines];
    const float snapWindow = snap ? 0.5f : 0.0f;
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        const float tgt = target[i];
        float cur = current[i];
        cur += (tgt - cur) * 0.0004f;
        cur = std::abs (cur - tgt) < snapWindow ? tgt : cur;
        current[i] = cur;

        float ph = phase[i] + phaseIncrement[i];
        ph = ph > 1.0f ? ph - 2.0f : ph;
        phase[i] = ph;
        const float lfo = 4.0f * ph * (1.0f - std::abs (ph));  // parabolic sine

        d[i] = std::min (std::max (cur + depth * lfo, 2.0f), maxRead[i]);
    }

    // Linear interpolation d samples back from the last written sample of each line.
    float y[numLines];
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        const int whole = (int) d[i];
        const float frac = d[i] - (float) whole;
        const float* buf = line[i];
        const std::uint32_t mask = lineMask[i];
        const std::uint32_t i0 = (w - 1u - (std::uint32_t) whole) & mask;
        const float s0 = buf[i0];
        y[i] = s0 + frac * (buf[(i0 - 1u) & mask] - s0);
    }

    // Two-band damping: highs above the corner are lost on every pass, the band below 400 Hz
    // decays with the low gain and the band between with the mid gain.
    float z[numLines];
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        float lp1 = dampState[i], lp2 = splitState[i];
        lp1 += dampingCoeff * (y[i] - lp1);
        lp2 += splitCoeff * (lp1 - lp2);
        dampState[i] = lp1;
        splitState[i] = lp2;
        z[i] = lowGain[i] * lp2 + midGain[i] * (lp1 - lp2);
    }

    // Normalised 8-point Hadamard mix (Sylvester order) as three butterfly stages.
    const float a0 = z[0] + z[1], a1 = z[0] - z[1], a2 = z[2] + z[3], a3 = z[2] - z[3];
    const float a4 = z[4] + z[5], a5 = z[4] - z[5], a6 = z[6] + z[7], a7 = z[6] - z[7];
    const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
    const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
    constexpr float norm = 0.35355338f;  // 1 / sqrt (8)
    float v[numLines] = { (b0 + b4) * norm, (b1 + b5) * norm, (b2 + b6) * norm, (b3 + b7) * norm,
                          (b0 - b4) * norm, (b1 - b5) * norm, (b2 - b6) * norm, (b3 - b7) * norm };

    // Two all-passes in every loop, then back into the line with the input.
    const float in[numLines] = { a, -b, a, b, -a, b, a, -b };
    const float g = allPassGain;
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        float x = v[i];
        for (size_t ap = 0; ap < 2; ++ap)
        {
            float* buf = allPass[i][ap];
            const std::uint32_t mask = allPassMask[i][ap];
            const float r = buf[(w - allPassDelay[i][ap]) & mask];
            const float stored = x + g * r;
            buf[w & mask] = stored;
            x = r - g * stored;
        }
        line[i][w & lineMask[i]] = x + in[i];
    }
    writePos = w + 1u;

    outL = 0.5f * (y[0] - y[2] + y[5] - y[7]);
    outR = 0.5f * (y[1] - y[3] + y[4] - y[6]);
}

int Fdn::blockLimit() const noexcept
{
    // A line read d samples back stays behind the run while d >= n. The read point is the
    // gliding length (between its current value and its target) moved by at most the depth.
    float shortest = maxRead[0];
    for (size_t i = 0; i < (size_t) numLines; ++i)
        shortest = std::min ({ shortest, std::min (current[i], target[i]) - depth, maxRead[i] });
    const int lines = (int) std::max (shortest, 2.0f) - 1;
    return std::clamp (std::min (lines, shortestAllPass), 1, maxBlock);
}

namespace
{
// Copies n samples of a power-of-two ring from position `from` on (masked) into out, and back.
inline void readRun (const float* ring, std::uint32_t mask, std::uint32_t from, float* out, int n) noexcept
{
    const std::uint32_t start = from & mask;
    if (start + (std::uint32_t) n <= mask + 1u)
    {
        const float* src = ring + start;
        for (int t = 0; t < n; ++t)
            out[t] = src[t];
    }
    else
    {
        for (int t = 0; t < n; ++t)
            out[t] = ring[(from + (std::uint32_t) t) & mask];
    }
}

inline void writeRun (float* ring, std::uint32_t mask, std::uint32_t from, const float* in, int n) noexcept
{
    const std::uint32_t start = from & mask;
    if (start + (std::uint32_t) n <= mask + 1u)
    {
        float* dst = ring + start;
        for (int t = 0; t < n; ++t)
            dst[t] = in[t];
    }
    else
    {
        for (int t = 0; t < n; ++t)
            ring[(from + (std::uint32_t) t) & mask] = in[t];
    }
}

// Eight lines side by side, written with the compiler's vector extensions: one eight-lane vector
// with AVX2, two four-lane halves (lines 0-3 and 4-7) on baseline x86-64, where eight-lane
// vectors would be split up badly.
typedef float F8 __attribute__ ((vector_size (32)));
typedef std::int32_t I8 __attribute__ ((vector_size (32)));
typedef std::uint32_t U8 __attribute__ ((vector_size (32)));
typedef float F4 __attribute__ ((vector_size (16)));
typedef std::int32_t I4 __attribute__ ((vector_size (16)));
typedef std::uint32_t U4 __attribute__ ((vector_size (16)));

#define KV_INLINE inline __attribute__ ((always_inline))

template <bool Wide> struct LineLanes;
template <> struct LineLanes<true>
{
    using F = F8;
    using I = I8;
    using U = U8;
    static constexpr size_t halves = 1, width = 8;
    static KV_INLINE F swapNeighbours (F x) noexcept { return __builtin_shufflevector (x, x, 1, 0, 3, 2, 5, 4, 7, 6); }
    static KV_INLINE F swapPairs (F x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1, 6, 7, 4, 5); }
    // Butterfly signs: a lane times +-1 plus its partner is the sum or the difference, exactly.
    static KV_INLINE F oddNegative() noexcept { return F { 1, -1, 1, -1, 1, -1, 1, -1 }; }
    static KV_INLINE F secondPairNegative() noexcept { return F { 1, 1, -1, -1, 1, 1, -1, -1 }; }
    // Rows r[0..7] (one per sample, eight lines each) into columns (one per line, eight samples).
    static KV_INLINE void transpose (const F (&r)[8], F (&c)[8]) noexcept
    {
        F a[8], b[8];
        for (int k = 0; k < 8; k += 2)
        {
            a[k] = __builtin_shufflevector (r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            a[k + 1] = __builtin_shufflevector (r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int k = 0; k < 8; k += 4)
            for (int j = 0; j < 2; ++j)
            {
                b[k + j] = __builtin_shufflevector (a[k + j], a[k + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                b[k + j + 2] = __builtin_shufflevector (a[k + j], a[k + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        // b[0]: lines 0 and 4 of rows 0-3 | b[2]: lines 1, 5 | b[1]: lines 2, 6 | b[3]: lines 3, 7 (rows 4-7 in b[4..7])
        const int order[4] = { 0, 2, 1, 3 };
        for (int j = 0; j < 4; ++j)
        {
            c[j] = __builtin_shufflevector (b[order[j]], b[order[j] + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            c[j + 4] = __builtin_shufflevector (b[order[j]], b[order[j] + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
};
template <> struct LineLanes<false>
{
    using F = F4;
    using I = I4;
    using U = U4;
    static constexpr size_t halves = 2, width = 4;
    static KV_INLINE F swapNeighbours (F x) noexcept { return __builtin_shufflevector (x, x, 1, 0, 3, 2); }
    static KV_INLINE F swapPairs (F x) noexcept { return __builtin_shufflevector (x, x, 2, 3, 0, 1); }
    static KV_INLINE F oddNegative() noexcept { return F { 1, -1, 1, -1 }; }
    static KV_INLINE F secondPairNegative() noexcept { return F { 1, 1, -1, -1 }; }
    // Rows r[0..3] (one per sample, four lines each) into columns (one per line, four samples).
    static KV_INLINE void transpose (const F (&r)[4], F (&c)[4]) noexcept
    {
        const F a0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5), a1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
        const F a2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5), a3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
        c[0] = __builtin_shufflevector (a0, a2, 0, 1, 4, 5);
        c[1] = __builtin_shufflevector (a0, a2, 2, 3, 6, 7);
        c[2] = __builtin_shufflevector (a1, a3, 0, 1, 4, 5);
        c[3] = __builtin_shufflevector (a1, a3, 2, 3, 6, 7);
    }
};

template <typename V>
KV_INLINE V loadV (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
KV_INLINE void storeV (float* p, V v) noexcept { std::memcpy (p, &v, sizeof v); }

// Lane-wise m ? a : b as bit operations (SSE2 has no blend instruction).
template <typename F, typename I>
KV_INLINE F selectV (I m, F a, F b) noexcept { return (F) ((m & (I) a) | (~m & (I) b)); }

template <typename F, typename I>
KV_INLINE F absV (F x) noexcept { return (F) ((I) x & 0x7fffffff); }

// The lane-wise larger and smaller (a < b ? b : a, which the compiler turns into one instruction).
template <typename F>
KV_INLINE F maxV (F a, F b) noexcept { return a < b ? b : a; }

template <typename F>
KV_INLINE F minV (F a, F b) noexcept { return b < a ? b : a; }

// Eight loads at eight indexes in one AVX2 gather. Written as an instruction because this code is
// also compiled (and discarded) outside the AVX2 function it is inlined into, where GCC refuses
// the intrinsic; it only ever runs inside runBlockWide. Clang takes a 256-bit register operand
// only in a function compiled for AVX and may not pass a vector to one from code that is not,
// so a clang build loads the eight values one by one (the same values).
KV_INLINE F8 gather8 (const float* base, I8 index) noexcept
{
#if defined(__clang__)
    F8 out;
    for (int k = 0; k < 8; ++k)
        out[k] = base[index[k]];
    return out;
#else
    F8 out;
    I8 all = I8 {} - 1;
    __asm__ ("vgatherdps %1, (%2,%3,4), %0" : "=&x"(out), "+&x"(all) : "r"(base), "x"(index) : "memory");
    return out;
#endif
}
} // namespace

template <bool Wide>
KV_INLINE void Fdn::runBlock (const float* a, const float* b, float* outL, float* outR, int n) noexcept
{
    constexpr size_t L = (size_t) numLines;
    using Lanes = LineLanes<Wide>;
    using F = typename Lanes::F;
    using I = typename Lanes::I;
    using U = typename Lanes::U;
    constexpr size_t H = Lanes::halves, W = Lanes::width;
    const std::uint32_t w = writePos;

    // Per sample: glide, LFO and read point of all eight lines (exactly the one-sample
    // arithmetic, lane by lane), the interpolated reads, the damping and the Hadamard mix.
    alignas (32) float y[maxBlock][L];
    alignas (32) float v[maxBlock][L];
    {
        F cur[H], ph[H], tgt[H], inc[H], top[H], lp1[H], lp2[H], gl[H], gm[H];
        U mask[H], base[H];
        for (size_t h = 0; h < H; ++h)
        {
            cur[h] = loadV<F> (current.data() + h * W);
            ph[h] = loadV<F> (phase.data() + h * W);
            tgt[h] = loadV<F> (target.data() + h * W);
            inc[h] = loadV<F> (phaseIncrement.data() + h * W);
            top[h] = loadV<F> (maxRead.data() + h * W);
            lp1[h] = loadV<F> (dampState.data() + h * W);
            lp2[h] = loadV<F> (splitState.data() + h * W);
            gl[h] = loadV<F> (lowGain.data() + h * W);
            gm[h] = loadV<F> (midGain.data() + h * W);
            for (size_t j = 0; j < W; ++j)
            {
                mask[h][j] = lineMask[h * W + j];
                base[h][j] = (std::uint32_t) (line[h * W + j] - storage.data());
            }
        }
        const F snapWindow = F {} + (snap ? 0.5f : 0.0f), one = F {} + 1.0f, two = F {} + 2.0f;
        const F dep = F {} + depth, glide = F {} + 0.0004f, four = F {} + 4.0f;
        const F cD = F {} + dampingCoeff, cS = F {} + splitCoeff, norm = F {} + 0.35355338f;  // 1 / sqrt (8)
        const float* const store = storage.data();

        // Once a glide step leaves every length where it is (at its target, or as close as float
        // steps of 0.04 % allow), every later step does the same: the lengths are then constants.
        bool gliding = false;
        for (size_t h = 0; h < H; ++h)
        {
            F c = cur[h];
            c += (tgt[h] - c) * glide;
            c = selectV (absV<F, I> (c - tgt[h]) < snapWindow, tgt[h], c);
            for (size_t j = 0; j < W; ++j)
                gliding = gliding || c[j] != cur[h][j];
        }

        for (int t = 0; t < n; ++t)
        {
            F z[H];
            for (size_t h = 0; h < H; ++h)
            {
                F c = cur[h];
                if (gliding)
                {
                    c += (tgt[h] - c) * glide;
                    c = selectV (absV<F, I> (c - tgt[h]) < snapWindow, tgt[h], c);
                    cur[h] = c;
                }
                F p = ph[h] + inc[h];
                p = selectV (p > one, p - two, p);
                ph[h] = p;
                const F lfo = four * p * (one - absV<F, I> (p));
                F d = c + dep * lfo;
                d = maxV (d, two);
                d = minV (d, top[h]);

                const I whole = __builtin_convertvector (d, I);
                const F frac = d - __builtin_convertvector (whole, F);
                const U i0 = (U {} + (w + (std::uint32_t) t - 1u) - (U) whole) & mask[h];
                const U i1 = (i0 - 1u) & mask[h];
                F s0, s1;
                if constexpr (Wide)
                {
                    s0 = gather8 (store, (I) (base[h] + i0));
                    s1 = gather8 (store, (I) (base[h] + i1));
                }
                else
                {
                    for (size_t j = 0; j < W; ++j)
                    {
                        s0[j] = store[base[h][j] + i0[j]];
                        s1[j] = store[base[h][j] + i1[j]];
                    }
                }
                const F yt = s0 + frac * (s1 - s0);
                storeV (y[t] + h * W, yt);

                // Two-band damping: highs above the corner are lost on every pass, the band
                // below 400 Hz decays with the low gain and the band between with the mid gain.
                lp1[h] += cD * (yt - lp1[h]);
                lp2[h] += cS * (lp1[h] - lp2[h]);
                z[h] = gl[h] * lp2[h] + gm[h] * (lp1[h] - lp2[h]);
            }

            // Normalised 8-point Hadamard mix (Sylvester order) as three butterfly stages: within
            // pairs, within fours, then between the two fours.
            // Multiplying a lane by -1 is exact, so -x + p rounds as p - x does.
            F u[H];
            for (size_t h = 0; h < H; ++h)
            {
                const F s = z[h] * Lanes::oddNegative() + Lanes::swapNeighbours (z[h]);
                u[h] = s * Lanes::secondPairNegative() + Lanes::swapPairs (s);
            }
            if constexpr (H == 1)
            {
                const F p = __builtin_shufflevector (u[0], u[0], 4, 5, 6, 7, 0, 1, 2, 3);
                storeV (v[t], (u[0] * F { 1, 1, 1, 1, -1, -1, -1, -1 } + p) * norm);
            }
            else
            {
                storeV (v[t], (u[0] + u[1]) * norm);
                storeV (v[t] + W, (u[0] - u[1]) * norm);
            }
        }
        for (size_t h = 0; h < H; ++h)
        {
            storeV (current.data() + h * W, cur[h]);
            storeV (phase.data() + h * W, ph[h]);
            storeV (dampState.data() + h * W, lp1[h]);
            storeV (splitState.data() + h * W, lp2[h]);
        }
    }

    // Sample-major to line-major, a tile of W samples at a time (rows past the run are copied
    // along but never used).
    alignas (32) float yT[L][maxBlock];
    alignas (32) float vT[L][maxBlock];
    for (int t0 = 0; t0 < n; t0 += (int) W)
    {
        for (size_t h = 0; h < H; ++h)
        {
            F rows[W], cols[W];
            for (size_t r = 0; r < W; ++r)
                rows[r] = loadV<F> (y[(size_t) t0 + r] + h * W);
            Lanes::transpose (rows, cols);
            for (size_t c = 0; c < W; ++c)
                storeV (yT[h * W + c] + t0, cols[c]);
            for (size_t r = 0; r < W; ++r)
                rows[r] = loadV<F> (v[(size_t) t0 + r] + h * W);
            Lanes::transpose (rows, cols);
            for (size_t c = 0; c < W; ++c)
                storeV (vT[h * W + c] + t0, cols[c]);
        }
    }

    // Outputs from the raw reads.
    for (int t = 0; t < n; ++t)
    {
        outL[t] = 0.5f * (yT[0][t] - yT[2][t] + yT[5][t] - yT[7][t]);
        outR[t] = 0.5f * (yT[1][t] - yT[3][t] + yT[4][t] - yT[6][t]);
    }

    // Two all-passes in every loop, each across the run, then back into the line with the input.
    const float g = allPassGain;
    const float* const inputOf[L] = { a, b, a, b, a, b, a, b };
    const float inputSign[L] = { 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f };
    for (size_t i = 0; i < L; ++i)
    {
        float* const x = vT[i];
        for (size_t ap = 0; ap < 2; ++ap)
        {
            float* const ring = allPass[i][ap];
            const std::uint32_t mask = allPassMask[i][ap];
            const std::uint32_t from = (w - allPassDelay[i][ap]) & mask, to = w & mask;
            if (from + (std::uint32_t) n <= mask + 1u && to + (std::uint32_t) n <= mask + 1u)
            {
                // Neither end wraps: straight on the ring (what the run reads lies at least a run
                // behind what it writes, so the two never overlap).
                const float* __restrict src = ring + from;
                float* __restrict dst = ring + to;
                for (int t = 0; t < n; ++t)
                {
                    const float r = src[t];
                    const float stored = x[t] + g * r;
                    dst[t] = stored;
                    x[t] = r - g * stored;
                }
            }
            else
            {
                alignas (32) float r[maxBlock], stored[maxBlock];
                readRun (ring, mask, w - allPassDelay[i][ap], r, n);
                for (int t = 0; t < n; ++t)
                {
                    stored[t] = x[t] + g * r[t];
                    x[t] = r[t] - g * stored[t];
                }
                writeRun (ring, mask, w, stored, n);
            }
        }
        const float* in = inputOf[i];
        const float sign = inputSign[i];
        const std::uint32_t to = w & lineMask[i];
        if (to + (std::uint32_t) n <= lineMask[i] + 1u)
        {
            float* __restrict dst = line[i] + to;
            for (int t = 0; t < n; ++t)
                dst[t] = x[t] + sign * in[t];
        }
        else
        {
            for (int t = 0; t < n; ++t)
                x[t] = x[t] + sign * in[t];
            writeRun (line[i], lineMask[i], w, x, n);
        }
    }
    writePos = w + (std::uint32_t) n;
}

void Fdn::runBlockBaseline (const float* a, const float* b, float* outL, float* outR, int n) noexcept
{
    runBlock<false> (a, b, outL, outR, n);
}

// AVX2 without FMA: a fused multiply-add would round the gliding read positions differently,
// and at a length of a few thousand samples one float step of the position is already about
// 1e-4 of a sample, which the interpolation turns into an audible-in-principle difference.
#if defined(__x86_64__)
__attribute__ ((target ("avx2")))
#endif
void Fdn::runBlockWide (const float* a, const float* b, float* outL, float* outR, int n) noexcept
{
    runBlock<true> (a, b, outL, outR, n);
}

void Fdn::processBlock (const float* a, const float* b, float* outL, float* outR, int n) noexcept
{
    if (wide)
        runBlockWide (a, b, outL, outR, n);
    else
        runBlockBaseline (a, b, outL, outR, n);
}
} // namespace Space
