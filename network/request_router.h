#pragma once
#include <cstdint>

class MemoryHeap;
class ModuleCommandBuffer;
class OnlineService;

// Maps request kinds to the service that registered them. Empty (every member zero) until Init
// and again after Release.
class RequestRouter
{
public:
    RequestRouter() = default;
    ~RequestRouter() { Release(); }
    RequestRouter(const RequestRouter&) = delete;
    RequestRouter& operator=(const RequestRouter&) = delete;

    // Takes the service array and a zeroed kind table of kindCount entries from the heap (from the
    // general store when there is none), then has each service register its kinds, in array
    // order. False when the tables could not be had (the router stays empty).
    bool Init(MemoryHeap* allocator, OnlineService* const* services, uint32_t serviceCount, uint32_t kindCount);
    // Kinds outside the table are ignored.
    void RegisterType(uint32_t kind, OnlineService* service);
    // Hands the message to the service of its kind (its first word); a kind outside the table or
    // without a service is skipped. True when a service took it.
    bool Dispatch(const void* message, uint32_t size);
    // Every service, in array order, gets the cancelled id.
    void CancelAll(uint32_t requestId);
    // Frees both tables and forgets the allocator; true.
    bool Release();

    // Hooks of the frame; nothing to do here.
    void Update() {}
    void ReleaseHook() {}
    void PreDispatch(const ModuleCommandBuffer& requests, const uint32_t* cancelIds, uint32_t cancelCount)
    {
        (void)requests, (void)cancelIds, (void)cancelCount;
    }

    OnlineService* GetService(uint32_t kind) const
    {
        return m_kinds != nullptr && kind < m_kindCount ? m_kinds[kind] : nullptr;
    }
    OnlineService* GetServiceAt(uint32_t index) const
    {
        return m_services != nullptr && index < m_serviceCount ? m_services[index] : nullptr;
    }
    uint32_t GetServiceCount() const { return m_serviceCount; }
    uint32_t GetKindCount() const { return m_kindCount; }
    MemoryHeap* GetAllocator() const { return m_allocator; }

private:
    void* Take(uint32_t bytes);
    void Give(void* block);

    MemoryHeap* m_allocator = nullptr;
    OnlineService** m_services = nullptr;
    uint32_t m_serviceCount = 0;
    OnlineService** m_kinds = nullptr;
    uint32_t m_kindCount = 0;
};
