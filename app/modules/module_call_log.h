#pragma once
#include <cstdint>

// A record of the lifecycle calls the runner makes on the modules' least versions, so the order
// of a frame can be checked against the runner's tables. Off unless a test switches it on; it
// keeps the first kCapacity calls and counts the rest as dropped. Main thread only.
class ModuleCallLog
{
public:
    static constexpr uint32_t kCapacity = 16384;

    struct Entry
    {
        const char* module;
        const char* operation;
        uint64_t argument;
    };

    static void Enable(bool on);
    static bool IsEnabled();
    static void Clear();
    static void Record(const char* module, const char* operation, uint64_t argument = 0);

    static uint32_t GetCount();
    static uint32_t GetDropped();
    static const Entry& GetEntry(uint32_t index);
};
