/*
 * Checks slot order and reuse, bucket links, bit iteration and zone ids through the public calls.
 * The map tests pick keys that are equal modulo 99 to force several entries into one bucket, then
 * read the links through GetBucket and GetEntry. Walking a bucket both ways matters because a
 * wrong previous link would not show in a forward walk.
 */
#include "world/world_containers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
template <uint32_t N> std::unique_ptr<IdSlotMap<N>> FreshMap()
{
    // The map holds its arrays inline, so it goes on the heap to keep some tens of kilobytes off
    // the stack.
    auto map = std::make_unique<IdSlotMap<N>>();
    map->Init();
    return map;
}

template <uint32_t N> std::vector<uint32_t> BucketKeys(const IdSlotMap<N>& map, uint32_t bucket)
{
    std::vector<uint32_t> keys;
    const auto& b = map.GetBucket(bucket);
    for (uint16_t at = b.head; at != IdSlotMap<N>::kNone; at = map.GetEntry(at).next)
        keys.push_back(map.GetEntry(at).value.key);
    return keys;
}

// The same bucket walked from its tail by the previous links, given back in ascending order.
template <uint32_t N> std::vector<uint32_t> BucketKeysBackwards(const IdSlotMap<N>& map, uint32_t bucket)
{
    std::vector<uint32_t> keys;
    const auto& b = map.GetBucket(bucket);
    for (uint16_t at = b.tail; at != IdSlotMap<N>::kNone; at = map.GetEntry(at).prev)
        keys.insert(keys.begin(), map.GetEntry(at).value.key);
    return keys;
}
} // namespace

TEST(IdSlotMap, FreshMapHandsOutSlotsInOrderAndReusesARemovedOne)
{
    auto map = FreshMap<4096>();
    EXPECT_EQ(map->Add(1000), 0);
    EXPECT_EQ(map->Add(2000), 1);
    EXPECT_EQ(map->Add(3000), 2);
    EXPECT_EQ(map->Add(4000), 3);
    EXPECT_EQ(map->Remove(2000), 1);
    EXPECT_FALSE(map->IsUsed(1));
    // Slot 1 was pushed back last, so it comes out before the untouched slot 4.
    EXPECT_EQ(map->Add(5000), 1);
    EXPECT_TRUE(map->IsUsed(1));
    uint16_t slot = 0;
    ASSERT_TRUE(map->GetSlot(5000, &slot));
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(map->GetSlot(2000, &slot));
}

TEST(IdSlotMap, BucketKeepsAscendingKeysWhateverTheInsertionOrder)
{
    // The two orders take different paths in Add: 104 after 5 is appended at the tail, while 5
    // after 104 becomes the new head.
    for (bool lowFirst : {true, false})
    {
        auto map = FreshMap<1024>();
        if (lowFirst)
        {
            map->Add(5);
            map->Add(104);
        }
        else
        {
            map->Add(104);
            map->Add(5);
        }
        EXPECT_EQ(BucketKeys(*map, 5), (std::vector<uint32_t>{5, 104})) << lowFirst;
        // Two keys after the tail, then one between two others: every link holds both ways.
        map->Add(302);
        // The keys 5, 104, 203, 302 and 401 all leave 5 when divided by 99, so they share bucket
        // 5.
        map->Add(401);
        map->Add(203);
        EXPECT_EQ(BucketKeys(*map, 5), (std::vector<uint32_t>{5, 104, 203, 302, 401}));
        EXPECT_EQ(BucketKeysBackwards(*map, 5), (std::vector<uint32_t>{5, 104, 203, 302, 401}));
        uint16_t slot = 0;
        EXPECT_TRUE(map->GetSlot(203, &slot));
        // The removals cover each unlink case in turn: the tail 401, the middle entry 104, the
        // head 5, the tail 302, and last the sole entry 203, which resets the bucket.
        map->Remove(401);
        EXPECT_EQ(BucketKeys(*map, 5), (std::vector<uint32_t>{5, 104, 203, 302}));
        map->Remove(104);
        EXPECT_EQ(BucketKeys(*map, 5), (std::vector<uint32_t>{5, 203, 302}));
        map->Remove(5);
        map->Remove(302);
        EXPECT_EQ(BucketKeys(*map, 5), (std::vector<uint32_t>{203}));
        map->Remove(203);
        EXPECT_EQ(map->GetBucket(5).count, 0);
        EXPECT_EQ(map->GetBucket(5).head, IdSlotMap<1024>::kNone);
        EXPECT_EQ(map->GetBucket(5).tail, IdSlotMap<1024>::kNone);
    }
}

TEST(IdSlotMap, FullMapAndAbsentKeysAndDuplicates)
{
    auto map = FreshMap<1024>();
    // The highest key is 1023 * 7 + 1 = 7162, so 99999 below is surely absent.
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(map->Add(i * 7 + 1), i);
    EXPECT_EQ(map->FreeCount(), 0u);
    // Refused because no slot is free, not because of the key; kNone is 0xFFFF.
    EXPECT_EQ(map->Add(99999), 0xFFFF);
    EXPECT_EQ(map->FreeCount(), 0u);
    EXPECT_EQ(map->Find(99999), nullptr);
    EXPECT_EQ(map->Remove(99999), 0xFFFF);

    auto small = FreshMap<1024>();
    ASSERT_EQ(small->Add(42), 0);
    // A key already present takes no slot: the next fresh key still gets slot 1.
    EXPECT_EQ(small->Add(42), 0xFFFF);
    EXPECT_EQ(small->FreeCount(), 1023u);
    EXPECT_EQ(small->Add(43), 1);
    EXPECT_EQ(small->Remove(42), 0);
    EXPECT_EQ(small->Find(42), nullptr);
}

TEST(IdSlotMap, FindReportsTheBucket)
{
    auto map = FreshMap<4096>();
    map->Add(101);
    IdSlotMap<4096>::Bucket* bucket = nullptr;
    auto* e = map->Find(101, &bucket);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.key, 101u);
    // 101 % 99 is 2. GetBucket returns a reference, so the addresses can be compared.
    EXPECT_EQ(bucket, &map->GetBucket(2));
}

TEST(WorldBitSet, IteratesSetOrClearBits)
{
    WorldBitSet set;
    EXPECT_EQ(set.Begin(false).index, 1024u);
    // The bits sit at the edges: both ends of word 0, the start of word 1, and the last bit of the
    // set, where Next must stop. Bit 700 lies in word 10 after a run of empty words.
    for (uint32_t bit : {0u, 63u, 64u, 700u, 1023u})
        set.Set(bit);
    std::vector<uint32_t> seen;
    for (auto it = set.Begin(false); !it.AtEnd(); WorldBitSet::Next(it))
        seen.push_back(it.index);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 63, 64, 700, 1023}));

    WorldBitSet full;
    for (uint64_t& w : full.words)
        w = ~uint64_t(0);
    // With no clear bit, the inverted walk is at its end from the start.
    EXPECT_EQ(full.Begin(true).index, 1024u);
    full.Clear(5);
    full.Clear(130);
    seen.clear();
    for (auto it = full.Begin(true); !it.AtEnd(); WorldBitSet::Next(it))
        seen.push_back(it.index);
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 130}));

    WorldBitSet other;
    other.Set(3);
    set.Or(other);
    EXPECT_TRUE(set.Test(3));
    set.ClearAll();
    EXPECT_FALSE(set.Test(3));
    // A bit past 1023 reads as clear and touches no word.
    EXPECT_FALSE(set.Test(5000));
}

TEST(ZoneResourceId, DigitsFollowThePrefix)
{
    const uint64_t c = DovCore::UniqueId::FromString("WORLDZN_").Value();
    EXPECT_EQ(ZoneResourceId::PrefixId(), c);
    // A digit counts as its value plus 3, so 7 becomes 10, placed directly after the prefix at
    // weight 64000.
    EXPECT_EQ(ZoneResourceId::FromNumber(7), c + 10ull * 64000);
    EXPECT_EQ(ZoneResourceId::FromNumber(42), c + 7ull * 64000 + 5ull * 1600);
    EXPECT_EQ(ZoneResourceId::FromNumber(999), c + 12ull * 64000 + 12ull * 1600 + 12ull * 40);
    EXPECT_EQ(ZoneResourceId::FromNumber(1234), c + 4ull * 64000 + 5ull * 1600 + 6ull * 40 + 7);
    // Five digits are cut to the last four.
    EXPECT_EQ(ZoneResourceId::FromNumber(51234), ZoneResourceId::FromNumber(1234));
    // The id is that of the text itself.
    EXPECT_EQ(ZoneResourceId::FromNumber(42), DovCore::UniqueId::FromString("WORLDZN_42").Value());
}
