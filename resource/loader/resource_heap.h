#pragma once
#include <cstdint>

// One memory type's heap of a resource table: a fixed array of nodes describing blocks that
// cover [base, base + size) without gaps, kept in address order. Addresses are 32-bit because
// the data lies below 2 GiB. Main thread only.
class ResourceHeap
{
public:
    static constexpr uint16_t NoNode = 0xFFFF;
    // Bits 28-30 of a node's size word mark a used block.
    static constexpr uint32_t UsedMark = 0x70000000u;
    static constexpr uint32_t SizeMask = ~UsedMark;
    // Largest heap a size word can describe.
    static constexpr uint32_t MaximumSize = 0x10000000u;
    static constexpr uint32_t MaximumNodes = 0xFFFE;

    struct Node
    {
        uint32_t address;
        uint32_t sizeWord;
        uint32_t owner;
        uint16_t next;
        uint16_t previous;

        uint32_t Size() const { return sizeWord & SizeMask; }
        bool IsUsed() const { return (sizeWord & UsedMark) == UsedMark; }
    };
    static_assert(sizeof(Node) == 16);

    struct Statistics
    {
        uint32_t blockCount;
        uint32_t usedCount;
        uint32_t freeCount;
        uint32_t freeBytes;
        uint32_t usedBytes;
        uint32_t largestFree;
        // Free blocks over used blocks; 0 with fewer than two free blocks.
        float fragmentation;
    };

    // Bytes of node storage for a heap of that many nodes.
    static uint32_t NodeBytes(uint32_t nodeCount) { return nodeCount * uint32_t(sizeof(Node)); }

    // Over [base, base + size) with the caller's node array. A heap without nodes or bytes
    // stays uninitialised and refuses every allocation. An alignment of 0 counts as 1.
    void Init(uint32_t base, uint32_t size, uint32_t alignment, Node* nodes, uint32_t nodeCount);
    // One free block over the whole heap again.
    void Reset();

    // The block's address, or 0. Rules in order: forward first fit; the free block holding a
    // fixed address; best fit (first found wins ties); else backward from the top. Searches start
    // at the hint node (or the first/last node) and wrap once.
    uint32_t Allocate(uint32_t size, uint32_t owner, uint16_t hint, uint16_t* outNode, bool bestFit,
                      bool forward, uint32_t fixedAddress);
    // Merges the block with free neighbours. False for a node that is not a used block.
    bool Free(uint16_t node);

    bool IsInitialised() const { return m_initialised != 0; }
    uint32_t GetBase() const { return m_base; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetFreeBytes() const { return m_freeBytes; }
    uint32_t GetAllocationCount() const { return m_allocationCount; }
    uint32_t GetNodeCapacity() const { return m_nodeCapacity; }
    uint32_t GetFreeNodeCount() const { return m_freeNodeCount; }
    uint32_t GetBlockCount() const { return m_blockCount; }
    uint32_t GetLargestFree();
    Statistics GetStatistics();
    uint16_t GetFirst() const { return m_first; }
    const Node& GetNode(uint16_t index) const { return m_nodes[index]; }
    Node& GetNode(uint16_t index) { return m_nodes[index]; }

private:
    uint16_t TakeNode();
    void GiveNode(uint16_t index);
    void Unlink(uint16_t index);
    void InsertAfter(uint16_t after, uint16_t index);
    void InsertBefore(uint16_t before, uint16_t index);
    uint16_t Search(uint32_t size, uint16_t hint, bool bestFit, bool forward, uint32_t fixedAddress) const;
    bool ValidNode(uint16_t index) const { return index < m_nodeCapacity; }

    uint8_t m_initialised = 0;
    uint32_t m_nodeCapacity = 0;
    Node* m_nodes = nullptr;
    uint32_t m_freeNodeCount = 0;
    uint16_t m_freeHead = NoNode;
    uint16_t m_freeTail = NoNode;
    uint32_t m_blockCount = 0;
    uint16_t m_first = NoNode;
    uint16_t m_last = NoNode;
    uint32_t m_size = 0;
    uint32_t m_base = 0;
    uint32_t m_alignment = 1;
    uint32_t m_allocationCount = 0;
    uint32_t m_freeBytes = 0;
    uint32_t m_largestFree = 0;
    uint8_t m_largestStale = 0;
};
