/*
 * Computes single-precision log10 and exp over arrays, either element by element with the C
 * library or, on x86-64 when the caller sets wide, with AVX2/FMA kernels that handle four floats
 * per step in double-precision lanes. Each kernel computes all four lanes, then replaces any lane
 * outside its covered range with a direct library call, and hands the last few elements to the
 * scalar loops. Off x86-64 the scalar loops are the only path.
 */
#include "modules/saturation/LibraryMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Each step below is one instruction of the library's own code: a fused multiply-add where the
// library fuses, a plain operation where it does not. The compiler must not fuse anything more.
#pragma GCC optimize ("fp-contract=off")

namespace Heat
{
namespace
{
// Scalar path, also used for the tails of the wide kernels; n <= 0 writes nothing.
void log10Library (const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::log10 (x[i]);
}

void expLibrary (const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::exp (x[i]);
}

#if defined(__x86_64__)
// Turns a stored bit pattern into a double through memcpy, so the constants below become exact
// lane values.
double fromBits (std::uint64_t b) noexcept
{
    double d;
    std::memcpy (&d, &b, sizeof d);
    return d;
}

// logf: log(x) = log1p (z / c - 1) + log (c) + k ln 2 with x = 2^k z and 1/c, log c from a
// 16-entry table (pairs invc, logc), then a cubic in r = z invc - 1.
alignas (32) const std::uint64_t logTable[32] = {
    0x3ff661ec79f8f3beull, 0xbfd57bf7808caadeull, 0x3ff571ed4aaf883dull, 0xbfd2bef0a7c06ddbull,
    0x3ff49539f0f010b0ull, 0xbfd01eae7f513a67ull, 0x3ff3c995b0b80385ull, 0xbfcb31d8a68224e9ull,
    0x3ff30d190c8864a5ull, 0xbfc6574f0ac07758ull, 0x3ff25e227b0b8ea0ull, 0xbfc1aa2bc79c8100ull,
    0x3ff1bb4a4a1a343full, 0xbfba4e76ce8c0e5eull, 0x3ff12358f08ae5baull, 0xbfb1973c5a611cccull,
    0x3ff0953f419900a7ull, 0xbfa252f438e10c1eull, 0x3ff0000000000000ull, 0x0000000000000000ull,
    0x3fee608cfd9a47acull, 0x3faaa5aa5df25984ull, 0x3feca4b31f026aa0ull, 0x3fbc5e53aa362eb4ull,
    0x3feb2036576afce6ull, 0x3fc526e57720db08ull, 0x3fe9c2d163a1aa2dull, 0x3fcbc2860d224770ull,
    0x3fe886e6037841edull, 0x3fd1058bc8a07ee1ull, 0x3fe767dcf5534862ull, 0x3fd4043057b6ee09ull,
};
constexpr std::uint64_t logLn2 = 0x3fe62e42fefa39efull;
constexpr std::uint64_t logA0 = 0xbfd00ea348b88334ull, logA1 = 0x3fd5575b0be00b6aull, logA2 = 0xbfdffffef20a4123ull;

// log10f on top of it: x = 2^k m with m in [1, 2) (or [1/2, 1) for k < 0), then
// ivln10 log (m) + k log10_2lo + k log10_2hi in single precision.
constexpr std::uint32_t ivln10Bits = 0x3ede5bd9u, log10TwoHiBits = 0x3e9a2080u, log10TwoLoBits = 0x355427dbu;

// expf: x / ln2 * 32 = k + r, exp (x) = 2^(k/32) 2^(r/32) with 2^(i/32) from a 32-entry table
// (exponent bits pre-subtracted) and a cubic in r.
alignas (32) const std::uint64_t expTable[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
constexpr std::uint64_t expInvLn2N = 0x40471547652b82feull, expShift = 0x4338000000000000ull;
constexpr std::uint64_t expC0 = 0x3ebc6af84b912394ull, expC1 = 0x3f2ebfce50fac4f3ull, expC2 = 0x3f962e42ff0c52d6ull;

// Natural log of four positive normal floats given as bit patterns, returned in double. tmp yields
// a signed exponent k and a 4-bit index; iz strips k's exponent so z stays near 1. Each table pair
// starts at slot 2*index, so invc is read there and logc one slot later.
__attribute__ ((target ("avx2,fma"))) inline __m256d logOfNormal (__m128i ix) noexcept
{
    const __m128i tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (0x3f330000));
    const __m128i index = _mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15));
    const __m128i k = _mm_srai_epi32 (tmp, 23);
    const __m128i iz = _mm_sub_epi32 (ix, _mm_and_si128 (tmp, _mm_set1_epi32 ((int) 0xff800000u)));
    const __m256d z = _mm256_cvtps_pd (_mm_castsi128_ps (iz));
    const __m128i pairIndex = _mm_slli_epi32 (index, 1);
    const double* table = reinterpret_cast<const double*> (logTable);
    const __m256d invc = _mm256_i32gather_pd (table, pairIndex, 8);
    const __m256d logc = _mm256_i32gather_pd (table + 1, pairIndex, 8);

    // Fused here so z*invc - 1 is rounded only once; the rest keeps the library's grouping: (A1 r
    // + A2) + A0 r^2, then times r^2 plus (r + y0).
    const __m256d r = _mm256_fmadd_pd (z, invc, _mm256_set1_pd (-1.0));
    const __m256d y0 = _mm256_fmadd_pd (_mm256_cvtepi32_pd (k), _mm256_set1_pd (fromBits (logLn2)), logc);
    __m256d y = _mm256_fmadd_pd (r, _mm256_set1_pd (fromBits (logA1)), _mm256_set1_pd (fromBits (logA2)));
    const __m256d r2 = _mm256_mul_pd (r, r);
    const __m256d ry0 = _mm256_add_pd (r, y0);
    y = _mm256_fmadd_pd (r2, _mm256_set1_pd (fromBits (logA0)), y);
    return _mm256_fmadd_pd (r2, y, ry0);
}

// hx is read as signed int32, so negative inputs fall below the lower bound and are flagged along
// with zero, subnormals, infinities and NaN.
__attribute__ ((target ("avx2,fma"))) void log10Wide (const float* x, float* out, int n) noexcept
{
    float ivln10, hi, lo;
    std::memcpy (&ivln10, &ivln10Bits, 4);
    std::memcpy (&hi, &log10TwoHiBits, 4);
    std::memcpy (&lo, &log10TwoLoBits, 4);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i hx = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i));
        // Positive normal numbers only: 0x00800000 <= hx < 0x7f800000.
        const __m128i outside = _mm_or_si128 (_mm_cmplt_epi32 (hx, _mm_set1_epi32 (0x00800000)),
                                              _mm_cmpgt_epi32 (hx, _mm_set1_epi32 (0x7f7fffff)));
        // For k < 0, negative is 1: the mantissa takes exponent 0x7e instead of 0x7f and y becomes
        // k + 1, so 2^y m still equals x.
        const __m128i k = _mm_sub_epi32 (_mm_srai_epi32 (hx, 23), _mm_set1_epi32 (127));
        const __m128i negative = _mm_srli_epi32 (k, 31);
        const __m128 y = _mm_cvtepi32_ps (_mm_add_epi32 (k, negative));
        const __m128i mantissa = _mm_or_si128 (_mm_and_si128 (hx, _mm_set1_epi32 (0x007fffff)),
                                               _mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), negative), 23));
        const __m128 logm = _mm256_cvtpd_ps (logOfNormal (mantissa));
        // Separate multiplies and adds (fp-contract is off), low term before high, so each
        // rounding matches the library's single-precision sum.
        const __m128 z = _mm_add_ps (_mm_mul_ps (logm, _mm_set1_ps (ivln10)), _mm_mul_ps (y, _mm_set1_ps (lo)));
        _mm_storeu_ps (out + i, _mm_add_ps (z, _mm_mul_ps (y, _mm_set1_ps (hi))));
        // Flagged lanes were computed anyway and are overwritten here. The float test mirrors the
        // integer bounds, and NaN fails both comparisons, so it also reaches the library.
        if (_mm_movemask_epi8 (outside) != 0)
            for (int j = i; j < i + 4; ++j)
                if (! (x[j] >= 1.17549435e-38f && x[j] <= 3.40282347e+38f))
                    out[j] = std::log10 (x[j]);
    }
    // The remaining 0 to 3 elements.
    log10Library (x + i, out + i, n - i);
}

__attribute__ ((target ("avx2,fma"))) void expWide (const float* x, float* out, int n) noexcept
{
    const __m256d invLn2N = _mm256_set1_pd (fromBits (expInvLn2N));
    const __m256d shift = _mm256_set1_pd (fromBits (expShift));
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i));
        // The sign bit is masked off, so large magnitudes of either sign, infinities and NaN all
        // give a field above the bound and are flagged.
        const __m128i top = _mm_and_si128 (_mm_srli_epi32 (bits, 20), _mm_set1_epi32 (0x7ff));
        const __m128i outside = _mm_cmpgt_epi32 (top, _mm_set1_epi32 (0x42a));
        const __m256d xd = _mm256_cvtps_pd (_mm_castsi128_ps (bits));
        // kd carries k in its low bits, which ki reads; kd - shift is k as a double, and the fused
        // subtract forms r from the unrounded product.
        const __m256d kd = _mm256_fmadd_pd (invLn2N, xd, shift);
        const __m256i ki = _mm256_castpd_si256 (kd);
        const __m256d kReal = _mm256_sub_pd (kd, shift);
        const __m256d r = _mm256_fmsub_pd (invLn2N, xd, kReal);
        // The low five bits of k choose the entry; the permute packs the low half of each 64-bit
        // index into four ints for the gather. Shifting ki by 47 adds the rest of k to the entry's
        // exponent field.
        const __m256i index = _mm256_and_si256 (ki, _mm256_set1_epi64x (31));
        const __m128i index32 = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (index, _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6)));
        const __m256i t = _mm256_add_epi64 (_mm256_i32gather_epi64 (reinterpret_cast<const long long*> (expTable), index32, 8),
                                            _mm256_slli_epi64 (ki, 47));
        const __m256d s = _mm256_castsi256_pd (t);
        // The cubic is grouped as (C0 r + C1) r^2 + (C2 r + 1), the library's order of steps.
        const __m256d zc = _mm256_fmadd_pd (r, _mm256_set1_pd (fromBits (expC0)), _mm256_set1_pd (fromBits (expC1)));
        const __m256d r2 = _mm256_mul_pd (r, r);
        const __m256d y1 = _mm256_fmadd_pd (r, _mm256_set1_pd (fromBits (expC2)), _mm256_set1_pd (1.0));
        const __m256d y = _mm256_fmadd_pd (zc, r2, y1);
        // The double product is rounded to float once, on conversion.
        _mm_storeu_ps (out + i, _mm256_cvtpd_ps (_mm256_mul_pd (y, s)));
        if (_mm_movemask_epi8 (outside) != 0)
            for (int j = i; j < i + 4; ++j)
                if (! (std::abs (x[j]) < 88.0f))
                    out[j] = std::exp (x[j]);
    }
    expLibrary (x + i, out + i, n - i);
}
#endif
} // namespace

// Nothing here checks the processor, so wide must be set only where AVX2 and FMA are available.
void log10AsLibrary (const float* x, float* out, int n, bool wide) noexcept
{
#if defined(__x86_64__)
    if (wide)
    {
        log10Wide (x, out, n);
        return;
    }
#endif
    log10Library (x, out, n);
}

void expAsLibrary (const float* x, float* out, int n, bool wide) noexcept
{
#if defined(__x86_64__)
    if (wide)
    {
        expWide (x, out, n);
        return;
    }
#endif
    expLibrary (x, out, n);
}
} // namespace Heat
