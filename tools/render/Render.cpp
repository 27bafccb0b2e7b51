/*
 * Renders audio through the plug-in processor offline, from the command line. run parses the
 * options and creates the processor with its startup hooks. It then applies the sound in a fixed
 * order: saved state, then factory preset, then preset file, then single parameter values, so each
 * later step overrides the earlier ones. It reads or generates the input, and process feeds it
 * through in blocks, shifted back by the reported latency. The result is written to a hidden
 * sibling file and moved into place, and the state can be saved the same way. On success a
 * one-line JSON summary goes to stdout; every failure goes through fail and exits with 1.
 */
#include "render/Render.h"

#include "macros_presets/FactoryPresets.h"
#include "macros_presets/PresetManager.h"
#include "macros_presets/StartupHooks.h"
#include "processor/params/DevHooks.h"
#include "processor/state/KelvoState.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <random>

namespace Render
{
namespace
{
std::optional<double> number (const juce::String& text)
{
    // The value comes from DevHooks::leadingNumber, which may accept text with trailing
    // characters; the strtod call below exists only to find where the number ends. For example,
    // "48k" yields a leading 48, but strtod stops at 'k', so it is rejected.
    const auto v = DevHooks::leadingNumber (text);
    if (! v)
        return std::nullopt;
    // The whole text must be the number.
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto utf8 = trimmed.toStdString();
    // The parsed value is discarded; only the end pointer matters, and it must reach the
    // terminator of the trimmed text.
    std::strtod (utf8.c_str(), &end);
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return v;
}

// Reports a fixed tempo and a playing transport to the processor. A tempo of 0 or less leaves the
// BPM unset, so --bpm 0 renders as if the host gave no tempo.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (double bpm) : tempo (bpm) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (tempo > 0.0)
            info.setBpm (tempo);
        info.setIsPlaying (true);
        return info;
    }

private:
    double tempo;
};
} // namespace

juce::String usage()
{
    // Printed to stdout for --help and to stderr ahead of any parse error.
    return "usage: kelvane-render [options] IN.wav OUT.wav\n"
           "       kelvane-render [options] --generate noise|sine:FREQ|impulse|sweep --seconds S OUT.wav\n"
           "       kelvane-render --list-params | --list-presets | --version\n"
           "options:\n"
           "  --params \"id=value;...\"    set parameters (values in each parameter's own units)\n"
           "  --monitor \"solo=N;delta=0|1\" listening aids\n"
           "  --preset NAME|INDEX         apply a factory preset first\n"
           "  --preset-file FILE.xml      load a user preset file first\n"
           "  --state FILE                load a saved state blob first\n"
           "  --save-state FILE           write the state blob after rendering\n"
           "  --rate HZ                   sample rate of a generated input (a WAV keeps its own)\n"
           "  --channels 1|2              channels of a generated input (default 2)\n"
           "  --block N                   block size (default 512)\n"
           "  --bpm X                     tempo reported by the play head\n"
           "  --tail SECONDS              silence processed after the input\n"
           "  --host-bypass               render through the host's bypass path\n"
           "  --raw                       keep the latency instead of aligning the output\n";
}

juce::String versionLine()
{
    return juce::String ("kelvane-render ") + JucePlugin_VersionString;
}

// Returns the first error found, or nullopt when the options are usable. The literal "help" is
// returned as a marker that run turns into a normal usage exit. Values are written into o as they
// are met, so a repeated option keeps its last value.
std::optional<juce::String> parse (const juce::StringArray& args, Options& o)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Consumes the next argument as this option's value and advances i past it, so that value
        // is never also taken as a positional file name.
        auto value = [&] (juce::String& dest) -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return "missing value after " + a;
            dest = args[++i];
            return std::nullopt;
        };
        // The bounds are inclusive and the whole value must be a number: --rate 1000 passes, while
        // --rate 999 or --rate 44.1k fail.
        auto numeric = [&] (double& dest, double lo, double hi) -> std::optional<juce::String>
        {
            juce::String text;
            if (auto e = value (text))
                return e;
            const auto v = number (text);
            if (! v || *v < lo || *v > hi)
                return "bad number for " + a + ": '" + text + "'";
            dest = *v;
            return std::nullopt;
        };

        std::optional<juce::String> error;
        double d = 0.0;
        if (a == "--params") error = value (o.params);
        else if (a == "--monitor") error = value (o.monitor);
        else if (a == "--generate") error = value (o.generate);
        else if (a == "--preset") error = value (o.preset);
        else if (a == "--preset-file") error = value (o.presetFile);
        else if (a == "--state") error = value (o.statePath);
        else if (a == "--save-state") error = value (o.saveStatePath);
        else if (a == "--seconds") error = numeric (o.seconds, 0.0, 3600.0);
        else if (a == "--rate") error = numeric (o.rate, 1000.0, 768000.0);
        else if (a == "--bpm") error = numeric (o.bpm, 0.0, 1000.0);
        else if (a == "--tail") error = numeric (o.tail, 0.0, 600.0);
        else if (a == "--block")
        {
            // d is cast into o.block before the whole-number check. A value such as 256.5 still
            // returns the error, and run stops before the block size is used.
            error = numeric (d, 1.0, 65536.0);
            o.block = (int) d;
            if (! error && d != std::floor (d))
                error = "bad number for --block: must be a whole number";
        }
        else if (a == "--channels")
        {
            error = numeric (d, 1.0, 2.0);
            o.channels = (int) d;
        }
        else if (a == "--host-bypass") o.hostBypass = true;
        else if (a == "--raw") o.raw = true;
        else if (a == "--list-params") o.listParams = true;
        else if (a == "--list-presets") o.listPresets = true;
        else if (a == "--version") o.version = true;
        else if (a == "--help" || a == "-h") return juce::String ("help");
        else if (a.startsWith ("--")) return "unknown option " + a;
        else positional.add (a);

        // Stops at the first bad option; later arguments are not examined.
        if (error)
            return error;
    }

    // The listing and version modes need no files, so the positional count is not checked for
    // them.
    if (o.listParams || o.listPresets || o.version)
        return std::nullopt;

    if (o.generate.isNotEmpty())
    {
        // A generated input takes its place, so exactly one positional argument (the output) is
        // allowed; otherwise it must be input then output.
        if (positional.size() != 1)
            return juce::String ("expected one output file after --generate");
        o.outputPath = positional[0];
    }
    else
    {
        if (positional.size() != 2)
            return juce::String ("expected an input and an output file");
        o.inputPath = positional[0];
        o.outputPath = positional[1];
    }
    return std::nullopt;
}

// Writes one tab-separated line per ranged parameter: id, name, type, range start, range end,
// default in the parameter's own units, and label. Parameters that are not ranged are skipped. The
// default is stored normalised, so it is mapped back through convertFrom0to1.
juce::String listParameters (juce::AudioProcessor& processor)
{
    juce::String out;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        juce::String type = "float";
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            type = "bool";
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
            type = "choice";
        const auto& range = ranged->getNormalisableRange();
        const float def = ranged->convertFrom0to1 (ranged->getDefaultValue());
        out << ranged->getParameterID() << "\t" << ranged->getName (128) << "\t" << type << "\t"
            << juce::String (range.start) << "\t" << juce::String (range.end) << "\t" << juce::String (def) << "\t"
            << ranged->getLabel() << "\n";
    }
    return out;
}

// frames is seconds times rate, rounded; for example, 2 s at 48000 Hz gives 96000 frames. All
// channels carry the same signal except noise, which draws fresh values per channel. Its fixed
// seed makes every run repeat exactly.
std::optional<juce::String> generate (const Options& o, juce::AudioBuffer<float>& out)
{
    const int frames = (int) std::llround (o.seconds * o.rate);
    out.setSize (o.channels, frames);
    out.clear();
    const double twoPi = juce::MathConstants<double>::twoPi;

    if (o.generate == "noise")
    {
        std::mt19937 rng (12345);
        std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
        for (int c = 0; c < o.channels; ++c)
            for (int i = 0; i < frames; ++i)
                out.setSample (c, i, dist (rng));
    }
    else if (o.generate.startsWith ("sine:"))
    {
        const auto f = number (o.generate.fromFirstOccurrenceOf (":", false, false));
        // The frequency must lie strictly between 0 and Nyquist; at 48000 Hz, sine:24000 is
        // rejected.
        if (! f || *f <= 0.0 || *f >= o.rate * 0.5)
            return juce::String ("bad sine frequency in --generate " + o.generate);
        for (int c = 0; c < o.channels; ++c)
            for (int i = 0; i < frames; ++i)
                out.setSample (c, i, 0.5f * (float) std::sin (twoPi * *f * i / o.rate));
    }
    else if (o.generate == "impulse")
    {
        // With --seconds 0 there are no frames, so there is no sample to set.
        if (frames > 0)
            for (int c = 0; c < o.channels; ++c)
                out.setSample (c, 0, 1.0f);
    }
    else if (o.generate == "sweep")
    {
        // Exponential sweep 20 Hz to 20 kHz (or just below Nyquist).
        const double f0 = 20.0, f1 = juce::jmin (20000.0, o.rate * 0.45);
        // The phase is the integral of f0·exp(k·t/T), so the frequency runs from f0 at t = 0 to f1
        // at t = T. T is floored at 1 ms so a zero length cannot divide by zero. At 44100 Hz, f1
        // is min(20000, 19845) = 19845 Hz.
        const double T = juce::jmax (o.seconds, 1.0e-3), k = std::log (f1 / f0);
        for (int c = 0; c < o.channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const double t = i / o.rate;
                out.setSample (c, i, 0.5f * (float) std::sin (twoPi * f0 * T / k * (std::exp (t / T * k) - 1.0)));
            }
    }
    else
        return "unknown signal for --generate: " + o.generate;

    return std::nullopt;
}

// Sets a bus layout matching the input's channel count, installs the tempo play head, and prepares
// the processor at the input's rate. It then feeds input + tail + latency frames, with zeros after
// the input, and writes each produced frame latency frames earlier. Example: latency 64, 1000
// input frames, no tail, block 512 gives a total of 1064 in blocks of 512, 512 and 40. Output
// frames 0 to 999 receive processed frames 64 to 1063.
Result process (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, double sampleRate,
                const Options& o, juce::AudioBuffer<float>& output)
{
    const int channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    TempoPlayHead playHead (o.bpm);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, o.block);
    processor.prepareToPlay (sampleRate, o.block);

    auto* kelvo = dynamic_cast<KelvoAudioProcessor*> (&processor);
    Result r;
    // The Kelvo processor's own reportedLatency is preferred; with --raw nothing is shifted, and
    // the output keeps the delay at its start.
    r.latency = kelvo != nullptr ? kelvo->reportedLatency() : processor.getLatencySamples();
    const int latency = o.raw ? 0 : r.latency;

    const juce::int64 inFrames = input.getNumSamples();
    const juce::int64 tailFrames = (juce::int64) std::llround (o.tail * sampleRate);
    const juce::int64 total = inFrames + tailFrames + latency;
    // The output is as long as the input plus the tail; the extra latency frames processed only
    // flush out delayed sound.
    output.setSize (channels, (int) (inFrames + tailFrames));
    output.clear();

    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += o.block)
    {
        const int n = (int) juce::jmin ((juce::int64) o.block, total - pos);
        // Allocation is kept when the last, shorter block shrinks the buffer; the clear below then
        // zeroes it.
        block.setSize (channels, n, false, false, true);
        // Frames past the end of the input must be silence, for the tail and for the latency
        // flush.
        block.clear();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (pos + i < inFrames)
                    block.setSample (c, i, input.getSample (c, (int) (pos + i)));

        if (o.hostBypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
        {
            // The first latency frames of output come out negative here and are dropped.
            const juce::int64 dst = pos + i - latency;
            if (dst >= 0 && dst < output.getNumSamples())
                for (int c = 0; c < channels; ++c)
                    output.setSample (c, (int) dst, block.getSample (c, i));
        }
    }

    // The meters are read after the last block, tail and flush included.
    r.tailSeconds = processor.getTailLengthSeconds();
    r.frames = output.getNumSamples();
    if (kelvo != nullptr)
    {
        const auto& in = kelvo->inputMeter();
        const auto& out = kelvo->outputMeter();
        r.inPeak[0] = in.leftPeak(); r.inPeak[1] = in.rightPeak();
        r.inRms[0] = in.leftRms(); r.inRms[1] = in.rightRms();
        r.outPeak[0] = out.leftPeak(); r.outPeak[1] = out.rightPeak();
        r.outRms[0] = out.leftRms(); r.outRms[1] = out.rightRms();
        r.outCorrelation = out.correlation();
    }
    // The play head is a local object, so the processor must not keep a pointer to it after it
    // goes out of scope.
    processor.setPlayHead (nullptr);
    return r;
}

juce::String summaryJson (const Result& r)
{
    // JSON has no NaN or infinity, so non-finite values are written as 0, with six decimal places.
    auto f = [] (double v) { return juce::String (std::isfinite (v) ? v : 0.0, 6); };
    juce::String s;
    s << "{\"latency_samples\":" << r.latency << ",\"tail_seconds\":" << f (r.tailSeconds)
      << ",\"input_meter\":{\"peak\":[" << f (r.inPeak[0]) << "," << f (r.inPeak[1]) << "],\"rms\":[" << f (r.inRms[0])
      << "," << f (r.inRms[1]) << "]},\"output_meter\":{\"peak\":[" << f (r.outPeak[0]) << "," << f (r.outPeak[1])
      << "],\"rms\":[" << f (r.outRms[0]) << "," << f (r.outRms[1]) << "],\"correlation\":" << f (r.outCorrelation)
      << "},\"frames\":" << r.frames << "}";
    return s;
}

namespace
{
// Prefixes the message with the tool's name on stderr and gives exit code 1.
int fail (const juce::String& message)
{
    std::cerr << "kelvane-render: " << message << std::endl;
    return 1;
}

// Accepts only mono or stereo files shorter than half the int range. rate is written only after
// the samples are read, so on failure the caller's value is left as it was.
bool readWav (const juce::File& file, juce::AudioBuffer<float>& out, double& rate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "only mono and stereo files are supported";
        return false;
    }
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = "input file too long";
        return false;
    }
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&out, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "could not read samples from " + file.getFullPathName();
        return false;
    }
    rate = reader->sampleRate;
    return true;
}

// Writes next to the destination and moves into place, so a failed run never leaves a
// half-written file behind.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, juce::String& error)
{
    // A hidden ".NAME.partial" file in the same directory as the destination, cleared first so an
    // old leftover does not get in the way.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".partial");
    temp.deleteFile();
    {
        // This inner scope ends with the writer destroyed, which finishes the WAV header and
        // closes the stream before the move below.
        auto stream = temp.createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            temp.deleteFile();
            error = "cannot create a WAV writer";
            return false;
        }
        // When createWriterFor fails, the unique_ptr still owns the stream and deletes it on
        // return.
        stream.release();  // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            // The writer is closed before the partial file is deleted.
            writer.reset();
            temp.deleteFile();
            error = "failed writing " + file.getFullPathName();
            return false;
        }
    }
    if (! temp.moveFileTo (file))
    {
        temp.deleteFile();
        error = "cannot move output into place: " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

// Exit codes: 0 for success, help, version and listings, and 1 for any failure after parsing
// reports an error or a step fails. A usage error prints the usage to stderr before the message.
int run (const juce::StringArray& args)
{
    Options o;
    if (auto error = parse (args, o))
    {
        if (*error == "help")
        {
            std::cout << usage();
            return 0;
        }
        std::cerr << usage();
        return fail (*error);
    }

    if (o.version)
    {
        std::cout << versionLine() << "\n";
        return 0;
    }

    KelvoAudioProcessor processor;
    // Runs before any listing, so --list-params shows the processor as a host would create it.
    applyStartupHooks (processor);  // as a host's plug-in would be created

    if (o.listParams)
    {
        std::cout << listParameters (processor);
        return 0;
    }
    if (o.listPresets)
    {
        for (const auto& entry : KelvoPresets::all())
            std::cout << entry.name << "\n";
        return 0;
    }

    // The sound: a saved state, then a factory preset, then a preset file, then single values.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (o.statePath.isNotEmpty())
    {
        juce::MemoryBlock blob;
        if (! cwd.getChildFile (o.statePath).loadFileAsData (blob) || blob.isEmpty())
            return fail ("cannot read state file " + o.statePath);
        // The blob is checked as a Kelvane state tree before setStateInformation sees it, so a
        // wrong file is reported instead of being silently applied.
        if (! KelvoState::treeFromBlob (blob.getData(), (int) blob.getSize(), processor.apvts.state.getType()).isValid())
            return fail ("not a Kelvane state: " + o.statePath);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    if (o.preset.isNotEmpty())
    {
        const auto* entry = KelvoPresets::findByIndexOrName (o.preset);
        if (entry == nullptr)
            return fail ("unknown preset '" + o.preset + "' (see --list-presets)");
        KelvoPresets::apply (processor, processor.apvts, *entry);
    }
    if (o.presetFile.isNotEmpty())
    {
        const auto file = cwd.getChildFile (o.presetFile);
        if (! file.existsAsFile())
            return fail ("preset file not found: " + file.getFullPathName());
        if (! PresetManager::loadFile (processor, file))
            return fail ("not a Kelvane preset file: " + file.getFullPathName());
    }

    juce::AudioBuffer<float> input;
    // A generated input uses --rate; a WAV file overwrites this with its own rate.
    double rate = o.rate;
    juce::String error;
    if (o.generate.isNotEmpty())
    {
        if (auto e = generate (o, input))
            return fail (*e);
    }
    else if (! readWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.inputPath), input, rate, error))
        return fail (error);

    // Single values and monitor settings come last, after any state or preset, so they take
    // precedence over both.
    DevHooks::applyParams (processor.apvts, o.params);
    const auto monitor = DevHooks::parseMonitor (o.monitor);
    if (monitor.solo)
        processor.setSoloIndex (*monitor.solo);
    if (monitor.delta)
        processor.setDelta (*monitor.delta);

    juce::AudioBuffer<float> output;
    const auto result = process (processor, input, rate, o, output);

    // The output is written before the state file; a failed audio write returns without saving any
    // state.
    if (! writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.outputPath), output, rate, error))
        return fail (error);

    if (o.saveStatePath.isNotEmpty())
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto file = cwd.getChildFile (o.saveStatePath);
        // The same hidden-partial-then-move scheme as writeWav; a failed write or move removes the
        // partial file.
        const auto temp = file.getSiblingFile ("." + file.getFileName() + ".partial");
        if (! temp.replaceWithData (blob.getData(), blob.getSize()) || ! temp.moveFileTo (file))
        {
            temp.deleteFile();
            return fail ("cannot write state file " + file.getFullPathName());
        }
    }

    // The summary appears only when every step, including the state save, has succeeded.
    std::cout << summaryJson (result) << std::endl;
    return 0;
}
} // namespace Render

int renderMain (int argc, char** argv)
{
    // JUCE stays initialised for the whole run, covering the processor's construction and
    // destruction inside Render::run.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return Render::run (args);
}
