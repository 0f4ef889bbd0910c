/*
 * Checks the claims of GeometryBuffers against the test device's record of its locks: offset,
 * size, flags and counts. The cases walk one cursor through grants and refusals, compare the two
 * kinds of reset, and let two threads claim at once. Some set the cursor directly to reach an edge
 * without making the claims before it.
 */
#include "render/resources/geometry_buffers.h"

#include <cstring>
#include <thread>
#include <vector>

#include "render/device/device_constants.h"
#include "render/packets/draw_test_support.h"

namespace geometry_buffers_test
{
// Spelled out as numbers, so a change to the flag combinations used by the claims fails here.
constexpr uint32_t kDiscard = 0x2800;     // discard, no system lock
constexpr uint32_t kNoOverwrite = 0x1800; // no-overwrite, no system lock

class GeometryLockTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // The pair goes first, while the arena that owns its memory and the base fixture are still
        // up. A null pair, when Make never ran or failed, is accepted.
        DestroyGeometryBuffers(pair, &arena);
        DeviceTest::TearDown();
    }
    void Make(uint32_t vertexBytes, uint32_t indexBytes)
    {
        pair = CreateGeometryBuffers(vertexBytes, indexBytes, &arena);
        // A failed ASSERT leaves Make alone and not the test that called it.
        ASSERT_NE(pair, nullptr);
    }
    platform::GraphicsBuffer& Vertices() const { return *pair->vertexBuffer->buffer.Get(); }
    platform::GraphicsBuffer& Indexes() const { return *pair->indexBuffer->buffer.Get(); }

    LowArena arena;
    GeometryBuffers* pair = nullptr;
};

// One vertex claim after another on a fresh pair of 1,024 bytes; each row gives what the claim
// answers and what the device was asked to lock.
TEST_F(GeometryLockTest, VertexClaimsAsOneTable)
{
    struct Claim
    {
        const char* what;
        uint32_t cursorBefore; // set when not kKeep
        uint32_t size, alignment;
        bool granted;
        uint32_t offset, cursorAfter, lockFlags;
    };
    // Rows with kKeep go on from the cursor the row before left behind, so the order of the table
    // matters.
    constexpr uint32_t kKeep = 0xFFFFFFFFu;
    // In the second row the cursor is 227: (227 + 127) / 128 = 2, so the write goes to 256. The
    // claim reserves 8 + 127 = 135 and leaves the cursor at 362.
    const Claim claims[] = {
        {"100 at 128 from 0 reserves 227 and discards", kKeep, 100, 128, true, 0, 227, kDiscard},
        {"the next writes at 256", kKeep, 8, 128, true, 256, 227 + 135, kNoOverwrite},
        {"alignment 44 at 176 stays at 176", 176, 10, 44, true, 176, 176 + 53, kNoOverwrite},
        {"alignment 44 at 177 goes to 220", 177, 10, 44, true, 220, 177 + 53, kNoOverwrite},
        {"a claim ending on the capacity", 1000, 24, 1, true, 1000, 1024, kNoOverwrite},
        {"one byte more fails", 1000, 25, 1, false, 1000, 1025, 0},
        {"and so does every later claim", kKeep, 1, 1, false, 1025, 1026, 0},
        {"a reserve past the capacity fails though its bytes would fit", 896, 100, 128, false, 896, 896 + 227,
         0},
        {"alignment 0 counts as 1", 5, 7, 0, true, 5, 12, kNoOverwrite},
    };
    Make(1024, 64);
    for (const Claim& c : claims)
    {
        if (c.cursorBefore != kKeep)
            pair->vertexCursor = c.cursorBefore;
        const uint32_t locksBefore = Vertices().LockCount();
        // Arbitrary starting values that no row expects, so an out value left unwritten would
        // show.
        uint32_t size = 0xAAAA, offset = 0xBBBB;
        void* p = pair->LockVertices(c.size, &size, &offset, c.alignment);
        EXPECT_EQ(p != nullptr, c.granted) << c.what;
        EXPECT_EQ(size, c.size) << c.what << ": the out values are written either way";
        EXPECT_EQ(offset, c.offset) << c.what;
        // A refused claim moves the cursor as well: 25 bytes from 1,000 leave it at 1,025, which
        // is what makes the next row fail.
        EXPECT_EQ(pair->vertexCursor.load(), c.cursorAfter) << c.what;
        if (!c.granted)
        {
            EXPECT_EQ(Vertices().LockCount(), locksBefore) << c.what << ": nothing is locked";
            continue;
        }
        const auto& lock = Vertices().RecentLock(0);
        EXPECT_EQ(lock.offset, c.offset) << c.what;
        EXPECT_EQ(lock.size, c.size) << c.what << ": only the bytes to be written are locked";
        EXPECT_EQ(lock.flags, c.lockFlags) << c.what;
        pair->UnlockVertices();
    }
}

TEST_F(GeometryLockTest, AClaimThatFitsIsNotRefusedForTheAlignmentBehindIt)
{
    // From a cursor of 1, 1,000 bytes at alignment 128 reserve 1,127 bytes and end exactly on the
    // capacity; they are written at 128. Locking the whole reserve from there would run 127 bytes
    // past the buffer, and the device would refuse a claim that fits.
    Make(1 + 1127, 64);
    pair->vertexCursor = 1;
    uint32_t size = 0, offset = 0;
    void* p = pair->LockVertices(1000, &size, &offset, 128);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(offset, 128u);
    std::memset(p, 0x5A, 1000);
    pair->UnlockVertices();
    // Byte 1,127 is the last of the claim and also the last of the buffer.
    EXPECT_EQ(Vertices().Data()[128 + 999], 0x5A);
}

TEST_F(GeometryLockTest, IndexClaimsAndTheResetDiscard)
{
    Make(256, 1536);
    ASSERT_EQ(pair->indexCapacity, 768u);
    uint32_t first = 99;
    void* p = pair->LockIndexes(768, &first);
    ASSERT_NE(p, nullptr) << "768 indexes on a fresh pair of 768";
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(Indexes().RecentLock(0).flags, kDiscard);
    // The device is asked in bytes: 768 entries x 2.
    EXPECT_EQ(Indexes().RecentLock(0).size, 1536u);
    pair->UnlockIndexes();
    // The buffer is full, so a single index is refused, and the cursor stays past the end until
    // the reset below.
    EXPECT_EQ(pair->LockIndexes(1, &first), nullptr);
    EXPECT_EQ(first, 768u) << "the first index is written for a refused claim too";

    // Reset: the first claim discards again, the next does not overwrite.
    pair->Reset();
    ASSERT_NE(pair->LockIndexes(6, &first), nullptr);
    EXPECT_EQ(Indexes().RecentLock(0).flags, kDiscard);
    pair->UnlockIndexes();
    ASSERT_NE(pair->LockIndexes(6, &first), nullptr);
    EXPECT_EQ(first, 6u);
    // Entry 6 starts at byte 12.
    EXPECT_EQ(Indexes().RecentLock(0).offset, 12u);
    EXPECT_EQ(Indexes().RecentLock(0).flags, kNoOverwrite);
    pair->UnlockIndexes();

    // A pair whose frame reset discarded already never discards in a claim.
    ResetGeometryBuffers(pair);
    EXPECT_EQ(Vertices().UnlockCount(), Vertices().LockCount()) << "the reset's discard is unlocked";
    EXPECT_EQ(Indexes().UnlockCount(), Indexes().LockCount());
    ASSERT_NE(pair->LockIndexes(6, &first), nullptr);
    // The claim starts at 0, which would normally discard. The no-overwrite flag below therefore
    // comes from discardedAtReset alone.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(Indexes().RecentLock(0).flags, kNoOverwrite);
    pair->UnlockIndexes();
    uint32_t size = 0, offset = 0;
    ASSERT_NE(pair->LockVertices(16, &size, &offset, 16), nullptr);
    EXPECT_EQ(Vertices().RecentLock(0).flags, kNoOverwrite);
    pair->UnlockVertices();
    // A plain reset after it brings the claim's discard back.
    pair->Reset();
    // Reset cleared discardedAtReset, so a claim from cursor 0 discards once more.
    ASSERT_NE(pair->LockVertices(16, &size, &offset, 16), nullptr);
    EXPECT_EQ(Vertices().RecentLock(0).flags, kDiscard);
    pair->UnlockVertices();
}

TEST_F(GeometryLockTest, ConcurrentClaimsGetDisjointSpans)
{
    constexpr uint32_t kPerThread = 300, kBytes = 20;
    // Each claim reserves 20 + 3 = 23 bytes, so the 600 claims need exactly the 13,800 bytes made
    // here, and none is refused whatever the order of the threads.
    Make(2 * kPerThread * (kBytes + 3), 64);
    std::vector<uint32_t> offsets[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(
            [&, t]
            {
                for (uint32_t i = 0; i < kPerThread; ++i)
                {
                    uint32_t size = 0, offset = 0;
                    auto* p = static_cast<uint8_t*>(pair->LockVertices(kBytes, &size, &offset, 4));
                    // Ends this thread early. The size checks after the join turn that into a test
                    // failure.
                    if (p == nullptr)
                        return;
                    std::memset(p, 1 + t, kBytes);
                    pair->UnlockVertices();
                    // Each thread appends to its own vector, so the lists need no lock. They are
                    // read after both threads have been joined.
                    offsets[t].push_back(offset);
                }
            });
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(offsets[0].size(), kPerThread);
    ASSERT_EQ(offsets[1].size(), kPerThread);
    // The threads fill with different values, 1 and 2, so if spans of the two overlapped, one of
    // them would find the other's byte in its own.
    for (int t = 0; t < 2; ++t)
        for (uint32_t offset : offsets[t])
            for (uint32_t b = 0; b < kBytes; ++b)
                ASSERT_EQ(Vertices().Data()[offset + b], 1 + t) << "a span was written twice";
}
} // namespace geometry_buffers_test
