/*
 * Runs stream pools on a test system whose clock, allocation failures and update passes the tests
 * control. Resets and destroys are requested under the system lock; Update then runs the command
 * and the poll, after which flags, pending count, timer clients and outstanding allocations are
 * compared. Evicted owners are collected in one list in the order they were told. The fixture
 * remembers each created pool by GUID, so that those still present at the end are destroyed before
 * the system is.
 */
#include "audio/core/stream_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"

namespace ko::audio::core
{
namespace
{
// Global because the eviction callback receives nothing but the owner word; SetUp empties it for
// each test.
std::vector<uintptr_t> g_evicted;
void NoteEviction(uintptr_t owner)
{
    g_evicted.push_back(owner);
}

// Takes exactly 100 bytes at a time and returns 0 while fewer are available.
uint32_t HundredByteChunks(const uint8_t*, uint32_t available, uint32_t, void*, uint32_t* out)
{
    if (available < 100)
        return 0;
    *out = 100;
    return 1;
}

struct PoolClientSearch
{
    const char* name;
    uint32_t found = 0;
};

uint32_t PoolClientsNamed(System* system, const char* name)
{
    PoolClientSearch find{name};
    // The lambda captures nothing, so it can be passed as a plain function; the name and the
    // counter travel through the context pointer. Names are compared by content, not by address.
    system->ForEachTimerClient(
        [](TimerClient* client, void* context) {
            auto* f = static_cast<PoolClientSearch*>(context);
            if (std::string(client->name) == f->name)
                ++f->found;
        },
        &find);
    return find.found;
}

class StreamPoolTest : public ko::core::filesystem::testing::DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        rig = std::make_unique<SystemRig>();
        ASSERT_NE(rig->system, nullptr);
        g_evicted.clear();
    }
    void TearDown() override
    {
        // A stored pointer may belong to a pool that is already freed, so it is merely compared
        // with what the list returns and used only when the two agree.
        for (const auto& [guid, p] : pools)
            if (FindPool(guid) == p)
                DestroyPool(p);
        rig.reset(); // the system's release waits for the pools
        DriveFixture::TearDown();
    }
    // The null allocator makes the pool take its memory from the system's, which is the one the
    // tests count and make fail. Failed creations are not remembered.
    StreamPool* Make(uint32_t guid, uint32_t slots, uint32_t bytes = 4096, uint32_t depth = 1)
    {
        StreamPool* p = StreamPool::CreateInstance(guid, slots, bytes, depth, rig->system, nullptr);
        if (p != nullptr)
            pools.emplace_back(guid, p);
        return p;
    }
    System* Sys() { return rig->system; }
    std::unique_ptr<SystemRig> rig;
    std::vector<std::pair<uint32_t, StreamPool*>> pools;
};

// Packs four characters with the first in the top byte, so \"SPCH\" gives 0x53504348. The array
// type demands four characters plus the terminator, which is why shorter names are padded with a
// space.
constexpr uint32_t PoolTag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

TEST_F(StreamPoolTest, OneAllocationHoldsTheSlotsAndTheirBuffersAndEachStreamTakesDepthPlusTwo)
{
    const size_t before = rig->allocator.RequestCount();
    StreamPool* pool = Make(PoolTag("SPCH"), 3, 1000, 2);
    ASSERT_NE(pool, nullptr);
    const auto requests = rig->allocator.Requests();
    // One request covers everything, so creating the three streams asks this allocator for nothing
    // more.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().tag, "StreamPool");
    EXPECT_EQ(requests.back().alignment, 16u);
    // Three buffers of 1000 bytes rounded to 1008, after the header and the slot table.
    EXPECT_GE(requests.back().size, 3u * 1008u + 3u * uint32_t(sizeof(StreamSlot)));
    EXPECT_EQ(pool->slotCount, 3);
    EXPECT_EQ(pool->guid, PoolTag("SPCH"));
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(SlotBuffer(pool, i)) % 16, 0u);
        EXPECT_EQ(pool->slots[i].inUse, 0);
        EXPECT_EQ(pool->slots[i].references, 0);
        ASSERT_NE(pool->slots[i].stream, nullptr);
        EXPECT_EQ(GetStreamOwner(pool->slots[i].stream), pool);
    }
    EXPECT_EQ(SlotBuffer(pool, 1) - SlotBuffer(pool, 0), 1008);
    EXPECT_GE(SlotBuffer(pool, 0), reinterpret_cast<uint8_t*>(pool->slots + 3));
    // Depth 2 + 2: the first read waits for ring space (nothing takes its chunks), three more
    // queue behind it, and the fifth finds no entry.
    static const std::string big(50000, 'b');
    uint32_t queued = 0;
    for (int i = 0; i < 6; ++i)
        queued += ReadMemory(pool->slots[0].stream, big.data(), uint32_t(big.size()), &HundredByteChunks, nullptr) != 0
                      ? 1
                      : 0;
    EXPECT_EQ(queued, 4u);
    // Cancels the waiting reads and hands finished chunks back, since a chunk still held would
    // keep the stream busy and the pool's release at teardown waiting.
    CancelPending(pool->slots[0].stream);
    while (AudioStreamChunk* c = TakeCompletedData(pool->slots[0].stream))
        ReleaseRequest(pool->slots[0].stream, c);

    EXPECT_EQ(FindPool(PoolTag("SPCH")), pool);
    StreamPool* sfx = Make(PoolTag("SFX "), 1);
    ASSERT_NE(sfx, nullptr);
    EXPECT_EQ(FindPool(PoolTag("SFX ")), sfx);
    EXPECT_EQ(FindPool(PoolTag("SPCH")), pool);
    EXPECT_EQ(FindPool(PoolTag("AMBI")), nullptr);
}

TEST_F(StreamPoolTest, FailedAllocationsLeaveNothing)
{
    const int64_t outstanding = rig->allocator.Outstanding();
    // The number of requests so far is the index of the next one, so the pool's own allocation
    // fails; -1 switches the failure off.
    rig->allocator.FailAt(int64_t(rig->allocator.RequestCount()));
    EXPECT_EQ(Make(PoolTag("SPCH"), 2), nullptr);
    rig->allocator.FailAt(-1);
    // Here the allocation succeeds and the stream does not, which takes the path that frees a
    // partly built pool.
    EXPECT_EQ(Make(PoolTag("SPCH"), 2, 32), nullptr) << "a buffer too small for a stream";
    EXPECT_EQ(Make(PoolTag("SPCH"), 0), nullptr);
    // One more than the 255 slots a pool can count.
    EXPECT_EQ(Make(PoolTag("SPCH"), 256), nullptr);
    EXPECT_EQ(rig->allocator.Outstanding(), outstanding);
    EXPECT_EQ(FindPool(PoolTag("SPCH")), nullptr);
}

TEST_F(StreamPoolTest, TheSameOwnerSharesItsSlotAndTheLastCloseFreesIt)
{
    StreamPool* pool = Make(PoolTag("SPCH"), 2);
    ASSERT_NE(pool, nullptr);
    // Times in these tests are exact in binary, so they can be compared for equality.
    Sys()->time = 3.5;
    StreamSlot* a = OpenSlot(pool, 20.0f, &NoteEviction, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->inUse, 1);
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(a->priority, 20.0f);
    EXPECT_EQ(a->owner, 7u);
    EXPECT_EQ(a->takenAt, 3.5);
    Sys()->time = 4.0;
    EXPECT_EQ(OpenSlot(pool, 90.0f, &NoteEviction, 7), a);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->priority, 20.0f) << "a second open keeps the first's priority";
    EXPECT_EQ(a->takenAt, 3.5);
    StreamSlot* b = OpenSlot(pool, 1.0f, nullptr, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    CloseSlot(a);
    // The first close takes the count from 2 to 1, which leaves the slot in use.
    EXPECT_EQ(a->inUse, 1);
    CloseSlot(a);
    EXPECT_EQ(a->inUse, 0);
    EXPECT_EQ(a->references, 0);
    CloseSlot(a); // once more does nothing
    EXPECT_EQ(a->references, 0);
    // Slot 0 is the free one again while b holds slot 1, and a new owner can have it at any
    // priority without an eviction.
    EXPECT_EQ(OpenSlot(pool, 5.0f, nullptr, 9), a);
    EXPECT_TRUE(g_evicted.empty());
}

TEST_F(StreamPoolTest, TheVictimIsTheLowestPriorityTakenEarliestAndOnlyWhenBelowBoth)
{
    StreamPool* pool = Make(PoolTag("SFX "), 3);
    ASSERT_NE(pool, nullptr);
    // The clock runs backwards on purpose: the first slot gets the latest time, so picking the
    // victim by slot order instead of by time would fail.
    Sys()->time = 1.0;
    StreamSlot* late = OpenSlot(pool, 10.0f, &NoteEviction, 1);
    Sys()->time = 0.5;
    StreamSlot* early = OpenSlot(pool, 10.0f, &NoteEviction, 2);
    // Taken earliest of the three but at priority 60, which shows that time decides only between
    // equal priorities.
    Sys()->time = 0.25;
    StreamSlot* high = OpenSlot(pool, 60.0f, &NoteEviction, 3);
    ASSERT_NE(late, nullptr);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(high, nullptr);
    Sys()->time = 2.0;
    EXPECT_EQ(OpenSlot(pool, 10.0f, &NoteEviction, 4), nullptr) << "an equal priority evicts nobody";
    EXPECT_EQ(OpenSlot(pool, 5.0f, &NoteEviction, 4), nullptr);
    EXPECT_TRUE(g_evicted.empty());
    // Both users at 10 are below 50; the one taken at 0.5 goes before the one taken at 1.0.
    StreamSlot* taken = OpenSlot(pool, 50.0f, &NoteEviction, 4);
    EXPECT_EQ(taken, early);
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{2}));
    EXPECT_EQ(taken->owner, 4u);
    EXPECT_EQ(taken->priority, 50.0f);
    // The evicted user's reference stays until it closes the slot.
    EXPECT_EQ(taken->references, 2);
    EXPECT_EQ(taken->takenAt, 2.0);
    // Next the 10.0 taken at 1.0.
    EXPECT_EQ(OpenSlot(pool, 55.0f, nullptr, 5), late);
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{2, 1}));
}

TEST_F(StreamPoolTest, AUserAtOneHundredIsNeverEvicted)
{
    StreamPool* pool = Make(PoolTag("AMBI"), 2);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(OpenSlot(pool, 100.0f, &NoteEviction, 1), nullptr);
    ASSERT_NE(OpenSlot(pool, 100.0f, &NoteEviction, 2), nullptr);
    // The request is higher than both users, yet they stay, because 100 is the limit from which
    // nobody is evicted.
    EXPECT_EQ(OpenSlot(pool, 200.0f, &NoteEviction, 3), nullptr);
    EXPECT_TRUE(g_evicted.empty());

    StreamPool* second = Make(PoolTag("AMB2"), 1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(OpenSlot(second, 99.5f, &NoteEviction, 1), nullptr);
    EXPECT_NE(OpenSlot(second, 200.0f, &NoteEviction, 3), nullptr) << "99.5 is below 100";
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{1}));
}

TEST_F(StreamPoolTest, AResetEvictsWaitsForIdleStreamsAndMakesThePoolUsableAgain)
{
    StreamPool* pool = Make(PoolTag("SPCH"), 2);
    ASSERT_NE(pool, nullptr);
    StreamSlot* a = OpenSlot(pool, 10.0f, &NoteEviction, 11);
    ASSERT_NE(OpenSlot(pool, 10.0f, &NoteEviction, 12), nullptr);
    // A chunk still held keeps slot a's stream busy.
    const std::string bytes(100, 'q');
    ASSERT_NE(ReadMemory(a->stream, bytes.data(), 100, nullptr, nullptr), 0u);
    AudioStreamChunk* held = nullptr;
    // The chunk may not be ready at once. The loop is bounded, so a read that never completes ends
    // in the assertion below and not in a hang.
    for (int i = 0; i < 10000 && held == nullptr; ++i)
    {
        held = TakeCompletedData(a->stream);
        if (held == nullptr)
            platform::SleepMs(1);
    }
    ASSERT_NE(held, nullptr);

    EXPECT_TRUE(IsPoolUsable(pool));
    Lock(Sys());
    ResetPool(pool);
    ResetPool(pool); // a second reset adds nothing
    // Read before the lock is released and before an update can consume the commands; the size of
    // one command proves that the second reset appended none.
    const uint32_t written = Sys()->commandBuffer.WriteOffset();
    Unlock(Sys());
    EXPECT_EQ(written, uint32_t(sizeof(WordCommand)));
    EXPECT_FALSE(IsPoolUsable(pool));
    // The pool's flags are tested before any priority, so even 500 gets no slot.
    EXPECT_EQ(OpenSlot(pool, 500.0f, nullptr, 13), nullptr);

    Sys()->Update();
    // Both users are told by the command itself, in slot order, although slot a's stream is still
    // busy.
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{11, 12}));
    EXPECT_EQ(pool->flags, StreamPool::kResetRequested | StreamPool::kReleaseInProgress);
    EXPECT_EQ(Sys()->pendingReleases, 1);
    EXPECT_EQ(pool->releaseClient.collection, 1);
    EXPECT_EQ(PoolClientsNamed(Sys(), "StreamPool Release"), 1u);
    Sys()->Update();
    Sys()->Update();
    EXPECT_EQ(Sys()->pendingReleases, 1) << "a held chunk keeps the stream busy";
    EXPECT_FALSE(IsPoolUsable(pool));

    // Handing the chunk back lets the stream become idle, and the next poll completes the reset.
    ReleaseRequest(a->stream, held);
    Sys()->Update();
    EXPECT_EQ(Sys()->pendingReleases, 0);
    EXPECT_EQ(pool->flags, 0);
    EXPECT_EQ(PoolClientsNamed(Sys(), "StreamPool Release"), 0u);
    EXPECT_EQ(pool->slots[0].inUse, 0);
    EXPECT_EQ(pool->slots[1].inUse, 0);
    EXPECT_TRUE(IsPoolUsable(pool));
    // Priority 1 is enough, since the reset emptied both slots.
    EXPECT_NE(OpenSlot(pool, 1.0f, nullptr, 14), nullptr);
    EXPECT_EQ(FindPool(PoolTag("SPCH")), pool);
    EXPECT_EQ(g_evicted.size(), 2u);
}

TEST_F(StreamPoolTest, ADestroyUnlinksAndFreesThePoolOnceIdle)
{
    const int64_t outstanding = rig->allocator.Outstanding();
    // New pools go in front, so the list reads THRE, TWO, ONE and the pool destroyed first has a
    // neighbour on either side. The later two cover the ends of the list.
    StreamPool* first = Make(PoolTag("ONE "), 1);
    StreamPool* pool = Make(PoolTag("TWO "), 2);
    StreamPool* last = Make(PoolTag("THRE"), 1);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(OpenSlot(pool, 10.0f, &NoteEviction, 21), nullptr);
    Lock(Sys());
    DestroyPool(pool);
    Unlock(Sys());
    EXPECT_FALSE(IsPoolUsable(pool));
    EXPECT_EQ(FindPool(PoolTag("TWO ")), pool) << "gone only after the poll";
    Sys()->Update(); // the command, then the poll in the same update
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{21}));
    EXPECT_EQ(FindPool(PoolTag("TWO ")), nullptr);
    EXPECT_EQ(FindPool(PoolTag("ONE ")), first);
    EXPECT_EQ(FindPool(PoolTag("THRE")), last);
    EXPECT_EQ(Sys()->pendingReleases, 0);
    EXPECT_EQ(PoolClientsNamed(Sys(), "StreamPool Release"), 0u);
    // Two destroys in one locked section put two commands into the same pass, each with its own
    // poll.
    Lock(Sys());
    DestroyPool(first);
    DestroyPool(last);
    Unlock(Sys());
    Sys()->Update();
    EXPECT_EQ(FindPool(PoolTag("ONE ")), nullptr);
    EXPECT_EQ(FindPool(PoolTag("THRE")), nullptr);
    EXPECT_EQ(rig->allocator.Outstanding(), outstanding + 1) << "only the timer collection's nodes stay";
}

TEST_F(StreamPoolTest, AReleaseWhosePollCannotRegisterTriesAgainWithoutRaisingThePendingCount)
{
    StreamPool* pool = Make(PoolTag("SPCH"), 1);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(OpenSlot(pool, 10.0f, &NoteEviction, 31), nullptr);
    Lock(Sys());
    ResetPool(pool);
    Unlock(Sys());
    // Collection 1 has never grown: its first growth fails.
    rig->allocator.FailAt(int64_t(rig->allocator.RequestCount()));
    Sys()->Update();
    // Switched off before the next update so that the second attempt can register its poll.
    rig->allocator.FailAt(-1);
    EXPECT_EQ(Sys()->pendingReleases, 0);
    EXPECT_EQ(pool->flags & StreamPool::kReleaseInProgress, 0);
    EXPECT_FALSE(IsPoolUsable(pool));
    // The update ran the command, could not register the poll and then appended the command once
    // more, so one record waits for the next pass.
    EXPECT_EQ(Sys()->commandBuffer.WriteOffset(), uint32_t(sizeof(WordCommand))) << "appended again";
    // The callback is cleared when the user is told, so the repeated command finds nobody left to
    // tell.
    EXPECT_EQ(g_evicted, (std::vector<uintptr_t>{31}));
    Sys()->Update();
    EXPECT_TRUE(IsPoolUsable(pool)) << "registered, idle, reset";
    EXPECT_EQ(Sys()->pendingReleases, 0);
    EXPECT_EQ(g_evicted.size(), 1u) << "the slot was already given up";
}
} // namespace
} // namespace ko::audio::core
