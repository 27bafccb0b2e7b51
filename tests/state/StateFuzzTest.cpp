/*
 * Fuzzes state loading. A saved state is taken from a processor with scattered values and one
 * extra macro leg, and over 300 iterations it is damaged by one to four random text edits, with
 * every tenth blob also getting a flipped header byte. Each blob is loaded into a fresh processor,
 * which must then hold finite in-range parameters, a bounded macro table with valid legs, MAP
 * nodes whose stored macro index is already normalised, a clamped editor size and a route that
 * uses each of the six modules once. Whatever loads must re-save to a blob that a second fresh
 * instance reproduces byte for byte. The fixed seed makes any failure repeatable.
 */
#include "macros_presets/MacroMap.h"
#include "state/StateTestUtil.h"

#include <gtest/gtest.h>

#include <random>

using namespace StateTestUtil;

namespace
{
// Mutates a saved state the ways damaged or hand-edited files differ from good ones: odd
// values, out-of-range macro indices, stray legs, cut text and flipped bytes.
juce::String mutate (const juce::String& text, std::mt19937& rng)
{
    // Attribute values that number parsers commonly mishandle: non-finite, too large for a float,
    // empty, non-numeric, hex, fractional and padded text.
    static const char* const values[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e300", "",
                                          "abc", "-1", "99999999999999999999", "0x10", "3.5", "  7 " };
    static const char* const snippets[] = {
        "<MAP macro=\"9\" param=\"sat.drive\" amount=\"0.5\"/>",
        "<MAP macro=\"-4\" param=\"main.bypass\" amount=\"1\"/>",
        "<MAP macro=\"1\" param=\"dyn.threshold\" amount=\"nan\"/>",
        "<MAP param=\"util.gain\"/>",
        "<PARAM id=\"util.gain\" value=\"1e39\"/>",
        "<PARAM id=\"nope\" value=\"1\"/>",
        "<MACROS/>",
        "<OTHER a=\"b\"><PARAM id=\"sat.mix\" value=\"0\"/></OTHER>",
    };
    // Returns a uniform integer from 0 to n - 1.
    auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };

    juce::String t = text;
    // Between one and four edits are applied, chosen freshly for each call.
    const int edits = 1 + pick (4);
    for (int e = 0; e < edits; ++e)
    {
        switch (pick (5))
        {
            case 0:  // replace one attribute value
            {
                // Searches from a random position for the next =" and replaces the text up to the
                // following quote. If either mark is not found, this edit changes nothing.
                int at = t.indexOf (pick (t.length()), "=\"");
                if (at < 0)
                    break;
                const int end = t.indexOf (at + 2, "\"");
                if (end < 0)
                    break;
                t = t.substring (0, at + 2) + values[pick ((int) std::size (values))] + t.substring (end);
                break;
            }
            case 1:  // insert a stray element after some tag end
            {
                // Inserts one snippet after the first > found at or past a random position.
                const int at = t.indexOf (pick (t.length()), ">");
                if (at >= 0)
                    t = t.substring (0, at + 1) + snippets[pick ((int) std::size (snippets))] + t.substring (at + 1);
                break;
            }
            case 2:  // cut the text short
                // The cut point runs from 0 to the full length, so an edit may empty the text or
                // keep all of it.
                t = t.substring (0, pick (t.length() + 1));
                break;
            case 3:  // change one character
            {
                // jmax keeps the range at least 1 for empty text. The new character is printable
                // ASCII, from code 32 to 126.
                const int at = pick (juce::jmax (1, t.length()));
                t = t.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (32 + pick (95))) + t.substring (at + 1);
                break;
            }
            default:  // rename the root's letters
                // The root tag becomes either lower case or a spelling with a digit in place of
                // its last letter.
                t = t.replace ("KELVO", pick (2) == 0 ? "kelvo" : "KELV0");
                break;
        }
    }
    return t;
}

// Builds a blob with a header integer, the UTF-8 byte count, the text and a trailing zero byte.
// This is the layout WrapperLayoutAndRepeatableBytes checks.
juce::MemoryBlock wrap (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (StateFuzz, DamagedStatesLoadSafelyAndSaveStably)
{
    KelvoAudioProcessor donor;
    scatterAll (donor);
    donor.addMacroMapping (2, "rev.mix");
    const auto good = blobOf (donor);
    // Skips the 8-byte header and drops the trailing zero byte, so the text is size minus 9 bytes
    // long.
    const juce::String goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    std::mt19937 rng (20261212u);
    int accepted = 0;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        auto blob = wrap (mutate (goodText, rng));
        // Iterations 9, 19, 29 and so on XOR one of the first eight bytes, magic or length, with
        // 0x5a.
        if (iteration % 10 == 9)  // now and then a damaged header as well
            static_cast<char*> (blob.getData())[std::uniform_int_distribution<int> (0, 7) (rng)] ^= 0x5a;

        KelvoAudioProcessor p;
        // A fresh processor's blob is the baseline. A blob that differs after loading counts as
        // accepted, because one that is ignored leaves the fresh state.
        const auto before = blobOf (p);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        const auto saved = blobOf (p);
        accepted += saved == before ? 0 : 1;

        for (const auto* param : p.getParameters())
        {
            const auto id = idOf (param);
            const float v = raw (p, id);
            const auto& r = p.apvts.getParameter (id)->getNormalisableRange();
            // Every parameter must be finite and inside its normalisable range, whatever text
            // reached it.
            ASSERT_TRUE (std::isfinite (v) && v >= r.start && v <= r.end) << iteration << " " << id << " = " << v;
        }
        const auto& table = p.macroEngine().current();
        ASSERT_LE (table.count, MacroEngine::maxLegs);
        for (int i = 0; i < table.count; ++i)
        {
            const auto& leg = table.legs[(size_t) i];
            ASSERT_TRUE (leg.target != nullptr && std::isfinite (leg.amount) && leg.macro >= 0 && leg.macro <= 3) << iteration;
        }
        for (const auto& leg : p.macroTree())
            if (leg.hasType ("MAP"))
                ASSERT_EQ (MacroMap::macroIndexOf (leg), (int) leg.getProperty ("macro", 0)) << iteration;
        ASSERT_TRUE (p.editorWidth() >= 1000 && p.editorWidth() <= 3200);
        ASSERT_TRUE (p.editorHeight() >= 744 && p.editorHeight() <= 2000);
        int seen = 0;
        // Each module index sets one bit, and 63 means all six bits are set, so the route is a
        // full permutation.
        for (int k = 0; k < 6; ++k)
            seen |= 1 << KelvoAudioProcessor::moduleAt (p.routeWord(), k);
        ASSERT_EQ (seen, 63) << iteration;

        // Whatever was accepted saves to a blob that a fresh instance reproduces byte for byte.
        KelvoAudioProcessor q;
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (blobOf (q), saved) << iteration;
    }
    // More than 50 of the 300 damaged blobs must still change the state, so most mutations are not
    // simply rejected.
    EXPECT_GT (accepted, 50) << "the mutations should mostly still load";
}
