#pragma once

#include "modules/saturation/VoiceTables.h"

#include <array>
#include <cstddef>

namespace Heat
{
// Biquad coefficients normalised to a0 = 1, in double precision so that the low, gentle bells
// stay accurate.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool isPassThrough() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }

    // Cookbook designs; gainDb is the boost/cut at the centre (bell) or on the shelf.
    static BiquadCoefficients peak (double freqHz, double gainDb, double q, double sampleRate) noexcept;
    static BiquadCoefficients shelf (bool high, double freqHz, double gainDb, double sampleRate) noexcept;
};

// The two voicing filters of a voice (a low "body" bell, then a top filter) for two channels.
// Their gains grow with the square root of the drive, so the voice's tone colour arrives early
// on the Drive knob and keeps growing gently.
class VoicingFilters
{
public:
    static constexpr int maxChannels = 2;

    // Redesigns both filters of `voice` for r = sqrt(drive). Keeps the signal memory, so a drive
    // move does not click.
    void design (int voice, double r, double sampleRate) noexcept;

    // Clears the signal memory (a voice change).
    void clearState() noexcept;

    // Body bell then top filter, in place on one sample of one channel.
    float process (int channel, float x) noexcept
    {
        double y = x;
        for (int f = 0; f < 2; ++f)
        {
            auto& s = state[(std::size_t) channel][(std::size_t) f];
            if (passThrough[(std::size_t) f] && s.s1 == 0.0 && s.s2 == 0.0)
                continue;  // provably unchanged: pass-through with nothing left to drain
            const auto& c = coeffs[(std::size_t) f];
            const double in = y;
            y = c.b0 * in + s.s1;
            s.s1 = c.b1 * in - c.a1 * y + s.s2;
            s.s2 = c.b2 * in - c.a2 * y;
        }
        return (float) y;
    }

    const BiquadCoefficients& body() const noexcept { return coeffs[0]; }
    const BiquadCoefficients& top() const noexcept { return coeffs[1]; }

private:
    struct State
    {
        double s1 = 0.0, s2 = 0.0;
    };

    static BiquadCoefficients designBand (const VoicingBand& band, bool isBody, double r, double sampleRate) noexcept;

    std::array<BiquadCoefficients, 2> coeffs {};
    std::array<bool, 2> passThrough { { true, true } };
    std::array<std::array<State, 2>, maxChannels> state {};
};
} // namespace Heat
