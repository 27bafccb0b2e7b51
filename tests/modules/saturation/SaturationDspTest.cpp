#include "modules/common/SimdDispatch.h"
#include "modules/saturation/SaturationDsp.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
enum
{
    tape = 0,
    tube,
    drive,
    fuzz,
    air,
    console,
    transformer,
    soft,
    hard
};
const char* const voiceNames[9] = { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" };

SaturationDsp::Settings settings (int voice, float driveAmount, float color = 0.0f, float mix = 1.0f)
{
    SaturationDsp::Settings s;
    s.voice = (float) voice;
    s.drive = driveAmount;
    s.color = color;
    s.mix = mix;
    return s;
}

// Processes a buffer in host-sized blocks, as the processor does.
void run (SaturationDsp& dsp, juce::AudioBuffer<float>& b, const SaturationDsp::Settings& s, int blockSize = block)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start,
                                       std::min (blockSize, b.getNumSamples() - start));
        dsp.process (view, s);
    }
}

juce::AudioBuffer<float> noise (int channels, int n, unsigned seed, float amp)
{
    juce::AudioBuffer<float> b (channels, n);
    Signals::fillNoise (b, seed, amp);
    return b;
}

juce::AudioBuffer<float> silence (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    b.clear();
    return b;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    return std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}
} // namespace

TEST (SaturationDsp, MixZeroIsBitExactForEveryVoice)
{
    for (int v = 0; v < 9; ++v)
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        // The mix control glides for 20 ms from its initial full wet; after that the dry signal
        // must come back untouched while everything else keeps moving.
        auto warm = noise (2, 1024, 1, 0.5f);
        run (dsp, warm, settings (v, 1.0f, 0.6f, 0.0f));

        auto in = noise (2, 24000, 2u + (unsigned) v, 0.9f);
        auto out = in;
        run (dsp, out, settings (v, 0.3f, -0.8f, 0.0f));
        run (dsp, out, settings ((v + 4) % 9, 1.0f, 1.0f, 0.0f));  // voice change and ramps under way
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (sameBits (in, out, c)) << voiceNames[v] << " channel " << c;
    }
}

TEST (SaturationDsp, DeEmphasisUndoesColourAtNoDrive)
{
    // At no drive Hard is the identity inside full scale, so whatever Color tilts into the shaper
    // the de-emphasis must take back out, up to rounding, including while the tilt glides.
    for (const float color : { -1.0f, -0.35f, 1.0f })
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        auto in = noise (2, 48000, 7, 0.25f);
        auto out = in;
        run (dsp, out, settings (hard, 0.0f, color));
        for (int c = 0; c < 2; ++c)
            EXPECT_LT (Signals::maxAbsDiff (in.getReadPointer (c), out.getReadPointer (c), in.getNumSamples()), 2.0e-7)
                << "color " << color;
    }
}

TEST (SaturationDsp, HardAtFullDriveStaysWithinHalfScale)
{
    // The shaper itself, anti-aliased at full drive: the mean of a curve bounded by ±0.5 stays
    // within ±0.5.
    {
        const auto c = SaturationDsp::curveFor (hard, 1.0f);
        Heat::AntiAliasedShaper shaper;
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
            peak = std::max (peak, std::abs (shaper.process (hard, 1.3f * (float) std::sin (Signals::twoPi * 7000.0 * i / rate), c, 1.0f)));
        EXPECT_LE (peak, 0.5f + 1.0e-7f);
        EXPECT_GT (peak, 0.49f);
    }
    // The module: only the slow DC blocker on the removed distortion adds a ripple of about
    // |distortion| x 5 Hz / f on top, so well above the bass the output stays at ±0.5.
    for (const double freq : { 1000.0, 7000.0 })
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        juce::AudioBuffer<float> b (2, 48000);
        Signals::fillSine (b, freq, rate, 1.0f);
        run (dsp, b, settings (hard, 1.0f));
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 24000; i < b.getNumSamples(); ++i)
                peak = std::max (peak, std::abs (b.getSample (c, i)));
        EXPECT_LE (peak, 0.5f + 2.5e-3f) << freq;
        EXPECT_GT (peak, 0.49f) << freq;
    }
}

// After a voice change, silence in gives exact silence out: every filter, shaper memory and DC
// blocker of the voices played before has been cleared, including the new voice's own memory from
// an earlier turn. The control run without a change shows the residue that would otherwise ring on.
TEST (SaturationDsp, VoiceChangeClearsVoiceState)
{
    const int pairs[][2] = { { drive, hard }, { fuzz, tube }, { air, transformer }, { hard, drive },
                             { soft, fuzz }, { console, air }, { tube, tape }, { drive, air } };
    for (const auto& p : pairs)
    {
        for (const bool change : { true, false })
        {
            SaturationDsp dsp;
            dsp.prepare (rate);
            if (change)
            {
                // The new voice's own filters fill up first (at no drive, so the level gain that
                // deliberately outlives a voice change stays at unity).
                auto before = noise (2, 6000, 4, 0.8f);
                run (dsp, before, settings (p[1], 0.0f));
            }
            auto loud = noise (2, 12000, 3, 0.8f);
            run (dsp, loud, settings (p[0], 1.0f));
            auto quiet = silence (2, 4800);
            run (dsp, quiet, settings (change ? p[1] : p[0], 1.0f));
            const float residue = std::max (quiet.getMagnitude (0, 0, 4800), quiet.getMagnitude (1, 0, 4800));
            if (change)
                EXPECT_EQ (residue, 0.0f) << voiceNames[p[0]] << " -> " << voiceNames[p[1]];
            else
                EXPECT_GT (residue, 1.0e-6f) << voiceNames[p[0]] << " kept";
        }
    }
}

// For 40 ms after a voice change the DC blocker runs at 120 Hz, then at 5 Hz. A DC step into Hard
// adds a DC distortion term (the clip's gain above unity); how much of it is left 10 ms later
// shows which blocker is running.
TEST (SaturationDsp, DcBlockerSettlesFastFor40msAfterVoiceChange)
{
    struct Case
    {
        double stepAfterMs;
        bool fast;
    };
    for (const Case k : { Case { 0.0, true }, Case { 25.0, true }, Case { 60.0, false }, Case { 200.0, false } })
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        auto warm = silence (1, 9600);
        run (dsp, warm, settings (soft, 1.0f));  // drive glide done, settle period over

        const int stepAt = (int) std::lround (k.stepAfterMs * rate / 1000.0);
        const int n = stepAt + 960;
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, i < stepAt ? 0.0f : 0.05f);
        run (dsp, b, settings (hard, 1.0f), 64);

        const float start = b.getSample (0, stepAt + 1) - 0.05f;
        const float after10ms = b.getSample (0, stepAt + 480) - 0.05f;
        ASSERT_GT (start, 0.05f);
        const float left = after10ms / start;
        if (k.fast)
            EXPECT_LT (left, 0.05f) << "step at " << k.stepAfterMs << " ms";  // exp(-2π·120·0.01) ≈ 0.0005
        else
            EXPECT_GT (left, 0.6f) << "step at " << k.stepAfterMs << " ms";  // exp(-2π·5·0.01) ≈ 0.73
    }
}

// The voicing filters grow with the square root of the drive: Tape's body bell at 60 Hz is
// +2.2 dB·√drive. A quiet pair of tones sees the curve as linear, so the 60 Hz/1 kHz gain ratio is
// the bell's gain.
TEST (SaturationDsp, VoicingGainFollowsSquareRootOfDrive)
{
    for (const float d : { 0.0625f, 0.25f, 1.0f })
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        const int n = 72000, tail = 24000;
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, 0.003f * (float) (std::sin (Signals::twoPi * 60.0 * i / rate)
                                                    + std::sin (Signals::twoPi * 1000.0 * i / rate)));
        run (dsp, b, settings (tape, d));
        const float* y = b.getReadPointer (0) + (n - tail);
        const double ratioDb = Signals::toDb (std::abs (Signals::tone (y, tail, 60.0, rate)))
                               - Signals::toDb (std::abs (Signals::tone (y, tail, 1000.0, rate)));
        EXPECT_NEAR (ratioDb, 2.2 * std::sqrt (d), 0.1) << "drive " << d;
    }
}

// On quiet material Tape is driven less (heat 0 sags the drive to 60 %) and lifted by its level
// gain (drive x (1 - 1/1.8) x 18 dB = 8 dB at full drive). A -50 dBFS tone sees the curve as
// linear, so its gain is known in closed form: the curve's slope at zero, the lift, the
// anti-aliasing blend (a two-sample average, mixed in by the effective drive) and the voicing
// filters' response.
TEST (SaturationDsp, QuietTapeGainFromSagAndLevelLift)
{
    const double f = 1000.0, w = Signals::twoPi * f / rate;
    const float e = 0.6f;
    const auto c = SaturationDsp::curveFor (tape, e);
    const std::complex<double> z1 = std::polar (1.0, -w);
    const double blendDb = Signals::toDb (std::abs ((1.0 - e) + e * 0.5 * (1.0 + z1)));
    Heat::VoicingFilters voicing;
    voicing.design (tape, 1.0, rate);
    double voicingDb = 0.0;
    for (const auto* q : { &voicing.body(), &voicing.top() })
        voicingDb += Signals::toDb (std::abs ((q->b0 + q->b1 * z1 + q->b2 * z1 * z1) / (1.0 + q->a1 * z1 + q->a2 * z1 * z1)));
    const double expectedDb = Signals::toDb ((double) c.makeup * c.preGain) + 8.0 + blendDb + voicingDb;

    SaturationDsp dsp;
    dsp.prepare (rate);
    const int n = 72000, tail = 24000;
    juce::AudioBuffer<float> b (2, n);
    Signals::fillSine (b, f, rate, 0.00316f);
    run (dsp, b, settings (tape, 1.0f));
    const double measuredDb = Signals::toDb (std::abs (Signals::tone (b.getReadPointer (1) + (n - tail), tail, f, rate)) / 0.00316);
    EXPECT_NEAR (measuredDb, expectedDb, 0.03);
}

TEST (SaturationDsp, MonoAndExtraChannels)
{
    // Mono: the one channel is processed and the follower hears it alone, exactly as a stereo
    // buffer carrying the same signal on both sides.
    {
        SaturationDsp mono, stereo;
        mono.prepare (rate);
        stereo.prepare (rate);
        auto m = noise (1, 24000, 11, 0.6f);
        juce::AudioBuffer<float> s (2, 24000);
        s.copyFrom (0, 0, m, 0, 0, 24000);
        s.copyFrom (1, 0, m, 0, 0, 24000);
        const auto set = settings (tape, 0.7f, 0.4f, 0.8f);
        run (mono, m, set);
        run (stereo, s, set);
        EXPECT_TRUE (sameBits (m, s, 0));
        EXPECT_TRUE (sameBits (s, s, 1));
    }
    // Channels beyond the second are left alone; the first two are processed as in a stereo buffer.
    {
        SaturationDsp three, two;
        three.prepare (rate);
        two.prepare (rate);
        auto in3 = noise (3, 24000, 12, 0.6f);
        auto out3 = in3;
        juce::AudioBuffer<float> out2 (2, 24000);
        out2.copyFrom (0, 0, in3, 0, 0, 24000);
        out2.copyFrom (1, 0, in3, 1, 0, 24000);
        const auto set = settings (fuzz, 0.9f, -0.5f);
        run (three, out3, set);
        run (two, out2, set);
        EXPECT_TRUE (sameBits (in3, out3, 2));
        EXPECT_TRUE (sameBits (out3, out2, 0));
        EXPECT_TRUE (sameBits (out3, out2, 1));
        EXPECT_FALSE (sameBits (in3, out3, 0));
    }
    // An empty buffer changes nothing, not even the voice.
    {
        SaturationDsp a, b;
        a.prepare (rate);
        b.prepare (rate);
        juce::AudioBuffer<float> empty (2, 0);
        a.process (empty, settings (fuzz, 1.0f));
        auto xa = noise (2, 4800, 13, 0.5f);
        auto xb = xa;
        run (a, xa, settings (tube, 0.6f));
        run (b, xb, settings (tube, 0.6f));
        EXPECT_TRUE (sameBits (xa, xb, 0));
    }
}

// Stereo blocks run the two channels in vector lanes; they must give exactly what running the
// channels one after the other gives. The material takes every path: different signals left and
// right, loud, quiet and silent stretches, held inputs on one side only (the shaper's midpoint
// form), gliding drive, Color and mix (the curve and the voicing filters change within a run,
// mix passes 0), drive 0 (filters idle, plain curve) and voice changes, in blocks of odd sizes.
TEST (SaturationDsp, StereoLanesMatchChannelByChannel)
{
    constexpr int n = 48000;
    juce::AudioBuffer<float> input (2, n);
    std::mt19937 rng (41);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const int stretch = (i / 1500) % 5;
        const float amp = stretch == 0 ? 0.9f : stretch == 1 ? 0.02f : stretch == 2 ? 0.3f : stretch == 3 ? 0.0f : 1.5f;
        const float l = amp * d (rng), r = 0.7f * amp * d (rng);
        const bool holdLeft = (i / 300) % 4 == 1 && i > 0;
        input.setSample (0, i, holdLeft ? input.getSample (0, i - 1) : l);
        input.setSample (1, i, (i / 700) % 3 == 2 && i > 0 ? input.getSample (1, i - 1) : r);
    }

    const bool pinned = ! SimdDispatch::useWide();
    for (const bool wide : { false, true })
    {
        if (wide && ! SimdDispatch::wideAvailable())
            continue;
        SimdDispatch::forceBaseline (! wide);
        for (int v = 0; v < 9; ++v)
        {
            SCOPED_TRACE (std::string (voiceNames[v]) + (wide ? " AVX2/FMA" : " baseline"));
            SaturationDsp lanes, plain;
            lanes.prepare (rate);
            plain.prepare (rate);
            plain.setChannelByChannel (true);
            auto a = input, b = input;
            int pos = 0, size = 7, step = 0;
            while (pos < n)
            {
                const int len = std::min (size, n - pos);
                // Drive, Color and mix glide between settings; every 12th block changes voice.
                const float drive = step % 9 == 4 ? 0.0f : (float) (step % 7) / 6.0f;
                const float color = (float) (step % 5) / 2.0f - 1.0f;
                const float mix = step % 11 == 3 ? 0.0f : 1.0f - (float) (step % 4) * 0.25f;
                const int voice = step % 12 == 11 ? (v + 1) % 9 : v;
                const auto set = settings (voice, drive, color, mix);
                juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), 2, pos, len), vb (b.getArrayOfWritePointers(), 2, pos, len);
                lanes.process (va, set);
                plain.process (vb, set);
                pos += len;
                size = size % 700 + 61;
                ++step;
            }
            EXPECT_TRUE (sameBits (a, b, 0));
            EXPECT_TRUE (sameBits (a, b, 1));
            EXPECT_FALSE (sameBits (a, input, 0));
        }
    }
    SimdDispatch::forceBaseline (pinned);
}

TEST (SaturationDsp, GarbageInputNeverPoisonsState)
{
    for (int v = 0; v < 9; ++v)
    {
        SaturationDsp dsp;
        dsp.prepare (rate);
        auto b = noise (2, 4800, 21, 0.5f);
        b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 200, std::numeric_limits<float>::infinity());
        b.setSample (0, 300, -std::numeric_limits<float>::infinity());
        b.setSample (1, 400, 3.0e38f);
        run (dsp, b, settings (v, 1.0f, 1.0f));
        auto after = noise (2, 48000, 22, 0.5f);
        run (dsp, after, settings (v, 1.0f, 1.0f));
        EXPECT_TRUE (Signals::allFinite (b)) << voiceNames[v];
        EXPECT_TRUE (Signals::allFinite (after)) << voiceNames[v];
        EXPECT_LT (after.getMagnitude (0, 24000, 24000), 4.0f) << voiceNames[v];
    }
}

TEST (SaturationDsp, NonPositiveSampleRateRunsAs48k)
{
    SaturationDsp zero, standard;
    zero.prepare (0.0);
    standard.prepare (48000.0);
    auto a = noise (2, 9600, 31, 0.5f);
    auto b = a;
    run (zero, a, settings (drive, 0.8f, 0.3f));
    run (standard, b, settings (drive, 0.8f, 0.3f));
    EXPECT_TRUE (sameBits (a, b, 0));
    EXPECT_TRUE (sameBits (a, b, 1));
}

TEST (SaturationDsp, RealTimeProcessAllocatesNothing)
{
    SaturationDsp dsp;
    dsp.prepare (rate);
    auto source = noise (2, block, 41, 0.7f);
    juce::AudioBuffer<float> b (2, block);
    std::size_t allocations = 0;
    for (int v = 0; v < 9; ++v)
        for (const float d : { 0.0f, 0.5f, 1.0f })
            for (const float color : { -1.0f, 0.0f, 0.7f })
                for (const float mix : { 0.0f, 0.5f, 1.0f })
                {
                    b.makeCopyOf (source, true);
                    AllocationCounter::start();
                    dsp.process (b, settings (v, d, color, mix));
                    dsp.process (b, settings (v, d, color, mix));
                    allocations += AllocationCounter::stop();
                    AllocationCounter::start();
                    juce::AudioBuffer<float> mono (b.getArrayOfWritePointers(), 1, 0, 300);  // refers, no copy
                    dsp.process (mono, settings (v, d, color, mix));
                    allocations += AllocationCounter::stop();
                }
    EXPECT_EQ (allocations, 0u);
}
