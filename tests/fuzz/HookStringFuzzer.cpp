// Arbitrary text as the developer hooks (KV_PARAMS, KV_MONITOR, KV_PRESET): never a crash, never a
// value outside a parameter's range, never an out-of-range solo index.
#include "macros_presets/FactoryPresets.h"
#include "processor/params/DevHooks.h"
#include "FuzzProcessor.h"
#include "processor/state/Utf8Text.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzzProcessor();
    // The same way the hooks read the environment: only well-formed UTF-8 becomes text.
    const auto text = Utf8Text::toString (data, size);

    DevHooks::applyParams (p.apvts, text);
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            __builtin_trap();
    }

    const auto monitor = DevHooks::parseMonitor (text);
    if (monitor.solo && (*monitor.solo < -1 || *monitor.solo > 5))
        __builtin_trap();

    if (const auto* entry = KelvoPresets::findByIndexOrName (text))
        KelvoPresets::apply (p, p.apvts, *entry);
    return 0;
}
