#include "processor/params/ParameterLayout.h"
#include "processor/params/ParamIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

// The named IDs are the vocabulary the bindings, presets and editor use: each must be a row of the
// layout, and together they must name every row, in host order.
TEST (ParamIds, NameEveryLayoutRowInHostOrder)
{
    const auto& rows = ParameterLayout::specs();
    ASSERT_EQ ((int) rows.size(), ParamIds::numParameters);
    for (int i = 0; i < ParamIds::numParameters; ++i)
        EXPECT_EQ (rows[(size_t) i].id, juce::String (ParamIds::all[i])) << "row " << i;
}

TEST (ParamIds, ModuleTablesFollowTheModuleIndex)
{
    for (int m = 0; m < ParamIds::numModules; ++m)
    {
        const juce::String prefix = juce::StringArray { "sat", "eq", "flt", "dyn", "dly", "rev" }[m];
        EXPECT_EQ (juce::String (ParamIds::modulePrefix[m]), prefix);
        EXPECT_EQ (juce::String (ParamIds::moduleOn[m]), prefix + ".on");
        EXPECT_EQ (juce::String (ParamIds::moduleTrim[m]), prefix + ".trim");
        EXPECT_GE (ParameterLayout::indexOf (ParamIds::moduleOn[m]), 0);
        EXPECT_GE (ParameterLayout::indexOf (ParamIds::moduleTrim[m]), 0);
    }
    for (int i = 0; i < ParamIds::numMacros; ++i)
        EXPECT_EQ (juce::String (ParamIds::macro[i]), "macro." + juce::String (i + 1));
}

// A null entry in the band table means the band has no such control: the layout must agree both
// ways, so a band ID is never silently missing from the table.
TEST (ParamIds, EqBandTableMatchesTheLayout)
{
    std::set<juce::String> fromTable;
    for (int b = 0; b < ParamIds::numEqBands; ++b)
    {
        const auto& band = ParamIds::eqBand[b];
        const char* names[] = { "freq", "gain", "q", "slope", "chan", "dynThr", "dynRange", "active" };
        const char* ids[] = { band.freq, band.gain, band.q, band.slope, band.chan, band.dynThr, band.dynRange, band.active };
        for (size_t k = 0; k < std::size (ids); ++k)
        {
            const juce::String expected = "eq.band" + juce::String (b) + "." + names[k];
            if (ids[k] == nullptr)
            {
                EXPECT_LT (ParameterLayout::indexOf (expected), 0) << expected;
                continue;
            }
            EXPECT_EQ (juce::String (ids[k]), expected);
            EXPECT_GE (ParameterLayout::indexOf (ids[k]), 0) << ids[k];
            fromTable.insert (ids[k]);
        }
    }
    for (const auto& row : ParameterLayout::specs())
        if (row.id.startsWith ("eq.band"))
            EXPECT_EQ (fromTable.count (row.id), 1u) << row.id;
}

// A parameter that cannot be found reads as 0, which would silently turn a module off or a gain
// to 0 dB: every binding the audio thread reads through must find every ID it names.
TEST (ParamIds, EveryBindingResolvesEveryIdItReads)
{
    KelvoAudioProcessor p;
    EXPECT_TRUE (p.everyParameterResolved());

    // The check itself notices a name that is not a parameter.
    ParamCache cache (p.apvts);
    EXPECT_TRUE ((ParamIndices<2> (cache, { ParamIds::satDrive, ParamIds::revShimmer }).allResolved()));
    EXPECT_FALSE ((ParamIndices<2> (cache, { ParamIds::satDrive, "sat.drives" }).allResolved()));
}
