#pragma once

#include "macros_presets/MacroEngine.h"
#include "processor/params/ParamCache.h"

#include <cmath>

// What the audio thread reads for a parameter: its raw value plus every macro leg's offset
// at this block's macro positions, clamped to the range and rounded for switches and choices.
// The one policy for a parameter that cannot be found (index -1): it reads as 0 (0 dB, off,
// the first choice). Every binding resolves all of its IDs, which a test checks.
class EffectiveValues
{
public:
    explicit EffectiveValues (const ParamCache& c) : cache (c) {}

    // Audio thread, at the start of a block.
    void beginBlock (const MacroEngine::Table& legs, const float (&macroValues)[MacroEngine::numMacros]) noexcept
    {
        table = &legs;
        for (int i = 0; i < MacroEngine::numMacros; ++i)
            snapshot[i] = std::isfinite (macroValues[i]) ? macroValues[i] : 0.0f;
    }

    float get (int index) const noexcept
    {
        const auto* p = cache.pointer (index);
        if (p == nullptr)
            return 0.0f;  // a missing parameter reads as 0
        float value = p->load (std::memory_order_relaxed);

        if (table != nullptr)
        {
            bool matched = false, discrete = false;
            float lo = 0.0f, hi = 0.0f;
            for (int i = 0; i < table->count; ++i)
            {
                const auto& leg = table->legs[(size_t) i];
                if (leg.target != p)
                    continue;
                value += leg.amount * snapshot[leg.macro];
                matched = true;
                discrete = discrete || leg.discrete;
                lo = leg.lo;
                hi = leg.hi;
            }
            if (matched)
            {
                value = value < lo ? lo : (value > hi ? hi : value);
                if (discrete)
                    value = std::floor (value + 0.5f);
            }
        }
        return std::isfinite (value) ? value : cache.defaultValue (index);
    }

    bool isOn (int index) const noexcept { return get (index) > 0.5f; }

    const ParamCache& params() const noexcept { return cache; }

private:
    const ParamCache& cache;
    const MacroEngine::Table* table = nullptr;
    float snapshot[MacroEngine::numMacros] {};
};
