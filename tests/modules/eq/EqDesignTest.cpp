/*
 * Tests EqDsp::makeBand by comparing the designed filters with analog transfer functions written
 * out here. designCases lists, for each band index, the parameters, the sample rate, the analog
 * prototype the design should match (with frequency and Q already clamped) and the expected number
 * of sections. The first test measures EqTest::responseDb at fixed probe frequencies and around
 * f0, and checks it against analogDb. The other tests check known points by hand: -3.0103 dB at
 * every cut frequency, the gain at the design frequency of bells and shelves, float coefficients
 * rounded from double with zero state, and finite coefficients for NaN and infinite parameters.
 */
#include "EqTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// makeBand against the analog prototypes it is meant to realise. Every design is a bilinear
// transform prewarped at the design frequency f0, so the digital response at f equals the analog
// response at the normalised frequency W = tan(pi f / fs) / tan(pi f0 / fs). The references below
// evaluate the analog transfer functions directly and share no code with the design.
namespace
{
using EqTest::Complex;

enum class Kind { highPass, lowPass, lowShelf, highShelf, bell };

// One expected analog prototype; analogDb reads only the fields its kind needs.
struct Analog
{
    Kind kind;
    double f0;       // frequency the band must be designed at (after floor and cap)
    double gainDb;
    double q;        // bells only, after clamping
    int order;       // cuts only
};

// Returns the prototype's magnitude in dB at the digital frequency f by evaluating the analog
// function at s = jW. For example, a bell at W = 1 gives (jA/q)/(j/(Aq)) = A², so it reaches
// gainDb exactly. A Butterworth cut at W = 1 gives -10 log10 2 = -3.0103 dB for any order.
double analogDb (const Analog& a, double f, double rate)
{
    const double w = std::tan (EqTest::pi * f / rate) / std::tan (EqTest::pi * a.f0 / rate);
    const Complex s { 0.0, w };
    // A is the square root of the linear gain, so A² is the full gain a bell or the far side of a
    // shelf reaches.
    const double A = std::pow (10.0, a.gainDb / 40.0);
    const double sqrtA = std::sqrt (A);
    const double root2 = std::sqrt (2.0);  // 1/Q of a shelf with slope 1
    switch (a.kind)
    {
        case Kind::lowPass: return -10.0 * std::log10 (1.0 + std::pow (w, 2.0 * a.order));
        case Kind::highPass: return -10.0 * std::log10 (1.0 + std::pow (w, -2.0 * a.order));
        case Kind::bell:
            return 20.0 * std::log10 (std::abs ((s * s + s * (A / a.q) + 1.0) / (s * s + s / (A * a.q) + 1.0)));
        case Kind::lowShelf:
            // At W = 0 this is A·A/1 = A², the full gain. At W → ∞ it tends to 1, or 0 dB. At W =
            // 1 the numerator and denominator have equal magnitude, which leaves A, or half the
            // gain in dB.
            return 20.0 * std::log10 (std::abs (A * (s * s + root2 * sqrtA * s + A) / (A * s * s + root2 * sqrtA * s + 1.0)));
        case Kind::highShelf:
            // This is the mirror of the low shelf: 0 dB at W = 0 and A² as W → ∞.
            return 20.0 * std::log10 (std::abs (A * (A * s * s + root2 * sqrtA * s + 1.0) / (s * s + root2 * sqrtA * s + A)));
    }
    // Only reached for a value outside the enumerators.
    return 0.0;
}

// The band index selects the filter type: 0 is the low cut, 7 the high cut, 1 and 6 the shelves,
// and 2 to 5 the bells. sections is the numSections the design must report.
struct DesignCase
{
    std::string name;
    int band;
    EqDsp::BandParams params;
    double rate;
    Analog expected;
    int sections;
};

// With the defaults, a cut has slope index 3, which is 4th order in cutOrders.
EqDsp::BandParams bandAt (float freq, float gain = 0.0f, float q = 1.0f, int slope = 3)
{
    EqDsp::BandParams p;
    p.freq = freq;
    p.gain = gain;
    p.q = q;
    p.slope = slope;
    return p;
}

// Indexed by slope. The section count is the order divided by two, rounded up, so order 3 gives 2
// sections and order 1 gives 1.
const int cutOrders[6] = { 1, 2, 3, 4, 6, 8 };
const int cutSections[6] = { 1, 1, 2, 2, 3, 4 };

std::vector<DesignCase> designCases()
{
    std::vector<DesignCase> cases;
    for (int slope = 0; slope < 6; ++slope)
    {
        const int order = cutOrders[slope];
        const std::string tag = std::to_string (order);
        cases.push_back ({ "low cut order " + tag, 0, bandAt (120.0f, 0, 1, slope), 48000.0, { Kind::highPass, 120.0, 0, 0, order }, cutSections[slope] });
        cases.push_back ({ "high cut order " + tag, 7, bandAt (6000.0f, 0, 1, slope), 48000.0, { Kind::lowPass, 6000.0, 0, 0, order }, cutSections[slope] });
        // A 4 Hz request is raised to 10 Hz.
        cases.push_back ({ "low cut floored order " + tag, 0, bandAt (4.0f, 0, 1, slope), 48000.0, { Kind::highPass, 10.0, 0, 0, order }, cutSections[slope] });
        // The cap is 0.49 of the rate: 0.49 × 32000 = 15680 Hz.
        cases.push_back ({ "high cut capped at 32 kHz order " + tag, 7, bandAt (20000.0f, 0, 1, slope), 32000.0, { Kind::lowPass, 15680.0, 0, 0, order }, cutSections[slope] });
        // 0.49 × 48000 = 23520 Hz. The cap applies even to a low cut asked for above the Nyquist
        // frequency.
        cases.push_back ({ "low cut above 0.49 fs order " + tag, 0, bandAt (30000.0f, 0, 1, slope), 48000.0, { Kind::highPass, 23520.0, 0, 0, order }, cutSections[slope] });
    }
    // Slope indices outside 0 to 5 take the nearest end of the list: 9 gives order 8 and -2 gives
    // order 1.
    cases.push_back ({ "slope above the list gives 48 dB/oct", 7, bandAt (2000.0f, 0, 1, 9), 44100.0, { Kind::lowPass, 2000.0, 0, 0, 8 }, 4 });
    cases.push_back ({ "slope below the list gives 6 dB/oct", 0, bandAt (300.0f, 0, 1, -2), 44100.0, { Kind::highPass, 300.0, 0, 0, 1 }, 1 });
    // The test body evaluates this case at 48 kHz to match the fallback rate.
    cases.push_back ({ "cut at a non-positive rate designs at 48 kHz", 0, bandAt (500.0f, 0, 1, 3), 0.0, { Kind::highPass, 500.0, 0, 0, 4 }, 2 });

    cases.push_back ({ "bell boost", 3, bandAt (1000.0f, 12.0f, 1.0f), 48000.0, { Kind::bell, 1000.0, 12.0, 1.0, 0 }, 1 });
    cases.push_back ({ "bell narrow cut", 4, bandAt (3500.0f, -15.0f, 8.0f), 48000.0, { Kind::bell, 3500.0, -15.0, 8.0, 0 }, 1 });
    cases.push_back ({ "bell wide at 96 kHz", 2, bandAt (250.0f, 6.0f, 0.3f), 96000.0, { Kind::bell, 250.0, 6.0, 0.3, 0 }, 1 });
    // Q is clamped to the range 0.1 to 18 before the bell is designed.
    cases.push_back ({ "bell Q above range uses 18", 5, bandAt (8000.0f, 9.0f, 40.0f), 48000.0, { Kind::bell, 8000.0, 9.0, 18.0, 0 }, 1 });
    cases.push_back ({ "bell Q below range uses 0.1", 2, bandAt (400.0f, -9.0f, 0.02f), 48000.0, { Kind::bell, 400.0, -9.0, 0.1, 0 }, 1 });
    cases.push_back ({ "bell dynamic extreme 36 dB", 3, bandAt (1000.0f, 36.0f, 2.0f), 48000.0, { Kind::bell, 1000.0, 36.0, 2.0, 0 }, 1 });
    // 0.49 × 44100 = 21609 Hz.
    cases.push_back ({ "bell capped at 44.1 kHz", 5, bandAt (22000.0f, 6.0f, 1.0f), 44100.0, { Kind::bell, 21609.0, 6.0, 1.0, 0 }, 1 });
    cases.push_back ({ "bell floored", 2, bandAt (3.0f, 6.0f, 1.0f), 48000.0, { Kind::bell, 10.0, 6.0, 1.0, 0 }, 1 });
    cases.push_back ({ "low shelf boost", 1, bandAt (90.0f, 9.0f), 48000.0, { Kind::lowShelf, 90.0, 9.0, 0, 0 }, 1 });
    cases.push_back ({ "low shelf cut, Q ignored", 1, bandAt (400.0f, -12.0f, 7.0f), 44100.0, { Kind::lowShelf, 400.0, -12.0, 0, 0 }, 1 });
    cases.push_back ({ "high shelf boost", 6, bandAt (12000.0f, 6.0f), 48000.0, { Kind::highShelf, 12000.0, 6.0, 0, 0 }, 1 });
    cases.push_back ({ "high shelf cut capped", 6, bandAt (20000.0f, -18.0f), 32000.0, { Kind::highShelf, 15680.0, -18.0, 0, 0 }, 1 });
    return cases;
}

// Some probes lie above the Nyquist frequency of the lower rates; the loop skips them.
const double probeFreqs[] = { 10.0, 20.0, 31.5, 63.0, 100.0, 250.0, 440.0, 1000.0, 2000.0, 3500.0, 5000.0, 8000.0,
                              12000.0, 15000.0, 18000.0, 20000.0, 21000.0, 23000.0, 30000.0, 45000.0 };
} // namespace

TEST (EqDesign, MagnitudeMatchesAnalogPrototypes)
{
    for (const auto& c : designCases())
    {
        SCOPED_TRACE (c.name);
        // The response must be measured at the rate the filter was actually designed for, which is
        // 48 kHz when c.rate is not positive.
        const double rate = c.rate > 0.0 ? c.rate : 48000.0;
        const auto f = EqDsp::makeBand (c.band, c.params, c.rate);
        ASSERT_EQ (f.numSections, c.sections);

        std::vector<double> freqs (std::begin (probeFreqs), std::end (probeFreqs));
        // The design frequency and the points half and one and a half times away from it are where
        // a misplaced corner or a wrong Q shows most.
        freqs.push_back (c.expected.f0);
        freqs.push_back (c.expected.f0 * 0.5);
        freqs.push_back (c.expected.f0 * 1.5);
        for (double freq : freqs)
        {
            // Near the Nyquist frequency tan(pi f / fs) diverges, so probes there are not
            // compared.
            if (freq >= 0.499 * rate)
                continue;
            const double expected = analogDb (c.expected, freq, rate);
            if (expected < -250.0)
                continue;  // below anything audible or representable in the float path
            EXPECT_NEAR (EqTest::responseDb (f, freq, rate), expected, 1.0e-4) << "at " << freq << " Hz";
        }
    }
}

// Two rows test clamping: 5 Hz is floored to 10 Hz, and 20 kHz at 32 kHz is capped to 15680 Hz.
// The -3 dB point is checked at the clamped frequency.
TEST (EqDesign, EveryCutIsThreeDecibelsDownAtItsFrequency)
{
    struct Where { float freq; double rate; double f0; };
    const Where places[] = { { 20.0f, 48000.0, 20.0 },      { 1000.0f, 48000.0, 1000.0 }, { 19000.0f, 44100.0, 19000.0 },
                             { 5.0f, 48000.0, 10.0 },        { 20000.0f, 32000.0, 15680.0 }, { 40000.0f, 96000.0, 40000.0 } };
    for (int band : { 0, 7 })
        for (int slope = 0; slope < 6; ++slope)
            for (const auto& w : places)
            {
                const auto f = EqDsp::makeBand (band, bandAt (w.freq, 0, 1, slope), w.rate);
                EXPECT_NEAR (EqTest::responseDb (f, w.f0, w.rate), -3.0103, 1.0e-4)
                    << "band " << band << " slope " << slope << " at " << w.freq << " Hz, " << w.rate << " Hz";
            }
}

TEST (EqDesign, BellsAndShelvesHitTheirGainAtTheDesignFrequency)
{
    // Hand values: a bell reaches its full gain at its centre, a slope-1 shelf half of it at its
    // corner, and the far side of a shelf sits at the full gain.
    for (float gain : { -18.0f, -6.0f, 3.0f, 18.0f })
    {
        EXPECT_NEAR (EqTest::responseDb (EqDsp::makeBand (3, bandAt (1000.0f, gain, 3.0f), 48000.0), 1000.0, 48000.0), gain, 1e-9);
        EXPECT_NEAR (EqTest::responseDb (EqDsp::makeBand (1, bandAt (200.0f, gain), 48000.0), 200.0, 48000.0), gain / 2.0, 1e-9);
        EXPECT_NEAR (EqTest::responseDb (EqDsp::makeBand (6, bandAt (5000.0f, gain), 48000.0), 5000.0, 48000.0), gain / 2.0, 1e-9);
        // 5 Hz lies far below the 200 Hz corner, and 23.9 kHz (next line) lies near the Nyquist
        // frequency of 48 kHz, so both sit within 0.01 dB of the full shelf gain.
        EXPECT_NEAR (EqTest::responseDb (EqDsp::makeBand (1, bandAt (200.0f, gain), 48000.0), 5.0, 48000.0), gain, 0.01);
        EXPECT_NEAR (EqTest::responseDb (EqDsp::makeBand (6, bandAt (5000.0f, gain), 48000.0), 23900.0, 48000.0), gain, 0.01);
    }
}

// Every band is designed with slope index 5, which gives the cuts four sections, so this covers
// each biquad slot that a cut uses.
TEST (EqDesign, FreshBandHasZeroStateAndFloatCoefficientsRoundedFromDouble)
{
    for (int band = 0; band < EqDsp::numBands; ++band)
    {
        const auto f = EqDsp::makeBand (band, bandAt (700.0f, 5.0f, 2.0f, 5), 44100.0);
        for (int k = 0; k < f.numSections; ++k)
        {
            const auto& s = f.sections[(size_t) k];
            // The float coefficients must equal the double ones after a single rounding, with no
            // separate float computation.
            EXPECT_EQ (s.b0, (float) s.b0d);
            EXPECT_EQ (s.b1, (float) s.b1d);
            EXPECT_EQ (s.b2, (float) s.b2d);
            EXPECT_EQ (s.a1, (float) s.a1d);
            EXPECT_EQ (s.a2, (float) s.a2d);
            // The state of both channels starts at zero.
            EXPECT_EQ (s.s1[0], 0.0f);
            EXPECT_EQ (s.s1[1], 0.0f);
            EXPECT_EQ (s.s2[0], 0.0f);
            EXPECT_EQ (s.s2[1], 0.0f);
        }
    }
    // A first-order section is stored as a biquad without its second-order terms.
    const auto first = EqDsp::makeBand (0, bandAt (100.0f, 0, 1, 0), 48000.0);
    EXPECT_EQ (first.sections[0].b2d, 0.0);
    EXPECT_EQ (first.sections[0].a2d, 0.0);
}

// For every band, each of freq, gain and q is replaced in turn by NaN, +inf and -inf while the
// other two keep sane values.
TEST (EqDesign, NonFiniteValuesDesignAFiniteFilter)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int band = 0; band < EqDsp::numBands; ++band)
        for (float v : bad)
        {
            auto p = bandAt (1000.0f, 3.0f, 1.0f);
            for (int field = 0; field < 3; ++field)
            {
                auto q = p;
                (field == 0 ? q.freq : field == 1 ? q.gain : q.q) = v;
                const auto f = EqDsp::makeBand (band, q, 48000.0);
                for (int k = 0; k < f.numSections; ++k)
                {
                    const auto& s = f.sections[(size_t) k];
                    EXPECT_TRUE (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
                                 && std::isfinite (s.a1) && std::isfinite (s.a2))
                        << "band " << band << " field " << field;
                }
            }
        }
}
