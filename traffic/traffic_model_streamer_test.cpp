// The traffic's vehicle-model streamer over the slot streamer.
#include "traffic/traffic_model_streamer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"

namespace traffic_model_streamer_test
{
// Static data lies in low memory, as a handle's entry must.
ResourceEntry g_modelEntries[2];

// Drives the streamer both through its own calls and by invoking the base's callbacks by hand, so
// each state change can be checked without a real load.
class TrafficModelStreamerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        streamer->Initialise();
        // The third id has its top bit set, to show the sign extension in the 64-bit ids.
        const uint32_t ids[4] = {17, 23, 0xFFFFFFF0u, 42};
        streamer->SetModels(4, ids);
    }
    // The ids and model slots of the streamer's want list.
    std::vector<std::pair<uint64_t, uint32_t>> Wants() const
    {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        // An entry with id 0 counts as empty, so none of the ids used with this helper may be 0.
        for (int32_t i = 0; i < streamer->count; ++i)
            if (streamer->requests[i].id != 0)
            {
                EXPECT_EQ(streamer->requests[i].kind, 1);
                out.emplace_back(streamer->requests[i].id, streamer->requests[i].a);
            }
        return out;
    }
    // Streamer slot 0 holding a request for model slot m, as the base fills it.
    void Holding(uint32_t m)
    {
        // The callbacks find their model through the request's first word, so filling these few
        // fields is enough to call them directly.
        streamer->slots[0].id = streamer->modelIds64[m];
        streamer->slots[0].a = m;
        streamer->slots[0].b = 0;
    }
    // The loader's manager, never run: the streamer's loads go nowhere.
    loader_test::ManagerRig rig;
    std::unique_ptr<TrafficModelStreamer> streamer = std::make_unique<TrafficModelStreamer>();
};

TEST_F(TrafficModelStreamerTest, AModelsBundleAndResourceAndItsSlotStates)
{
    // These three values show that Initialise passed the slot count, kind word and owner flag on
    // to the base.
    EXPECT_EQ(streamer->count, 20);
    EXPECT_EQ(streamer->kindWords[0], 5u);
    EXPECT_EQ(streamer->ownerFlag, 1);
    EXPECT_EQ(streamer->modelIds64[2], 0xFFFFFFFFFFFFFFF0ull) << "the id sign-extended";
    EXPECT_EQ(streamer->modelIds[2], 0xFFFFFFF0u);
    char name[SlotStreamer::kNameBytes];
    // The buffer is filled with a nonzero byte, so the string comparison holds only if the name is
    // written with its end.
    std::memset(name, 'x', sizeof name);
    uint64_t resource = 0;
    // A value the call should leave untouched; it is checked again below.
    int32_t kind = 9;
    streamer->GetBundleName(&resource, 17, name, &kind, 0, 0);
    EXPECT_STREQ(name, "VEHICLES\\VEH_17_GR.bin");
    EXPECT_EQ(resource, 0x0100000100000011ull);
    EXPECT_EQ(kind, 9) << "the first kind word";
    // Starts nonzero so that the base's default must write the 0 expected below.
    uint64_t extra = 5;
    streamer->GetExtraResourceId(&extra, 1, 17, 0, 0, &kind);
    EXPECT_EQ(extra, 0u);
    SlotStreamEntry candidates[3] = {};
    EXPECT_EQ(streamer->ChooseLoad(candidates, 3), 0);
    EXPECT_EQ(streamer->ChooseUnload(candidates, 3), 0);

    // The states follow the request's model slot, not the streamer's slot.
    Holding(3);
    streamer->OnLoadStarted(0);
    EXPECT_EQ(streamer->slotStates[3], TrafficModelStreamer::kLoading);
    // Streamer slot 0 holds model slot 3. Had the state been kept by streamer slot, this entry
    // would have changed instead.
    EXPECT_EQ(streamer->slotStates[0], TrafficModelStreamer::kFree);
    SlotCompletion done{};
    done.handles[0].entry = &g_modelEntries[0];
    done.handles[0].offset = 12;
    // The id argument is ignored by the callback; the model comes from what the slot holds.
    streamer->OnLoaded(&done, 0, 42);
    EXPECT_TRUE(streamer->IsLoaded(3));
    EXPECT_EQ(streamer->GetHandle(3).entry.Get(), &g_modelEntries[0]);
    EXPECT_EQ(streamer->GetHandle(3).offset, 12u);
    streamer->OnUnloadStarted(0);
    EXPECT_EQ(streamer->slotStates[3], TrafficModelStreamer::kUnloading);
    EXPECT_TRUE(streamer->GetHandle(3).IsNull()) << "the handle goes at once";
    EXPECT_FALSE(streamer->IsLoaded(3));
    // The request is still in streamer slot 0, which is how the state of model 3 can go back to
    // free.
    streamer->OnUnloaded(0, 42);
    EXPECT_EQ(streamer->slotStates[3], TrafficModelStreamer::kFree);
    // 20 is the first index past the models, and both getters must answer for it without reading
    // their arrays.
    EXPECT_TRUE(streamer->GetHandle(20).IsNull());
    EXPECT_FALSE(streamer->IsLoaded(20));
}

TEST_F(TrafficModelStreamerTest, ARequestNamingNoModelSlotChangesNothingAndInitialiseStartsOver)
{
    SlotStreamEntry candidates[1] = {};
    EXPECT_EQ(streamer->ChooseLoad(candidates, 0), -1) << "no candidate";
    EXPECT_EQ(streamer->ChooseUnload(candidates, 0), -1);
    // The last model is made to look loaded, so that an out-of-range model wrongly cut down to 19
    // would show up below.
    streamer->slotStates[19] = TrafficModelStreamer::kLoaded;
    streamer->handles[19].entry.Set(&g_modelEntries[0]);
    Holding(3);
    // 20 is the first value that names no model slot, while the slot's id still belongs to model
    // 3.
    streamer->slots[0].a = 20;
    SlotCompletion done{};
    done.handles[0].entry = &g_modelEntries[1];
    streamer->OnLoadStarted(0);
    streamer->OnLoaded(&done, 0, 1);
    streamer->OnUnloadStarted(0);
    streamer->OnUnloaded(0, 1);
    // Here the streamer slot itself is out of range, once below the first and once past the last.
    streamer->OnLoadStarted(-1);
    streamer->OnLoaded(&done, 20, 1);
    EXPECT_EQ(streamer->listedCount, 4u);
    EXPECT_EQ(streamer->slotStates[3], TrafficModelStreamer::kFree);
    // Neither the state nor the handle of model 19 moved, although an unload was started and
    // finished for the bad request.
    EXPECT_EQ(streamer->slotStates[19], TrafficModelStreamer::kLoaded);
    EXPECT_EQ(streamer->handles[19].entry.Get(), &g_modelEntries[0]);

    // Initialise clears every model's record.
    streamer->usageWords[7] = 5;
    // Both flag bits are set, and slot 7 lies past the four listed models, so the reset has to
    // cover all 20 slots.
    streamer->wantedFlags[7] = 3;
    streamer->Initialise();
    EXPECT_EQ(streamer->listedCount, 0u);
    for (uint32_t i = 0; i < TrafficModelStreamer::kModels; ++i)
    {
        EXPECT_EQ(streamer->usageWords[i], 0u);
        EXPECT_EQ(streamer->wantedFlags[i], 0);
        EXPECT_EQ(streamer->slotStates[i], 0);
        EXPECT_EQ(streamer->modelIds[i], 0u);
        EXPECT_EQ(streamer->modelIds64[i], 0u);
        EXPECT_TRUE(streamer->handles[i].IsNull());
    }
}

TEST_F(TrafficModelStreamerTest, IdleWhenEveryWantedModelIsLoaded)
{
    EXPECT_TRUE(streamer->IsIdle()) << "nothing wanted";
    streamer->slotStates[1] = TrafficModelStreamer::kLoading;
    // Model 1 is loading, but its flags are clear and IsIdle looks at flagged models only.
    EXPECT_TRUE(streamer->IsIdle()) << "a load nobody wants";
    // Beyond the four listed models, a wanted bit does not count.
    streamer->wantedFlags[4] = TrafficModelStreamer::kWanted;
    EXPECT_TRUE(streamer->IsIdle()) << "not listed";
    const uint8_t wanted[] = {1, 3, 20, 25};
    // The result is the count passed in, not the number marked: 20 and 25 are skipped, yet 4 comes
    // back.
    EXPECT_EQ(streamer->MarkWanted(4, wanted), 4u);
    // The states lie directly behind the 20 wanted flags in the object, so a mark written at index
    // 20 would land in the first state.
    EXPECT_EQ(streamer->slotStates[0], 0) << "no slot past the last is marked";
    EXPECT_EQ(streamer->wantedFlags[1], 1);
    EXPECT_EQ(streamer->wantedFlags[3], 1);
    EXPECT_FALSE(streamer->IsIdle());
    streamer->slotStates[1] = streamer->slotStates[3] = TrafficModelStreamer::kLoaded;
    EXPECT_TRUE(streamer->IsIdle());
    // Model 0 is still free, so its seen bit alone is enough to end the idle state.
    streamer->wantedFlags[0] = TrafficModelStreamer::kRecentlySeen;
    EXPECT_FALSE(streamer->IsIdle()) << "kept for being seen counts as wanted";
    // The flags stay set; with a listed count of 0 there is nothing left for IsIdle to walk.
    streamer->SetModels(0, nullptr);
    EXPECT_TRUE(streamer->IsIdle()) << "no models listed";
}

TEST_F(TrafficModelStreamerTest, SeenModelsAreKeptTwoAtATimeAndListedAsUnwanted)
{
    uint8_t list[20];
    // Starts at a wrong value to show that the count is written even when the list is empty.
    uint32_t n = 99;
    streamer->ClearWanted();
    streamer->ListUnwanted(list, n);
    EXPECT_EQ(n, 0u);
    // Models 0, 1 and 3 seen; model 2 wanted.
    streamer->usageWords[0] = streamer->usageWords[1] = streamer->usageWords[3] = TrafficModelStreamer::kSeenBit;
    streamer->wantedFlags[2] = TrafficModelStreamer::kWanted;
    // Models 0 and 1 take the two places, model 2 is passed over because it is wanted, and model 3
    // finds both places gone.
    streamer->Update();
    EXPECT_EQ(streamer->wantedFlags[0], 2);
    EXPECT_EQ(streamer->wantedFlags[1], 2);
    EXPECT_EQ(streamer->wantedFlags[3], 0) << "only two are kept in one update";
    EXPECT_EQ(streamer->usageWords[0], TrafficModelStreamer::kSeenBit >> 1);
    // Each want pairs the 64-bit id with its model slot; the third id appears sign-extended.
    const std::vector<std::pair<uint64_t, uint32_t>> wants = {{17, 0}, {23, 1}, {0xFFFFFFFFFFFFFFF0ull, 2}};
    EXPECT_EQ(Wants(), wants);
    streamer->ListUnwanted(list, n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 1);
    // Model 1 now wanted: the third seen model gets its place.
    streamer->wantedFlags[1] |= TrafficModelStreamer::kWanted;
    // Without usage bits model 0 takes no new place, and the wanted model 1 takes none either, so
    // model 3 gets one.
    streamer->usageWords[0] = 0;
    streamer->Update();
    EXPECT_EQ(streamer->wantedFlags[3], 2);
    // No ClearWanted ran between the two updates, so the flag from the first is still there. The
    // limit of two applies to one update, not to the flags that have built up.
    EXPECT_EQ(streamer->wantedFlags[0], 2) << "bit 1 stays until cleared";
    streamer->ListUnwanted(list, n);
    // Model 1 carries both bits now and drops out of the list, which leaves 0 and 3.
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 3);
    // A model seen 64 frames ago is no longer kept.
    streamer->ClearWanted();
    for (uint8_t f : streamer->wantedFlags)
        EXPECT_EQ(f & 3, 0);
    streamer->usageWords[0] = TrafficModelStreamer::kSeenBit;
    streamer->usageWords[1] = streamer->usageWords[3] = 0;
    // After 63 shifts the bit has gone from 63 down to 0. The word is then 1, which still counts
    // as seen.
    for (int frame = 0; frame < 63; ++frame)
        streamer->Update();
    EXPECT_EQ(streamer->wantedFlags[0], 2) << "63 frames on";
    // The flag has to be cleared first, because an update sets it but does not remove it. The 64th
    // shift then empties the word and nothing sets the flag again.
    streamer->ClearWanted();
    streamer->Update();
    EXPECT_EQ(streamer->usageWords[0], 0u);
    EXPECT_EQ(streamer->wantedFlags[0], 0);
    EXPECT_TRUE(Wants().empty()) << "the want list starts over every update";
}

TEST_F(TrafficModelStreamerTest, AnIdListedTwiceIsWantedOnce)
{
    // Slots 0 and 1 share an id, so the second finds the first one's request already in the list.
    const uint32_t ids[3] = {17, 17, 9};
    streamer->SetModels(3, ids);
    const uint8_t wanted[] = {0, 1, 2};
    streamer->MarkWanted(3, wanted);
    streamer->Update();
    // The single request for 17 carries model slot 0, the first that asked; 9 keeps its own slot
    // 2.
    const std::vector<std::pair<uint64_t, uint32_t>> wants = {{17, 0}, {9, 2}};
    EXPECT_EQ(Wants(), wants);
    const uint32_t many[25] = {};
    streamer->SetModels(25, many);
    // The count is cut to the 20 slots, so the last five ids are not read.
    EXPECT_EQ(streamer->listedCount, 20u);
}

TEST(TrafficModelStreamerLoadTest, AWantedModelLoadsItsBundleIntoItsSlot)
{
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    auto streamer = std::make_unique<TrafficModelStreamer>();
    streamer->Initialise();
    // The wanted model stands second in the list, so a mix-up between its id, its index and the
    // first slot would show.
    const uint32_t ids[2] = {31, 17};
    streamer->SetModels(2, ids);
    const uint8_t wanted[] = {1};
    streamer->MarkWanted(1, wanted);
    // Two steps are run before the load request is examined.
    streamer->Update();
    streamer->Update();
    const BundleLoadEntry* bundle = streamer->loadRequest.loadList.head;
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(bundle->name), "VEHICLES\\VEH_17_GR.bin");
    // The kind word given to the base at the start reaches the bundle's entry.
    EXPECT_EQ(bundle->table[0], 5u);
    const ResourceAcquireEntry* main = streamer->loadRequest.acquireList.head;
    ASSERT_NE(main, nullptr);
    // The resource id arrives split in two: the model's id in the low word and the resource tag in
    // the high one.
    EXPECT_EQ(main->idLow, 17u);
    EXPECT_EQ(main->idHigh, 0x01000001u);
    EXPECT_EQ(streamer->slotStates[1], TrafficModelStreamer::kLoading);
    EXPECT_FALSE(streamer->IsIdle());
    // The batch arrives.
    streamer->loadRequest.state = BundleResourceRequest::StateComplete;
    // The test writes the loader's results itself, with the status and handle the base will pass
    // to OnLoaded.
    streamer->completion[0].status = LoadStatusDone;
    streamer->completion[0].handles[0].entry = &g_modelEntries[1];
    streamer->completion[0].handles[0].offset = 4;
    // The wait is limited to four steps, so a load that does not finish fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 4 && !streamer->IsLoaded(1); ++i)
        streamer->Update();
    EXPECT_TRUE(streamer->IsLoaded(1));
    EXPECT_EQ(streamer->GetHandle(1).entry.Get(), &g_modelEntries[1]);
    EXPECT_TRUE(streamer->IsIdle());
    // Model 31 was listed but not wanted, so its state did not move.
    EXPECT_EQ(streamer->slotStates[0], TrafficModelStreamer::kFree);
}
} // namespace traffic_model_streamer_test
