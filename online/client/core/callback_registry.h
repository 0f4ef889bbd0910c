#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/group_allocator.h"

// Parks a title's callback under a number until its answer arrives. Numbers count up from 1; 0
// is never handed out, also after the 32-bit count wraps.
namespace Fenra
{
class CallbackRegistry
{
public:
    uint32_t add(const FunctorBase& functor);
    // Copies the callback out (and erases it when remove is set); false when the id is unknown.
    bool fetch(uint32_t id, FunctorBase& functor, bool remove);
    void remove(uint32_t id);
    // Erases every callback bound to the object.
    void removeForProvider(const void* object);

    uint32_t size() const { return uint32_t(m_entries.size()); }
    // Tests: where the count stands.
    void setNextId(uint32_t id) { m_nextId = id; }

private:
    struct Entry
    {
        uint32_t id;
        FunctorBase functor;
    };
    using Entries = std::vector<Entry, GroupAllocator<Entry>>;
    Entries::iterator find(uint32_t id);

    Entries m_entries;
    uint32_t m_nextId = 1;
};
} // namespace Fenra
