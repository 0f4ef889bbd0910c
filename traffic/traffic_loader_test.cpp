/*
 * Walks the staged load by hand and checks what each stage requests, stores and posts. The fixture
 * builds valid road data in memory, and the tests play the part of the resource system: they mark
 * a request complete, put a handle where its result belongs and call LoadData again. The order
 * counts, since LoadData empties its handles before requesting, so a handle placed too early is
 * lost. The later tests feed in clamped counts, refused data, a handmade model block and a road
 * block that moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/volumes/collision_volume.h"
#include "collision/volumes/scene_commands.h"
#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_id.h"
#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_loader_test
{
using traffic_test::TrafficModuleFixture;

class TrafficLoaderTest : public TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        ASSERT_TRUE(rig.Start());
        GetModuleDirectory().SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        // Nonzero starting numbers show that the load takes its ranges from the scene's counters
        // and does not begin at 0.
        scene->nextVolumeHandle = 40;
        scene->nextObjectNumber = 700;
        S().loadState = 0;
        data = builder.Build(3);
        builder.SetNeighbours(0, {1});
        TrafficZone* zone = builder.AddZone(1, 0, 4, 1);
        TrafficJunction& j = builder.Junctions(zone)[0];
        j.phaseCount = 2;
        j.groupCount = 1;
        j.groups[0].lightCount = 2;
        j.groups[0].objectIds[0] = 5001;
        j.groups[0].objectIds[1] = 5002;
        // The last record and one near the start, in falling order, show that a light goes to the
        // record its group names and not to the next free one.
        j.groups[0].lightRecords[0] = 599;
        j.groups[0].lightRecords[1] = 3;
        numbers = builder.Take<uint32_t>(21);
        numbers[0] = 1234;
        // A number with the top bit set tests the sign in both the model id and the sound name.
        numbers[1] = 0xFFFFFFFBu; // -5
        data->modelNumbers = numbers;
        data->modelCount = 2;
    }
    void TearDown() override
    {
        // The requests are emptied while the system still exists, before the base fixture takes it
        // down.
        S().dataRequest.Reset();
        S().attributesList.Reset();
        S().modelList.Reset();
        TrafficModuleFixture::TearDown();
    }
    // The data's handle over the builder's block.
    DovResource::THandle DataHandle()
    {
        // The entry is built anew at the same place on each call, so handles from earlier calls
        // refer to it too. Its block address is stored in 32 bits, as the handle expects.
        auto* entry = new (entryBlock.Base()) ResourceEntry();
        entry->data[MAIN] = uint32_t(uintptr_t(builder.Base()));
        entry->size[MAIN] = builder.Used();
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    // The data, the sounds and the attributes arrive, each a frame after its request.
    void AnswerUpToTheModels()
    {
        TrafficSystem& s = S();
        // This call enters state 1 and empties dataHandle, which is why the handle is set after
        // it.
        s.LoadData();
        s.dataRequest.state = Contract::StateComplete;
        s.dataHandle = DataHandle();
        s.LoadData();
        s.dataRequest.state = Contract::StateComplete;
        s.LoadData();
        // LoadData is not called again here: the state is still 7, and the test's next call sends
        // the model requests.
        s.attributesList.state = Contract::StateComplete;
    }
    static std::vector<std::string> Names(const BundleLoadList& list)
    {
        std::vector<std::string> names;
        for (const BundleLoadEntry* e = list.head; e != nullptr; e = e->next)
            names.push_back(e->name);
        return names;
    }
    const VX::Scene::CreateVolumeCommand& Volume(int32_t i) const
    {
        return *static_cast<const VX::Scene::CreateVolumeCommand*>(scene->GetEntry(i).data);
    }

    loader_test::ManagerRig rig;
    loader_test::LowBlock entryBlock{4096};
    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
    traffic_test::TrafficDataBuilder builder;
    TrafficData* data = nullptr;
    uint32_t* numbers = nullptr;
};

TEST_F(TrafficLoaderTest, EachWaitTakesAFrameAndTheStatesRunInOrder)
{
    TrafficSystem& s = S();
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 1u);
    // The waves bundle appears twice because one resource is asked for by name and another by
    // number.
    EXPECT_EQ(Names(s.dataRequest.loadList),
              (std::vector<std::string>{"DUNMOOR\\TRAFFIC.BNDL", "VEHICLES\\WAVES.BNDL", "VEHICLES\\WAVES.BNDL"}));
    EXPECT_EQ(s.dataRequest.loadList.head->table[0], 3u);
    EXPECT_EQ(s.dataRequest.loadList.head->next->table[0], 6u);
    EXPECT_FALSE(s.LoadData()) << "still waiting";
    EXPECT_EQ(s.loadState, 1u);

    s.dataRequest.state = Contract::StateComplete;
    s.dataHandle = DataHandle();
    // One call checks the data, stores the models, assigns the light objects and sends the sounds'
    // request, passing through state 2 to 3.
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 3u) << "the sounds' request went at once";
    EXPECT_EQ(s.dataRequest.state, Contract::StateWaiting);
    EXPECT_EQ(s.GetData(), data);
    EXPECT_EQ(s.modelCount, 2u);
    EXPECT_EQ(s.modelIds[0], 1234);
    EXPECT_EQ(s.modelIds[1], -5) << "sign extended";
    EXPECT_EQ(s.lights.records[599].objectId, 5001u);
    EXPECT_EQ(s.lights.records[3].objectId, 5002u);
    EXPECT_EQ(Names(s.dataRequest.loadList), (std::vector<std::string>{"VEHICLES\\TRAFFICSOUNDS.BNDL"}));
    EXPECT_EQ(s.dataRequest.loadList.head->table[0], 6u);
    EXPECT_EQ(s.dataRequest.loadList.head->flags, 0u);

    s.dataRequest.state = Contract::StateComplete;
    // State 3 jumps to 6, so the attributes are requested in this same call and it stops at 7.
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 7u);
    EXPECT_EQ(s.attributesList.state, Contract::StateWaiting);
    EXPECT_EQ(Names(s.attributesList), (std::vector<std::string>{"VEHICLES\\TRAFFICATTRIBS.BNDL"}));
    EXPECT_EQ(s.attributesList.head->table[0], 4u);
    EXPECT_EQ(s.attributesList.head->flags, 8u);

    s.attributesList.state = Contract::StateComplete;
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 8u);
    // Three requests for each of two models: variant A, variant B and the sound.
    ASSERT_EQ(s.modelList.count, 6);
    const ResourceAcquireEntry* e = s.modelList.head;
    const ResourceId a = ResourceId::Numbered(1234, 0, 0), b = ResourceId::Numbered(1234, 2, 0);
    EXPECT_EQ(e->idLow, a.low);
    EXPECT_EQ(e->idHigh, a.high);
    EXPECT_EQ(e->table, 4u);
    e = e->next;
    EXPECT_EQ(e->idHigh, b.high);
    e = e->next;
    const uint64_t sound = NameHash64("1234_VEHICLESOUND");
    EXPECT_EQ(e->idLow, uint32_t(sound));
    EXPECT_EQ(e->idHigh, uint32_t(sound >> 32));
    EXPECT_EQ(e->table, 8u);
    const uint64_t negative = NameHash64("-5_VEHICLESOUND");
    // e is the first model's sound, so three entries on is the second model's.
    EXPECT_EQ(e->next->next->next->idLow, uint32_t(negative));

    s.modelList.state = Contract::StateComplete;
    EXPECT_TRUE(s.LoadData());
    EXPECT_EQ(s.loadState, 13u);
    EXPECT_EQ(s.firstSceneModelId, 40u);
    EXPECT_EQ(s.sceneModelIdCount, 20u);
    EXPECT_EQ(s.firstSceneInstanceId, 700u);
    // 40 + 20: the whole range of ids is reserved although only two models exist.
    EXPECT_EQ(scene->nextVolumeHandle, 60u);
    // 700 + 409 object numbers.
    EXPECT_EQ(scene->nextObjectNumber, 1109u);
    ASSERT_EQ(scene->GetCount(), 2);
    EXPECT_EQ(Volume(1).handle, 41);
    EXPECT_EQ(Volume(1).kind, 2);
    EXPECT_EQ(Volume(0).id, uint32_t(VX::Scene::kCreateVolume));
    // The posting mark must be gone once the volumes are in, or the inbox would still look busy.
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0);
    // No model resources arrived: the records keep their defaults.
    EXPECT_EQ(s.models[1].probes.z, -1.1f);
    EXPECT_EQ(s.models[1].probes.w, 1.1f);
    EXPECT_EQ(s.models[1].probeVector.x, 2000.0f);
    EXPECT_EQ(s.models[1].probeVector.y, 0.65f);
    EXPECT_EQ(s.models[1].variantCount, 1u);
    EXPECT_EQ(s.modelLocalMatrices[1].rows[0].x, 1.0f) << "the local matrix is the identity";
    EXPECT_EQ(s.modelLocalMatrices[1].rows[2].z, 1.0f);
    EXPECT_EQ(s.modelLocalMatrices[1].rows[3].w, 1.0f);
    EXPECT_EQ(s.modelLocalMatrices[1].rows[3].x, 0.0f);
    EXPECT_EQ(s.modelLocalMatrices[1].rows[0].y, 0.0f);
    EXPECT_TRUE(s.LoadData());
    EXPECT_EQ(scene->GetCount(), 2) << "13 does nothing more";
}

TEST_F(TrafficLoaderTest, NoModelsStillReserveTheIdsAndReachTheEnd)
{
    data->modelCount = 0;
    TrafficSystem& s = S();
    AnswerUpToTheModels();
    // An empty list is not pending after it is submitted, so this single call runs from state 7 to
    // the end.
    EXPECT_TRUE(s.LoadData()) << "an empty model list completes at once";
    EXPECT_EQ(s.loadState, 13u);
    EXPECT_EQ(scene->GetCount(), 0);
    EXPECT_EQ(scene->nextVolumeHandle, 60u);
    EXPECT_EQ(scene->nextObjectNumber, 1109u);
}

TEST_F(TrafficLoaderTest, TooManyModelsAreClampedAndBadDataIsRefused)
{
    data->modelCount = 25;
    // The last used entry is numbers[19] = 119; numbers[20] lies past the limit of 20.
    for (uint32_t i = 0; i < 21; ++i)
        numbers[i] = 100 + i;
    TrafficSystem& s = S();
    s.LoadData();
    s.dataRequest.state = Contract::StateComplete;
    s.dataHandle = DataHandle();
    s.LoadData();
    EXPECT_EQ(s.modelCount, 20u);
    EXPECT_EQ(s.modelIds[19], 119);

    // A neighbour past the zones: refused, logged, and the load stays put.
    s.loadState = 0;
    // With three zones the valid ids are 0 to 2, so neighbour 3 is the first that does not exist.
    builder.SetNeighbours(2, {3});
    s.LoadData();
    s.dataRequest.state = Contract::StateComplete;
    s.dataHandle = DataHandle();
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 4u);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 4u);
    // 5 is a state LoadData has no case for: it returns false and leaves the state alone, just
    // like the refused state 4.
    s.loadState = 5;
    EXPECT_FALSE(s.LoadData());
    EXPECT_EQ(s.loadState, 5u);
}

TEST_F(TrafficLoaderTest, TheModelRecordComesFromTheModelsBlock)
{
    // Model resource B: the model data at 0, its geometry block at 512, the part table at 768,
    // parts at 1024 and 1280, a list at 1536 naming a record at 1600.
    loader_test::LowBlock model{4096};
    uint8_t* m = model.Base();
    std::memset(m, 0, 4096);
    // Offsets into the block are written as in a real resource: put copies a value in, and address
    // gives the 32-bit pointer to another place in the same block.
    const auto put = [&](uint32_t at, auto v) { std::memcpy(m + at, &v, sizeof v); };
    const auto address = [&](uint32_t at) { return uint32_t(uintptr_t(m + at)); };
    float local[16];
    // Every element differs, so swapped rows or columns show: element 0 is -1.5, element 6 (row 1,
    // z) is 0 and element 15 is 2.25.
    for (int i = 0; i < 16; ++i)
        local[i] = 0.25f * float(i) - 1.5f;
    std::memcpy(m, local, sizeof local);
    put(136, -2.25f);
    put(104, 1.75f);
    put(168, address(512));
    // Part index 1 selects the pointer at 772, and the index 2 written at 512 + 68 selects the one
    // at 776.
    put(156, uint32_t(1));
    put(512 + 32, KoMathVPU::Vector4{1, 2, 3, 4});
    put(512 + 48, KoMathVPU::Vector4{0.9f, 0.7f, 2.1f, 0});
    put(512 + 68, uint32_t(2));
    put(512 + 72, address(768));
    // Entry 0 points at zeros that neither index selects; reading it by mistake would give a reach
    // of 0.
    put(768, address(3000));
    put(772, address(1024));
    put(776, address(1280));
    put(1024 + 192, 0.5f);
    put(1280 + 192, 0.25f);
    put(1024 + 180, address(1536));
    put(1536, address(1600));
    put(1600 + 100, 0.8f);
    // Placed 1024 bytes in, because DataHandle builds the road data's entry at the start of this
    // block.
    auto* entry = new (entryBlock.Base() + 1024) ResourceEntry();
    entry->data[MAIN] = model.Address();
    entry->size[MAIN] = 4096;

    data->modelCount = 1;
    TrafficSystem& s = S();
    AnswerUpToTheModels();
    // This call sends the model requests and empties modelB, so the entry can be put in only
    // afterwards.
    s.LoadData();
    s.modelB[0].entry = entry;
    s.modelList.state = Contract::StateComplete;
    ASSERT_TRUE(s.LoadData());
    const TrafficVehicleModel& r = s.models[0];
    EXPECT_EQ(r.bounds[0].y, 2.0f);
    EXPECT_EQ(r.bounds[1].z, 2.1f);
    EXPECT_EQ(r.probes.x, 0.0f);
    EXPECT_EQ(r.probes.z, -2.25f);
    EXPECT_EQ(r.probes.w, 1.75f);
    // Part 1 has reach 0.5 and part 2 has 0.25, giving 2.25.
    EXPECT_FLOAT_EQ(r.probeVector.x, 4.0f * 0.5f + 0.25f);
    EXPECT_FLOAT_EQ(r.probeVector.y, 0.8f);
    EXPECT_EQ(r.probeVector.z, 0.0f);
    // The local offset matrix heads the model data.
    EXPECT_EQ(s.modelLocalMatrices[0].rows[0].x, -1.5f);
    EXPECT_EQ(s.modelLocalMatrices[0].rows[1].z, 0.0f);
    EXPECT_EQ(s.modelLocalMatrices[0].rows[3].w, 2.25f);
    // The model's box is the volume of its scene registration.
    ASSERT_EQ(scene->GetCount(), 1);
    const CollisionVolume& v = Volume(0).image.volume;
    EXPECT_EQ(Volume(0).handle, 40);
    // Starting from 1 makes sure that the 0 checked below was read from the volume.
    float zero = 1.0f;
    std::memcpy(&zero, reinterpret_cast<const uint8_t*>(&Volume(0).image) + 80, 4);
    EXPECT_EQ(zero, 0.0f);
    (void)v;

    // Handles are emptied before the models are asked for: one left from before is not read.
    s.loadState = 7;
    s.attributesList.state = Contract::StateComplete;
    EXPECT_FALSE(s.LoadData());
    EXPECT_TRUE(s.modelB[0].IsNull());
    s.modelB[0].entry = entry;

    // A part table entry pointing out of the block keeps the probe defaults.
    put(772, uint32_t(0x10));

    s.loadState = 8;
    s.modelList.state = Contract::StateComplete;
    // The first pass left a volume in the list; it is cleared before the second pass posts its
    // own.
    scene->list.Reset();
    ASSERT_TRUE(s.LoadData());
    EXPECT_EQ(s.models[0].probeVector.x, 2000.0f);
    EXPECT_EQ(s.models[0].probes.w, 1.75f) << "what lies inside is still read";
}

TEST_F(TrafficLoaderTest, MovedDataIsFollowedAndCheckedAgain)
{
    data->modelCount = 0;
    TrafficSystem& s = S();
    AnswerUpToTheModels();
    ASSERT_TRUE(s.LoadData());
    ASSERT_EQ(s.GetData(), data);
    // The block moves: a copy elsewhere, its pointers moved with it.
    traffic_test::TrafficDataBuilder moved;
    // The copied bytes still hold pointers into the old block, so each one must be shifted by the
    // distance between the two blocks before the copy stands on its own.
    std::memcpy(moved.Base(), builder.Base(), builder.Used());
    auto* copy = reinterpret_cast<TrafficData*>(moved.Base());
    const int64_t delta = int64_t(uintptr_t(moved.Base())) - int64_t(uintptr_t(builder.Base()));
    // The outer pointer is moved first, because the next line reaches the inner table through it
    // and must change the copy, not the original.
    copy->zoneShapes.Relocate(delta);
    const_cast<TrafficZoneShapeTable*>(copy->zoneShapes.Get())->shapes.Relocate(delta);
    copy->zones.Relocate(delta);
    copy->modelNumbers.Relocate(delta);
    auto* zones = const_cast<Ptr32<const TrafficZone>*>(copy->zones.Get());
    // Only entry 1 is shifted, as zone 1 is the one zone the fixture added.
    zones[1].Relocate(delta);
    auto* zone = const_cast<TrafficZone*>(zones[1].Get());
    zone->roads.Relocate(delta);
    zone->markers.Relocate(delta);
    zone->junctions.Relocate(delta);
    // Changing the entry is enough to move the data: the system's handle reads its address from
    // there.
    s.dataHandle.entry->data[MAIN] = uint32_t(uintptr_t(moved.Base()));
    traffic->UpdateEarly();
    EXPECT_EQ(s.GetData(), copy);
    // Moved again, with a count that no longer fits: let go, and not checked every frame.
    s.dataHandle.entry->data[MAIN] = uint32_t(uintptr_t(builder.Base()));
    data->zoneCount = 5000;
    traffic->UpdateEarly();
    EXPECT_EQ(s.GetData(), nullptr);
    // The count is valid again but the address is the one just refused, so the data stays null
    // until the block moves once more.
    data->zoneCount = 3;
    traffic->UpdateEarly();
    EXPECT_EQ(s.GetData(), nullptr) << "the same address is not checked again";
    // A different address triggers a new check, and the copy, which was never damaged, is taken
    // back.
    s.dataHandle.entry->data[MAIN] = uint32_t(uintptr_t(moved.Base()));
    traffic->UpdateEarly();
    EXPECT_EQ(s.GetData(), copy);
}
} // namespace traffic_loader_test
