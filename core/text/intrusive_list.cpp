/*
 * Links and unlinks nodes embedded in the caller's objects, keeping both link directions, the two
 * ends and the count in step. Work at either end goes through the push and pop functions, so the
 * remaining insert and remove code can rely on two neighbours. Removal nulls a node's links, which
 * is how ListRemove later recognises a node that is in no list. Callers must pass nodes that
 * belong to the given list.
 */
#include "core/text/intrusive_list.h"

#include <cstdint>

void FreeListBuild(IntrusiveList& list, void* memory, uint32_t n, uint32_t stride)
{
    // Reset before the checks, so rejected input leaves an empty list and not the old one.
    list = IntrusiveList{};
    if (!memory || n == 0 || stride < sizeof(IntrusiveListNode))
        return;
    uint8_t* base = static_cast<uint8_t*>(memory);
    IntrusiveListNode* previous = nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The 64-bit product keeps large pools from wrapping: 70000 nodes of 70000 bytes reach
        // past 2^32.
        IntrusiveListNode* node = reinterpret_cast<IntrusiveListNode*>(base + uint64_t(i) * stride);
        node->previous = previous;
        node->next = nullptr;
        if (previous)
            previous->next = node;
        previous = node;
    }
    list.first = reinterpret_cast<IntrusiveListNode*>(base);
    list.last = previous;
    list.count = n;
}

void ListPushFront(IntrusiveList& list, IntrusiveListNode* node)
{
    node->previous = nullptr;
    node->next = list.first;
    if (list.first)
        list.first->previous = node;
    else
        list.last = node;
    list.first = node;
    ++list.count;
}

IntrusiveListNode* ListPushBack(IntrusiveList& list, IntrusiveListNode* node)
{
    node->next = nullptr;
    node->previous = list.last;
    if (list.last)
        list.last->next = node;
    else
        list.first = node;
    list.last = node;
    ++list.count;
    return node;
}

IntrusiveListNode* ListInsertAfter(IntrusiveList& list, IntrusiveListNode* position, IntrusiveListNode* node)
{
    if (!position || position == list.last)
        return ListPushBack(list, node);
    node->previous = position;
    node->next = position->next;
    // position is not the last node, so its next is non-null. It must be read here, before the
    // line below overwrites it.
    position->next->previous = node;
    position->next = node;
    ++list.count;
    return node;
}

IntrusiveListNode* ListInsertBefore(IntrusiveList& list, IntrusiveListNode* position, IntrusiveListNode* node)
{
    if (!position || position == list.first)
    {
        ListPushFront(list, node);
        return node;
    }
    node->next = position;
    node->previous = position->previous;
    // Uses position->previous before the next line replaces it; non-null because position is not
    // the first node.
    position->previous->next = node;
    position->previous = node;
    ++list.count;
    return node;
}

IntrusiveListNode* ListPopFront(IntrusiveList& list)
{
    IntrusiveListNode* node = list.first;
    if (!node)
        return nullptr;
    list.first = node->next;
    if (list.first)
        list.first->previous = nullptr;
    else
        list.last = nullptr;
    node->next = node->previous = nullptr;
    // ListClearCount can zero the count while nodes are still linked; without this test the count
    // would wrap to 0xFFFFFFFF.
    if (list.count > 0)
        --list.count;
    return node;
}

void ListPopBack(IntrusiveList& list)
{
    IntrusiveListNode* node = list.last;
    if (!node)
        return;
    list.last = node->previous;
    if (list.last)
        list.last->next = nullptr;
    else
        list.first = nullptr;
    node->next = node->previous = nullptr;
    if (list.count > 0)
        --list.count;
}

void ListRemove(IntrusiveList& list, IntrusiveListNode* node)
{
    if (!node)
        return;
    // The ends are tested first, as their nodes have a null link too. A sole node is both ends,
    // and ListPopFront clears both.
    if (node == list.first)
    {
        ListPopFront(list);
        return;
    }
    if (node == list.last)
    {
        ListPopBack(list);
        return;
    }
    // A node with no neighbours is in no list: nothing to unlink.
    if (!node->previous || !node->next)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = node->previous = nullptr;
    if (list.count > 0)
        --list.count;
}

uint32_t ListIndexOf(const IntrusiveListNode* first, const IntrusiveListNode* node)
{
    uint32_t index = 0;
    for (const IntrusiveListNode* n = first; n; n = n->next, ++index)
        if (n == node)
            return index;
    return 0xFFFFFFFFu;
}
