#pragma once

#include "modules/common/Biquad.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Press
{
// The Multi character: the signal is split into low, mid and high bands by two fourth-order
// Linkwitz-Riley crossovers, and each band is pulled down when loud and lifted when quiet. With
// no depth the bands sum back to the input with a flat magnitude.
class MultibandCompressor
{
public:
    static constexpr int numBands = 3;
    static constexpr int numChannels = 2;

    struct BandRecord
    {
        float level = -100.0f;  // dB, smoothed
        float gain = 0.0f;      // dB, negative = reduction
        float gainCopy = 0.0f;
        float fall = 0.0f;      // coefficient while the gain moves down (attack)
        float rise = 0.0f;      // coefficient while the gain moves up (release)
        float detector = 0.0f;
        float downThreshold = -22.0f;
        float upThreshold = -34.0f;
        float downSlope = 0.75f;
        float upSlope = 0.75f;
        float upLimit = 18.0f;
        float upAmount = 1.0f;
        float downAmount = 1.0f;
    };

    // Controls of one block.
    struct Settings
    {
        float lowHz = 120.0f, highHz = 2500.0f;
        float attackMs = 30.0f, releaseMs = 300.0f;
        std::array<float, numBands> upPercent { 100.0f, 100.0f, 100.0f };
        std::array<float, numBands> downPercent { 100.0f, 100.0f, 100.0f };
    };

    // Fixed thresholds per band (low, mid, high): down, then up.
    static constexpr float downThresholds[numBands] { -22.0f, -24.0f, -27.0f };
    static constexpr float upThresholds[numBands] { -34.0f, -36.0f, -39.0f };

    // The gain a band asks for at a steady level, before depth: negative above the down
    // threshold, positive (up to the limit) below the up threshold, nothing near silence.
    static float targetGainDb (float level, const BandRecord& r) noexcept
    {
        float g = 0.0f;
        if (level > r.downThreshold)
            g = -(level - r.downThreshold) * r.downSlope * r.downAmount;
        else if (level < r.upThreshold)
            g = std::min ((r.upThreshold - level) * r.upSlope * r.upAmount, r.upLimit);
        if (level < -62.0f)
            g = 0.0f;
        return g;
    }

    MultibandCompressor() noexcept;

    // Sets the crossover rate, puts the splits back to 120 Hz / 2500 Hz and clears all memory.
    void prepare (double sampleRate) noexcept;

    // Recomputes the crossover coefficients from the last applied splits; filter memory is kept.
    void applyCrossovers() noexcept;

    // Silent filters, detectors at -100 dB, unity band gains, zero meters.
    void reset() noexcept;

    // Once per block in every mode, so switching to Multi finds current settings.
    void update (const Settings& s, double sampleRate) noexcept;

    // A run of n samples: the left channel (and the right when stereo) split, each band's gain
    // applied at the smoothed depth depth[i], and the three bands summed into outL/outR.
    // reductionDb[i] receives the largest downward band reduction of the left channel after the
    // sample (0 when every band boosts). A mono run leaves the right channel's memory alone and
    // writes silence to outR.
    void processRun (const float* inL, const float* inR, bool stereo, const float* depth,
                     float* outL, float* outR, float* reductionDb, int n) noexcept;

    // The largest downward band reduction of the left channel, in positive dB.
    float reductionDb() const noexcept
    {
        const auto& r = bands[0];
        return std::max ({ 0.0f, -r[0].gain, -r[1].gain, -r[2].gain });
    }

    const BandRecord& band (int channel, int index) const noexcept { return bands[(size_t) channel][(size_t) index]; }
    float appliedLowHz() const noexcept { return lastLow; }
    float appliedHighHz() const noexcept { return lastHigh; }
    double crossoverRate() const noexcept { return rate; }

private:
    struct ChannelFilters
    {
        std::array<Dsp::Biquad, 2> lp1, hp1, lp2, hp2, lpc, hpc;
    };

    double rate = 48000.0;
    float smoothLow = 120.0f, smoothHigh = 2500.0f;  // glide state, kept across prepare and reset
    float lastLow = 120.0f, lastHigh = 2500.0f;
    std::array<ChannelFilters, numChannels> filters {};
    std::array<std::array<BandRecord, numBands>, numChannels> bands {};
};
} // namespace Press
