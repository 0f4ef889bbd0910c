/*
 * Fills in job declarations: the constructors and Init reset through Defaults, then set at most
 * one entry pointer, with entryWithContext matching it.
 */
#include "core/jobs/job_declaration.h"

#include <cstring>

namespace Ot::Jobs
{
namespace
{
void Defaults(JobDeclaration& d)
{
    // Bytes past the terminator keep their old contents.
    d.name[0] = '\0';
    d.priority = JobDefaultPriority;
    d.affinityMask = JobDefaultAffinity;
    d.unsupportedKind = 0;
    d.entryWithContext = 0;
    d.entry = nullptr;
    d.contextEntry = nullptr;
}
} // namespace

JobDeclaration::JobDeclaration()
{
    Defaults(*this);
}

JobDeclaration::JobDeclaration(uint32_t kind, JobEntry e, uintptr_t ignored)
{
    (void)ignored;
    Defaults(*this);
    if (kind == 0)
        entry = e;
}

JobDeclaration::JobDeclaration(JobEntry e)
{
    Defaults(*this);
    entry = e;
}

JobDeclaration::JobDeclaration(JobContextEntry e)
{
    Defaults(*this);
    contextEntry = e;
    entryWithContext = 1;
}

void JobDeclaration::Init(JobEntry e)
{
    Defaults(*this);
    entry = e;
}

void JobDeclaration::SetName(const char* text)
{
    if (text == nullptr)
    {
        name[0] = '\0';
        return;
    }
    // The bounded scan never reads past 15 characters; a 20-character text gives n = 15, putting
    // the terminator in name[15], the last byte.
    const size_t n = strnlen(text, JobNameCapacity - 1);
    std::memcpy(name, text, n);
    name[n] = '\0';
}

// Unlike Init, keeps the name, priority, affinity and unsupportedKind.
void JobDeclaration::SetEntry(JobEntry e)
{
    entry = e;
    contextEntry = nullptr;
    entryWithContext = 0;
}

void JobDeclaration::SetEntry(JobContextEntry e)
{
    contextEntry = e;
    entry = nullptr;
    entryWithContext = 1;
}
} // namespace Ot::Jobs
