/*
 * Evaluates the panel curve at one frequency as a complex analogue response. The comb path
 * combines a delay, a feedback loop high-passed at 150 Hz and a notch at combFreq, blended against
 * unity by combAmount. Otherwise it is a low-pass times a high-pass, faded against unity by engage
 * and scaled by gain. The result is in dB, floored at -90.
 */
#include "modules/filter/FilterDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>

// The curve the panel draws: analogue prototypes of what each character does, so the drawing is
// independent of the sample rate the audio runs at.
double FilterDsp::magnitudeDb (const Response& r, double f) noexcept
{
    using C = std::complex<double>;
    constexpr double pi = 3.141592653589793;
    const C j { 0.0, 1.0 };
    C h;

    if (r.isComb)
    {
        if (r.combAmount <= 1.0e-4f)
            return 0.0;
        // With combFreq floored at 20 Hz, the delay's phase reaches pi at combFreq: for 800 Hz the
        // delay is -1 at 800 Hz and +1 at 1600 Hz.
        const double e = std::max ((double) r.combFreq, 20.0);
        const double phi = pi * f / e;
        const double m = f / 150.0;
        const C delay = std::polar (1.0, -phi);
        const C feedForward = (1.0 + 0.9 * delay) * 0.5263158;
        const C loopHighPass = j * m / (1.0 + j * m);
        C loop = 1.0 - (double) r.combFeedback * loopHighPass * delay;
        // Keeps the division finite when the feedback term cancels the loop.
        if (std::norm (loop) < 1.0e-9)
            loop = C { std::sqrt (1.0e-9), 0.0 };
        const double ratio = f / e;
        C notchDen = 1.0 - ratio * ratio + j * ratio / std::max ((double) r.combQ, 0.05);
        if (std::norm (notchDen) < 1.0e-12)
            notchDen = C { 1.0e-6, 0.0 };
        const C notch = (1.0 - ratio * ratio) / notchDen;
        h = 1.0 + (double) r.combAmount * (feedForward * notch / loop - 1.0);
    }
    else
    {
        const double d = f / std::max ((double) r.lpCut, 1.0);
        const double hh = f / std::max ((double) r.hpCut, 1.0);
        auto lowPassAt = [j, d] (double q) { return 1.0 / (1.0 - d * d + j * d / std::max (q, 0.05)); };
        // At s = j·hh the high-pass numerator s² is -hh², hence the sign; both prototypes floor Q
        // at 0.05.
        auto highPassAt = [j, hh] (double q) { return -hh * hh / (1.0 - hh * hh + j * hh / std::max (q, 0.05)); };
        const C lowPass = lowPassAt ((double) r.qLP), highPass = highPassAt ((double) r.qHP);
        if (r.secondSectionBlended)
        {
            // What Clean runs: the resonant pair, then a plain pair blended in by (order - 1).
            constexpr double plainQ = 0.707;
            // An lpOrder of 1.4 gives lpBlend 0.4, so the plain section enters as 1 + 0.4·(H - 1).
            const double lpBlend = std::clamp ((double) r.lpOrder - 1.0, 0.0, 1.0);
            const double hpBlend = std::clamp ((double) r.hpOrder - 1.0, 0.0, 1.0);
            h = lowPass * (1.0 + lpBlend * (lowPassAt (plainQ) - 1.0)) * highPass
                * (1.0 + hpBlend * (highPassAt (plainQ) - 1.0));
        }
        else
            h = std::pow (lowPass, (double) r.lpOrder) * std::pow (highPass, (double) r.hpOrder);
        const double engage = std::clamp ((double) r.engage, 0.0, 1.0);
        // With engage at 0 this returns exactly 1 (0 dB), whatever the filter does.
        h = 1.0 + engage * (h * std::max ((double) r.gain, 1.0e-6) - 1.0);
    }

    const double mag = std::abs (h);
    // Also catches NaN, which fails every comparison.
    if (! (mag > 0.0))
        return -90.0;
    return std::max (-90.0, 20.0 * std::log10 (mag));
}
