#pragma once

#include "modules/dynamics/Lanes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Press
{
// A delay line written and read in runs: the run being processed and the `history` samples before
// it are always one contiguous array, so a delay of up to `history` samples is a plain offset
// into it. The buffer is several runs long; only when it fills up does the history slide back to
// its start.
class HistoryLine
{
public:
    void prepare (int historyLength, int maxRunLength, float fill)
    {
        history = std::max (historyLength, 0);
        maxRun = maxRunLength;
        capacity = history + runsPerSlide * (maxRun + padding);
        samples.assign ((size_t) capacity, fill);
        start = 0;
    }

    void clear (float fill) noexcept
    {
        std::fill (samples.begin(), samples.end(), fill);
        start = 0;
    }

    // Sample 0 of the current run: up to maxRun samples (plus two vectors of padding) may be
    // written from here, and the `history` samples before it are the ones that came before.
    float* run() noexcept { return samples.data() + start + history; }
    const float* run() const noexcept { return samples.data() + start + history; }

    // The current run held n samples; the next one starts after them.
    void advance (int n) noexcept
    {
        start += n;
        if (start + history + maxRun + padding > capacity)
        {
            std::memmove (samples.data(), samples.data() + start, sizeof (float) * (size_t) history);
            start = 0;
        }
    }

    int historyLength() const noexcept { return history; }

private:
    static constexpr int runsPerSlide = 8;
    // Values past the run that may be read or written: two whole vectors, for loops that take
    // two vectors a step.
    static constexpr int padding = 2 * Lanes::width;
    std::vector<float> samples;
    int history = 0, maxRun = 0, capacity = 0, start = 0;
};
} // namespace Press
