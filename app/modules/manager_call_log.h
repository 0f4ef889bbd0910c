#pragma once
// A record of the calls a module makes on the least versions of its managers (construction,
// readiness, updates, shutdown, release), so tests can check a module's orders against its
// tables. Separate from the runner's call log: a module makes dozens of such calls per step.
// Off unless a test switches it on; keeps the first kCapacity calls. Main thread only.
#include <cstdint>

class ManagerCallLog
{
public:
    static constexpr uint32_t kCapacity = 8192;

    struct Entry
    {
        const char* manager;
        const char* operation;
        uint64_t argument;
    };

    static void Enable(bool on);
    static bool IsEnabled();
    static void Clear();
    static void Record(const char* manager, const char* operation, uint64_t argument = 0);

    static uint32_t GetCount();
    static const Entry& GetEntry(uint32_t index);
};
