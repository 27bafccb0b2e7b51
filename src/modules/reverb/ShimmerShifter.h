#pragma once

#include "modules/reverb/AllPass.h"
#include "modules/reverb/DelayBuffer.h"

#include <array>
#include <cstdint>

namespace Space
{
// Granular pitch shifter for the shimmer: three overlapping grains read the tank's output an octave
// up and two more an octave and a fifth up (quieter). Grain lengths and read offsets are jittered
// by a fixed-seed generator, so the shimmer sounds the same every time the reverb starts.
class ShimmerShifter
{
public:
    static constexpr int numGrains = 5;
    static constexpr std::uint32_t seed = 3042595768u;

    void prepare (double sampleRate);
    void reset() noexcept;

    // Corner of the tank's damping (Hz): the shimmer is kept a little darker than the tank.
    void setDampingCorner (float cornerHz) noexcept;

    // One stereo sample of shifted signal, read from what was pushed so far.
    void process (float& outL, float& outR) noexcept;

    // The tank's output, to be shifted on the following samples.
    void push (float l, float r) noexcept
    {
        inL.push (l);
        inR.push (r);
    }

    struct Grain
    {
        float baseLength = 0.0f;
        float step = 1.0f;
        float length = 0.0f;
        float phase = 0.0f;
        float offset = 0.0f;
        float phaseToAngle = 0.0f;  // pi / length
    };
    const Grain& grain (int index) const noexcept { return grains[(size_t) index]; }

private:
    float nextRandom() noexcept;

    DelayBuffer inL, inR;
    std::array<AllPass, 4> smearL, smearR;
    std::array<int, 4> smearDelayL {}, smearDelayR {};
    std::array<Grain, numGrains> grains {};
    float jitter = 0.0f;
    std::uint32_t rng = seed;
    float maxPosition = 2.0f;
    float lowPassCoeff = 1.0f, highPassCoeff = 0.0f;
    float lowPassL = 0.0f, lowPassR = 0.0f, bassL = 0.0f, bassR = 0.0f;
    float k = 1.0f;
    double fsx = 48000.0;
};
} // namespace Space
