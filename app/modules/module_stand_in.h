#pragma once
#include <cstdint>

#include "app/modules/module_call_log.h"

// The common part of the least versions of modules whose own code is not written yet: a
// lifecycle state word, a Prepare that reaches the running value, a shutdown step that reports
// done, and a record of every call in the module call log. Tests steer the two results through
// the public knobs. A module's owner replaces its least version whole.
class ModuleStandIn
{
public:
    ModuleStandIn(const char* name, uint32_t runningValue) : m_name(name), m_runningValue(runningValue) {}

    bool IsRunning() const { return state == m_runningValue; }
    const char* GetName() const { return m_name; }
    uint32_t GetRunningValue() const { return m_runningValue; }

    // Knobs: Prepare reaches the running value on the call after this many more calls (-1 never);
    // the shutdown step reports not done this many more times.
    int32_t preparePendingCalls = 0;
    int32_t shutdownPendingCalls = 0;
    // Counted calls, handy where the log is off.
    uint32_t prepareCalls = 0;
    uint32_t shutdownCalls = 0;

    uint32_t state = 0;

protected:
    void Log(const char* operation, uint64_t argument = 0) const
    {
        ModuleCallLog::Record(m_name, operation, argument);
    }
    // Logs "Prepare" and moves to the running value when the knob allows.
    bool StandInPrepare(uint64_t argument = 0)
    {
        Log("Prepare", argument);
        ++prepareCalls;
        if (!IsRunning() && preparePendingCalls >= 0)
        {
            if (preparePendingCalls == 0)
                state = m_runningValue;
            else
                --preparePendingCalls;
        }
        return IsRunning();
    }
    bool StandInShutdown(const char* operation = "Shutdown")
    {
        Log(operation);
        ++shutdownCalls;
        if (shutdownPendingCalls > 0)
        {
            --shutdownPendingCalls;
            return false;
        }
        return true;
    }

private:
    const char* m_name;
    uint32_t m_runningValue;
};
