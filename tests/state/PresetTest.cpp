/*
 * Tests the factory preset table and the folder-based preset store. The first group reads
 * KelvoPresets::all() and checks, for each entry, its name, value count and route. It also checks
 * that apply() sets exactly the listed values and resets every other parameter, how Init and Sweep
 * treat macros, lookup by index or name, and the KV_PRESET hook that runs when the plugin is
 * created. The second group uses a PresetFolder fixture, a temporary folder with a PresetManager
 * over it, to cover saving, name cleaning, overwriting, listing, loading, renaming, deleting,
 * rejecting bad files and failed saves. Each test builds its own processors; the only state shared
 * across tests is the environment variable, which is unset after use.
 */
#include "macros_presets/FactoryPresets.h"
#include "macros_presets/MacroMap.h"
#include "macros_presets/PresetManager.h"
#include "support/ProcessorHarness.h"
#include "processor/state/KelvoState.h"
#include "state/StateTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace StateTestUtil;

namespace
{
// Tolerance for a value after it went through its parameter's range (snapping, skew).
float tolerance (KelvoAudioProcessor& p, const juce::String& id)
{
    // The margin scales with the width of the range, so wide ranges get a wider one. For example,
    // a range from -24 to 24 has a span of 48 and a tolerance of 0.00048.
    const auto& r = param (p, id).getNormalisableRange();
    return 1.0e-5f * (r.end - r.start);
}
} // namespace

TEST (PresetFactory, TableMatchesTheMenu)
{
    // Names, number of values and processing order, written out by hand.
    const struct
    {
        const char* name;
        size_t values;
        int route[6];
    } expected[] = {
        { "Init", 0, { 5, 4, 1, 2, 0, 3 } },         { "Bus Glue", 41, { 5, 4, 1, 2, 0, 3 } },
        { "Drum Punch", 51, { 5, 4, 1, 2, 0, 3 } },  { "Vocal Air", 46, { 5, 4, 1, 2, 0, 3 } },
        { "Tight Low End", 45, { 5, 4, 1, 2, 0, 3 } }, { "Space Bus", 46, { 5, 4, 1, 2, 0, 3 } },
        { "Plate Vocal", 44, { 5, 4, 1, 2, 0, 3 } }, { "Multi Crush", 47, { 5, 4, 1, 2, 0, 3 } },
        { "Tape Bus", 42, { 5, 4, 1, 2, 0, 3 } },    { "Vocal Chain", 75, { 0, 3, 5, 4, 1, 2 } },
        { "Sweep", 36, { 5, 4, 1, 2, 0, 3 } },
    };
    // The rows below are compared by position, so the table's order is part of what is tested.
    const auto& all = KelvoPresets::all();
    ASSERT_EQ (all.size(), 11u);
    // Comparing addresses proves that repeated calls return the same table object and do not
    // rebuild it.
    EXPECT_EQ (&all, &KelvoPresets::all());  // built once
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].name, expected[i].name);
        EXPECT_EQ (all[i].params.size(), expected[i].values) << expected[i].name;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (all[i].route[(size_t) k], expected[i].route[k]) << expected[i].name;
        // Only entry 10, Sweep, carries its own macro name.
        EXPECT_EQ (all[i].macroName.has_value(), i == 10) << expected[i].name;
        // A set of the ids seen so far catches a parameter listed twice, because insert reports
        // false for a repeat.
        std::set<juce::String> ids;
        for (const auto& [id, v] : all[i].params)
            EXPECT_TRUE (ids.insert (id).second) << expected[i].name << " lists " << id << " twice";
    }
    // sweepChain() must be the Sweep entry's own value list and not a copy of it.
    EXPECT_EQ (&KelvoPresets::sweepChain(), &all[10].params);
    // Sweep carries nine macro legs, and the last one drives dyn.stageInput with an amount of 3.
    ASSERT_EQ (all[10].macroLegs.size(), 9u);
    EXPECT_EQ (all[10].macroLegs[8].param, "dyn.stageInput");
    EXPECT_FLOAT_EQ (all[10].macroLegs[8].amount, 3.0f);
}

// Each entry is applied to a fresh processor. Listed values must lie inside their parameter's
// range, and every unlisted parameter must read its default, so apply() resets what an entry
// leaves out instead of keeping earlier values.
TEST (PresetFactory, EveryEntryYieldsExactlyItsValues)
{
    for (const auto& entry : KelvoPresets::all())
    {
        KelvoAudioProcessor p;
        KelvoPresets::apply (p, p.apvts, entry);

        std::map<juce::String, float> listed;
        for (const auto& [id, v] : entry.params)
        {
            ASSERT_NE (p.apvts.getParameter (id), nullptr) << entry.name << ": " << id;
            const auto& r = param (p, id).getNormalisableRange();
            EXPECT_TRUE (v >= r.start && v <= r.end) << entry.name << ": " << id << " " << v << " is outside its range";
            listed[id] = v;
        }
        for (const auto& [id, value] : values (p))
        {
            const auto it = listed.find (id);
            // The expected value is the listed one when the entry names the parameter, and
            // otherwise the parameter's default.
            const float want = it != listed.end() ? it->second : defaultOf (p, id);
            EXPECT_NEAR (value, want, tolerance (p, id)) << entry.name << ": " << id;
        }
        // The route is copied into a plain int[6] so it can be packed by routeOf and compared with
        // the processor's route word.
        int route[6];
        std::copy (entry.route.begin(), entry.route.end(), route);
        EXPECT_EQ (p.routeWord(), routeOf (route)) << entry.name;
    }
}

// The entry numbers index KelvoPresets::all(), so 9 is Vocal Chain and 10 is Sweep in the table of
// the first test.
TEST (PresetFactory, SpotValuesHeardAsListed)
{
    // A few values per entry, typed independently of the table.
    const struct
    {
        int entry;
        const char* id;
        float value;
    } cases[] = {
        { 1, "dyn.glueRatio", 0 },    { 1, "flt.knob", -0.062f },    { 1, "rev.density", 120 },
        { 2, "dyn.ratio", 4.5f },     { 2, "eq.band7.slope", 1 },    { 2, "dyn.clipSoft", 0.3f },
        { 3, "eq.band5.dynRange", -6.5f }, { 3, "dly.offset", 6 },   { 3, "eq.band6.chan", 1 },
        { 4, "eq.band0.slope", 4 },   { 4, "rev.width", 0.6f },      { 4, "dly.width", 0 },
        { 5, "rev.shimmer", 0.08f },  { 5, "rev.mod", 130 },         { 5, "dly.feedback", 0.42f },
        { 6, "dyn.limRelease", 90 },  { 6, "eq.band5.q", 3.5f },     { 6, "dly.division", 9 },
        { 7, "dyn.mode", 3 },         { 7, "dyn.mbDnHigh", 130 },    { 7, "dyn.ceiling", -0.5f },
        { 8, "eq.band1.freq", 80 },   { 8, "sat.drive", 0.42f },     { 8, "dly.diffusion", 0.35f },
        { 9, "util.bassFreq", 305 },  { 9, "dyn.threshold", -26.6f }, { 9, "rev.lowCut", 547 },
        { 9, "dyn.stageInput", 6.1f }, { 9, "eq.band2.q", 0.54f },   { 9, "util.prePost", 1 },
        { 10, "flt.mode", 1 },        { 10, "flt.drive", 0.04f },    { 10, "dly.offset", 12 },
        { 10, "dyn.threshold", 0 },   { 10, "rev.mix", 0 },
    };
    for (const auto& c : cases)
    {
        KelvoAudioProcessor p;
        KelvoPresets::apply (p, p.apvts, KelvoPresets::all()[(size_t) c.entry]);
        // raw() reads the plain value, so the listed numbers compare directly after the
        // parameter's own snapping.
        EXPECT_NEAR (raw (p, c.id), c.value, tolerance (p, c.id)) << c.entry << " " << c.id;
    }
}

// Every value is moved off its default, one leg is added to macro 1 and renamed, and the route is
// set to identity order. Init must then restore exact defaults (EXPECT_EQ, not a tolerance) and
// the default route, and leave the macro tree untouched.
TEST (PresetFactory, InitResetsValuesButKeepsTheMacros)
{
    KelvoAudioProcessor p;
    scatterAll (p);
    p.addMacroMapping (1, "rev.mix");
    p.renameMacro (1, "wet");
    p.setRouteWord (routeOf ({ 0, 1, 2, 3, 4, 5 }));
    const auto macrosBefore = xmlOf (p.macroTree());

    KelvoPresets::apply (p, p.apvts, KelvoPresets::all()[0]);
    for (const auto& [id, value] : values (p))
        EXPECT_EQ (value, defaultOf (p, id)) << id;
    EXPECT_EQ (p.routeWord(), KelvoAudioProcessor::defaultRoute);
    EXPECT_EQ (xmlOf (p.macroTree()), macrosBefore);
    // The engine count of 7 is the six default legs plus the rev.mix leg added above.
    EXPECT_EQ (p.macroEngine().current().count, 7);
}

// Legs are added on macros 1, 0 and 3. Sweep must rename macro 0 and replace its legs, including
// the added util.width leg, while macros 1 and 3 keep theirs. Macro names read back in upper case,
// so "wet" reads "WET".
TEST (PresetFactory, SweepReplacesOnlyMacroOne)
{
    KelvoAudioProcessor p;  // ENERGY: six legs on macro 1
    ASSERT_TRUE (p.addMacroMapping (1, "rev.mix"));
    ASSERT_TRUE (p.addMacroMapping (0, "util.width"));
    ASSERT_TRUE (p.addMacroMapping (3, "dly.mix"));
    p.renameMacro (1, "wet");

    KelvoPresets::apply (p, p.apvts, KelvoPresets::all()[10]);
    EXPECT_EQ (p.macroName (0), "SWEEP");
    EXPECT_EQ (p.macroName (1), "WET");
    // The expected order of Sweep's legs on macro 0; slot 9 must be empty.
    const char* sweepLegs[] = { "rev.size", "rev.decay", "rev.mix", "dly.mix", "dly.feedback",
                                "dly.diffusion", "flt.knob", "sat.drive", "dyn.stageInput" };
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ (p.getMacroMapping (0, n).first, sweepLegs[n]);
    EXPECT_EQ (p.getMacroMapping (0, 9).first, "");
    // Slot 6 is the flt.knob leg, whose amount is 0.85.
    EXPECT_FLOAT_EQ (p.getMacroMapping (0, 6).second, 0.85f);
    EXPECT_EQ (p.getMacroMapping (1, 0).first, "rev.mix");
    EXPECT_EQ (p.getMacroMapping (3, 0).first, "dly.mix");
    // Eleven legs remain: nine from Sweep, plus rev.mix on macro 1 and dly.mix on macro 3.
    EXPECT_EQ (p.macroEngine().current().count, 11);
    EXPECT_FLOAT_EQ (raw (p, "macro.1"), 0.0f);

    // With the other macros holding 18 legs, only six of the nine fit.
    KelvoAudioProcessor full;
    // Parameters are mapped to macros 1, 2 and 3 in turn until the whole tree holds 24 legs. Since
    // macro 0 already holds its six default legs, the other three end up holding 18.
    const auto ids = full.mappableParameterIds();
    for (int i = 0; MacroMap::legCount (full.macroTree()) < 24; ++i)
        full.addMacroMapping (1 + i % 3, ids[i]);
    // Sweep replaces macro 0's six legs, and with 18 legs elsewhere only six of its nine fit. The
    // list is cut in order after dly.diffusion, which is slot 5.
    KelvoPresets::apply (full, full.apvts, KelvoPresets::all()[10]);
    EXPECT_EQ (MacroMap::legCount (full.macroTree()), 24);
    EXPECT_EQ (full.getMacroMapping (0, 5).first, "dly.diffusion");
    EXPECT_EQ (full.getMacroMapping (0, 6).first, "");
}

// A name matches whole and ignoring case, and digits select by index, with a leading zero allowed
// as in "03". A trailing space, a partial name, an index out of range and a very long digit string
// all give no match.
TEST (PresetFactory, FoundByIndexOrNameIgnoringCase)
{
    const struct
    {
        const char* text;
        const char* name;  // nullptr: no match
    } cases[] = {
        { "3", "Vocal Air" }, { "0", "Init" },    { "10", "Sweep" },   { "init", "Init" },
        { "TAPE BUS", "Tape Bus" }, { "vocal chain", "Vocal Chain" }, { "99", nullptr }, { "", nullptr },
        { "-1", nullptr },    { "3 ", nullptr },  { "Vocal", nullptr }, { "00000000000000000000003", nullptr },
        { "03", "Vocal Air" },
    };
    for (const auto& c : cases)
    {
        const auto* e = KelvoPresets::findByIndexOrName (c.text);
        if (c.name == nullptr)
            EXPECT_EQ (e, nullptr) << c.text;
        else
            EXPECT_TRUE (e != nullptr && e->name == c.name) << c.text;
    }
}

TEST (PresetFactory, DeveloperHookAppliesWhenThePluginIsCreated)
{
    // A snapshot of a processor created with no hook set is the reference for the unmatched case
    // below.
    const auto fresh = [] {
        KelvoAudioProcessor p;
        return snapshotText (p);
    }();

    const struct
    {
        const char* value;
        const char* id;
        float expected;
        int route[6];
    } cases[] = {
        { "3", "sat.mode", 4, { 5, 4, 1, 2, 0, 3 } },
        { "vocal CHAIN", "util.bassFreq", 305, { 0, 3, 5, 4, 1, 2 } },
        { "sweep", "flt.mode", 1, { 5, 4, 1, 2, 0, 3 } },
    };
    for (const auto& c : cases)
    {
        // The variable is unset right after creation, so only construction sees it and the next
        // case starts clean.
        setenv ("KV_PRESET", c.value, 1);
        const auto created = createPlugin();
        auto& p = *created;
        unsetenv ("KV_PRESET");
        EXPECT_NEAR (raw (p, c.id), c.expected, tolerance (p, c.id)) << c.value;
        EXPECT_EQ (p.routeWord(), routeOf (c.route)) << c.value;
        // The hook applies values and route but leaves no presetName property on the state.
        EXPECT_FALSE (p.apvts.state.hasProperty ("presetName")) << "the hook does not record a name";
    }

    setenv ("KV_PRESET", "sweep", 1);
    {
        const auto created = createPlugin();
        auto& p = *created;
        EXPECT_EQ (p.macroName (0), "SWEEP");
        // A fresh plugin holds only the six default legs on macro 0, so Sweep leaves exactly its
        // own nine.
        EXPECT_EQ (p.macroEngine().current().count, 9);
    }
    // "99" names no entry, so the created plugin must match the unhooked reference exactly.
    setenv ("KV_PRESET", "99", 1);
    {
        const auto created = createPlugin();
        auto& p = *created;
        EXPECT_EQ (snapshotText (p), fresh);
    }
    // Unsetting the variable at the end keeps it from reaching any later test.
    unsetenv ("KV_PRESET");
}

//==============================================================================
namespace
{
struct PresetFolder : ::testing::Test
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kelvane-presets-" + juce::String::toHexString (juce::Random().nextInt64()));
    juce::File folder = root.getChildFile ("Presets");
    KelvoAudioProcessor processor;
    PresetManager store { processor, folder };

    // The folder is created before every test body, and a failure stops that test.
    void SetUp() override { ASSERT_TRUE (store.createFolder()); }
    void TearDown() override { root.deleteRecursively(); }

    // Lists files and subfolders, not recursively, sorted with case taken into account. Upper case
    // therefore sorts first: "Warm Bus.xml" comes before "abc.xml".
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};
} // namespace

// A fresh store reports "Init". Saved names lose surrounding spaces and the characters / : ?
// ("a/b:c?" becomes "abc"). A name that ends up empty is rejected and leaves the current name as
// it was.
TEST_F (PresetFolder, SavedNamesAreTrimmedAndMadeLegal)
{
    EXPECT_EQ (store.currentName(), "Init");
    EXPECT_TRUE (store.saveUser ("  Warm Bus  "));
    EXPECT_TRUE (folder.getChildFile ("Warm Bus.xml").existsAsFile());
    EXPECT_EQ (store.currentName(), "Warm Bus");

    EXPECT_TRUE (store.saveUser ("a/b:c?"));
    EXPECT_TRUE (folder.getChildFile ("abc.xml").existsAsFile());
    EXPECT_EQ (store.currentName(), "abc");

    EXPECT_FALSE (store.saveUser ("   "));
    EXPECT_FALSE (store.saveUser ("/:"));
    EXPECT_EQ (store.currentName(), "abc");
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Warm Bus.xml", "abc.xml" }));

    // The file is the stamped state as indented XML with CR LF line ends.
    const auto text = folder.getChildFile ("abc.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM"));
    // abc.xml still records "Warm Bus", because the state is written before the current name
    // changes to the new one.
    EXPECT_TRUE (text.contains ("presetName=\"Warm Bus\"")) << "saved before the new name is taken";
}

// A second save under the same name replaces the file's contents, leaving one file that loads the
// later value, -5.
TEST_F (PresetFolder, OverwriteReplacesTheFileAndLeavesNothingElse)
{
    set (processor, "util.gain", 3.0f);
    ASSERT_TRUE (store.saveUser ("Same"));
    set (processor, "util.gain", -5.0f);
    ASSERT_TRUE (store.saveUser ("Same"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Same.xml" }));
    set (processor, "util.gain", 0.0f);
    ASSERT_TRUE (store.loadUser ("Same"));
    EXPECT_FLOAT_EQ (raw (processor, "util.gain"), -5.0f);
}

// userNames() ignores case when sorting. It skips a file that is not .xml and a subfolder whose
// name ends in .xml.
TEST_F (PresetFolder, ListIsSortedIgnoringCaseAndHoldsOnlyPresetFiles)
{
    for (const char* n : { "charlie", "Bravo", "alpha", "Delta" })
        ASSERT_TRUE (store.saveUser (n));
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("folder.xml").createDirectory();
    EXPECT_EQ (store.userNames(), juce::StringArray ({ "alpha", "Bravo", "charlie", "Delta" }));
}

// The reference is the same state passed through setStateInformation into a fresh processor.
// Loading the preset file into another processor, which first had a different gain and window
// size, must match it in values, route, macro tree and engine count.
TEST_F (PresetFolder, LoadRestoresWhatASavedStateRestores)
{
    scatterAll (processor);
    const int order[6] = { 3, 1, 4, 0, 5, 2 };
    processor.setRoute (order);
    processor.addMacroMapping (2, "rev.mix");
    processor.renameMacro (2, "wash");
    ASSERT_TRUE (store.saveUser ("Everything"));
    const auto blob = blobOf (processor);

    // Reference: the same state through the host path, into a fresh instance.
    KelvoAudioProcessor viaHost;
    viaHost.setStateInformation (blob.getData(), (int) blob.getSize());

    KelvoAudioProcessor other;
    PresetManager otherStore (other, folder);
    set (other, "util.gain", 9.0f);
    other.setEditorSize (2000, 1500);
    ASSERT_TRUE (otherStore.loadUser ("Everything"));
    EXPECT_EQ (values (other), values (viaHost));
    EXPECT_EQ (other.routeWord(), viaHost.routeWord());
    EXPECT_EQ (xmlOf (other.macroTree()), xmlOf (viaHost.macroTree()));
    EXPECT_EQ (other.macroEngine().current().count, viaHost.macroEngine().current().count);
    EXPECT_EQ (otherStore.currentName(), "Everything");
    // The one difference from the host path is that the editor size set before loading stays.
    EXPECT_EQ (other.editorWidth(), 2000) << "loading a preset keeps the window size";

    // The same file through the path tools use.
    KelvoAudioProcessor tool;
    // The static loadFile needs no manager and also records the preset name on the state.
    ASSERT_TRUE (PresetManager::loadFile (tool, folder.getChildFile ("Everything.xml")));
    EXPECT_EQ (values (tool), values (viaHost));
    EXPECT_EQ (tool.apvts.state.getProperty ("presetName").toString(), "Everything");
}

// Renames fail when the target name is taken, blank, or the same as the source after trimming ("
// One " becomes "One"), and when the source is missing. Failed renames leave both the list and the
// other file's contents unchanged.
TEST_F (PresetFolder, RenameRules)
{
    ASSERT_TRUE (store.saveUser ("One"));
    ASSERT_TRUE (store.saveUser ("Two"));  // current
    const auto twoText = folder.getChildFile ("Two.xml").loadFileAsString();

    EXPECT_FALSE (store.renameUser ("One", "Two"));  // taken
    EXPECT_FALSE (store.renameUser ("One", "  "));
    EXPECT_FALSE (store.renameUser ("One", " One "));
    EXPECT_FALSE (store.renameUser ("Missing", "Three"));
    EXPECT_EQ (store.userNames(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (folder.getChildFile ("Two.xml").loadFileAsString(), twoText);

    // A successful rename cleans the new name the same way saving does: "  Uno: First " becomes
    // "Uno First".
    EXPECT_TRUE (store.renameUser ("One", "  Uno: First "));
    EXPECT_EQ (store.userNames(), juce::StringArray ({ "Two", "Uno First" }));
    EXPECT_EQ (store.currentName(), "Two");  // renaming another preset leaves the name alone

    // Renaming the current preset moves the current name with it.
    EXPECT_TRUE (store.renameUser ("Two", "Deux"));
    EXPECT_EQ (store.currentName(), "Deux");
}

// Deleting another preset keeps the current name, deleting a missing one fails, and deleting the
// current one falls back to "Init". A folder named like a preset file is neither deleted nor
// counted as one.
TEST_F (PresetFolder, DeletingTheCurrentPresetFallsBackToInit)
{
    ASSERT_TRUE (store.saveUser ("Keep"));
    ASSERT_TRUE (store.saveUser ("Gone"));
    EXPECT_TRUE (store.deleteUser ("Keep"));
    EXPECT_EQ (store.currentName(), "Gone");
    EXPECT_FALSE (store.deleteUser ("Keep"));
    EXPECT_TRUE (store.deleteUser ("Gone"));
    EXPECT_EQ (store.currentName(), "Init");
    folder.getChildFile ("Dir.xml").createDirectory();
    EXPECT_FALSE (store.deleteUser ("Dir"));
    EXPECT_TRUE (folder.getChildFile ("Dir.xml").isDirectory());

    // A name that is really a path reaches nothing outside the folder.
    const auto outside = root.getChildFile ("Outside.xml");
    ASSERT_TRUE (outside.replaceWithText ("<KELVO/>"));
    EXPECT_FALSE (store.deleteUser ("../Outside"));
    EXPECT_FALSE (store.loadUser ("../Outside"));
    EXPECT_FALSE (store.renameUser ("../Outside", "Inside"));
    EXPECT_TRUE (outside.existsAsFile());
}

// A foreign root, unterminated XML, an empty file, binary bytes and a missing file must each fail
// to load, leaving the whole state snapshot and the current name as they were.
TEST_F (PresetFolder, ForeignOrBrokenFilesChangeNothing)
{
    set (processor, "sat.drive", 0.4f);
    store.setCurrentName ("Mine");
    folder.getChildFile ("Foreign.xml").replaceWithText ("<?xml version=\"1.0\"?>\r\n<OTHER><PARAM id=\"sat.drive\" value=\"1\"/></OTHER>");
    folder.getChildFile ("Broken.xml").replaceWithText ("<KELVO><PARAM id=\"sat.drive\" value=\"1\"");
    folder.getChildFile ("Empty.xml").replaceWithText ("");
    folder.getChildFile ("Binary.xml").replaceWithData ("\0\1\2\3VC2!", 9);
    const auto before = snapshotText (processor);
    for (const char* n : { "Foreign", "Broken", "Empty", "Binary", "Missing" })
    {
        EXPECT_FALSE (store.loadUser (n)) << n;
        EXPECT_EQ (snapshotText (processor), before) << n;
    }
    EXPECT_EQ (store.currentName(), "Mine");

    // A root spelt in other letter case is still a preset.
    folder.getChildFile ("Lower.xml").replaceWithText ("<kelvo><PARAM id=\"sat.drive\" value=\"0.9\"/></kelvo>");
    EXPECT_TRUE (store.loadUser ("Lower"));
    EXPECT_FLOAT_EQ (raw (processor, "sat.drive"), 0.9f);
}

TEST_F (PresetFolder, FailedSaveIsReportedAndChangesNothing)
{
    ASSERT_TRUE (store.saveUser ("Good"));
    const auto goodText = folder.getChildFile ("Good.xml").loadFileAsString();

    // A folder that cannot exist: its parent is a plain file.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // This second manager's folder would sit under a plain file, so it can never be created and
    // saving fails. The first store's current name is unaffected.
    PresetManager broken (processor, blocker.getChildFile ("Presets"));
    EXPECT_FALSE (broken.saveUser ("Lost"));
    EXPECT_EQ (store.currentName(), "Good");

    // A target that cannot be replaced (a folder of that name): no stray temporary file stays.
    folder.getChildFile ("Busy.xml").createDirectory();
    EXPECT_FALSE (store.saveUser ("Busy"));
    EXPECT_EQ (store.currentName(), "Good");
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Busy.xml", "Good.xml" }));
    EXPECT_EQ (folder.getChildFile ("Good.xml").loadFileAsString(), goodText);
}

TEST (PresetStore, DefaultFolderIsUnderTheUserDataArea)
{
    // The default location is a fixed subpath of the user application data directory.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Fennick/Kelvo/Presets");
    EXPECT_EQ (PresetManager::defaultFolder(), expected);
}
