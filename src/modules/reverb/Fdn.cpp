#include "modules/reverb/Fdn.h"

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
    float y[numLines], z[numLines];
    const std::uint32_t w = writePos;

    for (int i = 0; i < numLines; ++i)
    {
        const auto li = (size_t) i;
        float cur = current[li];
        const float tgt = target[li];
        cur += (tgt - cur) * 0.0004f;
        if (snap && std::abs (cur - tgt) < 0.5f)
            cur = tgt;
        current[li] = cur;

        float ph = phase[li] + phaseIncrement[li];
        if (ph > 1.0f)
            ph -= 2.0f;
        phase[li] = ph;
        const float lfo = 4.0f * ph * (1.0f - std::abs (ph));

        // Linear interpolation d samples back from the last written sample.
        const float d = std::clamp (cur + depth * lfo, 2.0f, maxRead[li]);
        const auto whole = (std::uint32_t) (int) d;
        const float frac = d - (float) whole;
        const float* buf = line[li];
        const std::uint32_t mask = lineMask[li];
        const std::uint32_t i0 = (w - 1u - whole) & mask;
        const float s0 = buf[i0];
        y[i] = s0 + frac * (buf[(i0 - 1u) & mask] - s0);
    }

    for (int i = 0; i < numLines; ++i)
    {
        float& lp1 = dampState[(size_t) i];
        float& lp2 = splitState[(size_t) i];
        lp1 += dampingCoeff * (y[i] - lp1);
        lp2 += splitCoeff * (lp1 - lp2);
        z[i] = lowGain[(size_t) i] * lp2 + midGain[(size_t) i] * (lp1 - lp2);
    }

    // Normalised 8-point Hadamard mix (Sylvester order) as three butterfly stages.
    for (int stride = 1; stride < numLines; stride <<= 1)
        for (int base = 0; base < numLines; base += 2 * stride)
            for (int j = base; j < base + stride; ++j)
            {
                const float u = z[j], v = z[j + stride];
                z[j] = u + v;
                z[j + stride] = u - v;
            }

    constexpr float norm = 0.35355338f;  // 1 / sqrt (8)
    const float in[numLines] = { a, -b, a, b, -a, b, a, -b };
    const float g = allPassGain;
    for (int i = 0; i < numLines; ++i)
    {
        const auto li = (size_t) i;
        float v = z[i] * norm;
        for (size_t ap = 0; ap < 2; ++ap)
        {
            float* buf = allPass[li][ap];
            const std::uint32_t mask = allPassMask[li][ap];
            const float r = buf[(w - allPassDelay[li][ap]) & mask];
            const float stored = v + g * r;
            buf[w & mask] = stored;
            v = r - g * stored;
        }
        line[li][w & lineMask[li]] = v + in[i];
    }
    writePos = w + 1u;

    outL = 0.5f * (y[0] - y[2] + y[5] - y[7]);
    outR = 0.5f * (y[1] - y[3] + y[4] - y[6]);
}
} // namespace Space
