/*
 * Routes messages to services by the kind number in their first four bytes. Init builds two
 * tables, one of services and one that maps each kind to a service, then lets every service claim
 * its kinds. Dispatch looks up one service, while a cancel goes to all of them. The tables are
 * owned and the services are not: Release frees the tables and leaves the services alone.
 */
#include "network/request_router.h"

#include <cstdlib>
#include <cstring>

#include "core/memory/memory_heap.h"
#include "network/online_service.h"

void* RequestRouter::Take(uint32_t bytes)
{
    // An empty table still gets a real block, so a null result always means a failed allocation,
    // even for zero services.
    if (bytes == 0)
        bytes = sizeof(void*);
    return m_allocator != nullptr ? m_allocator->Allocate(bytes, alignof(void*)) : std::malloc(bytes);
}

void RequestRouter::Give(void* block)
{
    if (block == nullptr)
        return;
    if (m_allocator != nullptr)
        m_allocator->Free(block);
    else
        std::free(block);
}

bool RequestRouter::Init(MemoryHeap* allocator, OnlineService* const* services, uint32_t serviceCount,
                         uint32_t kindCount)
{
    // Must come before the new allocator is stored: the old tables have to go back to the
    // allocator they came from.
    Release();
    m_allocator = allocator;
    auto* serviceTable = static_cast<OnlineService**>(Take(serviceCount * uint32_t(sizeof(OnlineService*))));
    auto* kindTable = static_cast<OnlineService**>(Take(kindCount * uint32_t(sizeof(OnlineService*))));
    if (serviceTable == nullptr || kindTable == nullptr)
    {
        Give(serviceTable);
        Give(kindTable);
        m_allocator = nullptr;
        return false;
    }
    for (uint32_t i = 0; i < serviceCount; ++i)
        serviceTable[i] = services[i];
    std::memset(static_cast<void*>(kindTable), 0, kindCount * sizeof(OnlineService*));
    m_services = serviceTable;
    m_serviceCount = serviceCount;
    m_kinds = kindTable;
    m_kindCount = kindCount;
    // Last, because RegisterTypes calls back into RegisterType, which ignores everything until the
    // kind table is in place.
    for (uint32_t i = 0; i < serviceCount; ++i)
        if (m_services[i] != nullptr)
            m_services[i]->RegisterTypes(*this);
    return true;
}

void RequestRouter::RegisterType(uint32_t kind, OnlineService* service)
{
    // With 66 kinds the valid numbers are 0 to 65; others are dropped silently. A second claim on
    // a kind replaces the first.
    if (m_kinds != nullptr && kind < m_kindCount)
        m_kinds[kind] = service;
}

bool RequestRouter::Dispatch(const void* message, uint32_t size)
{
    if (message == nullptr || size < 4)
        return false;
    uint32_t kind = 0;
    // Copied out because the message need not be aligned for a 32-bit read. The service still
    // receives the whole message, kind included.
    std::memcpy(&kind, message, 4);
    OnlineService* service = GetService(kind);
    if (service == nullptr)
        return false;
    service->HandleRequest(message, size);
    return true;
}

void RequestRouter::CancelAll(uint32_t requestId)
{
    for (uint32_t i = 0; i < m_serviceCount; ++i)
        if (m_services[i] != nullptr)
            m_services[i]->Cancel(requestId);
}

bool RequestRouter::Release()
{
    Give(m_kinds);
    Give(m_services);
    m_kinds = nullptr;
    m_services = nullptr;
    m_kindCount = 0;
    m_serviceCount = 0;
    m_allocator = nullptr;
    return true;
}
