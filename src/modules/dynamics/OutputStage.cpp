#include "modules/dynamics/OutputStage.h"

namespace Press
{
void OutputStage::prepare (double sampleRate)
{
    length = lookaheadFor (sampleRate);
    capacity = length + 1;
    window = std::clamp (length, 1, capacity - 1);
    queueGain.assign ((size_t) capacity, 1.0f);
    queueTime.assign ((size_t) capacity, 0);
    smoother.assign ((size_t) length, 1.0f);
    lineSize = length + 1;
    lineL.assign ((size_t) lineSize, 0.0f);
    lineR.assign ((size_t) lineSize, 0.0f);
    reset();
}

void OutputStage::reset() noexcept
{
    head = tail = count = 0;
    counter = 0;
    std::fill (smoother.begin(), smoother.end(), 1.0f);
    smoothWrite = 0;
    sum = (double) length;
    belowUnity = 0;
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    lineWrite = 0;
    hold = 1.0f;
    below = 0.0f;
}
} // namespace Press
