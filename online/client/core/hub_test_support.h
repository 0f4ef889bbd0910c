#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "netsdk/base/net_conn.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/tdf/tdf_test_support.h"

// What the hub's tests share: a tick the test moves by hand, the networking SDK started for the
// life of a test, an empty allocator table around each test, a hub made the game's way, and a
// job that records what happens to it.
namespace Fenra::Testing
{
// A connect callback that has no use for the redirector's messages.
inline void IgnoreMessages(uint32_t, const TdfCollection<TdfString>*) {}

class ManualTick
{
public:
    explicit ManualTick(uint32_t start)
    {
        s_now = start;
        setOnlineTickSource(&read);
    }
    ~ManualTick() { setOnlineTickSource(nullptr); }
    ManualTick(const ManualTick&) = delete;
    ManualTick& operator=(const ManualTick&) = delete;
    void set(uint32_t now) { s_now = now; }
    void advance(uint32_t milliseconds) { s_now += milliseconds; }
    uint32_t now() const { return s_now; }

private:
    static uint32_t read() { return s_now; }
    inline static uint32_t s_now = 0;
};

class ScopedNetConn
{
public:
    ScopedNetConn() : m_started(NetConnStartup("-noupnp") == 0) {}
    ~ScopedNetConn()
    {
        if (m_started)
            NetConnShutdown(0);
    }
    ScopedNetConn(const ScopedNetConn&) = delete;
    ScopedNetConn& operator=(const ScopedNetConn&) = delete;
    bool started() const { return m_started; }

private:
    bool m_started;
};

// Empties the allocator table before and after, so the hub's start-up fills it.
class EmptyMemoryGroups
{
public:
    EmptyMemoryGroups() { clear(); }
    ~EmptyMemoryGroups() { clear(); }
    EmptyMemoryGroups(const EmptyMemoryGroups&) = delete;
    EmptyMemoryGroups& operator=(const EmptyMemoryGroups&) = delete;

private:
    static void clear()
    {
        for (uint32_t slot = 0; slot < kMemoryGroupSlots; ++slot)
            FenraHub::setAllocator(MemoryGroup(slot), nullptr);
    }
};

inline FenraHub::InitParameters TestHubParameters()
{
    FenraHub::InitParameters parameters;
    std::strcpy(parameters.clientName, "dovgame");
    std::strcpy(parameters.clientVersion, "1.0");
    std::strcpy(parameters.clientSkuId, "dov-pc");
    std::strcpy(parameters.serviceName, "dovgame-pc");
    return parameters;
}

struct JobLog
{
    std::vector<std::string> entries;
    void add(const std::string& entry) { entries.push_back(entry); }
};

// Records "name" when it runs and "name cancel <error hex>" when cancelled; may act from inside.
class RecordingJob : public FenraJob
{
public:
    RecordingJob(const std::string& name, JobLog* log) : m_name(name), m_log(log) {}
    ~RecordingJob() override
    {
        if (m_log != nullptr)
            m_log->add(m_name + " gone");
    }
    void execute() override
    {
        m_log->add(m_name);
        if (onExecute)
            onExecute(*this);
    }
    void cancel(uint32_t error) override
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%X", error);
        m_log->add(m_name + " cancel " + text);
        if (onCancel)
            onCancel(*this);
    }
    std::function<void(RecordingJob&)> onExecute;
    std::function<void(RecordingJob&)> onCancel;

private:
    std::string m_name;
    JobLog* m_log;
};
} // namespace Fenra::Testing
