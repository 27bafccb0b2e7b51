/*
 * Builds the plug-in's parameter table once and turns it into JUCE parameters. A local Builder
 * appends one Spec row per call (switch, float or choice), build() lists every row in a fixed
 * order, and specs() keeps that list in a function-local static. create() walks the rows in that
 * same order and adds a matching JUCE parameter for each one. indexOf finds a row's position by
 * ID, and setValue clamps a value given in plain units into a parameter's range and sends it to
 * the host normalised.
 */
#include "processor/ParameterLayout.h"

#include "processor/ValueText.h"

namespace ParameterLayout
{
// Both arrays are indexed by module number, and entry m of each names the same module. The trim
// loop combines them, e.g. m = 0 gives ID "sat.trim" and name "HEAT Trim".
const char* const moduleNicknames[6] = { "HEAT", "SCULPT", "SWEEP", "PRESS", "RELAY", "SPACE" };
const char* const modulePrefixes[6] = { "sat", "eq", "flt", "dyn", "dly", "rev" };

namespace
{
using namespace ValueText;

// The 18 entries run from shortest to longest note. For example, 1/32T (1/48 of a whole note) sits
// between 1/64 (1/64) and 1/64D (3/128). Choice parameters store the item index, so reordering
// this list changes what every saved value means.
const juce::StringArray divisionTexts { "1/64T", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T",
                                        "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D" };

// Each helper pushes exactly one row, so the order of calls in build() is the order of rows and of
// registration in create().
struct Builder
{
    std::vector<Spec> rows;

    // Takes a const char* ID, which is why the EQ loop cannot pass its juce::String IDs here.
    void sw (const char* id, const juce::String& name, bool on)
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Switch;
        // A 0..1 range with a step of 1 leaves only the values 0 and 1. create() reads a default
        // above 0.5 as on.
        s.start = 0.0f; s.end = 1.0f; s.interval = 1.0f; s.defaultValue = on ? 1.0f : 0.0f;
        rows.push_back (s);
    }

    // skew is stored for the NormalisableRange built in create(). A value below 1 gives more of
    // the control's travel to the low end, and 1 keeps it linear.
    void fl (const juce::String& id, const juce::String& name, float lo, float hi, float step, float skew,
             float def, Formatter text, const char* label = "")
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Float;
        s.start = lo; s.end = hi; s.interval = step; s.skew = skew; s.defaultValue = def;
        s.text = text; s.label = label;
        rows.push_back (s);
    }

    // A linear 0..1 control in steps of 0.01, shown with unitText.
    void unit (const juce::String& id, const juce::String& name, float def)
    {
        fl (id, name, 0.0f, 1.0f, 0.01f, 1.0f, def, unitText);
    }

    void choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, int def)
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Choice;
        // The range covers item indices 0..size-1 in whole steps, and def is one of those indices;
        // three items give 0..2.
        s.start = 0.0f; s.end = (float) (items.size() - 1); s.interval = 1.0f; s.defaultValue = (float) def;
        s.choices = items;
        rows.push_back (s);
    }
};

std::vector<Spec> build()
{
    Builder b;

    // Module switches
    b.sw ("util.on", "Utility", true);
    b.sw ("sat.on", "Saturation", true);
    b.sw ("eq.on", "EQ", true);
    b.sw ("flt.on", "Filter", true);
    b.sw ("dyn.on", "Dynamics", true);
    b.sw ("dly.on", "Delay", true);
    b.sw ("rev.on", "Reverb", true);

    // Utility
    b.fl ("util.gain", "Gain", -60.0f, 60.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl ("util.balance", "Balance", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, balanceText);
    b.fl ("util.width", "Width", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.sw ("util.bassMono", "Bass Mono", false);
    // With skew 0.35, the control's halfway point maps to about 50 + 450 × 0.5^(1/0.35) ≈ 112 Hz.
    b.fl ("util.bassFreq", "Bass Mono Freq", 50.0f, 500.0f, 1.0f, 0.35f, 120.0f, hzText, "Hz");
    b.choice ("util.channel", "Channel", { "Stereo", "Mono", "Side", "Left", "Right", "Swap" }, 0);
    b.sw ("util.invertL", "Invert L", false);
    b.sw ("util.invertR", "Invert R", false);
    b.sw ("util.dcBlock", "DC Block", false);
    b.sw ("util.mute", "Mute", false);
    // Default index 1 selects "Post".
    b.choice ("util.prePost", "Utility Position", { "Pre", "Post" }, 1);

    // Master
    b.unit ("main.mix", "Master Mix", 1.0f);
    // The processor's getBypassParameter returns this row's parameter.
    b.sw ("main.bypass", "Bypass", false);

    // Trims, in module order
    for (int m = 0; m < 6; ++m)
        b.fl (juce::String (modulePrefixes[m]) + ".trim", juce::String (moduleNicknames[m]) + " Trim",
              -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");

    // Macros
    for (int i = 1; i <= 4; ++i)
        b.unit ("macro." + juce::String (i), "Macro " + juce::String (i), 0.0f);

    // Saturation
    b.choice ("sat.mode", "Sat Mode",
              { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" }, 0);
    b.fl ("sat.drive", "Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);
    b.fl ("sat.color", "Color", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, colourText);
    b.fl ("sat.mix", "Sat Mix", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, unitText);

    // EQ bands
    const char* shortNames[8] = { "LC", "LS", "1", "2", "3", "4", "HS", "HC" };
    // Entry band holds the starting frequency of band band, in the same order as shortNames.
    const float defaultFreq[8] = { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f };
    for (int band = 0; band < 8; ++band)
    {
        const juce::String id = "eq.band" + juce::String (band);
        const juce::String name = juce::String ("EQ ") + shortNames[band];
        // Bands 0 and 7 are cuts, bands 2 to 5 are bells, and bands 1 and 6 are shelves. Cuts and
        // shelves get 4 rows each and bells get 7, so the loop adds 4×4 + 4×7 = 44 rows.
        const bool bell = band >= 2 && band <= 5;
        const bool cut = band == 0 || band == 7;

        // With skew 0.25, the halfway point of the frequency control is 20 + 19980 × 0.5^4 ≈ 1269
        // Hz.
        b.fl (id + ".freq", name + " Freq", 20.0f, 20000.0f, 1.0f, 0.25f, defaultFreq[band], hzText, "Hz");
        if (! cut)
            b.fl (id + ".gain", name + " Gain", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
        if (bell)
            b.fl (id + ".q", name + " Q", 0.1f, 18.0f, 0.01f, 0.35f, 1.0f, nullptr);
        if (cut)
            b.choice (id + ".slope", name + " Slope",
                      { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }, 3);
        b.choice (id + ".chan", name + " Channel", { "Stereo", "Mid", "Side", "Left", "Right" }, 0);
        if (bell)
        {
            b.fl (id + ".dynThr", name + " Dyn Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -30.0f, dbText, "dB");
            b.fl (id + ".dynRange", name + " Dyn Range", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
        }
        // sw() only accepts a const char* ID, so the row is added with an empty ID and the real
        // String ID is written into it on the next line.
        b.sw ("", name + " On", false);
        b.rows.back().id = id + ".active";
    }

    // These rows follow the EQ block, so they are registered after every band parameter.
    b.fl ("main.inGain", "In Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl ("main.outGain", "Out Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");

    // Filter
    b.choice ("flt.mode", "Filter Mode", { "Clean", "DJ", "Ladder", "SVF", "MS-20", "SEM", "Comb" }, 0);
    // A bipolar control from -1 to 1 with a 0.001 step, shown through filterText.
    b.fl ("flt.knob", "Filter", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, filterText);
    b.fl ("flt.reso", "Resonance", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);
    b.fl ("flt.drive", "Filter Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);

    // Dynamics
    b.choice ("dyn.mode", "Dyn Mode", { "Drum", "Glue", "Vocal", "Multi" }, 1);
    b.fl ("dyn.threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    // With skew 0.5, the ratio at the halfway point is 1 + 19 × 0.25 = 5.75.
    b.fl ("dyn.ratio", "Ratio", 1.0f, 20.0f, 0.1f, 0.5f, 4.0f, ratioText);
    b.choice ("dyn.glueRatio", "Glue Ratio", { "2:1", "4:1", "10:1" }, 1);
    b.unit ("dyn.depth", "Multi Depth", 0.0f);
    b.fl ("dyn.mbLowHz", "Multi Low Split", 30.0f, 600.0f, 1.0f, 0.4f, 120.0f, hzText, "Hz");
    b.fl ("dyn.mbHighHz", "Multi High Split", 600.0f, 12000.0f, 1.0f, 0.4f, 2500.0f, hzText, "Hz");
    b.fl ("dyn.mbUpLow", "Multi Low Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dyn.mbUpMid", "Multi Mid Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dyn.mbUpHigh", "Multi High Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dyn.mbDnLow", "Multi Low Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dyn.mbDnMid", "Multi Mid Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dyn.mbDnHigh", "Multi High Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    // With skew 0.35, the attack at the halfway point is about 0.1 + 99.9 × 0.138 ≈ 13.9 ms.
    b.fl ("dyn.attack", "Attack", 0.1f, 100.0f, 0.1f, 0.35f, 30.0f, msText, "ms");
    b.fl ("dyn.release", "Release", 10.0f, 1000.0f, 1.0f, 0.4f, 300.0f, msText, "ms");
    b.fl ("dyn.knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 2.0f, dbText, "dB");
    b.fl ("dyn.makeup", "Makeup", -18.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.unit ("dyn.mix", "Dyn Mix", 1.0f);
    b.choice ("dyn.stage", "Dyn Stage", { "Limiter", "Clipper" }, 0);
    b.fl ("dyn.stageInput", "Stage Input", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl ("dyn.ceiling", "Ceiling", -24.0f, 0.0f, 0.1f, 1.0f, -0.3f, dbText, "dB");
    b.unit ("dyn.clipSoft", "Clip Softness", 0.35f);
    b.fl ("dyn.limRelease", "Limiter Release", 10.0f, 1000.0f, 1.0f, 0.4f, 100.0f, msText, "ms");
    b.sw ("dyn.autoGain", "Auto Gain", false);
    b.sw ("dyn.autoRelease", "Auto Release", true);

    // Delay
    b.fl ("dly.time", "Delay Time", 1.0f, 4000.0f, 1.0f, 0.35f, 375.0f, msText, "ms");
    // Default index 10 is "1/8".
    b.choice ("dly.division", "Delay Division", divisionTexts, 10);
    b.fl ("dly.feedback", "Feedback", 0.0f, 0.95f, 0.01f, 1.0f, 0.3f, unitText);
    b.unit ("dly.mix", "Delay Mix", 0.0f);
    b.fl ("dly.highCut", "Delay High Cut", 500.0f, 20000.0f, 1.0f, 0.3f, 8000.0f, hzText, "Hz");
    b.fl ("dly.lowCut", "Delay Low Cut", 20.0f, 2000.0f, 1.0f, 0.3f, 120.0f, hzText, "Hz");
    b.unit ("dly.duck", "Duck", 0.0f);
    b.fl ("dly.width", "Delay Width", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("dly.offset", "Stereo Offset", -50.0f, 50.0f, 0.5f, 1.0f, 0.0f, offsetMsText, "ms");
    b.unit ("dly.diffusion", "Diffusion", 0.0f);
    b.sw ("dly.sync", "Delay Sync", true);
    b.sw ("dly.pingPong", "Ping-Pong", false);

    // Reverb
    b.choice ("rev.type", "Reverb Type", { "Plate", "Room", "Hall" }, 0);
    b.fl ("rev.color", "Reverb Color", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, nullptr);
    b.fl ("rev.diffuse", "Reverb Diffuse", 0.0f, 2.0f, 0.01f, 1.0f, 1.0f, nullptr);
    b.unit ("rev.size", "Reverb Size", 0.5f);
    b.unit ("rev.decay", "Reverb Decay", 0.5f);
    b.unit ("rev.damping", "Reverb Damping", 0.5f);
    b.unit ("rev.width", "Reverb Width", 1.0f);
    b.unit ("rev.mix", "Reverb Mix", 0.0f);
    // With skew 0.5, the pre-delay at the halfway point is 250 × 0.25 = 62.5 ms.
    b.fl ("rev.preDelay", "Pre-Delay", 0.0f, 250.0f, 1.0f, 0.5f, 0.0f, plusMsText, "ms");
    b.fl ("rev.lowCut", "Reverb Low Cut", 20.0f, 2000.0f, 1.0f, 0.3f, 20.0f, hzText, "Hz");
    b.fl ("rev.highCut", "Reverb High Cut", 500.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, hzText, "Hz");
    b.sw ("rev.freeze", "Freeze", false);
    b.sw ("rev.pdSync", "Pre-Delay Sync", false);
    {
        juce::StringArray pd;
        // Takes divisions 0 to 13, so the pre-delay choices stop at "1/4". Its default index 10 is
        // "1/8", the same entry the delay uses.
        for (int i = 0; i < 14; ++i)
            pd.add (divisionTexts[i]);
        b.choice ("rev.pdDiv", "Pre-Delay Division", pd, 10);
    }
    b.fl ("rev.mod", "Reverb Mod", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl ("rev.density", "Reverb Density", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.unit ("rev.shimmer", "Shimmer", 0.0f);

    return b.rows;
}
} // namespace

// The list is built on the first call; C++ guarantees a static local is initialised only once even
// if two threads call at the same time. Every later call returns the same vector.
const std::vector<Spec>& specs()
{
    static const std::vector<Spec> rows = build();
    return rows;
}

// A linear scan over the rows that returns the first matching position in registration order, or
// -1 for an unknown ID.
int indexOf (const juce::String& id)
{
    const auto& rows = specs();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;
    return -1;
}

// value is in the parameter's own units. It returns false and changes nothing when the ID is not
// registered.
bool setValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* param = apvts.getParameter (id);
    if (param == nullptr)
        return false;
    const auto& range = param->getNormalisableRange();
    // The jmin and jmax calls let the clamp work whichever way round start and end are. For
    // example, util.gain at 80 is clamped to 60 and sent as 1.0.
    param->setValueNotifyingHost (range.convertTo0to1 (
        juce::jlimit (juce::jmin (range.start, range.end), juce::jmax (range.start, range.end), value)));
    return true;
}

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& s : specs())
    {
        // Every parameter is registered with version hint 1.
        const juce::ParameterID pid { s.id, 1 };
        switch (s.kind)
        {
            case Kind::Switch:
                // A switch is on by default only when its stored default is above 0.5.
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, s.name, s.defaultValue > 0.5f));
                break;
            case Kind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, s.name, s.choices, (int) s.defaultValue));
                break;
            case Kind::Float:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (s.label);
                // A float row without a formatter gets no string function, so JUCE's default text
                // is used.
                if (s.text != nullptr)
                {
                    // The lambda captures a copy of the formatter rather than a reference to the
                    // loop's row.
                    const auto text = s.text;
                    attributes = attributes.withStringFromValueFunction ([text] (float v, int n) { return text (v, n); });
                }
                // The last range argument (false) turns off symmetric skew, so skew acts from the
                // range start.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, s.name, juce::NormalisableRange<float> (s.start, s.end, s.interval, s.skew, false),
                    s.defaultValue, attributes));
                break;
            }
        }
    }
    return layout;
}
} // namespace ParameterLayout
