#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/loader/request_lists.h"

// Lists of in-table memory resources, built like the request lists but served at once on
// submit: one creates linear allocators over new memory resources, the other gives memory
// resources back. Each ends with state 0, or 7 when any entry failed.

struct MemoryResourceAcquireEntry
{
    char* name; // unused, kept for the shared bookkeeping
    uint32_t table;
    ko::core::MemoryRequirements requirements;
    void** out;
    MemoryResourceAcquireEntry* next;
};

class MemoryResourceAcquireList : public RequestList<MemoryResourceAcquireEntry>
{
public:
    MemoryResourceAcquireList() { Reset(); }
    void Reset();
    bool Add(uint32_t table, const ko::core::MemoryRequirements& requirements, void** out);
    void Submit();
    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;
};

struct MemoryResourceReleaseEntry
{
    char* name; // unused, kept for the shared bookkeeping
    uint32_t table;
    uint32_t kind;
    void** out;
    MemoryResourceReleaseEntry* next;
};

class MemoryResourceReleaseList : public RequestList<MemoryResourceReleaseEntry>
{
public:
    MemoryResourceReleaseList() { Reset(); }
    void Reset();
    bool Add(uint32_t table, uint32_t kind, void** out);
    void Submit();
    void OnMessage(const void* answer, uint32_t size, int32_t senderUnit, uint32_t entryIndex) override;
};
