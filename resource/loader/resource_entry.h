#pragma once
#include <cstdint>

#include "resource/loader/resource_id.h"

class ResourceType;

// The four blocks a resource may have. MAIN is the body every handle resolves against;
// DISPOSABLE is load-time data given up once the resource is fixed up.
enum MemoryType : uint32_t
{
    MAIN = 0,
    DISPOSABLE = 1,
    DUMMY = 2,
    DUMMY_3 = 3,
};
constexpr uint32_t MemoryTypeCount = 4;
extern const char* const MemoryTypeNames[MemoryTypeCount];

// Entry states in a table's state array; lookups test them against a mask.
enum ResourceState : uint8_t
{
    ResourceStateFree = 0,
    ResourceStateLoaded = 1,
    ResourceStateFixedUp = 2,
    ResourceStateReserved = 4,
};

constexpr uint16_t NoHeapBlock = 0xFFFF;

// One resource of a table. Handles point at it, so its array lives in low memory and its data
// words stay 32-bit addresses.
struct ResourceEntry
{
    ResourceId id;
    uint32_t size[MemoryTypeCount];
    uint32_t align[MemoryTypeCount];
    uint32_t data[MemoryTypeCount];
    ResourceType* handler;
    uint32_t importOffset;
    uint16_t allocId[MemoryTypeCount];

    uint8_t* Main() const { return reinterpret_cast<uint8_t*>(uintptr_t(data[MAIN])); }
};

// One record of a resource's import array (at MAIN + importOffset), as bundles store it.
struct ResourceImportRecord
{
    ResourceId id;
    // Bit 31 set: an 8-byte handle site; clear: a 32-bit address site.
    uint32_t site;
    uint32_t unused;

    static constexpr uint32_t HandleSite = 0x80000000u;
};
static_assert(sizeof(ResourceImportRecord) == 16);

// A resource's table of imported resource numbers. Indices come from data, so the owner says
// how many values it supplies and anything beyond that reads 0.
struct ResourceImportTable
{
    uint32_t words[2];
    uint32_t* values;

    uint32_t Get(uint8_t index, uint32_t valueCount) const
    {
        return values != nullptr && index < valueCount ? values[index] : 0;
    }
};
