/*
 * Checks macro mapping from the parameter tree to the table the audio thread reads.
 * EffectiveReader rebuilds an EffectiveValues view over a ParamCache on each call. It starts a
 * block with the engine's acquired table and four macro positions and returns one parameter's
 * effective value, so each case sees the latest published table. The tests cover the factory
 * ENERGY macro, default amounts and discrete rounding, which ids may be mapped, the 24-leg table
 * limit, renaming, and legs with unusable amounts. They also cover the MacroEngine hand-over
 * between a publishing thread and a reading one, and allocation during processing.
 */
#include "macros_presets/MacroMap.h"
#include "processor/params/EffectiveValues.h"
#include "processor/state/KelvoState.h"
#include "state/StateTestUtil.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace StateTestUtil;

namespace
{
// What the audio thread reads for a parameter at the given macro positions.
struct EffectiveReader
{
    // The cache is built once from the apvts and reused for index lookups and every read.
    explicit EffectiveReader (KelvoAudioProcessor& p) : processor (p), cache (p.apvts) {}

    float operator() (const juce::String& id, float m1, float m2 = 0.0f, float m3 = 0.0f, float m4 = 0.0f)
    {
        const float macros[MacroEngine::numMacros] = { m1, m2, m3, m4 };
        EffectiveValues ev (cache);
        // Reads the engine's currently published table, as the audio thread does at the start of a
        // block.
        ev.beginBlock (processor.macroEngine().acquire(), macros);
        return ev.get (cache.indexOf (id));
    }

    KelvoAudioProcessor& processor;
    ParamCache cache;
};
} // namespace

TEST (MacroFactory, EnergyMovesItsSixTargetsClamped)
{
    KelvoAudioProcessor p;
    EXPECT_EQ (p.macroName (0), "ENERGY");
    EXPECT_EQ (p.macroName (1), "MACRO 2");
    EffectiveReader read (p);

    // Each expected value is raw plus position times amount, clamped to the range. Threshold from
    // -50 gives -50 - 18 = -68, held at -60, and at half -50 - 9 = -59. stageInput from 22 gives
    // 22 + 3 = 25 at half, held at 24.
    const struct
    {
        const char* id;
        float raw;       // the parameter's own value
        float atFull;    // effective value at macro 1 = 1
        float atHalf;    // at macro 1 = 0.5
    } cases[] = {
        { "dyn.threshold", 0.0f, -18.0f, -9.0f },
        { "dyn.makeup", 0.0f, 6.0f, 3.0f },
        { "dyn.stageInput", 0.0f, 6.0f, 3.0f },
        { "sat.drive", 0.0f, 0.45f, 0.225f },
        { "sat.color", 0.0f, 0.35f, 0.175f },
        { "main.outGain", 0.0f, -1.2f, -0.6f },
        // near the ends of their ranges the sums are clamped
        { "dyn.threshold", -50.0f, -60.0f, -59.0f },
        { "dyn.makeup", 20.0f, 24.0f, 23.0f },
        { "dyn.stageInput", 22.0f, 24.0f, 24.0f },
        { "sat.drive", 0.8f, 1.0f, 1.0f },
        { "sat.color", 0.9f, 1.0f, 1.0f },
        { "main.outGain", -11.5f, -12.0f, -12.0f },
    };
    for (const auto& c : cases)
    {
        set (p, c.id, c.raw);
        EXPECT_NEAR (read (c.id, 0.0f), c.raw, 1e-6f) << c.id;
        EXPECT_NEAR (read (c.id, 1.0f), c.atFull, 1e-5f) << c.id << " from " << c.raw;
        EXPECT_NEAR (read (c.id, 0.5f), c.atHalf, 1e-5f) << c.id << " from " << c.raw;
        EXPECT_NEAR (read (c.id, 0.0f, 1.0f, 1.0f, 1.0f), c.raw, 1e-6f) << "other macros leave it alone";
        EXPECT_NEAR (raw (p, c.id), c.raw, 1e-6f) << "the parameter itself never moves";
    }
    // sat.mix reads exactly its own value at full macro 1, because ENERGY has no leg on it.
    EXPECT_NEAR (read ("sat.mix", 1.0f), 1.0f, 0.0f);  // not mapped
}

TEST (MacroFactory, OnlyStatesWithoutMacrosReceiveIt)
{
    KelvoAudioProcessor donor;
    // One donor state has the MACROS child removed; the other has it present but emptied.
    auto withoutMacros = donor.stampedState();
    withoutMacros.removeChild (withoutMacros.getChildWithName ("MACROS"), nullptr);
    auto emptyMacros = donor.stampedState();
    emptyMacros.getChildWithName ("MACROS").removeAllChildren (nullptr);

    KelvoAudioProcessor p;
    // p's own macro 1 is changed first, so the factory result below comes from the restore and not
    // from leftovers.
    p.removeMacroMapping (0, 0);
    p.renameMacro (0, "mine");
    const auto a = KelvoState::blobFromTree (withoutMacros);
    p.setStateInformation (a.getData(), (int) a.getSize());
    // A state without MACROS gets the factory ENERGY macro, its six legs and its -1.2 output-gain
    // leg.
    EXPECT_EQ (p.macroName (0), "ENERGY");
    EXPECT_EQ (MacroMap::legCount (p.macroTree()), 6);
    EXPECT_EQ (p.getMacroMapping (0, 5).first, "main.outGain");
    EXPECT_FLOAT_EQ (p.getMacroMapping (0, 5).second, -1.2f);

    const auto b = KelvoState::blobFromTree (emptyMacros);
    p.setStateInformation (b.getData(), (int) b.getSize());
    // An empty MACROS child is respected: there are no legs in the tree or in the table.
    EXPECT_EQ (MacroMap::legCount (p.macroTree()), 0);
    EXPECT_EQ (p.macroEngine().current().count, 0);
    EXPECT_EQ (p.macroName (0), "ENERGY");  // its name survives on the empty child

    // A tree with no MACROS child at all names macro 1 "ENERGY" before anything is installed.
    juce::ValueTree bare ("KELVO");
    EXPECT_EQ (MacroMap::macroName (bare, 0), "ENERGY");
    EXPECT_EQ (MacroMap::macroName (bare, 3), "MACRO 4");
    MacroMap::macroTree (bare);
    // Once MacroMap::macroTree has run on the bare tree, macro 1 reports the generic name.
    EXPECT_EQ (MacroMap::macroName (bare, 0), "MACRO 1");
}

TEST (MacroMapping, SwitchesAndChoicesFlipPastHalfTravel)
{
    KelvoAudioProcessor p;
    EffectiveReader read (p);
    ASSERT_TRUE (p.addMacroMapping (1, "dly.pingPong"));  // off: full travel is +1
    ASSERT_TRUE (p.addMacroMapping (1, "dly.sync"));      // on: full travel is -1
    ASSERT_TRUE (p.addMacroMapping (1, "sat.mode"));      // choice 0 of 0..8: +8
    EXPECT_FLOAT_EQ (p.getMacroMapping (1, 0).second, 1.0f);
    EXPECT_FLOAT_EQ (p.getMacroMapping (1, 1).second, -1.0f);
    EXPECT_FLOAT_EQ (p.getMacroMapping (1, 2).second, 8.0f);

    const struct
    {
        float macro;
        float pingPong, sync, mode;
    } cases[] = {
        { 0.0f, 0, 1, 0 }, { 0.49f, 0, 1, 4 }, { 0.51f, 1, 0, 4 }, { 1.0f, 1, 0, 8 },
        { 0.0625f, 0, 1, 1 },  // 0.5 rounds up
        { 0.06f, 0, 1, 0 },
    };
    // Values round to the nearest step. At 0.49, mode is 0.49 × 8 = 3.92, giving 4, while the
    // switches have not crossed half. At 0.51, sync is 1 - 0.51 = 0.49, giving 0. At 0.06, 0.06 ×
    // 8 = 0.48 gives 0.
    for (const auto& c : cases)
    {
        EXPECT_EQ (read ("dly.pingPong", 0.0f, c.macro), c.pingPong) << c.macro;
        EXPECT_EQ (read ("dly.sync", 0.0f, c.macro), c.sync) << c.macro;
        EXPECT_EQ (read ("sat.mode", 0.0f, c.macro), c.mode) << c.macro;
    }

    // A choice nearer its top end travels down to its start.
    set (p, "util.channel", 4.0f);
    ASSERT_TRUE (p.addMacroMapping (2, "util.channel"));
    // util.channel set to 4 gets -4, so full travel brings it to choice 0.
    EXPECT_FLOAT_EQ (p.getMacroMapping (2, 0).second, -4.0f);
}

TEST (MacroMapping, DefaultAmountsAndLegsThatAdd)
{
    KelvoAudioProcessor p;
    EffectiveReader read (p);
    ASSERT_TRUE (p.addMacroMapping (0, "dly.mix"));   // a quarter of 0..1
    ASSERT_TRUE (p.addMacroMapping (1, "dly.mix"));
    ASSERT_TRUE (p.addMacroMapping (1, "eq.band2.freq"));
    ASSERT_TRUE (p.addMacroMapping (2, "no.such"));   // kept in the tree, no table slot
    // The new macro 1 leg is index 6, after the six factory legs.
    EXPECT_FLOAT_EQ (p.getMacroMapping (0, 6).second, 0.25f);
    EXPECT_FLOAT_EQ (p.getMacroMapping (1, 1).second, (20000.0f - 20.0f) * 0.25f);
    EXPECT_FLOAT_EQ (p.getMacroMapping (2, 0).second, 0.0f);
    // There are nine table slots: six factory legs plus the three legs with known ids; no.such
    // takes none.
    EXPECT_EQ (p.macroEngine().current().count, 9);

    // dly.mix reads 0 at rest here, so the two 0.25 legs add up to 0.5.
    EXPECT_NEAR (read ("dly.mix", 1.0f, 1.0f), 0.5f, 1e-6f);
    // With the second amount at 0.6, half travel gives 0.25 + 0.5 × 0.6 = 0.55 and full gives 0.25
    // + 0.6 = 0.85. At -2, 0.25 - 2 is held at 0.
    p.setMacroMappingAmount (1, 0, 0.6f);
    EXPECT_NEAR (read ("dly.mix", 1.0f, 0.5f), 0.55f, 1e-6f);
    EXPECT_NEAR (read ("dly.mix", 1.0f, 1.0f), 0.85f, 1e-6f);
    p.setMacroMappingAmount (1, 0, -2.0f);
    EXPECT_NEAR (read ("dly.mix", 1.0f, 1.0f), 0.0f, 1e-6f);  // clamped at the bottom

    // Amounts that are not numbers are refused.
    p.setMacroMappingAmount (1, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.getMacroMapping (1, 0).second, -2.0f);

    p.removeMacroMapping (0, 6);
    // With macro 1's leg gone and macro 2 at rest, nothing moves dly.mix.
    EXPECT_NEAR (read ("dly.mix", 1.0f, 0.0f), 0.0f, 1e-6f);
    EXPECT_EQ (p.getMacroMapping (0, 6).first, "");
    // Out-of-range macro indices return an empty id.
    EXPECT_EQ (p.getMacroMapping (-1, 0).first, "");
}

TEST (MacroMapping, MappableRules)
{
    const struct
    {
        const char* id;
        bool mappable;
    } cases[] = {
        { "macro.1", false },       { "macro.4", false },         { "main.bypass", false },
        { "eq.band3.active", false }, { "eq.band0.active", false }, { "ui.Theme", false },
        { "THEME.x", false },       { "eq.band3.gain", true },    { "main.mix", true },
        { "util.on", true },        { "dyn.on", true },           { "main.outGain", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MacroMap::macroMappable (juce::String (c.id)), c.mappable) << c.id;

    KelvoAudioProcessor p;
    const auto ids = p.mappableParameterIds();
    // Every parameter is mappable except the 4 + 1 + 8 refused ones, and the list keeps host
    // parameter order.
    EXPECT_EQ (ids.size(), p.getParameters().size() - 4 - 1 - 8);
    int last = -1;
    for (const auto& id : ids)
    {
        int index = -1;
        for (int i = 0; i < p.getParameters().size(); ++i)
            if (idOf (p.getParameters()[i]) == id)
                index = i;
        EXPECT_GT (index, last) << id << " out of host order";
        last = index;
    }

    // Legs on refused parameters stay in the tree but never reach the table.
    auto macros = p.macroTree();
    // Three refused legs are appended to the tree by hand; the rebuilt table keeps only the six
    // factory legs.
    for (const char* id : { "main.bypass", "macro.2", "eq.band1.active" })
    {
        juce::ValueTree leg ("MAP");
        leg.setProperty ("macro", 0, nullptr).setProperty ("param", id, nullptr).setProperty ("amount", 1, nullptr);
        macros.appendChild (leg, nullptr);
    }
    p.rebuildMacroTable();
    EXPECT_EQ (p.macroEngine().current().count, 6);
    EXPECT_EQ (MacroMap::legCount (macros), 9);
    EXPECT_FALSE (p.macroEngine().isMapped (p.apvts.getRawParameterValue ("main.bypass")));
    EXPECT_TRUE (p.macroEngine().isMapped (p.apvts.getRawParameterValue ("sat.drive")));
}

TEST (MacroMapping, TwentyFourLegsInAll)
{
    KelvoAudioProcessor p;  // six factory legs
    const auto ids = p.mappableParameterIds();
    // Six factory legs plus 18 new ones fill the 24-slot table exactly.
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE (p.addMacroMapping (i % 4, ids[i])) << i;
    EXPECT_EQ (p.macroEngine().current().count, 24);
    // A 25th leg is refused and not written to the tree.
    EXPECT_FALSE (p.addMacroMapping (3, "rev.mix"));
    EXPECT_EQ (MacroMap::legCount (p.macroTree()), 24);

    p.removeMacroMapping (2, 0);
    // Removing a leg frees its slot.
    EXPECT_TRUE (p.addMacroMapping (3, "rev.mix"));
    EXPECT_EQ (p.macroEngine().current().count, 24);

    // A tree holding more legs than the table (e.g. written by hand) fills the table with the
    // first 24 usable legs; unusable ones take no slot.
    auto macros = p.macroTree();
    juce::ValueTree junk ("MAP");
    junk.setProperty ("macro", 0, nullptr).setProperty ("param", "nothing", nullptr).setProperty ("amount", 1, nullptr);
    macros.addChild (junk, 0, nullptr);
    juce::ValueTree late ("MAP");
    late.setProperty ("macro", 0, nullptr).setProperty ("param", "rev.size", nullptr).setProperty ("amount", 1, nullptr);
    macros.appendChild (late, nullptr);
    p.rebuildMacroTable();
    // The junk leg at the front takes no slot. So the first 24 usable legs are the earlier ones,
    // and the late rev.size leg is left out.
    EXPECT_EQ (p.macroEngine().current().count, 24);
    EXPECT_FALSE (p.macroEngine().isMapped (p.apvts.getRawParameterValue ("rev.size")));
    EXPECT_TRUE (p.macroEngine().isMapped (p.apvts.getRawParameterValue ("rev.mix")));
}

TEST (MacroMapping, RenameRules)
{
    KelvoAudioProcessor p;
    const int tableBefore = p.macroEngine().current().count;
    const struct
    {
        int index;
        const char* typed;
        const char* stored;
    } cases[] = {
        { 1, "bass", "BASS" }, { 1, "   ", "MACRO 2" }, { 0, "  air lift ", "AIR LIFT" }, { 3, "", "MACRO 4" },
        { 7, "edge", "EDGE" },  // out-of-range index: the last macro
    };
    for (const auto& c : cases)
    {
        p.renameMacro (c.index, c.typed);
        // Names are trimmed and upper-cased, a blank entry falls back to MACRO n, and index 7 is
        // clamped to 3.
        EXPECT_EQ (p.macroName (juce::jlimit (0, 3, c.index)), c.stored) << c.typed;
    }
    // Macro index 1's name is kept under the property name1.
    EXPECT_EQ (p.macroTree().getProperty ("name1").toString(), "MACRO 2");
    // Renaming does not touch the table.
    EXPECT_EQ (p.macroEngine().current().count, tableBefore);
}

TEST (MacroMapping, LegsWithAmountsThatAreNotNumbersAreSkipped)
{
    KelvoAudioProcessor donor;
    auto xml = donor.stampedState().createXml();
    auto* macros = xml->getChildByName ("MACROS");
    int n = 0;
    // The first three legs are ENERGY's threshold, makeup and stageInput legs. The first gets an
    // amount beyond float range, the second a non-number, and the third none.
    for (auto* leg : macros->getChildWithTagNameIterator ("MAP"))
    {
        if (n == 0)
            leg->setAttribute ("amount", "1e39");
        if (n == 1)
            leg->setAttribute ("amount", "nan");
        if (n == 2)
            leg->removeAttribute ("amount");
        ++n;
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    KelvoAudioProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    // Six legs less the two with unreadable amounts leaves four table entries.
    EXPECT_EQ (p.macroEngine().current().count, 4);  // an absent amount is a leg that does nothing
    EXPECT_FALSE (p.macroEngine().isMapped (p.apvts.getRawParameterValue ("dyn.threshold")));
    EXPECT_EQ (p.getMacroMapping (0, 0).first, "dyn.threshold");  // still listed, so it can be fixed
    EXPECT_FLOAT_EQ (p.getMacroMapping (0, 0).second, 0.0f);
    EffectiveReader read (p);
    EXPECT_FLOAT_EQ (read ("dyn.threshold", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (read ("dyn.makeup", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (read ("dyn.stageInput", 1.0f), 0.0f);
    // The fourth leg, sat.drive, keeps its 0.45 at full.
    EXPECT_FLOAT_EQ (read ("sat.drive", 1.0f), 0.45f);
}

TEST (MacroEngineHandOver, ReaderAlwaysSeesACompleteTable)
{
    // Tables are published as fast as the writer can go (an amount being dragged) while the
    // reader takes one per "block" and scans it. Every table is stamped throughout with its
    // generation, so a table rewritten while it is read shows mixed stamps.
    MacroEngine engine;
    std::atomic<float> targets[MacroEngine::maxLegs];
    std::atomic<bool> readerDone { false };
    std::atomic<int> published { 0 };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (4);

    std::thread writer ([&] {
        MacroEngine::Table t;
        // The generation stops below 2^24, so every stamp stays an exactly representable float.
        for (int g = 1; ! readerDone.load() && g < (1 << 24); ++g)
        {
            // Each generation varies the count, so a torn read shows a count that does not match
            // legs[0]'s stamp.
            t.count = 1 + g % MacroEngine::maxLegs;
            for (int i = 0; i < MacroEngine::maxLegs; ++i)
            {
                auto& leg = t.legs[(size_t) i];
                leg.target = i < t.count ? &targets[i] : nullptr;
                leg.amount = (float) g;
                leg.lo = (float) -g;
                leg.hi = (float) g;
                leg.macro = g % 4;
                leg.discrete = (g & 1) != 0;
            }
            engine.publish (t);
            published = g;
            // Yields every 1024 publishes so the reader gets CPU time on few cores.
            if ((g & 1023) == 0)
                std::this_thread::yield();
        }
    });

    long blocks = 0, torn = 0, backwards = 0, changes = 0;
    float lastGeneration = 0.0f;
    // Reads until 300000 blocks and 1000 table changes have been seen, or until four seconds pass.
    while ((blocks < 300000 || changes < 1000) && std::chrono::steady_clock::now() < deadline)
    {
        const auto& t = engine.acquire();
        ++blocks;
        const float g = t.legs[0].amount;
        if (g < lastGeneration)
            ++backwards;
        if (g != lastGeneration)
            ++changes;
        lastGeneration = g;
        // Generation 0 is the engine's initial table, which the test expects to be empty.
        const int expectedCount = g == 0.0f ? 0 : 1 + (int) g % MacroEngine::maxLegs;
        bool ok = t.count == expectedCount;
        // All maxLegs entries are checked, including unused ones, which must have null targets.
        for (int i = 0; i < MacroEngine::maxLegs && g > 0.0f; ++i)
        {
            const auto& leg = t.legs[(size_t) i];
            ok = ok && leg.amount == g && leg.lo == -g && leg.hi == g && leg.macro == (int) g % 4
                 && leg.discrete == (((int) g & 1) != 0) && (leg.target != nullptr) == (i < t.count);
        }
        torn += ok ? 0 : 1;
    }
    readerDone = true;
    writer.join();

    EXPECT_EQ (torn, 0) << "of " << blocks << " blocks";
    // A reader must never go back to an older generation.
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (changes, 100) << "the reader should have seen many different tables";
    // After the writer has stopped, acquire yields the last published table.
    EXPECT_EQ (engine.acquire().legs[0].amount, (float) published.load());  // the newest table arrives
}

TEST (MacroEngineHandOver, ProcessingWhileAmountsAreDraggedStaysFinite)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    // The first macro's parameter is at full, so each amount change alters the processed values.
    set (p, "macro.1", 1.0f);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int block = 0; ! stop.load() && finite; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                const float x = 0.3f * std::sin (0.05f * (float) (block * 256 + i));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
        }
        EXPECT_TRUE (finite);
    });
    for (int i = 0; i < 3000; ++i)
        p.setMacroMappingAmount (0, i % 6, (float) ((i % 41) - 20));
    stop = true;
    audio.join();
}

TEST (MacroEngineHandOver, FullTableScanAllocatesNothing)
{
    KelvoAudioProcessor p;
    const auto ids = p.mappableParameterIds();
    // Legs are added from the end of the id list until the table refuses one at 24.
    for (int i = 0; p.addMacroMapping (i % 4, ids[ids.size() - 1 - i]); ++i) {}
    ASSERT_EQ (p.macroEngine().current().count, 24);
    for (int m = 1; m <= 4; ++m)
        set (p, "macro." + juce::String (m), 0.7f);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);  // first block settles anything lazy

    AllocationCounter::start();
    // Eight blocks of steady input are processed while allocations are counted.
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.1f), buffer.setSample (1, i, -0.1f);
        p.processBlock (buffer, midi);
    }
    const auto count = AllocationCounter::stop();
    EXPECT_EQ (count, 0u);
}
