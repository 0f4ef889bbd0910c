#pragma once
#include "core/memory/allocator.h"

#include <cstdint>
#include <new>

IAllocator* GetJobAllocator();

namespace Ot::Jobs::Detail
{
// A list of N entries held inline; further entries go to overflow nodes of N entries each,
// taken from the job allocator and chained in order.
template <typename T, uint32_t N> class BucketList
{
public:
    struct Node
    {
        alignas(T) unsigned char storage[N * sizeof(T)];
        Node* next;
        int32_t count;

        T* Entry(uint32_t i) { return reinterpret_cast<T*>(storage) + i; }
    };

    // Walks the list: starts before the first entry; Next moves on and is false at the end.
    class Iterator
    {
    public:
        explicit Iterator(Node* node) : m_node(node) {}
        bool Next()
        {
            while (m_node)
            {
                if (m_index + 1 < m_node->count)
                {
                    ++m_index;
                    return true;
                }
                m_node = m_node->next;
                m_index = -1;
            }
            return false;
        }
        T& Get() const { return *m_node->Entry(uint32_t(m_index)); }

    private:
        Node* m_node;
        int32_t m_index = -1;
    };

    BucketList()
    {
        m_inline.next = nullptr;
        m_inline.count = 0;
    }
    ~BucketList() { Clear(); }
    BucketList(const BucketList&) = delete;
    BucketList& operator=(const BucketList&) = delete;

    // False (and nothing appended) when an overflow node cannot be had.
    bool Append(const T& value)
    {
        Node* last = &m_inline;
        while (last->next)
            last = last->next;
        if (last->count == int32_t(N))
        {
            IAllocator* allocator = m_allocator ? m_allocator : GetJobAllocator();
            if (allocator == nullptr)
                return false;
            void* memory = allocator->Allocate(sizeof(Node), "Ot::Jobs::Detail::BucketListNode", 0, 16, 0);
            if (memory == nullptr)
                return false;
            m_allocator = allocator;
            Node* node = static_cast<Node*>(memory);
            node->next = nullptr;
            node->count = 0;
            last->next = node;
            last = node;
        }
        new (last->Entry(uint32_t(last->count))) T(value);
        ++last->count;
        return true;
    }

    // Takes back the newest entry (used to undo a half-made link).
    void RemoveLast()
    {
        Node* last = &m_inline;
        Node* withEntries = last->count ? last : nullptr;
        for (Node* node = m_inline.next; node; node = node->next)
            if (node->count)
                withEntries = node;
        if (withEntries)
            --withEntries->count;
    }

    uint32_t Length() const
    {
        uint32_t n = 0;
        for (const Node* node = &m_inline; node; node = node->next)
            n += uint32_t(node->count);
        return n;
    }

    T* At(uint32_t i)
    {
        Node* node = &m_inline;
        for (uint32_t hops = i / N; hops && node; --hops)
            node = node->next;
        if (node == nullptr || i % N >= uint32_t(node->count))
            return nullptr;
        return node->Entry(i % N);
    }

    uint32_t OverflowNodes() const
    {
        uint32_t n = 0;
        for (const Node* node = m_inline.next; node; node = node->next)
            ++n;
        return n;
    }

    // Empties the list and frees the overflow nodes.
    void Clear()
    {
        Node* node = m_inline.next;
        while (node)
        {
            Node* next = node->next;
            m_allocator->Free(node, sizeof(Node));
            node = next;
        }
        m_inline.next = nullptr;
        m_inline.count = 0;
        m_allocator = nullptr;
    }

    Iterator Begin() { return Iterator(&m_inline); }

private:
    Node m_inline;
    IAllocator* m_allocator = nullptr;
};
} // namespace Ot::Jobs::Detail
