#include "modules/dynamics/OutputStage.h"

namespace Press
{
void OutputStage::prepare (double sampleRate)
{
    length = lookaheadFor (sampleRate);
    wantedLine.prepare (length - 1, maxRun, 1.0f);
    lineL.prepare (length - 1, maxRun, 0.0f);
    lineR.prepare (length - 1, maxRun, 0.0f);
    const auto size = (size_t) (length - 1 + Lanes::vectorsFor (maxRun) * Lanes::width + Lanes::width);
    minA.assign (size, 1.0f);
    minB.assign (size, 1.0f);
    smoother.assign ((size_t) length, 1.0f);
    reset();
}

void OutputStage::reset() noexcept
{
    // An empty window: every wanted gain is at most 1, so a history of ones is no constraint.
    wantedLine.clear (1.0f);
    samplesSinceOver = length;
    std::fill (smoother.begin(), smoother.end(), 1.0f);
    smoothWrite = 0;
    sum = (double) length;
    belowUnity = 0;
    lineL.clear (0.0f);
    lineR.clear (0.0f);
    hold = 1.0f;
    below = 0.0f;
}
} // namespace Press
