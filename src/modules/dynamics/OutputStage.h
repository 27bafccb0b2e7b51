#pragma once

#include "modules/dynamics/FastDecibels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Press
{
// The stage that holds the module's output under the ceiling: a look-ahead peak limiter (which
// delays the audio by its look-ahead) or a soft clipper (no delay, no memory).
class OutputStage
{
public:
    enum Kind { limiterStage = 0, clipperStage = 1 };

    // Per-block constants shared by both kinds.
    struct Block
    {
        float ceiling = 1.0f;    // linear
        float linear = 0.65f;    // clipper: below this the signal passes untouched
        float softWidth = 0.35f; // clipper: the range over which the curve bends into the ceiling
        float release = 0.0f;    // limiter: one-pole recovery coefficient
    };

    static Block makeBlock (float ceilingDb, float softness, float releaseCoefficient) noexcept
    {
        Block b;
        b.ceiling = ceilingDb > -100.0f ? std::pow (10.0f, ceilingDb / 20.0f) : 0.0f;
        const float soft = std::clamp (softness, 0.0f, 1.0f);
        b.linear = (1.0f - soft) * b.ceiling;
        b.softWidth = soft * b.ceiling;
        b.release = releaseCoefficient;
        return b;
    }

    // Look-ahead of 2 ms, at least 2 samples (96 at 48 kHz, and at a rate that is not a
    // positive number). The processor reports its latency from this, through DynamicsDsp.
    static int lookaheadFor (double sampleRate) noexcept
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 96;
        return (int) std::max (std::lround (sampleRate * 2.0 * 0.001), 2L);
    }

    void prepare (double sampleRate);
    void reset() noexcept;

    int lookahead() const noexcept { return length; }

    // The clipper's curve for one sample: linear up to `linear`, then a tanh bend that never
    // passes the ceiling. Softness 0 is a plain hard clip.
    static float clip (float v, const Block& b) noexcept
    {
        const float a = std::abs (v);
        if (a <= b.linear)
            return v;
        const float out = b.softWidth <= 1.0e-6f ? std::min (a, b.ceiling)
                                                 : b.linear + b.softWidth * tanhPositive ((a - b.linear) / b.softWidth);
        return v < 0.0f ? -out : out;
    }

    // One limiter sample (both channels linked); returns the gain applied to the delayed audio.
    float limit (float inL, float inR, bool stereo, const Block& b, float& outL, float& outR) noexcept
    {
        const float peak = stereo ? std::max (std::abs (inL), std::abs (inR)) : std::abs (inL);
        const float wanted = peak > b.ceiling ? b.ceiling / std::max (peak, 1.0e-9f) : 1.0f;

        // Smallest wanted gain of the last N samples, kept in a queue of increasing gains.
        while (count > 0 && queueGain[(size_t) back()] >= wanted)
        {
            tail = tail == 0 ? capacity - 1 : tail - 1;
            --count;
        }
        queueGain[(size_t) tail] = wanted;
        queueTime[(size_t) tail] = counter;
        tail = tail + 1 == capacity ? 0 : tail + 1;
        ++count;
        while (count > 0 && queueTime[(size_t) head] <= counter - window)
        {
            head = head + 1 == capacity ? 0 : head + 1;
            --count;
        }
        ++counter;
        const float windowMin = queueGain[(size_t) head];

        // Falls at once, recovers with the release time. The recovery is kept as the distance
        // below unity (g r + 1 - r = 1 - (1 - g) r): near unity a float gain moving by (1 - g)(1 - r)
        // per sample would stall up to a hundredth of a dB short of 1 and never come back to
        // bit-transparent; the distance decays all the way and settles on 0 once the gain
        // rounds to exactly 1.
        below = std::max (below * b.release, 1.0f - windowMin);
        if (below < 2.9e-8f)
            below = 0.0f;
        hold = std::min (1.0f - below, windowMin);

        // The boxcar over the look-ahead turns the drop into a ramp that is complete by the time
        // the peak leaves the delay line.
        const float leaving = smoother[(size_t) smoothWrite];
        sum += (double) hold - (double) leaving;
        belowUnity += (hold < 1.0f ? 1 : 0) - (leaving < 1.0f ? 1 : 0);
        if (belowUnity == 0)
            sum = (double) length;  // a window of unity gains is exactly unity, whatever rounding went before
        smoother[(size_t) smoothWrite] = hold;
        smoothWrite = smoothWrite + 1 == length ? 0 : smoothWrite + 1;
        const float g = std::clamp ((float) (sum / (double) length), 0.0f, 1.0f);

        lineL[(size_t) lineWrite] = inL;
        lineR[(size_t) lineWrite] = inR;
        int read = lineWrite - (length - 1);
        if (read < 0)
            read += lineSize;
        lineWrite = lineWrite + 1 == lineSize ? 0 : lineWrite + 1;
        outL = lineL[(size_t) read] * g;
        outR = lineR[(size_t) read] * g;
        return g;
    }

    float holdGain() const noexcept { return hold; }

    // tanh for x > 0 as 1 - 2 / (e^2x + 1): the same curve to float precision, without the
    // library call on every clipped sample.
    static float tanhPositive (float x) noexcept
    {
        return 1.0f - 2.0f / (FastDecibels::exp2 (x * 2.88539008177792681f) + 1.0f);
    }

private:
    int back() const noexcept { return tail == 0 ? capacity - 1 : tail - 1; }

    int length = 96;      // look-ahead N

    // Window-minimum queue (N + 1 entries).
    std::vector<float> queueGain;
    std::vector<std::int64_t> queueTime;
    int capacity = 97, head = 0, tail = 0, count = 0, window = 96;
    std::int64_t counter = 0;

    float hold = 1.0f;   // gain before smoothing
    float below = 0.0f;  // 1 - hold while recovering

    std::vector<float> smoother;  // N gains
    int smoothWrite = 0;
    double sum = 96.0;
    int belowUnity = 0;  // entries of the window under 1

    std::vector<float> lineL, lineR;  // N + 1 samples each
    int lineSize = 97, lineWrite = 0;
};
} // namespace Press
