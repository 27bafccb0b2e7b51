/*
 * Runs a low-pass ladder into a high-pass ladder for every channel, four lanes at once with SSE:
 * lanes 0 and 1 hold the low-pass of a channel pair, lanes 2 and 3 their high-pass. A one-step
 * skew lets the high-pass lanes take the low-pass output of the previous step inside the same
 * loop. process() sets targets via setControls, builds per-step coefficient rows from four Glides,
 * runs channel pairs through runPair and then applies a drive-dependent level compensation.
 * prepare sizes every buffer and must come first; reset clears the filter state and snaps the
 * glides.
 */
#include "modules/filter/LadderEngine.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Sweep
{
namespace
{
// The framework ladder's stage saturation: tanh tabulated at 128 points over -5..5 and read with
// linear interpolation. Built with the framework's own table arithmetic; each entry carries its
// value and the step to the next one, which is exactly the difference the framework's read takes.
struct SaturationTable
{
    // Inputs are clamped to this range before indexing, which keeps every index inside the table.
    static constexpr float minInput = -5.0f, maxInput = 5.0f;
    static constexpr int numPoints = 128;
    float scaler = 0.0f, offset = 0.0f;
    alignas (16) float pairs[2 * (numPoints + 1)] {};

    SaturationTable()
    {
        // scaler is 127 / 10 = 12.7 and offset is 63.5, so input 0 maps to index 63.5 and input 5
        // to index 127.
        scaler = (float) (numPoints - 1) / (maxInput - minInput);
        offset = -minInput * scaler;
        float data[numPoints + 1];
        for (int i = 0; i < numPoints; ++i)
        {
            const float x = juce::jlimit (minInput, maxInput,
                                          juce::jmap ((float) i, 0.0f, (float) (numPoints - 1), minInput, maxInput));
            data[i] = std::tanh (x);
        }
        // The extra entry duplicates the last one, so a read at index 127 finds a neighbour and a
        // step of zero.
        data[numPoints] = data[numPoints - 1];
        for (int i = 0; i <= numPoints; ++i)
        {
            // Value and step are interleaved so that a single 64-bit load fetches both for one
            // lane.
            pairs[2 * i] = data[i];
            pairs[2 * i + 1] = i < numPoints ? data[i + 1] - data[i] : 0.0f;
        }
    }
};

const SaturationTable& saturationTable()
{
    // The table is built on the first call; prepare calls this, so the construction with std::tanh
    // happens there rather than in the first runPair.
    static const SaturationTable table;
    return table;
}

struct Kernel
{
    __m128 lo, hi, scaler, offset;
    __m128 drive, drive2, gain, gain2, comp;
    __m128 A0, A1, A2, A3, A4;
    const float* pairs;

    // Four table reads at once (one per lane), with the framework's index and interpolation.
    inline __m128 saturate (__m128 v) const noexcept
    {
        v = _mm_min_ps (_mm_max_ps (v, lo), hi);
        const __m128 index = _mm_add_ps (_mm_mul_ps (scaler, v), offset);
        // After the clamp the index is never negative, so truncation equals floor and f is the
        // fraction in 0..1.
        const __m128i i = _mm_cvttps_epi32 (index);
        const __m128 f = _mm_sub_ps (index, _mm_cvtepi32_ps (i));
        const int i0 = _mm_cvtsi128_si32 (i);
        const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 0x55));
        const int i2 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 0xaa));
        const int i3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 0xff));
        // Each 64-bit load brings one lane's value and step; lanes 0 and 1 go into p01, lanes 2
        // and 3 into p23.
        __m128 p01 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i0)));
        p01 = _mm_loadh_pi (p01, reinterpret_cast<const __m64*> (pairs + 2 * i1));
        __m128 p23 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i2)));
        p23 = _mm_loadh_pi (p23, reinterpret_cast<const __m64*> (pairs + 2 * i3));
        // The even floats are the values and the odd ones the steps; both shuffles keep lane order
        // 0..3.
        const __m128 x0 = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 d = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        return _mm_add_ps (x0, _mm_mul_ps (f, d));
    }
};

struct Lanes
{
    __m128 s0, s1, s2, s3, s4;
};

// One sample of four ladders at once: the framework's processSample, lane by lane.
inline __m128 tick (const Kernel& k, __m128 x, const float* r, Lanes& s) noexcept
{
    // A row is four vectors: a1, b0, b1, and -4 × resonance.
    const __m128 a1 = _mm_load_ps (r), b0 = _mm_load_ps (r + 4), b1 = _mm_load_ps (r + 8), rm4 = _mm_load_ps (r + 12);
    const __m128 dx = _mm_mul_ps (k.gain, k.saturate (_mm_mul_ps (k.drive, x)));
    // The fed-back last stage is saturated too; comp then subtracts a share of the driven input
    // (0.5 for the low-pass, 0 for the high-pass).
    const __m128 fb = _mm_sub_ps (_mm_mul_ps (k.gain2, k.saturate (_mm_mul_ps (k.drive2, s.s4))), _mm_mul_ps (dx, k.comp));
    const __m128 a = _mm_add_ps (dx, _mm_mul_ps (rm4, fb));
    // Each of the four stages is one pole: b0·input + b1·(its previous input) + a1·(its previous
    // output).
    const __m128 b = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, s.s0), _mm_mul_ps (a1, s.s1)), _mm_mul_ps (b0, a));
    const __m128 c = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, s.s1), _mm_mul_ps (a1, s.s2)), _mm_mul_ps (b0, b));
    const __m128 d = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, s.s2), _mm_mul_ps (a1, s.s3)), _mm_mul_ps (b0, c));
    const __m128 e = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, s.s3), _mm_mul_ps (a1, s.s4)), _mm_mul_ps (b0, d));
    // The new state must be stored after all four stages, since each stage reads the old values of
    // its neighbours.
    s = { a, b, c, d, e };
    // The low-pass weights only the last stage; the high-pass weights the five taps 1, -4, 6, -4,
    // 1, both scaled by 1.2.
    __m128 out = _mm_add_ps (_mm_mul_ps (a, k.A0), _mm_mul_ps (b, k.A1));
    out = _mm_add_ps (out, _mm_mul_ps (c, k.A2));
    out = _mm_add_ps (out, _mm_mul_ps (d, k.A3));
    return _mm_add_ps (out, _mm_mul_ps (e, k.A4));
}

inline __m128 select (__m128 keepMask, __m128 kept, __m128 fresh) noexcept
{
    return _mm_or_ps (_mm_and_ps (keepMask, kept), _mm_andnot_ps (keepMask, fresh));
}

inline void keepLanes (__m128 keepMask, const Lanes& old, Lanes& s) noexcept
{
    s.s0 = select (keepMask, old.s0, s.s0);
    s.s1 = select (keepMask, old.s1, s.s1);
    s.s2 = select (keepMask, old.s2, s.s2);
    s.s3 = select (keepMask, old.s3, s.s3);
    s.s4 = select (keepMask, old.s4, s.s4);
}

// Lanes 0 and 1 run the low-pass of both channels on sample j; lanes 2 and 3 the high-pass of both
// channels on sample j - 1, fed with what the low-pass lanes returned one step earlier. Step 0 has
// no high-pass work and step n no low-pass work: those lanes keep their state.
template <bool Moving>
void runLanes (const Kernel& k, const float* rows, const float* x0, const float* x1, float* y0, float* y1,
               Lanes& s, int n) noexcept
{
    // A moving block has its own 16-float row per step; a held block reuses the single row at
    // rows.
    auto rowFor = [rows] (int j) { return Moving ? rows + 16 * j : rows; };
    // _mm_set_epi32 takes its lanes from highest to lowest, so lowLanes sets lanes 0 and 1 and
    // highLanes sets lanes 2 and 3.
    const __m128 lowLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    const __m128 highLanes = _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0));

    auto input = [] (const float* a, const float* b, int j, __m128 previous)
    {
        // Lanes 0 and 1 take the two channels' dry samples at j; lanes 2 and 3 take the low-pass
        // outputs of the previous step.
        return _mm_movelh_ps (_mm_unpacklo_ps (_mm_load_ss (a + j), _mm_load_ss (b + j)), previous);
    };

    Lanes old = s;
    __m128 out = tick (k, input (x0, x1, 0, _mm_setzero_ps()), rowFor (0), s);
    // At step 0 the high-pass lanes have no sample yet, so their state is restored and does not
    // advance.
    keepLanes (highLanes, old, s);

    for (int j = 1; j < n; ++j)
    {
        out = tick (k, input (x0, x1, j, out), rowFor (j), s);
        // Step j finishes high-pass sample j - 1, which is why the store lands one place back.
        const __m128 high = _mm_movehl_ps (out, out);
        _mm_store_ss (y0 + j - 1, high);
        _mm_store_ss (y1 + j - 1, _mm_shuffle_ps (high, high, 0x55));
    }

    old = s;
    out = tick (k, _mm_movelh_ps (_mm_setzero_ps(), out), rowFor (n), s);
    // The last step has no low-pass sample left, so the low-pass lanes keep their state while the
    // high-pass lanes finish sample n - 1.
    keepLanes (lowLanes, old, s);
    const __m128 high = _mm_movehl_ps (out, out);
    _mm_store_ss (y0 + n - 1, high);
    _mm_store_ss (y1 + n - 1, _mm_shuffle_ps (high, high, 0x55));
}

inline __m128 lanePair (float lowPass, float highPass) noexcept { return _mm_setr_ps (lowPass, lowPass, highPass, highPass); }

// The per-sample values the framework derives from its two glides, in the step's lane order
// (r must be 16-byte aligned). Lanes 0 and 1 take the low-pass values, 2 and 3 the high-pass ones.
inline void writeRow (float* r, float lpA1, float lpRes, float hpA1, float hpRes) noexcept
{
    const __m128 a = _mm_setr_ps (lpA1, lpA1, hpA1, hpA1);
    const __m128 g = _mm_add_ps (_mm_mul_ps (a, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
    _mm_store_ps (r, a);
    // g is 1 - a1, and the two fixed fractions of g add to about 1, so a1 + b0 + b1 is about 1 and
    // each stage passes DC at roughly unity gain.
    _mm_store_ps (r + 4, _mm_mul_ps (g, _mm_set1_ps ((float) 0.76923076923)));
    _mm_store_ps (r + 8, _mm_mul_ps (g, _mm_set1_ps ((float) 0.23076923076)));
    _mm_store_ps (r + 12, _mm_mul_ps (_mm_setr_ps (lpRes, lpRes, hpRes, hpRes), _mm_set1_ps (-4.0f)));
}
} // namespace

void LadderEngine::Controls::setSampleRate (float fs) noexcept
{
    // The glided value is exp(cutoffHz × -2π / fs); 1000 Hz at 48 kHz gives exp(-0.1309), about
    // 0.877.
    cutoffFreqScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / fs;
    constexpr float rampSeconds = 0.05f;
    // Both glides take floor(0.05 × fs) steps, about 2400 at 48 kHz.
    cutoffTransform.reset (fs, rampSeconds);
    scaledResonance.reset (fs, rampSeconds);
    // Re-aims the cutoff glide with the new scaler, so its target matches the new rate.
    setCutoffFrequencyHz (cutoffHz);
}

void LadderEngine::Controls::setHighPass (bool highPass) noexcept
{
    A = highPass ? std::array<float, 5> { 1.0f, -4.0f, 6.0f, -4.0f, 1.0f } : std::array<float, 5> { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    comp = highPass ? 0.0f : 0.5f;
    // The loop must run after A is assigned, so that both modes get the same gain.
    for (auto& a : A)
        a *= 1.2f;   // the framework's output gain
}

void LadderEngine::Controls::setCutoffFrequencyHz (float hz) noexcept
{
    cutoffHz = hz;
    // The glide moves linearly in the transformed value, not in Hz.
    cutoffTransform.setTargetValue (std::exp (cutoffHz * cutoffFreqScaler));
}

void LadderEngine::Controls::setResonance (float r) noexcept
{
    resonance = r;
    // Maps 0..1 onto 0.1..1; setControls' ceiling of 0.94 becomes 0.946.
    scaledResonance.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f));
}

void LadderEngine::Controls::setDrive (float d) noexcept
{
    drive = d;
    gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    // The feedback path gets its own drive, only slightly above 0.96: a drive of 1.2 gives drive2
    // = 1.008.
    drive2 = drive * 0.04f + 0.96f;
    gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
}

void LadderEngine::Controls::snap() noexcept
{
    cutoffTransform.setCurrentAndTargetValue (cutoffTransform.getTargetValue());
    scaledResonance.setCurrentAndTargetValue (scaledResonance.getTargetValue());
}

void LadderEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    saturationTable();
    for (auto* c : { &lowPass, &highPass })
    {
        *c = Controls {};
        c->setSampleRate ((float) spec.sampleRate);
        c->setResonance (0.0f);
        c->setDrive (1.2f);
        c->snap();
    }
    lowPass.setHighPass (false);
    highPass.setHighPass (true);

    const auto channels = (size_t) std::max (1u, spec.numChannels);
    const auto block = (size_t) std::max (1u, spec.maximumBlockSize);
    lpStates.assign (channels, {});
    hpStates.assign (channels, {});
    // Each of up to block + 1 steps needs 16 floats, and the 4 extra floats absorb the shift of at
    // most 3 floats that rowBase's 16-byte alignment can add.
    rows.assign (16 * (block + 1) + 4, 0.0f);
    glideRows.assign (4 * block, 0.0f);
    // Rounds up to a 16-byte boundary, which _mm_load_ps and _mm_store_ps need.
    rowBase = reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (rows.data()) + 15) & ~(std::uintptr_t) 15);
    silence.assign (block, 0.0f);
    spare.assign (block, 0.0f);
    reset();
}

void LadderEngine::reset() noexcept
{
    std::fill (lpStates.begin(), lpStates.end(), State {});
    std::fill (hpStates.begin(), hpStates.end(), State {});
    lowPass.snap();
    highPass.snap();
    // With started cleared, the next block applies its compensation flat instead of ramping from a
    // stale value.
    started = false;
}

float LadderEngine::compensation (float drive) noexcept
{
    // d runs 1..6 and the result is 1 / (g·d)²: drive 0 gives about 0.999 and drive 1 gives about
    // 0.177.
    const float d = 1.0f + 5.0f * std::clamp (drive, 0.0f, 1.0f);
    const float g = 0.6103f * std::pow (d, -2.642f) + 0.3903f;
    const float gd = g * d;
    return 1.0f / std::max (gd * gd, 1.0e-6f);
}

void LadderEngine::setControls (float lpCut, float hpCut, float reso, float drive) noexcept
{
    // Resonance is capped at 0.94 of the ladder's range.
    const float resonance = std::clamp (0.94f * reso, 0.0f, 0.94f);
    const float d = 1.0f + 5.0f * std::clamp (drive, 0.0f, 1.0f);
    lowPass.setCutoffFrequencyHz (std::clamp (lpCut, 20.0f, 20000.0f));
    highPass.setCutoffFrequencyHz (std::clamp (hpCut, 20.0f, 20000.0f));
    for (auto* f : { &lowPass, &highPass })
    {
        f->setResonance (resonance);
        f->setDrive (d);
    }
}

void LadderEngine::runPair (const float* x0, const float* x1, float* y0, float* y1, State& lp0, State& lp1,
                            State& hp0, State& hp1, int n, bool moving) noexcept
{
    const auto& table = saturationTable();
    Kernel k;
    k.lo = _mm_set1_ps (SaturationTable::minInput);
    k.hi = _mm_set1_ps (SaturationTable::maxInput);
    k.scaler = _mm_set1_ps (table.scaler);
    k.offset = _mm_set1_ps (table.offset);
    k.pairs = table.pairs;
    k.drive = lanePair (lowPass.drive, highPass.drive);
    k.drive2 = lanePair (lowPass.drive2, highPass.drive2);
    k.gain = lanePair (lowPass.gain, highPass.gain);
    k.gain2 = lanePair (lowPass.gain2, highPass.gain2);
    k.comp = lanePair (lowPass.comp, highPass.comp);
    k.A0 = lanePair (lowPass.A[0], highPass.A[0]);
    k.A1 = lanePair (lowPass.A[1], highPass.A[1]);
    k.A2 = lanePair (lowPass.A[2], highPass.A[2]);
    k.A3 = lanePair (lowPass.A[3], highPass.A[3]);
    k.A4 = lanePair (lowPass.A[4], highPass.A[4]);

    Lanes s;
    __m128* v[5] = { &s.s0, &s.s1, &s.s2, &s.s3, &s.s4 };
    // The pointer array lets one loop pack each state slot as (lp0, lp1, hp0, hp1) and unpack it
    // again after the run.
    for (size_t i = 0; i < 5; ++i)
        *v[i] = _mm_setr_ps (lp0[i], lp1[i], hp0[i], hp1[i]);

    const float* r = rowBase;
    if (moving)
        runLanes<true> (k, r, x0, x1, y0, y1, s, n);
    else
        runLanes<false> (k, r, x0, x1, y0, y1, s, n);

    for (size_t i = 0; i < 5; ++i)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, *v[i]);
        lp0[i] = lanes[0];
        lp1[i] = lanes[1];
        hp0[i] = lanes[2];
        hp1[i] = lanes[3];
    }
}

void LadderEngine::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& work, int numChannels,
                            int numSamples, float lpCut, float hpCut, float reso, float drive) noexcept
{
    setControls (lpCut, hpCut, reso, drive);
    const int n = numSamples;
    // Caps the work at the channels prepare allocated state for.
    numChannels = std::min (numChannels, (int) lpStates.size());

    // The glides advance once per sample whatever the channel count. Step j pairs the low-pass at
    // sample j with the high-pass at sample j - 1; the two end steps borrow a neighbour's values for
    // the ladder that sits them out.
    float* r = rowBase;
    const bool moving = lowPass.cutoffTransform.isSmoothing() || lowPass.scaledResonance.isSmoothing()
                        || highPass.cutoffTransform.isSmoothing() || highPass.scaledResonance.isSmoothing();
    if (moving)
    {
        // No high-pass work at step 0: its lanes only need harmless values (the current ones).
        const float hpA1Before = highPass.cutoffTransform.getCurrentValue();
        const float hpResBefore = highPass.scaledResonance.getCurrentValue();
        // Each glide row is one block long, so a quarter of glideRows is the block size.
        const size_t block = glideRows.size() / 4;
        float* const g[4] = { glideRows.data(), glideRows.data() + block, glideRows.data() + 2 * block,
                              glideRows.data() + 3 * block };
        Glide* const glides[4] = { &lowPass.cutoffTransform, &lowPass.scaledResonance, &highPass.cutoffTransform,
                                   &highPass.scaledResonance };
        Glide::fill (glides, g, 4, n);
        // Row j needs n + 1 entries: low-pass values at sample j (the last step repeats n - 1) and
        // high-pass values at j - 1 (the first step uses the values before the fill).
        for (int j = 0; j <= n; ++j)
        {
            const int lp = std::min (j, n - 1);
            writeRow (r + 16 * j, g[0][lp], g[1][lp], j == 0 ? hpA1Before : g[2][j - 1], j == 0 ? hpResBefore : g[3][j - 1]);
        }
    }
    else
    {
        // Nothing is gliding, so the targets equal the current values and one row serves every
        // step.
        writeRow (r, lowPass.cutoffTransform.getTargetValue(), lowPass.scaledResonance.getTargetValue(),
                  highPass.cutoffTransform.getTargetValue(), highPass.scaledResonance.getTargetValue());
    }

    for (int c = 0; c < numChannels; c += 2)
    {
        const bool pair = c + 1 < numChannels;
        const float* x0 = dry.getReadPointer (c);
        // An odd last channel is paired with silence, and its partner's output and state go to
        // spare storage.
        const float* x1 = pair ? dry.getReadPointer (c + 1) : silence.data();
        float* y0 = work.getWritePointer (c);
        float* y1 = pair ? work.getWritePointer (c + 1) : spare.data();
        State& lp1 = pair ? lpStates[(size_t) c + 1] : spareLp;
        State& hp1 = pair ? hpStates[(size_t) c + 1] : spareHp;
        runPair (x0, x1, y0, y1, lpStates[(size_t) c], lp1, hpStates[(size_t) c], hp1, n, moving);
    }

    // The compensation glides across the block so a drive move never steps the level.
    const float c = compensation (drive);
    // The first block after reset or prepare starts at c, so it gets no ramp.
    const float prev = started ? previousCompensation : c;
    started = true;
    previousCompensation = c;

    const float diff = c - prev;
    const float nf = (float) numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* w = work.getWritePointer (ch);
        if (diff == 0.0f)
            juce::FloatVectorOperations::multiply (w, c, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                w[i] *= prev + (float) i * diff / nf;
    }
}
} // namespace Sweep
