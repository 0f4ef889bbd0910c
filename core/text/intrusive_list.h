#pragma once
#include <cstdint>

// A doubly linked list whose nodes live at the start of the caller's own objects. Nothing here
// allocates. A node is in at most one list at a time; a removed node has both links null.

struct IntrusiveListNode
{
    IntrusiveListNode* next = nullptr;
    IntrusiveListNode* previous = nullptr;
};

struct IntrusiveList
{
    IntrusiveListNode* first = nullptr;
    IntrusiveListNode* last = nullptr;
    uint32_t count = 0;
};

// The list becomes the n nodes at memory, memory + stride, ... in address order; empty when
// memory is null, n is 0 or stride cannot hold a node.
void FreeListBuild(IntrusiveList& list, void* memory, uint32_t n, uint32_t stride);
void ListPushFront(IntrusiveList& list, IntrusiveListNode* node);
IntrusiveListNode* ListPushBack(IntrusiveList& list, IntrusiveListNode* node);
// After the last node (or a null position) this is ListPushBack.
IntrusiveListNode* ListInsertAfter(IntrusiveList& list, IntrusiveListNode* position, IntrusiveListNode* node);
// Before the first node (or a null position) this is ListPushFront.
IntrusiveListNode* ListInsertBefore(IntrusiveList& list, IntrusiveListNode* position,
                                    IntrusiveListNode* node);
// Null and no change for an empty list.
IntrusiveListNode* ListPopFront(IntrusiveList& list);
void ListPopBack(IntrusiveList& list);
void ListRemove(IntrusiveList& list, IntrusiveListNode* node);

inline IntrusiveListNode* ListFirst(const IntrusiveList& list)
{
    return list.first;
}
inline IntrusiveListNode* ListLast(const IntrusiveList& list)
{
    return list.last;
}
inline uint32_t ListCount(const IntrusiveList& list)
{
    return list.count;
}
inline void ListClearCount(IntrusiveList& list)
{
    list.count = 0;
}
// Position of node walking the next links from first, or -1 (0xFFFFFFFF).
uint32_t ListIndexOf(const IntrusiveListNode* first, const IntrusiveListNode* node);
