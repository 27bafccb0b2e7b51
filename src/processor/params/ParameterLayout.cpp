/*
 * Builds the plug-in's parameter table once, as an ordered list of Spec rows, and turns it into
 * the framework's parameter layout. build() appends rows through Builder's helpers in a fixed
 * sequence. specs() keeps the result in a function-local static that every other function here
 * reads. create() maps each row's kind to a bool, choice or float parameter, and indexOf() finds a
 * row's position by ID. setValue() works on the live state instead: it clamps a value in the
 * parameter's own units before normalising it.
 */
#include "processor/params/ParameterLayout.h"

#include "processor/params/ParamIds.h"
#include "processor/params/ValueText.h"

namespace ParameterLayout
{
// Index m names module m's trim row as "<nickname> Trim", so index 0 gives "HEAT Trim". build()
// reads ParamIds::numModules entries, so that count must stay at or below six.
const char* const moduleNicknames[6] = { "HEAT", "SCULPT", "SWEEP", "PRESS", "RELAY", "SPACE" };

namespace
{
using namespace ValueText;

// Note values run from shortest to longest, so 1/64D (3/128 of a whole note) sits between 1/32T
// and 1/32. Choice parameters store a position in this list: index 10 is "1/8". Inserting or
// reordering entries changes what every stored index means.
const juce::StringArray divisionTexts { "1/64T", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T",
                                        "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D" };

// Collects rows in call order. Each helper fills one Spec and appends it, so the call order in
// build() is the registration order.
struct Builder
{
    std::vector<Spec> rows;

    // A switch is a 0..1 range in steps of 1 with default 1 or 0. Skew, label and formatter keep
    // the Spec defaults.
    void sw (const char* id, const juce::String& name, bool on)
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Switch;
        s.start = 0.0f; s.end = 1.0f; s.interval = 1.0f; s.defaultValue = on ? 1.0f : 0.0f;
        rows.push_back (s);
    }

    // General float row. A skew below 1 gives the low end of the range more of the control's
    // travel. text may be null, which leaves the framework's own value text.
    void fl (const juce::String& id, const juce::String& name, float lo, float hi, float step, float skew,
             float def, Formatter text, const char* label = "")
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Float;
        s.start = lo; s.end = hi; s.interval = step; s.skew = skew; s.defaultValue = def;
        s.text = text; s.label = label;
        rows.push_back (s);
    }

    // Shorthand for a 0..1 knob in steps of 0.01, shown as a whole percentage; for example, a
    // stored 0.35 reads "35 %".
    void unit (const juce::String& id, const juce::String& name, float def)
    {
        fl (id, name, 0.0f, 1.0f, 0.01f, 1.0f, def, unitText);
    }

    // The range runs over item indices, so six items give 0..5 in steps of 1. def is an index into
    // items.
    void choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, int def)
    {
        Spec s;
        s.id = id; s.name = name; s.kind = Kind::Choice;
        s.start = 0.0f; s.end = (float) (items.size() - 1); s.interval = 1.0f; s.defaultValue = (float) def;
        s.choices = items;
        rows.push_back (s);
    }
};

// The call order below is the host order and the order indexOf() counts in. A row inserted before
// an existing one moves that row's index.
std::vector<Spec> build()
{
    Builder b;

    // Module switches
    b.sw (ParamIds::utilOn, "Utility", true);
    b.sw (ParamIds::satOn, "Saturation", true);
    b.sw (ParamIds::eqOn, "EQ", true);
    b.sw (ParamIds::fltOn, "Filter", true);
    b.sw (ParamIds::dynOn, "Dynamics", true);
    b.sw (ParamIds::dlyOn, "Delay", true);
    b.sw (ParamIds::revOn, "Reverb", true);

    // Utility
    b.fl (ParamIds::utilGain, "Gain", -60.0f, 60.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl (ParamIds::utilBalance, "Balance", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, balanceText);
    b.fl (ParamIds::utilWidth, "Width", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.sw (ParamIds::utilBassMono, "Bass Mono", false);
    // Skew 0.35 puts the middle of the control near 112 Hz rather than 275 Hz: 50 + 450 * 0.5^(1 /
    // 0.35) ≈ 50 + 450 * 0.138.
    b.fl (ParamIds::utilBassFreq, "Bass Mono Freq", 50.0f, 500.0f, 1.0f, 0.35f, 120.0f, hzText, "Hz");
    b.choice (ParamIds::utilChannel, "Channel", { "Stereo", "Mono", "Side", "Left", "Right", "Swap" }, 0);
    b.sw (ParamIds::utilInvertL, "Invert L", false);
    b.sw (ParamIds::utilInvertR, "Invert R", false);
    b.sw (ParamIds::utilDcBlock, "DC Block", false);
    b.sw (ParamIds::utilMute, "Mute", false);
    b.choice (ParamIds::utilPrePost, "Utility Position", { "Pre", "Post" }, 1);

    // Master
    b.unit (ParamIds::mainMix, "Master Mix", 1.0f);
    b.sw (ParamIds::mainBypass, "Bypass", false);

    // Trims, in module order
    for (int m = 0; m < ParamIds::numModules; ++m)
        b.fl (ParamIds::moduleTrim[m], juce::String (moduleNicknames[m]) + " Trim",
              -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");

    // Macros
    for (int i = 0; i < ParamIds::numMacros; ++i)
        b.unit (ParamIds::macro[i], "Macro " + juce::String (i + 1), 0.0f);

    // Saturation
    b.choice (ParamIds::satMode, "Sat Mode",
              { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" }, 0);
    b.fl (ParamIds::satDrive, "Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);
    b.fl (ParamIds::satColor, "Color", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, colourText);
    b.fl (ParamIds::satMix, "Sat Mix", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, unitText);

    // EQ bands
    const char* shortNames[8] = { "LC", "LS", "1", "2", "3", "4", "HS", "HC" };
    // Indexed by band like shortNames, so both arrays hold eight entries and numEqBands must be at
    // most eight. The two cut bands default to the ends of the 20..20000 Hz range.
    const float defaultFreq[8] = { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f };
    for (int band = 0; band < ParamIds::numEqBands; ++band)
    {
        const auto& id = ParamIds::eqBand[band];
        const juce::String name = juce::String ("EQ ") + shortNames[band];
        // Bands 2..5 are bells with gain, Q, dynamic threshold and range, giving seven rows each.
        // Bands 0 and 7 are cuts with a slope instead of gain, giving four rows. Bands 1 and 6 are
        // shelves with gain only, also four rows.
        const bool bell = band >= 2 && band <= 5;
        const bool cut = band == 0 || band == 7;

        // Skew 0.25 centres the frequency control near 1269 Hz: 20 + 19980 * 0.5^4 ≈ 1268.75.
        b.fl (id.freq, name + " Freq", 20.0f, 20000.0f, 1.0f, 0.25f, defaultFreq[band], hzText, "Hz");
        if (! cut)
            b.fl (id.gain, name + " Gain", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
        if (bell)
            b.fl (id.q, name + " Q", 0.1f, 18.0f, 0.01f, 0.35f, 1.0f, nullptr);
        // Cut bands take a slope choice whose default index 3 is "24 dB/oct".
        if (cut)
            b.choice (id.slope, name + " Slope",
                      { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }, 3);
        b.choice (id.chan, name + " Channel", { "Stereo", "Mid", "Side", "Left", "Right" }, 0);
        if (bell)
        {
            b.fl (id.dynThr, name + " Dyn Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -30.0f, dbText, "dB");
            b.fl (id.dynRange, name + " Dyn Range", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
        }
        // Every band ends with its own on switch, and all bands start switched off.
        b.sw (id.active, name + " On", false);
    }

    b.fl (ParamIds::mainInGain, "In Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl (ParamIds::mainOutGain, "Out Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");

    // Filter
    b.choice (ParamIds::fltMode, "Filter Mode", { "Clean", "DJ", "Ladder", "SVF", "MS-20", "SEM", "Comb" }, 0);
    // Steps are finer here (0.001). filterText shows THRU within ±0.02 of centre, LP on the
    // negative side and HP on the positive side.
    b.fl (ParamIds::fltKnob, "Filter", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, filterText);
    b.fl (ParamIds::fltReso, "Resonance", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);
    b.fl (ParamIds::fltDrive, "Filter Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, unitText);

    // Dynamics
    b.choice (ParamIds::dynMode, "Dyn Mode", { "Drum", "Glue", "Vocal", "Multi" }, 1);
    b.fl (ParamIds::dynThreshold, "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    // Skew 0.5 puts the control's middle at 1 + 19 * 0.25 = 5.75:1.
    b.fl (ParamIds::dynRatio, "Ratio", 1.0f, 20.0f, 0.1f, 0.5f, 4.0f, ratioText);
    b.choice (ParamIds::dynGlueRatio, "Glue Ratio", { "2:1", "4:1", "10:1" }, 1);
    b.unit (ParamIds::dynDepth, "Multi Depth", 0.0f);
    b.fl (ParamIds::dynMbLowHz, "Multi Low Split", 30.0f, 600.0f, 1.0f, 0.4f, 120.0f, hzText, "Hz");
    b.fl (ParamIds::dynMbHighHz, "Multi High Split", 600.0f, 12000.0f, 1.0f, 0.4f, 2500.0f, hzText, "Hz");
    b.fl (ParamIds::dynMbUpLow, "Multi Low Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynMbUpMid, "Multi Mid Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynMbUpHigh, "Multi High Up", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynMbDnLow, "Multi Low Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynMbDnMid, "Multi Mid Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynMbDnHigh, "Multi High Down", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dynAttack, "Attack", 0.1f, 100.0f, 0.1f, 0.35f, 30.0f, msText, "ms");
    b.fl (ParamIds::dynRelease, "Release", 10.0f, 1000.0f, 1.0f, 0.4f, 300.0f, msText, "ms");
    b.fl (ParamIds::dynKnee, "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 2.0f, dbText, "dB");
    b.fl (ParamIds::dynMakeup, "Makeup", -18.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.unit (ParamIds::dynMix, "Dyn Mix", 1.0f);
    b.choice (ParamIds::dynStage, "Dyn Stage", { "Limiter", "Clipper" }, 0);
    b.fl (ParamIds::dynStageInput, "Stage Input", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, "dB");
    b.fl (ParamIds::dynCeiling, "Ceiling", -24.0f, 0.0f, 0.1f, 1.0f, -0.3f, dbText, "dB");
    b.unit (ParamIds::dynClipSoft, "Clip Softness", 0.35f);
    b.fl (ParamIds::dynLimRelease, "Limiter Release", 10.0f, 1000.0f, 1.0f, 0.4f, 100.0f, msText, "ms");
    b.sw (ParamIds::dynAutoGain, "Auto Gain", false);
    b.sw (ParamIds::dynAutoRelease, "Auto Release", true);

    // Delay
    b.fl (ParamIds::dlyTime, "Delay Time", 1.0f, 4000.0f, 1.0f, 0.35f, 375.0f, msText, "ms");
    // Default index 10 of divisionTexts is "1/8".
    b.choice (ParamIds::dlyDivision, "Delay Division", divisionTexts, 10);
    b.fl (ParamIds::dlyFeedback, "Feedback", 0.0f, 0.95f, 0.01f, 1.0f, 0.3f, unitText);
    b.unit (ParamIds::dlyMix, "Delay Mix", 0.0f);
    b.fl (ParamIds::dlyHighCut, "Delay High Cut", 500.0f, 20000.0f, 1.0f, 0.3f, 8000.0f, hzText, "Hz");
    b.fl (ParamIds::dlyLowCut, "Delay Low Cut", 20.0f, 2000.0f, 1.0f, 0.3f, 120.0f, hzText, "Hz");
    b.unit (ParamIds::dlyDuck, "Duck", 0.0f);
    b.fl (ParamIds::dlyWidth, "Delay Width", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::dlyOffset, "Stereo Offset", -50.0f, 50.0f, 0.5f, 1.0f, 0.0f, offsetMsText, "ms");
    b.unit (ParamIds::dlyDiffusion, "Diffusion", 0.0f);
    b.sw (ParamIds::dlySync, "Delay Sync", true);
    b.sw (ParamIds::dlyPingPong, "Ping-Pong", false);

    // Reverb
    b.choice (ParamIds::revType, "Reverb Type", { "Plate", "Room", "Hall" }, 0);
    b.fl (ParamIds::revColor, "Reverb Color", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, nullptr);
    b.fl (ParamIds::revDiffuse, "Reverb Diffuse", 0.0f, 2.0f, 0.01f, 1.0f, 1.0f, nullptr);
    b.unit (ParamIds::revSize, "Reverb Size", 0.5f);
    b.unit (ParamIds::revDecay, "Reverb Decay", 0.5f);
    b.unit (ParamIds::revDamping, "Reverb Damping", 0.5f);
    b.unit (ParamIds::revWidth, "Reverb Width", 1.0f);
    b.unit (ParamIds::revMix, "Reverb Mix", 0.0f);
    b.fl (ParamIds::revPreDelay, "Pre-Delay", 0.0f, 250.0f, 1.0f, 0.5f, 0.0f, plusMsText, "ms");
    b.fl (ParamIds::revLowCut, "Reverb Low Cut", 20.0f, 2000.0f, 1.0f, 0.3f, 20.0f, hzText, "Hz");
    b.fl (ParamIds::revHighCut, "Reverb High Cut", 500.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, hzText, "Hz");
    b.sw (ParamIds::revFreeze, "Freeze", false);
    b.sw (ParamIds::revPdSync, "Pre-Delay Sync", false);
    {
        // Pre-delay offers only the first 14 divisions, "1/64T" through "1/4". Its default index
        // 10 is "1/8", the same text as the delay default.
        juce::StringArray pd;
        for (int i = 0; i < 14; ++i)
            pd.add (divisionTexts[i]);
        b.choice (ParamIds::revPdDiv, "Pre-Delay Division", pd, 10);
    }
    b.fl (ParamIds::revMod, "Reverb Mod", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.fl (ParamIds::revDensity, "Reverb Density", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, percentText, "%");
    b.unit (ParamIds::revShimmer, "Shimmer", 0.0f);

    return b.rows;
}
} // namespace

// The table is built on the first call only. The language initialises a function-local static once
// even when several threads arrive together, and the reference stays valid for the rest of the
// program.
const std::vector<Spec>& specs()
{
    static const std::vector<Spec> rows = build();
    return rows;
}

// Scans the rows in order until the first ID match and returns that registration position, or -1
// when no row has the ID.
int indexOf (const juce::String& id)
{
    const auto& rows = specs();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;
    return -1;
}

// Clamps between the smaller and larger range end, then lets the range apply its skew while
// normalising. For example, utilGain (-60..60 dB, skew 1) asked for 72 is clamped to 60 and sent
// as 1.0, while -30 becomes (-30 + 60) / 120 = 0.25.
bool setValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* param = apvts.getParameter (id);
    if (param == nullptr)
        return false;
    const auto& range = param->getNormalisableRange();
    param->setValueNotifyingHost (range.convertTo0to1 (
        juce::jlimit (juce::jmin (range.start, range.end), juce::jmax (range.start, range.end), value)));
    return true;
}

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& s : specs())
    {
        const juce::ParameterID pid { s.id, 1 };
        switch (s.kind)
        {
            case Kind::Switch:
                // Switch defaults are stored as 0 or 1, so anything above 0.5 means on.
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, s.name, s.defaultValue > 0.5f));
                break;
            case Kind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, s.name, s.choices, (int) s.defaultValue));
                break;
            case Kind::Float:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (s.label);
                if (s.text != nullptr)
                {
                    // The function pointer is copied into the lambda, so the attribute holds no
                    // reference to the Spec. The maximum length is passed through, though the
                    // ValueText formatters ignore it.
                    const auto text = s.text;
                    attributes = attributes.withStringFromValueFunction ([text] (float v, int n) { return text (v, n); });
                }
                // With symmetricSkew false, the skew runs from start to end rather than outward
                // from the middle, and interval snaps values to the row's step.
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
