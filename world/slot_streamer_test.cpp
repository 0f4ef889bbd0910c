/*
 * Drives the slot ring and the streamer without a running loader. TestStreamer supplies its own
 * arrays, takes the first candidate offered and logs the owner callbacks, while the tests write
 * the answers straight into the request states and completion records. Each Update is one step, so
 * the number and order of the calls is part of what is checked. Tests that submit lists create a
 * StreamerRig before the streamer.
 */
#include "world/slot_streamer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"

namespace
{
// A manager that is never run: its request arena holds the lists' entries, and the tests answer
// the requests themselves by writing their states and status words.
class StreamerRig
{
public:
    // A failed start is reported as a test failure, but the test body still runs on.
    StreamerRig() { EXPECT_TRUE(rig.Start()); }
    loader_test::ManagerRig rig;
};

struct TestStreamer : SlotStreamer
{
    static constexpr int32_t kCount = 4;

    TestStreamer()
    {
        // The arrays are members of this class, so they already exist when the constructor body
        // hands them to the base. The first kind word is 1.
        Initialise(requestArray, scratchArray, slotArray, pendingArray, batchArray, kCount, 1, 1);
    }

    void GetBundleName(uint64_t* resourceIdOut, uint64_t id, char name[kNameBytes], int32_t* kindIndexOut,
                       uint32_t a, uint32_t b) override
    {
        std::snprintf(name, kNameBytes, "B%llu_%u_%u.BNDL", static_cast<unsigned long long>(id), a, b);
        *resourceIdOut = id + 1000;
        *kindIndexOut = 0;
    }
    // Taking candidate 0 makes loads follow the order of the request array and unloads the order
    // of the slots, which the expected logs rely on.
    int32_t ChooseLoad(const SlotStreamEntry*, int32_t count) override { return count > 0 ? 0 : -1; }
    int32_t ChooseUnload(const SlotStreamEntry*, int32_t count) override { return count > 0 ? 0 : -1; }
    void OnLoadStarted(int32_t slot) override { log.push_back("start" + std::to_string(slot)); }
    void OnUnloadStarted(int32_t slot) override { log.push_back("unloadstart" + std::to_string(slot)); }
    void OnLoaded(const SlotCompletion*, int32_t slot, uint64_t id) override
    {
        log.push_back("loaded" + std::to_string(slot) + ":" + std::to_string(id));
    }
    void OnUnloaded(int32_t slot, uint64_t id) override
    {
        log.push_back("unloaded" + std::to_string(slot) + ":" + std::to_string(id));
    }
    void OnLoadCancelled(int32_t slot, uint64_t id) override
    {
        log.push_back("cancelled" + std::to_string(slot) + ":" + std::to_string(id));
    }
    bool CanUnload(int32_t slot) override
    {
        // Refuses one chosen slot a set number of times and then lets it go, so a test can count
        // the repeated passes.
        if (refuse == slot && refusals > 0)
        {
            --refusals;
            return false;
        }
        return true;
    }

    // The loader's answer to the batch in flight.
    void AnswerLoad(bool ok)
    {
        loadRequest.state = BundleResourceRequest::StateComplete;
        // Both records are written even when the batch has one bundle; the streamer ignores the
        // second while secondarySlot is -1.
        completion[0].status = completion[1].status = ok ? LoadStatusDone : LoadStatusFailed;
    }
    void AnswerUnload(int32_t listState) { unloadList.state = listState; }
    std::string Log() const
    {
        // Every entry is followed by a space, so the expected strings end in one too.
        std::string all;
        for (const std::string& s : log)
            all += s + " ";
        return all;
    }

    SlotStreamEntry requestArray[kCount];
    SlotStreamEntry scratchArray[kCount];
    SlotStreamEntry slotArray[kCount];
    int32_t pendingArray[kCount];
    int32_t batchArray[kCount];
    std::vector<std::string> log;
    int32_t refuse = -1;
    int32_t refusals = 0;
};

// The bundle names of a submitted load list, in order.
std::vector<std::string> LoadNames(const BundleLoadList& list)
{
    std::vector<std::string> names;
    for (const BundleLoadEntry* e = list.head; e != nullptr; e = e->next)
        names.push_back(e->name);
    return names;
}
} // namespace

TEST(SlotRing, PushPopAndDropOldestWhenFull)
{
    int32_t storage[3];
    SlotRing ring;
    ring.Init(storage, 3);
    int32_t v = 0;
    EXPECT_FALSE(ring.Pop(&v));
    // Pushing 1 to 4 into three places leaves the array as 4, 2, 3 with start at 1, so the oldest
    // entry is 2.
    for (int32_t i = 1; i <= 4; ++i)
        ring.Push(i);
    EXPECT_EQ(ring.Size(), 3);
    EXPECT_EQ(ring.At(0), 2);
    ASSERT_TRUE(ring.Pop(&v));
    EXPECT_EQ(v, 2);
    // The pop made room, so nothing is dropped. 5 lands in array[1] and the reads wrap round:
    // array[2], array[0], array[1].
    ring.Push(5);
    std::vector<int32_t> rest;
    while (ring.Pop(&v))
        rest.push_back(v);
    EXPECT_EQ(rest, (std::vector<int32_t>{3, 4, 5}));
}

TEST(SlotStreamer, RequestsAreKeptOncePerTripleAndDroppedWhenFull)
{
    TestStreamer s;
    EXPECT_TRUE(s.AddRequest(7, 1, 2, 3));
    // The same triple again takes no second entry; otherwise the four entries would be used up
    // before id 9.
    EXPECT_TRUE(s.AddRequest(7, 1, 2, 3));
    EXPECT_EQ(s.FindRequest(7, 2, 3), 0);
    EXPECT_EQ(s.FindRequest(7, 2, 4), -1);
    s.AddRequest(7, 1, 2, 4);
    s.AddRequest(8, 1, 0, 0);
    s.AddRequest(9, 1, 0, 0);
    EXPECT_TRUE(s.AddRequest(10, 1, 0, 0)); // no room: dropped, still reported as success
    EXPECT_EQ(s.FindRequestById(10), -1);
    s.RemoveRequest(7, 2, 4);
    EXPECT_EQ(s.requests[1].id, 0u);
    // Removing a request clears its id and leaves the rest, so the old kind is still readable.
    EXPECT_EQ(s.requests[1].kind, 1);
    s.RemoveRequestById(9);
    EXPECT_EQ(s.FindRequestById(9), -1);
    s.ClearRequests();
    for (const SlotStreamEntry& r : s.requestArray)
        EXPECT_EQ(r.id, 0u);
}

TEST(SlotStreamer, FirstBatchLoadsTwoTogetherThenOneAtATime)
{
    StreamerRig rig;
    TestStreamer s;
    s.AddRequest(1, 0, 0, 0);
    s.AddRequest(2, 6, 0, 0);
    s.AddRequest(3, 0, 0, 0);
    EXPECT_EQ(s.GetRequestStatus(1), 2);
    // The return value is the new state, 1 for loading. Two of the three requests were claimed,
    // and the third waits although slots are free.
    EXPECT_EQ(s.Update(), 1);
    EXPECT_EQ(s.Log(), "start0 start1 ");
    EXPECT_EQ(s.slots[1].id, 2u);
    EXPECT_EQ(s.slots[1].kind, 6u) << "a slot carries its request's kind";
    EXPECT_EQ(s.GetRequestStatus(1), 3);

    EXPECT_EQ(s.Update(), 0); // step 0 submits both
    EXPECT_EQ(LoadNames(s.loadRequest.loadList), (std::vector<std::string>{"B1_0_0.BNDL", "B2_0_0.BNDL"}));
    EXPECT_EQ(s.primarySlot, 0);
    EXPECT_EQ(s.secondarySlot, 1);
    s.loadRequest.state = BundleResourceRequest::StateWaiting;
    // A pending request leaves the step and the slots as they were, so Update can be called while
    // waiting.
    EXPECT_EQ(s.Update(), 0); // still waiting
    EXPECT_EQ(s.slots[0].slotState, 1u);
    s.AnswerLoad(true);
    // Step 1 settles both slots in one call: the owner hears of each, then the slot becomes
    // loaded.
    EXPECT_EQ(s.Update(), 0);
    EXPECT_EQ(s.slots[0].slotState, 3u);
    EXPECT_EQ(s.slots[1].slotState, 3u);

    // Step 2: the secondary leaves the ring and the third request goes alone.
    EXPECT_EQ(s.Update(), 0);
    EXPECT_EQ(LoadNames(s.loadRequest.loadList), (std::vector<std::string>{"B3_0_0.BNDL"}));
    EXPECT_EQ(s.secondarySlot, -1);
    s.AnswerLoad(true);
    EXPECT_EQ(s.Update(), 0);
    EXPECT_EQ(s.Update(), 0); // pops the third; nothing left to pick
    EXPECT_EQ(s.Update(), 1); // ring empty: loading finished
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.Log(), "start0 start1 loaded0:1 loaded1:2 start2 loaded2:3 ");
    EXPECT_TRUE(s.AreAllRequestsLoaded());
    EXPECT_EQ(s.GetRequestStatus(3), 4);

    // Everything loaded: choosing stays in state 0.
    EXPECT_EQ(s.Update(), 0);
    EXPECT_EQ(s.state, 0);
}

TEST(SlotStreamer, ExtraResourcesAndKindWordsTravelWithTheBundle)
{
    StreamerRig rig;
    struct Extra : TestStreamer
    {
        // Only k = 2 has an extra resource; k = 1 answers 0 and so adds a table to the bundle but
        // no acquire entry.
        void GetExtraResourceId(uint64_t* out, uint32_t k, uint64_t id, uint32_t, uint32_t,
                                int32_t* kind) override
        {
            *out = k == 2 ? id + 5000 : 0;
            *kind = 2;
        }
    } s;
    // Together with the first word the list becomes 1, 0, 7. A word of 0 counts like the others,
    // and index 2 selects 7.
    s.AddKindWord(0);
    s.AddKindWord(7);
    s.AddRequest(4, 0, 0, 0);
    // The first Update claims the slot and the second builds and submits the list examined below.
    s.Update();
    s.Update();
    const BundleLoadEntry* e = s.loadRequest.loadList.head;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tableCount, 3u);
    EXPECT_EQ(e->table[0], 1u);
    EXPECT_EQ(e->table[1], 0u);
    EXPECT_EQ(e->table[2], 7u);
    // The first resource and the extra one at k = 2 are acquired, the latter in table 7.
    const ResourceAcquireEntry* first = s.loadRequest.acquireList.head;
    ASSERT_NE(first, nullptr);
    // GetBundleName answers id + 1000, so id 4 gives 1004; the extra resource is 4 + 5000.
    EXPECT_EQ(first->idLow, 1004u);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->idLow, 5004u);
    EXPECT_EQ(first->next->table, 7u);
    EXPECT_EQ(first->next->handleOut != nullptr, true);
}

TEST(SlotStreamer, FailedLoadCancelsBothSlotsAndStopsTheBatch)
{
    StreamerRig rig;
    TestStreamer s;
    for (uint64_t id = 1; id <= 3; ++id)
        s.AddRequest(id, 0, 0, 0);
    s.Update();
    s.Update();
    s.AnswerLoad(false);
    // Neither bundle arrived, so both slots are emptied and no release is submitted.
    s.Update();
    EXPECT_EQ(s.slots[0].id, 0u);
    EXPECT_EQ(s.slots[1].id, 0u);
    EXPECT_EQ(s.slots[1].slotState, 0u);
    EXPECT_EQ(s.stopLoading, 1);
    // Step 2 pops the secondary and, stopped, picks nothing more.
    EXPECT_EQ(s.Update(), 0);
    EXPECT_EQ(s.Update(), 1);
    EXPECT_EQ(s.Log(), "start0 start1 cancelled0:1 cancelled1:2 ");
    EXPECT_FALSE(s.AreAllRequestsLoaded());
    // Status 2: the request outlives the failed load and is a candidate again at the next choice.
    EXPECT_EQ(s.GetRequestStatus(1), 2);
}

// One bundle of a failed batch arrived: nothing else would ever let it go, so the streamer
// releases it, and loads nothing more until that release has finished.
TEST(SlotStreamer, AFailedBatchGivesBackTheBundleThatArrived)
{
    StreamerRig rig;
    TestStreamer s;
    for (uint64_t id = 1; id <= 2; ++id)
        s.AddRequest(id, 0, 0, 0);
    s.Update();
    s.Update();
    s.loadRequest.state = BundleResourceRequest::StateComplete;
    // Record 0 belongs to the primary slot, which holds id 1, so B1 is the bundle to give back.
    s.completion[0].status = LoadStatusDone;
    s.completion[1].status = LoadStatusFailed;
    s.Update();
    EXPECT_EQ(s.Log(), "start0 start1 cancelled0:1 cancelled1:2 ");
    std::vector<std::string> released;
    for (const BundleUnloadEntry* e = s.cancelList.head; e != nullptr; e = e->next)
        released.push_back(e->name);
    EXPECT_EQ(released, std::vector<std::string>{"B1_0_0.BNDL"});
    ASSERT_TRUE(BundleUnloadList::IsPending(s.cancelList.state));

    // The choice runs again, but the load waits for the release.
    for (int i = 0; i < 4; ++i)
        s.Update();
    // The four calls pop the secondary, end the loading state, claim both slots again and then
    // wait in step 0 for the release.
    EXPECT_FALSE(BundleResourceRequest::IsPending(s.loadRequest.state)) << "no load while the release runs";
    s.cancelList.state = BundleUnloadList::StateComplete;
    // The first call sees the release finished and submits the batch; the second finds the new
    // request pending and changes nothing.
    s.Update();
    s.Update();
    EXPECT_EQ(LoadNames(s.loadRequest.loadList).front(), "B1_0_0.BNDL");
    EXPECT_TRUE(BundleResourceRequest::IsPending(s.loadRequest.state));
}

TEST(SlotStreamer, UnloadsGoBeforeLoadsAndLargeNumbersAreNotNotified)
{
    StreamerRig rig;
    TestStreamer s;
    s.AddRequest(1, 0, 0, 0);
    // The number is b in the high half and a in the low half, here 20000, which is past the limit
    // of 10000.
    s.AddRequest(2, 0, 20000, 0); // entry number 20000: no notifications
    s.Update();
    s.Update();
    s.AnswerLoad(true);
    s.Update();
    s.Update();
    s.Update();
    ASSERT_EQ(s.state, 0);
    // start1 is there because OnLoadStarted is called for every claimed slot; loaded1:2 is absent
    // because that call is limited to low numbers.
    EXPECT_EQ(s.Log(), "start0 start1 loaded0:1 ");

    s.ClearRequests();
    s.AddRequest(3, 0, 0, 0);
    // Slots 2 and 3 are free for id 3, yet the unload comes first. Both unrequested slots are
    // marked in this one call.
    EXPECT_EQ(s.Update(), 2); // both held slots are unrequested: unload first
    EXPECT_EQ(s.GetRequestStatus(1), 6);
    EXPECT_EQ(s.GetRequestStatus(3), 2);
    s.Update(); // step 0 builds and submits the release
    EXPECT_EQ(s.unloadStep, 1);
    EXPECT_EQ(s.batchRing.Size(), 2);
    s.unloadList.state = BundleUnloadList::StateWaiting;
    s.Update();
    EXPECT_EQ(s.unloadStep, 1);
    s.AnswerUnload(BundleUnloadList::StateComplete);
    s.Update();
    EXPECT_EQ(s.Update(), 1);
    EXPECT_EQ(s.Log(), "start0 start1 loaded0:1 unloadstart0 unloaded0:1 ");
    EXPECT_EQ(s.slots[0].id, 0u);
    // The slot that gets no notification is emptied all the same.
    EXPECT_EQ(s.slots[1].id, 0u);
    EXPECT_EQ(s.GetRequestStatus(1), 1);
    // Now the load.
    EXPECT_EQ(s.Update(), 1);
}

TEST(SlotStreamer, RefusedSlotKeepsEarlierAcceptedOnesInTheBatch)
{
    StreamerRig rig;
    TestStreamer s;
    s.AddRequest(1, 0, 0, 0);
    s.AddRequest(2, 0, 0, 0);
    s.Update();
    s.Update();
    s.AnswerLoad(true);
    s.Update();
    s.Update();
    s.Update();
    s.ClearRequests();
    ASSERT_EQ(s.Update(), 2);
    s.refuse = 1;
    // Two refusals make step 0 run three times: slot 0 is accepted in the first pass and slot 1 in
    // the third.
    s.refusals = 2;
    s.Update();
    EXPECT_EQ(s.unloadStep, 0);
    EXPECT_EQ(s.batchRing.Size(), 1);
    s.Update(); // second refusal: slot 0 stays in the batch
    EXPECT_EQ(s.batchRing.Size(), 1);
    EXPECT_EQ(s.unloadStep, 0);
    s.Update();
    EXPECT_EQ(s.unloadStep, 1);
    EXPECT_EQ(s.batchRing.Size(), 2);
    // One entry per slot: the repeated passes neither lost slot 0 nor added it again.
    EXPECT_EQ(s.unloadList.count, 2);
    s.AnswerUnload(BundleUnloadList::StateComplete);
    s.Update();
    EXPECT_EQ(s.Log(),
              "start0 start1 loaded0:1 loaded1:2 unloadstart0 unloadstart1 unloaded0:1 unloaded1:2 ");
}

TEST(SlotStreamer, FailedUnloadIsRetried)
{
    StreamerRig rig;
    TestStreamer s;
    s.AddRequest(1, 0, 0, 0);
    s.Update();
    s.Update();
    s.AnswerLoad(true);
    s.Update();
    s.Update();
    s.ClearRequests();
    ASSERT_EQ(s.Update(), 2);
    s.Update();
    // The retry path needs a state that is neither pending nor StateComplete, and 1 serves as that
    // here.
    s.AnswerUnload(1);
    s.Update();
    EXPECT_EQ(s.Update(), 1);
    // The slot keeps its id and its unloading state, so it cannot be taken for another load before
    // the release succeeds.
    EXPECT_EQ(s.slots[0].slotState, 2u);
    EXPECT_EQ(s.pendingRing.Size(), 1);
    // The next choice goes back to unloading the same slot.
    EXPECT_EQ(s.Update(), 2);
    // The queued slot number goes through step 0 again, which resets the list and builds the
    // release anew.
    s.Update();
    s.AnswerUnload(BundleUnloadList::StateComplete);
    s.Update();
    EXPECT_EQ(s.slots[0].id, 0u);
    EXPECT_EQ(s.GetRequestStatus(1), 1);
}

TEST(SlotStreamer, StatusCodesOfHeldButUnrequestedSlots)
{
    TestStreamer s;
    // The fields are id, kind, slotState, a and b, so these slots are in states 1, 3 and 9. With
    // no requests made, the first two give the unrequested codes and 9, which is no known state,
    // gives 0.
    s.slots[0] = SlotStreamEntry{5, 0, 1, 0, 0};
    s.slots[1] = SlotStreamEntry{6, 0, 3, 0, 0};
    s.slots[2] = SlotStreamEntry{8, 0, 9, 0, 0};
    EXPECT_EQ(s.GetRequestStatus(5), 5);
    EXPECT_EQ(s.GetRequestStatus(6), 7);
    EXPECT_EQ(s.GetRequestStatus(8), 0);
}

TEST(SlotStreamer, BaseAnswers)
{
    TestStreamer s;
    uint64_t id = 99;
    int32_t kind = 5;
    // The qualified calls reach the base versions directly, past the overrides in TestStreamer. id
    // starts at 99 to show that the base really writes 0.
    s.SlotStreamer::GetExtraResourceId(&id, 1, 0xFFFFFFFFFFFFFFFFull, 5, 6, &kind);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(s.SlotStreamer::CanUnload(0));
    s.SlotStreamer::OnLoadCancelled(0, 1);
}
