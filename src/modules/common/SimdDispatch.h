#pragma once

// Which instruction set the hot DSP kernels use. Every kernel has a baseline x86-64 (SSE2) form;
// where the processor offers AVX2 and FMA a wider form is used as well. Modules ask once, when
// they are prepared, and keep the answer, so the audio thread never checks.
//
// KV_SIMD=baseline in the environment (read once) or forceBaseline (true) pins the baseline
// forms, so tests, renders and benchmarks can exercise both on a machine that has AVX2.
namespace SimdDispatch
{
bool wideAvailable() noexcept;   // the processor has AVX2 and FMA
bool useWide() noexcept;         // wideAvailable() and not pinned to the baseline
void forceBaseline (bool pinned) noexcept;
} // namespace SimdDispatch
