#pragma once

#include "modules/saturation/VoiceCurves.h"

namespace Heat
{
// First-order antiderivative anti-aliasing of one channel's shaper: instead of the curve at the
// sample, take the curve's mean over the step from the previous input to this one. Harmonics that
// would fold back from above Nyquist are damped, at the price of a slight treble roll-off, so
// the anti-aliased form is blended in only as far as the drive is turned up.
class AntiAliasedShaper
{
public:
    void reset() noexcept
    {
        prev = 0.0f;
        cacheValid = false;
    }

    // Shapes u with voice V. e is the effective drive: the blend towards the anti-aliased form.
    template <int V>
    float process (float u, const Curve& curve, float e) noexcept
    {
        using VC = VoiceCurve<V>;
        float result;
        if (e > 1.0e-4f)
        {
            const double step = (double) u - (double) prev;
            float naive, aa;
            if (std::abs (step) > 1.0e-5)
            {
                const auto now = VC::evaluate (u, curve);
                naive = now.shape;
                // The previous input's primitive only changes with the curve, which stays put
                // while drive and heat hold still: reuse it then.
                const double before = (cacheValid && curve == cachedCurve) ? prevPrimitive : VC::primitive (prev, curve);
                // (I(u) - I(prev)) / (u - prev) with I = makeup (J / k - dcOffset x).
                aa = (float) ((double) curve.makeup
                              * ((now.primitive - before) / (VC::divisor (curve) * step) - (double) curve.dcOffset));
                prevPrimitive = now.primitive;
                cachedCurve = curve;
                cacheValid = true;
            }
            else
            {
                // A held input would divide by almost nothing: the curve at the midpoint is the
                // same mean to within rounding.
                naive = VC::shape (u, curve);
                aa = VC::shape (0.5f * (u + prev), curve);
                cacheValid = false;
            }
            result = naive + (aa - naive) * e;
        }
        else
        {
            result = VC::shape (u, curve);
            cacheValid = false;
        }
        prev = u;
        return result;
    }

    // Runtime-voice form for callers outside the per-voice loops.
    float process (int voice, float u, const Curve& curve, float e) noexcept
    {
        return withVoice (voice, [&] (auto v) { return process<decltype (v)::value> (u, curve, e); });
    }

    float previousInput() const noexcept { return prev; }

private:
    float prev = 0.0f;
    double prevPrimitive = 0.0;
    Curve cachedCurve;
    bool cacheValid = false;
};
} // namespace Heat
