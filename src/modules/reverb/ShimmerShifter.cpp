#include "modules/reverb/ShimmerShifter.h"

#include "modules/common/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace Space
{
namespace
{
constexpr int smearLengthsL[4] = { 211, 431, 823, 1447 };
constexpr int smearLengthsR[4] = { 223, 449, 839, 1481 };
constexpr float pi = 3.14159265358979f;

// sin (x) for x in [0, pi], accurate to a few parts in 10^7: the grain window needs five per
// sample, so a short even polynomial around pi/2 replaces the library call. Written once for
// plain floats and four-lane vectors, with the same operations in the same order.
template <typename T>
inline T windowSine (T x) noexcept
{
    const T t = x - 0.5f * pi;
    const T t2 = t * t;
    // cos (t) by its Taylor series to t^12 (|t| <= pi/2).
    return 1.0f
           + t2 * (-0.5f
                   + t2 * (4.16666667e-2f
                           + t2 * (-1.38888889e-3f
                                   + t2 * (2.48015873e-5f + t2 * (-2.75573192e-7f + t2 * 2.08767570e-9f)))));
}

typedef float F4 __attribute__ ((vector_size (16)));

inline F4 load4 (const float* p) noexcept
{
    F4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, F4 v) noexcept { std::memcpy (p, &v, sizeof v); }

// 1 / sqrt (max (e, 1e-6)) times a gain, exactly as the scalar form rounds it.
inline F4 normalisation (F4 energy, float gain) noexcept
{
    const __m128 e = _mm_max_ps ((__m128) energy, _mm_set1_ps (1.0e-6f));
    return (F4) _mm_div_ps (_mm_set1_ps (gain), _mm_sqrt_ps (e));
}

inline float xorshift (std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}
} // namespace

void ShimmerShifter::prepare (double sampleRate)
{
    fsx = sampleRate > 0.0 ? sampleRate : 48000.0;
    k = (float) (fsx / 48000.0);

    const int lineSize = (int) (1.25 * 0.13 * fsx + 0.03 * fsx) + 40;
    inL.prepare (lineSize);
    inR.prepare (lineSize);
    maxPosition = (float) (inL.size() - 2);

    int lengthsL[4], lengthsR[4];
    for (int i = 0; i < 4; ++i)
    {
        lengthsL[i] = (int) (k * (float) smearLengthsL[i]);
        lengthsR[i] = (int) (k * (float) smearLengthsR[i]);
        smearDelayL[(size_t) i] = lengthsL[i] < 3 ? 2 : lengthsL[i];
        smearDelayR[(size_t) i] = lengthsR[i] < 3 ? 2 : lengthsR[i];
    }
    smearL.prepare (lengthsL, 26);
    smearR.prepare (lengthsR, 26);

    const float shortGrain = (float) (0.09 * fsx), longGrain = (float) (0.13 * fsx);
    const float bases[numGrains] = { shortGrain, shortGrain, shortGrain, longGrain, longGrain };
    const float steps[numGrains] = { 1.0f, 1.0f, 1.0f, 2.0f, 2.0f };
    for (int g = 0; g < numGrains; ++g)
    {
        baseLength[(size_t) g] = bases[g];
        step[(size_t) g] = steps[g];
    }
    jitter = (float) (0.03 * fsx);
    highPassCoeff = Dsp::onePoleCoefficient (250.0, fsx);
    setDampingCorner (8000.0f);
    reset();
}

void ShimmerShifter::reset() noexcept
{
    inL.clear();
    inR.clear();
    smearL.clear();
    smearR.clear();
    for (int i = 0; i < 4; ++i)
    {
        smearL.setDelay (i, smearDelayL[(size_t) i]);
        smearR.setDelay (i, smearDelayR[(size_t) i]);
    }
    smearL.setGain (0.62f);
    smearR.setGain (0.62f);
    lowPassL = lowPassR = bassL = bassR = 0.0f;

    // A fixed, staggered start so the grains never open together.
    constexpr float lengthScale[numGrains] = { 0.90829676f, 0.9916501f, 1.1996111f, 1.1135647f, 1.0796351f };
    constexpr float offsetScale[numGrains] = { 0.875707f, 0.005915165f, 0.9747592f, 0.9882191f, 0.7084095f };
    for (int g = 0; g < numGrains; ++g)
    {
        const auto i = (size_t) g;
        length[i] = baseLength[i] * lengthScale[g];
        offset[i] = jitter * offsetScale[g];
        phaseToAngle[i] = pi / length[i];
    }
    phase = { 0.0f, baseLength[1] / 3.0f, 2.0f * baseLength[2] / 3.0f, 0.0f, baseLength[4] / 2.0f };
    rng = seed;
}

void ShimmerShifter::setDampingCorner (float cornerHz) noexcept
{
    const double fc = std::clamp (0.75 * (double) cornerHz, 1200.0, 8000.0);
    lowPassCoeff = Dsp::onePoleCoefficient (fc, fsx);
}

float ShimmerShifter::nextRandom() noexcept { return xorshift (rng); }

void ShimmerShifter::process (float& outL, float& outR) noexcept
{
    for (size_t g = 0; g < (size_t) numGrains; ++g)
    {
        phase[g] += step[g];
        if (phase[g] >= length[g])
        {
            // A new grain: jittered length (+-25 %) and read offset.
            phase[g] -= length[g];
            const float r1 = nextRandom();
            const float r2 = nextRandom();
            length[g] = baseLength[g] * (1.0f + 0.25f * (2.0f * r1 - 1.0f));
            offset[g] = r2 * jitter;
            phaseToAngle[g] = pi / length[g];
        }
    }

    // The read point falls by the step while the write point rises by one: each grain plays back
    // (1 + step) times faster than it was recorded.
    float w[numGrains], pos[numGrains];
    for (size_t g = 0; g < (size_t) numGrains; ++g)
    {
        w[g] = windowSine<float> (phase[g] * phaseToAngle[g]);
        pos[g] = std::clamp (length[g] - phase[g] + offset[g], 2.0f, maxPosition);
    }

    float sl[numGrains], sr[numGrains];
    for (int g = 0; g < numGrains; ++g)
    {
        const auto whole = (std::uint32_t) (int) pos[g];
        const float frac = pos[g] - (float) whole;
        sl[g] = w[g] * inL.backInterpolated (whole, frac);
        sr[g] = w[g] * inR.backInterpolated (whole, frac);
    }

    // Power-normalised overlap-add keeps the level steady however the grains happen to overlap.
    const float energyA = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const float energyB = w[3] * w[3] + w[4] * w[4];
    const float normA = 1.0f / std::sqrt (std::max (energyA, 1.0e-6f));
    const float normB = 0.3f / std::sqrt (std::max (energyB, 1.0e-6f));
    float l = (sl[0] + sl[1] + sl[2]) * normA + (sl[3] + sl[4]) * normB;
    float r = (sr[0] + sr[1] + sr[2]) * normA + (sr[3] + sr[4]) * normB;

    l = smearL.process (l);
    r = smearR.process (r);

    lowPassL += lowPassCoeff * (l - lowPassL);
    lowPassR += lowPassCoeff * (r - lowPassR);
    bassL += highPassCoeff * (lowPassL - bassL);
    bassR += highPassCoeff * (lowPassR - bassR);
    outL = lowPassL - bassL;
    outR = lowPassR - bassR;
}

int ShimmerShifter::longestRun() const noexcept
{
    // The smear all-passes work across a run only while it is no longer than their shortest delay.
    return std::max (1, std::min ({ maxRun, smearL.shortestDelay(), smearR.shortestDelay() }));
}

int ShimmerShifter::processBlock (float* outL, float* outR, int n) noexcept
{
    constexpr size_t G = (size_t) numGrains;
    n = std::clamp (n, 1, longestRun());

    // The grain schedule, sample by sample: window arguments and read points. Sample t of the run
    // reads whole positions `whole` and `whole + 1` back from the t samples it has not yet pushed,
    // so it may go only while every grain's whole part is at least t. A sample that fails the test
    // leaves the state as it was, for the next run.
    alignas (16) float angle[G][maxRun], pos[G][maxRun];
    int count = 0;
    for (; count < n; ++count)
    {
        float ph[G], len[G], off[G], toAngle[G], at[G];
        std::uint32_t x = rng;
        bool fits = true;
        for (size_t g = 0; g < G; ++g)
        {
            ph[g] = phase[g] + step[g];
            len[g] = length[g];
            off[g] = offset[g];
            toAngle[g] = phaseToAngle[g];
            if (ph[g] >= len[g])
            {
                ph[g] -= len[g];
                const float r1 = xorshift (x);
                const float r2 = xorshift (x);
                len[g] = baseLength[g] * (1.0f + 0.25f * (2.0f * r1 - 1.0f));
                off[g] = r2 * jitter;
                toAngle[g] = pi / len[g];
            }
            at[g] = std::clamp (len[g] - ph[g] + off[g], 2.0f, maxPosition);
            fits = fits && (int) at[g] >= count;
        }
        if (! fits)
            break;
        for (size_t g = 0; g < G; ++g)
        {
            phase[g] = ph[g];
            length[g] = len[g];
            offset[g] = off[g];
            phaseToAngle[g] = toAngle[g];
            angle[g][count] = ph[g] * toAngle[g];
            pos[g][count] = at[g];
        }
        rng = x;
    }

    // Windows four samples at a time (the lanes past the run hold a harmless argument).
    const int padded = (count + 3) & ~3;
    for (size_t g = 0; g < G; ++g)
        for (int t = count; t < padded; ++t)
            angle[g][t] = 0.5f * pi;
    alignas (16) float w[G][maxRun];
    for (size_t g = 0; g < G; ++g)
        for (int t = 0; t < padded; t += 4)
            store4 (w[g] + t, windowSine<F4> (load4 (angle[g] + t)));

    // The interpolated reads, each weighted by its window.
    alignas (16) float sl[G][maxRun], sr[G][maxRun];
    {
        const float* const bufL = inL.samples();
        const float* const bufR = inR.samples();
        const std::uint32_t mask = inL.indexMask();
        const std::uint32_t newest = inL.position() - 1u;
        for (size_t g = 0; g < G; ++g)
        {
            for (int t = 0; t < count; ++t)
            {
                const auto whole = (std::uint32_t) (int) pos[g][t];
                const float frac = pos[g][t] - (float) whole;
                const std::uint32_t i0 = (newest + (std::uint32_t) t - whole) & mask;
                const std::uint32_t i1 = (i0 - 1u) & mask;
                const float a = bufL[i0], b = bufR[i0];
                sl[g][t] = w[g][t] * (a + frac * (bufL[i1] - a));
                sr[g][t] = w[g][t] * (b + frac * (bufR[i1] - b));
            }
            for (int t = count; t < padded; ++t)
                sl[g][t] = sr[g][t] = 0.0f;
        }
    }

    // Power-normalised overlap-add, four samples at a time.
    alignas (16) float l[maxRun], r[maxRun];
    for (int t = 0; t < padded; t += 4)
    {
        F4 wg[G];
        for (size_t g = 0; g < G; ++g)
            wg[g] = load4 (w[g] + t);
        const F4 normA = normalisation (wg[0] * wg[0] + wg[1] * wg[1] + wg[2] * wg[2], 1.0f);
        const F4 normB = normalisation (wg[3] * wg[3] + wg[4] * wg[4], 0.3f);
        store4 (l + t, (load4 (sl[0] + t) + load4 (sl[1] + t) + load4 (sl[2] + t)) * normA
                           + (load4 (sl[3] + t) + load4 (sl[4] + t)) * normB);
        store4 (r + t, (load4 (sr[0] + t) + load4 (sr[1] + t) + load4 (sr[2] + t)) * normA
                           + (load4 (sr[3] + t) + load4 (sr[4] + t)) * normB);
    }

    smearL.processBlock (l, count);
    smearR.processBlock (r, count);

    float lpL = lowPassL, lpR = lowPassR, bL = bassL, bR = bassR;
    for (int t = 0; t < count; ++t)
    {
        lpL += lowPassCoeff * (l[t] - lpL);
        lpR += lowPassCoeff * (r[t] - lpR);
        bL += highPassCoeff * (lpL - bL);
        bR += highPassCoeff * (lpR - bR);
        outL[t] = lpL - bL;
        outR[t] = lpR - bR;
    }
    lowPassL = lpL;
    lowPassR = lpR;
    bassL = bL;
    bassR = bR;
    return count;
}
} // namespace Space
