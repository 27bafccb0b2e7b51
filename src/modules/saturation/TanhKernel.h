#pragma once

namespace Heat
{
// tanh and ln cosh of many arguments at once, for the anti-aliased shaper of the tanh voices.
//
// For each w[i]: m = expm1 (-2|w|), tanhOut[i] = sign(w) * -m / (2 + m) and
// logCoshOut[i] = |w| + ln ((2 + m) / 2), the same forms the per-sample code uses, evaluated in
// double precision with vectorised exponential and logarithm (both within 2 ulp of the
// correctly rounded value over the arguments that occur: |w| from 0 up to any finite size).
// Four arguments run side by side; n may be any count.
void tanhLogCosh (const double* w, double* tanhOut, double* logCoshOut, int n, bool wide) noexcept;

// For each v[i] with k[i] > 0: m = expm1 (-k|v|), fuzzOut[i] = sign(v) * -m, primitiveOut[i] = m + k|v|:
// the exponential clip of the Fuzz voice and its antiderivative (times k). fuzzOut is within 4 ulp
// relative; primitiveOut within 3 ulp of |m| + k|v|, an absolute bound: for tiny k|v| the value is
// about (k|v|)^2 / 2, a difference of two far larger terms, and keeps no relative accuracy.
void fuzzClip (const double* v, const double* k, double* fuzzOut, double* primitiveOut, int n, bool wide) noexcept;

// tanhOut[i] = the tanh of tanhLogCosh alone (the same values), for runs that need no antiderivative.
void tanhBlock (const double* w, double* tanhOut, int n, bool wide) noexcept;

// For each x[i] > 0: out[i] = log10 (x[i]) evaluated in double precision and rounded to float (so
// within one ulp of the exact value, half an ulp except in rare near-halfway cases). Other inputs give
// unspecified values.
void log10Block (const float* x, float* out, int n, bool wide) noexcept;
} // namespace Heat
