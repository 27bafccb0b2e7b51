#pragma once

// Note lengths in quarter notes for the eighteen tempo divisions ("1/64T" ... "1/2D"),
// shared by the delay time, the reverb's synced pre-delay and the reported tail.
namespace NoteDivisions
{
inline constexpr int count = 18;
inline constexpr float beats[count] = { 1.0f / 24.0f, 0.0625f, 1.0f / 12.0f, 0.09375f, 0.125f, 1.0f / 6.0f,
                                        0.1875f,      0.25f,   1.0f / 3.0f,  0.375f,   0.5f,   2.0f / 3.0f,
                                        0.75f,        1.0f,    4.0f / 3.0f,  1.5f,     2.0f,   3.0f };

inline float beatsAt (int index) noexcept
{
    return beats[index < 0 ? 0 : (index >= count ? count - 1 : index)];
}
} // namespace NoteDivisions
