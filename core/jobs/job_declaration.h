#pragma once
#include <cstdint>

namespace Ot::Jobs
{
class JobContext;

// Plain entries get the four argument words unchanged; by convention a1 is the job's data and
// a2 its size. Entries with context get the worker's context first.
using JobEntry = void (*)(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3);
using JobContextEntry = void (*)(JobContext* context, uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3);

constexpr uint32_t JobDefaultPriority = 128;
constexpr uint32_t JobDefaultAffinity = 63;
constexpr uint32_t JobNameCapacity = 16; // 15 characters and the terminator

// What a job is: its name, entry, priority (smaller runs first) and affinity mask. Only the low
// 8 bits of priority and affinity travel with the job.
class JobDeclaration
{
public:
    JobDeclaration();
    // Kind 0 is the only kind with an entry; any other kind leaves the entry null.
    JobDeclaration(uint32_t kind, JobEntry entry, uintptr_t ignored);
    explicit JobDeclaration(JobEntry entry);
    explicit JobDeclaration(JobContextEntry entry);

    // Back to the defaults with a plain entry.
    void Init(JobEntry entry);
    // Keeps the first 15 characters; null gives an empty name.
    void SetName(const char* text);
    void SetEntry(JobEntry entry);
    void SetEntry(JobContextEntry entry);

    char name[JobNameCapacity];
    uint32_t priority;
    uint32_t affinityMask;
    uint8_t unsupportedKind;  // set: running the job stops the process with a trap
    uint8_t entryWithContext; // set: contextEntry is called, else entry
    JobEntry entry;
    JobContextEntry contextEntry;
};
} // namespace Ot::Jobs
