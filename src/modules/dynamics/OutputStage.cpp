#include "modules/dynamics/OutputStage.h"

namespace Press
{
void OutputStage::prepare (double sampleRate)
{
    length = lookaheadFor (sampleRate);
    const auto size = (size_t) (length - 1 + Lanes::vectorsFor (maxRun) * Lanes::width + Lanes::width);
    wanted.assign (size, 1.0f);
    minA.assign (size, 1.0f);
    minB.assign (size, 1.0f);
    smoother.assign ((size_t) length, 1.0f);
    lineL.assign (size, 0.0f);
    lineR.assign (size, 0.0f);
    reset();
}

void OutputStage::reset() noexcept
{
    // An empty window: every wanted gain is at most 1, so a history of ones is no constraint.
    std::fill (wanted.begin(), wanted.end(), 1.0f);
    std::fill (smoother.begin(), smoother.end(), 1.0f);
    smoothWrite = 0;
    sum = (double) length;
    belowUnity = 0;
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    hold = 1.0f;
    below = 0.0f;
}
} // namespace Press
