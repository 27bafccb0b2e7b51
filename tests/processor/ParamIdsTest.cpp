#include "processor/ParameterLayout.h"
#include "processor/params/ParamIds.h"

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
        const juce::String prefix (ParameterLayout::modulePrefixes[m]);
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
