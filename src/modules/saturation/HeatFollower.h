#pragma once

#include <algorithm>
#include <cmath>

namespace Heat
{
// Follows the programme level and turns it into "heat" (0 quiet … 1 hot): quiet passages are
// driven less than loud ones, the way a real circuit sags with signal level. Heat moves only in
// steps larger than 0.004, so the curve holds still between them.
class HeatFollower
{
public:
    void setSmoothingCoefficient (float c) noexcept { smoothing = c; }

    // Attack and release of the current voice, per block.
    void setTimes (float attackSeconds, float releaseSeconds, double sampleRate) noexcept
    {
        attack = std::exp (-1.0f / std::max (attackSeconds * (float) sampleRate, 0.001f));
        release = std::exp (-1.0f / std::max (releaseSeconds * (float) sampleRate, 0.001f));
    }

    void reset() noexcept
    {
        env = 0.0f;
        envSmoothed = 0.0f;
        heat = 0.0f;
        level = minLevelDb;
    }

    // Feeds one frame's peak; returns the follower level in dB (floored at -100).
    float process (float peak) noexcept
    {
        env = peak + (env - peak) * (peak > env ? attack : release);
        envSmoothed += smoothing * (env - envSmoothed);
        level = envSmoothed > 0.0f ? std::max (20.0f * std::log10 (envSmoothed), minLevelDb) : minLevelDb;
        const float target = std::clamp ((level + 30.0f) / 24.0f, 0.0f, 1.0f);
        if (std::abs (target - heat) > 0.004f)
            heat = target;
        return level;
    }

    float heatValue() const noexcept { return heat; }
    float levelDb() const noexcept { return level; }

private:
    static constexpr float minLevelDb = -100.0f;
    float smoothing = 0.0f, attack = 0.0f, release = 0.0f;
    float env = 0.0f, envSmoothed = 0.0f, heat = 0.0f, level = minLevelDb;
};
} // namespace Heat
