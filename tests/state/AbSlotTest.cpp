/*
 * Exercises the processor's A/B comparison slots. abSelect stores the live parameters, routing and
 * macro tree of the active side and loads the other one. A first visit of B loads defaults with
 * every module switch off and A's macro tree, and it sounds as the untouched input with no
 * latency. copyToOtherSlot overwrites the inactive side from the live state, and a user preset
 * loaded while in B belongs to B. setStateInformation and applySnapshot leave the slots alone, and
 * selecting the side already active neither stores nor reloads.
 */
#include "macros_presets/PresetManager.h"
#include "state/StateTestUtil.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace StateTestUtil;

namespace
{
// These are the switches the first B visit turns off; every other parameter returns to its default
// there.
const char* const moduleSwitches[] = { "util.on", "sat.on", "eq.on", "flt.on", "dyn.on", "dly.on", "rev.on" };
}

TEST (ABSlots, FirstVisitOfBIsTheUntouchedSignal)
{
    KelvoAudioProcessor p;
    scatterAll (p);
    for (const char* id : moduleSwitches)
        set (p, id, 1.0f);
    set (p, "dyn.stage", 0.0f);  // the look-ahead limiter: latency on A
    p.addMacroMapping (3, "rev.mix");
    p.setRouteWord (routeOf ({ 0, 1, 2, 3, 4, 5 }));
    const auto macrosA = xmlOf (p.macroTree());
    p.prepareToPlay (48000.0, 512);
    // Latency must be above zero on A, so the drop to zero on B is actually observed.
    ASSERT_GT (p.reportedLatency(), 0);

    p.abSelect (1);
    EXPECT_EQ (p.activeSlot(), 1);
    for (const auto& [id, value] : values (p))
    {
        const bool isSwitch = std::find_if (std::begin (moduleSwitches), std::end (moduleSwitches),
                                            [&] (const char* s) { return id == s; })
                              != std::end (moduleSwitches);
        EXPECT_EQ (value, isSwitch ? 0.0f : defaultOf (p, id)) << id;
    }
    EXPECT_EQ (p.routeWord(), KelvoAudioProcessor::defaultRoute);
    // B starts with A's macro tree, unlike its parameters and routing.
    EXPECT_EQ (xmlOf (p.macroTree()), macrosA);

    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        Signals::fillNoise (input, 17u + (unsigned) block, 0.8f);
        buffer.makeCopyOf (input);
        p.processBlock (buffer, midi);
        // With every module off, the output must equal the input sample for sample, with no delay
        // applied.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << " sample " << i;
    }
    EXPECT_EQ (p.reportedLatency(), 0);
    // The test expects the host-facing latency only after handleAsyncUpdate, while reportedLatency
    // already reads zero.
    p.handleAsyncUpdate();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (ABSlots, EditsSurviveSwitchingBothWays)
{
    KelvoAudioProcessor p;
    set (p, "sat.drive", 0.3f);
    p.abSelect (1);
    set (p, "util.gain", 4.0f);
    p.addMacroMapping (2, "dly.mix");
    p.setRouteWord (routeOf ({ 1, 0, 2, 3, 4, 5 }));

    p.abSelect (0);
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.3f);
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "sat.on"), 1.0f);
    // The mapping added in B does not follow back into A.
    EXPECT_EQ (p.getMacroMapping (2, 0).first, "");
    EXPECT_EQ (p.routeWord(), KelvoAudioProcessor::defaultRoute);
    set (p, "sat.drive", 0.6f);

    p.abSelect (7);  // anything from 1 up is B
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), 4.0f);
    // B's first visit switched modules off and reset the drive, which only A's edits had moved.
    EXPECT_FLOAT_EQ (raw (p, "sat.on"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.0f);
    EXPECT_EQ (p.getMacroMapping (2, 0).first, "dly.mix");
    EXPECT_EQ (p.routeWord(), routeOf ({ 1, 0, 2, 3, 4, 5 }));

    p.abSelect (-3);  // anything below 1 is A
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.6f);
}

TEST (ABSlots, CopyOverwritesTheOtherSlotOnly)
{
    KelvoAudioProcessor p;
    p.abSelect (1);
    p.abSelect (0);
    set (p, "sat.drive", 0.7f);
    p.renameMacro (1, "copied");
    const auto liveBefore = snapshotText (p);
    p.copyToOtherSlot();
    EXPECT_EQ (p.activeSlot(), 0);
    // Copying leaves the live state of A untouched.
    EXPECT_EQ (snapshotText (p), liveBefore);

    p.abSelect (1);
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.7f);
    EXPECT_FLOAT_EQ (raw (p, "dyn.on"), 1.0f);  // A's modules, not B's "all off"
    // Macro names are stored upper case.
    EXPECT_EQ (p.macroName (1), "COPIED");

    // Copy from B goes to A.
    set (p, "util.gain", -2.0f);
    p.copyToOtherSlot();
    // This live edit in B comes after the copy, so A still gets -2.
    set (p, "util.gain", 1.0f);
    p.abSelect (0);
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), -2.0f);
}

TEST (ABSlots, SelectingTheActiveSlotDoesNothing)
{
    KelvoAudioProcessor p;
    set (p, "util.gain", 5.0f);
    const auto before = snapshotText (p);
    // Both 0 and -1 select A, which is already active, so nothing is stored or loaded.
    p.abSelect (0);
    p.abSelect (-1);
    EXPECT_EQ (p.activeSlot(), 0);
    EXPECT_EQ (snapshotText (p), before);

    p.abSelect (1);
    set (p, "util.gain", -3.0f);  // live edit in B, not yet stored anywhere
    p.abSelect (1);               // must neither store nor reload B
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), -3.0f);
    p.abSelect (0);
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), 5.0f);
}

TEST (ABSlots, UserPresetLoadedInBIsStoredInB)
{
    // A random hex suffix gives each run its own preset folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kelvane-ab-" + juce::String::toHexString (juce::Random().nextInt64()));
    {
        // The author processor and its store are scoped, so the preset exists on disk before the
        // second processor looks for it.
        KelvoAudioProcessor author;
        PresetManager authorStore (author, folder);
        set (author, "rev.mix", 0.4f);
        set (author, "util.width", 150.0f);
        ASSERT_TRUE (authorStore.saveUser ("Wide"));
    }

    KelvoAudioProcessor p;
    PresetManager store (p, folder);
    set (p, "sat.drive", 0.2f);
    p.abSelect (1);
    ASSERT_TRUE (store.loadUser ("Wide"));
    EXPECT_EQ (p.activeSlot(), 1);
    EXPECT_FLOAT_EQ (raw (p, "util.width"), 150.0f);
    EXPECT_FLOAT_EQ (raw (p, "sat.on"), 1.0f);  // the preset's own switches

    p.abSelect (0);
    EXPECT_FLOAT_EQ (raw (p, "sat.drive"), 0.2f);
    // A kept its own edit and the default width of 100; the preset went into B only.
    EXPECT_FLOAT_EQ (raw (p, "util.width"), 100.0f);
    p.abSelect (1);
    EXPECT_FLOAT_EQ (raw (p, "util.width"), 150.0f);
    EXPECT_FLOAT_EQ (raw (p, "rev.mix"), 0.4f);
    // After the round trip, the store still reports the preset loaded in B.
    EXPECT_EQ (store.currentName(), "Wide");
    folder.deleteRecursively();
}

TEST (ABSlots, SlotsAreNotPartOfTheSavedState)
{
    KelvoAudioProcessor p;
    p.abSelect (1);
    set (p, "util.gain", 2.0f);
    const auto blob = blobOf (p);
    // The blob's text past its first 8 bytes, minus its final byte, must not mention slots.
    EXPECT_FALSE (juce::String::fromUTF8 ((const char*) blob.getData() + 8, (int) blob.getSize() - 9).contains ("slot"));

    // Restoring a state leaves the slots and the active side alone.
    KelvoAudioProcessor q;
    q.abSelect (1);
    q.abSelect (0);
    set (q, "util.gain", -6.0f);
    // Restoring into A replaces A's live values but keeps q on A.
    q.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (q.activeSlot(), 0);
    EXPECT_FLOAT_EQ (raw (q, "util.gain"), 2.0f);
    q.abSelect (1);
    EXPECT_FLOAT_EQ (raw (q, "sat.on"), 0.0f);  // B as it was stored
}

TEST (ABSlots, SnapshotsAreCopiedNotShared)
{
    KelvoAudioProcessor p;
    auto tree = p.stampedState();
    const auto original = xmlOf (tree);
    tree.removeProperty ("stateSchema", nullptr);  // an old tree: migration will write to its copy
    const auto given = xmlOf (tree);
    p.applySnapshot (tree);
    // Applying does not change the caller's tree, even though migration runs on this schema-less
    // tree.
    EXPECT_EQ (xmlOf (tree), given);
    set (p, "util.gain", 3.0f);
    // A later edit does not reach the tree either.
    EXPECT_EQ (xmlOf (tree), given);
    // This shows that removing stateSchema really changed the tree.
    EXPECT_NE (original, given);

    p.setEditorSize (1500, 1000);
    p.applySnapshot (p.stampedState().setProperty ("uiW", 2500, nullptr));
    EXPECT_EQ (p.editorWidth(), 1500) << "the window size is not taken from a snapshot";

    p.applySnapshot (juce::ValueTree());  // nothing happens
    EXPECT_FLOAT_EQ (raw (p, "util.gain"), 3.0f);
}
