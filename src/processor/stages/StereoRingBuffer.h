#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// The last frames of one module's output, written by the audio thread and copied out by the
// editor's timer without locks (a torn read disturbs one drawn frame at most).
class StereoRingBuffer
{
public:
    static constexpr int capacityFrames = 32768;

    // firstFrame: where the running frame count starts (0 for a host; tests start it near the wrap).
    void prepare (uint32_t firstFrame = 0)
    {
        left.assign ((size_t) capacityFrames, 0.0f);
        right.assign ((size_t) capacityFrames, 0.0f);
        capacity = capacityFrames;
        mask = capacityFrames - 1;
        writeIndex.store (firstFrame, std::memory_order_relaxed);
    }

    int getCapacity() const noexcept { return capacity; }

    // Running count of frames written. Unsigned arithmetic: it wraps instead of overflowing,
    // and positions (index AND mask) stay continuous across the wrap.
    uint32_t getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_relaxed); }

    void write (const float* l, const float* r, int numFrames) noexcept
    {
        if (capacity == 0 || l == nullptr || numFrames <= 0)
            return;
        if (r == nullptr)
            r = l;
        const uint32_t start = writeIndex.load (std::memory_order_relaxed);
        // Only the newest capacity frames can be kept; the copy runs in at most two straight
        // pieces, up to the end of the storage and on from its start.
        const int skip = numFrames > capacity ? numFrames - capacity : 0;
        const int count = numFrames - skip;
        const int pos = (int) ((start + (uint32_t) skip) & (uint32_t) mask);
        const int first = std::min (count, capacity - pos);
        std::copy (l + skip, l + skip + first, left.data() + pos);
        std::copy (r + skip, r + skip + first, right.data() + pos);
        std::copy (l + skip + first, l + numFrames, left.data());
        std::copy (r + skip + first, r + numFrames, right.data());
        writeIndex.store (start + (uint32_t) numFrames, std::memory_order_release);
    }

    // Copies the newest numFrames frames (oldest first); silence when the ring is unprepared.
    void readLatest (float* l, float* r, int numFrames) const noexcept
    {
        readEndingAt (writeIndex.load (std::memory_order_acquire), l, r, numFrames);
    }

    // Copies the numFrames frames that end at running index `end` (oldest first), e.g. the frames
    // up to a write index read earlier, so that a block written in between does not shift them.
    // Frames older than the ring keeps, and all of them while it is unprepared, read as silence.
    void readEndingAt (uint32_t end, float* l, float* r, int numFrames) const noexcept
    {
        if (numFrames <= 0)
            return;
        if (capacity == 0)
        {
            std::fill (l, l + numFrames, 0.0f);
            std::fill (r, r + numFrames, 0.0f);
            return;
        }
        if (numFrames > capacity)  // older frames than the ring keeps read as silence
        {
            const int older = numFrames - capacity;
            std::fill (l, l + older, 0.0f);
            std::fill (r, r + older, 0.0f);
            l += older;
            r += older;
            numFrames = capacity;
        }
        // Two straight pieces: up to the end of the storage and on from its start.
        const int pos = (int) ((end - (uint32_t) numFrames) & (uint32_t) mask);
        const int first = std::min (numFrames, capacity - pos);
        std::copy (left.data() + pos, left.data() + pos + first, l);
        std::copy (right.data() + pos, right.data() + pos + first, r);
        std::copy (left.data(), left.data() + (numFrames - first), l + first);
        std::copy (right.data(), right.data() + (numFrames - first), r + first);
    }

private:
    std::vector<float> left, right;
    int capacity = 0;
    int mask = 0;
    std::atomic<uint32_t> writeIndex { 0 };
};
