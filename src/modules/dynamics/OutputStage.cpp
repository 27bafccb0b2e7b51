#include "modules/dynamics/OutputStage.h"

namespace Press
{
void OutputStage::prepare (double sampleRate)
{
    length = lookaheadFor (sampleRate);
    wantedLine.prepare (length - 1, maxRun, 1.0f);
    lineL.prepare (length - 1, maxRun, 0.0f);
    lineR.prepare (length - 1, maxRun, 0.0f);
    // The window minimum works two vectors a step and may run up to seven values past the end.
    const auto size = (size_t) (length - 1 + maxRun + 4 * Lanes::width);
    minA.assign (size, 1.0f);
    minB.assign (size, 1.0f);
    holdLine.prepare (length, maxRun, 1.0f);
    sumRun.assign ((size_t) (maxRun + Lanes::width), 0.0);
    reset();
}

void OutputStage::reset() noexcept
{
    // An empty window: every wanted gain is at most 1, so a history of ones is no constraint.
    wantedLine.clear (1.0f);
    samplesSinceOver = length;
    holdLine.clear (1.0f);
    sum = (double) length;
    unityRun = length;
    lineL.clear (0.0f);
    lineR.clear (0.0f);
    hold = 1.0f;
    below = 0.0f;
}
} // namespace Press
