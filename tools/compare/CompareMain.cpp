// kelvane-compare: the two halves of checking that a change kept the sound.
//
//   kelvane-compare --make-input [--mono] --rate HZ OUT.wav
//       writes the programme the renders are made from: a sweep, noise rising from -60 dBFS to
//       +2 dBFS, a gated low tone, a quiet passage, an impulse and silence, with the two
//       channels different so stereo paths are exercised (--mono: the left channel alone).
//
//   kelvane-compare --perturb [--seed N] IN.wav OUT.wav
//       writes a copy of IN in which a pseudo-random half of the non-zero samples (a quarter up,
//       a quarter down) moves by one unit in the last place; silence stays silent. Rendering a
//       setting from both files shows how far that setting amplifies a one-rounding-step change
//       in front of it, which is the floor below which no change upstream can be judged.
//
//   kelvane-compare [--limit DB] [--exact] REFERENCE.wav CANDIDATE.wav
//       prints the error energy of the candidate against the reference,
//       10 log10 (sum (c - r)^2 / sum r^2) in dB, or "identical" when every sample matches bit
//       for bit. Fails (exit 1) above the limit (default -120 dB), on any difference at all
//       with --exact, and when lengths, channel counts or rates differ or a sample is not finite.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>

namespace
{
bool readWav (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&out, 0, (int) reader->lengthInSamples, 0, true, true);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> programme (double rate)
{
    const auto samples = [rate] (double seconds) { return (int) std::lround (seconds * rate); };
    const int total = samples (3.6);
    juce::AudioBuffer<float> b (2, total);
    b.clear();
    std::mt19937 rng (20261213);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586;

    int pos = 0;
    // 1 s exponential sweep, 20 Hz to just below Nyquist; the right channel a little later in phase.
    {
        const int n = samples (1.0);
        const double f0 = 20.0, f1 = std::min (20000.0, 0.45 * rate), k = std::log (f1 / f0);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double ph = twoPi * f0 / k * (std::exp (t * k) - 1.0);
            b.setSample (0, pos + i, 0.7f * (float) std::sin (ph));
            b.setSample (1, pos + i, 0.6f * (float) std::sin (ph + 0.7));
        }
        pos += n;
    }
    // 1 s of noise rising from -60 dBFS to +2 dBFS.
    {
        const int n = samples (1.0);
        for (int i = 0; i < n; ++i)
        {
            const float g = std::pow (10.0f, (-60.0f + 62.0f * (float) i / (float) n) / 20.0f);
            b.setSample (0, pos + i, g * noise (rng));
            b.setSample (1, pos + i, g * noise (rng));
        }
        pos += n;
    }
    // 0.6 s of a gated 90 Hz tone at -1 dBFS with a 3.1 kHz partial: 60 ms on, 40 ms off.
    {
        const int n = samples (0.6), period = samples (0.1), on = samples (0.06);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const float v = (i % period) < on ? 0.8f * (float) std::sin (twoPi * 90.0 * t) + 0.09f * (float) std::sin (twoPi * 3100.0 * t) : 0.0f;
            b.setSample (0, pos + i, v);
            b.setSample (1, pos + i, -0.7f * v);
        }
        pos += n;
    }
    // 0.5 s quiet noise at about -50 dBFS, left only for the first half.
    {
        const int n = samples (0.5);
        for (int i = 0; i < n; ++i)
        {
            b.setSample (0, pos + i, 0.003f * noise (rng));
            b.setSample (1, pos + i, i < n / 2 ? 0.0f : 0.003f * noise (rng));
        }
        pos += n;
    }
    // An impulse, then silence to the end.
    if (pos < total)
    {
        b.setSample (0, pos, 0.9f);
        b.setSample (1, pos, 0.5f);
    }
    return b;
}

// The same steps for the same seed, so a sensitivity run can be repeated.
void perturb (juce::AudioBuffer<float>& b, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        float* x = b.getWritePointer (c);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto draw = rng() >> 30;  // 0..3
            if (x[i] == 0.0f || ! std::isfinite (x[i]))
                continue;
            if (draw == 1)
                x[i] = std::nextafter (x[i], std::numeric_limits<float>::infinity());
            else if (draw == 2)
                x[i] = std::nextafter (x[i], -std::numeric_limits<float>::infinity());
        }
    }
}

int compare (const juce::File& refFile, const juce::File& candFile, double limitDb, bool exact)
{
    juce::AudioBuffer<float> ref, cand;
    double refRate = 0.0, candRate = 0.0;
    if (! readWav (refFile, ref, refRate))
    {
        std::cerr << "kelvane-compare: cannot read " << refFile.getFullPathName() << "\n";
        return 2;
    }
    if (! readWav (candFile, cand, candRate))
    {
        std::cerr << "kelvane-compare: cannot read " << candFile.getFullPathName() << "\n";
        return 2;
    }
    const auto name = candFile.getFileName();
    if (ref.getNumChannels() != cand.getNumChannels() || ref.getNumSamples() != cand.getNumSamples() || refRate != candRate)
    {
        std::cout << name << "\tSHAPE MISMATCH\tFAIL\n";
        return 1;
    }

    double errorEnergy = 0.0, refEnergy = 0.0, worstSample = 0.0;
    bool identical = true, finite = true;
    for (int c = 0; c < ref.getNumChannels(); ++c)
    {
        const float* r = ref.getReadPointer (c);
        const float* x = cand.getReadPointer (c);
        identical = identical && std::memcmp (r, x, sizeof (float) * (size_t) ref.getNumSamples()) == 0;
        for (int i = 0; i < ref.getNumSamples(); ++i)
        {
            finite = finite && std::isfinite (x[i]);
            const double e = (double) x[i] - (double) r[i];
            errorEnergy += e * e;
            refEnergy += (double) r[i] * (double) r[i];
            worstSample = std::max (worstSample, std::abs (e));
        }
    }

    if (! finite)
    {
        std::cout << name << "\tNON-FINITE\tFAIL\n";
        return 1;
    }
    if (identical)
    {
        std::cout << name << "\tidentical\tok\n";
        return 0;
    }
    const double db = refEnergy > 0.0 ? 10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / refEnergy)
                                      : (errorEnergy > 0.0 ? 0.0 : -400.0);
    const bool ok = ! exact && db <= limitDb;
    std::cout << name << "\t" << juce::String (db, 1) << " dB\t(worst sample " << juce::String (worstSample, 12) << ")\t"
              << (ok ? "ok" : (exact ? "FAIL (must be identical)" : "FAIL")) << "\n";
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.contains ("--make-input"))
    {
        double rate = 48000.0;
        bool mono = false;
        juce::String out;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--rate" && i + 1 < args.size())
                rate = args[++i].getDoubleValue();
            else if (args[i] == "--mono")
                mono = true;
            else if (! args[i].startsWith ("--"))
                out = args[i];
        }
        if (out.isEmpty() || rate < 1000.0 || rate > 768000.0)
        {
            std::cerr << "usage: kelvane-compare --make-input [--mono] --rate HZ OUT.wav\n";
            return 2;
        }
        auto signal = programme (rate);
        if (mono)
            signal.setSize (1, signal.getNumSamples(), true);
        return writeWav (cwd.getChildFile (out), signal, rate) ? 0 : 2;
    }

    if (args.contains ("--perturb"))
    {
        std::uint32_t seed = 1;
        juce::StringArray files;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--seed" && i + 1 < args.size())
                seed = (std::uint32_t) args[++i].getLargeIntValue();
            else if (! args[i].startsWith ("--"))
                files.add (args[i]);
        }
        juce::AudioBuffer<float> signal;
        double rate = 0.0;
        if (files.size() != 2)
        {
            std::cerr << "usage: kelvane-compare --perturb [--seed N] IN.wav OUT.wav\n";
            return 2;
        }
        if (! readWav (cwd.getChildFile (files[0]), signal, rate))
        {
            std::cerr << "kelvane-compare: cannot read " << files[0] << "\n";
            return 2;
        }
        perturb (signal, seed);
        return writeWav (cwd.getChildFile (files[1]), signal, rate) ? 0 : 2;
    }

    double limit = -120.0;
    bool exact = false;
    juce::StringArray files;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--limit" && i + 1 < args.size())
            limit = args[++i].getDoubleValue();
        else if (args[i] == "--exact")
            exact = true;
        else
            files.add (args[i]);
    }
    if (files.size() != 2)
    {
        std::cerr << "usage: kelvane-compare [--limit DB] [--exact] REFERENCE.wav CANDIDATE.wav\n"
                     "       kelvane-compare --make-input [--mono] --rate HZ OUT.wav\n"
                     "       kelvane-compare --perturb [--seed N] IN.wav OUT.wav\n";
        return 2;
    }
    return compare (cwd.getChildFile (files[0]), cwd.getChildFile (files[1]), limit, exact);
}
