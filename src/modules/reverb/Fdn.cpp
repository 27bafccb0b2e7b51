#include "modules/reverb/Fdn.h"

#include "modules/common/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace Space
{
namespace
{
std::uint32_t powerOfTwoAtLeast (int n)
{
    std::uint32_t size = 8;
    while (size < (std::uint32_t) std::max (n, 0))
        size <<= 1;
    return size;
}
} // namespace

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
        lineSize[i] = powerOfTwoAtLeast ((int) (1.5f * k * (float) baseDelay[i]) + 80);
        total += lineSize[i];
        for (int a = 0; a < 2; ++a)
        {
            apSize[i][a] = powerOfTwoAtLeast ((int) (k * (float) loopAp[i][a]) + 14);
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
    const int first = (int) std::min<std::uint32_t> ((std::uint32_t) n, mask + 1u - start);
    std::copy (ring + start, ring + start + first, out);
    std::copy (ring, ring + (n - first), out + first);
}

inline void writeRun (float* ring, std::uint32_t mask, std::uint32_t from, const float* in, int n) noexcept
{
    const std::uint32_t start = from & mask;
    const int first = (int) std::min<std::uint32_t> ((std::uint32_t) n, mask + 1u - start);
    std::copy (in, in + first, ring + start);
    std::copy (in + first, in + n, ring);
}
} // namespace

template <bool Wide>
inline __attribute__ ((always_inline)) void Fdn::runBlock (const float* a, const float* b, float* outL, float* outR, int n) noexcept
{
    constexpr size_t L = (size_t) numLines;
    const std::uint32_t w = writePos;
    const float snapWindow = snap ? 0.5f : 0.0f;

    // Glide, LFO and read point of every line for every sample of the run.
    alignas (32) float d[maxBlock][L];
    {
        alignas (32) float cur[L], tgt[L], ph[L], inc[L], top[L];
        for (size_t i = 0; i < L; ++i)
        {
            cur[i] = current[i];
            tgt[i] = target[i];
            ph[i] = phase[i];
            inc[i] = phaseIncrement[i];
            top[i] = maxRead[i];
        }
        const float dep = depth;
        for (int t = 0; t < n; ++t)
        {
            for (size_t i = 0; i < L; ++i)
            {
                float c = cur[i];
                c += (tgt[i] - c) * 0.0004f;
                c = std::abs (c - tgt[i]) < snapWindow ? tgt[i] : c;
                cur[i] = c;
                float p = ph[i] + inc[i];
                p = p > 1.0f ? p - 2.0f : p;
                ph[i] = p;
                const float lfo = 4.0f * p * (1.0f - std::abs (p));
                d[t][i] = std::min (std::max (c + dep * lfo, 2.0f), top[i]);
            }
        }
        for (size_t i = 0; i < L; ++i)
        {
            current[i] = cur[i];
            phase[i] = ph[i];
        }
    }

    // Interpolated reads, then the two-band damping; the damped signals are laid out line by line.
    alignas (32) float y[maxBlock][L];
    for (int t = 0; t < n; ++t)
    {
        for (size_t i = 0; i < L; ++i)
        {
            const int whole = (int) d[t][i];
            const float frac = d[t][i] - (float) whole;
            const float* buf = line[i];
            const std::uint32_t mask = lineMask[i];
            const std::uint32_t i0 = (w + (std::uint32_t) t - 1u - (std::uint32_t) whole) & mask;
            const float s0 = buf[i0];
            y[t][i] = s0 + frac * (buf[(i0 - 1u) & mask] - s0);
        }
    }

    alignas (32) float z[L][maxBlock];
    {
        alignas (32) float lp1[L], lp2[L], gl[L], gm[L];
        for (size_t i = 0; i < L; ++i)
        {
            lp1[i] = dampState[i];
            lp2[i] = splitState[i];
            gl[i] = lowGain[i];
            gm[i] = midGain[i];
        }
        const float cD = dampingCoeff, cS = splitCoeff;
        for (int t = 0; t < n; ++t)
        {
            for (size_t i = 0; i < L; ++i)
            {
                float p1 = lp1[i], p2 = lp2[i];
                p1 += cD * (y[t][i] - p1);
                p2 += cS * (p1 - p2);
                lp1[i] = p1;
                lp2[i] = p2;
                z[i][t] = gl[i] * p2 + gm[i] * (p1 - p2);
            }
        }
        for (size_t i = 0; i < L; ++i)
        {
            dampState[i] = lp1[i];
            splitState[i] = lp2[i];
        }
    }

    // Normalised Hadamard mix, butterflies across the run.
    alignas (32) float v[L][maxBlock];
    constexpr float norm = 0.35355338f;  // 1 / sqrt (8)
    for (int t = 0; t < n; ++t)
    {
        const float a0 = z[0][t] + z[1][t], a1 = z[0][t] - z[1][t], a2 = z[2][t] + z[3][t], a3 = z[2][t] - z[3][t];
        const float a4 = z[4][t] + z[5][t], a5 = z[4][t] - z[5][t], a6 = z[6][t] + z[7][t], a7 = z[6][t] - z[7][t];
        const float b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
        const float b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
        v[0][t] = (b0 + b4) * norm;
        v[1][t] = (b1 + b5) * norm;
        v[2][t] = (b2 + b6) * norm;
        v[3][t] = (b3 + b7) * norm;
        v[4][t] = (b0 - b4) * norm;
        v[5][t] = (b1 - b5) * norm;
        v[6][t] = (b2 - b6) * norm;
        v[7][t] = (b3 - b7) * norm;
    }

    // Outputs from the raw reads.
    for (int t = 0; t < n; ++t)
    {
        outL[t] = 0.5f * (y[t][0] - y[t][2] + y[t][5] - y[t][7]);
        outR[t] = 0.5f * (y[t][1] - y[t][3] + y[t][4] - y[t][6]);
    }

    // Two all-passes in every loop, each across the run, then back into the line with the input.
    const float g = allPassGain;
    const float* const inputOf[L] = { a, b, a, b, a, b, a, b };
    const float inputSign[L] = { 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f };
    for (size_t i = 0; i < L; ++i)
    {
        float* x = v[i];
        for (size_t ap = 0; ap < 2; ++ap)
        {
            alignas (32) float r[maxBlock], stored[maxBlock];
            readRun (allPass[i][ap], allPassMask[i][ap], w - allPassDelay[i][ap], r, n);
            for (int t = 0; t < n; ++t)
            {
                stored[t] = x[t] + g * r[t];
                x[t] = r[t] - g * stored[t];
            }
            writeRun (allPass[i][ap], allPassMask[i][ap], w, stored, n);
        }
        const float* in = inputOf[i];
        const float sign = inputSign[i];
        for (int t = 0; t < n; ++t)
            x[t] = x[t] + sign * in[t];
        writeRun (line[i], lineMask[i], w, x, n);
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
