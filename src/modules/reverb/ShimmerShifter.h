#pragma once

#include "modules/reverb/AllPassChain.h"
#include "modules/reverb/DelayBuffer.h"

#include <array>
#include <cstddef>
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

    // A run of samples at once, the same arithmetic as process() sample after sample, for as long
    // as no grain reads a sample the run itself would have pushed: the grain schedule does not
    // depend on the signal, so it is worked out ahead and the run ends before the first sample
    // that would read too close. Returns how many samples it made (at least 1, at most
    // min (n, longestRun())); the caller then pushes that many.
    static constexpr int maxRun = 32;
    int longestRun() const noexcept;
    int processBlock (float* outL, float* outR, int n) noexcept;
    void pushBlock (const float* l, const float* r, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            inL.push (l[i]);
            inR.push (r[i]);
        }
    }

    struct Grain
    {
        float baseLength, step, length, phase, offset;
    };
    Grain grain (int index) const noexcept
    {
        const auto i = (std::size_t) index;
        return { baseLength[i], step[i], length[i], phase[i], offset[i] };
    }

private:
    float nextRandom() noexcept;

    DelayBuffer inL, inR;
    AllPassChain<4> smearL, smearR;
    std::array<int, 4> smearDelayL {}, smearDelayR {};
    // Grain state, one array per field so the per-sample window and read-point maths run side by side.
    std::array<float, numGrains> baseLength {}, step {}, length {}, phase {}, offset {};
    std::array<float, numGrains> phaseToAngle {};  // pi / length
    float jitter = 0.0f;
    std::uint32_t rng = seed;
    float maxPosition = 2.0f;
    float lowPassCoeff = 1.0f, highPassCoeff = 0.0f;
    float lowPassL = 0.0f, lowPassR = 0.0f, bassL = 0.0f, bassR = 0.0f;
    float k = 1.0f;
    double fsx = 48000.0;
};
} // namespace Space
