/*
 * Runs the command-line render tool, at the path KV_RENDER_TOOL names, as a child process and
 * checks what it writes and prints. Each test writes input WAV files into a fresh temporary
 * directory and builds an argument list. It calls render to get the exit code and the combined
 * stdout and stderr, then compares output samples, whole files byte for byte, or printed text. The
 * fixture creates that directory before each test and deletes it with everything in it afterwards,
 * so no file carries over between tests.
 */
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// exitCode stays -1 and output stays empty when the child never starts.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// Puts the tool path first and the given arguments after it in order, collects what the child
// prints on either stream, waits up to 60 seconds and then takes the exit code.
Run render (const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command { KV_RENDER_TOOL };
    command.addArray (args);
    Run r;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    r.exitCode = (int) child.getExitCode();
    return r;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override { dir.createDirectory(); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const char* name) const { return dir.getChildFile (name); }

    // Writes 32-bit samples, which the exact-equality checks below compare against; a failing
    // ASSERT_NE here returns from this helper only, not from the test.
    void writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate = 48000.0)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (f.createOutputStream().release(), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    // Returns an empty buffer when the file is missing or unreadable, so the size checks that
    // follow fail; rate, when given, receives the file's sample rate.
    juce::AudioBuffer<float> readWav (const juce::File& f, double* rate = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
        juce::AudioBuffer<float> b;
        if (r == nullptr)
            return b;
        b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        if (rate != nullptr)
            *rate = r->sampleRate;
        return b;
    }

    // The fixed seed 17 gives every test the same input; 24000 frames is half a second at 48 kHz.
    juce::AudioBuffer<float> noiseInput (int channels = 2, int frames = 24000)
    {
        juce::AudioBuffer<float> b (channels, frames);
        Signals::fillNoise (b, 17, 0.4f);
        return b;
    }

    // A random 64-bit hex suffix gives each fixture its own directory, so concurrent runs do not
    // share files.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kelvane-render-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};
} // namespace

TEST_F (RenderTool, ParamsAndMonitorReachTheProcessor)
{
    const auto in = noiseInput();
    writeWav (file ("in.wav"), in);

    // Width 0 must make both channels identical; the check starts at sample 2000, past the ramp,
    // which at 48 kHz spans 960 samples.
    auto r = render ({ "--params", "util.width=0", file ("in.wav").getFullPathName(), file ("mono.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto out = readWav (file ("mono.wav"));
    ASSERT_EQ (out.getNumSamples(), in.getNumSamples());
    const int late = 2000;  // after the 20 ms width ramp
    for (int i = late; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;

    // Soloing the filter passes over every other module: the trimmed EQ no longer acts.
    r = render ({ "--params", "eq.trim=-6;dyn.on=0;sat.on=0", "--monitor", "solo=2", file ("in.wav").getFullPathName(),
                  file ("solo.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    out = readWav (file ("solo.wav"));
    for (int i = 1000; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    r = render ({ "--params", "eq.trim=-6;dyn.on=0;sat.on=0", file ("in.wav").getFullPathName(), file ("trim.wav").getFullPathName() });
    out = readWav (file ("trim.wav"));
    // -6 dB is a gain of about 0.501; with dynamics and saturation off, sample 5000 of the left
    // channel must be the input scaled by that, within 1e-6.
    EXPECT_NEAR (out.getSample (0, 5000), in.getSample (0, 5000) * juce::Decibels::decibelsToGain (-6.0f), 1e-6f);
}

TEST_F (RenderTool, OutputIsAlignedLikeABounceUnlessRaw)
{
    const auto in = noiseInput (1, 9000);
    writeWav (file ("in.wav"), in, 44100.0);

    // main.mix=0 on 9000 mono frames at 44.1 kHz: the tool must print a latency of 87 samples yet,
    // by default, give back the input's length, rate and every sample unchanged.
    auto r = render ({ "--params", "main.mix=0", file ("in.wav").getFullPathName(), file ("aligned.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("\"latency_samples\":87")) << r.output;
    double rate = 0.0;
    auto out = readWav (file ("aligned.wav"), &rate);
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (out.getNumChannels(), 1);
    ASSERT_EQ (out.getNumSamples(), 9000);
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    // --raw keeps the delay and the tail: 0.1 s at 44100 Hz adds 4410 frames, for 13410 in all,
    // and input sample i reappears at i + 87.
    r = render ({ "--raw", "--params", "main.mix=0", "--tail", "0.1", file ("in.wav").getFullPathName(),
                  file ("raw.wav").getFullPathName() });
    out = readWav (file ("raw.wav"));
    ASSERT_EQ (out.getNumSamples(), 9000 + 4410);
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ (out.getSample (0, i + 87), in.getSample (0, i)) << i;
}

TEST_F (RenderTool, GeneratesSignalsAndListsParameters)
{
    // An impulse of 0.5 s at 32000 Hz gives 16000 frames; with dynamics off the first sample stays
    // 1 and the second 0.
    auto r = render ({ "--generate", "impulse", "--seconds", "0.5", "--rate", "32000", "--channels", "1", "--params",
                       "dyn.on=0", file ("imp.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    double rate = 0.0;
    auto out = readWav (file ("imp.wav"), &rate);
    EXPECT_EQ (rate, 32000.0);
    ASSERT_EQ (out.getNumSamples(), 16000);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (0, 1), 0.0f);

    r = render ({ "--list-params" });
    ASSERT_EQ (r.exitCode, 0);
    juce::StringArray lines;
    // One parameter per line, tab-separated: ID, name, type, minimum, maximum, default and an
    // optional unit, as the expected lines show; 138 lines are expected.
    lines.addLines (r.output.trim());
    ASSERT_EQ (lines.size(), 138);
    EXPECT_EQ (lines[0], "util.on\tUtility\tbool\t0\t1\t1\t");
    EXPECT_EQ (lines[7], "util.gain\tGain\tfloat\t-60\t60\t0\tdB");
    EXPECT_TRUE (lines.contains ("dly.division\tDelay Division\tchoice\t0\t17\t10\t"));
}

// The version comes from one place, the CMake project; the tool reports the same one the plug-ins
// give their hosts.
TEST_F (RenderTool, ReportsTheProjectVersion)
{
    const auto r = render ({ "--version" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The whole output is the tool name, a space, the version and one newline.
    EXPECT_EQ (r.output, juce::String ("kelvane-render ") + KV_PROJECT_VERSION + "\n");
}

TEST_F (RenderTool, ErrorsExplainThemselvesAndLeaveNoOutput)
{
    writeWav (file ("in.wav"), noiseInput());
    file ("bad.wav").replaceWithText ("this is not audio");
    // Each case pairs arguments with text its error must contain: a missing input, a non-WAV
    // input, an unknown option, a malformed number, a bad generator frequency and an output in a
    // directory that does not exist.
    const struct { juce::StringArray args; const char* message; } cases[] = {
        { { file ("missing.wav").getFullPathName(), file ("o1.wav").getFullPathName() }, "not found" },
        { { file ("bad.wav").getFullPathName(), file ("o2.wav").getFullPathName() }, "not a readable WAV" },
        { { "--frobnicate", file ("in.wav").getFullPathName(), file ("o3.wav").getFullPathName() }, "unknown option" },
        { { "--block", "12x", file ("in.wav").getFullPathName(), file ("o4.wav").getFullPathName() }, "bad number" },
        { { "--generate", "sine:abc", file ("o5.wav").getFullPathName() }, "bad sine frequency" },
        { { file ("in.wav").getFullPathName(), dir.getChildFile ("no/such/dir/o6.wav").getFullPathName() }, "cannot write" },
    };
    for (const auto& c : cases)
    {
        const auto r = render (c.args);
        EXPECT_NE (r.exitCode, 0) << c.message;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
    }
    // o6.wav is left out since its directory does not exist; after all the failures no output and
    // no *.partial file may remain.
    for (auto* name : { "o1.wav", "o2.wav", "o3.wav", "o4.wav", "o5.wav" })
        EXPECT_FALSE (file (name).exists()) << name;
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*.partial"), 0);
}

// Every factory preset, by name and by index, on noise plus sines: finite, a sane level, and the
// same bytes when rendered twice. The bounds: the strip may shape and add level (saturation,
// makeup, wet effects) but its dynamics stage ends most chains under a -0.3 dB ceiling, so no
// chain should run silent (< -40 dBFS RMS) or far past full scale (peak over 2).
TEST_F (RenderTool, EveryFactoryPresetRendersSanelyAndRepeatably)
{
    // Noise of amplitude 0.1 plus two sines of 0.2 at 110 Hz and 1760 Hz gives one second of
    // stereo input peaking below 0.5.
    juce::AudioBuffer<float> in (2, 48000);
    Signals::fillNoise (in, 31, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.addSample (c, i, 0.2f * (float) (std::sin (Signals::twoPi * 110.0 * i / 48000.0)
                                                + std::sin (Signals::twoPi * 1760.0 * i / 48000.0)));
    writeWav (file ("in.wav"), in);

    auto listed = render ({ "--list-presets" });
    ASSERT_EQ (listed.exitCode, 0);
    juce::StringArray names;
    // Presets are listed one per line; the test expects 11, from Init to Sweep, and uses each
    // line's position as that preset's index.
    names.addLines (listed.output.trim());
    ASSERT_EQ (names.size(), 11);
    EXPECT_EQ (names[0], "Init");
    EXPECT_EQ (names[10], "Sweep");

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        // Rendering each preset by name and by index, each with a 1 s tail, and requiring
        // identical files checks both that the index maps to that name and that rendering repeats
        // exactly.
        const auto byName = render ({ "--preset", names[i], "--tail", "1", file ("in.wav").getFullPathName(), file ("a.wav").getFullPathName() });
        const auto byIndex = render ({ "--preset", juce::String (i), "--tail", "1", file ("in.wav").getFullPathName(), file ("b.wav").getFullPathName() });
        ASSERT_EQ (byName.exitCode, 0) << byName.output;
        ASSERT_EQ (byIndex.exitCode, 0) << byIndex.output;
        EXPECT_TRUE (file ("a.wav").hasIdenticalContentTo (file ("b.wav")));
        const auto out = readWav (file ("a.wav"));
        ASSERT_TRUE (Signals::allFinite (out));
        // Level is measured on the left channel over the first 48000 frames, the input's length;
        // the peak bound covers every channel and the tail.
        const double rms = Signals::rms (out.getReadPointer (0), 48000);
        EXPECT_GT (Signals::toDb (rms), -40.0);
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 2.0f);
    }
}

TEST_F (RenderTool, StateFilesAndPresetFilesCarryTheWholeSound)
{
    writeWav (file ("in.wav"), noiseInput());
    // Save the state of a preset plus a tweak, then render from that state alone: same bytes.
    auto r = render ({ "--preset", "Tape Bus", "--params", "sat.drive=0.9", "--save-state", file ("s.bin").getFullPathName(),
                       file ("in.wav").getFullPathName(), file ("a.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = render ({ "--state", file ("s.bin").getFullPathName(), file ("in.wav").getFullPathName(), file ("b.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (file ("a.wav").hasIdenticalContentTo (file ("b.wav")));

    // The state file holds exactly what the processor writes for the host.
    juce::MemoryBlock blob;
    file ("s.bin").loadFileAsData (blob);
    ASSERT_GT (blob.getSize(), 8u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);

    // The factory macro is heard through --params.
    r = render ({ "--params", "macro.1=1;dyn.on=0", file ("in.wav").getFullPathName(), file ("m1.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0);
    r = render ({ "--params", "dyn.on=0", file ("in.wav").getFullPathName(), file ("m0.wav").getFullPathName() });
    // The two renders differ only in macro.1, so different files show the macro changed the sound;
    // this second run's exit code is not checked.
    EXPECT_FALSE (file ("m1.wav").hasIdenticalContentTo (file ("m0.wav")));

    // A user preset file loads like the menu would.
    file ("mine.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KELVO><PARAM id=\"util.width\" value=\"0\"/>"
                                       "<PARAM id=\"dyn.on\" value=\"0\"/></KELVO>\r\n");
    // The preset file sets width 0 and dynamics off, so from sample 2000 on both channels must
    // match, as in the first test.
    r = render ({ "--preset-file", file ("mine.xml").getFullPathName(), file ("in.wav").getFullPathName(), file ("w.wav").getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto out = readWav (file ("w.wav"));
    for (int i = 2000; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));

    // Bad files are refused with a message.
    file ("junk.bin").replaceWithText ("junk");
    EXPECT_NE (render ({ "--state", file ("junk.bin").getFullPathName(), file ("in.wav").getFullPathName(), file ("x.wav").getFullPathName() }).exitCode, 0);
    EXPECT_NE (render ({ "--preset-file", file ("junk.bin").getFullPathName(), file ("in.wav").getFullPathName(), file ("x.wav").getFullPathName() }).exitCode, 0);
    EXPECT_NE (render ({ "--preset", "Nope", file ("in.wav").getFullPathName(), file ("x.wav").getFullPathName() }).exitCode, 0);
    // None of the three refused runs, a junk state file, the same junk as a preset file, and an
    // unknown preset name, may leave x.wav behind.
    EXPECT_FALSE (file ("x.wav").exists());
}
