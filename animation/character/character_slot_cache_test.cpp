/*
 * Drives the slot cache against a fake streamer that only writes down each call it gets. The tests
 * play the streamer's other half themselves by calling OnSlotLoaded and OnSlotUnloaded, so they
 * decide when a load finishes and with which id. They then compare the call log, the slot flags
 * and the public bookkeeping fields. The log is shared by the whole file, so the fixture clears it
 * before each of its tests.
 */
#include "animation/character/character_slot_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/character/character_links.h"

namespace
{
struct StreamerCall
{
    char what; // i initialise, a add, r remove, u update, x release
    uint64_t id;
    int32_t slot;
    // Holds the load flags for 'i' and the request kind for 'a'; the other calls leave it 0.
    uint32_t word;
};
// Global because the recording lambdas capture nothing and so have no other place to write.
std::vector<StreamerCall> gCalls;

CharacterStreamerLinks RecordingLinks()
{
    CharacterStreamerLinks links;
    links.initialise = [](CharacterSlotCache*, int32_t slots, uint8_t flags)
    { gCalls.push_back({'i', 0, slots, flags}); };
    links.addRequest = [](CharacterSlotCache*, uint64_t id, uint8_t kind, int32_t slot)
    { gCalls.push_back({'a', id, slot, kind}); };
    links.removeRequest = [](CharacterSlotCache*, uint64_t id, int32_t slot)
    { gCalls.push_back({'r', id, slot, 0}); };
    links.update = [](CharacterSlotCache*) { gCalls.push_back({'u', 0, 0, 0}); };
    links.release = [](CharacterSlotCache*) { gCalls.push_back({'x', 0, 0, 0}); };
    return links;
}

// Offset is three times the word, so a test can tell from the offset which handle a slot was
// given.
DovResource::THandle Handle(uintptr_t word)
{
    DovResource::THandle h;
    h.entry.SetRaw(uint32_t(word));
    h.offset = uint32_t(word) * 3;
    return h;
}

class SlotCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before Setup, so the initialise call is entry 0 of every fixture test's log.
        gCalls.clear();
        links = RecordingLinks();
        cache.Setup(&links);
    }
    std::vector<StreamerCall> Adds() const
    {
        std::vector<StreamerCall> out;
        for (const StreamerCall& c : gCalls)
            if (c.what == 'a')
                out.push_back(c);
        return out;
    }
    // Asks the way a caller would: first free slot, priority 0. With no free slot the id is
    // silently dropped.
    void Request(uint64_t id)
    {
        const int32_t slot = cache.FindFreeSlot();
        if (slot >= 0)
            cache.SetPending(slot, id, 0);
    }

    // The cache keeps a pointer to these links, so they have to live as long as it uses them.
    CharacterStreamerLinks links;
    CharacterSlotCache cache;
};
} // namespace

TEST_F(SlotCacheTest, SetupClearsEverythingAndStartsTheStreamerWithThreeSlotsAndFlags20)
{
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].what, 'i');
    EXPECT_EQ(gCalls[0].slot, 3);
    EXPECT_EQ(gCalls[0].word, 20u);
    for (int32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(cache.SlotFlags(s), 0);
        EXPECT_TRUE(cache.SlotHandle(s).IsNull());
        EXPECT_EQ(cache.pendingId[s], 0u);
        EXPECT_EQ(cache.priority[s], -1);
    }
    EXPECT_EQ(cache.idleTimer, 0.0f);
    EXPECT_EQ(cache.FindFreeSlot(), 0);
    EXPECT_EQ(cache.FindSlot(0), -1);
}

TEST_F(SlotCacheTest, ThreeRequestsLoadInSlotOrderEachAfterThePreviousIsReady)
{
    const uint64_t ids[3] = {117042, 283195, 283199};
    for (uint64_t id : ids)
        Request(id);
    EXPECT_EQ(cache.FindSlot(283195), 1);
    // A fourth distinct request finds no free slot.
    EXPECT_EQ(cache.FindFreeSlot(), -1);
    // FindFreeSlot gives -1, so Request never reaches SetPending and 999 appears in no slot.
    Request(999);
    EXPECT_EQ(cache.FindSlot(999), -1);

    for (int32_t s = 0; s < 3; ++s)
    {
        cache.Advance(0.1f);
        ASSERT_EQ(Adds().size(), size_t(s + 1));
        EXPECT_EQ(Adds()[s].id, ids[s]);
        EXPECT_EQ(Adds()[s].slot, s);
        EXPECT_EQ(Adds()[s].word, 0u);
        // Requested (1) plus issued (2); the ready bit (4) joins only after OnSlotLoaded.
        EXPECT_EQ(cache.SlotFlags(s), 3);
        EXPECT_EQ(cache.priority[s], -1);
        EXPECT_EQ(cache.pendingId[s], 0u);
        EXPECT_EQ(cache.idleTimer, 0.0f);
        // Nothing else starts while this load is in flight.
        cache.Advance(5.0f);
        // Five seconds is past the idle limit too, so it is the unfinished load that blocks both
        // passes here.
        EXPECT_EQ(Adds().size(), size_t(s + 1));
        cache.OnSlotLoaded(s, Handle(0x100 + s), ids[s]);
        EXPECT_EQ(cache.SlotFlags(s), 7);
        EXPECT_EQ(cache.SlotHandle(s).offset, uint32_t(0x100 + s) * 3);
        EXPECT_EQ(cache.FindSlot(ids[s]), s);
    }
    cache.Advance(5.0f);
    EXPECT_EQ(Adds().size(), 3u);
}

TEST_F(SlotCacheTest, PendingTheCurrentIdChangesNothingAndAStaleLoadIsNotReady)
{
    Request(117042);
    // Zero seconds is enough, since an id with priority 0 or more does not wait for the idle
    // clock.
    cache.Advance(0.0f);
    cache.OnSlotLoaded(0, Handle(7), 5555); // another id: the streamer's records only
    EXPECT_EQ(cache.SlotFlags(0), 3);
    EXPECT_TRUE(cache.SlotHandle(0).IsNull());
    EXPECT_EQ(cache.loadedId[0], 5555u);
    cache.OnSlotLoaded(0, Handle(8), 117042);
    EXPECT_EQ(cache.SlotFlags(0), 7);

    // The slot already has this id as its current one, so SetPending leaves both the waiting id
    // and the priority alone.
    cache.SetPending(0, 117042, 0);
    EXPECT_EQ(cache.pendingId[0], 0u);
    EXPECT_EQ(cache.priority[0], -1);
    // Takes the clock past the idle limit to show that the idle pass finds nothing waiting either.
    cache.Advance(3.0f);
    EXPECT_EQ(Adds().size(), 1u);
    EXPECT_EQ(cache.SlotFlags(0), 7);
}

TEST_F(SlotCacheTest, AnotherIdInAnIssuedSlotCancelsTheOldRequestAndAHeldBundleIsReadyAtOnce)
{
    Request(117042);
    cache.Advance(0.0f);
    cache.OnSlotLoaded(0, Handle(8), 117042);
    // Slot 0 is ready and issued, so it may be replaced: LoadIntoSlot first removes 117042, then
    // adds 283195.
    cache.SetPending(0, 283195, 1);
    cache.Advance(0.0f);
    ASSERT_EQ(gCalls.size(), 6u); // i, u, a, u, r, a
    EXPECT_EQ(gCalls[4].what, 'r');
    EXPECT_EQ(gCalls[4].id, 117042u);
    EXPECT_EQ(gCalls[4].slot, 0);
    EXPECT_EQ(gCalls[5].what, 'a');
    EXPECT_EQ(gCalls[5].id, 283195u);
    // The old bundle is still the streamer's loaded one: the new id is not ready.
    EXPECT_EQ(cache.SlotFlags(0), 3);
    EXPECT_EQ(cache.CurrentId(0), 283195u);

    // Back to the id the slot still holds loaded, with its handle: flags 5, then issued, 7.
    cache.OnSlotLoaded(0, Handle(9), 283195);
    // Called directly, not through ServiceSlots, so the issued bit stays clear: requested 1 plus
    // ready 4 gives 5.
    cache.LoadIntoSlot(0, 283195);
    EXPECT_EQ(cache.SlotFlags(0), 5);
    cache.OnSlotUnloaded(0);
    EXPECT_EQ(cache.SlotFlags(0), 1);
    // The unload cleared the loaded id and the handle, so the same id no longer counts as held and
    // the slot is merely requested.
    cache.LoadIntoSlot(0, 283195);
    EXPECT_EQ(cache.SlotFlags(0), 1);
}

TEST_F(SlotCacheTest, AnUnloadedSlotIsNoLongerReadyAndHasNoHandle)
{
    Request(117042);
    cache.Advance(0.0f);
    cache.OnSlotLoaded(0, Handle(8), 117042);
    cache.OnSlotUnloaded(0);
    // Unloading takes away ready alone: 7 becomes 3, and the request itself stands, as
    // requestedMask shows below.
    EXPECT_EQ(cache.SlotFlags(0), 3);
    EXPECT_TRUE(cache.SlotHandle(0).IsNull());
    EXPECT_EQ(cache.loadedMask, 0u);
    EXPECT_EQ(cache.loadedId[0], 0u);
    EXPECT_EQ(cache.requestedMask, 1u);
}

TEST_F(SlotCacheTest, WithoutPrioritiesSlotsAreServedFromTheTopOnceIdleForTwoSeconds)
{
    // Priority -1 keeps both ids out of the priority pass, leaving them to the idle pass.
    cache.SetPending(0, 11, -1);
    cache.SetPending(1, 22, -1);
    cache.Advance(1.0f);
    cache.Advance(1.0f);
    EXPECT_TRUE(Adds().empty()); // 2.0 s is not more than 2.0 s
    // The clock now reads about 2.01 s, and the idle pass searches from slot 2 down, so it meets
    // slot 1 first.
    cache.Advance(0.01f);
    ASSERT_EQ(Adds().size(), 1u);
    EXPECT_EQ(Adds()[0].id, 22u);
    EXPECT_EQ(Adds()[0].slot, 1);
    EXPECT_EQ(cache.SlotFlags(1), 3);
    cache.OnSlotLoaded(1, Handle(1), 22);
    // The first load zeroed the clock, so slot 0 needs its own wait of more than two seconds.
    cache.Advance(2.5f);
    ASSERT_EQ(Adds().size(), 2u);
    EXPECT_EQ(Adds()[1].slot, 0);
}

TEST_F(SlotCacheTest, TheLowestPriorityWinsAndTiesGoToTheLowerSlot)
{
    // Expected order is 1, 2, 0: the tie at 2 goes to the lower slot, and 4 comes last.
    cache.SetPending(0, 11, 4);
    cache.SetPending(1, 22, 2);
    cache.SetPending(2, 33, 2);
    cache.Advance(0.0f);
    ASSERT_EQ(Adds().size(), 1u);
    EXPECT_EQ(Adds()[0].slot, 1);
    // Each load has to be reported finished before the next Advance can start another.
    cache.OnSlotLoaded(1, Handle(1), 22);
    cache.Advance(0.0f);
    EXPECT_EQ(Adds()[1].slot, 2);
    cache.OnSlotLoaded(2, Handle(1), 33);
    cache.Advance(0.0f);
    EXPECT_EQ(Adds()[2].slot, 0);
}

TEST(CharacterSlotCacheNames, BundleNameAndResourceId)
{
    char name[CharacterSlotCache::kNameBytes];
    // The low half is the id itself, and the tag sets the top byte to 1.
    EXPECT_EQ(CharacterSlotCache::BundleName(117042, name), 0x0100000000000000ull + 117042);
    EXPECT_STREQ(name, "Characters\\CHR_117042_GR.BNDL");
    // The high word 5 survives beside the tag, and the low word 0xFFFFFFFE prints as the signed
    // number -2.
    EXPECT_EQ(CharacterSlotCache::BundleName(0x00000005FFFFFFFEull, name), 0x01000005FFFFFFFEull);
    EXPECT_STREQ(name, "Characters\\CHR_-2_GR.BNDL");
}

TEST(CharacterSlotCacheRelease, ReleaseDropsMasksLinkAndHandles)
{
    CharacterSlotCache cache;
    cache.Setup(nullptr);
    cache.SetPending(0, 5, 0);
    cache.Advance(0.0f); // no links: nothing is asked, the books still move
    // With no streamer attached, the callback still matches the requested id and completes the
    // slot.
    cache.OnSlotLoaded(0, Handle(3), 5);
    EXPECT_EQ(cache.SlotFlags(0), 7);
    cache.Release();
    EXPECT_EQ(cache.requestedMask, 0u);
    EXPECT_EQ(cache.loadedMask, 0u);
    EXPECT_EQ(cache.streamer, nullptr);
    EXPECT_TRUE(cache.SlotHandle(0).IsNull());
}

// Released, the cache lets the streamer give its requests back, once, and not again after.
TEST(CharacterSlotCacheRelease, ReleaseGivesTheStreamersRequestsBack)
{
    CharacterStreamerLinks links = RecordingLinks();
    CharacterSlotCache cache;
    cache.Setup(&links);
    cache.SetPending(0, 5, 0);
    // Drops the initialise entry, so the log holds only what Release causes.
    gCalls.clear();
    cache.Release();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].what, 'x');
    cache.Release();
    EXPECT_EQ(gCalls.size(), 1u) << "the link is let go with the first release";
    gCalls.clear();
}
