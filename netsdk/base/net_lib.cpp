#include "netsdk/base/net_lib.h"

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
NetCritT g_globalCrit;
NetCritT g_idleCrit;

struct IdleEntry
{
    std::atomic<NetIdleProcT> function{nullptr};
    void* reference = nullptr;
};
IdleEntry g_idleList[kNetIdleEntries];
std::atomic<int32_t> g_idleCount{0};

// Nonzero while the idle thread is to run; -1 before its first run, 1 while it loops, 0 after.
std::atomic<int32_t> g_idleRun{0};
std::atomic<int32_t> g_idleActive{-1};
std::mutex g_idleWakeLock;
std::condition_variable g_idleWake;

struct MemGroupEntry
{
    uint32_t id;
    uintptr_t userData;
};
MemGroupEntry g_memGroups[kNetMemGroupDepth + 1] = {{NetSelector("dflt"), 0}};
int32_t g_memGroupTop = 0;

std::atomic<uint32_t> g_prioritiesRefused{0};

NetCritT* CritOrGlobal(NetCritT* crit)
{
    return crit != nullptr ? crit : &g_globalCrit;
}

void* IdleThreadBody(void*)
{
    g_idleActive.store(1);
    while (g_idleRun.load() != 0)
    {
        NetIdleCall();
        // The 50 ms between passes, cut short when the library stops so shutdown need not wait.
        std::unique_lock<std::mutex> hold(g_idleWakeLock);
        g_idleWake.wait_for(hold, std::chrono::milliseconds(kNetIdlePeriodMs),
                            [] { return g_idleRun.load() == 0; });
    }
    g_idleActive.store(0);
    return nullptr;
}

struct ThreadStart
{
    void* (*body)(void*);
    void* argument;
    int32_t priority;
    char name[16];
};

void* ThreadTrampoline(void* raw)
{
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    pthread_setname_np(pthread_self(), start.name);
    // Threads of the normal scheduling class differ only by their nice value; raising one above
    // normal needs a right the game usually lacks, so a refusal is counted and the thread goes on.
    if (start.priority != 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -start.priority) != 0)
        g_prioritiesRefused.fetch_add(1);
    return start.body(start.argument);
}
} // namespace

uint32_t NetThreadId()
{
    return static_cast<uint32_t>(gettid());
}

void NetCritInit(NetCritT* crit, const char*)
{
    crit = CritOrGlobal(crit);
    crit->owner.store(0);
    crit->depth = 0;
    crit->busy.store(0);
    pthread_mutex_init(&crit->os, nullptr);
}

void NetCritKill(NetCritT* crit)
{
    crit = CritOrGlobal(crit);
    crit->busy.store(0);
    pthread_mutex_destroy(&crit->os);
}

void NetCritEnter(NetCritT* crit)
{
    crit = CritOrGlobal(crit);
    const uint32_t self = NetThreadId();
    for (;;)
    {
        if (crit->owner.load() == self)
        {
            ++crit->depth;
            return;
        }
        if (crit->busy.exchange(1) == 0)
        {
            pthread_mutex_lock(&crit->os);
            crit->owner.store(self);
            ++crit->depth;
            return;
        }
        // Someone holds it: wait on the OS lock, then claim the flag; a third thread may have
        // claimed it first, in which case back off and try again.
        pthread_mutex_lock(&crit->os);
        if (crit->busy.exchange(1) == 0)
        {
            crit->owner.store(self);
            ++crit->depth;
            return;
        }
        pthread_mutex_unlock(&crit->os);
        platform::SleepMs(1);
    }
}

int32_t NetCritTry(NetCritT* crit)
{
    crit = CritOrGlobal(crit);
    const uint32_t self = NetThreadId();
    if (crit->owner.load() == self)
    {
        ++crit->depth;
        return 1;
    }
    if (crit->busy.exchange(1) != 0)
        return 0;
    pthread_mutex_lock(&crit->os);
    crit->owner.store(self);
    ++crit->depth;
    return 1;
}

void NetCritLeave(NetCritT* crit)
{
    crit = CritOrGlobal(crit);
    if (crit->depth == 0 || crit->owner.load() != NetThreadId())
        return;
    if (--crit->depth != 0)
        return;
    crit->owner.store(0);
    crit->busy.store(0);
    pthread_mutex_unlock(&crit->os);
}

namespace
{
std::atomic<NetTickSourceT> g_tickSource{nullptr};
} // namespace

uint32_t NetTick()
{
    const NetTickSourceT source = g_tickSource.load();
    return source != nullptr ? source() : platform::TickMs();
}

void NetTickSetSource(NetTickSourceT source)
{
    g_tickSource.store(source);
}

void NetLibCreate(int32_t threadPriority)
{
    NetIdleReset();
    NetCritInit(nullptr, "global");
    NetCritInit(&g_idleCrit, "idle");
    g_idleActive.store(-1);
    g_idleRun.store(1);
    if (NetThreadStart(IdleThreadBody, nullptr, threadPriority, "NetIdle") != 0)
    {
        g_idleRun.store(0);
        g_idleActive.store(0);
    }
}

void NetLibDestroy()
{
    {
        std::lock_guard<std::mutex> hold(g_idleWakeLock);
        g_idleRun.store(0);
    }
    g_idleWake.notify_all();
    // -1 until the thread's first run: it is on its way and will see the cleared mark.
    while (g_idleActive.load() != 0)
        platform::SleepMs(1);
    NetCritKill(&g_idleCrit);
    NetCritKill(nullptr);
    // The locks are statics that other code may still enter; leave them usable.
    NetCritInit(&g_idleCrit, "idle");
    NetCritInit(nullptr, "global");
}

int32_t NetIdleAdd(NetIdleProcT function, void* reference)
{
    if (function == nullptr)
        return 0;
    const int32_t count = g_idleCount.load();
    // The list holds 32 entries; a 33rd would be written past its end.
    if (count >= kNetIdleEntries)
        return -1;
    g_idleList[count].reference = reference;
    g_idleList[count].function.store(function);
    g_idleCount.store(count + 1);
    return 0;
}

void NetIdleDel(NetIdleProcT function, void* reference)
{
    const int32_t count = g_idleCount.load();
    for (int32_t i = 0; i < count; ++i)
    {
        if (g_idleList[i].function.load() == function && g_idleList[i].reference == reference)
        {
            g_idleList[i].function.store(nullptr);
            return;
        }
    }
}

void NetIdleDone()
{
    NetCritEnter(&g_idleCrit);
    NetCritLeave(&g_idleCrit);
}

void NetIdleCall()
{
    if (NetCritTry(&g_idleCrit) == 0)
        return;
    // A call may add or clear entries, so the count is read again every step; a cleared entry
    // takes the last one and the same index is looked at again.
    for (int32_t i = 0; i < g_idleCount.load();)
    {
        NetIdleProcT function = g_idleList[i].function.load();
        if (function != nullptr)
        {
            function(g_idleList[i].reference);
            ++i;
            continue;
        }
        const int32_t last = g_idleCount.load() - 1;
        g_idleList[i].reference = g_idleList[last].reference;
        g_idleList[i].function.store(g_idleList[last].function.load());
        g_idleList[last].function.store(nullptr);
        g_idleCount.store(last);
    }
    NetCritLeave(&g_idleCrit);
}

void NetIdleReset()
{
    g_idleCount.store(0);
}

int32_t NetIdleCount()
{
    return g_idleCount.load();
}

void NetMemGroupPush(uint32_t groupId, uintptr_t userData)
{
    if (g_memGroupTop >= kNetMemGroupDepth)
        return;
    ++g_memGroupTop;
    g_memGroups[g_memGroupTop] = {groupId, userData};
}

void NetMemGroupPop()
{
    if (g_memGroupTop > 0)
        --g_memGroupTop;
}

void NetMemGroupQuery(uint32_t* groupId, uintptr_t* userData)
{
    if (groupId != nullptr)
        *groupId = g_memGroups[g_memGroupTop].id;
    if (userData != nullptr)
        *userData = g_memGroups[g_memGroupTop].userData;
}

uint32_t NetStringHash(const char* text)
{
    uint32_t hash = 0;
    for (; text != nullptr && *text != '\0'; ++text)
    {
        const int8_t c = static_cast<int8_t>(*text);
        hash = (hash << 5) ^ static_cast<uint32_t>(static_cast<int32_t>(hash) >> 27) ^
               static_cast<uint32_t>(static_cast<int32_t>(c));
    }
    return hash;
}

int32_t NetThreadStart(void* (*body)(void*), void* argument, int32_t priority, const char* name)
{
    auto* start = new ThreadStart{body, argument, priority, {}};
    std::strncpy(start->name, name != nullptr ? name : "", sizeof start->name - 1);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ThreadTrampoline, start) != 0)
    {
        delete start;
        return -1;
    }
    pthread_detach(thread);
    return 0;
}

uint32_t NetThreadPrioritiesRefused()
{
    return g_prioritiesRefused.load();
}
