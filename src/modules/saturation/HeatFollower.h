#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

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
        placeWindow();
    }

    // Moves the envelope by one frame's peak; returns the smoothed envelope for settle().
    float advance (float peak) noexcept
    {
        env = peak + (env - peak) * (peak > env ? attack : release);
        envSmoothed += smoothing * (env - envSmoothed);
        return envSmoothed;
    }

    // True when none of the smoothed envelopes env[0..n) can move the heat as it stands, so a
    // run of frames needs neither logarithms nor settle(). Heat only moves when its target leaves
    // a window around it, and that window is an interval of envelope values (pulled in by a margin
    // far wider than any rounding).
    bool holdsOver (const float* smoothedEnvelopes, int n) noexcept
    {
        if (! (windowHeat == heat))
            placeWindow();
        int inside = 1;
        for (int i = 0; i < n; ++i)
            inside &= (int) (smoothedEnvelopes[i] > lowEnvelope) & (int) (smoothedEnvelopes[i] < highEnvelope);
        return inside != 0;
    }

    // Updates the heat from a smoothed envelope that advance() returned and its base-10 logarithm
    // (from a vectorised kernel, within an ulp of the library's).
    void settle (float smoothedEnvelope, float log10OfIt) noexcept
    {
        if (mayMove (targetFrom (smoothedEnvelope, log10OfIt)))
            settleExactly (smoothedEnvelope);
    }

    // settle() in two steps, for runs whose targets are worked out together: the heat target of a
    // smoothed envelope and its logarithm (no state, so any number at once) ...
    static float targetFrom (float smoothedEnvelope, float log10OfIt) noexcept
    {
        return heatTarget (levelFrom (smoothedEnvelope, log10OfIt));
    }

    // ... whether such a target can move the heat as it stands (when it cannot, settle() leaves
    // everything as it is) ...
    bool mayMove (float target) const noexcept
    {
        // Heat holds its value until the target leaves a window around it, so an ulp in the
        // level could move a step by a sample and the held heat with it. Near the window's edge
        // the decision and the value taken are made on the library's logarithm, exactly.
        return std::abs (target - heat) > stepThreshold - decisionMargin;
    }

    // ... and, where it can, the decision on the library's own logarithm.
    void settleExactly (float smoothedEnvelope) noexcept
    {
        const float exactLevel = levelFrom (smoothedEnvelope, smoothedEnvelope > 0.0f ? std::log10 (smoothedEnvelope) : 0.0f);
        const float exactTarget = heatTarget (exactLevel);
        if (std::abs (exactTarget - heat) > stepThreshold)
            heat = exactTarget;
    }

    float heatValue() const noexcept { return heat; }

    // Follower level in dB (floored at -100) of a smoothed envelope, given its base-10 logarithm.
    static float levelFrom (float smoothedEnvelope, float log10OfIt) noexcept
    {
        return smoothedEnvelope > 0.0f ? std::max (20.0f * log10OfIt, minLevelDb) : minLevelDb;
    }

private:
    static constexpr float minLevelDb = -100.0f;
    static constexpr float stepThreshold = 0.004f;
    // Far above the difference between a correctly rounded log10 and the library's (an ulp of a
    // level in dB is below 1e-5 dB, a 4e-7 change of the target).
    static constexpr float decisionMargin = 1.0e-5f;

    // How far inside the window (in heat units, 0.0024 dB of level) the envelope interval stays,
    // far beyond the rounding of the logarithm and of the arithmetic around it (below 1e-6).
    static constexpr double windowMargin = 1.0e-4;

    // Envelope interval inside which the heat cannot move: the levels whose target lies within
    // the step threshold of the heat, less the margin. An edge beyond the heat's range is open.
    void placeWindow() noexcept
    {
        const double lo = (double) heat - (double) stepThreshold + windowMargin;
        const double hi = (double) heat + (double) stepThreshold - windowMargin;
        auto envelopeAt = [] (double h) { return (float) std::pow (10.0, (h * 24.0 - 30.0) / 20.0); };
        lowEnvelope = lo <= 0.0 ? -1.0f : envelopeAt (lo);
        highEnvelope = hi >= 1.0 ? std::numeric_limits<float>::infinity() : envelopeAt (hi);
        windowHeat = heat;
    }

    static float heatTarget (float levelDb) noexcept { return std::clamp ((levelDb + 30.0f) / 24.0f, 0.0f, 1.0f); }

    float smoothing = 0.0f, attack = 0.0f, release = 0.0f;
    float env = 0.0f, envSmoothed = 0.0f, heat = 0.0f;
    float lowEnvelope = -1.0f, highEnvelope = 0.0f, windowHeat = -1.0f;
};
} // namespace Heat
