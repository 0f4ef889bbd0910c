/*
 * Keeps a pool of nodes that move between a free list and two in-use lists, with small helpers for
 * queues, factories, channel layouts and pointers. Grow carves an allocator block into free nodes,
 * TakeFree puts one in list A, MoveToA and MoveToB switch lists, and Release returns it. inListA
 * says which list a node is in, and removal relies on it. Blocks go back to the allocator
 * together, in FreeAll, which ends the life of all nodes.
 */
#include "audio/dsp/node_collection.h"

#include <cassert>
#include <cstring>

#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// Nodes start on a 16-byte boundary after the header, as the block itself does.
constexpr size_t kBlockHeaderBytes = (sizeof(CollectionBlock) + 15) & ~size_t(15);
} // namespace

CollectionNode* CollectionBlock::Nodes()
{
    return reinterpret_cast<CollectionNode*>(reinterpret_cast<uint8_t*>(this) + kBlockHeaderBytes);
}

void QueuePushFront(Queue& queue, QueueNode* node)
{
    node->next = queue.head;
    queue.head = node;
    if (queue.tail == nullptr)
        queue.tail = node;
    ++queue.count;
}

void QueuePushBack(Queue& queue, QueueNode* node)
{
    node->next = nullptr;
    if (queue.tail != nullptr)
        queue.tail->next = node;
    else
        queue.head = node;
    queue.tail = node;
    ++queue.count;
}

QueueNode* QueuePopFront(Queue& queue)
{
    QueueNode* node = queue.head;
    if (node == nullptr)
        return nullptr;
    queue.head = node->next;
    // Without this a later push at the back would link onto the node just removed, and the head
    // would stay null.
    if (queue.head == nullptr)
        queue.tail = nullptr;
    node->next = nullptr;
    --queue.count;
    return node;
}

// Returns true on failure, with the collection unchanged. A new block holds the current total plus
// count: from empty, Grow(8) adds 8 nodes and a second Grow(8) adds 16, for 24 in all.
bool Collection::Grow(uint32_t count)
{
    const uint32_t nodes = totalNodes + count;
    const size_t bytes = kBlockHeaderBytes + size_t(nodes) * sizeof(CollectionNode);
    auto* block = static_cast<CollectionBlock*>(
        allocator->Allocate(uint32_t(bytes), kCollectionNodeBlockTag, 0, 16, 0));
    if (block == nullptr)
        return true;
    block->next = nullptr;
    block->nodeCount = nodes;
    if (blockTail != nullptr)
        blockTail->next = block;
    else
        blockHead = block;
    blockTail = block;
    ++blockCount;
    CollectionNode* node = block->Nodes();
    for (uint32_t i = 0; i < nodes; ++i, ++node)
    {
        node->next = freeHead;
        node->previous = nullptr;
        node->payload = 0;
        node->inListA = 0;
        freeHead = node;
    }
    totalNodes += nodes;
    return false;
}

// Does not grow the pool: with no free node it returns null, and it is up to the caller to Grow.
CollectionNode* Collection::TakeFree(uintptr_t payload)
{
    CollectionNode* node = freeHead;
    if (node == nullptr)
        return nullptr;
    freeHead = node->next;
    node->payload = payload;
    node->inListA = 1;
    ListPushFront(listA, node);
    ++inUseCount;
    return node;
}

void Collection::Release(CollectionNode* node)
{
    // Unlinked first, because the free list reuses next, which the in-use list still needs for the
    // removal.
    ListRemove(node->inListA != 0 ? listA : listB, node);
    node->next = freeHead;
    freeHead = node;
    --inUseCount;
}

void Collection::MoveToB(CollectionNode* const* holder)
{
    CollectionNode* node = *holder;
    if (node->inListA == 0)
        return;
    ListRemove(listA, node);
    ListPushFront(listB, node);
    node->inListA = 0;
}

CollectionNode* Collection::MoveToA(CollectionNode* const* holder)
{
    CollectionNode* node = *holder;
    if (node->inListA == 0)
    {
        ListRemove(listB, node);
        ListPushFront(listA, node);
        node->inListA = 1;
    }
    return node;
}

// Tests the address range of the blocks' nodes: free nodes count too, and so does an address
// inside a node.
bool Collection::Contains(const void* address) const
{
    const auto* p = static_cast<const uint8_t*>(address);
    for (CollectionBlock* block = blockHead; block != nullptr; block = block->next)
    {
        const auto* first = reinterpret_cast<const uint8_t*>(block->Nodes());
        if (p >= first && p < first + size_t(block->nodeCount) * sizeof(CollectionNode))
            return true;
    }
    return false;
}

void Collection::FreeAll()
{
    CollectionBlock* block = blockHead;
    while (block != nullptr)
    {
        CollectionBlock* next = block->next;
        allocator->Free(block, 0);
        block = next;
    }
    IAllocator* kept = allocator;
    *this = Collection{};
    allocator = kept;
}

// Empties the caller's slot and the payload, but the node stays in its list and in inUseCount
// until Release.
CollectionNode* Collection::TakeNode(CollectionNode** slot)
{
    CollectionNode* node = *slot;
    *slot = nullptr;
    node->payload = 0;
    return node;
}

void FreeBlockAndClear(IAllocator& allocator, OwnedBlock& record)
{
    allocator.Free(record.block, 0);
    record.block = nullptr;
    record.size = 0;
}

// The common fields are filled in after create, so they overwrite whatever it put there.
FactoryObject* MakeFromFactory(ObjectFactory& factory, uint32_t size, uint32_t type, uint32_t flags)
{
    if (factory.create == nullptr || size < sizeof(FactoryObject))
        return nullptr;
    FactoryObject* object = factory.create(factory, size);
    if (object == nullptr)
        return nullptr;
    object->size = size;
    object->flags = flags;
    object->factory = &factory;
    object->type = type;
    object->state = 0;
    return object;
}

void ClearRecord12(void* record)
{
    std::memset(record, 0, 12);
}

void ClearRecord32(void* record)
{
    std::memset(record, 0, 32);
}

namespace
{
bool IsStandardCount(uint32_t channels)
{
    return channels == 1 || channels == 2 || channels == 4 || channels == 6;
}
} // namespace

// The table is a run of input and output pairs, ended by 255 in an input place; the first match
// accepts. 254 takes 1 to maxChannels, 253 takes 1, 2, 4 or 6, and as an output 252 means the
// input count. {253, 252} accepts 2 to 2 but not 3 to 3. An input of 253 also matches any count
// when there are 8 outputs.
bool AcceptsChannelLayout(const uint8_t* table, uint32_t inputChannels, uint32_t outputChannels,
                          uint32_t maxChannels)
{
    for (; table[0] != 255; table += 2)
    {
        const uint8_t in = table[0];
        const uint8_t out = table[1];
        bool inputMatches = in == inputChannels;
        if (in == 254)
            inputMatches = inputChannels >= 1 && inputChannels <= maxChannels;
        else if (in == 253)
            inputMatches = IsStandardCount(inputChannels) || outputChannels == 8;
        bool outputMatches = out == outputChannels;
        if (out == 254)
            outputMatches = outputChannels >= 1 && outputChannels <= maxChannels;
        else if (out == 253)
            outputMatches = IsStandardCount(outputChannels);
        else if (out == 252)
            outputMatches = outputChannels == inputChannels;
        if (inputMatches && outputMatches)
            return true;
    }
    return false;
}

float RechannelGain(uint32_t index)
{
    static const float kGains[3] = {1.0f, 0.707f, 0.5f};
    assert(index < 3);
    return kGains[index];
}

uint32_t RoundDownToMultiple(uint32_t value, uint32_t multiple)
{
    assert(multiple != 0);
    if (multiple > value)
        return 0;
    // 1000 and 256 give 1000 - 232 = 768.
    return value - value % multiple;
}

void AdvanceChannelPointers(float* pointers[6], uint32_t frames)
{
    for (int i = 0; i < 6; ++i)
        pointers[i] += frames;
}
} // namespace ko::audio::core
