#pragma once
// Two small containers of the spatial partition: a doubly linked chain of objects threaded
// through an array by 16-bit links, and a pool of element numbers kept as a stack of free ones.
#include <cstdint>

constexpr uint16_t kChainEnd = 0xFFFF;

// Element is any record with 16-bit `next` and `prev` links; an element's index is its distance
// from base. An empty chain has count 0 and head and tail kChainEnd.
template <typename Element> struct ObjectChain
{
    int32_t count;
    Element* base;
    uint16_t head;
    uint16_t tail;

    // n = 0: an empty chain; otherwise elements 0 to n - 1 linked in order.
    void Init(Element* elements, uint32_t n)
    {
        base = elements;
        count = 0;
        head = kChainEnd;
        tail = kChainEnd;
        if (n == 0)
            return;
        for (uint32_t i = 0; i < n; ++i)
        {
            elements[i].prev = i == 0 ? kChainEnd : uint16_t(i - 1);
            elements[i].next = i + 1 == n ? kChainEnd : uint16_t(i + 1);
        }
        count = int32_t(n);
        head = 0;
        tail = uint16_t(n - 1);
    }

    Element* At(uint16_t index) const { return index == kChainEnd ? nullptr : base + index; }
    uint16_t IndexOf(const Element* element) const { return uint16_t(element - base); }

    Element* First() const { return count < 1 ? nullptr : At(head); }
    Element* Next(const Element* element) const { return At(element->next); }

    // A one-element chain of element; count grows by 1.
    void Start(Element* element)
    {
        element->next = kChainEnd;
        element->prev = kChainEnd;
        head = tail = IndexOf(element);
        ++count;
    }

    void PushBack(Element* element)
    {
        if (count < 1)
        {
            element->next = kChainEnd;
            element->prev = kChainEnd;
            head = IndexOf(element);
            tail = head;
            ++count;
            return;
        }
        PushBackNonEmpty(element);
    }
    // PushBack for a chain known to hold an element.
    void PushBackNonEmpty(Element* element)
    {
        element->next = kChainEnd;
        element->prev = tail;
        base[tail].next = IndexOf(element);
        tail = IndexOf(element);
        ++count;
    }

    // The removed element keeps its own links.
    void Remove(Element* element)
    {
        if (count < 2)
        {
            Clear();
            return;
        }
        const uint16_t index = IndexOf(element);
        if (index == head)
        {
            head = element->next;
            base[head].prev = kChainEnd;
        }
        else if (index == tail)
        {
            tail = element->prev;
            base[tail].next = kChainEnd;
        }
        else
        {
            base[element->prev].next = element->next;
            base[element->next].prev = element->prev;
        }
        --count;
    }

    // Null on an empty chain. Taking the last element leaves the chain empty.
    Element* PopFront()
    {
        if (count < 1)
            return nullptr;
        Element* first = base + head;
        if (count < 2)
        {
            Clear();
            return first;
        }
        head = first->next;
        base[head].prev = kChainEnd;
        --count;
        return first;
    }
    Element* PopBack()
    {
        if (count < 1)
            return nullptr;
        Element* last = base + tail;
        if (count < 2)
        {
            Clear();
            return last;
        }
        tail = last->prev;
        base[tail].next = kChainEnd;
        --count;
        return last;
    }

    // Empties the chain; returns the element that was first, or null.
    Element* Clear()
    {
        Element* first = count < 1 || base == nullptr ? nullptr : At(head);
        count = 0;
        head = kChainEnd;
        tail = kChainEnd;
        return first;
    }
};

// Element numbers 0 to capacity - 1 handed out from a stack of free ones.
struct IndexPool
{
    uint16_t* base;
    uint16_t* items;
    uint16_t used;
    uint16_t free;
    uint16_t capacity;

    void Init(uint16_t* elements, uint16_t* freeItems, uint16_t size)
    {
        base = elements;
        items = freeItems;
        capacity = size;
        Reset();
    }
    void Reset()
    {
        for (uint16_t i = 0; i < capacity; ++i)
            items[i] = i;
        used = 0;
        free = capacity;
    }
    // The first free entry, the last free one moving into its place; kChainEnd when empty.
    uint16_t Take()
    {
        if (free == 0)
            return kChainEnd;
        const uint16_t number = items[0];
        items[0] = items[free - 1];
        ++used;
        --free;
        return number;
    }
    uint16_t* TakeElement()
    {
        const uint16_t number = Take();
        return number == kChainEnd ? nullptr : base + number;
    }
    // Refused when every number is already free: the stack has no room past capacity.
    bool Give(uint16_t number)
    {
        if (free >= capacity)
            return false;
        items[free] = number;
        ++free;
        --used;
        return true;
    }
};
