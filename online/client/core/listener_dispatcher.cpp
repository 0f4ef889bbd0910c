#include "online/client/core/listener_dispatcher.h"

#include <cstring>

#include "online/client/core/memory_groups.h"

namespace Fenra
{
ListenerDispatcher::Slots::~Slots()
{
    if (items != inlineItems)
        freeInMemoryGroup(kDefaultMemoryGroup, items);
}

void ListenerDispatcher::Slots::append(void* item)
{
    if (size == capacity)
    {
        const uint32_t grown = capacity * 2;
        void** larger =
            static_cast<void**>(allocateInMemoryGroup(kDefaultMemoryGroup, grown * sizeof(void*)));
        if (larger == nullptr)
            return;
        std::memcpy(larger, items, size * sizeof(void*));
        if (items != inlineItems)
            freeInMemoryGroup(kDefaultMemoryGroup, items);
        items = larger;
        capacity = grown;
    }
    items[size++] = item;
}

ListenerDispatcher::~ListenerDispatcher() = default;

bool ListenerDispatcher::contains(const void* listener) const
{
    for (uint32_t i = 0; i < m_listeners.size; ++i)
        if (m_listeners.items[i] == listener)
            return true;
    return false;
}

void ListenerDispatcher::add(void* listener)
{
    if (listener == nullptr || contains(listener))
        return;
    if (m_depth >= 1)
    {
        for (uint32_t i = 0; i < m_pending.size; ++i)
            if (m_pending.items[i] == listener)
                return;
        m_pending.append(listener);
        return;
    }
    for (uint32_t i = 0; i < m_listeners.size; ++i)
        if (m_listeners.items[i] == nullptr)
        {
            m_listeners.items[i] = listener;
            return;
        }
    m_listeners.append(listener);
}

void ListenerDispatcher::remove(void* listener)
{
    if (listener == nullptr)
        return;
    for (uint32_t i = 0; i < m_listeners.size; ++i)
        if (m_listeners.items[i] == listener)
            m_listeners.items[i] = nullptr;
    // One waiting to join is forgotten too, so a remove always wins over an earlier add.
    for (uint32_t i = 0; i < m_pending.size; ++i)
        if (m_pending.items[i] == listener)
            m_pending.items[i] = nullptr;
}

void ListenerDispatcher::addPending()
{
    // Additions made by add itself go straight into the list: the depth is 0 here.
    const uint32_t count = m_pending.size;
    m_pending.size = 0;
    for (uint32_t i = 0; i < count; ++i)
        add(m_pending.items[i]);
}

void ListenerDispatcher::flushPending()
{
    if (m_depth <= 0)
        addPending();
}
} // namespace Fenra
