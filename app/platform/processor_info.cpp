/*
 * Turns the processor directories of sysfs into a list of core and cache entries, then boils that
 * list down to a processor count, a logical processor count and a cache line size. The count and
 * the entries come through a pair of function pointers, so a survey runs the same way on the
 * system's data or on a replacement. A source is chosen first, and the survey then calls it
 * repeatedly until its buffer is large enough. Besides its returned result, a survey leaves its
 * mark in the global CacheLineSize, which it raises but does not lower.
 */
#include "app/platform/processor_info.h"

#include "core/threads/thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <vector>

uint32_t CacheLineSize = 64;

namespace
{
// Meaningful only while g_sourceSet is true; restoring the system's source leaves the old copy
// here unused.
ProcessorTopologySource g_source;
bool g_sourceSet = false;

// Gets the first line, newline included. False for a file that is absent or empty, and text must
// not be used then.
bool ReadLine(const char* path, char* text, size_t capacity)
{
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    const bool ok = std::fgets(text, int(capacity), f) != nullptr;
    std::fclose(f);
    return ok;
}

uint32_t SystemProcessorCount()
{
    return GetProcessorCount();
}

ProcessorQueryResult SystemQuery(LogicalProcessorEntry* entries, uint32_t* count)
{
    DIR* dir = opendir("/sys/devices/system/cpu");
    if (dir == nullptr)
        return ProcessorQueryResult::Failed;
    std::vector<LogicalProcessorEntry> found;
    while (dirent* e = readdir(dir))
    {
        unsigned cpu = 0;
        char tail = 0;
        // The extra %c rejects names with a tail: "cpu12" converts one field, "cpu12x" two and
        // "cpufreq" none.
        if (std::sscanf(e->d_name, "cpu%u%c", &cpu, &tail) != 1)
            continue;
        char path[256];
        char text[256];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/online", cpu);
        // Only a readable "0" excludes a processor; one without an online file counts as running.
        if (ReadLine(path, text, sizeof text) && text[0] == '0')
            continue;
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/topology/thread_siblings_list", cpu);
        uint64_t mask = 0;
        uint32_t lowest = 0;
        // One core entry per core: the sibling with the lowest number reports it.
        if (ReadLine(path, text, sizeof text) && ParseProcessorList(text, mask, lowest) && lowest == cpu)
        {
            LogicalProcessorEntry core;
            core.relationship = ProcessorRelationCore;
            core.processorMask = uintptr_t(mask);
            found.push_back(core);
        }
        for (unsigned index = 0; index < 16; ++index)
        {
            std::snprintf(path, sizeof path,
                          "/sys/devices/system/cpu/cpu%u/cache/index%u/coherency_line_size", cpu, index);
            // The first index without a file ends the list, so cache indexes are taken to run
            // without gaps.
            if (!ReadLine(path, text, sizeof text))
                break;
            LogicalProcessorEntry cache;
            cache.relationship = ProcessorRelationCache;
            cache.cacheLineSize = uint32_t(std::strtoul(text, nullptr, 10));
            // A cache shared by several processors is added once for each; the survey takes a
            // maximum, so repeats do not matter.
            found.push_back(cache);
        }
    }
    closedir(dir);
    if (found.empty())
        return ProcessorQueryResult::Failed;
    // The survey's first call passes null and 0; as found is not empty here, that call ends in
    // this branch and never reaches the copy.
    if (*count < found.size())
    {
        *count = uint32_t(found.size());
        return ProcessorQueryResult::InsufficientBuffer;
    }
    std::memcpy(static_cast<void*>(entries), found.data(), found.size() * sizeof(LogicalProcessorEntry));
    *count = uint32_t(found.size());
    return ProcessorQueryResult::Ok;
}
} // namespace

// Accepts numbers and ranges in any order. On false, mask and lowest may already hold part of the
// text: "0,3-1" fails with bit 0 set.
bool ParseProcessorList(const char* text, uint64_t& mask, uint32_t& lowest)
{
    mask = 0;
    lowest = 0xFFFFFFFFu;
    const char* p = text;
    while (*p && *p != '\n')
    {
        char* end = nullptr;
        const unsigned long first = std::strtoul(p, &end, 10);
        if (end == p)
            return false;
        unsigned long last = first;
        p = end;
        if (*p == '-')
        {
            last = std::strtoul(p + 1, &end, 10);
            if (end == p + 1 || last < first)
                return false;
            p = end;
        }
        // The limit of 64 keeps the shift defined and bounds the loop for huge ranges: "63-70"
        // sets bit 63 alone.
        for (unsigned long i = first; i <= last && i < 64; ++i)
            mask |= uint64_t(1) << i;
        if (first < lowest)
            lowest = uint32_t(first);
        if (*p == ',')
            ++p;
    }
    return lowest != 0xFFFFFFFFu;
}

uint32_t CountSetBits(uint32_t mask)
{
    uint32_t n = 0;
    // Each step clears the lowest set bit, so 1011 becomes 1010, 1000 and 0: three rounds, three
    // bits.
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

ProcessorTopologySource SystemProcessorTopology()
{
    ProcessorTopologySource s;
    s.processorCount = SystemProcessorCount;
    s.query = SystemQuery;
    return s;
}

// The struct is copied, so the caller's need not outlive the call, but the functions it points to
// must stay callable.
void SetProcessorTopologySource(const ProcessorTopologySource* source)
{
    g_sourceSet = source != nullptr;
    if (source)
        g_source = *source;
}

ProcessorTopologySource CurrentProcessorTopology()
{
    return g_sourceSet ? g_source : SystemProcessorTopology();
}

ProcessorSurvey SurveyProcessors(const ProcessorTopologySource& source)
{
    ProcessorSurvey survey;
    survey.processorCount = source.processorCount ? source.processorCount() : 1;
    if (survey.processorCount == 0)
        survey.processorCount = 1;
    survey.logicalProcessors = survey.processorCount;
    if (source.query == nullptr)
        return survey;

    uint32_t capacity = 0;
    LogicalProcessorEntry* entries = nullptr;
    ProcessorQueryResult result = ProcessorQueryResult::Failed;
    // Grow the buffer to what the source asks for, as long as it asks for more.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint32_t count = capacity;
        result = source.query(entries, &count);
        // Stops on success, on failure, and on a request that is no larger than the buffer already
        // offered. If 16 attempts run out, the result is still InsufficientBuffer and the entries
        // are ignored.
        if (result != ProcessorQueryResult::InsufficientBuffer || count <= capacity)
        {
            capacity = result == ProcessorQueryResult::Ok ? count : capacity;
            break;
        }
        // Old entries need not be kept, because the source fills the new buffer from the start.
        std::free(entries);
        entries = static_cast<LogicalProcessorEntry*>(std::calloc(count, sizeof(LogicalProcessorEntry)));
        if (entries == nullptr)
        {
            result = ProcessorQueryResult::Failed;
            break;
        }
        capacity = count;
    }
    if (result == ProcessorQueryResult::Ok)
    {
        uint32_t logical = 0;
        for (uint32_t i = 0; i < capacity; ++i)
        {
            const LogicalProcessorEntry& e = entries[i];
            // CountSetBits takes 32 bits, so the mask is counted in halves. Widening to 64 bits
            // first keeps the shift by 32 defined where uintptr_t has only 32.
            if (e.relationship == ProcessorRelationCore)
                logical += CountSetBits(uint32_t(e.processorMask)) +
                           CountSetBits(uint32_t(uint64_t(e.processorMask) >> 32));
            else if (e.relationship == ProcessorRelationCache && e.cacheLineSize > CacheLineSize)
                CacheLineSize = e.cacheLineSize;
        }
        survey.logicalProcessors = logical;
    }
    std::free(entries);
    return survey;
}
