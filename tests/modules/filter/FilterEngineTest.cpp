#include "FilterTestRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace FilterTestRig;

namespace
{
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
using Tpt = juce::dsp::StateVariableTPTFilter<float>;

// An independent build of the Clean, DJ (drive 0), SVF and SEM engines from the framework's own
// state-variable filter, given fresh coefficients at every single sample. It follows one mode
// from preparation on (no crossfade), so the module must match it whenever that mode is selected
// throughout.
class ReferenceChain
{
public:
    ReferenceChain (int modeToUse, double fs, int numChannels) : mode (modeToUse), rate (fs)
    {
        const juce::dsp::ProcessSpec spec { fs, 512, (juce::uint32) numChannels };
        const Tpt::Type types[] = { Tpt::Type::lowpass, Tpt::Type::lowpass, Tpt::Type::highpass, Tpt::Type::highpass };
        for (int i = 0; i < 4; ++i)
        {
            stages[i].prepare (spec);
            stages[i].setType (types[i]);
        }
        const struct { Smoother* s; double t; float v; } init[] = {
            { &lpCut, 0.02, 20000.0f }, { &hpCut, 0.02, 12.0f }, { &qLP, 0.05, 0.707f }, { &qHP, 0.05, 0.707f },
            { &fade, 0.02, 1.0f }, { &lpBlend, 0.02, 0.0f }, { &hpBlend, 0.02, 0.0f }, { &engage, 0.02, 0.0f },
        };
        for (auto& i : init)
        {
            i.s->reset (fs, i.t);
            i.s->setCurrentAndTargetValue (i.v);
        }
    }

    void process (juce::AudioBuffer<float>& b, const FilterDsp::Settings& s)
    {
        const auto t = Sweep::targetsFor (s.mode, s.knob, s.reso, s.drive);
        lpCut.setTargetValue (t.lpCut);
        hpCut.setTargetValue (t.hpCut);
        qLP.setTargetValue (t.qLP);
        qHP.setTargetValue (t.qHP);
        fade.setTargetValue (t.cleanFade);
        lpBlend.setTargetValue (t.lpBlend);
        hpBlend.setTargetValue (t.hpBlend);
        if (first)
            engage.setCurrentAndTargetValue (t.engage);
        else
            engage.setTargetValue (t.engage);
        first = false;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float lc = lpCut.getNextValue(), hc = hpCut.getNextValue(), ql = qLP.getNextValue(),
                        qh = qHP.getNextValue(), fd = fade.getNextValue(), lb = lpBlend.getNextValue(),
                        hb = hpBlend.getNextValue(), e = engage.getNextValue();
            stages[0].setCutoffFrequency (lc);
            stages[0].setResonance (ql);
            stages[1].setCutoffFrequency (lc);
            stages[1].setResonance (0.707f);
            stages[2].setCutoffFrequency (hc);
            stages[2].setResonance (qh);
            stages[3].setCutoffFrequency (hc);
            stages[3].setResonance (0.707f);

            for (int c = 0; c < b.getNumChannels(); ++c)
            {
                const float x = b.getSample (c, i);
                float y;
                if (mode == Sweep::clean)
                {
                    const float a = stages[0].processSample (c, x);
                    const float bb = a + (stages[1].processSample (c, a) - a) * lb;
                    const float cc = stages[2].processSample (c, bb);
                    y = (cc + (stages[3].processSample (c, cc) - cc) * hb) * fd;
                }
                else
                {
                    y = stages[2].processSample (c, stages[0].processSample (c, x));
                }
                const float mixedOut = e >= 1.0f ? y : x + e * (y - x);
                b.setSample (c, i, 0.0f + 1.0f * mixedOut);
            }
        }
    }

private:
    int mode;
    double rate;
    Tpt stages[4];
    Smoother lpCut, hpCut, qLP, qHP, fade, lpBlend, hpBlend, engage;
    bool first = true;
};

// A knob journey with glides, long holds and a partial-engage stretch near the centre.
std::vector<FilterDsp::Settings> journey (int mode, float drive = 0.0f)
{
    std::vector<FilterDsp::Settings> blocks;
    auto hold = [&] (float knob, float reso, int count)
    {
        for (int i = 0; i < count; ++i)
            blocks.push_back (settings (mode, knob, reso, drive));
    };
    hold (-0.5f, 0.3f, 12);
    hold (0.4f, 0.7f, 12);
    for (int i = 0; i < 16; ++i)
        hold (-0.9f + 0.1f * (float) i, 0.5f, 1);  // a sweep that moves every block
    hold (-0.05f, 1.0f, 12);
    hold (0.03f, 0.2f, 8);
    return blocks;
}
} // namespace

// The module computes each state-variable coefficient once per distinct cutoff and only while
// something moves; the framework's filter recomputes everything at every sample. They must agree
// to the bit, through glides and holds, for every character built from those stages (DJ with its
// drive at 0 is the plain low-pass into high-pass chain).
TEST (FilterEngine, StateVariableEnginesMatchPerSampleRecomputationExactly)
{
    for (int mode : { (int) Sweep::clean, (int) Sweep::dj, (int) Sweep::svf, (int) Sweep::sem })
    {
        auto filter = make (48000.0);
        ReferenceChain reference (mode, 48000.0, 2);
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        unsigned seed = 3;
        // Start in the mode, so no crossfade from Clean is involved.
        settle (*filter, settings (mode, 0.0f), 2048);
        ReferenceChain settled (mode, 48000.0, 2);
        juce::AudioBuffer<float> silence (2, 512);
        for (int i = 0; i < 4; ++i)
        {
            silence.clear();
            reference.process (silence, settings (mode, 0.0f));
        }

        long frame = 0;
        for (const auto& s : journey (mode))
        {
            Signals::fillNoise (a, seed++);
            b.makeCopyOf (a);
            filter->process (a, s);
            reference.process (b, s);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "mode " << mode << " frame " << frame + i;
            frame += 512;
        }
    }
}

// DJ drive works only through the band-pass around the cutoff (y = h + (s - r)·amount with r the
// band): a loud resonance is squashed by several dB, a quiet one is lifted (the normalised tanh has
// slope (1 + 6·drive)/tanh(1 + 6·drive) near zero), and tones four or five octaves below the
// cutoff, where the band-pass has died away, keep their level.
TEST (FilterEngine, DjDriveChangesOnlyTheResonantBand)
{
    const double fs = 48000.0;
    auto scout = make (fs);
    settle (*scout, settings (Sweep::dj, -0.5f, 0.5f), 6000);
    const double fc = scout->published().displayFrequency();  // 707 Hz

    auto change = [&] (double f, float amp)
    {
        auto plain = make (fs), driven = make (fs);
        return probeDb (*driven, settings (Sweep::dj, -0.5f, 0.5f, 1.0f), f, fs, amp, 48000)
               - probeDb (*plain, settings (Sweep::dj, -0.5f, 0.5f, 0.0f), f, fs, amp, 48000);
    };
    EXPECT_LT (change (fc, 0.5f), -6.0);
    EXPECT_GT (change (fc, 0.001f), 6.0);
    EXPECT_LT (std::abs (change (fc / 16.0, 0.5f)), 0.7);
    EXPECT_LT (std::abs (change (fc / 32.0, 0.5f)), 0.2);
    std::printf ("[ info ] DJ drive 1 at the cutoff: loud %.1f dB, quiet %+.1f dB; 4 octaves below %+.2f dB\n",
                 change (fc, 0.5f), change (fc, 0.001f), change (fc / 16.0, 0.5f));

    // At drive 0 nothing is saturated: a loud and a quiet tone see the same gain.
    auto loud = make (fs), quiet = make (fs);
    EXPECT_NEAR (probeDb (*loud, settings (Sweep::dj, -0.5f, 0.5f), fc, fs, 0.5f),
                 probeDb (*quiet, settings (Sweep::dj, -0.5f, 0.5f), fc, fs, 0.005f), 0.01);
}

// A mode change crossfades over 20 ms: the old engine fades out while the new one fades in from a
// cleared state, even when that engine ran earlier and still holds memory from then.
TEST (FilterEngine, ModeChangeCrossfadesAndTheNewEngineStartsCleared)
{
    const double fs = 48000.0;
    const int n = 512;
    auto filter = make (fs, n, 1);
    settle (*filter, settings (Sweep::svf, -0.5f), 4096);  // silence: SVF engine empty, ramps done
    const auto t = Sweep::targetsFor (Sweep::svf, -0.5f, 0.0f, 0.0f);

    // Reference stages from the framework at the settled coefficients, each started when its
    // engine (re)starts.
    auto makeTpt = [&] (Tpt::Type type, float cut)
    {
        auto f = std::make_unique<Tpt>();
        f->prepare ({ fs, (juce::uint32) n, 1 });
        f->setType (type);
        f->setCutoffFrequency (cut);
        f->setResonance (0.707f);
        return f;
    };
    struct Chain
    {
        std::unique_ptr<Tpt> s[4];
    };
    auto svfChain = [&] { return Chain { { makeTpt (Tpt::Type::lowpass, t.lpCut), makeTpt (Tpt::Type::highpass, t.hpCut) } }; };
    auto cleanChain = [&]
    {
        return Chain { { makeTpt (Tpt::Type::lowpass, t.lpCut), makeTpt (Tpt::Type::lowpass, t.lpCut),
                         makeTpt (Tpt::Type::highpass, t.hpCut), makeTpt (Tpt::Type::highpass, t.hpCut) } };
    };
    auto runSvf = [] (Chain& c, float x) { return c.s[1]->processSample (0, c.s[0]->processSample (0, x)); };
    auto runClean = [] (Chain& c, float x)
    {
        const float a = c.s[0]->processSample (0, x);
        const float b = a + (c.s[1]->processSample (0, a) - a) * 1.0f;
        const float cc = c.s[2]->processSample (0, b);
        return (cc + (c.s[3]->processSample (0, cc) - cc) * 0.0f);
    };

    Smoother wSvf, wClean;
    wSvf.reset (fs, 0.02);
    wClean.reset (fs, 0.02);
    wSvf.setCurrentAndTargetValue (1.0f);
    wClean.setCurrentAndTargetValue (0.0f);

    Chain svfA = svfChain(), svfB = svfChain(), clean = cleanChain();
    bool cleanStarted = false, svfRestarted = false;
    juce::AudioBuffer<float> block (1, n);
    std::vector<float> input (n);
    unsigned seed = 11;
    double midFadeDistance = 0.0;

    // 12 blocks SVF, 12 blocks Clean, 12 blocks SVF again.
    for (int blockIndex = 0; blockIndex < 36; ++blockIndex)
    {
        const int mode = blockIndex < 12 || blockIndex >= 24 ? Sweep::svf : Sweep::clean;
        if (blockIndex == 12)
            cleanStarted = true;
        if (blockIndex == 24)
            svfRestarted = true;
        wSvf.setTargetValue (mode == Sweep::svf ? 1.0f : 0.0f);
        wClean.setTargetValue (mode == Sweep::clean ? 1.0f : 0.0f);

        Signals::fillNoise (block, seed++);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = block.getSample (0, i);
        filter->process (block, settings (mode, -0.5f));

        for (int i = 0; i < n; ++i)
        {
            const float x = input[(size_t) i];
            const float ws = wSvf.getNextValue(), wc = wClean.getNextValue();
            const float c = cleanStarted ? runClean (clean, x) : 0.0f;
            const float s = svfRestarted ? runSvf (svfB, x) : runSvf (svfA, x);
            const float expected = 0.0f + wc * c + ws * s;
            ASSERT_NEAR (block.getSample (0, i), expected, 2.0e-5f) << "block " << blockIndex << " sample " << i;
            // Halfway through the second fade the output is a true mix of both engines.
            if (blockIndex == 24 && i == 480)
                midFadeDistance = std::min (std::abs (expected - c), std::abs (expected - s));
        }
        // Once 20 ms have passed the old engine is fully gone.
        if (blockIndex == 13 || blockIndex == 25)
        {
            EXPECT_FLOAT_EQ (mode == Sweep::svf ? wClean.getCurrentValue() : wSvf.getCurrentValue(), 0.0f);
        }
    }
    EXPECT_GT (midFadeDistance, 1.0e-3);
}

// Ladder: the compensation at drive 0 is 1/(0.6103 + 0.3903)² ≈ 0.9988; at full drive
// D = 6 and g = 0.6103·6^-2.642 + 0.3903. The heard output is exactly the framework's two ladders
// times a gain that moves linearly across each block from the previous block's value to the new
// one, so a drive change never steps the level.
TEST (FilterEngine, LadderCompensationIsRampedAcrossTheBlock)
{
    EXPECT_NEAR (Sweep::LadderEngine::compensation (0.0f), 1.0 / (1.0006 * 1.0006), 1.0e-6);
    EXPECT_NEAR (Sweep::LadderEngine::compensation (0.0f), 0.9988, 1.0e-4);
    const double g6 = 0.6103 * std::pow (6.0, -2.642) + 0.3903;
    EXPECT_NEAR (Sweep::LadderEngine::compensation (1.0f), 1.0 / ((g6 * 6.0) * (g6 * 6.0)), 1.0e-6);

    const double fs = 48000.0;
    const int n = 512;
    const float knob = -0.3f, reso = 0.4f;
    auto filter = make (fs, n, 2);
    settle (*filter, settings (Sweep::ladder, knob, reso, 0.0f), 4096);  // 8 blocks

    using Ladder = juce::dsp::LadderFilter<float>;
    Ladder lp, hp;
    for (auto* l : { &lp, &hp })
        l->prepare ({ fs, (juce::uint32) n, 2 });
    lp.setMode (Ladder::Mode::LPF24);
    hp.setMode (Ladder::Mode::HPF24);
    const auto t = Sweep::targetsFor (Sweep::ladder, knob, reso, 0.0f);
    float prev = Sweep::LadderEngine::compensation (0.0f);

    // The module's ladders heard 4096 samples of silence while the mode settled; so do these.
    const float drives[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f };
    int blockIndex = 0;
    juce::AudioBuffer<float> a (2, n), b (2, n);
    unsigned seed = 5;
    bool first = true;
    for (float drive : drives)
    {
        for (auto* l : { &lp, &hp })
        {
            l->setCutoffFrequencyHz (juce::jlimit (20.0f, 20000.0f, l == &lp ? t.lpCut : t.hpCut));
            l->setResonance (0.94f * reso);
            l->setDrive (1.0f + 5.0f * drive);
            if (first)
                l->reset();
        }
        first = false;

        const bool silent = blockIndex++ < 8;
        if (silent)
            a.clear();
        else
            Signals::fillNoise (a, seed++);
        b.makeCopyOf (a);
        if (! silent)
            filter->process (a, settings (Sweep::ladder, knob, reso, drive));

        juce::dsp::AudioBlock<float> blk (b);
        juce::dsp::ProcessContextReplacing<float> ctx (blk);
        lp.process (ctx);
        hp.process (ctx);
        const float c = Sweep::LadderEngine::compensation (drive);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float gain = prev + (float) i * (c - prev) / (float) n;
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i) * gain, 1.0e-6f) << "block " << blockIndex << " i " << i;
            }
        prev = c;
    }
}

// MS-20 with drive and resonance at 0: feedback 0.586 (Q 0.7072, a Butterworth pair) and drive
// 0.02, below the 0.03 where saturation begins, so the engine is exactly linear; raising the drive
// makes it bend.
TEST (FilterEngine, Ms20AtDriveAndResonanceZeroIsLinear)
{
    auto f = make();
    settle (*f, settings (Sweep::ms20, -0.4f), 4096);
    EXPECT_NEAR (f->published().response().qLP, 1.0 / (2.0 - 0.586), 1.0e-5);
    EXPECT_NEAR (f->published().response().qHP, 1.0 / (2.0 - 0.586), 1.0e-5);

    auto distanceFromLinear = [] (float drive)
    {
        auto loud = make(), quiet = make();
        for (auto* m : { loud.get(), quiet.get() })
            settle (*m, settings (Sweep::ms20, -0.4f, 0.0f, drive), 4096);
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        double worst = 0.0;
        for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
        {
            Signals::fillNoise (a, 40u + (unsigned) blockIndex, 0.8f);
            b.makeCopyOf (a);
            b.applyGain (0.01f);
            loud->process (a, settings (Sweep::ms20, -0.4f, 0.0f, drive));
            quiet->process (b, settings (Sweep::ms20, -0.4f, 0.0f, drive));
            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (0, i) - 100.0f * b.getSample (0, i)));
        }
        return worst;
    };
    EXPECT_LT (distanceFromLinear (0.0f), 1.0e-5);   // float rounding only
    EXPECT_GT (distanceFromLinear (0.5f), 1.0e-3);
}

// The comb's half-period delay: fs/100 samples at the knob's left stop (50 Hz) and fs/25600 at the
// right stop (12.8 kHz), which is under 2 and so held at 2. Checked sample by sample against a
// feed-forward comb with exactly that delay followed by the framework's state-variable band-pass
// turned into a notch (input minus band/Q) at the comb frequency.
TEST (FilterEngine, CombDelayAtBothEndsOfTheKnob)
{
    EXPECT_DOUBLE_EQ (Sweep::MovingNotch::delayFor (48000.0, 50.0f, 1024), 480.0);
    EXPECT_DOUBLE_EQ (Sweep::MovingNotch::delayFor (48000.0, 12800.0f, 1024), 2.0);
    EXPECT_DOUBLE_EQ (Sweep::MovingNotch::delayFor (96000.0, 12800.0f, 2048), 3.75);
    EXPECT_DOUBLE_EQ (Sweep::MovingNotch::delayFor (48000.0, 5.0f, 1024), 1200.0 < 1022.0 ? 1200.0 : 1022.0);

    const struct { double fs; float knob; int delay; float freq; } cases[] = {
        { 48000.0, -1.0f, 480, 50.0f }, { 48000.0, 1.0f, 2, 12800.0f },
        { 44100.0, -1.0f, 441, 50.0f }, { 44100.0, 1.0f, 2, 12800.0f },
    };
    for (const auto& c : cases)
    {
        const int n = 512;
        auto filter = make (c.fs, n, 1);
        settle (*filter, settings (Sweep::comb, c.knob), 8192);

        Tpt band;
        band.prepare ({ c.fs, (juce::uint32) n, 1 });
        band.setType (Tpt::Type::bandpass);
        band.setCutoffFrequency (c.freq);
        band.setResonance (1.2f);

        std::vector<float> x (2048, 0.0f), ff (2048, 0.0f);
        x[3] = 1.0f;
        x[700] = -0.5f;
        for (size_t i = 0; i < x.size(); ++i)
            ff[i] = (x[i] + 0.9f * (i >= (size_t) c.delay ? x[i - (size_t) c.delay] : 0.0f)) * 0.5263158f;

        juce::AudioBuffer<float> b (1, n);
        for (int start = 0; start < 2048; start += n)
        {
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, x[(size_t) (start + i)]);
            filter->process (b, settings (Sweep::comb, c.knob));
            for (int i = 0; i < n; ++i)
            {
                const float y = ff[(size_t) (start + i)];
                const float expected = y - band.processSample (0, y) / 1.2f;
                ASSERT_NEAR (b.getSample (0, i), expected, 2.0e-5f) << "fs " << c.fs << " knob " << c.knob << " i " << start + i;
            }
        }
    }
}
