#pragma once
#include <cstdint>

// What the system says about its processors: how many, which logical processors share a core,
// and the cache line sizes. Read through a source that tests replace.

// The largest cache line seen so far (64 until a survey finds a larger one); the renderer and the
// graphics module size their aligned records by it.
extern uint32_t CacheLineSize;

uint32_t CountSetBits(uint32_t mask);
// A system processor list ("0-3,8,10-11") as a mask and its lowest number; processors 64 and up
// do not fit the mask and are left out. False when the text lists no processor.
bool ParseProcessorList(const char* text, uint64_t& mask, uint32_t& lowest);

constexpr uint32_t ProcessorRelationCore = 0;
constexpr uint32_t ProcessorRelationNumaNode = 1;
constexpr uint32_t ProcessorRelationCache = 2;
constexpr uint32_t ProcessorRelationPackage = 3;

struct LogicalProcessorEntry
{
    uintptr_t processorMask = 0; // the logical processors of a core entry
    uint32_t relationship = 0;
    uint32_t cacheLineSize = 0; // cache entries only
};

enum class ProcessorQueryResult
{
    Ok,
    InsufficientBuffer, // *count holds the number of entries needed
    Failed,
};

struct ProcessorTopologySource
{
    uint32_t (*processorCount)() = nullptr;
    // In: the capacity of entries; out: the entries written, or needed. Null: not available.
    ProcessorQueryResult (*query)(LogicalProcessorEntry* entries, uint32_t* count) = nullptr;
};

// The system's: the processor count of the thread library and the entries of
// /sys/devices/system/cpu (one core entry per set of thread siblings, one cache entry per cache).
ProcessorTopologySource SystemProcessorTopology();
// Null restores the system's source.
void SetProcessorTopologySource(const ProcessorTopologySource* source);
ProcessorTopologySource CurrentProcessorTopology();

struct ProcessorSurvey
{
    uint32_t processorCount = 1;    // P
    uint32_t logicalProcessors = 1; // L: set bits of the core entries, or P without them
};
// Reads the source (growing the entry buffer as it asks) and raises CacheLineSize.
ProcessorSurvey SurveyProcessors(const ProcessorTopologySource& source);
