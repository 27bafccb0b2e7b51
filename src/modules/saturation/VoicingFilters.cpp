/*
 * Turns the voicing tables into biquad coefficients. design looks up a voice's body and top bands,
 * scales each band's full-drive gain by r, and passes each band to designBand, which picks the
 * bell or shelf formula or returns a pass-through. design replaces only the coefficients and
 * pass-through flags, so the filter memory carries on into the next processFrame or processPairs
 * call. clearState zeroes that memory.
 */
#include "modules/saturation/VoicingFilters.h"

#include <algorithm>
#include <cmath>

namespace Heat
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
constexpr double gainFloorDb = 1.0e-4;  // below this a filter is left out entirely
}

BiquadCoefficients BiquadCoefficients::peak (double freqHz, double gainDb, double q, double sampleRate) noexcept
{
    const double w = twoPi * freqHz / sampleRate;
    // A is the square root of the linear gain, as the bell and shelf formulas expect: +6 dB gives
    // A of about 1.41.
    const double A = std::pow (10.0, gainDb / 40.0);
    // Q is floored at 0.1 so that a zero or negative Q cannot blow up the bandwidth term.
    const double alpha = std::sin (w) / (2.0 * std::max (q, 0.1));
    const double cw = std::cos (w);
    const double a0 = 1.0 + alpha / A;
    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * cw / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = -2.0 * cw / a0;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}

BiquadCoefficients BiquadCoefficients::shelf (bool high, double freqHz, double gainDb, double sampleRate) noexcept
{
    const double w = twoPi * freqHz / sampleRate;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w) * std::sqrt (2.0) / 2.0;  // slope 1
    const double cw = std::cos (w);
    const double t = 2.0 * std::sqrt (A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (high)
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * cw + t);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
        b2 = A * ((A + 1.0) + (A - 1.0) * cw - t);
        a0 = (A + 1.0) - (A - 1.0) * cw + t;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
        a2 = (A + 1.0) - (A - 1.0) * cw - t;
    }
    else
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * cw + t);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
        b2 = A * ((A + 1.0) - (A - 1.0) * cw - t);
        a0 = (A + 1.0) + (A - 1.0) * cw + t;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
        a2 = (A + 1.0) + (A - 1.0) * cw - t;
    }
    BiquadCoefficients c;
    c.b0 = b0 / a0;
    c.b1 = b1 / a0;
    c.b2 = b2 / a0;
    c.a1 = a1 / a0;
    c.a2 = a2 / a0;
    return c;
}

BiquadCoefficients VoicingFilters::designBand (const VoicingBand& band, bool isBody, double r, double sampleRate) noexcept
{
    if (band.type == noFilter)
        return {};
    // Gain grows linearly with r: Tape's body at r = 0.5 becomes a 1.1 dB bell at 60 Hz.
    const double g = band.gainDbAtFullDrive * r;
    // A near-zero gain returns the default coefficients. design then marks them as pass-through,
    // so processing skips that filter once its memory has drained.
    if (std::abs (g) < gainFloorDb)
        return {};
    // Keeps centre frequencies below Nyquist: at a 22050 Hz rate the cap is about 9922 Hz, so
    // Console's 14 kHz shelf is pulled down while Tape's 9 kHz shelf is kept.
    const double nyquistCap = 0.45 * sampleRate;
    if (isBody)
        return BiquadCoefficients::peak (std::min (band.freqHz, nyquistCap), g, band.q, sampleRate);
    const double f = band.freqHz < 10.0 ? 10.0 : std::min (band.freqHz, nyquistCap);
    if (band.type == bell)
        return BiquadCoefficients::peak (f, g, band.q, sampleRate);
    // Only lowShelf gives a low shelf; highShelf and any other remaining code give a high shelf.
    return BiquadCoefficients::shelf (band.type != lowShelf, f, g, sampleRate);
}

void VoicingFilters::design (int voice, double r, double sampleRate) noexcept
{
    // An out-of-range voice is clamped to the first or last table entry.
    const auto& v = voicings[(std::size_t) std::clamp (voice, 0, numVoices - 1)];
    coeffs[0] = designBand (v.body, true, r, sampleRate);
    coeffs[1] = designBand (v.top, false, r, sampleRate);
    for (std::size_t f = 0; f < 2; ++f)
        passThrough[f] = coeffs[f].isPassThrough();
}

void VoicingFilters::clearState() noexcept
{
    for (auto& s : state)
        s = {};
}
} // namespace Heat
