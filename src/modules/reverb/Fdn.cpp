#include "modules/reverb/Fdn.h"

#include <algorithm>
#include <cmath>

namespace Space
{
void Fdn::prepare (double sampleRate)
{
    fsx = sampleRate > 0.0 ? sampleRate : 48000.0;
    k = (float) (fsx / 48000.0);
    constexpr double goldenRatio = 1.6180339887498949;

    for (int i = 0; i < numLines; ++i)
    {
        const auto li = (size_t) i;
        // Room for the largest size factor plus the deepest modulation.
        lines[li].prepare ((int) (1.5f * k * (float) baseDelay[i]) + 80);
        maxRead[li] = (float) lines[li].indexMask() - 2.0f;

        for (int a = 0; a < 2; ++a)
        {
            const int len = (int) (k * (float) loopAp[i][a]);
            auto& ap = allPasses[li][(size_t) a];
            ap.prepare (len, 14);
            ap.setDelay (std::max (2, len));
            ap.setGain (0.7f);
        }

        current[li] = target[li] = (float) baseDelay[i] * k;
        phase[li] = (float) i * 0.13f - 1.0f;
        // Slow, unrelated rates (0.31 Hz times powers of the golden ratio) keep the lines from
        // wobbling together.
        phaseIncrement[li] = (float) (2.0 * 0.31 * std::pow (goldenRatio, i / 4.0) / fsx);
    }
    reset();
}

void Fdn::reset() noexcept
{
    for (int i = 0; i < numLines; ++i)
    {
        const auto li = (size_t) i;
        lines[li].clear();
        allPasses[li][0].clear();
        allPasses[li][1].clear();
        dampState[li] = 0.0f;
        splitState[li] = 0.0f;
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
    for (auto& pair : allPasses)
        for (auto& ap : pair)
            ap.setGain (s.allPassGain);
}

void Fdn::process (float a, float b, float& outL, float& outR) noexcept
{
    float y[numLines], z[numLines];

    for (int i = 0; i < numLines; ++i)
    {
        float cur = current[(size_t) i];
        const float tgt = target[(size_t) i];
        cur += (tgt - cur) * 0.0004f;
        if (snap && std::abs (cur - tgt) < 0.5f)
            cur = tgt;
        current[(size_t) i] = cur;

        float ph = phase[(size_t) i] + phaseIncrement[(size_t) i];
        if (ph > 1.0f)
            ph -= 2.0f;
        phase[(size_t) i] = ph;
        const float lfo = 4.0f * ph * (1.0f - std::abs (ph));

        const float d = std::clamp (cur + depth * lfo, 2.0f, maxRead[(size_t) i]);
        y[i] = lines[(size_t) i].backInterpolated (d);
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
    for (int i = 0; i < numLines; ++i)
    {
        float v = z[i] * norm;
        v = allPasses[(size_t) i][0].process (v);
        v = allPasses[(size_t) i][1].process (v);
        lines[(size_t) i].push (v + in[i]);
    }

    outL = 0.5f * (y[0] - y[2] + y[5] - y[7]);
    outR = 0.5f * (y[1] - y[3] + y[4] - y[6]);
}
} // namespace Space
