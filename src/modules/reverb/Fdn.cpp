#include "modules/reverb/Fdn.h"

#include "modules/common/RingSize.h"

#include <algorithm>
#include <cmath>

namespace Space
{
namespace
{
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
} // namespace Space
