#pragma once

#include <algorithm>
#include <cmath>

namespace Sweep
{
// A linear glide with exactly juce::SmoothedValue's arithmetic (the same step, the same
// additions one after another, the same landing on the target), that hands over a whole
// block of values with plain additions instead of one checked call per sample.
class Glide
{
public:
    void reset (double sampleRate, double seconds) noexcept
    {
        stepsToTarget = (int) std::floor (seconds * sampleRate);
        setCurrentAndTargetValue (target);
    }
    void setCurrentAndTargetValue (float v) noexcept
    {
        target = current = v;
        countdown = 0;
    }
    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }
        target = v;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }
    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    // Fills rows[j][0..n) with the next n values of glides[j], as n calls of getNextValue
    // would, for up to four glides side by side (their addition chains overlap). A null row
    // advances its glide without keeping the values.
    static void fill (Glide* const* glides, float* const* rows, int count, int n) noexcept;

private:
    // Of the next n steps, how many add the step (the one that ends the glide lands on the
    // target instead, and a finished glide stays there).
    int additions (int n) const noexcept { return countdown > n ? n : std::max (0, countdown - 1); }
    void finish (int n) noexcept
    {
        if (countdown <= n)
            setCurrentAndTargetValue (target);
        else
            countdown -= n;
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};

inline void Glide::fill (Glide* const* glides, float* const* rows, int count, int n) noexcept
{
    // The additions every glide makes run side by side (the unused places add zero and store into
    // the first row before it takes its own values); then each glide finishes alone: its remaining
    // additions, then its target.
    float cur[4] = {}, step[4] = {};
    float* out[4] = {};
    int common = n;
    for (int j = 0; j < count; ++j)
    {
        cur[j] = glides[j]->current;
        step[j] = glides[j]->step;
        common = std::min (common, glides[j]->additions (n));
        if (rows != nullptr)
            out[j] = rows[j];
    }
    if (rows != nullptr)
    {
        for (int j = count; j < 4; ++j)
            out[j] = out[0];
        for (int i = 0; i < common; ++i)
        {
            cur[0] += step[0];
            cur[1] += step[1];
            cur[2] += step[2];
            cur[3] += step[3];
            out[3][i] = cur[3];
            out[2][i] = cur[2];
            out[1][i] = cur[1];
            out[0][i] = cur[0];
        }
    }
    else
    {
        for (int i = 0; i < common; ++i)
        {
            cur[0] += step[0];
            cur[1] += step[1];
            cur[2] += step[2];
            cur[3] += step[3];
        }
    }
    for (int j = 0; j < count; ++j)
    {
        Glide& g = *glides[j];
        float c = cur[j];
        const int adds = g.additions (n);
        for (int i = common; i < adds; ++i)
        {
            c += step[j];
            if (out[j] != nullptr)
                out[j][i] = c;
        }
        g.current = c;
        g.finish (n);
        if (out[j] != nullptr)
            for (int i = adds; i < n; ++i)
                out[j][i] = g.target;
    }
}
} // namespace Sweep
