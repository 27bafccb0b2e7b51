#include "FilterTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace FilterTestRig;

namespace
{
struct ResponseCase
{
    int mode;
    float knob, reso;
    std::vector<double> ratios;   // probe frequencies as multiples of the display frequency
    double tolDb;                 // allowed distance from the warped curve (see each use)
};
} // namespace

// Every state-variable character (and MS-20 while linear) sounds exactly like its drawn curve
// once the bilinear frequency warp is accounted for; the table spans both sides, resonance, and
// the partial mix of the first tenth of travel.
TEST (FilterResponse, StateVariableModesMatchTheDrawnCurve)
{
    const double fs = 48000.0;
    const std::vector<double> around { 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0 };
    const std::vector<ResponseCase> cases {
        { Sweep::clean, -0.5f, 0.0f, around, 0.03 },  { Sweep::clean, 0.5f, 0.0f, around, 0.03 },
        { Sweep::clean, -0.97f, 0.0f, { 0.6, 0.7 }, 0.03 }, { Sweep::clean, 0.98f, 0.0f, { 1.1, 1.2 }, 0.03 },
        { Sweep::dj, -0.5f, 0.0f, around, 0.03 },     { Sweep::dj, 0.5f, 0.6f, around, 0.03 },
        { Sweep::dj, -0.05f, 0.6f, { 0.25, 0.5, 0.8 }, 0.03 },
        { Sweep::svf, -0.5f, 0.6f, around, 0.03 },    { Sweep::svf, 0.5f, 0.0f, around, 0.03 },
        { Sweep::svf, -0.05f, 0.0f, { 0.25, 0.5, 0.8 }, 0.03 },
        { Sweep::sem, -0.5f, 0.6f, around, 0.03 },    { Sweep::sem, 0.5f, 1.0f, around, 0.03 },
        // MS-20 saturates its feedback gently once resonance is up (drive 0.02 + 1.2·reso³), so a
        // 0.05 probe is a hair off linear: 0.05 dB.
        { Sweep::ms20, -0.5f, 0.0f, around, 0.03 },   { Sweep::ms20, 0.5f, 0.6f, around, 0.05 },
        { Sweep::ms20, -0.3f, 0.3f, around, 0.05 },
    };

    double worstRaw = 0.0;
    for (const auto& c : cases)
    {
        auto scout = make (fs);
        settle (*scout, settings (c.mode, c.knob, c.reso), 12000);
        const double fc = scout->published().displayFrequency();
        for (double ratio : c.ratios)
        {
            const double f = fc * ratio;
            auto filter = make (fs);
            const double measured = probeDb (*filter, settings (c.mode, c.knob, c.reso), f, fs);
            const auto published = filter->published().response();
            const double drawn = FilterDsp::magnitudeDb (published, f);
            const double expected = FilterDsp::magnitudeDb (warpedFor (published, f, fs), f);
            EXPECT_NEAR (measured, expected, c.tolDb)
                << "mode " << c.mode << " knob " << c.knob << " reso " << c.reso << " at " << f << " Hz";
            worstRaw = std::max (worstRaw, std::abs (measured - drawn));
        }
    }
    // How far the drawn curve itself is from what is heard at these probes: the warp is largest
    // for the high-pass near 17 kHz at the end of Clean's travel.
    std::printf ("[ info ] largest drawn-vs-heard difference for the state-variable modes: %.2f dB\n", worstRaw);
}

// Clean draws both of its low-pass pole pairs at the resonant Q, but only the first stage
// resonates; the second stays at 0.707 so the slope doubles without doubling the peak. The audio
// therefore matches the product of one resonant and one plain section, and the drawn peak overstates
// the heard one by exactly the ratio of the two sections.
TEST (FilterResponse, CleanResonanceIsOneResonantSectionAndOnePlainOne)
{
    const double fs = 48000.0;
    for (float knob : { -0.5f, 0.5f })
    {
        auto scout = make (fs);
        settle (*scout, settings (Sweep::clean, knob, 0.6f), 12000);
        const double fc = scout->published().displayFrequency();
        for (double ratio : { 0.5, 0.8, 1.0, 1.25, 2.0 })
        {
            const double f = fc * ratio;
            auto filter = make (fs);
            const double measured = probeDb (*filter, settings (Sweep::clean, knob, 0.6f), f, fs);
            auto resonant = warpedFor (filter->published().response(), f, fs);
            resonant.lpOrder = resonant.hpOrder = 1.0f;
            auto plain = resonant;
            (knob < 0 ? plain.qLP : plain.qHP) = 0.707f;
            // Both products carry the idle side's single section once too many: divide one out.
            auto idleSide = plain;
            (knob < 0 ? idleSide.lpOrder : idleSide.hpOrder) = 0.0f;
            const double expected = FilterDsp::magnitudeDb (resonant, f) + FilterDsp::magnitudeDb (plain, f)
                                    - FilterDsp::magnitudeDb (idleSide, f);
            EXPECT_NEAR (measured, expected, 0.03) << "knob " << knob << " at " << f << " Hz";
        }
    }
    // The size of the overstatement at the cutoff, Q 2.683 (reso 0.6): 20·log10(2.683/0.707).
    auto filter = make (fs);
    settle (*filter, settings (Sweep::clean, -0.5f, 0.6f), 12000);
    const auto r = filter->published().response();
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, r.lpCut), 20.0 * std::log10 (2.683 * 2.683), 0.01);
}

// The ladder is the framework's four-pole ladder, not two Butterworth pole pairs: its one-pole
// stages are matched-exponential, it keeps a floor of resonance even at 0, and its output stage
// adds 1.2x. At resonance 0 the heard curve stays within 4 dB of the drawn one from a quarter to
// four times the cutoff (passband about +1.7 dB, the high-pass knee softer by up to 3.8 dB); with
// resonance up the ladder's own peak outgrows the drawn Q and only the broad shape is comparable.
TEST (FilterResponse, LadderFollowsTheDrawnCurveBroadly)
{
    const double fs = 48000.0;
    for (float knob : { -0.5f, 0.5f })
    {
        auto scout = make (fs);
        settle (*scout, settings (Sweep::ladder, knob, 0.0f), 12000);
        const double fc = scout->published().displayFrequency();
        for (double ratio : { 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0 })
        {
            const double f = fc * ratio;
            auto filter = make (fs);
            const double measured = probeDb (*filter, settings (Sweep::ladder, knob, 0.0f), f, fs);
            EXPECT_NEAR (measured, FilterDsp::magnitudeDb (filter->published().response(), f), 4.0) << "knob " << knob << " at " << f;
        }
        // Deep in the stopband both fall at 24 dB/oct: an octave further out costs 20-28 dB.
        auto a = make (fs), b = make (fs);
        const double near = knob < 0 ? 4.0 * fc : fc / 4.0, far = knob < 0 ? 8.0 * fc : fc / 8.0;
        const double drop = probeDb (*a, settings (Sweep::ladder, knob), near, fs)
                            - probeDb (*b, settings (Sweep::ladder, knob), far, fs);
        EXPECT_GT (drop, 20.0);
        EXPECT_LT (drop, 28.0);
    }
}

// The comb's drawn curve is exact for whole-sample delays apart from the notch's bilinear warp and
// the loop's one-pole high-pass, which together stay under 0.25 dB away from the notches.
TEST (FilterResponse, CombMatchesTheDrawnCurveAwayFromItsNotches)
{
    const double fs = 48000.0;
    // knob -0.5: 200 Hz, delay 120 samples; -0.25: 400 Hz, 60; +0.25: 1600 Hz, 15.
    for (float knob : { -0.5f, -0.25f, 0.25f })
        for (float reso : { 0.0f, 0.6f })
        {
            auto scout = make (fs);
            settle (*scout, settings (Sweep::comb, knob, reso), 12000);
            const double fc = scout->published().displayFrequency();
            for (double ratio : { 0.25, 0.5, 0.8, 1.25, 2.0, 3.0 })
            {
                const double f = fc * ratio;
                auto filter = make (fs);
                const double measured = probeDb (*filter, settings (Sweep::comb, knob, reso), f, fs, 0.05f, 36000);
                const double drawn = FilterDsp::magnitudeDb (filter->published().response(), f);
                if (drawn < -30.0)
                    continue;  // a notch's floor is set by measurement noise, not by the filter
                EXPECT_NEAR (measured, drawn, 0.25) << "knob " << knob << " reso " << reso << " at " << f;
            }
            // The main notch itself is deep.
            auto filter = make (fs);
            EXPECT_LT (probeDb (*filter, settings (Sweep::comb, knob, reso), fc, fs, 0.05f, 36000), -60.0);
        }
}

// Hand-computed points of the drawing function itself.
TEST (FilterResponse, MagnitudeDbAnalyticPoints)
{
    FilterDsp::Response r;
    r.lpCut = 1000.0f;
    r.hpCut = 12.0f;
    r.engage = 1.0f;
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, 1000.0), -3.0103, 0.01);       // Butterworth pair at its cutoff
    r.lpOrder = 2.0f;
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, 1000.0), -6.0206, 0.01);       // two pairs
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, 10000.0), -80.0, 0.1);         // 24 dB/oct, a decade out
    r.qLP = 4.0f;
    r.lpOrder = 1.0f;
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, 1000.0), 20.0 * std::log10 (4.0), 0.01);  // peak = Q
    const double unfaded = FilterDsp::magnitudeDb (r, 300.0);
    r.gain = 0.5f;
    EXPECT_NEAR (FilterDsp::magnitudeDb (r, 300.0) - unfaded, -6.0206, 0.001);  // Clean's end fade
    r.gain = 0.0f;
    EXPECT_LE (FilterDsp::magnitudeDb (r, 20.0), -90.0 + 1.0e-9);          // floored
    r.engage = 0.0f;
    EXPECT_DOUBLE_EQ (FilterDsp::magnitudeDb (r, 5000.0), 0.0);            // THRU draws flat

    FilterDsp::Response c;
    c.isComb = true;
    c.combFreq = 500.0f;
    c.combAmount = 0.0f;
    EXPECT_DOUBLE_EQ (FilterDsp::magnitudeDb (c, 500.0), 0.0);
    c.combAmount = 1.0f;
    EXPECT_LE (FilterDsp::magnitudeDb (c, 500.0), -89.0);                  // the notch at the comb frequency
    // At twice the frequency the feed-forward teeth peak (1.9·0.5263 = 1) and the notch (Q 1.2)
    // gives |1-4| / |1-4+j·2/1.2|.
    EXPECT_NEAR (FilterDsp::magnitudeDb (c, 1000.0), 20.0 * std::log10 (3.0 / std::hypot (3.0, 2.0 / 1.2)), 0.01);
}
