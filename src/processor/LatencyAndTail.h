#pragma once

#include "modules/delay/DelayDsp.h"
#include "modules/reverb/ReverbDsp.h"

// The latency the limiter's look-ahead calls for, and the ringing the host must keep feeding.
namespace LatencyAndTail
{
// Look-ahead length of the limiter in samples (2 ms, at least 2).
int limiterLookahead (double sampleRate) noexcept;

// Samples of latency while the dynamics module is on with the limiter stage.
inline int limiterLatency (double sampleRate) noexcept { return limiterLookahead (sampleRate) - 1; }

double delayTailSeconds (const DelayDsp::Params& p, double bpm) noexcept;
double reverbTailSeconds (const ReverbDsp::Params& p) noexcept;
} // namespace LatencyAndTail
