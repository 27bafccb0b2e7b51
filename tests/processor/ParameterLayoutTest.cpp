/*
 * Checks the processor's parameter list and its value texts against expectations written out here
 * by hand. expectedRows builds Row values through the small helpers sw, fl, unit and ch. It
 * produces the fixed rows, then the generated EQ band rows, then the remaining rows, all in host
 * order. The first test walks getParameters side by side with that vector, comparing every field,
 * plus checks that depend on the parameter type. The other two tests call the ValueText formatters
 * directly with example inputs, then go through the processor's parameterValueText for clamping,
 * choice text and an unknown ID.
 */
#include "processor/PluginProcessor.h"
#include "processor/params/ValueText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An independent transcription of the parameter list: ID, name, type, range, step, skew,
// default, label and (for choices) the choice texts. Hosts and saved sessions depend on every
// field, so any drift must fail here.
struct Row
{
    // Held as a raw pointer, so it must point at storage that outlives the row: literals for fixed
    // rows, the static eqIds strings for EQ rows.
    const char* id;
    juce::String name;
    char type;  // s = switch, f = float, c = choice
    // lo and hi are checked for every type; step and skew only for float rows; def is compared
    // after a round trip through the normalised value.
    float lo, hi, step, skew, def;
    const char* label;
    juce::StringArray choices;
};

// Switches take the range 0 to 1 in steps of 1 with no skew and an empty label. Their step and
// skew are never compared because the type check stops at the bool cast.
Row sw (const char* id, const char* name, bool def) { return { id, name, 's', 0, 1, 1, 1, def ? 1.0f : 0.0f, "", {} }; }
// The label defaults to empty, and the test compares it against getLabel, so a float row without a
// unit must report no label.
Row fl (const char* id, juce::String name, float lo, float hi, float step, float skew, float def, const char* label = "")
{
    return { id, name, 'f', lo, hi, step, skew, def, label, {} };
}
// A linear 0 to 1 control in 0.01 steps, the shape shared by mixes, macros and amounts.
Row unit (const char* id, const char* name, float def) { return fl (id, name, 0, 1, 0.01f, 1, def); }
// The range runs over the item indices, so six texts give hi 5. The default is an index stored as
// a float, and it is checked against the denormalised default.
Row ch (const char* id, const char* name, juce::StringArray items, int def)
{
    return { id, name, 'c', 0, (float) (items.size() - 1), 1, 1, (float) def, "", items };
}

std::vector<Row> expectedRows()
{
    // The 18 note divisions used by the delay division choice; its default index 10 is "1/8".
    const juce::StringArray divisions { "1/64T", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T",
                                        "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D" };
    // The pre-delay division list keeps only the first 14 divisions, ending at "1/4", and also
    // defaults to index 10, "1/8".
    juce::StringArray pd;
    for (int i = 0; i < 14; ++i)
        pd.add (divisions[i]);

    // Fixed rows in host order: module switches, utility controls, master mix and bypass,
    // per-module trims, four macros, then saturation.
    std::vector<Row> r {
        sw ("util.on", "Utility", true), sw ("sat.on", "Saturation", true), sw ("eq.on", "EQ", true),
        sw ("flt.on", "Filter", true), sw ("dyn.on", "Dynamics", true), sw ("dly.on", "Delay", true),
        sw ("rev.on", "Reverb", true),
        fl ("util.gain", "Gain", -60, 60, 0.1f, 1, 0, "dB"), fl ("util.balance", "Balance", -1, 1, 0.01f, 1, 0),
        fl ("util.width", "Width", 0, 200, 1, 1, 100, "%"), sw ("util.bassMono", "Bass Mono", false),
        fl ("util.bassFreq", "Bass Mono Freq", 50, 500, 1, 0.35f, 120, "Hz"),
        ch ("util.channel", "Channel", { "Stereo", "Mono", "Side", "Left", "Right", "Swap" }, 0),
        sw ("util.invertL", "Invert L", false), sw ("util.invertR", "Invert R", false),
        sw ("util.dcBlock", "DC Block", false), sw ("util.mute", "Mute", false),
        ch ("util.prePost", "Utility Position", { "Pre", "Post" }, 1),
        unit ("main.mix", "Master Mix", 1), sw ("main.bypass", "Bypass", false),
        fl ("sat.trim", "HEAT Trim", -12, 12, 0.1f, 1, 0, "dB"), fl ("eq.trim", "SCULPT Trim", -12, 12, 0.1f, 1, 0, "dB"),
        fl ("flt.trim", "SWEEP Trim", -12, 12, 0.1f, 1, 0, "dB"), fl ("dyn.trim", "PRESS Trim", -12, 12, 0.1f, 1, 0, "dB"),
        fl ("dly.trim", "RELAY Trim", -12, 12, 0.1f, 1, 0, "dB"), fl ("rev.trim", "SPACE Trim", -12, 12, 0.1f, 1, 0, "dB"),
        unit ("macro.1", "Macro 1", 0), unit ("macro.2", "Macro 2", 0), unit ("macro.3", "Macro 3", 0),
        unit ("macro.4", "Macro 4", 0),
        ch ("sat.mode", "Sat Mode", { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" }, 0),
        fl ("sat.drive", "Drive", 0, 1, 0.01f, 1, 0), fl ("sat.color", "Color", -1, 1, 0.01f, 1, 0),
        fl ("sat.mix", "Sat Mix", 0, 1, 0.01f, 1, 1),
    };

    // The vector is static so the c_str pointers stored in the returned rows stay valid after the
    // function returns. It is cleared on each call so repeated calls do not pile up IDs.
    static std::vector<std::string> eqIds;  // keeps the generated IDs alive for the rows
    eqIds.clear();
    // Reserving up front stops the vector from reallocating and moving strings, which would leave
    // earlier c_str pointers dangling. The loop needs 44 IDs: four bell bands of 7, two shelves of
    // 4 and two cuts of 4.
    eqIds.reserve (64);
    // Band order is low cut, low shelf, four bells, high shelf, high cut; the names become "EQ
    // LC", "EQ 1" and so on.
    const char* shortName[8] = { "LC", "LS", "1", "2", "3", "4", "HS", "HC" };
    const float freq[8] = { 20, 90, 250, 1000, 3500, 8000, 12000, 20000 };
    // Appends the full ID and returns a pointer into the string just stored, so the pointer must
    // be used only after reserve has fixed capacity.
    auto id = [&] (int b, const char* suffix)
    {
        eqIds.push_back ("eq.band" + std::to_string (b) + suffix);
        return eqIds.back().c_str();
    };
    for (int b = 0; b < 8; ++b)
    {
        const juce::String n = juce::String ("EQ ") + shortName[b];
        // Bands 2 to 5 are bells and get Q plus dynamic threshold and range. Bands 0 and 7 are
        // cuts with a slope and no gain. Bands 1 and 6 are shelves with gain but neither Q nor
        // slope.
        const bool bell = b >= 2 && b <= 5, cut = b == 0 || b == 7;
        // Every band shares the 20 Hz to 20 kHz range with skew 0.25 and differs only in default
        // frequency.
        r.push_back (fl (id (b, ".freq"), n + " Freq", 20, 20000, 1, 0.25f, freq[b], "Hz"));
        if (! cut)
            r.push_back (fl (id (b, ".gain"), n + " Gain", -18, 18, 0.1f, 1, 0, "dB"));
        if (bell)
            r.push_back (fl (id (b, ".q"), n + " Q", 0.1f, 18, 0.01f, 0.35f, 1));
        if (cut)
            r.push_back ({ id (b, ".slope"), n + " Slope", 'c', 0, 5, 1, 1, 3, "",
                           { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" } });
        r.push_back ({ id (b, ".chan"), n + " Channel", 'c', 0, 4, 1, 1, 0, "", { "Stereo", "Mid", "Side", "Left", "Right" } });
        if (bell)
        {
            r.push_back (fl (id (b, ".dynThr"), n + " Dyn Threshold", -60, 0, 0.1f, 1, -30, "dB"));
            r.push_back (fl (id (b, ".dynRange"), n + " Dyn Range", -24, 24, 0.1f, 1, 0, "dB"));
        }
        // Each band's on switch defaults off.
        r.push_back ({ id (b, ".active"), n + " On", 's', 0, 1, 1, 1, 0, "", {} });
    }

    // Rows after the EQ bands, in host order: master in and out gain, filter, dynamics, delay,
    // reverb.
    const std::vector<Row> rest {
        fl ("main.inGain", "In Gain", -12, 12, 0.1f, 1, 0, "dB"), fl ("main.outGain", "Out Gain", -12, 12, 0.1f, 1, 0, "dB"),
        ch ("flt.mode", "Filter Mode", { "Clean", "DJ", "Ladder", "SVF", "MS-20", "SEM", "Comb" }, 0),
        fl ("flt.knob", "Filter", -1, 1, 0.001f, 1, 0), fl ("flt.reso", "Resonance", 0, 1, 0.01f, 1, 0),
        fl ("flt.drive", "Filter Drive", 0, 1, 0.01f, 1, 0),
        ch ("dyn.mode", "Dyn Mode", { "Drum", "Glue", "Vocal", "Multi" }, 1),
        fl ("dyn.threshold", "Threshold", -60, 0, 0.1f, 1, 0, "dB"), fl ("dyn.ratio", "Ratio", 1, 20, 0.1f, 0.5f, 4),
        ch ("dyn.glueRatio", "Glue Ratio", { "2:1", "4:1", "10:1" }, 1), unit ("dyn.depth", "Multi Depth", 0),
        fl ("dyn.mbLowHz", "Multi Low Split", 30, 600, 1, 0.4f, 120, "Hz"),
        fl ("dyn.mbHighHz", "Multi High Split", 600, 12000, 1, 0.4f, 2500, "Hz"),
        fl ("dyn.mbUpLow", "Multi Low Up", 0, 200, 1, 1, 100, "%"), fl ("dyn.mbUpMid", "Multi Mid Up", 0, 200, 1, 1, 100, "%"),
        fl ("dyn.mbUpHigh", "Multi High Up", 0, 200, 1, 1, 100, "%"),
        fl ("dyn.mbDnLow", "Multi Low Down", 0, 200, 1, 1, 100, "%"),
        fl ("dyn.mbDnMid", "Multi Mid Down", 0, 200, 1, 1, 100, "%"),
        fl ("dyn.mbDnHigh", "Multi High Down", 0, 200, 1, 1, 100, "%"),
        fl ("dyn.attack", "Attack", 0.1f, 100, 0.1f, 0.35f, 30, "ms"), fl ("dyn.release", "Release", 10, 1000, 1, 0.4f, 300, "ms"),
        fl ("dyn.knee", "Knee", 0, 24, 0.1f, 1, 2, "dB"), fl ("dyn.makeup", "Makeup", -18, 24, 0.1f, 1, 0, "dB"),
        unit ("dyn.mix", "Dyn Mix", 1), ch ("dyn.stage", "Dyn Stage", { "Limiter", "Clipper" }, 0),
        fl ("dyn.stageInput", "Stage Input", 0, 24, 0.1f, 1, 0, "dB"), fl ("dyn.ceiling", "Ceiling", -24, 0, 0.1f, 1, -0.3f, "dB"),
        unit ("dyn.clipSoft", "Clip Softness", 0.35f), fl ("dyn.limRelease", "Limiter Release", 10, 1000, 1, 0.4f, 100, "ms"),
        sw ("dyn.autoGain", "Auto Gain", false), sw ("dyn.autoRelease", "Auto Release", true),
        fl ("dly.time", "Delay Time", 1, 4000, 1, 0.35f, 375, "ms"), ch ("dly.division", "Delay Division", divisions, 10),
        fl ("dly.feedback", "Feedback", 0, 0.95f, 0.01f, 1, 0.3f), unit ("dly.mix", "Delay Mix", 0),
        fl ("dly.highCut", "Delay High Cut", 500, 20000, 1, 0.3f, 8000, "Hz"),
        fl ("dly.lowCut", "Delay Low Cut", 20, 2000, 1, 0.3f, 120, "Hz"), unit ("dly.duck", "Duck", 0),
        fl ("dly.width", "Delay Width", 0, 200, 1, 1, 100, "%"), fl ("dly.offset", "Stereo Offset", -50, 50, 0.5f, 1, 0, "ms"),
        unit ("dly.diffusion", "Diffusion", 0), sw ("dly.sync", "Delay Sync", true), sw ("dly.pingPong", "Ping-Pong", false),
        ch ("rev.type", "Reverb Type", { "Plate", "Room", "Hall" }, 0), fl ("rev.color", "Reverb Color", -1, 1, 0.01f, 1, 0),
        fl ("rev.diffuse", "Reverb Diffuse", 0, 2, 0.01f, 1, 1), unit ("rev.size", "Reverb Size", 0.5f),
        unit ("rev.decay", "Reverb Decay", 0.5f), unit ("rev.damping", "Reverb Damping", 0.5f),
        unit ("rev.width", "Reverb Width", 1), unit ("rev.mix", "Reverb Mix", 0),
        fl ("rev.preDelay", "Pre-Delay", 0, 250, 1, 0.5f, 0, "ms"), fl ("rev.lowCut", "Reverb Low Cut", 20, 2000, 1, 0.3f, 20, "Hz"),
        fl ("rev.highCut", "Reverb High Cut", 500, 20000, 1, 0.3f, 20000, "Hz"), sw ("rev.freeze", "Freeze", false),
        sw ("rev.pdSync", "Pre-Delay Sync", false), ch ("rev.pdDiv", "Pre-Delay Division", pd, 10),
        fl ("rev.mod", "Reverb Mod", 0, 200, 1, 1, 100, "%"), fl ("rev.density", "Reverb Density", 0, 200, 1, 1, 100, "%"),
        unit ("rev.shimmer", "Shimmer", 0),
    };
    r.insert (r.end(), rest.begin(), rest.end());
    return r;
}
} // namespace

// Builds a real processor and compares each host-visible parameter with the expected row at the
// same index, so order matters as much as content.
TEST (ParameterLayout, EveryRowInHostOrderWithItsMetadata)
{
    KelvoAudioProcessor p;
    const auto expected = expectedRows();
    const auto& params = p.getParameters();
    // Asserting the count first stops the test before the loop can index past either list.
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        // Every parameter must be a RangedAudioParameter, since the range, default and label
        // checks all go through that interface.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);
        // Tags every failure in this iteration with the row's ID.
        SCOPED_TRACE (e.id);
        EXPECT_EQ (ranged->getParameterID(), juce::String (e.id));
        // A length limit of 100 is long enough that no name here is shortened before comparison.
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.lo);
        EXPECT_FLOAT_EQ (range.end, e.hi);
        // the default travels through the normalised value, so allow its float rounding
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.def, 1.0e-5f * (e.hi - e.lo));
        EXPECT_EQ (ranged->getLabel(), juce::String (e.label));

        switch (e.type)
        {
            // A switch only has its type checked.
            case 's': EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case 'c':
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (c, nullptr);
                // Choice texts are compared in order, so reordering or renaming a choice fails
                // here.
                EXPECT_EQ (c->choices, e.choices);
                break;
            }
            // Float rows land here; interval and skew are only meaningful for them.
            default:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_FLOAT_EQ (range.interval, e.step);
                EXPECT_FLOAT_EQ (range.skew, e.skew);
                // Skew must be applied from the start of the range, not mirrored about its centre.
                EXPECT_FALSE (range.symmetricSkew);
                break;
        }
    }
}

TEST (ParameterLayout, FormattersFollowTheirExamples)
{
    using namespace ValueText;
    // Pairs of formatter output and wanted text. Between them they pin the rules: balance shows
    // "C" for 0.004, so tiny values read as centre. Hz switches to kHz with fewer decimals as the
    // value grows, e.g. 2.50 and 12.0. Times at or above 1000 ms switch to seconds. Percent
    // rounding turns 2.5 into 2 and 3.5 into 4, and dB keeps the sign of -0.04 as "-0.0".
    const struct { juce::String got, want; } cases[] = {
        { balanceText (-0.25f), "L 25" },     { balanceText (0.004f), "C" },         { balanceText (0.5f), "R 50" },
        { hzText (120.0f), "120 Hz" },        { hzText (2500.0f), "2.50 kHz" },      { hzText (12000.0f), "12.0 kHz" },
        { unitText (0.35f), "35 %" },         { msText (5.0f), "5.0 ms" },           { msText (375.0f), "375 ms" },
        { msText (12.5f), "12.5 ms" },        { msText (1500.0f), "1.50 s" },        { offsetMsText (-3.0f), "-3.0 ms" },
        { offsetMsText (6.0f), "+6.0 ms" },   { offsetMsText (0.04f), "CTR" },       { filterText (0.01f), "THRU" },
        { filterText (-0.5f), "LP 50" },      { filterText (0.25f), "HP 25" },       { colourText (-0.5f), "LOW 50" },
        { colourText (0.0f), "FLAT" },        { colourText (0.3f), "HIGH 30" },      { percentText (2.5f), "2 %" },
        { percentText (3.5f), "4 %" },        { dbText (-0.04f), "-0.0 dB" },        { dbText (6.0f), "6.0 dB" },
        { ratioText (4.0f), "4.0:1" },        { plusMsText (5.0f), "+ 5.0 ms" },     { plusMsText (25.0f), "+ 25 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.want);
}

TEST (ParameterLayout, ParameterValueTextUsesTheParametersOwnText)
{
    KelvoAudioProcessor p;
    // The value 2500 is above util.bassFreq's 500 Hz top, so the text shows the top of the range.
    EXPECT_EQ (p.parameterValueText ("util.bassFreq", 2500.0f), "500 Hz");  // clamped to the range first
    EXPECT_EQ (p.parameterValueText ("dly.time", 375.0f), "375 ms");
    // Choice parameters read their text by index; index 2 of the channel list is "Side".
    EXPECT_EQ (p.parameterValueText ("util.channel", 2.0f), "Side");
    // An ID that is not a parameter falls back to the bare number with two decimals.
    EXPECT_EQ (p.parameterValueText ("no.such", 1.5f), "1.50");
}
