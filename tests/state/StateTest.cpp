/*
 * Tests the processor's host state blob and the migration of older state trees. StatePersistence
 * covers the full round trip, the byte layout of the blob, rejection of malformed or foreign
 * blobs, the lenient cases that are still accepted, editor size clamping, defaults for missing
 * pieces, and non-numeric values. StateMigration runs KelvoState::migrate and its single steps
 * directly on ValueTrees: the old delay-division remap, the old EQ band conversion, gating on the
 * schema number, the upgrade through the host path, macro index clamping, and
 * readParam/writeParam.
 */
#include "macros_presets/MacroMap.h"
#include "processor/state/KelvoState.h"
#include "state/StateTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace StateTestUtil;

namespace
{
// The explicit length lets a test write a header whose stored length disagrees with the text that
// follows.
juce::MemoryBlock wrap (const juce::String& text, int storedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (storedLength);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wrap (const juce::String& text)
{
    return wrap (text, (int) text.getNumBytesAsUTF8());
}

// A processor whose every part of the state differs from a fresh one.
void makeDistinct (KelvoAudioProcessor& p)
{
    scatterAll (p);
    // This order reads back as routeText "205134" after a round trip.
    const int order[6] = { 2, 0, 5, 1, 3, 4 };
    p.setRoute (order);
    p.setEditorSize (1700, 1100);
    p.apvts.state.setProperty ("presetName", "Round Trip", nullptr);
    p.addMacroMapping (2, "rev.mix");
    p.setMacroMappingAmount (2, 0, -0.3f);
    p.renameMacro (2, "wash");
}
} // namespace

// Solo index and delta are set on the target before loading. Since the blob does not carry them,
// they must survive, while everything else comes from the source.
TEST (StatePersistence, RoundTripReproducesEverythingButTheListeningAids)
{
    KelvoAudioProcessor source;
    makeDistinct (source);
    const auto blob = blobOf (source);

    KelvoAudioProcessor restored;
    restored.setSoloIndex (2);
    restored.setDelta (true);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (values (restored), values (source));
    EXPECT_EQ (restored.routeWord(), source.routeWord());
    EXPECT_EQ (restored.routeText(), "205134");
    EXPECT_EQ (restored.editorWidth(), 1700);
    EXPECT_EQ (restored.editorHeight(), 1100);
    EXPECT_EQ (restored.apvts.state.getProperty ("presetName").toString(), "Round Trip");
    EXPECT_TRUE (restored.apvts.state.getChildWithName ("MACROS")
                     .isEquivalentTo (source.apvts.state.getChildWithName ("MACROS")));
    EXPECT_EQ (restored.macroName (2), "WASH");
    EXPECT_EQ (restored.macroEngine().current().count, source.macroEngine().current().count);
    EXPECT_EQ (restored.soloIndex(), 2);
    EXPECT_TRUE (restored.deltaEnabled());

    // The restored processor saves exactly what it was given.
    const auto again = blobOf (restored);
    // Loading and saving again must give the original blob byte for byte.
    EXPECT_EQ (again, blob);
}

TEST (StatePersistence, WrapperLayoutAndRepeatableBytes)
{
    KelvoAudioProcessor p;
    makeDistinct (p);
    const auto a = blobOf (p);
    // Two saves in a row must give identical bytes.
    const auto b = blobOf (p);
    EXPECT_EQ (a, b);

    const auto* bytes = static_cast<const unsigned char*> (a.getData());
    ASSERT_GT (a.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length is read little-endian from bytes 4 to 7. The total size is n + 9: 8 header bytes,
    // n text bytes and one zero byte.
    const auto n = (size_t) bytes[4] | (size_t) bytes[5] << 8 | (size_t) bytes[6] << 16 | (size_t) bytes[7] << 24;
    EXPECT_EQ (n + 9, a.getSize());
    EXPECT_EQ (bytes[8 + n], 0);

    const juce::String text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The blob's XML has no line breaks, unlike preset files, which use CR LF.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KELVO");
    EXPECT_EQ (xml->getStringAttribute ("moduleRoute"), "205134");
    EXPECT_EQ (xml->getIntAttribute ("dlyDivV"), 2);
    EXPECT_EQ (xml->getIntAttribute ("stateSchema"), 2);
    EXPECT_EQ (xml->getIntAttribute ("uiW"), 1700);
    EXPECT_EQ (xml->getIntAttribute ("uiH"), 1100);
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        EXPECT_TRUE (child->hasAttribute ("id") && child->hasAttribute ("value"));
        ++params;
    }
    // Exactly one PARAM child per parameter, each with an id and a value.
    EXPECT_EQ (params, p.getParameters().size());
    EXPECT_NE (xml->getChildByName ("MACROS"), nullptr);

    // Saving never changes the live tree.
    EXPECT_FALSE (p.apvts.state.hasProperty ("stateSchema"));
}

// Each bad blob is loaded into a processor made distinct and given a 1400x900 editor size. The
// snapshot, editor width and macro engine count must all stay the same, so a rejected blob changes
// nothing at all.
TEST (StatePersistence, MalformedOrForeignBlobsLeaveTheLiveStateAlone)
{
    KelvoAudioProcessor donor;
    set (donor, "util.gain", 7.0f);
    const auto good = blobOf (donor);
    const juce::String goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    juce::MemoryBlock wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // Keeping half the bytes leaves the stored length larger than the data, and the text is cut
    // mid-document.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);  // stored length now exceeds the data
    juce::MemoryBlock headerOnly (good.getData(), 8);

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "header only", headerOnly },
        { "wrong magic", wrongMagic },
        { "zero length", wrap (goodText, 0) },
        { "negative length", wrap (goodText, -5) },
        { "truncated mid-text", truncated },
        { "not XML", wrap ("this is not a saved state") },
        { "foreign root", wrap (goodText.replace ("<KELVO", "<OTHER").replace ("</KELVO>", "</OTHER>")) },
        { "root name only begins the same", wrap ("<KELVOX uiW=\"1500\"/>") },
    };

    for (const auto& c : cases)
    {
        KelvoAudioProcessor p;
        makeDistinct (p);
        p.setEditorSize (1400, 900);
        const auto before = snapshotText (p);
        const int tableBefore = p.macroEngine().current().count;
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (snapshotText (p), before) << c.name;
        EXPECT_EQ (p.editorWidth(), 1400) << c.name;
        EXPECT_EQ (p.macroEngine().current().count, tableBefore) << c.name;
    }
}

// Two blobs are still accepted. One has a lower-case root. The other has a stored length 1000
// bytes beyond the data, and only the bytes present are read.
TEST (StatePersistence, AcceptsRootInOtherCaseAndLengthBeyondTheData)
{
    KelvoAudioProcessor donor;
    set (donor, "util.gain", 7.0f);
    const auto good = blobOf (donor);
    const juce::String goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    const juce::MemoryBlock accepted[] = {
        wrap (goodText.replace ("<KELVO", "<kelvo").replace ("</KELVO>", "</kelvo>")),
        wrap (goodText, (int) goodText.getNumBytesAsUTF8() + 1000),  // only the bytes present are read
    };
    for (const auto& blob : accepted)
    {
        KelvoAudioProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (raw (p, "util.gain"), 7.0f);
        EXPECT_EQ (p.apvts.state.getType().toString(), "KELVO");  // the next save writes the usual root
    }
}

TEST (StatePersistence, EditorSizeIsClamped)
{
    // Width is clamped to 1000..3200 and height to 744..2000. Missing attributes give 1280x864,
    // not the 1234x888 set before loading. Text that yields no number ends at the lower bound
    // ("wide" gives 1000), 1e300 clamps to 2000, and oversized integers clamp to whichever end
    // their sign points to.
    const struct
    {
        const char* attributes;
        int w, h;
    } cases[] = {
        { "uiW=\"900\" uiH=\"5000\"", 1000, 2000 },
        { "uiW=\"5000\" uiH=\"100\"", 3200, 744 },
        { "uiW=\"1500\" uiH=\"1000\"", 1500, 1000 },
        { "", 1280, 864 },
        { "uiW=\"wide\" uiH=\"1e300\"", 1000, 2000 },
        { "uiW=\"99999999999999999999\" uiH=\"-99999999999999999999\"", 3200, 744 },
    };
    for (const auto& c : cases)
    {
        KelvoAudioProcessor p;
        p.setEditorSize (1234, 888);
        const auto blob = wrap (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><KELVO ") + c.attributes + "/>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.editorWidth(), c.w) << c.attributes;
        EXPECT_EQ (p.editorHeight(), c.h) << c.attributes;
    }
}

TEST (StatePersistence, MissingPiecesTakeTheirDefaults)
{
    // Only one parameter and nothing else: the route falls back, the factory macro arrives, and
    // parameters without a record keep their current values.
    KelvoAudioProcessor p;
    set (p, "sat.drive", 0.6f);
    const int order[6] = { 0, 1, 2, 3, 4, 5 };
    p.setRoute (order);
    // Removing all children drops every PARAM record and the MACROS node, and the route property
    // is removed too. Only util.gain is then written back.
    auto tree = p.stampedState();
    tree.removeAllChildren (nullptr);
    tree.removeProperty ("moduleRoute", nullptr);
    KelvoState::writeParam (tree, "util.gain", -4.0f);
    const auto blob = KelvoState::blobFromTree (tree);

    KelvoAudioProcessor q;
    set (q, "sat.drive", 0.25f);
    q.setRoute (order);
    q.setStateInformation (blob.getData(), (int) blob.getSize());
    // The one recorded value loads. sat.drive keeps the 0.25 that q held, the route takes the
    // default, and the default ENERGY macro with its six legs appears.
    EXPECT_FLOAT_EQ (raw (q, "util.gain"), -4.0f);
    EXPECT_FLOAT_EQ (raw (q, "sat.drive"), 0.25f);
    EXPECT_EQ (q.routeWord(), KelvoAudioProcessor::defaultRoute);
    EXPECT_EQ (q.macroName (0), "ENERGY");
    EXPECT_EQ (q.macroEngine().current().count, 6);
}

TEST (StatePersistence, ValuesThatAreNotNumbersLoadAsDefaults)
{
    KelvoAudioProcessor donor;
    auto tree = donor.stampedState();
    KelvoState::writeParam (tree, "util.gain", 5.0f);
    auto xmlText = xmlOf (tree);
    // Replace three values by text a float cannot hold.
    auto xml = juce::parseXML (xmlText);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "util.gain")
            child->setAttribute ("value", "nan");
        if (id == "sat.drive")
            child->setAttribute ("value", "1e39");
        if (id == "dyn.threshold")
            child->setAttribute ("value", "-inf");
    }
    juce::MemoryBlock blob;
    // Packed with JUCE's standard XML-to-binary helper, so this blob takes the same loading path
    // as the processor's own saves.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    KelvoAudioProcessor p;
    set (p, "util.gain", 3.0f);
    set (p, "sat.drive", 0.5f);
    set (p, "dyn.threshold", -30.0f);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    // Each of the three reads 0 after loading instead of the value set just before, and every
    // parameter stays finite.
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "dyn.threshold"), 0.0f);
    for (const auto& [id, v] : values (p))
        EXPECT_TRUE (std::isfinite (v)) << id;
}

//==============================================================================
namespace
{
juce::ValueTree legacyTree()
{
    juce::ValueTree t ("KELVO");  // no stateSchema, no dlyDivV: the oldest format
    return t;
}

// Returns the first PARAM child with this id, or an invalid tree when there is none.
juce::ValueTree paramChild (const juce::ValueTree& t, const juce::String& id)
{
    for (const auto& c : t)
        if (c.hasType ("PARAM") && c.getProperty ("id").toString() == id)
            return c;
    return {};
}
} // namespace

// Old values 0 to 8 map onto the new list as 1, 4, 7, 9, 10, 12, 13, 15 and 16. Fractions round to
// the nearest old value: 2.6 becomes 3 and gives 9, and 0.4 becomes 0 and gives 1. Negative, too
// large or nan values give 10, the same as old value 4.
TEST (StateMigration, LegacyDelayDivisionsMapOntoTheSameNoteLengths)
{
    const struct
    {
        const char* value;  // as written in an old file
        float expected;
    } cases[] = {
        { "0", 1 }, { "1", 4 }, { "2", 7 }, { "3", 9 }, { "4", 10 }, { "5", 12 }, { "6", 13 }, { "7", 15 },
        { "8", 16 }, { "9", 10 }, { "-1", 10 }, { "2.6", 9 }, { "0.4", 1 }, { "nan", 10 }, { "17", 10 },
    };
    for (const auto& c : cases)
    {
        auto t = legacyTree();
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", "dly.division", nullptr).setProperty ("value", c.value, nullptr);
        t.appendChild (child, nullptr);
        KelvoState::migrate (t);
        EXPECT_FLOAT_EQ (KelvoState::readParam (t, "dly.division", -1.0f), c.expected) << c.value;
        // Migration does not stamp dlyDivV itself; the next save adds it.
        EXPECT_FALSE (t.hasProperty ("dlyDivV"));  // the next save stamps it
    }

    // Current division lists are left alone, and a tree without the parameter gains none.
    auto current = legacyTree();
    current.setProperty ("dlyDivV", 2, nullptr);
    KelvoState::writeParam (current, "dly.division", 4.0f);
    KelvoState::migrate (current);
    EXPECT_FLOAT_EQ (KelvoState::readParam (current, "dly.division", -1.0f), 4.0f);

    auto without = legacyTree();
    KelvoState::migrateLegacyDelayDivision (without);
    EXPECT_FALSE (paramChild (without, "dly.division").isValid());
}

// Bands that were off, including bands with no records, become active and flat: gain and dynamic
// range go to 0. A band 7 that was off also moves to 20000. Band 0, which was on near the bottom,
// moves from 20.2 to 21, and band 6, which was on, keeps its gain.
TEST (StateMigration, OldEqBandsKeepTheirSound)
{
    auto t = legacyTree();
    // band 3 off with a boost and a dynamic range: must become a flat, active band
    KelvoState::writeParam (t, "eq.band3.active", 0.0f);
    KelvoState::writeParam (t, "eq.band3.gain", 6.0f);
    KelvoState::writeParam (t, "eq.band3.dynRange", -9.0f);
    // band 0 on at the very bottom: must stay an audible cut
    KelvoState::writeParam (t, "eq.band0.active", 1.0f);
    KelvoState::writeParam (t, "eq.band0.freq", 20.2f);
    // band 7 off at 8 kHz: must become an inaudible cut at the top
    KelvoState::writeParam (t, "eq.band7.active", 0.0f);
    KelvoState::writeParam (t, "eq.band7.freq", 8000.0f);
    // band 6 on: untouched
    KelvoState::writeParam (t, "eq.band6.active", 1.0f);
    KelvoState::writeParam (t, "eq.band6.gain", 4.0f);
    // band 1 and band 2 have no records at all (off by default): they gain flat, active records

    KelvoState::migrate (t);
    // Migration stamps schema 2 on the tree.
    EXPECT_EQ ((int) t.getProperty ("stateSchema"), 2);

    const struct
    {
        const char* id;
        float expected;
    } after[] = {
        { "eq.band3.active", 1 }, { "eq.band3.gain", 0 },     { "eq.band3.dynRange", 0 }, { "eq.band0.active", 1 },
        { "eq.band0.freq", 21 },  { "eq.band7.active", 1 },   { "eq.band7.freq", 20000 }, { "eq.band6.active", 1 },
        { "eq.band6.gain", 4 },   { "eq.band1.gain", 0 },     { "eq.band1.active", 1 },   { "eq.band2.dynRange", 0 },
        { "eq.band4.active", 1 }, { "eq.band5.dynRange", 0 },
    };
    for (const auto& a : after)
        EXPECT_FLOAT_EQ (KelvoState::readParam (t, a.id, -999.0f), a.expected) << a.id;
    // Shelves gain no dynamic-range record and cuts gain no gain record.
    EXPECT_FALSE (paramChild (t, "eq.band1.dynRange").isValid());  // shelves have no dynamic range
    EXPECT_FALSE (paramChild (t, "eq.band0.gain").isValid());      // cuts have no gain

    // Edge cuts that were on: exactly at the edge they move inside; elsewhere, or with no
    // frequency record, they stay.
    const struct
    {
        int band;
        const char* freq;  // nullptr: no record
        float expected;    // -1: still no record
    } cuts[] = {
        { 0, "20", 21 }, { 0, "20.49", 21 }, { 0, "20.5", 20.5f }, { 0, "35", 35 }, { 0, nullptr, -1 },
        { 7, "20000", 19999 }, { 7, "19999.6", 19999 }, { 7, "19000", 19000 }, { 7, nullptr, -1 },
    };
    for (const auto& c : cuts)
    {
        auto tree = legacyTree();
        const juce::String prefix = "eq.band" + juce::String (c.band) + ".";
        KelvoState::writeParam (tree, prefix + "active", 1.0f);
        if (c.freq != nullptr)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", prefix + "freq", nullptr).setProperty ("value", c.freq, nullptr);
            tree.appendChild (child, nullptr);
        }
        KelvoState::migrate1to2 (tree);
        EXPECT_FLOAT_EQ (KelvoState::readParam (tree, prefix + "freq", -1.0f), c.expected) << c.band << " " << (c.freq ? c.freq : "none");
    }
}

// A schema that is absent, 1 or 0 runs the upgrade, which zeroes band 3's gain. A schema of 2 or 7
// does not. Every case still ends stamped with 2, even when the stored value was 7.
TEST (StateMigration, SchemaNumberDecidesWhichStepsRun)
{
    const struct
    {
        const char* schema;  // nullptr: absent
        bool upgraded;
    } cases[] = { { nullptr, true }, { "1", true }, { "0", true }, { "2", false }, { "7", false } };
    for (const auto& c : cases)
    {
        auto t = legacyTree();
        if (c.schema != nullptr)
            t.setProperty ("stateSchema", c.schema, nullptr);
        KelvoState::writeParam (t, "eq.band3.active", 0.0f);
        KelvoState::writeParam (t, "eq.band3.gain", 6.0f);
        KelvoState::migrate (t);
        EXPECT_FLOAT_EQ (KelvoState::readParam (t, "eq.band3.gain", -1.0f), c.upgraded ? 0.0f : 6.0f);
        EXPECT_EQ ((int) t.getProperty ("stateSchema"), 2);
    }

    juce::ValueTree invalid;
    // An invalid tree is a no-op and stays invalid.
    KelvoState::migrate (invalid);  // nothing to do, nothing to crash on
    EXPECT_FALSE (invalid.isValid());
    // The migration ladder has one step, for version 1.
    ASSERT_EQ (KelvoState::ladder().size(), 1u);
    EXPECT_EQ (KelvoState::ladder()[0].version, 1);
}

TEST (StateMigration, HostStateFromTheOldFormatLoadsUpgraded)
{
    KelvoAudioProcessor donor;
    // Removing both stamps makes a current save look like the oldest format before it goes through
    // the host path.
    auto tree = donor.stampedState();
    tree.removeProperty ("stateSchema", nullptr);
    tree.removeProperty ("dlyDivV", nullptr);
    KelvoState::writeParam (tree, "eq.band3.active", 0.0f);
    KelvoState::writeParam (tree, "eq.band3.gain", 6.0f);
    KelvoState::writeParam (tree, "eq.band0.active", 1.0f);
    KelvoState::writeParam (tree, "eq.band0.freq", 20.0f);
    KelvoState::writeParam (tree, "dly.division", 4.0f);
    const auto blob = KelvoState::blobFromTree (tree);

    KelvoAudioProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (raw (p, "eq.band3.active"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "eq.band3.gain"), 0.0f);
    // Band 0 at 20 moves to 21, and old division 4 becomes 10.
    EXPECT_FLOAT_EQ (raw (p, "eq.band0.freq"), 21.0f);
    EXPECT_FLOAT_EQ (raw (p, "dly.division"), 10.0f);
    // stampedState() reports dlyDivV as "2" after the upgraded load.
    EXPECT_EQ (p.stampedState().getProperty ("dlyDivV").toString(), "2");
}

// The stored macro indices become 3, 0, 1, 0 and 3. Large values clamp to 3, negative or
// non-numeric ones give 0, and 1.9 is truncated to 1.
TEST (StateMigration, MacroIndicesSettleIntoRangeAndStayEditable)
{
    auto t = legacyTree();
    auto macros = MacroMap::macroTree (t);
    const char* indices[] = { "7", "-2", "1.9", "banana", "99999999999999999999" };
    for (const char* m : indices)
    {
        juce::ValueTree leg ("MAP");
        leg.setProperty ("macro", m, nullptr).setProperty ("param", "util.gain", nullptr).setProperty ("amount", 1, nullptr);
        macros.appendChild (leg, nullptr);
    }
    KelvoState::migrate (t);
    const int expected[] = { 3, 0, 1, 0, 3 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (macros.getChild (i).getProperty ("macro").toString(), juce::String (expected[i])) << indices[i];

    // Loaded through the host path, the out-of-range leg can be found and removed.
    KelvoAudioProcessor donor;
    auto state = donor.stampedState();
    // Leg 0 of macro 0 is moved to index 9. After loading it appears as leg 0 of macro 3, where it
    // can be removed.
    auto leg = MacroMap::nthMappingFor (state.getChildWithName ("MACROS"), 0, 0);
    leg.setProperty ("macro", 9, nullptr);  // the dyn.threshold leg, now on "macro 10"
    const auto blob = KelvoState::blobFromTree (state);
    KelvoAudioProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getMacroMapping (3, 0).first, "dyn.threshold");
    p.removeMacroMapping (3, 0);
    EXPECT_EQ (p.getMacroMapping (3, 0).first, "");
    // Six default legs minus the removed one leaves 5.
    EXPECT_EQ (p.macroEngine().current().count, 5);
}

TEST (StateMigration, ReadAndWriteParam)
{
    juce::ValueTree t ("KELVO");
    // An absent record returns the supplied default.
    EXPECT_FLOAT_EQ (KelvoState::readParam (t, "util.gain", 2.5f), 2.5f);
    KelvoState::writeParam (t, "util.gain", -3.0f);
    // A second write updates the existing record in place, so the tree keeps one child.
    KelvoState::writeParam (t, "util.gain", -4.0f);  // second write updates, no duplicate
    EXPECT_EQ (t.getNumChildren(), 1);
    EXPECT_FLOAT_EQ (KelvoState::readParam (t, "util.gain", 0.0f), -4.0f);

    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", "util.width", nullptr);
    t.appendChild (noValue, nullptr);
    // A PARAM record with no value attribute also yields the default.
    EXPECT_FLOAT_EQ (KelvoState::readParam (t, "util.width", 77.0f), 77.0f);
}
