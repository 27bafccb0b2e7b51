#include "modules/filter/FilterDsp.h"

#include "modules/filter/FastTanh.h"
#include "modules/filter/SweepMath.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using namespace Sweep;

namespace
{
struct ControlSpec
{
    double rampSeconds;
    float initial;
};

// Ramp lengths and resting values of the smoothed controls, in Control order (weights last).
constexpr ControlSpec controlSpecs[] = {
    { 0.02, 20000.0f }, { 0.02, 12.0f }, { 0.05, 0.707f }, { 0.05, 0.707f }, { 0.02, 1.0f },  // cuts, Qs, Clean fade
    { 0.03, 0.0f }, { 0.03, 0.0f },                                                          // drive, DJ drive amount
    { 0.02, 0.0f }, { 0.02, 0.0f }, { 0.02, 0.0f },                                          // slope blends, engage
    { 0.03, 0.586f }, { 0.03, 0.02f },                                                       // MS-20 feedback, drive
    { 0.02, 800.0f }, { 0.02, 0.0f }, { 0.05, 0.0f }, { 0.05, 1.2f },                        // comb
};

// An engine's output faded against the dry signal by the engage control: fully wet once the knob
// is a tenth of the way out, fully dry in the centre, so the centre is bit-transparent.
inline float mixed (float x, float y, float engage) noexcept
{
    return engage >= 1.0f ? y : x + engage * (y - x);
}
} // namespace

void FilterDsp::prepare (const juce::dsp::ProcessSpec& spec)
{
    fs = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    maxBlock = std::max (1, (int) spec.maximumBlockSize);
    channels = std::max (1, (int) spec.numChannels);

    dry.setSize (channels, maxBlock);
    work.setSize (channels, maxBlock);
    engineOut.setSize (channels, maxBlock);
    dry.clear();
    work.clear();
    engineOut.clear();
    silence.assign ((size_t) maxBlock, 0.0f);
    spare.assign ((size_t) maxBlock, 0.0f);

    cleanStages.assign ((size_t) channels, {});
    djStages.assign ((size_t) channels, {});
    svfStages.assign ((size_t) channels, {});
    semStages.assign ((size_t) channels, {});
    ms20States.assign ((size_t) channels, {});
    ladderEngine.prepare ({ fs, (juce::uint32) maxBlock, (juce::uint32) channels });
    combs.resize ((size_t) channels);
    for (auto& c : combs)
        c.prepare (fs, (int) (fs / 90.0) + 8);
    spareComb.prepare (fs, (int) (fs / 90.0) + 8);

    for (int c = 0; c < numControls; ++c)
    {
        const bool isWeight = c >= cWeight0;
        const double ramp = isWeight ? 0.02 : controlSpecs[c].rampSeconds;
        const float initial = isWeight ? (c == cWeight0 + clean ? 1.0f : 0.0f) : controlSpecs[c].initial;
        controls[(size_t) c].reset (fs, ramp);
        controls[(size_t) c].setCurrentAndTargetValue (initial);
    }

    running.fill (false);
    wasRunning.fill (false);
    engageStarted = false;
    blockTargets = Targets {};

    laneStorage.assign ((size_t) (numControls + numDerived + 1 + numSpareRows) * (size_t) maxBlock, 0.0f);
    doubleScratch.assign (3 * (size_t) maxBlock, 0.0);
    combCoefficients.assign ((size_t) maxBlock, {});
    ms20Coefficients.assign ((size_t) maxBlock, {});

    reset();

    Targets resting;
    resting.mode = clean;
    publish (resting);
}

void FilterDsp::reset() noexcept
{
    for (int m = 0; m < numModes; ++m)
        clearEngine (m);
    dry.clear();
    work.clear();
}

void FilterDsp::clearEngine (int mode) noexcept
{
    switch (mode)
    {
        case clean: std::fill (cleanStages.begin(), cleanStages.end(), std::array<TptState, 4> {}); break;
        case dj: std::fill (djStages.begin(), djStages.end(), std::array<TptState, 3> {}); break;
        case svf: std::fill (svfStages.begin(), svfStages.end(), std::array<TptState, 2> {}); break;
        case sem: std::fill (semStages.begin(), semStages.end(), std::array<TptState, 2> {}); break;
        case ms20: std::fill (ms20States.begin(), ms20States.end(), Ms20State {}); break;
        case ladder:
            // Set this block's cutoffs first so the cleared ladders start where they belong.
            ladderEngine.setControls (blockTargets.lpCut, blockTargets.hpCut, blockTargets.reso, blockTargets.drive);
            ladderEngine.reset();
            break;
        case comb:
            for (auto& c : combs)
                c.reset();
            break;
        default: break;
    }
}

void FilterDsp::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    const int nc = std::min (buffer.getNumChannels(), channels);
    if (n <= 0 || nc <= 0 || n > maxBlock)
        return;

    juce::ScopedNoDenormals noDenormals;

    const Targets t = targetsFor (settings.mode, settings.knob, settings.reso, settings.drive);
    blockTargets = t;

    const float targets[cWeight0] = { t.lpCut, t.hpCut, t.qLP, t.qHP, t.cleanFade, t.drive, t.djAmount,
                                      t.lpBlend, t.hpBlend, t.engage, t.ms20Feedback, t.ms20Drive,
                                      t.combFreq, t.combAmount, t.combFeedback, t.notchQ };
    for (int c = 0; c < cWeight0; ++c)
        controls[(size_t) c].setTargetValue (targets[c]);
    for (int m = 0; m < numModes; ++m)
        controls[(size_t) (cWeight0 + m)].setTargetValue (m == t.mode ? 1.0f : 0.0f);

    // The first block after preparation starts at its own depth rather than fading in from THRU.
    if (! engageStarted)
    {
        controls[cEngage].setCurrentAndTargetValue (t.engage);
        engageStarted = true;
    }

    // Engines run only while they can be heard; one that comes back starts from silence, so a
    // stale ring from long ago never leaks into the crossfade.
    for (int m = 0; m < numModes; ++m)
    {
        const auto& w = controls[(size_t) (cWeight0 + m)];
        running[(size_t) m] = w.getCurrentValue() > 0.0f || w.getTargetValue() > 0.0f;
        if (running[(size_t) m] && ! wasRunning[(size_t) m])
            clearEngine (m);
        wasRunning[(size_t) m] = running[(size_t) m];
    }

    // The dry copy is what every engine hears; anything non-finite is replaced by silence so it
    // can never lodge in a filter's memory.
    for (int ch = 0; ch < nc; ++ch)
    {
        auto* d = dry.getWritePointer (ch);
        juce::FloatVectorOperations::copy (d, buffer.getReadPointer (ch), n);
        float probe = 0.0f;
        for (int i = 0; i < n; ++i)
            probe += d[i] * 0.0f;
        if (! (probe == 0.0f))
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (d[i]))
                    d[i] = 0.0f;
    }

    if (running[ladder])
        ladderEngine.process (dry, work, nc, n, t.lpCut, t.hpCut, t.reso, t.drive);

    fillLanes (n, t);

    // The output is the sum of every running engine's weighted contribution.
    for (int ch = 0; ch < nc; ++ch)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
    int ch = 0;
    for (; ch + 1 < nc; ch += 2)
    {
        float* const pair[2] = { buffer.getWritePointer (ch), buffer.getWritePointer (ch + 1) };
        runEngines<2> (ch, n, pair);
    }
    if (ch < nc)
    {
        float* const single[1] = { buffer.getWritePointer (ch) };
        runEngines<1> (ch, n, single);
    }

    publish (t);
}

void FilterDsp::fillLanes (int n, const Targets& t) noexcept
{
    // Advance every smoother by one step per sample. A control that is not moving is held as a
    // single value, and so is everything derived from it: coefficients are only recomputed per
    // sample while something they depend on is actually gliding.
    //
    // Only the controls some running engine reads get rows; the others glide on unseen (to exactly
    // where the per-sample steps would take them), so an engine that comes back finds them in place.
    bool read[numControls] = {};
    const auto reads = [&read] (std::initializer_list<int> cs)
    {
        for (int c : cs)
            read[c] = true;
    };
    const bool tptRunning = running[clean] || running[dj] || running[svf] || running[sem];
    if (tptRunning || running[ms20])
        reads ({ cLpCut, cHpCut });
    if (tptRunning)
        reads ({ cQLP, cQHP });
    if (running[clean])
        reads ({ cCleanFade, cLpBlend, cHpBlend });
    if (running[dj])
        reads ({ cDrive, cDjAmount });
    if (running[ms20])
        reads ({ cMs20Feedback, cMs20Drive });
    if (running[comb])
        reads ({ cCombFreq, cNotchQ, cCombFeedback, cDrive, cCombAmount });
    for (int m = 0; m < numModes; ++m)
        if (running[(size_t) m])
            reads ({ cWeight0 + m, m == comb ? (int) cCombAmount : (int) cEngage });

    int movingControls[numControls];
    int numMoving = 0;
    Glide* unread[numControls];
    int numUnread = 0;
    allHeld = true;
    for (int c = 0; c < numControls; ++c)
    {
        auto& s = controls[(size_t) c];
        if (s.isSmoothing() && read[c])
        {
            movingControls[numMoving++] = c;
            allHeld = false;
            lane[(size_t) c] = { row (c), -1 };
        }
        else
        {
            // Held for this block; one that glides unread is advanced below, its lane set after.
            if (s.isSmoothing())
                unread[numUnread++] = &s;
            lane[(size_t) c] = { row (c), 0 };
        }
    }
    // Each glide is a chain of dependent additions; four of them side by side keep the adder busy.
    for (int g = 0; g < numMoving; g += 4)
    {
        Glide* glides[4];
        float* rows[4];
        const int k = std::min (4, numMoving - g);
        for (int j = 0; j < k; ++j)
        {
            glides[j] = &controls[(size_t) movingControls[g + j]];
            rows[j] = row (movingControls[g + j]);
        }
        Glide::fill (glides, rows, k, n);
    }
    for (int g = 0; g < numUnread; g += 4)
        Glide::fill (unread + g, nullptr, std::min (4, numUnread - g), n);
    for (int c = 0; c < numControls; ++c)
        if (! lane[(size_t) c].moving())
            row (c)[0] = controls[(size_t) c].getCurrentValue();

    // A held input of a moving derivation is spread over a spare row so every loop below reads
    // plain rows.
    int spareUsed = 0;
    auto full = [this, n, &spareUsed] (Lane l) -> const float*
    {
        if (l.moving())
            return l.p;
        float* r = row (numControls + numDerived + 1 + (spareUsed++ % numSpareRows));
        std::fill (r, r + n, l.p[0]);
        return r;
    };
    auto held = [this] (int d, float v)
    {
        float* r = row (numControls + d);
        r[0] = v;
        derived[(size_t) d] = { r, 0 };
    };
    auto moving = [this] (int d)
    {
        float* r = row (numControls + d);
        derived[(size_t) d] = { r, -1 };
        return r;
    };

    // Above about 0.45·fs tan() runs away towards the Nyquist pole and the stages blow up, which
    // would happen at 32 kHz and below with the low-pass resting at 20 kHz.
    const float highest = (float) (0.45 * fs);
    const Lane lpCut = lane[cLpCut], hpCut = lane[cHpCut];
    double* wide = doubleScratch.data();

    if (running[clean] || running[dj] || running[svf] || running[sem])
    {
        for (const auto& [d, cut] : { std::pair<int, Lane> { dGL, lpCut }, std::pair<int, Lane> { dGH, hpCut } })
        {
            if (cut.moving())
                tptGRow (cut.p, highest, fs, wide, moving (d), n);
            else
                held (d, tptG (std::min (cut[0], highest), fs));
        }
        for (const auto& [d, q] : { std::pair<int, Lane> { dR2L, lane[cQLP] }, std::pair<int, Lane> { dR2H, lane[cQHP] } })
        {
            if (q.moving())
            {
                float* r = moving (d);
                for (int i = 0; i < n; ++i)
                    r[i] = tptR2 (q.p[i]);
            }
            else
                held (d, tptR2 (q[0]));
        }

        // h for a stage from its g and R2 rows.
        auto deriveH = [&] (int d, Lane g, Lane r2)
        {
            if (! g.moving() && ! r2.moving())
            {
                held (d, tptH (g[0], r2[0]));
                return;
            }
            const float* gp = full (g);
            const float* rp = full (r2);
            float* r = moving (d);
            for (int i = 0; i < n; ++i)
                r[i] = tptH (gp[i], rp[i]);
        };
        auto fixedR2 = [this] (float v) { float* r = row (numControls + numDerived); r[0] = v; return Lane { r, 0 }; };

        deriveH (dHLpQ, derived[dGL], derived[dR2L]);
        deriveH (dHHpQ, derived[dGH], derived[dR2H]);

        if (running[clean])
        {
            deriveH (dHLpFixed, derived[dGL], fixedR2 (tptR2 (0.707f)));
            deriveH (dHHpFixed, derived[dGH], fixedR2 (tptR2 (0.707f)));
        }
        if (running[dj])
        {
            bandRow = t.lp > 0.0f ? dGL : dGH;
            deriveH (dHBand, derived[(size_t) bandRow], fixedR2 (tptR2 (1.5f)));
            const Lane drive = lane[cDrive];
            if (drive.moving())
            {
                float* gain = moving (dDjGain);
                float* norm = moving (dDjNorm);
                for (int i = 0; i < n; ++i)
                    gain[i] = 1.0f + 6.0f * drive.p[i];
                for (int i = 0; i < n; ++i)
                    norm[i] = fastTanh (gain[i]);
            }
            else
            {
                held (dDjGain, 1.0f + 6.0f * drive[0]);
                held (dDjNorm, fastTanh (derived[dDjGain][0]));
            }
        }
    }

    if (running[ms20])
    {
        for (const auto& [d, cut] : { std::pair<int, Lane> { dG1, lpCut }, std::pair<int, Lane> { dG2, hpCut } })
        {
            if (cut.moving())
                ms20GainRow (cut.p, fs, wide, moving (d), n);
            else
                held (d, ms20Gain (cut[0], fs));
        }
        const Lane g1 = derived[dG1], g2 = derived[dG2], k = lane[cMs20Feedback], dm = lane[cMs20Drive];
        const bool movingAny = g1.moving() || g2.moving() || k.moving() || dm.moving();
        if (movingAny)
            ms20CoefficientRow (full (g1), full (g2), full (k), full (dm), ms20Coefficients.data(), n);
        else
            ms20Coefficients[0] = Ms20Coefficients::make (g1[0], g2[0], k[0], dm[0]);
        ms20CoefficientMask = movingAny ? -1 : 0;
    }

    if (running[comb])
    {
        const Lane freq = lane[cCombFreq], q = lane[cNotchQ];
        const bool movingAny = freq.moving() || q.moving();
        const int size = combs.front().bufferSize();
        if (movingAny)
            combCoefficientRow (full (freq), full (q), fs, size, wide, combCoefficients.data(), n);
        else
            combCoefficients[0] = MovingNotch::coefficientsFor (fs, freq[0], q[0], size);
        combCoefficientMask = movingAny ? -1 : 0;
    }
}

namespace
{
// tptTick on four stages at once, lane by lane the same arithmetic; returns the low outputs
// (Low) or the high outputs.
struct Tpt4
{
    __m128 low, band, high;
};

inline Tpt4 tptTick4All (__m128 x, __m128 g, __m128 gr, __m128 h, __m128& s1, __m128& s2) noexcept
{
    const __m128 high = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gr)), s2));
    const __m128 band = _mm_add_ps (_mm_mul_ps (high, g), s1);
    s1 = _mm_add_ps (_mm_mul_ps (high, g), band);
    const __m128 low = _mm_add_ps (_mm_mul_ps (band, g), s2);
    s2 = _mm_add_ps (_mm_mul_ps (band, g), low);
    return { low, band, high };
}

template <bool Low>
inline __m128 tptTick4 (__m128 x, __m128 g, __m128 gr, __m128 h, __m128& s1, __m128& s2) noexcept
{
    const auto t = tptTick4All (x, g, gr, h, s1, s2);
    return Low ? t.low : t.high;
}

inline __m128 keepWhere (__m128 keep, __m128 old, __m128 fresh) noexcept
{
    return _mm_or_ps (_mm_and_ps (keep, old), _mm_andnot_ps (keep, fresh));
}

inline __m128 pairOf (float lo, float hi) noexcept { return _mm_setr_ps (lo, lo, hi, hi); }

// Sample i of two channels in the low two lanes.
inline __m128 two (const float* p, const float* q, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (p + i), _mm_load_ss (q + i));
}

// The vectors storePairStates hands back, loaded from two channels' stage memories; with three
// stages the unused high lanes of `b` start at zero.
template <size_t N>
void loadPairStates (const std::array<Sweep::TptState, N>& st0, const std::array<Sweep::TptState, N>& st1,
                     __m128& a1, __m128& a2, __m128& b1, __m128& b2) noexcept
{
    a1 = _mm_setr_ps (st0[0].s1, st1[0].s1, st0[1].s1, st1[1].s1);
    a2 = _mm_setr_ps (st0[0].s2, st1[0].s2, st0[1].s2, st1[1].s2);
    if constexpr (N > 3)
    {
        b1 = _mm_setr_ps (st0[2].s1, st1[2].s1, st0[3].s1, st1[3].s1);
        b2 = _mm_setr_ps (st0[2].s2, st1[2].s2, st0[3].s2, st1[3].s2);
    }
    else
    {
        b1 = _mm_setr_ps (st0[2].s1, st1[2].s1, 0.0f, 0.0f);
        b2 = _mm_setr_ps (st0[2].s2, st1[2].s2, 0.0f, 0.0f);
    }
}

inline __m128 lowHalfMask() noexcept { return _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1)); }

// In a staggered step j of an n-sample block, the mask of the lanes whose stage works on a sample
// outside the block and so must keep its state: the low two lanes lag j by lagLow samples, the
// high two by lagHigh (a negative lag: those lanes never keep).
inline __m128 outsideBlock (int j, int n, int lagLow, int lagHigh) noexcept
{
    const auto outside = [j, n] (int lag) { return lag >= 0 && (j - lag < 0 || j - lag >= n); };
    return _mm_castsi128_ps (_mm_set_epi32 (outside (lagHigh) ? -1 : 0, outside (lagHigh) ? -1 : 0,
                                            outside (lagLow) ? -1 : 0, outside (lagLow) ? -1 : 0));
}

// Adds the weighted result of two channels (the low two lanes) to sample i of both outputs.
inline void addPair (float* o0, float* o1, int i, __m128 weight, __m128 y) noexcept
{
    const __m128 sum = _mm_add_ps (two (o0, o1, i), _mm_mul_ps (weight, y));
    _mm_store_ss (o0 + i, sum);
    _mm_store_ss (o1 + i, _mm_shuffle_ps (sum, sum, 0x55));
}

// Four consecutive values of a lane from sample j on (a held lane gives its one value four times).
inline __m128 four (const float* p, int m, int j) noexcept
{
    return m != 0 ? _mm_loadu_ps (p + j) : _mm_set1_ps (p[0]);
}

// Four steps' coefficient vectors (x, x, y, y) from four values of x and four of y: step t goes
// to out[t * stride].
inline void pairs4 (__m128 x, __m128 y, __m128* out, int stride) noexcept
{
    const __m128 xl = _mm_unpacklo_ps (x, x), xh = _mm_unpackhi_ps (x, x);
    const __m128 yl = _mm_unpacklo_ps (y, y), yh = _mm_unpackhi_ps (y, y);
    out[0] = _mm_movelh_ps (xl, yl);
    out[stride] = _mm_movehl_ps (yl, xl);
    out[2 * stride] = _mm_movelh_ps (xh, yh);
    out[3 * stride] = _mm_movehl_ps (yh, xh);
}

// Four steps' broadcasts of four values.
inline void broadcast4 (__m128 x, __m128* out, int stride) noexcept
{
    out[0] = _mm_shuffle_ps (x, x, 0x00);
    out[stride] = _mm_shuffle_ps (x, x, 0x55);
    out[2 * stride] = _mm_shuffle_ps (x, x, 0xaa);
    out[3 * stride] = _mm_shuffle_ps (x, x, 0xff);
}

// Steps whose coefficient vectors are laid out in a table at a time: few enough to stay in the
// first-level cache.
constexpr int tableSteps = 64;

// Hands the stage memories of two channels back from the held-pair vectors: `a` carries stages 0
// and 1 (channel c in lanes c and 2 + c), `b` stage 2 and, when there are four, stage 3.
template <size_t N>
void storePairStates (std::array<Sweep::TptState, N>& st0, std::array<Sweep::TptState, N>& st1,
                      __m128 a1, __m128 a2, __m128 b1, __m128 b2) noexcept
{
    alignas (16) float s[4][4];
    _mm_store_ps (s[0], a1);
    _mm_store_ps (s[1], a2);
    _mm_store_ps (s[2], b1);
    _mm_store_ps (s[3], b2);
    for (int c = 0; c < 2; ++c)
    {
        auto& st = c == 0 ? st0 : st1;
        st[0] = { s[0][c], s[1][c] };
        st[1] = { s[0][2 + c], s[1][2 + c] };
        st[2] = { s[2][c], s[3][c] };
        if constexpr (N > 3)
            st[3] = { s[2][2 + c], s[3][2 + c] };
    }
}
} // namespace

// Clean with every control held, two channels: its four stages of both channels run as two
// vectors, each stage one sample behind the one before it (LP1 on sample j, LP2 on j - 1, HP1 on
// j - 2, HP2 on j - 3), so the four recursions advance together instead of one after another.
// Each lane does runClean's arithmetic, so the samples are the same.
void FilterDsp::runCleanHeldPair (int ch, int n, float* const* out) noexcept
{
    auto& st0 = cleanStages[(size_t) ch];
    auto& st1 = cleanStages[(size_t) ch + 1];
    const float* x0 = dry.getReadPointer (ch);
    const float* x1 = dry.getReadPointer (ch + 1);
    float* o0 = out[0];
    float* o1 = out[1];

    const float gl = derived[dGL][0], gh = derived[dGH][0], rl = derived[dR2L][0], rh = derived[dR2H][0];
    const float r707 = tptR2 (0.707f);
    const __m128 g1 = pairOf (gl, gl), g2 = pairOf (gh, gh);
    const __m128 gr1 = pairOf (gl + rl, gl + r707), gr2 = pairOf (gh + rh, gh + r707);
    const __m128 h1 = pairOf (derived[dHLpQ][0], derived[dHLpFixed][0]);
    const __m128 h2 = pairOf (derived[dHHpQ][0], derived[dHHpFixed][0]);
    const __m128 lb = _mm_set1_ps (lane[cLpBlend][0]), hb = _mm_set1_ps (lane[cHpBlend][0]);
    const __m128 fd = _mm_set1_ps (lane[cCleanFade][0]);
    const float e = lane[cEngage][0];
    const __m128 ev = _mm_set1_ps (e), wt = _mm_set1_ps (lane[cWeight0 + clean][0]);

    __m128 a1, a2, b1, b2;
    loadPairStates (st0, st1, a1, a2, b1, b2);

    __m128 v1 = _mm_setzero_ps(), v1Before = _mm_setzero_ps(), v2 = _mm_setzero_ps();
    for (int j = 0; j < n + 3; ++j)
    {
        // Inputs: LP1 takes x[j]; LP2 the LP1 output of j - 1; HP1 b of j - 2 (LP1 and LP2 outputs
        // of j - 2 blended); HP2 the HP1 output of j - 3.
        const __m128 xin = j < n ? two (x0, x1, j) : _mm_setzero_ps();
        const __m128 in1 = _mm_movelh_ps (xin, v1);
        const __m128 a = v1Before;                                     // LP1 output of j - 2
        const __m128 bj = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_movehl_ps (v1, v1), a), lb));
        const __m128 in2 = _mm_movelh_ps (bj, v2);
        const __m128 c = v2;                                           // HP1 output of j - 3

        const bool edge = j < 3 || j >= n;
        if (! edge)
        {
            v1Before = v1;
            v1 = tptTick4<true> (in1, g1, gr1, h1, a1, a2);
            v2 = tptTick4<false> (in2, g2, gr2, h2, b1, b2);
        }
        else
        {
            // Stages whose sample lies outside the block keep their state.
            const __m128 keep1 = outsideBlock (j, n, 0, 1);
            const __m128 keep2 = outsideBlock (j, n, 2, 3);
            const __m128 k1 = a1, k2 = a2, k3 = b1, k4 = b2;
            v1Before = v1;
            v1 = tptTick4<true> (in1, g1, gr1, h1, a1, a2);
            v2 = tptTick4<false> (in2, g2, gr2, h2, b1, b2);
            a1 = keepWhere (keep1, k1, a1);
            a2 = keepWhere (keep1, k2, a2);
            b1 = keepWhere (keep2, k3, b1);
            b2 = keepWhere (keep2, k4, b2);
        }

        if (j >= 3)
        {
            const int i = j - 3;
            const __m128 d = _mm_mul_ps (_mm_add_ps (c, _mm_mul_ps (_mm_sub_ps (_mm_movehl_ps (v2, v2), c), hb)), fd);
            const __m128 xi = two (x0, x1, i);
            const __m128 y = e >= 1.0f ? d : _mm_add_ps (xi, _mm_mul_ps (ev, _mm_sub_ps (d, xi)));
            addPair (o0, o1, i, wt, y);
        }
    }

    storePairStates (st0, st1, a1, a2, b1, b2);
}

// Clean while controls glide, two channels: the same staggered lanes as runCleanHeldPair, each
// lane taking the coefficients of the sample it works on (LP1 sample j, LP2 j - 1, HP1 j - 2, HP2
// j - 3), so every lane still does runClean's arithmetic on its own sample. Steps at the block's
// edges read the nearest sample's coefficients for lanes whose result is thrown away.
void FilterDsp::runCleanMovingPair (int ch, int n, float* const* out) noexcept
{
    auto& st0 = cleanStages[(size_t) ch];
    auto& st1 = cleanStages[(size_t) ch + 1];
    const float* x0 = dry.getReadPointer (ch);
    const float* x1 = dry.getReadPointer (ch + 1);
    float* o0 = out[0];
    float* o1 = out[1];

    const Lane gL = derived[dGL], gH = derived[dGH], r2L = derived[dR2L], r2H = derived[dR2H];
    const Lane hLq = derived[dHLpQ], hLf = derived[dHLpFixed], hHq = derived[dHHpQ], hHf = derived[dHHpFixed];
    const Lane lpBlend = lane[cLpBlend], hpBlend = lane[cHpBlend], fade = lane[cCleanFade];
    const Lane engage = lane[cEngage], w = lane[cWeight0 + clean];
    const float r707 = tptR2 (0.707f);
    const __m128 one = _mm_set1_ps (1.0f);

    // A step's coefficient vectors, in table order.
    enum { fG1, fGr1, fH1, fG2, fGr2, fH2, fLpBlend, fHpBlend, fFade, fEngage, fWeight, numFields };
    // Step j's vectors, gathered one by one (edge steps read the nearest sample for lanes whose
    // result is thrown away).
    const auto gather = [&] (int j, __m128* f)
    {
        const auto at = [n] (int i) { return std::clamp (i, 0, n - 1); };
        const int i0 = at (j), i1 = at (j - 1), i2 = at (j - 2), i3 = at (j - 3);
        const float gl0 = gL[i0], gl1 = gL[i1], gh2 = gH[i2], gh3 = gH[i3];
        f[fG1] = pairOf (gl0, gl1);
        f[fG2] = pairOf (gh2, gh3);
        f[fGr1] = pairOf (gl0 + r2L[i0], gl1 + r707);
        f[fGr2] = pairOf (gh2 + r2H[i2], gh3 + r707);
        f[fH1] = pairOf (hLq[i0], hLf[i1]);
        f[fH2] = pairOf (hHq[i2], hHf[i3]);
        f[fLpBlend] = _mm_set1_ps (lpBlend[i2]);
        f[fHpBlend] = _mm_set1_ps (hpBlend[i3]);
        f[fFade] = _mm_set1_ps (fade[i3]);
        f[fEngage] = _mm_set1_ps (engage[i3]);
        f[fWeight] = _mm_set1_ps (w[i3]);
    };

    __m128 a1, a2, b1, b2;
    loadPairStates (st0, st1, a1, a2, b1, b2);

    __m128 v1 = _mm_setzero_ps(), v1Before = _mm_setzero_ps(), v2 = _mm_setzero_ps();
    const auto step = [&] (int j, const __m128* f, bool edge)
    {
        const __m128 xin = j < n ? two (x0, x1, j) : _mm_setzero_ps();
        const __m128 in1 = _mm_movelh_ps (xin, v1);
        const __m128 a = v1Before;
        const __m128 bj = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_movehl_ps (v1, v1), a), f[fLpBlend]));
        const __m128 in2 = _mm_movelh_ps (bj, v2);
        const __m128 c = v2;

        const __m128 k1 = a1, k2 = a2, k3 = b1, k4 = b2;
        v1Before = v1;
        v1 = tptTick4<true> (in1, f[fG1], f[fGr1], f[fH1], a1, a2);
        v2 = tptTick4<false> (in2, f[fG2], f[fGr2], f[fH2], b1, b2);
        if (edge)
        {
            const __m128 keep1 = outsideBlock (j, n, 0, 1);
            const __m128 keep2 = outsideBlock (j, n, 2, 3);
            a1 = keepWhere (keep1, k1, a1);
            a2 = keepWhere (keep1, k2, a2);
            b1 = keepWhere (keep2, k3, b1);
            b2 = keepWhere (keep2, k4, b2);
        }

        if (j >= 3)
        {
            const int i = j - 3;
            const __m128 ev = f[fEngage];
            const __m128 d = _mm_mul_ps (_mm_add_ps (c, _mm_mul_ps (_mm_sub_ps (_mm_movehl_ps (v2, v2), c), f[fHpBlend])), f[fFade]);
            const __m128 xi = two (x0, x1, i);
            const __m128 y = keepWhere (_mm_cmpge_ps (ev, one), d, _mm_add_ps (xi, _mm_mul_ps (ev, _mm_sub_ps (d, xi))));
            addPair (o0, o1, i, f[fWeight], y);
        }
    };

    __m128 single[numFields];
    for (int j = 0; j < 3; ++j)
    {
        gather (j, single);
        step (j, single, true);
    }
    // Inside the block no index needs clamping: the vectors of four steps at a time are laid out
    // from four consecutive samples of each lane, with the same additions as gather's.
    __m128 table[tableSteps * numFields];
    const __m128 r707v = _mm_set1_ps (r707);
    for (int j0 = 3; j0 < n; j0 += tableSteps)
    {
        const int count = std::min (tableSteps, n - j0);
        int t = 0;
        for (; t + 4 <= count; t += 4)
        {
            const int j = j0 + t;
            __m128* f = table + t * numFields;
            const __m128 gl0 = four (gL.p, gL.m, j), gl1 = four (gL.p, gL.m, j - 1);
            const __m128 gh2 = four (gH.p, gH.m, j - 2), gh3 = four (gH.p, gH.m, j - 3);
            pairs4 (gl0, gl1, f + fG1, numFields);
            pairs4 (gh2, gh3, f + fG2, numFields);
            pairs4 (_mm_add_ps (gl0, four (r2L.p, r2L.m, j)), _mm_add_ps (gl1, r707v), f + fGr1, numFields);
            pairs4 (_mm_add_ps (gh2, four (r2H.p, r2H.m, j - 2)), _mm_add_ps (gh3, r707v), f + fGr2, numFields);
            pairs4 (four (hLq.p, hLq.m, j), four (hLf.p, hLf.m, j - 1), f + fH1, numFields);
            pairs4 (four (hHq.p, hHq.m, j - 2), four (hHf.p, hHf.m, j - 3), f + fH2, numFields);
            broadcast4 (four (lpBlend.p, lpBlend.m, j - 2), f + fLpBlend, numFields);
            broadcast4 (four (hpBlend.p, hpBlend.m, j - 3), f + fHpBlend, numFields);
            broadcast4 (four (fade.p, fade.m, j - 3), f + fFade, numFields);
            broadcast4 (four (engage.p, engage.m, j - 3), f + fEngage, numFields);
            broadcast4 (four (w.p, w.m, j - 3), f + fWeight, numFields);
        }
        for (; t < count; ++t)
            gather (j0 + t, table + t * numFields);
        for (t = 0; t < count; ++t)
            step (j0 + t, table + t * numFields, false);
    }
    for (int j = std::max (3, n); j < n + 3; ++j)
    {
        gather (j, single);
        step (j, single, true);
    }

    storePairStates (st0, st1, a1, a2, b1, b2);
}

// DJ with every control held, two channels: low-pass (sample j) and high-pass (j - 1) of both
// channels in one vector, the band-pass (j - 2) in a second; each lane does runDj's arithmetic.
void FilterDsp::runDjHeldPair (int ch, int n, float* const* out) noexcept
{
    auto& st0 = djStages[(size_t) ch];
    auto& st1 = djStages[(size_t) ch + 1];
    const float* x0 = dry.getReadPointer (ch);
    const float* x1 = dry.getReadPointer (ch + 1);
    float* o0 = out[0];
    float* o1 = out[1];

    const float gl = derived[dGL][0], gh = derived[dGH][0], rl = derived[dR2L][0], rh = derived[dR2H][0];
    const float gb = derived[(size_t) bandRow][0];
    const __m128 g1 = pairOf (gl, gh), gr1 = pairOf (gl + rl, gh + rh);
    const __m128 h1 = pairOf (derived[dHLpQ][0], derived[dHHpQ][0]);
    const __m128 g2 = _mm_set1_ps (gb), gr2 = _mm_set1_ps (gb + tptR2 (1.5f)), h2 = _mm_set1_ps (derived[dHBand][0]);
    const float amt = lane[cDjAmount][0];
    const bool shaping = ! (amt == 0.0f || ! (lane[cDrive][0] > 1.0e-4f));
    const __m128 amount = _mm_set1_ps (amt), k = _mm_set1_ps (derived[dDjGain][0]), nrm = _mm_set1_ps (derived[dDjNorm][0]);
    const float e = lane[cEngage][0];
    const __m128 ev = _mm_set1_ps (e), wt = _mm_set1_ps (lane[cWeight0 + dj][0]);

    __m128 a1, a2, b1, b2;
    loadPairStates (st0, st1, a1, a2, b1, b2);

    __m128 v1 = _mm_setzero_ps();
    for (int j = 0; j < n + 2; ++j)
    {
        const __m128 xin = j < n ? two (x0, x1, j) : _mm_setzero_ps();
        const __m128 in1 = _mm_movelh_ps (xin, v1);                   // LP input x[j]; HP input LP low of j - 1
        const __m128 hIn = _mm_movehl_ps (v1, v1);                    // h of j - 2 (HP high, last step)

        const __m128 k1 = a1, k2 = a2, k3 = b1, k4 = b2;
        const auto t1 = tptTick4All (in1, g1, gr1, h1, a1, a2);
        v1 = keepWhere (lowHalfMask(), t1.low, t1.high);
        const __m128 r = tptTick4All (hIn, g2, gr2, h2, b1, b2).band;
        if (j < 2 || j >= n)
        {
            // Stages whose sample lies outside the block keep their state.
            const __m128 keep1 = outsideBlock (j, n, 0, 1);
            const __m128 keep2 = outsideBlock (j, n, 2, -1);
            a1 = keepWhere (keep1, k1, a1);
            a2 = keepWhere (keep1, k2, a2);
            b1 = keepWhere (keep2, k3, b1);
            b2 = keepWhere (keep2, k4, b2);
        }

        if (j >= 2)
        {
            const int i = j - 2;
            __m128 y = hIn;
            if (shaping)
                y = _mm_add_ps (hIn, _mm_mul_ps (_mm_sub_ps (_mm_div_ps (fastTanh4 (_mm_mul_ps (r, k)), nrm), r), amount));
            const __m128 xi = two (x0, x1, i);
            const __m128 m = e >= 1.0f ? y : _mm_add_ps (xi, _mm_mul_ps (ev, _mm_sub_ps (y, xi)));
            addPair (o0, o1, i, wt, m);
        }
    }

    storePairStates (st0, st1, a1, a2, b1, b2);
}

// DJ while controls glide, two channels: runDjHeldPair's staggered lanes (low-pass sample j,
// high-pass j - 1, band-pass j - 2), each lane with the coefficients of its own sample and
// runDj's arithmetic. Edge steps read the nearest sample's values for lanes that are thrown away.
void FilterDsp::runDjMovingPair (int ch, int n, float* const* out) noexcept
{
    auto& st0 = djStages[(size_t) ch];
    auto& st1 = djStages[(size_t) ch + 1];
    const float* x0 = dry.getReadPointer (ch);
    const float* x1 = dry.getReadPointer (ch + 1);
    float* o0 = out[0];
    float* o1 = out[1];

    const Lane gL = derived[dGL], gH = derived[dGH], r2L = derived[dR2L], r2H = derived[dR2H];
    const Lane hLq = derived[dHLpQ], hHq = derived[dHHpQ], gB = derived[(size_t) bandRow], hB = derived[dHBand];
    const Lane drive = lane[cDrive], gain = derived[dDjGain], norm = derived[dDjNorm], amount = lane[cDjAmount];
    const Lane engage = lane[cEngage], w = lane[cWeight0 + dj];
    const float r15 = tptR2 (1.5f);
    const __m128 one = _mm_set1_ps (1.0f);

    // A step's coefficient vectors, in table order.
    enum { fG1, fGr1, fH1, fG2, fGr2, fH2, fK, fNorm, fAmount, fDriven, fEngage, fWeight, numFields };
    // Step j's vectors, gathered one by one (edge steps read the nearest sample for lanes whose
    // result is thrown away).
    const auto gather = [&] (int j, __m128* f)
    {
        const auto at = [n] (int i) { return std::clamp (i, 0, n - 1); };
        const int i0 = at (j), i1 = at (j - 1), i2 = at (j - 2);
        const float gl = gL[i0], gh = gH[i1], gb = gB[i2];
        f[fG1] = pairOf (gl, gh);
        f[fGr1] = pairOf (gl + r2L[i0], gh + r2H[i1]);
        f[fH1] = pairOf (hLq[i0], hHq[i1]);
        f[fG2] = _mm_set1_ps (gb);
        f[fGr2] = _mm_set1_ps (gb + r15);
        f[fH2] = _mm_set1_ps (hB[i2]);
        f[fK] = _mm_set1_ps (gain[i2]);
        f[fNorm] = _mm_set1_ps (norm[i2]);
        f[fAmount] = _mm_set1_ps (amount[i2]);
        f[fDriven] = drive[i2] > 1.0e-4f ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : _mm_setzero_ps();
        f[fEngage] = _mm_set1_ps (engage[i2]);
        f[fWeight] = _mm_set1_ps (w[i2]);
    };

    __m128 a1, a2, b1, b2;
    loadPairStates (st0, st1, a1, a2, b1, b2);

    __m128 v1 = _mm_setzero_ps();
    const auto step = [&] (int j, const __m128* f, bool edge)
    {
        const __m128 xin = j < n ? two (x0, x1, j) : _mm_setzero_ps();
        const __m128 in1 = _mm_movelh_ps (xin, v1);
        const __m128 hIn = _mm_movehl_ps (v1, v1);

        const __m128 k1 = a1, k2 = a2, k3 = b1, k4 = b2;
        const auto t1 = tptTick4All (in1, f[fG1], f[fGr1], f[fH1], a1, a2);
        v1 = keepWhere (lowHalfMask(), t1.low, t1.high);
        const __m128 r = tptTick4All (hIn, f[fG2], f[fGr2], f[fH2], b1, b2).band;
        if (edge)
        {
            const __m128 keep1 = outsideBlock (j, n, 0, 1);
            const __m128 keep2 = outsideBlock (j, n, 2, -1);
            a1 = keepWhere (keep1, k1, a1);
            a2 = keepWhere (keep1, k2, a2);
            b1 = keepWhere (keep2, k3, b1);
            b2 = keepWhere (keep2, k4, b2);
        }

        if (j >= 2)
        {
            const int i = j - 2;
            const __m128 sat = keepWhere (f[fDriven], _mm_div_ps (fastTanh4 (_mm_mul_ps (r, f[fK])), f[fNorm]), r);
            const __m128 y = _mm_add_ps (hIn, _mm_mul_ps (_mm_sub_ps (sat, r), f[fAmount]));
            const __m128 ev = f[fEngage];
            const __m128 xi = two (x0, x1, i);
            const __m128 m = keepWhere (_mm_cmpge_ps (ev, one), y, _mm_add_ps (xi, _mm_mul_ps (ev, _mm_sub_ps (y, xi))));
            addPair (o0, o1, i, f[fWeight], m);
        }
    };

    __m128 single[numFields];
    for (int j = 0; j < 2; ++j)
    {
        gather (j, single);
        step (j, single, true);
    }
    // Inside the block no index needs clamping: the vectors of four steps at a time are laid out
    // from four consecutive samples of each lane, with the same additions as gather's.
    __m128 table[tableSteps * numFields];
    const __m128 r15v = _mm_set1_ps (r15), threshold = _mm_set1_ps (1.0e-4f);
    for (int j0 = 2; j0 < n; j0 += tableSteps)
    {
        const int count = std::min (tableSteps, n - j0);
        int t = 0;
        for (; t + 4 <= count; t += 4)
        {
            const int j = j0 + t;
            __m128* f = table + t * numFields;
            const __m128 gl = four (gL.p, gL.m, j), gh = four (gH.p, gH.m, j - 1), gb = four (gB.p, gB.m, j - 2);
            pairs4 (gl, gh, f + fG1, numFields);
            pairs4 (_mm_add_ps (gl, four (r2L.p, r2L.m, j)), _mm_add_ps (gh, four (r2H.p, r2H.m, j - 1)), f + fGr1, numFields);
            pairs4 (four (hLq.p, hLq.m, j), four (hHq.p, hHq.m, j - 1), f + fH1, numFields);
            broadcast4 (gb, f + fG2, numFields);
            broadcast4 (_mm_add_ps (gb, r15v), f + fGr2, numFields);
            broadcast4 (four (hB.p, hB.m, j - 2), f + fH2, numFields);
            broadcast4 (four (gain.p, gain.m, j - 2), f + fK, numFields);
            broadcast4 (four (norm.p, norm.m, j - 2), f + fNorm, numFields);
            broadcast4 (four (amount.p, amount.m, j - 2), f + fAmount, numFields);
            broadcast4 (_mm_cmpgt_ps (four (drive.p, drive.m, j - 2), threshold), f + fDriven, numFields);
            broadcast4 (four (engage.p, engage.m, j - 2), f + fEngage, numFields);
            broadcast4 (four (w.p, w.m, j - 2), f + fWeight, numFields);
        }
        for (; t < count; ++t)
            gather (j0 + t, table + t * numFields);
        for (t = 0; t < count; ++t)
            step (j0 + t, table + t * numFields, false);
    }
    for (int j = std::max (2, n); j < n + 2; ++j)
    {
        gather (j, single);
        step (j, single, true);
    }

    storePairStates (st0, st1, a1, a2, b1, b2);
}

// Each engine runs up to two channels side by side: they share every coefficient, and their two
// independent recursions keep the processor busy where one alone would wait on its own feedback.
template <int C, bool H>
void FilterDsp::runClean (int ch, int n, float* const* out) noexcept
{
    if constexpr (C == 2)
    {
        if constexpr (H)
            runCleanHeldPair (ch, n, out);
        else
            runCleanMovingPair (ch, n, out);
        return;
    }
    std::array<TptState, 4> st[(size_t) C];
    const float* x[(size_t) C];
    for (int c = 0; c < C; ++c)
    {
        st[c] = cleanStages[(size_t) (ch + c)];
        x[c] = dry.getReadPointer (ch + c);
    }
    const auto gL = view<H> (derived[dGL]), gH = view<H> (derived[dGH]), r2L = view<H> (derived[dR2L]), r2H = view<H> (derived[dR2H]);
    const auto hLq = view<H> (derived[dHLpQ]), hLf = view<H> (derived[dHLpFixed]), hHq = view<H> (derived[dHHpQ]), hHf = view<H> (derived[dHHpFixed]);
    const auto lpBlend = view<H> (lane[cLpBlend]), hpBlend = view<H> (lane[cHpBlend]), fade = view<H> (lane[cCleanFade]);
    const auto engage = view<H> (lane[cEngage]), w = view<H> (lane[cWeight0 + clean]);
    const float r707 = tptR2 (0.707f);

    for (int i = 0; i < n; ++i)
    {
        const float gl = gL[i], gh = gH[i], rl = r2L[i], rh = r2H[i], hlq = hLq[i], hlf = hLf[i], hhq = hHq[i],
                    hhf = hHf[i], lb = lpBlend[i], hb = hpBlend[i], fd = fade[i], e = engage[i], wt = w[i];
        for (int c = 0; c < C; ++c)
        {
            const float xi = x[c][i];
            // The second pole pair fades in over the first tenth of travel: 12 dB/oct near the
            // centre, 24 dB/oct beyond.
            const float a = tptTick (xi, gl, rl, hlq, st[c][0]).low;
            const float b = a + (tptTick (a, gl, r707, hlf, st[c][1]).low - a) * lb;
            const float cc = tptTick (b, gh, rh, hhq, st[c][2]).high;
            const float d = (cc + (tptTick (cc, gh, r707, hhf, st[c][3]).high - cc) * hb) * fd;
            out[c][i] += wt * mixed (xi, d, e);
        }
    }
    for (int c = 0; c < C; ++c)
        cleanStages[(size_t) (ch + c)] = st[c];
}

template <int C, bool H>
void FilterDsp::runDj (int ch, int n, float* const* out) noexcept
{
    if constexpr (C == 2)
    {
        if constexpr (H)
            runDjHeldPair (ch, n, out);
        else
            runDjMovingPair (ch, n, out);
        return;
    }
    std::array<TptState, 3> st[(size_t) C];
    const float* x[(size_t) C];
    for (int c = 0; c < C; ++c)
    {
        st[c] = djStages[(size_t) (ch + c)];
        x[c] = dry.getReadPointer (ch + c);
    }
    const auto gL = view<H> (derived[dGL]), gH = view<H> (derived[dGH]), r2L = view<H> (derived[dR2L]), r2H = view<H> (derived[dR2H]);
    const auto hLq = view<H> (derived[dHLpQ]), hHq = view<H> (derived[dHHpQ]), gB = view<H> (derived[(size_t) bandRow]), hB = view<H> (derived[dHBand]);
    const auto drive = view<H> (lane[cDrive]), gain = view<H> (derived[dDjGain]), norm = view<H> (derived[dDjNorm]), amount = view<H> (lane[cDjAmount]);
    const auto engage = view<H> (lane[cEngage]), w = view<H> (lane[cWeight0 + dj]);
    const float r15 = tptR2 (1.5f);
    // Held at no drive or no amount, the band's shaping adds exactly nothing (h + 0): skip it. The
    // band-pass itself still runs, so its state is live when the shaping comes back.
    const bool shaping = ! (H && (amount[0] == 0.0f || ! (drive[0] > 1.0e-4f)));

    for (int i = 0; i < n; ++i)
    {
        const float gl = gL[i], gh = gH[i], rl = r2L[i], rh = r2H[i], hlq = hLq[i], hhq = hHq[i], gb = gB[i],
                    hb = hB[i], e = engage[i], wt = w[i], amt = amount[i];
        const bool driven = drive[i] > 1.0e-4f;
        const float k = gain[i], nrm = norm[i];
        for (int c = 0; c < C; ++c)
        {
            const float xi = x[c][i];
            const float h = tptTick (tptTick (xi, gl, rl, hlq, st[c][0]).low, gh, rh, hhq, st[c][1]).high;
            // Drive works only on the band around the cutoff; the rest keeps its level.
            const float r = tptTick (h, gb, r15, hb, st[c][2]).band;
            float y = h;
            if (shaping)
            {
                const float sat = driven ? fastTanh (r * k) / nrm : r;
                y = h + (sat - r) * amt;
            }
            out[c][i] += wt * mixed (xi, y, e);
        }
    }
    for (int c = 0; c < C; ++c)
        djStages[(size_t) (ch + c)] = st[c];
}

template <int C, bool H>
void FilterDsp::runPair (std::vector<std::array<TptState, 2>>& states, int weight, int ch, int n,
                         float* const* out) noexcept
{
    std::array<TptState, 2> st[(size_t) C];
    const float* x[(size_t) C];
    for (int c = 0; c < C; ++c)
    {
        st[c] = states[(size_t) (ch + c)];
        x[c] = dry.getReadPointer (ch + c);
    }
    const auto gL = view<H> (derived[dGL]), gH = view<H> (derived[dGH]), r2L = view<H> (derived[dR2L]), r2H = view<H> (derived[dR2H]);
    const auto hLq = view<H> (derived[dHLpQ]), hHq = view<H> (derived[dHHpQ]);
    const auto engage = view<H> (lane[cEngage]), w = view<H> (lane[(size_t) weight]);

    for (int i = 0; i < n; ++i)
    {
        const float gl = gL[i], gh = gH[i], rl = r2L[i], rh = r2H[i], hlq = hLq[i], hhq = hHq[i], e = engage[i],
                    wt = w[i];
        for (int c = 0; c < C; ++c)
        {
            const float xi = x[c][i];
            const float y = tptTick (tptTick (xi, gl, rl, hlq, st[c][0]).low, gh, rh, hhq, st[c][1]).high;
            out[c][i] += wt * mixed (xi, y, e);
        }
    }
    for (int c = 0; c < C; ++c)
        states[(size_t) (ch + c)] = st[c];
}

template <int C, bool H>
void FilterDsp::runLadder (int ch, int n, float* const* out) noexcept
{
    mixIn<C, H> (work, cWeight0 + ladder, ch, n, out);
}

template <int C, bool H>
void FilterDsp::runMs20 (int ch, int n, float* const* out) noexcept
{
    Ms20State spareState;
    const float* x0 = dry.getReadPointer (ch);
    const float* x1 = C == 2 ? dry.getReadPointer (ch + 1) : silence.data();
    float* y0 = engineOut.getWritePointer (ch);
    float* y1 = C == 2 ? engineOut.getWritePointer (ch + 1) : spare.data();
    ms20RunPair (ms20Coefficients.data(), ms20CoefficientMask != 0, x0, x1, y0, y1, ms20States[(size_t) ch],
                 C == 2 ? ms20States[(size_t) ch + 1] : spareState, n);
    mixIn<C, H> (engineOut, cWeight0 + ms20, ch, n, out);
}

template <int C, bool H>
void FilterDsp::mixIn (const juce::AudioBuffer<float>& engine, int weight, int ch, int n, float* const* out) noexcept
{
    const auto engage = view<H> (lane[cEngage]), w = view<H> (lane[(size_t) weight]);
    const Lane el = lane[cEngage], wl = lane[(size_t) weight];
    const __m128 one = _mm_set1_ps (1.0f);
    for (int c = 0; c < C; ++c)
    {
        const float* x = dry.getReadPointer (ch + c);
        const float* y = engine.getReadPointer (ch + c);
        float* o = out[c];
        int i = 0;
        // While controls glide: four samples at a time, each lane with mixed()'s arithmetic (held,
        // the compiler already vectorises the plain loop).
        for (; ! H && i + 4 <= n; i += 4)
        {
            const __m128 e = el.moving() ? _mm_loadu_ps (el.p + i) : _mm_set1_ps (el.p[0]);
            const __m128 wt = wl.moving() ? _mm_loadu_ps (wl.p + i) : _mm_set1_ps (wl.p[0]);
            const __m128 xv = _mm_loadu_ps (x + i), yv = _mm_loadu_ps (y + i);
            const __m128 faded = _mm_add_ps (xv, _mm_mul_ps (e, _mm_sub_ps (yv, xv)));
            const __m128 m = keepWhere (_mm_cmpge_ps (e, one), yv, faded);
            _mm_storeu_ps (o + i, _mm_add_ps (_mm_loadu_ps (o + i), _mm_mul_ps (wt, m)));
        }
        for (; i < n; ++i)
            o[i] += w[i] * mixed (x[i], y[i], engage[i]);
    }
}

template <int C, bool H>
void FilterDsp::runComb (int ch, int n, float* const* out) noexcept
{
    const Lane feedback = lane[cCombFeedback], drive = lane[cDrive];
    const MovingNotch::Rows rows { combCoefficients.data(), combCoefficientMask, feedback.p, feedback.m, drive.p, drive.m };
    const float* x0 = dry.getReadPointer (ch);
    float* y0 = engineOut.getWritePointer (ch);
    if (C == 2)
        MovingNotch::processPair (combs[(size_t) ch], combs[(size_t) ch + 1], x0, dry.getReadPointer (ch + 1), y0,
                                  engineOut.getWritePointer (ch + 1), rows, n);
    else
        MovingNotch::processPair (combs[(size_t) ch], spareComb, x0, silence.data(), y0, spare.data(), rows, n);

    // The comb brings itself in with its own amount rather than the engage mix.
    const auto amount = view<H> (lane[cCombAmount]), w = view<H> (lane[cWeight0 + comb]);
    for (int c = 0; c < C; ++c)
    {
        const float* x = dry.getReadPointer (ch + c);
        const float* y = engineOut.getReadPointer (ch + c);
        float* o = out[c];
        const Lane al = lane[cCombAmount], wl = lane[cWeight0 + comb];
        int i = 0;
        for (; ! H && i + 4 <= n; i += 4)
        {
            const __m128 a = al.moving() ? _mm_loadu_ps (al.p + i) : _mm_set1_ps (al.p[0]);
            const __m128 wt = wl.moving() ? _mm_loadu_ps (wl.p + i) : _mm_set1_ps (wl.p[0]);
            const __m128 xv = _mm_loadu_ps (x + i), yv = _mm_loadu_ps (y + i);
            const __m128 m = _mm_add_ps (xv, _mm_mul_ps (_mm_sub_ps (yv, xv), a));
            _mm_storeu_ps (o + i, _mm_add_ps (_mm_loadu_ps (o + i), _mm_mul_ps (wt, m)));
        }
        for (; i < n; ++i)
            o[i] += w[i] * (x[i] + (y[i] - x[i]) * amount[i]);
    }
}

template <int C>
void FilterDsp::runEngines (int ch, int n, float* const* out) noexcept
{
    if (allHeld)
    {
        runAll<C, true> (ch, n, out);
        return;
    }
    runAll<C, false> (ch, n, out);
}

template <int C, bool H>
void FilterDsp::runAll (int ch, int n, float* const* out) noexcept
{
    if (running[clean]) runClean<C, H> (ch, n, out);
    if (running[dj]) runDj<C, H> (ch, n, out);
    if (running[ladder]) runLadder<C, H> (ch, n, out);
    if (running[svf]) runPair<C, H> (svfStages, cWeight0 + svf, ch, n, out);
    if (running[ms20]) runMs20<C, H> (ch, n, out);
    if (running[sem]) runPair<C, H> (semStages, cWeight0 + sem, ch, n, out);
    if (running[comb]) runComb<C, H> (ch, n, out);
}

void FilterDsp::publish (const Targets& t) noexcept
{
    auto cur = [this] (int c) { return controls[(size_t) c].getCurrentValue(); };
    auto& p = publishedValues;

    p.combFreq.set (cur (cCombFreq));
    p.combQ.set (cur (cNotchQ));
    p.combFeedback.set (cur (cCombFeedback));

    if (t.mode == comb)
    {
        p.displayHz.set (cur (cCombFreq));
        p.lowPassSide.set (false);
        p.lpCut.set (20000.0f);
        p.hpCut.set (12.0f);
        p.qLP.set (0.707f);
        p.qHP.set (0.707f);
        p.gain.set (1.0f);
        p.lpOrder.set (1.0f);
        p.hpOrder.set (1.0f);
        p.isComb.set (true);
        p.secondSectionBlended.set (false);
        p.combAmount.set (cur (cCombAmount));
        p.engage.set (1.0f);
        return;
    }

    const bool lowSide = t.hp <= 0.0f;
    p.displayHz.set (lowSide ? cur (cLpCut) : cur (cHpCut));
    p.lowPassSide.set (lowSide);
    p.lpCut.set (cur (cLpCut));
    p.hpCut.set (cur (cHpCut));
    if (t.mode == ms20)
    {
        const float q = 1.0f / (2.0f - cur (cMs20Feedback));
        p.qLP.set (q);
        p.qHP.set (q);
    }
    else
    {
        p.qLP.set (t.qLP);
        p.qHP.set (t.qHP);
    }
    p.gain.set (cur (cCleanFade));
    const float order = modeTable[t.mode].publishedOrder;
    p.lpOrder.set (t.mode == clean ? 1.0f + cur (cLpBlend) : order);
    p.hpOrder.set (t.mode == clean ? 1.0f + cur (cHpBlend) : order);
    p.isComb.set (false);
    p.secondSectionBlended.set (t.mode == clean);
    p.combAmount.set (0.0f);
    p.engage.set (cur (cEngage));
}

FilterDsp::Response FilterDsp::Published::response() const noexcept
{
    const auto& p = *this;
    Response r;
    r.lpCut = p.lpCut.get();
    r.hpCut = p.hpCut.get();
    r.qLP = p.qLP.get();
    r.qHP = p.qHP.get();
    r.gain = p.gain.get();
    r.lpOrder = p.lpOrder.get();
    r.hpOrder = p.hpOrder.get();
    r.engage = p.engage.get();
    r.isComb = p.isComb.get();
    r.secondSectionBlended = p.secondSectionBlended.get();
    r.combFreq = p.combFreq.get();
    r.combQ = p.combQ.get();
    r.combAmount = p.combAmount.get();
    r.combFeedback = p.combFeedback.get();
    return r;
}
