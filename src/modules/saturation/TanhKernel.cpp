#include "modules/saturation/TanhKernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The vectors never cross a non-inlined call boundary, so the ABI note about passing them is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

// The kernels are written once on vectors (GCC/Clang vector extensions) and compiled
// twice: two lanes wide for baseline x86-64 (SSE2) and four lanes wide for AVX2 with FMA. The arithmetic is the same; with FMA some products and sums are
// fused, which moves results by at most an ulp or so.
namespace Heat
{
namespace
{
// Two lanes for SSE2, four for AVX2.
typedef double V2 __attribute__ ((vector_size (16)));
typedef std::int64_t L2 __attribute__ ((vector_size (16)));
typedef double V4 __attribute__ ((vector_size (32)));
typedef std::int64_t L4 __attribute__ ((vector_size (32)));

typedef float F2 __attribute__ ((vector_size (8)));
typedef float F4 __attribute__ ((vector_size (16)));

template <typename V> struct Lanes;
template <> struct Lanes<V2> { using L = L2; using F = F2; static constexpr std::size_t n = 2; };
template <> struct Lanes<V4> { using L = L4; using F = F4; static constexpr std::size_t n = 4; };

#define KV_INLINE inline __attribute__ ((always_inline))

template <typename V> KV_INLINE V splat (double x) noexcept { return V {} + x; }

constexpr std::int64_t signBit = (std::int64_t) 0x8000000000000000ull;

template <typename V, typename L = typename Lanes<V>::L> KV_INLINE V absOf (V x) noexcept { return (V) ((L) x & ~(L {} + signBit)); }
template <typename V, typename L = typename Lanes<V>::L> KV_INLINE L signOf (V x) noexcept { return (L) x & (L {} + signBit); }
template <typename V, typename L> KV_INLINE V withSign (V magnitude, L sign) noexcept { return (V) ((L) absOf (magnitude) | sign); }
template <typename V, typename L> KV_INLINE V select (L mask, V a, V b) noexcept { return (V) (((L) a & mask) | ((L) b & ~mask)); }

constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;

// expm1 (x) for x <= 0: x = n ln2 + r with |r| <= ln2 / 2, expm1 (r) by its Taylor series to r^13
// (truncation below 5e-18 relative), then 2^n expm1 (r) + (2^n - 1), which keeps small results
// accurate. Arguments below -60 give -1 (exactly what the exponential rounds to there).
template <typename V> KV_INLINE V expm1NonPositive (V x) noexcept
{
    x = select (x < splat<V> (-60.0), splat<V> (-60.0), x);
    const V magic = splat<V> (6755399441055744.0);  // 1.5 * 2^52: adding it rounds to an integer
    const V shifted = x * splat<V> (1.4426950408889634074) + magic;
    const V n = shifted - magic;
    const V r = (x - n * splat<V> (ln2Hi)) - n * splat<V> (ln2Lo);

    V q = splat<V> (1.0 / 6227020800.0);        // 1/13!
    q = q * r + splat<V> (1.0 / 479001600.0);   // 1/12!
    q = q * r + splat<V> (1.0 / 39916800.0);
    q = q * r + splat<V> (1.0 / 3628800.0);
    q = q * r + splat<V> (1.0 / 362880.0);
    q = q * r + splat<V> (1.0 / 40320.0);
    q = q * r + splat<V> (1.0 / 5040.0);
    q = q * r + splat<V> (1.0 / 720.0);
    q = q * r + splat<V> (1.0 / 120.0);
    q = q * r + splat<V> (1.0 / 24.0);
    q = q * r + splat<V> (1.0 / 6.0);
    q = q * r + splat<V> (0.5);
    const V em = r + (r * r) * q;

    // 2^n from the integer that the rounding left in the low bits of `shifted`.
    const V scale = (V) (((typename Lanes<V>::L) shifted + 1023) << 52);
    return scale * em + (scale - splat<V> (1.0));
}

// ln y for y in [0.5, 1]: fold into [sqrt(1/2), 1], then ln (1 + f) = 2 atanh (s) with
// s = f / (2 + f), |s| <= 0.172, as an odd series to s^23 (truncation below 1e-18).
template <typename V> KV_INLINE V logHalfToOne (V y) noexcept
{
    const auto low = y < splat<V> (0.70710678118654752440);
    const V y2 = select (low, y + y, y);
    const V e = select (low, splat<V> (-1.0), splat<V> (0.0));
    const V f = y2 - splat<V> (1.0);
    const V s = f / (splat<V> (2.0) + f);
    const V z = s * s;
    V p = splat<V> (1.0 / 23.0);
    p = p * z + splat<V> (1.0 / 21.0);
    p = p * z + splat<V> (1.0 / 19.0);
    p = p * z + splat<V> (1.0 / 17.0);
    p = p * z + splat<V> (1.0 / 15.0);
    p = p * z + splat<V> (1.0 / 13.0);
    p = p * z + splat<V> (1.0 / 11.0);
    p = p * z + splat<V> (1.0 / 9.0);
    p = p * z + splat<V> (1.0 / 7.0);
    p = p * z + splat<V> (1.0 / 5.0);
    p = p * z + splat<V> (1.0 / 3.0);
    const V twoS = s + s;
    const V lg = twoS + (twoS * z) * p;
    return e * splat<V> (ln2Hi) + (e * splat<V> (ln2Lo) + lg);
}

// ln x for any positive normal double: x = 2^e m with m folded into [sqrt(1/2), sqrt(2)), then
// the same atanh series as above.
template <typename V>
KV_INLINE V logPositive (V x) noexcept
{
    using L = typename Lanes<V>::L;
    const L bits = (L) x;
    // The exponent field as a double: 2^52 + field, less 2^52.
    const V field = (V) (((bits >> 52) & 0x7ff) | (L {} + 0x4330000000000000ll)) - splat<V> (4503599627370496.0);
    const V m = (V) ((bits & 0x000fffffffffffffll) | (L {} + 0x3ff0000000000000ll));
    const auto high = m > splat<V> (1.41421356237309504880);
    const V mm = select (high, splat<V> (0.5) * m, m);
    const V e = field - splat<V> (1023.0) + select (high, splat<V> (1.0), splat<V> (0.0));
    const V f = mm - splat<V> (1.0);
    const V s = f / (splat<V> (2.0) + f);
    const V z = s * s;
    V p = splat<V> (1.0 / 23.0);
    p = p * z + splat<V> (1.0 / 21.0);
    p = p * z + splat<V> (1.0 / 19.0);
    p = p * z + splat<V> (1.0 / 17.0);
    p = p * z + splat<V> (1.0 / 15.0);
    p = p * z + splat<V> (1.0 / 13.0);
    p = p * z + splat<V> (1.0 / 11.0);
    p = p * z + splat<V> (1.0 / 9.0);
    p = p * z + splat<V> (1.0 / 7.0);
    p = p * z + splat<V> (1.0 / 5.0);
    p = p * z + splat<V> (1.0 / 3.0);
    const V twoS = s + s;
    const V lg = twoS + (twoS * z) * p;
    return e * splat<V> (ln2Hi) + (e * splat<V> (ln2Lo) + lg);
}

template <typename V> KV_INLINE void tanhLogCosh4 (V w, V& th, V& lc) noexcept
{
    const V a = absOf (w);
    const V m = expm1NonPositive (splat<V> (-2.0) * a);
    const V den = splat<V> (2.0) + m;
    th = withSign (-m / den, signOf (w));
    lc = a + logHalfToOne (splat<V> (0.5) * den);
}

template <typename V> KV_INLINE V tanh4 (V w) noexcept
{
    const V m = expm1NonPositive (splat<V> (-2.0) * absOf (w));
    return withSign (-m / (splat<V> (2.0) + m), signOf (w));
}

template <typename V> KV_INLINE void fuzz4 (V v, V k, V& f, V& prim) noexcept
{
    const V a = absOf (v);
    const V m = expm1NonPositive (-(k * a));
    // sign(v) * -m, with a zero input giving zero.
    const auto nonZero = a > splat<V> (0.0);
    f = select (nonZero, (V) ((typename Lanes<V>::L) absOf (m) | signOf (v)), splat<V> (0.0));
    const V kd = select (k > splat<V> (1.0e-7), k, splat<V> (1.0e-7));
    prim = m + kd * a;
}

template <typename V> KV_INLINE V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V> KV_INLINE void store (double* p, V v) noexcept { std::memcpy (p, &v, sizeof (V)); }

template <typename V> KV_INLINE V loadWidened (const float* p) noexcept
{
    typename Lanes<V>::F f;
    std::memcpy (&f, p, sizeof (f));
    return __builtin_convertvector (f, V);
}

template <typename V> KV_INLINE void storeNarrowed (float* p, V v) noexcept
{
    const auto f = __builtin_convertvector (v, typename Lanes<V>::F);
    std::memcpy (p, &f, sizeof (f));
}

template <typename V>
KV_INLINE void tanhLogCoshBody (const double* w, double* th, double* lc, int n) noexcept
{
    constexpr std::size_t W = Lanes<V>::n;
    constexpr int lanes = (int) W;
    int i = 0;
    // Two vectors side by side: each is one long chain of dependent steps, and interleaving two
    // keeps the arithmetic units busy where the narrow form would wait on one chain at a time.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        V t0, l0, t1, l1;
        tanhLogCosh4 (load<V> (w + i), t0, l0);
        tanhLogCosh4 (load<V> (w + i + lanes), t1, l1);
        store (th + i, t0);
        store (lc + i, l0);
        store (th + i + lanes, t1);
        store (lc + i + lanes, l1);
    }
    for (; i + lanes <= n; i += lanes)
    {
        V t, l;
        tanhLogCosh4 (load<V> (w + i), t, l);
        store (th + i, t);
        store (lc + i, l);
    }
    if (i < n)
    {
        double in[W] = {}, t[W], l[W];
        for (int j = 0; i + j < n; ++j)
            in[(std::size_t) j] = w[i + j];
        V tv, lv;
        tanhLogCosh4 (load<V> (in), tv, lv);
        store (t, tv);
        store (l, lv);
        for (int j = 0; i + j < n; ++j)
        {
            th[i + j] = t[(std::size_t) j];
            lc[i + j] = l[(std::size_t) j];
        }
    }
}

template <typename V>
KV_INLINE void fuzzBody (const double* v, const double* k, double* f, double* prim, int n) noexcept
{
    constexpr std::size_t W = Lanes<V>::n;
    constexpr int lanes = (int) W;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        V a, b;
        fuzz4 (load<V> (v + i), load<V> (k + i), a, b);
        store (f + i, a);
        store (prim + i, b);
    }
    if (i < n)
    {
        double in[W] = {}, ks[W], a[W], b[W];
        for (std::size_t j = 0; j < W; ++j)
            ks[j] = 1.0;
        for (int j = 0; i + j < n; ++j)
        {
            in[(std::size_t) j] = v[i + j];
            ks[(std::size_t) j] = k[i + j];
        }
        V av, bv;
        fuzz4 (load<V> (in), load<V> (ks), av, bv);
        store (a, av);
        store (b, bv);
        for (int j = 0; i + j < n; ++j)
        {
            f[i + j] = a[(std::size_t) j];
            prim[i + j] = b[(std::size_t) j];
        }
    }
}

template <typename V>
KV_INLINE void tanhBody (const double* w, double* th, int n) noexcept
{
    constexpr std::size_t W = Lanes<V>::n;
    constexpr int lanes = (int) W;
    int i = 0;
    // Whole vectors straight from the arguments, two side by side (as above).
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        const V t0 = tanh4 (load<V> (w + i));
        const V t1 = tanh4 (load<V> (w + i + lanes));
        store (th + i, t0);
        store (th + i + lanes, t1);
    }
    for (; i < n; i += lanes)
    {
        double in[W], r[W];
        for (std::size_t j = 0; j < W; ++j)
            in[j] = i + (int) j < n ? w[i + (int) j] : 0.0;
        store (r, tanh4 (load<V> (in)));
        for (std::size_t j = 0; j < W && i + (int) j < n; ++j)
            th[i + (int) j] = r[j];
    }
}

template <typename V>
KV_INLINE void log10Body (const float* x, float* out, int n) noexcept
{
    constexpr std::size_t W = Lanes<V>::n;
    constexpr int lanes = (int) W;
    const V toLog10 = splat<V> (0.43429448190325182765);
    // Whole vectors widen straight from the floats and narrow straight back (a vector load of
    // values just stored one by one would wait for the stores to reach the cache first); two at
    // a time, for the same reason as above.
    int i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        const V r0 = logPositive (loadWidened<V> (x + i)) * toLog10;
        const V r1 = logPositive (loadWidened<V> (x + i + lanes)) * toLog10;
        storeNarrowed (out + i, r0);
        storeNarrowed (out + i + lanes, r1);
    }
    for (; i < n; i += lanes)
    {
        double in[W], r[W];
        for (std::size_t j = 0; j < W; ++j)
            in[j] = i + (int) j < n ? (double) x[i + (int) j] : 1.0;
        store (r, logPositive (load<V> (in)) * toLog10);
        for (std::size_t j = 0; j < W && i + (int) j < n; ++j)
            out[i + (int) j] = (float) r[j];
    }
}

void log10Baseline (const float* x, float* out, int n) noexcept { log10Body<V2> (x, out, n); }
#if defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void log10Wide (const float* x, float* out, int n) noexcept { log10Body<V4> (x, out, n); }
#else
void log10Wide (const float* x, float* out, int n) noexcept { log10Body<V2> (x, out, n); }
#endif

void tanhBaseline (const double* w, double* th, int n) noexcept { tanhBody<V2> (w, th, n); }
#if defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void tanhWide (const double* w, double* th, int n) noexcept { tanhBody<V4> (w, th, n); }
#else
void tanhWide (const double* w, double* th, int n) noexcept { tanhBody<V2> (w, th, n); }
#endif

void tanhLogCoshBaseline (const double* w, double* th, double* lc, int n) noexcept { tanhLogCoshBody<V2> (w, th, lc, n); }
void fuzzBaseline (const double* v, const double* k, double* f, double* p, int n) noexcept { fuzzBody<V2> (v, k, f, p, n); }

#if defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void tanhLogCoshWide (const double* w, double* th, double* lc, int n) noexcept
{
    tanhLogCoshBody<V4> (w, th, lc, n);
}
__attribute__ ((target ("avx2,fma"))) void fuzzWide (const double* v, const double* k, double* f, double* p, int n) noexcept
{
    fuzzBody<V4> (v, k, f, p, n);
}
#else
void tanhLogCoshWide (const double* w, double* th, double* lc, int n) noexcept { tanhLogCoshBody<V2> (w, th, lc, n); }
void fuzzWide (const double* v, const double* k, double* f, double* p, int n) noexcept { fuzzBody<V2> (v, k, f, p, n); }
#endif
} // namespace

void tanhLogCosh (const double* w, double* tanhOut, double* logCoshOut, int n, bool wide) noexcept
{
    if (wide)
        tanhLogCoshWide (w, tanhOut, logCoshOut, n);
    else
        tanhLogCoshBaseline (w, tanhOut, logCoshOut, n);
}

void tanhBlock (const double* w, double* tanhOut, int n, bool wide) noexcept
{
    if (wide)
        tanhWide (w, tanhOut, n);
    else
        tanhBaseline (w, tanhOut, n);
}

void log10Block (const float* x, float* out, int n, bool wide) noexcept
{
    if (wide)
        log10Wide (x, out, n);
    else
        log10Baseline (x, out, n);
}

void fuzzClip (const double* v, const double* k, double* fuzzOut, double* primitiveOut, int n, bool wide) noexcept
{
    if (wide)
        fuzzWide (v, k, fuzzOut, primitiveOut, n);
    else
        fuzzBaseline (v, k, fuzzOut, primitiveOut, n);
}
} // namespace Heat
