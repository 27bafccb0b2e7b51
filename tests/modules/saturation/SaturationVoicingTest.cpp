#include "modules/saturation/VoicingFilters.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Gain in dB of one channel of the voicing filters at a frequency, measured with a sine after
// the filters have settled (the window spans whole periods of every frequency used here).
double measuredGainDb (Heat::VoicingFilters& f, double freq, double rate)
{
    f.clearState();
    const int settle = (int) rate / 5, window = (int) (rate * 0.4);
    std::vector<float> y ((size_t) window);
    for (int i = 0; i < settle + window; ++i)
    {
        const float out = f.process (0, 0.25f * (float) std::sin (Signals::twoPi * freq * i / rate));
        if (i >= settle)
            y[(size_t) (i - settle)] = out;
    }
    return Signals::toDb (std::abs (Signals::tone (y.data(), window, freq, rate)) / 0.25);
}

struct Band
{
    int voice;
    bool body;
    double freq, fullGainDb;
    bool shelf;  // a cookbook shelf passes half its gain (in dB) at its corner; a bell all of it
};
} // namespace

// Each voicing filter's gain is its full-drive gain times sqrt(drive) (r below): measured at the
// bell centres and shelf corners, where the cookbook designs have exact, known gains.
TEST (SaturationVoicing, GainsScaleWithSquareRootOfDrive)
{
    const double rate = 48000.0;
    const Band bands[] = { { 0, true, 60.0, 2.2, false },     { 0, false, 9000.0, -4.0, true },
                           { 1, false, 11000.0, -2.0, true }, { 3, true, 120.0, -3.0, false },
                           { 3, false, 1200.0, 2.0, false },  { 5, false, 14000.0, -0.8, true },
                           { 6, true, 80.0, 1.6, false },     { 6, false, 10000.0, -2.5, true } };
    for (const double r : { 0.25, 0.6, 1.0 })
    {
        for (const auto& b : bands)
        {
            Heat::VoicingFilters f;
            f.design (b.voice, r, rate);
            // Measure one filter alone by making the other a pass-through.
            const auto& mine = b.body ? f.body() : f.top();
            const auto& other = b.body ? f.top() : f.body();
            const double expected = b.fullGainDb * r * (b.shelf ? 0.5 : 1.0);
            EXPECT_FALSE (mine.isPassThrough());
            double otherDb = 0.0;
            if (! other.isPassThrough())
            {
                // Remove the other filter's share using its analytic response at this frequency.
                const double w = Signals::twoPi * b.freq / rate;
                const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
                const auto h = (other.b0 + other.b1 * z1 + other.b2 * z2) / (1.0 + other.a1 * z1 + other.a2 * z2);
                otherDb = Signals::toDb (std::abs (h));
            }
            EXPECT_NEAR (measuredGainDb (f, b.freq, rate) - otherDb, expected, 0.01)
                << "voice " << b.voice << (b.body ? " body" : " top") << " r " << r;
        }
    }
}

TEST (SaturationVoicing, VoicesWithoutFiltersPassThroughExactly)
{
    for (const int voice : { 2, 4, 7, 8 })
    {
        Heat::VoicingFilters f;
        f.design (voice, 1.0, 48000.0);
        EXPECT_TRUE (f.body().isPassThrough());
        EXPECT_TRUE (f.top().isPassThrough());
        for (const float x : { 0.3f, -0.71f, 1.0e-9f })
            EXPECT_EQ (f.process (1, x), x);
    }
    // No drive means no colouring, for every voice.
    for (int voice = 0; voice < 9; ++voice)
    {
        Heat::VoicingFilters f;
        f.design (voice, 0.0, 48000.0);
        EXPECT_TRUE (f.body().isPassThrough());
        EXPECT_TRUE (f.top().isPassThrough());
    }
}

TEST (SaturationVoicing, CornersAboveTheBandAreCapped)
{
    // At 22.05 kHz Console's 14 kHz shelf cannot exist; it lands at 0.45 fs instead.
    const double rate = 22050.0;
    Heat::VoicingFilters f;
    f.design (5, 1.0, rate);
    EXPECT_NEAR (measuredGainDb (f, 0.45 * rate, rate), -0.4, 0.01);
}
