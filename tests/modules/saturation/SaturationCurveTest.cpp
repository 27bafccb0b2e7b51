#include "modules/saturation/SaturationDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The static curves the module and the editor share.
namespace
{
constexpr int numVoices = 9;
const char* const voiceNames[numVoices] = { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" };

float referenceLevel (float c) { return 0.5f + 0.5f * std::pow (1.0f - c, 4.0f); }

// Half the difference between the curve at +level and -level: the level's gain through an
// asymmetric curve with its DC removed, and simply shape(level) for a symmetric one.
double throughGain (int voice, float drive, float level)
{
    const auto c = SaturationDsp::curveFor (voice, drive);
    return 0.5 * ((double) SaturationDsp::shape (voice, level, c) - SaturationDsp::shape (voice, -level, c)) / level;
}
} // namespace

TEST (SaturationCurve, ReferenceLevelPassesAtStatedGain)
{
    for (const float drive : { 0.0f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f })
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // Drive and Hard are referenced at half scale; Drive and Transformer also give back
            // a little level as they are driven.
            float level = referenceLevel (drive);
            double gain = 1.0;
            if (v == 2)
            {
                level = 0.5f;
                gain = 1.0 / (1.0 + 0.7 * drive);
            }
            if (v == 8)
                level = 0.5f;
            if (v == 6)
                gain = 1.0 / (1.0 + 0.12 * drive);
            EXPECT_NEAR (throughGain (v, drive, level), gain, 2.0e-5 * gain) << voiceNames[v] << " drive " << drive;
        }
    }
}

TEST (SaturationCurve, HandComputedCurves)
{
    // Hard at full drive: k = 12, makeup 0.5.
    auto hard = SaturationDsp::curveFor (8, 1.0f);
    EXPECT_FLOAT_EQ (hard.preGain, 12.0f);
    EXPECT_FLOAT_EQ (hard.makeup, 0.5f);

    // Tape at no drive: k = 0.02 and unity at full scale, so makeup = 1 / tanh(0.02).
    auto tape = SaturationDsp::curveFor (0, 0.0f);
    EXPECT_FLOAT_EQ (tape.preGain, 0.02f);
    EXPECT_NEAR (tape.makeup, 1.0 / std::tanh (0.02), 1.0e-4);

    // Fuzz at full drive: k = 14.0002, bias 0.25 and the offset the bias produces at silence.
    auto fuzz = SaturationDsp::curveFor (3, 1.0f);
    EXPECT_FLOAT_EQ (fuzz.preGain, 14.0002f);
    EXPECT_FLOAT_EQ (fuzz.bias, 0.25f);
    EXPECT_NEAR (fuzz.dcOffset, 1.0 - std::exp (-14.0002 * 0.25), 1.0e-6);
    EXPECT_FLOAT_EQ (SaturationDsp::shape (3, 0.0f, fuzz), 0.0f);

    // Drive at no drive: k = 1/3, S(1/6) = 1/3, makeup 1.5.
    auto drive = SaturationDsp::curveFor (2, 0.0f);
    EXPECT_NEAR (drive.makeup, 1.5f, 1.0e-6);

    // Out-of-range drives clamp; out-of-range voices are Tape.
    EXPECT_TRUE (SaturationDsp::curveFor (5, -0.3f) == SaturationDsp::curveFor (5, 0.0f));
    EXPECT_TRUE (SaturationDsp::curveFor (5, 1.7f) == SaturationDsp::curveFor (5, 1.0f));
    for (const int v : { -1, 9, 42 })
    {
        EXPECT_TRUE (SaturationDsp::curveFor (v, 0.6f) == SaturationDsp::curveFor (0, 0.6f));
        auto c = SaturationDsp::curveFor (v, 0.6f);
        EXPECT_EQ (SaturationDsp::shape (v, 0.3f, c), SaturationDsp::shape (0, 0.3f, c));
    }
}

TEST (SaturationCurve, HardLimitsToHalfScaleAtFullDrive)
{
    const auto c = SaturationDsp::curveFor (8, 1.0f);
    float lo = 0.0f, hi = 0.0f;
    for (int i = -4000; i <= 4000; ++i)
    {
        const float x = (float) i / 1000.0f;
        const float y = SaturationDsp::shape (8, x, c);
        lo = std::min (lo, y);
        hi = std::max (hi, y);
        if (std::abs (x) <= 1.0f / 12.0f)
            EXPECT_NEAR (y, 6.0f * x, 1.0e-6f);
    }
    EXPECT_EQ (hi, 0.5f);
    EXPECT_EQ (lo, -0.5f);

    // At no drive the same voice is the identity inside full scale.
    const auto clean = SaturationDsp::curveFor (8, 0.0f);
    for (const float x : { -1.0f, -0.731f, -1.0e-7f, 0.0f, 0.25f, 0.999f, 1.0f })
        EXPECT_EQ (SaturationDsp::shape (8, x, clean), x);
}

// The anti-aliasing is only right if shapeIntegral really is the antiderivative of shape: check
// its central difference against shape for every voice over drives and inputs, including the
// joins between the pieces of the piecewise curves.
TEST (SaturationCurve, IntegralIsAntiderivativeOfShape)
{
    const std::vector<float> drives { 0.0f, 0.05f, 0.3f, 0.6f, 1.0f };
    const std::vector<float> inputs { -1.4f, -0.8f, -0.3f, -0.06f, -0.004f, 0.0f, 0.0025f, 0.05f, 0.2f, 0.45f, 0.9f, 1.6f };
    const double h = 1.0 / 16384.0;
    for (int v = 0; v < numVoices; ++v)
    {
        for (const float d : drives)
        {
            const auto c = SaturationDsp::curveFor (v, d);
            std::vector<float> xs = inputs;
            const float k = c.preGain;
            for (const float join : { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.5707963f })
                for (const float s : { -1.0f, 1.0f })
                    if (join / k < 2.0f)
                        xs.push_back (s * join / k);

            for (const float x : xs)
            {
                const float xa = (float) (x - h), xb = (float) (x + h);
                const double slope = (SaturationDsp::shapeIntegral (v, xb, c) - SaturationDsp::shapeIntegral (v, xa, c))
                                     / ((double) xb - (double) xa);
                const double expected = SaturationDsp::shape (v, x, c);
                // Hard's slope jumps at its clip point; a central difference straddling it is
                // off by up to half the jump times the step.
                const double kinkAllowance = v == 8 ? (double) c.makeup * k * h : 0.0;
                EXPECT_NEAR (slope, expected, 2.0e-5 * (1.0 + std::abs (expected)) + kinkAllowance)
                    << voiceNames[v] << " drive " << d << " x " << x;
            }
        }
    }
}

TEST (SaturationCurve, IntegralIsContinuousAcrossJoins)
{
    // A jump in the antiderivative would turn into a click in the anti-aliased output whenever
    // consecutive samples straddle a join.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto c = SaturationDsp::curveFor (v, 0.8f);
        for (const float join : { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.5707963f })
        {
            const float x = join / c.preGain;
            const float below = std::nextafter (x, 0.0f), above = std::nextafter (x, 10.0f);
            const double jump = SaturationDsp::shapeIntegral (v, above, c) - SaturationDsp::shapeIntegral (v, below, c);
            EXPECT_NEAR (jump, 0.0, 1.0e-6) << voiceNames[v] << " join " << join;
        }
    }
}
