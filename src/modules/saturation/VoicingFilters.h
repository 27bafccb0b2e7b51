#pragma once

#include "modules/common/Biquad.h"
#include "modules/saturation/StereoLanes.h"
#include "modules/saturation/VoiceTables.h"

#include <array>
#include <cstddef>
#include <cstring>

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
        float w[1] = { x };
        processFrame<1> (w, channel);
        return w[0];
    }

    // Body bell then top filter on one sample of NC channels (from firstChannel on), side by side
    // so the two channels' arithmetic can share vector lanes.
    template <int NC>
    void processFrame (float (&w)[NC], int firstChannel = 0) noexcept
    {
        if constexpr (NC == 2)
        {
            // Both channels in the two lanes of one SSE2 register: the same operations in the
            // same order as the loop below.
            if (firstChannel == 0)
            {
                typedef double D2 __attribute__ ((vector_size (16)));
                D2 y = { (double) w[0], (double) w[1] };
                for (std::size_t f = 0; f < 2; ++f)
                {
                    auto& s = state[f];
                    D2 s1, s2;
                    std::memcpy (&s1, s.s1.data(), sizeof s1);
                    std::memcpy (&s2, s.s2.data(), sizeof s2);
                    if (passThrough[f] && s1[0] == 0.0 && s1[1] == 0.0 && s2[0] == 0.0 && s2[1] == 0.0)
                        continue;
                    const auto& k = coeffs[f];
                    const D2 out = k.b0 * y + s1;
                    s1 = k.b1 * y - k.a1 * out + s2;
                    s2 = k.b2 * y - k.a2 * out;
                    std::memcpy (s.s1.data(), &s1, sizeof s1);
                    std::memcpy (s.s2.data(), &s2, sizeof s2);
                    y = out;
                }
                w[0] = (float) y[0];
                w[1] = (float) y[1];
                return;
            }
        }
        double y[NC];
        for (int c = 0; c < NC; ++c)
            y[c] = w[c];
        for (std::size_t f = 0; f < 2; ++f)
        {
            auto& s = state[f];
            // A pass-through with nothing left to drain changes nothing: skip it.
            if (passThrough[f])
            {
                bool idle = true;
                for (int c = 0; c < NC; ++c)
                    idle = idle && s.s1[(std::size_t) (firstChannel + c)] == 0.0 && s.s2[(std::size_t) (firstChannel + c)] == 0.0;
                if (idle)
                    continue;
            }
            const auto& k = coeffs[f];
            for (int c = 0; c < NC; ++c)
            {
                const auto ch = (std::size_t) (firstChannel + c);
                y[c] = Dsp::tdf2Step (y[c], k.b0, k.b1, k.b2, k.a1, k.a2, s.s1[ch], s.s2[ch]);
            }
        }
        for (int c = 0; c < NC; ++c)
            w[c] = (float) y[c];
    }

    // processFrame<2> over the frames [from, to) of interleaved stereo samples w (left, right,
    // left, ...) for which active[i] is set; the others are left alone. The filter memory stays
    // in registers for the run.
    void processPairs (float* w, const bool* active, int from, int to) noexcept
    {
        using namespace Lanes;
        D2 s1[2], s2[2];
        bool idle[2];
        for (std::size_t f = 0; f < 2; ++f)
        {
            s1[f] = loadD (state[f].s1.data());
            s2[f] = loadD (state[f].s2.data());
            idle[f] = passThrough[f] && s1[f][0] == 0.0 && s1[f][1] == 0.0 && s2[f][0] == 0.0 && s2[f][1] == 0.0;
        }
        // A pass-through with nothing left to drain changes nothing and stays that way. One that
        // is still draining runs as a filter (b0 = 1, the rest 0): it passes the signal plus what
        // is left, which is exactly what draining means, and is idle again two samples later.
        // The coefficients, spread over both lanes once per run: the stores into w go through
        // memcpy, after which the compiler would otherwise reload and spread them every frame.
        struct Spread
        {
            D2 b0, b1, b2, a1, a2;
        };
        Spread k[2];
        for (std::size_t f = 0; f < 2; ++f)
            k[f] = { splatD (coeffs[f].b0), splatD (coeffs[f].b1), splatD (coeffs[f].b2), splatD (coeffs[f].a1), splatD (coeffs[f].a2) };
        auto step = [] (const Spread& c, D2 y, D2& m1, D2& m2) noexcept
        {
            const D2 out = c.b0 * y + m1;
            m1 = c.b1 * y - c.a1 * out + m2;
            m2 = c.b2 * y - c.a2 * out;
            return out;
        };
        if (idle[0] && idle[1])
            return;
        if (idle[0] || idle[1])
        {
            const std::size_t f = idle[0] ? 1 : 0;
            const Spread c = k[f];
            D2 m1 = s1[f], m2 = s2[f];
            for (int i = from; i < to; ++i)
                if (active[i])
                    storeNarrow (w + 2 * i, step (c, loadWide (w + 2 * i), m1, m2));
            s1[f] = m1;
            s2[f] = m2;
        }
        else
        {
            D2 a1 = s1[0], a2 = s2[0], b1 = s1[1], b2 = s2[1];
            const Spread c0 = k[0], c1 = k[1];
            for (int i = from; i < to; ++i)
                if (active[i])
                    storeNarrow (w + 2 * i, step (c1, step (c0, loadWide (w + 2 * i), a1, a2), b1, b2));
            s1[0] = a1;
            s2[0] = a2;
            s1[1] = b1;
            s2[1] = b2;
        }
        for (std::size_t f = 0; f < 2; ++f)
        {
            storeD (state[f].s1.data(), s1[f]);
            storeD (state[f].s2.data(), s2[f]);
        }
    }

    const BiquadCoefficients& body() const noexcept { return coeffs[0]; }
    const BiquadCoefficients& top() const noexcept { return coeffs[1]; }

private:
    // Transposed direct form II memory of one filter, channels side by side.
    struct State
    {
        std::array<double, maxChannels> s1 {}, s2 {};
    };

    static BiquadCoefficients designBand (const VoicingBand& band, bool isBody, double r, double sampleRate) noexcept;

    std::array<BiquadCoefficients, 2> coeffs {};
    std::array<bool, 2> passThrough { { true, true } };
    std::array<State, 2> state {};
};
} // namespace Heat
