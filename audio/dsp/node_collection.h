#pragma once
// The node pool the audio runtime takes its list nodes from, the intrusive lists and queue it
// links them with, and the allocation helper that goes through the audio system's allocator.
#include <cstddef>
#include <cstdint>

class IAllocator;

namespace ko::audio::core
{
// A doubly linked list reached through its head: node types carry next and previous first.
template <typename Node> void ListPushFront(Node*& head, Node* node)
{
    node->next = head;
    node->previous = nullptr;
    if (head != nullptr)
        head->previous = node;
    head = node;
}

template <typename Node> void ListRemove(Node*& head, Node* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    if (head == node)
        head = node->next;
    node->next = nullptr;
    node->previous = nullptr;
}

template <typename Node> Node* ListPopFront(Node*& head)
{
    Node* node = head;
    if (node == nullptr)
        return nullptr;
    head = node->next;
    if (head != nullptr)
        head->previous = nullptr;
    node->next = nullptr;
    return node;
}

// A singly linked queue; an empty queue has head and tail null.
struct QueueNode
{
    QueueNode* next;
};

struct Queue
{
    QueueNode* head;
    QueueNode* tail;
    uint32_t count;
};

void QueuePushFront(Queue& queue, QueueNode* node);
void QueuePushBack(Queue& queue, QueueNode* node);
QueueNode* QueuePopFront(Queue& queue);

struct CollectionNode
{
    CollectionNode* next;
    CollectionNode* previous;
    uintptr_t payload;
    uintptr_t inListA; // non-zero: in list A, else list B
};

// One allocation: this header, then its nodes.
struct CollectionBlock
{
    CollectionBlock* next;
    uint32_t nodeCount;

    CollectionNode* Nodes();
};

inline constexpr const char* kCollectionNodeBlockTag = "ko::audio::core::Collection: NodeBlock";

class Collection
{
public:
    IAllocator* allocator;
    CollectionBlock* blockHead;
    CollectionBlock* blockTail;
    uint32_t blockCount;
    CollectionNode* freeHead;
    CollectionNode* listA;
    CollectionNode* listB;
    uint32_t inUseCount;
    uint32_t totalNodes;

    // Adds one block of totalNodes + count nodes, so each growth at least doubles the pool.
    // True when the allocation failed; nothing changes then.
    bool Grow(uint32_t count);
    // The free list's first node, put at the head of list A with the payload and counted in use;
    // null when no node is free (the caller grows the pool first).
    CollectionNode* TakeFree(uintptr_t payload);
    void Release(CollectionNode* node);
    void MoveToB(CollectionNode* const* holder);
    CollectionNode* MoveToA(CollectionNode* const* holder);
    bool Contains(const void* address) const;
    CollectionNode* FirstInA() const { return listA; }
    void FreeAll();
    static CollectionNode* TakeNode(CollectionNode** slot);
};

// A block owned by a record, with its size.
struct OwnedBlock
{
    void* block;
    uint32_t size;
};
void FreeBlockAndClear(IAllocator& allocator, OwnedBlock& record);

// An object made by a factory starts with this head; the factory's create operation gives the
// memory (of at least `size` bytes) and MakeFromFactory fills the head.
struct ObjectFactory;
struct FactoryObject
{
    ObjectFactory* factory;
    uint32_t size;
    uint32_t type;
    uint32_t flags;
    uint8_t state;
};
struct ObjectFactory
{
    FactoryObject* (*create)(ObjectFactory& factory, uint32_t size);
};
// The factory's new object with its size, flags, factory and type stored and its state 0; null
// when the factory made none.
FactoryObject* MakeFromFactory(ObjectFactory& factory, uint32_t size, uint32_t type, uint32_t flags);

// The runtime's small records start as zeros: the 12-byte ones (a queue) and the 32-byte ones.
void ClearRecord12(void* record);
void ClearRecord32(void* record);

// Pairs of (input, output) channel counts ended by 255. As input, 254 is any count from 1 to
// the maximum and 253 any of 1, 2, 4 and 6 (or an output of 8); as output, 254 is any count up
// to the maximum, 253 any of 1, 2, 4 and 6, and 252 the input's count.
bool AcceptsChannelLayout(const uint8_t* table, uint32_t inputChannels, uint32_t outputChannels,
                          uint32_t maxChannels);

// The gains of the rechannel mixer's entries, by gain index.
float RechannelGain(uint32_t index);

// 0 when multiple > value, else value rounded down to a multiple; multiple must not be 0.
uint32_t RoundDownToMultiple(uint32_t value, uint32_t multiple);

void AdvanceChannelPointers(float* pointers[6], uint32_t frames);
} // namespace ko::audio::core
