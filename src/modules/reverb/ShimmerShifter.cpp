#include "modules/reverb/ShimmerShifter.h"

#include "modules/common/OnePole.h"

#include <algorithm>
#include <cmath>

namespace Space
{
namespace
{
constexpr int smearLengthsL[4] = { 211, 431, 823, 1447 };
constexpr int smearLengthsR[4] = { 223, 449, 839, 1481 };
constexpr float pi = 3.14159265358979f;

// sin (x) for x in [0, pi], accurate to a few parts in 10^7: the grain window needs five per
// sample, so a short even polynomial around pi/2 replaces the library call.
inline float windowSine (float x) noexcept
{
    const float t = x - 0.5f * pi;
    const float t2 = t * t;
    // cos (t) by its Taylor series to t^12 (|t| <= pi/2).
    return 1.0f
           + t2 * (-0.5f
                   + t2 * (4.16666667e-2f
                           + t2 * (-1.38888889e-3f
                                   + t2 * (2.48015873e-5f + t2 * (-2.75573192e-7f + t2 * 2.08767570e-9f)))));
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

float ShimmerShifter::nextRandom() noexcept
{
    std::uint32_t x = rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng = x;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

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
        w[g] = windowSine (phase[g] * phaseToAngle[g]);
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
} // namespace Space
