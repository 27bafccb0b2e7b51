/*
 * Rebuilds the macro-modulated value of one parameter from the host's current leg table.
 * Non-finite macro values count as zero, and each leg aimed at this raw atomic adds its amount
 * times its macro. The sum is clamped and, when any matching leg is discrete, rounded.
 */
#include "editor/controls/MacroReading.h"

#include <algorithm>
#include <cmath>

MacroReading MacroReading::read (const MacroHost* host, const std::atomic<float>* raw)
{
    MacroReading out;
    if (host == nullptr || raw == nullptr)
        return out;

    auto& engine = host->macroEngine();
    // An unmapped parameter comes back as mapped false, effective 0 and macroIndex -1.
    if (! engine.isMapped (raw))
        return out;

    float macros[MacroEngine::numMacros];
    for (int m = 0; m < MacroEngine::numMacros; ++m)
        macros[m] = std::isfinite (host->macroValue (m)) ? host->macroValue (m) : 0.0f;

    const auto& table = engine.current();
    const float rawValue = raw->load (std::memory_order_relaxed);
    float sum = rawValue;
    bool matched = false, discrete = false;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < std::min (table.count, MacroEngine::maxLegs); ++i)
    {
        const auto& leg = table.legs[(size_t) i];
        if (leg.target != raw)
            continue;
        const int m = std::clamp (leg.macro, 0, MacroEngine::numMacros - 1);
        sum += leg.amount * macros[m];
        if (! matched)
            out.macroIndex = m;
        matched = true;
        discrete = discrete || leg.discrete;
        lo = leg.lo;
        hi = leg.hi;
    }

    out.mapped = true;
    if (matched)
    {
        // Example: raw 0.2 with one leg of amount 0.5 on a macro at 0.6 gives 0.5, which stays
        // inside [0, 1]; a discrete leg then makes it floor(1.0) = 1.
        sum = sum < lo ? lo : (sum > hi ? hi : sum);
        if (discrete)
            sum = std::floor (sum + 0.5f);
    }
    // A NaN sum fails both comparisons of the clamp, so it is caught here and replaced by the raw
    // value.
    out.effective = std::isfinite (sum) ? sum : rawValue;
    return out;
}
