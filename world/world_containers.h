/*
 * Hands out small slot numbers under 32-bit keys, tracks flags in a 1024-bit set and declares the
 * packed ids of zones. In the slot map a slot number is at once the index of an entry, a bit in
 * the used words and a value on the free stack, and Add and Remove change these together. Entries
 * in one bucket are linked by slot number, not by pointer. Init has to run before a map is used,
 * because the constructor gives only the free count a value.
 */
#pragma once
#include <cstdint>

#include "core/text/unique_id.h"

// Fixed-capacity tables of the world's streamed content.

// Hands out slot numbers 0..N-1 under 32-bit keys. Keys hash into 99 buckets whose entries are
// kept in ascending key order.
template <uint32_t N> class IdSlotMap
{
public:
    static_assert(N > 0 && N < 0xFFFF && N % 64 == 0, "slots are u16 and the used set is whole words");
    // Doubles as the end-of-list link and the failure result, which is why N must stay below it.
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kBuckets = 99;

    struct Value
    {
        uint32_t key;
        // Equals the index of the entry that holds it, so Remove can get the slot from the entry
        // Find returns.
        uint16_t slot;
    };
    struct Entry
    {
        Value value;
        uint16_t next;
        uint16_t prev;
    };
    struct Bucket
    {
        int32_t count;
        // Init points this at the map's own array, so a member-wise copy of a map would still
        // refer to the source's entries.
        Entry* entries;
        uint16_t head;
        uint16_t tail;
    };

    void Init();
    // A present key takes no slot: kNone, as for a full map.
    uint16_t Add(uint32_t key);
    // The bucket is reported even when the key is absent; Add relies on that to know where to link
    // a new entry.
    Entry* Find(uint32_t key, Bucket** bucketOut = nullptr);
    // Returns the slot that was freed, or kNone when the key is absent.
    uint16_t Remove(uint32_t key);
    bool GetSlot(uint32_t key, uint16_t* slotOut);

    bool IsUsed(uint32_t slot) const { return slot < N && (used[slot / 64] >> (slot % 64)) & 1u; }
    const uint64_t* UsedWords() const { return used; }
    uint32_t FreeCount() const { return freeCount; }
    const Bucket& GetBucket(uint32_t index) const { return buckets[index]; }
    const Entry& GetEntry(uint32_t slot) const { return entries[slot]; }

private:
    // The first freeCount elements are the free slots, and the last of those is handed out next.
    uint16_t freeStack[N];
    uint32_t freeCount = 0;
    uint64_t used[N / 64];
    Bucket buckets[kBuckets];
    Entry entries[N];
};

// 1024 bits in 16 words, bit i in word i / 64.
struct WorldBitSet
{
    static constexpr uint32_t kBits = 1024;
    static constexpr uint32_t kWords = kBits / 64;

    struct Iterator
    {
        uint32_t index;
        // Borrowed, not copied: the words must outlive the iterator, and Next sees changes made to
        // them during a walk.
        const uint64_t* words;
        // The bit of index within its word, or 0 at the end.
        uint64_t mask;
        uint8_t inverted;

        bool AtEnd() const { return index >= kBits; }
    };

    bool Test(uint32_t bit) const { return bit < kBits && (words[bit / 64] >> (bit % 64)) & 1u; }
    void Set(uint32_t bit)
    {
        if (bit < kBits)
            words[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    void Clear(uint32_t bit)
    {
        if (bit < kBits)
            words[bit / 64] &= ~(uint64_t(1) << (bit % 64));
    }
    void ClearAll()
    {
        for (uint64_t& w : words)
            w = 0;
    }
    void Or(const WorldBitSet& other)
    {
        for (uint32_t i = 0; i < kWords; ++i)
            words[i] |= other.words[i];
    }

    // Inverted: visits the clear bits instead of the set ones.
    static Iterator Begin(const uint64_t* words, bool inverted);
    static void Next(Iterator& it);
    Iterator Begin(bool inverted) const { return Begin(words, inverted); }

    uint64_t words[kWords] = {};
};

// The request id of a zone: the packed prefix followed by the zone number in decimal.
namespace ZoneResourceId
{
// Eight characters; zone bundle names are made from the same text.
inline constexpr char kPrefix[] = "WORLDZN_";
static_assert(sizeof(kPrefix) == 9);
// The packed prefix alone.
uint64_t PrefixId();

// Numbers above 9999 keep just their last four digits, so ids repeat every 10000 from there on.
uint64_t FromNumber(uint32_t number);
} // namespace ZoneResourceId

// --- IdSlotMap ------------------------------------------------------------------------------

template <uint32_t N> void IdSlotMap<N>::Init()
{
    for (uint64_t& w : used)
        w = 0;
    // Filled in descending order so that popping from the top gives slot 0 first, then 1, and so
    // on.
    for (uint32_t i = 0; i < N; ++i)
        freeStack[i] = uint16_t(N - 1 - i);
    freeCount = N;
    for (Bucket& b : buckets)
    {
        b.count = 0;
        b.entries = entries;
        b.head = kNone;
        b.tail = kNone;
    }
}

template <uint32_t N> uint16_t IdSlotMap<N>::Add(uint32_t key)
{
    Bucket* bucket = nullptr;
    // Find runs here for two results: it rejects a duplicate before a slot is popped, and it sets
    // the bucket used below.
    if (freeCount == 0 || Find(key, &bucket) != nullptr)
        return kNone;
    const uint16_t s = freeStack[--freeCount];
    used[s / 64] |= uint64_t(1) << (s % 64);
    Entry& e = entries[s];
    e.value = {key, s};
    e.next = kNone;
    e.prev = kNone;
    if (bucket->count <= 0 || bucket->head == kNone)
    {
        bucket->head = bucket->tail = s;
    }
    else if (key > entries[bucket->tail].value.key)
    {
        e.prev = bucket->tail;
        entries[bucket->tail].next = s;
        bucket->tail = s;
    }
    else
    {
        uint16_t at = bucket->head;
        // Needs no end check: the tail's key is not below the new one, so the walk stops there at
        // the latest. Adding 203 to 5, 104, 302, 401 stops at 302.
        while (entries[at].value.key < key)
            at = entries[at].next;
        e.next = at;
        e.prev = entries[at].prev;
        if (e.prev != kNone)
            entries[e.prev].next = s;
        else
            bucket->head = s;
        entries[at].prev = s;
    }
    ++bucket->count;
    return s;
}

template <uint32_t N> typename IdSlotMap<N>::Entry* IdSlotMap<N>::Find(uint32_t key, Bucket** bucketOut)
{
    Bucket& bucket = buckets[key % kBuckets];
    if (bucketOut != nullptr)
        *bucketOut = &bucket;
    if (bucket.count < 1)
        return nullptr;
    for (uint16_t at = bucket.head; at != kNone; at = entries[at].next)
        if (entries[at].value.key == key)
            return &entries[at];
    return nullptr;
}

template <uint32_t N> uint16_t IdSlotMap<N>::Remove(uint32_t key)
{
    Bucket* bucket = nullptr;
    Entry* e = Find(key, &bucket);
    if (e == nullptr)
        return kNone;
    const uint16_t s = e->value.slot;
    // With two or more entries a head has a next and a tail has a previous, so the links followed
    // below are real slots.
    if (bucket->count > 1)
    {
        if (bucket->head == s)
        {
            bucket->head = e->next;
            entries[e->next].prev = kNone;
        }
        else if (bucket->tail == s)
        {
            bucket->tail = e->prev;
            entries[e->prev].next = kNone;
        }
        else
        {
            entries[e->prev].next = e->next;
            entries[e->next].prev = e->prev;
        }
        --bucket->count;
    }
    else
    {
        bucket->count = 0;
        bucket->head = bucket->tail = kNone;
    }
    // Pushed on top, so the slot freed last is the first to be reused.
    freeStack[freeCount++] = s;
    used[s / 64] &= ~(uint64_t(1) << (s % 64));
    return s;
}

template <uint32_t N> bool IdSlotMap<N>::GetSlot(uint32_t key, uint16_t* slotOut)
{
    Entry* e = Find(key);
    if (e == nullptr)
        return false;
    if (slotOut != nullptr)
        *slotOut = e->value.slot;
    return true;
}
