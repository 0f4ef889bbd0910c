/*
 * Appends manager calls to one fixed array, created on first use and shared by all the static
 * methods. Clear resets the count but not the enabled switch.
 */
#include "app/modules/manager_call_log.h"

namespace
{
struct ManagerLogState
{
    bool enabled = false;
    uint32_t count = 0;
    ManagerCallLog::Entry entries[ManagerCallLog::kCapacity];
};

ManagerLogState& ManagerLog()
{
    static ManagerLogState state;
    return state;
}
} // namespace

void ManagerCallLog::Enable(bool on)
{
    ManagerLog().enabled = on;
}

bool ManagerCallLog::IsEnabled()
{
    return ManagerLog().enabled;
}

void ManagerCallLog::Clear()
{
    ManagerLog().count = 0;
}

// Only the string pointers are stored, so both texts must outlive the log.
void ManagerCallLog::Record(const char* manager, const char* operation, uint64_t argument)
{
    ManagerLogState& s = ManagerLog();
    if (s.enabled && s.count < kCapacity)
        s.entries[s.count++] = {manager, operation, argument};
}

uint32_t ManagerCallLog::GetCount()
{
    return ManagerLog().count;
}

const ManagerCallLog::Entry& ManagerCallLog::GetEntry(uint32_t index)
{
    // An index at or past the count gives entry 0.
    return ManagerLog().entries[index < ManagerLog().count ? index : 0];
}
