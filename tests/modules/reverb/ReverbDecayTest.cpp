#include "ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>

using namespace ReverbTest;

namespace
{
// RT60 that a loop of `loopSamples` with gain g per pass implies.
double rtFromGain (double g, double loopSamples, double fs)
{
    return -3.0 * loopSamples / (fs * std::log10 (g));
}

double loopLength (int line, float sizeFactor, double fs)
{
    const double k = fs / 48000.0;
    return Space::Fdn::baseDelay[line] * sizeFactor * k + k * (Space::Fdn::loopAp[line][0] + Space::Fdn::loopAp[line][1]);
}
} // namespace

namespace
{
std::complex<double> onePole (double a, double f, double fs)
{
    const auto z = std::polar (1.0, -2.0 * 3.141592653589793 * f / fs);
    return a / (1.0 - (1.0 - a) * z);
}

// RT60 at one frequency once the in-loop damping low-pass and the 400 Hz split are counted: the
// per-pass loss of the filters, spread over each loop's length, added to the loss of the gains.
double filterCorrectedRt60 (int type, float decay, float damping, double f)
{
    ReverbDsp::Params p;
    p.type = type;
    p.decay = decay;
    p.damping = damping;
    const double fs = 48000.0;
    const auto t = ReverbDsp::tankSettings (p, fs);
    double rate = 0.0;  // dB per second, averaged over the lines
    for (int i = 0; i < Space::Fdn::numLines; ++i)
    {
        const double loop = t.targetLength[(size_t) i] + Space::Fdn::loopAp[i][0] + Space::Fdn::loopAp[i][1];
        const auto d = onePole (t.dampingCoeff, f, fs);
        const auto s = onePole (t.splitCoeff, f, fs);
        const double g = std::abs (d * ((double) t.lowGain[(size_t) i] * s + (double) t.midGain[(size_t) i] * (1.0 - s)));
        rate += -20.0 * std::log10 (g) * fs / loop;
    }
    rate /= Space::Fdn::numLines;
    return 60.0 / rate;
}
} // namespace

// Every line's gains give the decay times of the type table, independently of its length.
TEST (ReverbDecay, LoopGainsFollowTheTypeTable)
{
    struct Case
    {
        int type;
        float size, decay;
        float sizeFactor;      // from the table, by hand
        double mid, low;       // RT60 s, by hand
        double fs;
    };
    const Case cases[] = {
        { ReverbDsp::Plate, 0.5f, 0.5f, 0.28f, 2.9, 1.595, 48000.0 },
        { ReverbDsp::Hall, 0.5f, 0.5f, 1.1f, 3.6, 4.86, 48000.0 },
        { ReverbDsp::Room, 0.0f, 1.0f, 0.22f, 1.2, 1.02, 48000.0 },
        { ReverbDsp::Hall, 1.0f, 0.0f, 1.45f, 1.2, 1.62, 96000.0 },
        { ReverbDsp::Plate, 0.25f, 1.0f, 0.22f, 5.0, 2.75, 44100.0 },
    };
    for (const auto& c : cases)
    {
        ReverbDsp::Params p;
        p.type = c.type;
        p.size = c.size;
        p.decay = c.decay;
        const auto t = ReverbDsp::tankSettings (p, c.fs);
        for (int i = 0; i < Space::Fdn::numLines; ++i)
        {
            const double loop = loopLength (i, c.sizeFactor, c.fs);
            EXPECT_NEAR (t.targetLength[(size_t) i], Space::Fdn::baseDelay[i] * c.sizeFactor * c.fs / 48000.0, 1e-2);
            EXPECT_NEAR (rtFromGain (t.midGain[(size_t) i], loop, c.fs), c.mid, c.mid * 1e-4) << "type " << c.type << " line " << i;
            EXPECT_NEAR (rtFromGain (t.lowGain[(size_t) i], loop, c.fs), c.low, c.low * 1e-4) << "type " << c.type << " line " << i;
        }
    }
}

// Frozen: gains of exactly 1, no damping, no modulation, whole-sample lengths.
TEST (ReverbDecay, FreezeMakesTheLoopLossless)
{
    ReverbDsp::Params p;
    p.type = ReverbDsp::Room;
    p.size = 0.37f;
    p.freeze = true;
    const auto t = ReverbDsp::tankSettings (p, 48000.0);
    for (int i = 0; i < Space::Fdn::numLines; ++i)
    {
        EXPECT_EQ (t.midGain[(size_t) i], 1.0f);
        EXPECT_EQ (t.lowGain[(size_t) i], 1.0f);
        EXPECT_EQ (t.targetLength[(size_t) i], std::round (t.targetLength[(size_t) i]));
    }
    EXPECT_EQ (t.dampingCoeff, 1.0f);
    EXPECT_EQ (t.modulationDepth, 0.0f);
    EXPECT_TRUE (t.snap);

    // Unfrozen, the longest decay still loses something on every pass.
    p.freeze = false;
    p.type = ReverbDsp::Hall;
    p.decay = 1.0f;
    p.size = 0.0f;
    const auto u = ReverbDsp::tankSettings (p, 48000.0);
    for (int i = 0; i < Space::Fdn::numLines; ++i)
        EXPECT_LE (u.lowGain[(size_t) i], 0.9995f);
}

TEST (ReverbDecay, DampingCornerSweepsExponentially)
{
    EXPECT_NEAR (ReverbDsp::dampingCorner (ReverbDsp::Room, 0.5f), 4449.7, 0.5);  // sqrt (9000 * 2200)
    EXPECT_NEAR (ReverbDsp::dampingCorner (ReverbDsp::Plate, 0.0f), 14000.0, 0.01);
    EXPECT_NEAR (ReverbDsp::dampingCorner (ReverbDsp::Plate, 1.0f), 3500.0, 0.01);
    EXPECT_NEAR (ReverbDsp::dampingCorner (ReverbDsp::Hall, 0.25f), 6500.0 * std::pow (1400.0 / 6500.0, 0.25), 0.05);
    // Equal steps of the control are equal ratios of frequency.
    const double r1 = ReverbDsp::dampingCorner (ReverbDsp::Plate, 0.2f) / ReverbDsp::dampingCorner (ReverbDsp::Plate, 0.0f);
    const double r2 = ReverbDsp::dampingCorner (ReverbDsp::Plate, 0.8f) / ReverbDsp::dampingCorner (ReverbDsp::Plate, 0.6f);
    EXPECT_NEAR (r1, r2, 1e-5);

    // The tank's low-pass is a one-pole whose -3 dB point sits at that corner.
    ReverbDsp::Params p;
    p.type = ReverbDsp::Room;
    p.damping = 0.5f;
    const double a = ReverbDsp::tankSettings (p, 48000.0).dampingCoeff;
    const double w = 2.0 * 3.141592653589793 * 4449.7 / 48000.0;
    const std::complex<double> z = std::polar (1.0, -w);
    const double mag = std::abs (a / (1.0 - (1.0 - a) * z));
    EXPECT_NEAR (20.0 * std::log10 (mag), -3.0, 0.5);
}

// Measured from impulse responses with no damping: the mid band decays in about the table's time.
// The loop gains leave the in-loop filters out (the damping low-pass, and the 400 Hz split that
// lets the low band's own decay reach into the octave), so a measurement may come out shorter than
// the table, but never by more than those filters explain, and never noticeably longer.
TEST (ReverbDecay, MeasuredMidBandRt60MatchesTableWithoutDamping)
{
    const int types[] = { ReverbDsp::Plate, ReverbDsp::Room, ReverbDsp::Hall };
    const float decays[] = { 0.0f, 0.5f, 1.0f };
    for (int type : types)
        for (float decay : decays)
        {
            const double nominal = ReverbDsp::decaySeconds (type, decay);
            const double withFilters = filterCorrectedRt60 (type, decay, 0.0f, 1000.0);
            const double measured = measuredRt60 (type, decay, 0.0f);
            std::printf ("[ rt60     ] type %d decay %.1f damping 0: table %.3f s, measured %.3f s (%+.1f %%), "
                         "table less in-loop filter loss %.3f s\n",
                         type, decay, nominal, measured, 100.0 * (measured / nominal - 1.0), withFilters);
            EXPECT_LE (measured, 1.1 * nominal) << "type " << type << " decay " << decay;
            EXPECT_GE (measured, 0.9 * std::min (nominal, withFilters)) << "type " << type << " decay " << decay;
        }
}

// The in-loop low-pass takes a little more on every pass than the loop gains allow for, so with
// damping the measured decay is shorter than the table's figure, and more so the more damping.
TEST (ReverbDecay, DampingShortensTheMeasuredDecay)
{
    const int types[] = { ReverbDsp::Plate, ReverbDsp::Room, ReverbDsp::Hall };
    for (int type : types)
    {
        const double none = measuredRt60 (type, 0.5f, 0.0f);
        const double half = measuredRt60 (type, 0.5f, 0.5f);
        const double full = measuredRt60 (type, 0.5f, 1.0f);
        std::printf ("[ rt60     ] type %d decay 0.5: damping 0 %.3f s, 0.5 %.3f s, 1 %.3f s (table %.3f s)\n", type,
                     none, half, full, ReverbDsp::decaySeconds (type, 0.5f));
        EXPECT_LT (half, none);
        EXPECT_LT (full, half);
        EXPECT_LT (full, 0.85 * none);
    }
}
