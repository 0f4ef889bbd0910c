/*
 * Appends module lifecycle calls to one fixed array, created on first use and shared by all the
 * static methods. Entries keep the string pointers given to Record, so those texts must outlive
 * the log.
 */
#include "app/modules/module_call_log.h"

namespace
{
struct LogState
{
    bool enabled = false;
    uint32_t count = 0;
    uint32_t dropped = 0;
    ModuleCallLog::Entry entries[ModuleCallLog::kCapacity];
};

LogState& State()
{
    static LogState state;
    return state;
}
} // namespace

void ModuleCallLog::Enable(bool on)
{
    State().enabled = on;
}

bool ModuleCallLog::IsEnabled()
{
    return State().enabled;
}

void ModuleCallLog::Clear()
{
    State().count = 0;
    State().dropped = 0;
}

void ModuleCallLog::Record(const char* module, const char* operation, uint64_t argument)
{
    LogState& s = State();
    if (!s.enabled)
        return;
    // The earliest calls are kept; a dropped count above 0 tells a reader that the record is cut
    // short.
    if (s.count >= kCapacity)
    {
        ++s.dropped;
        return;
    }
    s.entries[s.count++] = {module, operation, argument};
}

uint32_t ModuleCallLog::GetCount()
{
    return State().count;
}

uint32_t ModuleCallLog::GetDropped()
{
    return State().dropped;
}

const ModuleCallLog::Entry& ModuleCallLog::GetEntry(uint32_t index)
{
    // An index out of range gets this shared blank entry, so the reference is always valid.
    static const Entry none = {"", "", 0};
    return index < State().count ? State().entries[index] : none;
}
