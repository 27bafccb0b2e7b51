#include "modules/filter/MovingNotch.h"

#include "modules/common/OnePole.h"

#include <algorithm>
#include <cmath>

namespace Sweep
{
void MovingNotch::prepare (double sampleRate, int maxDelay)
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    std::size_t size = 8;
    while (size < (std::size_t) std::max (0, maxDelay) + 4)
        size <<= 1;
    inputHistory.assign (size, 0.0f);
    outputHistory.assign (size, 0.0f);
    mask = (std::uint32_t) size - 1;
    // The loop's 150 Hz high-pass keeps the feedback from piling up low end and DC.
    loopCoeff = Dsp::onePoleCoefficient (150.0, fs);
    reset();
}

void MovingNotch::reset() noexcept
{
    std::fill (inputHistory.begin(), inputHistory.end(), 0.0f);
    std::fill (outputHistory.begin(), outputHistory.end(), 0.0f);
    inputWrite = outputWrite = 0;
    s1 = s2 = loopLow = 0.0f;
}

double MovingNotch::delayFor (double fs, float combFreqHz, int bufferSize) noexcept
{
    const double d = fs / (2.0 * std::max (20.0, (double) combFreqHz));
    return std::clamp (d, 2.0, (double) bufferSize - 2.0);
}

MovingNotch::Coefficients MovingNotch::coefficientsFor (double fs, float combFreqHz, float notchQ, int bufferSize) noexcept
{
    Coefficients c;
    const double d = delayFor (fs, combFreqHz, bufferSize);
    c.delayInt = (int) d;
    c.delayFrac = (float) (d - (double) c.delayInt);

    const double hz = std::min (0.45 * fs, std::max (20.0, (double) combFreqHz));
    const double g = std::tan (3.141592653589793 * hz / fs);
    const double k = 1.0 / std::max (0.05, (double) notchQ);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    c.a1 = (float) a1;
    c.a2 = (float) (g * a1);
    c.a3 = (float) (g * g * a1);
    c.k = (float) k;
    return c;
}
} // namespace Sweep
