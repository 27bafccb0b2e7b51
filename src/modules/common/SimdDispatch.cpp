/*
 * Decides whether the wide kernels may run by combining a processor check, made once and cached,
 * with a pin flag. The flag is seeded from KV_SIMD and can be changed at run time.
 */
#include "modules/common/SimdDispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace SimdDispatch
{
namespace
{
bool detectWide() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    // Both AVX2 and FMA are required; other architectures and compilers always report false.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

bool pinnedByEnvironment() noexcept
{
    const char* v = std::getenv ("KV_SIMD");
    return v != nullptr && std::strcmp (v, "baseline") == 0;
}

// Initialised from the environment during static initialisation; forceBaseline overwrites it
// later.
std::atomic<bool> pinned { pinnedByEnvironment() };
} // namespace

bool wideAvailable() noexcept
{
    // A function-local static, so detection runs only on the first call.
    static const bool wide = detectWide();
    return wide;
}

bool useWide() noexcept { return wideAvailable() && ! pinned.load (std::memory_order_relaxed); }

void forceBaseline (bool p) noexcept { pinned.store (p, std::memory_order_relaxed); }
} // namespace SimdDispatch
