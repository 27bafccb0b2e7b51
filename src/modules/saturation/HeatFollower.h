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
        const float e = advance (peak);
        return settle (e, e > 0.0f ? std::log10 (e) : 0.0f);  // exact already: the margin is moot
    }

    // settle() with the library's logarithm, for an envelope that advance() returned.
    float settleExact (float smoothedEnvelope) noexcept
    {
        return settle (smoothedEnvelope, smoothedEnvelope > 0.0f ? std::log10 (smoothedEnvelope) : 0.0f);
    }

    // process() in two halves, so a run of frames can take its logarithms together: advance()
    // moves the envelope and returns the smoothed envelope; settle() takes that value and its
    // base-10 logarithm and updates the level and the heat.
    float advance (float peak) noexcept
    {
        env = peak + (env - peak) * (peak > env ? attack : release);
        envSmoothed += smoothing * (env - envSmoothed);
        return envSmoothed;
    }

    float settle (float smoothedEnvelope, float log10OfIt) noexcept
    {
        level = levelFrom (smoothedEnvelope, log10OfIt);
        const float target = heatTarget (level);
        // Heat holds its value until the target leaves a window around it, so an ulp in the
        // level could move a step by a sample and the held heat with it. Near the window's edge
        // the decision and the value taken are made on the library's logarithm, exactly.
        if (std::abs (target - heat) > stepThreshold - decisionMargin)
        {
            const float exactLevel = levelFrom (smoothedEnvelope, smoothedEnvelope > 0.0f ? std::log10 (smoothedEnvelope) : 0.0f);
            const float exactTarget = heatTarget (exactLevel);
            if (std::abs (exactTarget - heat) > stepThreshold)
                heat = exactTarget;
        }
        return level;
    }

    float heatValue() const noexcept { return heat; }
    float levelDb() const noexcept { return level; }

private:
    static constexpr float minLevelDb = -100.0f;
    static constexpr float stepThreshold = 0.004f;
    // Far above the difference between a correctly rounded log10 and the library's (an ulp of a
    // level in dB is below 1e-5 dB, a 4e-7 change of the target).
    static constexpr float decisionMargin = 1.0e-5f;

    static float levelFrom (float smoothedEnvelope, float log10OfIt) noexcept
    {
        return smoothedEnvelope > 0.0f ? std::max (20.0f * log10OfIt, minLevelDb) : minLevelDb;
    }

    static float heatTarget (float levelDb) noexcept { return std::clamp ((levelDb + 30.0f) / 24.0f, 0.0f, 1.0f); }

    float smoothing = 0.0f, attack = 0.0f, release = 0.0f;
    float env = 0.0f, envSmoothed = 0.0f, heat = 0.0f, level = minLevelDb;
};
} // namespace Heat
