#pragma once

namespace Heat
{
// The C library's single-precision log10 and exp for many arguments at once, to the bit.
//
// Where the AVX2/FMA forms are in use, the C library (glibc 2.36 on x86-64) answers logf and
// expf with its FMA variants; these are the same algorithms, tables and roundings (every fused
// step fused, every plain step plain), four lanes at a time. Results that are not exact copies
// would move the Tape and Transformer level gain, and with it everything downstream, so a test
// compares them with the library over every float of the ranges that occur.
//
// wide = false, or an argument outside the ranges the lanes cover (log10: zero, negative,
// subnormal, infinite or NaN; exp: |x| >= 88 or not finite), calls the library itself.
void log10AsLibrary (const float* x, float* out, int n, bool wide) noexcept;
void expAsLibrary (const float* x, float* out, int n, bool wide) noexcept;
} // namespace Heat
