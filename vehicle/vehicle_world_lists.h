#pragma once
#include <cstdint>

// The fixed-capacity lists and bit sets the vehicle world's records are built from.

// Hands out 20-byte items of an array through a byte list of free indexes.
struct IndexFreeList
{
    static constexpr uint32_t kItemBytes = 20;
    static constexpr uint8_t kNoIndex = 255;

    // The index bytes get 0..n-1: every item free.
    void Init(void* itemArray, uint8_t* indexBytes, uint8_t n);
    // The next free item; the last free index moves into its place. Null when none is free or
    // the index is the no-index mark.
    void* Pop();

    uint8_t* items = nullptr;
    uint8_t* indexes = nullptr;
    uint8_t handedOut = 0;
    uint8_t freeCount = 0;
    uint8_t capacity = 0;
};

// An IndexFreeList over storage of its own for eight items.
struct IndexFreeList8 : IndexFreeList
{
    static constexpr uint8_t kItems = 8;

    void Init() { IndexFreeList::Init(storage, storageIndexes, kItems); }

    alignas(4) uint8_t storage[kItems * kItemBytes] = {};
    uint8_t storageIndexes[kItems] = {};
};

// Items followed by their count.
template <typename T, int32_t N> struct FixedList
{
    static constexpr int32_t Capacity() { return N; }

    // The item's index; -1, storing nothing, when the list is full.
    int32_t PushBack(const T& item)
    {
        if (count < 0 || count >= N)
            return -1;
        items[count] = item;
        return count++;
    }
    void Reset() { count = 0; }
    // The last item takes the removed one's place; an index outside the list changes nothing.
    void RemoveBySwap(int32_t i)
    {
        if (i < 0 || i >= count)
            return;
        items[i] = items[count - 1];
        --count;
    }

    T items[N] = {};
    int32_t count = 0;
};

template <int32_t N> using WordList = FixedList<uint32_t, N>;

struct Item20
{
    uint32_t words[5];
};
static_assert(sizeof(Item20) == 20);
using Item20List = FixedList<Item20, 20>;

// Bit i of an array of 64-bit words.
inline void SetBit(uint64_t* words, uint32_t i)
{
    words[i >> 6] |= 1ull << (i & 63);
}
inline void ClearBit(uint64_t* words, uint32_t i)
{
    words[i >> 6] &= ~(1ull << (i & 63));
}
inline bool TestBit(const uint64_t* words, uint32_t i)
{
    return ((words[i >> 6] >> (i & 63)) & 1u) != 0;
}

// 128 free bits in four-bit groups, with a separate 48-bit mask.
struct FreeMask
{
    // Stores the words, sets all 128 bits and bits 0 to 47 of the separate mask.
    void Init(uint32_t first, uint32_t second);
    // Clears bit 4i + j; one outside the 128 bits changes nothing.
    void Clear(uint32_t i, uint32_t j);
    bool Test(uint32_t i, uint32_t j) const;

    uint32_t words[2] = {};
    uint8_t bits[16] = {};
    uint64_t mask = 0;
};
