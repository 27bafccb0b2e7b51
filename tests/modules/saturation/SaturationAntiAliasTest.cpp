#include "modules/saturation/SaturationDsp.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int numVoices = 9;
const char* const voiceNames[numVoices] = { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" };

std::vector<float> sine (double freq, float amp, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amp * (float) std::sin (Signals::twoPi * freq * i / rate);
    return x;
}

// Mean of the curve over [a, b] by 8-point Gauss-Legendre quadrature: an independent reference
// for the antiderivative quotient that never forms a difference of nearby large numbers.
double meanOfShape (int voice, float a, float b, const SaturationDsp::Curve& c)
{
    static const double nodes[4] = { 0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363 };
    static const double weights[4] = { 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763 };
    const double mid = 0.5 * ((double) a + b), half = 0.5 * ((double) b - a);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += weights[i] * ((double) SaturationDsp::shape (voice, (float) (mid - half * nodes[i]), c)
                             + (double) SaturationDsp::shape (voice, (float) (mid + half * nodes[i]), c));
    return 0.5 * sum;
}

// Energy at the aliased (non-harmonic) multiples of 1 kHz relative to the fundamental, for a
// 7 kHz tone whose true harmonics below Nyquist are 7, 14 and 21 kHz. The signal repeats every
// 48 samples, so a DFT over a multiple of 48 samples separates the lines exactly.
double aliasToFundamentalDb (const float* y, int n)
{
    double alias = 0.0;
    for (int m = 1; m <= 24; ++m)
    {
        if (m % 7 == 0)
            continue;
        alias += std::norm (Signals::tone (y, n, 1000.0 * m, rate));
    }
    const double fundamental = std::norm (Signals::tone (y, n, 7000.0, rate));
    return 10.0 * std::log10 (alias / fundamental);
}
} // namespace

// Quiet material makes the heat follower lower the drive, and low drive makes the antiderivative
// quotient a small difference of values near ln 2. The module's anti-aliased shaper must stay
// accurate there: compare it with the curve's exact mean over each step on a -40 dBFS sine.
TEST (SaturationAntiAlias, QuietSignalAtLowDriveIsPrecise)
{
    const float amp = 0.01f;  // -40 dBFS
    const auto x = sine (997.0, amp, 4800);
    double worstDb = -400.0;
    for (int v = 0; v < numVoices; ++v)
    {
        for (const float e : { 0.002f, 0.01f, 0.04f, 0.12f })
        {
            const auto c = SaturationDsp::curveFor (v, e);
            Heat::AntiAliasedShaper shaper;
            double errEnergy = 0.0, sigEnergy = 0.0;
            float prev = 0.0f;
            for (const float u : x)
            {
                const float out = shaper.process (v, u, c, e);
                const float naive = SaturationDsp::shape (v, u, c);
                const double mean = std::abs ((double) u - prev) > 1.0e-5 ? meanOfShape (v, prev, u, c)
                                                                         : SaturationDsp::shape (v, 0.5f * (u + prev), c);
                const double expected = naive + (mean - naive) * e;
                errEnergy += (out - expected) * (out - expected);
                sigEnergy += expected * expected;
                prev = u;
            }
            const double errorDb = 10.0 * std::log10 (std::max (errEnergy, 1.0e-300) / sigEnergy);
            EXPECT_LT (errorDb, -100.0) << voiceNames[v] << " effective drive " << e;
            worstDb = std::max (worstDb, errorDb);
        }
    }
    std::cout << "[ SATURATION ] -40 dBFS, all voices, effective drive 0.002-0.12: worst error re signal " << worstDb
              << " dB\n";
}

// What the same quotient costs in single precision (the form the module avoids), measured the
// same way for Tape: the reference shows the measurement above can see the fault at all.
TEST (SaturationAntiAlias, SinglePrecisionQuotientWouldBeAudible)
{
    const float amp = 0.01f;
    const auto x = sine (997.0, amp, 4800);
    const float e = 0.01f;
    const auto c = SaturationDsp::curveFor (0, e);
    auto integralF = [&] (float u)
    {
        const float a = std::abs (c.preGain * u);
        return c.makeup * (a + std::log1p (std::exp (-2.0f * a)) - 0.69314718f) / c.preGain;
    };
    Heat::AntiAliasedShaper shaper;
    double errSingle = 0.0, errDouble = 0.0, sig = 0.0;
    float prev = 0.0f;
    for (const float u : x)
    {
        const float naive = SaturationDsp::shape (0, u, c);
        const bool held = std::abs (u - prev) <= 1.0e-5f;
        const double mean = held ? SaturationDsp::shape (0, 0.5f * (u + prev), c) : meanOfShape (0, prev, u, c);
        const double expected = naive + (mean - naive) * e;
        const float aaSingle = held ? (float) mean : (integralF (u) - integralF (prev)) / (u - prev);
        const float single = naive + (aaSingle - naive) * e;
        const float dbl = shaper.process (0, u, c, e);
        errSingle += (single - expected) * (single - expected);
        errDouble += (dbl - expected) * (dbl - expected);
        sig += expected * expected;
        prev = u;
    }
    const double singleDb = 10.0 * std::log10 (errSingle / sig);
    const double doubleDb = 10.0 * std::log10 (std::max (errDouble, 1.0e-300) / sig);
    std::cout << "[ SATURATION ] -40 dBFS Tape at effective drive " << e << ": error re signal, single "
              << singleDb << " dB, double " << doubleDb << " dB\n";
    EXPECT_GT (singleDb, -60.0);
    EXPECT_LT (doubleDb, singleDb - 60.0);
}

TEST (SaturationAntiAlias, HeldInputUsesMidpointNotTinyQuotient)
{
    // Identical or nearly identical samples must not divide by a vanishing step.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto c = SaturationDsp::curveFor (v, 0.9f);
        Heat::AntiAliasedShaper shaper;
        shaper.process (v, 0.3f, c, 0.9f);
        for (const float u : { 0.3f, 0.300004f, 0.300004f, 0.3000001f })
        {
            const float out = shaper.process (v, u, c, 0.9f);
            EXPECT_TRUE (std::isfinite (out));
            EXPECT_NEAR (out, SaturationDsp::shape (v, u, c), 1.0e-5f) << voiceNames[v];
        }
    }
}

// A 7 kHz full-scale sine at full drive: the anti-aliased shaper must fold clearly less energy
// back to non-harmonic frequencies than the naive curve does.
TEST (SaturationAntiAlias, SevenKilohertzAliasingIsReduced)
{
    const int warm = 4800, n = 48 * 200;
    const auto x = sine (7000.0, 1.0f, warm + n);
    for (const int v : { 3, 8 })
    {
        const auto c = SaturationDsp::curveFor (v, 1.0f);

        std::vector<float> naive (x.size()), shaped (x.size());
        Heat::AntiAliasedShaper shaper;
        for (size_t i = 0; i < x.size(); ++i)
        {
            naive[i] = SaturationDsp::shape (v, x[i], c);
            shaped[i] = shaper.process (v, x[i], c, 1.0f);
        }
        const double naiveDb = aliasToFundamentalDb (naive.data() + warm, n);
        const double shaperDb = aliasToFundamentalDb (shaped.data() + warm, n);

        // The whole module at full drive (heat is 1 on a full-scale sine, so the effective drive
        // is 1 too): its linear stages must not undo the gain.
        SaturationDsp dsp;
        dsp.prepare (rate);
        juce::AudioBuffer<float> buffer (1, (int) x.size());
        std::copy (x.begin(), x.end(), buffer.getWritePointer (0));
        SaturationDsp::Settings s;
        s.voice = (float) v;
        s.drive = 1.0f;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, start,
                                           std::min (512, buffer.getNumSamples() - start));
            dsp.process (view, s);
        }
        const double moduleDb = aliasToFundamentalDb (buffer.getReadPointer (0) + warm, n);

        std::cout << "[ SATURATION ] " << voiceNames[v] << " 7 kHz full scale, alias/fundamental: naive " << naiveDb
                  << " dB, anti-aliased shaper " << shaperDb << " dB (" << naiveDb - shaperDb << " dB less), module "
                  << moduleDb << " dB (" << naiveDb - moduleDb << " dB less)\n";
        EXPECT_LT (shaperDb, naiveDb - 6.0) << voiceNames[v];
        EXPECT_LT (moduleDb, naiveDb - 6.0) << voiceNames[v];
    }
}
