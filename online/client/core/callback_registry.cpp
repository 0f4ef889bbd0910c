/*
 * Stores callbacks in a vector sorted by id, so that lookups can use a binary search. The id from
 * add is the key for fetching or removing the entry later.
 */
#include "online/client/core/callback_registry.h"

#include <algorithm>

namespace Fenra
{
CallbackRegistry::Entries::iterator CallbackRegistry::find(uint32_t id)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const Entry& entry, uint32_t wanted) { return entry.id < wanted; });
    return at != m_entries.end() && at->id == id ? at : m_entries.end();
}

uint32_t CallbackRegistry::add(const FunctorBase& functor)
{
    const uint32_t id = m_nextId;
    // Steps from 0xFFFFFFFF to 1, skipping 0. After that new ids are smaller than old ones, so add
    // searches for the place instead of appending.
    m_nextId = m_nextId == 0xFFFFFFFFu ? 1 : m_nextId + 1;
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const Entry& entry, uint32_t wanted) { return entry.id < wanted; });
    m_entries.insert(at, Entry{id, functor});
    return id;
}

bool CallbackRegistry::fetch(uint32_t id, FunctorBase& functor, bool remove)
{
    const auto at = find(id);
    if (at == m_entries.end())
        return false;
    // The copy must come first, because the erase invalidates the iterator.
    functor = at->functor;
    if (remove)
        m_entries.erase(at);
    return true;
}

void CallbackRegistry::remove(uint32_t id)
{
    const auto at = find(id);
    if (at != m_entries.end())
        m_entries.erase(at);
}

void CallbackRegistry::removeForProvider(const void* object)
{
    std::erase_if(m_entries, [object](const Entry& entry) { return entry.functor.getObject() == object; });
}
} // namespace Fenra
