#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// The fixed table of macro legs the audio thread scans for every parameter read.
// Tables are rebuilt on the message thread and handed over through a triple buffer: the audio
// thread only ever reads a table nobody is writing, however fast rebuilds arrive.
class MacroEngine
{
public:
    static constexpr int maxLegs = 24;
    static constexpr int numMacros = 4;

    struct Leg
    {
        const std::atomic<float>* target = nullptr;  // null marks an empty leg
        float amount = 0.0f;
        float lo = 0.0f;
        float hi = 1.0f;
        int macro = 0;
        bool discrete = false;
    };

    struct Table
    {
        std::array<Leg, maxLegs> legs {};
        int count = 0;  // legs are filled from the front
    };

    MacroEngine() = default;

    // Message thread: make a new table current. Never blocks the audio thread.
    void publish (const Table& table) noexcept;

    // Message thread: the table most recently published.
    const Table& current() const noexcept { return latest; }

    // True when any leg of the current table has this target.
    bool isMapped (const std::atomic<float>* target) const noexcept;

    // Audio thread, once per block: the newest complete table. The reference stays valid and
    // unchanged until the next call.
    const Table& acquire() noexcept;

private:
    static constexpr int freshBit = 4;

    Table tables[3] {};
    std::atomic<int> middle { 1 };
    int back = 2;   // written by the message thread only
    int front = 0;  // read by the audio thread only
    Table latest {};
};
