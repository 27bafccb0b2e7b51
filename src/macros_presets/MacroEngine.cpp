/*
 * Hands tables from publish to acquire through three slots. publish fills the back slot and swaps
 * it into middle with freshBit set. acquire swaps its front slot for middle only when that bit is
 * set.
 */
#include "macros_presets/MacroEngine.h"

void MacroEngine::publish (const Table& table) noexcept
{
    latest = table;
    tables[back] = table;
    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & 3;
}

bool MacroEngine::isMapped (const std::atomic<float>* target) const noexcept
{
    if (target == nullptr)
        return false;
    for (int i = 0; i < latest.count; ++i)
        if (latest.legs[(std::size_t) i].target == target)
            return true;
    return false;
}

const MacroEngine::Table& MacroEngine::acquire() noexcept
{
    if ((middle.load (std::memory_order_acquire) & freshBit) != 0)
        front = middle.exchange (front, std::memory_order_acq_rel) & 3;
    return tables[front];
}
