/*
 * Checks how a head word packs a tag and two indexes, how compare-exchange treats a word that
 * differs by one bit, and what a batch pool's Init derives from counts and sizes. The word tests
 * come first, since the pool's header carries a head as well. The Init cases run from a table, and
 * the pool is filled with a byte pattern beforehand, so that fields Init writes can be told from
 * those it leaves alone.
 */
#include "core/memory/batch_pool.h"

#include "core/memory/lockfree_append_array.h"
#include "core/memory/lockfree_head.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
TEST(HeadWordTest, PacksTagAndIndexes)
{
    // The first index takes bits 0 to 23, the second bits 24 to 47 and the tag bits 48 to 51.
    // Wider values are cut to their field: 0x1234567 becomes 0x234567 and tag 16 becomes 0.
    EXPECT_EQ(PackHeadWord(15, 0xFFFFFF, 0xFFFFFF), 0x000FFFFFFFFFFFFFull);
    EXPECT_EQ(PackHeadWord(16, 0, 0), 0ull);
    EXPECT_EQ(PackHeadWord(0, 0x1234567, 0x7654321), 0x0000654321234567ull);
    EXPECT_EQ(PackHeadWord(3, 1, 2), 0x0003000002000001ull);

    struct Case
    {
        uint8_t tag;
        uint32_t a, b;
    } cases[] = {{0, 0, 0}, {15, 0xFFFFFF, 0xFFFFFF}, {7, 12345, 0xABCDEF}, {1, 0xFFFFFF, 0}};
    for (const Case& c : cases)
    {
        const uint64_t word = PackHeadWord(c.tag, c.a, c.b);
        uint8_t tag = 99;
        uint32_t a = 1, b = 1;
        UnpackHeadWord(&word, &tag, &a, &b);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

TEST(HeadWordTest, CompareExchangeTakesOnlyTheExactWord)
{
    LockFreeArray array;
    array.head = 0x0003000002000001ull;
    // Flipping one bit at a time covers the 64 single-bit mismatches; the loop ends when the shift
    // pushes the bit out and leaves 0.
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
    {
        EXPECT_FALSE(array.CompareExchangeHead(7, array.head ^ bit));
        ASSERT_EQ(array.LoadHead(), 0x0003000002000001ull);
    }
    EXPECT_TRUE(array.CompareExchangeHead(7, 0x0003000002000001ull));
    EXPECT_EQ(array.LoadHead(), 7ull);
    array.count = 12;
    EXPECT_EQ(array.GetLimit(), 12u);

    AtomicAppendArray writer;
    uint8_t storage[256];
    writer.Init(storage, sizeof(storage), 32, nullptr, 0);
    EXPECT_EQ(writer.GetElementSize(), 32u);
    // 256 bytes of storage hold 8 elements of 32 bytes.
    EXPECT_EQ(writer.GetLimit(), 8u);
    EXPECT_EQ(writer.CompareExchangeHead(5, 1), 0u);
    EXPECT_EQ(writer.LoadHead(), 0ull);
    EXPECT_EQ(writer.CompareExchangeHead(5, 0), 1u);
    EXPECT_EQ(writer.LoadHead(), 5ull);
    EXPECT_EQ(StoreHead(&writer.head, 9), 9ull);
    EXPECT_EQ(writer.LoadHead(), 9ull);
}

struct PoolCase
{
    uint32_t count;
    int32_t elementSize;
    uint32_t payloadSize;
    uint32_t storageBytes;
    uint32_t capacity;
    uint32_t stride;
};

TEST(BatchPoolTest, InitLaysOutTheThreeLines)
{
    // Storage is rounded up to 128 bytes and capacity follows from the result: 79 * 32 = 2528
    // becomes 2560, room for 80 elements, while 79 * 176 = 13904 becomes 13952, still 79. The
    // stride is the payload size rounded the same way, so 352 gives 384.
    const PoolCase cases[] = {
        {79, 32, 16, 2560, 80, 128},
        {79, 176, 192, 13952, 79, 256},
        {79, 32, 0, 2560, 80, 0},
        {10, 32, 3 * 112 + 16, 384, 12, 384},
    };
    for (const PoolCase& c : cases)
    {
        auto pool = std::make_unique<BatchPool>();
        std::memset(static_cast<void*>(pool.get()), 0xCD, sizeof(BatchPool));
        alignas(128) static uint8_t elements[16384];
        alignas(128) static uint8_t payload[32768];
        pool->Init(c.count, c.elementSize, elements, c.count, c.payloadSize, payload);

        EXPECT_EQ(pool->header.head, 0ull);
        EXPECT_EQ(pool->header.busy, 0);
        EXPECT_EQ(pool->header.storage, elements);
        EXPECT_EQ(pool->GetStorageBytes(), c.storageBytes);
        EXPECT_EQ(pool->header.elementSize, uint32_t(c.elementSize));
        EXPECT_EQ(pool->header.GetLimit(), 0u);
        EXPECT_EQ(pool->capacity, c.capacity);
        EXPECT_EQ(pool->spare[0] | pool->spare[1] | pool->spare[2], 0u);

        EXPECT_EQ(pool->templateWords.word0, 0xCDCDCDCDu); // left for the publisher
        EXPECT_EQ(pool->templateWords.elementSize, uint32_t(c.elementSize));
        EXPECT_EQ(pool->templateWords.elementCount, c.count);
        EXPECT_EQ(pool->templateWords.payloadSize, c.payloadSize);
        EXPECT_EQ(pool->templateWords.payloadStride, c.stride);
        EXPECT_EQ(pool->templateWords.payloadStorage, c.payloadSize != 0 ? payload : nullptr);
        EXPECT_EQ(pool->templateWords.zero, 0u);
        EXPECT_EQ(pool->templateWords.self, pool.get());

        EXPECT_EQ(pool->published, 0);
        EXPECT_EQ(pool->slotCount, 0u);
    }
}

TEST(BatchPoolTest, LinesStartOn128ByteBoundaries)
{
    auto pool = std::make_unique<BatchPool>();
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool.get());
    EXPECT_EQ(base % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&pool->header) - base, 128u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&pool->published) - base, 256u);
}
} // namespace
