#pragma once

#include "modules/saturation/StereoLanes.h"
#include "modules/saturation/TanhKernel.h"
#include "modules/saturation/VoiceCurves.h"

#include <algorithm>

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

    // Voices whose curve is built on one exponential (the tanh voices and Fuzz) can shape a run
    // of samples together: the curve and its antiderivative at every sample have no recursion,
    // so they are evaluated for the whole run with vector arithmetic, then combined exactly as
    // process() does one sample at a time (same branches, same reuse of the previous
    // antiderivative, same rounding of the combination).
    static constexpr bool hasBlockForm (int v) noexcept
    {
        return v == tape || v == tube || v == air || v == transformer || v == fuzz;
    }

    // The stereo form (processPair) takes every voice: the piecewise curves (Drive, Console, Soft,
    // Hard) are evaluated two lanes at a time by selection, see piecewiseLanes().
    static constexpr bool hasPairForm (int) noexcept { return true; }

    static constexpr int maxBlock = 64;

    // sameCurve (optional): sameCurve[i] set when curves[i] is the very curve of the sample before
    // (the one before the run for i = 0), which spares comparing them.
    template <int V>
    void processBlock (const float* u, const Curve* curves, const float* e, float* out, int n, bool wide,
                       const bool* sameCurve = nullptr) noexcept
    {
        static_assert (hasBlockForm (V));
        if (n <= 0)
            return;
        constexpr bool isFuzz = V == fuzz;
        constexpr bool biased = V == tube || V == air || V == fuzz;

        // The argument each evaluation needs: k (x + b) for the tanh voices, x + b for Fuzz.
        auto argument = [] (float x, const Curve& cv) noexcept
        {
            const double biasD = biased ? (double) cv.bias : 0.0;
            if constexpr (isFuzz)
                return (double) x + biasD;
            else
                return (double) cv.preGain * ((double) x + biasD);
        };
        auto evaluate = [wide] (const double* arg, const double* k, double* value, double* primitive, int count) noexcept
        {
            if constexpr (isFuzz)
                fuzzClip (arg, k, value, primitive, count, wide);
            else
                tanhLogCosh (arg, value, primitive, count, wide);
        };

        double arg[maxBlock], gain[maxBlock], value[maxBlock], prim[maxBlock];
        for (int i = 0; i < n; ++i)
        {
            arg[i] = argument (u[i], curves[i]);
            gain[i] = (double) curves[i].preGain;
        }
        // Drive too low to blend anything in: the plain curve throughout, which needs no
        // antiderivative (the tanh voices then skip its logarithm).
        if (*std::max_element (e, e + n) <= 1.0e-4f)
        {
            if constexpr (isFuzz)
                evaluate (arg, gain, value, prim, n);
            else
                tanhBlock (arg, value, n, wide);
            for (int i = 0; i < n; ++i)
                out[i] = curves[i].makeup * ((float) value[i] - curves[i].dcOffset);
            cacheValid = false;
            prev = u[n - 1];
            return;
        }
        evaluate (arg, gain, value, prim, n);

        // Which branch each sample takes, and the extra evaluations it needs: the previous
        // input's antiderivative on a changed curve, or the curve at a held input's midpoint.
        enum : unsigned char { naiveOnly, difference, midpoint };
        unsigned char kind[maxBlock];
        int extraAt[maxBlock];
        double extraArg[maxBlock], extraGain[maxBlock], extraValue[maxBlock], extraPrim[maxBlock];
        int extras = 0;
        float p = prev;
        bool valid = cacheValid;
        Curve cached = cachedCurve;
        for (int i = 0; i < n; ++i)
        {
            const Curve& cv = curves[i];
            extraAt[i] = -1;
            if (e[i] > 1.0e-4f)
            {
                const double step = (double) u[i] - (double) p;
                if (std::abs (step) > 1.0e-5)
                {
                    kind[i] = difference;
                    if (! (valid && (sameCurve != nullptr ? sameCurve[i] : cv == cached)))
                    {
                        extraAt[i] = extras;
                        extraArg[extras] = argument (p, cv);
                        extraGain[extras++] = (double) cv.preGain;
                    }
                    valid = true;
                    cached = cv;
                }
                else
                {
                    kind[i] = midpoint;
                    extraAt[i] = extras;
                    extraArg[extras] = argument (0.5f * (u[i] + p), cv);
                    extraGain[extras++] = (double) cv.preGain;
                    valid = false;
                }
            }
            else
            {
                kind[i] = naiveOnly;
                valid = false;
            }
            p = u[i];
        }
        if (extras > 0)
            evaluate (extraArg, extraGain, extraValue, extraPrim, extras);

        double lastPrimitive = prevPrimitive;
        for (int i = 0; i < n; ++i)
        {
            const Curve& cv = curves[i];
            const float naive = cv.makeup * ((float) value[i] - cv.dcOffset);
            if (kind[i] == naiveOnly)
            {
                out[i] = naive;
                continue;
            }
            float aa;
            if (kind[i] == difference)
            {
                const double before = extraAt[i] >= 0 ? extraPrim[extraAt[i]] : lastPrimitive;
                const double step = (double) u[i] - (double) (i > 0 ? u[i - 1] : prev);
                aa = (float) ((double) cv.makeup
                              * ((prim[i] - before) / (VoiceCurve<V>::divisor (cv) * step) - (double) cv.dcOffset));
                lastPrimitive = prim[i];
            }
            else
            {
                aa = cv.makeup * ((float) extraValue[extraAt[i]] - cv.dcOffset);
            }
            out[i] = naive + (aa - naive) * e[i];
        }

        prevPrimitive = lastPrimitive;
        cachedCurve = cached;
        cacheValid = valid;
        prev = u[n - 1];
    }

    // The block form for the two channels of a stereo signal at once, u and out interleaved
    // (left, right, left, ...): both channels' curves and antiderivatives go through the kernel
    // in one call and are combined two lanes at a time. sameCurve is required here.
    //
    // Gives exactly what processBlock() gives on each channel. The antiderivative of the previous
    // input is evaluated afresh at the run's start and wherever the curve changed; where it did
    // not, it is the previous sample's own, which is the same evaluation of the same argument, so
    // the value that processBlock() keeps between samples is never needed.
    template <int V>
    static void processPair (AntiAliasedShaper& left, AntiAliasedShaper& right, const float* u, const Curve* curves,
                             const float* e, const bool* sameCurve, float* out, int n, bool wide) noexcept
    {
        static_assert (hasPairForm (V));
        using namespace Lanes;
        if (n <= 0)
            return;
        constexpr bool piecewise = ! hasBlockForm (V);
        // Fuzz and the piecewise voices take the input and k apart; the tanh voices k (x + b).
        constexpr bool isFuzz = V == fuzz || piecewise;
        constexpr bool biased = V == tube || V == air || V == fuzz;

        auto argument = [] (F2 x, const Curve& cv) noexcept
        {
            const double biasD = biased ? (double) cv.bias : 0.0;
            if constexpr (isFuzz)
                return widen (x) + biasD;
            else
                return (double) cv.preGain * (widen (x) + biasD);
        };
        auto evaluate = [wide] (const double* a, const double* k, double* value, double* primitive, int count) noexcept
        {
            if constexpr (piecewise)
            {
                for (int j = 0; j < count; j += 2)  // count is even: whole frames
                {
                    D2 v, p;
                    piecewiseLanes<V> (loadD (a + j), loadD (k + j), v, p);
                    storeD (value + j, v);
                    storeD (primitive + j, p);
                }
            }
            else if constexpr (V == fuzz)
                fuzzClip (a, k, value, primitive, count, wide);
            else
                tanhLogCosh (a, value, primitive, count, wide);
        };
        auto finish = [&] (F2 last) noexcept
        {
            left.prev = last[0];
            right.prev = last[1];
            left.cacheValid = right.cacheValid = false;
        };

        // Slot 0 holds the previous input's argument (on the first sample's curve), slot i + 1
        // the argument of sample i.
        constexpr int slots = 2 * (maxBlock + 1);
        double arg[slots], gain[slots], value[slots], prim[slots];
        const F2 before0 = F2 { left.prev, right.prev };
        for (int i = 0; i < n; ++i)
        {
            storeD (arg + 2 * (i + 1), argument (load (u + 2 * i), curves[i]));
            if constexpr (isFuzz)
                storeD (gain + 2 * (i + 1), splatD ((double) curves[i].preGain));
        }

        if (*std::max_element (e, e + n) <= 1.0e-4f)
        {
            if constexpr (isFuzz)  // (and the piecewise voices)
                evaluate (arg + 2, gain + 2, value + 2, prim + 2, 2 * n);
            else
                tanhBlock (arg + 2, value + 2, 2 * n, wide);
            for (int i = 0; i < n; ++i)
                store (out + 2 * i, curves[i].makeup * (narrow (loadD (value + 2 * (i + 1))) - curves[i].dcOffset));
            finish (load (u + 2 * (n - 1)));
            return;
        }

        storeD (arg, argument (before0, curves[0]));
        if constexpr (isFuzz)
            storeD (gain, splatD ((double) curves[0].preGain));
        evaluate (arg, gain, value, prim, 2 * (n + 1));

        // Extra evaluations: the previous input's antiderivative on a changed curve, and the curve
        // at the midpoint of a held input. Neither occurs while the curve holds on a moving input.
        int prevAt[maxBlock], midAt[maxBlock];
        double extraArg[4 * maxBlock], extraGain[4 * maxBlock], extraValue[4 * maxBlock], extraPrim[4 * maxBlock];
        int extras = 0;
        int allSame = 1;  // (without a branch per sample)
        for (int i = 1; i < n; ++i)
            allSame &= (int) sameCurve[i];
        bool plain = allSame != 0;
        if (plain)
        {
            D2 smallest = splatD (1.0e300);
            D2 p = widen (before0);
            for (int i = 0; i < n; ++i)
            {
                const D2 now = widen (load (u + 2 * i));
                const D2 step = abs (now - p);
                smallest = step < smallest ? step : smallest;
                p = now;
            }
            plain = smallest[0] > 1.0e-5 && smallest[1] > 1.0e-5;
        }
        if (! plain)
        {
            for (int i = 0; i < n; ++i)
            {
                prevAt[i] = midAt[i] = -1;
                if (! (e[i] > 1.0e-4f))
                    continue;
                const F2 now = load (u + 2 * i), p = i > 0 ? load (u + 2 * (i - 1)) : before0;
                const D2 step = abs (widen (now) - widen (p));
                const bool anyDifference = step[0] > 1.0e-5 || step[1] > 1.0e-5;
                const bool anyHeld = ! (step[0] > 1.0e-5) || ! (step[1] > 1.0e-5);
                if (i > 0 && ! sameCurve[i] && anyDifference)
                {
                    prevAt[i] = extras;
                    storeD (extraArg + extras, argument (p, curves[i]));
                    if constexpr (isFuzz)
                        storeD (extraGain + extras, splatD ((double) curves[i].preGain));
                    extras += 2;
                }
                if (anyHeld)
                {
                    midAt[i] = extras;
                    storeD (extraArg + extras, argument (0.5f * (now + p), curves[i]));
                    if constexpr (isFuzz)
                        storeD (extraGain + extras, splatD ((double) curves[i].preGain));
                    extras += 2;
                }
            }
            if (extras > 0)
                evaluate (extraArg, extraGain, extraValue, extraPrim, extras);
        }

        F2 p = before0;
        for (int i = 0; i < n; ++i)
        {
            const Curve& cv = curves[i];
            const F2 now = load (u + 2 * i);
            const F2 naive = cv.makeup * (narrow (loadD (value + 2 * (i + 1))) - cv.dcOffset);
            if (! (e[i] > 1.0e-4f))
            {
                store (out + 2 * i, naive);
                p = now;
                continue;
            }
            const D2 step = widen (now) - widen (p);
            const D2 primBefore = (plain || prevAt[i] < 0) ? loadD (prim + 2 * i) : loadD (extraPrim + prevAt[i]);
            const D2 quotient = (double) cv.makeup
                                * ((loadD (prim + 2 * (i + 1)) - primBefore) / (VoiceCurve<V>::divisor (cv) * step)
                                   - (double) cv.dcOffset);
            F2 aa = narrow (quotient);
            if (! plain && midAt[i] >= 0)
            {
                const F2 atMidpoint = cv.makeup * (narrow (loadD (extraValue + midAt[i])) - cv.dcOffset);
                aa = select (__builtin_convertvector (abs (step) > 1.0e-5, I2), aa, atMidpoint);
            }
            store (out + 2 * i, naive + (aa - naive) * e[i]);
            p = now;
        }
        finish (p);
    }

    float previousInput() const noexcept { return prev; }

    // evaluate() of the piecewise voices on two inputs x with their k: value gets the curve's
    // value without makeup (the float that shape() scales), primitive gets J. Every branch of the
    // one-sample form is computed and the right one selected, with the same operations in the same
    // order (no fused steps: this is baseline code), so each lane has the one-sample form's bits.
    template <int V>
    static void piecewiseLanes (Lanes::D2 x, Lanes::D2 k, Lanes::D2& value, Lanes::D2& primitive) noexcept
    {
        using namespace Lanes;
        const D2 u = k * x;  // exact: a product of two floats; rounded, it is the float k x
        const D2 a = abs (u);
        const D2 signD = select (u > 0.0, splatD (1.0), select (u < 0.0, splatD (-1.0), splatD (0.0)));
        if constexpr (V == console)
        {
            D2 s, c;
            CurveMath::sinCosQuarterTurn (0.5 * u, s, c);
            const auto inside = a < CurveMath::halfPi;
            value = select (inside, 2.0 * s * c, signD);
            primitive = select (inside, 2.0 * s * s, a - CurveMath::halfPi + 1.0);
        }
        else
        {
            const F2 uf = narrow (u);
            const F2 af = abs (uf);
            const F2 signF = select (uf > 0.0f, splat (1.0f), select (uf < 0.0f, splat (-1.0f), splat (0.0f)));
            F2 g;
            if constexpr (V == driveVoice)
            {
                const F2 ef = 2.0f - 3.0f * af;
                g = select (af < 1.0f / 3.0f, 2.0f * uf, select (af < 2.0f / 3.0f, signF * (3.0f - ef * ef) / 3.0f, signF));
                const D2 e = 2.0 - 3.0 * a;
                primitive = select (a < 1.0 / 3.0, u * u,
                                    select (a < 2.0 / 3.0, e * e * e / 27.0 - e / 3.0 + 11.0 / 27.0, a - 7.0 / 27.0));
            }
            else if constexpr (V == soft)
            {
                g = select (af < 1.0f, uf - uf * uf * uf / 3.0f, signF * (2.0f / 3.0f));
                primitive = select (a < 1.0, u * u / 2.0 - (u * u) * (u * u) / 12.0, 2.0 * a / 3.0 - 0.25);
            }
            else
            {
                static_assert (V == hard);
                g = select (uf < -1.0f, splat (-1.0f), select (1.0f < uf, splat (1.0f), uf));
                primitive = select (a < 1.0, u * u / 2.0, a - 0.5);
            }
            value = widen (g);
        }
    }

private:
    float prev = 0.0f;
    double prevPrimitive = 0.0;
    Curve cachedCurve;
    bool cacheValid = false;
};
} // namespace Heat
