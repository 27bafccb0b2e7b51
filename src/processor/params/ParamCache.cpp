/*
 * Fills the cache from ParameterLayout::specs(), so cache index i is spec i, and finds IDs by
 * searching the stored names.
 */
#include "processor/params/ParamCache.h"

#include "processor/params/ParameterLayout.h"

void ParamCache::build (juce::AudioProcessorValueTreeState& apvts)
{
    const auto& specs = ParameterLayout::specs();
    // Clearing lets a rebuild start fresh.
    raw.clear();
    defaults.clear();
    ids.clear();
    for (const auto& s : specs)
    {
        raw.push_back (apvts.getRawParameterValue (s.id));
        defaults.push_back (s.defaultValue);
        ids.add (s.id);
    }
}

int ParamCache::indexOf (const juce::String& id) const
{
    return ids.indexOf (id);
}
