// Which traffic vehicles a view draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "platform/virtual_memory.h"
#include "traffic/traffic_lamp_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_render_hooks_test
{
using KoMathVPU::Vector4;
using namespace TrafficLimits;

// Holds one model and one view that the tests share: Vehicle fills a record of the traffic system,
// Select runs the selection into records, and Vehicles reads back which indices were written, in
// order. The view stands at (10, 2, -7), so the test positions are offsets from that point.
class TrafficSelectionTest : public traffic_test::TrafficModuleFixture
{
protected:
    static constexpr size_t kLowBytes = 4096;
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        // ResourceEntry keeps its data address in 32 bits, so the block has to come from low
        // memory; an address above 4 GB would lose its upper half in the cast below.
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(low, nullptr);
        std::memset(low, 0, kLowBytes);
        entry = new (low) ResourceEntry();
        entry->data[MAIN] = uint32_t(uintptr_t(low + 256));
        entry->size[MAIN] = 80;
        model.entry = entry;
        templateRecord.body.fog = {0.2f, 0.4f, 0.6f, 0.8f};
        templateRecord.body.lod = 2;
        templateRecord.quadricPresent = true;
    }
    void TearDown() override
    {
        platform::Release(low, kLowBytes);
        TrafficModuleFixture::TearDown();
    }
    TrafficSystem& S() { return traffic->system; }
    uint32_t Id(uint32_t i) { return S().firstEntityId + i; }
    // An alive vehicle with a model at a place.
    void Vehicle(uint32_t i, const Vector4& position, bool withModel = true)
    {
        S().alive.Set(i);
        S().entities[i].model = withModel ? model : DovResource::THandle{};
        S().entities[i].worldMatrix.rows[3] = position;
    }
    uint32_t Select(const std::vector<uint32_t>& ids)
    {
        // The list holds entity ids, not record indices, so callers go through Id; the result is
        // the number of records filled.
        return S().SelectEntities(view, templateRecord, ids.data(), uint32_t(ids.size()), records);
    }
    std::vector<uint32_t> Vehicles(uint32_t n) const
    {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < n; ++k)
            out.push_back(records[k].vehicle);
        return out;
    }

    uint8_t* low = nullptr;
    ResourceEntry* entry = nullptr;
    DovResource::THandle model;
    Vector4 view = {10.0f, 2.0f, -7.0f, 1.0f};
    TrafficVehicleDrawRequest templateRecord;
    TrafficRenderRecord records[40] = {};
};

// Places 34 vehicles on a line away from the view, the farthest about 467 m off and so well within
// the 1500 m radius. Only the record limit can then keep a vehicle from being drawn, which
// separates the visible set from the list of records.
TEST_F(TrafficSelectionTest, ThirtyTwoRecordsAtMostButEveryNearVehicleIsVisible)
{
    ASSERT_EQ(S().presenceRadius, 1500.0f);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 34; ++k)
    {
        const uint32_t i = 5 + k * 11;
        Vehicle(i, {10.0f + 13.5f * float(k), 2.5f, -7.0f - 4.25f * float(k), 1.0f});
        ids.push_back(Id(i));
    }
    // 404 is not one of the indices used above (5 + 11k), so it would still be set afterwards if
    // the selection kept the old set.
    S().visible.Set(404); // from the view before
    ASSERT_EQ(Select(ids), 32u);
    for (uint32_t k = 0; k < 32; ++k)
        EXPECT_EQ(records[k].vehicle, 5 + k * 11);
    EXPECT_TRUE(S().visible.Test(5 + 32 * 11)) << "the 33rd is visible but not drawn";
    EXPECT_TRUE(S().visible.Test(5 + 33 * 11));
    EXPECT_FALSE(S().visible.Test(404)) << "the set starts empty";
    // Each record is the template with the vehicle's distance.
    const TrafficRenderRecord& r = records[3];
    EXPECT_EQ(r.request.body.fog.z, 0.6f);
    EXPECT_EQ(r.request.body.lod, 2u);
    EXPECT_TRUE(r.request.quadricPresent);
    // For k = 3 the offsets from the view are 3 * 13.5 = 40.5, a height of 0.5 (squared 0.25) and
    // 3 * 4.25 = 12.75, so height counts towards the distance.
    EXPECT_FLOAT_EQ(r.request.body.distance, std::sqrt(40.5f * 40.5f + 0.25f + 12.75f * 12.75f));
}

// Vehicles that fail on distance, model or the alive bit must be left out of the visible set too,
// not just out of the records.
TEST_F(TrafficSelectionTest, OnlyAliveVehiclesWithAModelNearerThanTheDrawDistanceAreDrawn)
{
    // Offsets of 900 and 1200 give a distance of 1500, which is already too far since the limit
    // itself is excluded.
    Vehicle(7, {910.0f, 1202.0f, -7.0f, 1.0f});         // exactly 1500
    // Offsets of 899.9 and 1199.9 come to about 1499.86.
    Vehicle(8, {909.9f, 1201.9f, -7.0f, 1.0f});         // just inside
    Vehicle(9, {10.0f, 2.0f, 1493.0f, 1.0f});           // exactly 1500 along z
    Vehicle(10, {50.0f, 2.0f, -7.0f, 1.0f}, false);     // no model
    Vehicle(11, {60.0f, 2.0f, -7.0f, 1.0f});
    S().alive.Reset(11); // not alive
    Vehicle(12, {70.0f, 2.0f, -7.0f, 1.0f});
    // One id below the first and one past the last record (408) stand among the real ones. Vehicle
    // 12 comes after them to show that such an id is skipped and does not end the walk.
    const std::vector<uint32_t> ids = {Id(7), Id(8), Id(9), Id(10), Id(11), S().firstEntityId - 1, Id(409), Id(12)};
    ASSERT_EQ(Select(ids), 2u);
    EXPECT_EQ(Vehicles(2), (std::vector<uint32_t>{8, 12}));
    for (uint32_t i : {7u, 9u, 10u, 11u})
        EXPECT_FALSE(S().visible.Test(i)) << i;
    EXPECT_TRUE(S().visible.Test(8));
    EXPECT_TRUE(S().visible.Test(12));
}

// A vehicle is not drawn when bits 0x01 and 0x04 are both set in its owner's flags. Either one
// alone still draws, and the further bits in 0x0D and 0x07 change nothing. The cutscene object is
// drawn even with 0x05.
TEST_F(TrafficSelectionTest, AVehicleOnItsWayOutIsVisibleButNotDrawn)
{
    struct Case
    {
        uint32_t vehicle;
        uint8_t flags;
        bool drawn;
    } cases[] = {
        {3, 0x05, false},  {4, 0x04, true},   {5, 0x01, true},    {6, 0x0D, false}, // drivers
        {200, 0x05, false}, {210, 0x05, false}, {211, 0x04, true}, {360, 0x07, false}, {361, 0x01, true}, // parked, placed
        {390, 0x05, true},                                                         // cutscene objects
    };
    std::vector<uint32_t> ids;
    for (const Case& c : cases)
    {
        Vehicle(c.vehicle, {20.0f + float(c.vehicle), 2.0f, -7.0f, 1.0f});
        // The record index decides who owns the flags: drivers below 200, then parked from 200,
        // placed from 350 and cutscene objects from 385, with each pool counting its requests from
        // its own first index.
        if (c.vehicle < kDrivers)
            S().drivers[c.vehicle].releaseFlags = c.flags;
        else if (c.vehicle < kPlacedFirst)
            S().parkedPool.requests[c.vehicle - kParkedFirst].flags = c.flags;
        else if (c.vehicle < kCutsceneFirst)
            S().placedPool.requests[c.vehicle - kPlacedFirst].flags = c.flags;
        else
            S().cutscenePool.requests[c.vehicle - kCutsceneFirst].flags = c.flags;
        ids.push_back(Id(c.vehicle));
    }
    const uint32_t n = Select(ids);
    std::vector<uint32_t> expected;
    for (const Case& c : cases)
    {
        EXPECT_TRUE(S().visible.Test(c.vehicle)) << c.vehicle;
        if (c.drawn)
            expected.push_back(c.vehicle);
    }
    EXPECT_EQ(Vehicles(n), expected);
}

// SubmitEntities appends entity ids to the drawn list, so the checks compare against Id. The test
// covers a record index past the end and a list that fills up in the middle of a submission.
TEST_F(TrafficSelectionTest, SubmittedVehiclesAreListedAsDrawnUpToTheListsRoom)
{
    records[0].vehicle = 17;
    records[1].vehicle = 230;
    records[2].vehicle = 409; // no such record
    auto drawn = std::make_unique<VisibleEntityList>();
    drawn->count = 0;
    TrafficVehiclePass pass;
    S().SubmitEntities(records, 3, pass, Vector4{}, drawn.get());
    ASSERT_EQ(drawn->count, 2u);
    EXPECT_EQ(drawn->ids[0], Id(17));
    EXPECT_EQ(drawn->ids[1], Id(230));
    // One place is left for two records: 17 takes it, 230 finds no room and the count stays at the
    // capacity.
    drawn->count = VisibleEntityList::kCapacity - 1;
    S().SubmitEntities(records, 2, pass, Vector4{}, drawn.get());
    EXPECT_EQ(drawn->count, VisibleEntityList::kCapacity);
    EXPECT_EQ(drawn->ids[VisibleEntityList::kCapacity - 1], Id(17));
}

// Adds lamps to the models. The emitter batches live in a list reached through RenderInterface and
// not in the fixture, so it is cleared before and after each test; otherwise the batches of one
// test would count in the next.
class TrafficLampGlowTest : public TrafficSelectionTest
{
protected:
    void SetUp() override
    {
        TrafficSelectionTest::SetUp();
        RenderInterface::GetLampEmitterBatches().Clear();
    }
    void TearDown() override
    {
        lamps.Release(S());
        RenderInterface::GetLampEmitterBatches().Clear();
        TrafficSelectionTest::TearDown();
    }
    // A drawn vehicle of a model, with its lamp flags, at a matrix of its own.
    void Drawn(uint32_t k, uint32_t i, uint8_t model, uint16_t lampFlags)
    {
        records[k].vehicle = i;
        S().vehicles[i].model = model;
        S().vehicles[i].lampFlags = lampFlags;
        KoMathVPU::Matrix44& m = S().entities[i].worldMatrix;
        // A yaw angle taken from the index gives each vehicle a matrix of its own, so a batch
        // carrying another vehicle's matrix is noticed.
        const float a = 0.3f + 0.01f * float(i);
        m.rows[0] = {std::cos(a), 0.0f, -std::sin(a), 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {std::sin(a), 0.0f, std::cos(a), 0.0f};
        m.rows[3] = {float(i) * 3.5f, 1.25f, -float(i) * 0.5f, 1.0f};
    }
    traffic_test::TrafficLamps lamps;
};

// One vehicle of model 3 yields one batch. Components are taken in the order they were added, and
// those that do not count use up none of the three places.
TEST_F(TrafficLampGlowTest, AModelsStartedLampComponentsWithLampsGlowAsOneBatchOfAtMostThree)
{
    // Model 3: a component of another type, a lamp not started, a lamp without emitters, then
    // four that count: two lamps, six (three mirrored), two, and three past the batch's room.
    lamps.AddPlain(S(), 3);
    lamps.AddLamp(S(), 3, {1}, false);
    lamps.AddLamp(S(), 3, {});
    const EntityController* first = lamps.AddLamp(S(), 3, {1});
    const EntityController* second = lamps.AddLamp(S(), 3, {2}, true, true);
    const EntityController* third = lamps.AddLamp(S(), 3, {1});
    lamps.AddLamp(S(), 3, {2});
    Drawn(0, 7, 3, 0);
    ASSERT_EQ(S().SubmitModelParts(records, 1), 1u);
    const LampEmitterBatches& list = RenderInterface::GetLampEmitterBatches();
    ASSERT_EQ(list.count, 1u);
    const LampEmitterBatch& b = list.batches[0];
    ASSERT_EQ(b.count, 3u);
    EXPECT_EQ(b.controllers[0], first);
    EXPECT_EQ(b.controllers[1], second);
    EXPECT_EQ(b.controllers[2], third);
    // 2 + 6 + 2 lamps; the three of the fourth component are left out of the total, which would
    // otherwise be 13.
    EXPECT_EQ(b.totalLamps, 10u);
    EXPECT_EQ(list.lampTotal, 10u);
    EXPECT_EQ(b.lampFlags, 17u);
    EXPECT_EQ(b.intensity, 1.0f);
    // The glow rate of index 7 is the race cars' rate of their eighth car.
    EXPECT_NEAR(b.variation, 0.946f, 1e-5f);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(b.world.rows[r].x, S().entities[7].worldMatrix.rows[r].x) << r;
        EXPECT_EQ(b.world.rows[r].y, S().entities[7].worldMatrix.rows[r].y) << r;
        EXPECT_EQ(b.world.rows[r].z, S().entities[7].worldMatrix.rows[r].z) << r;
        EXPECT_EQ(b.world.rows[r].w, S().entities[7].worldMatrix.rows[r].w) << r;
    }
}

// Checks two results over the record ranges: whether a batch is made, and its mask, which is 17,
// or 25 when lamp bit 0x04 is set. Parked vehicles glow only with that bit; driven, placed and
// cutscene ones glow without it.
TEST_F(TrafficLampGlowTest, WhichVehiclesGlowAndWithWhichMask)
{
    lamps.AddLamp(S(), 4, {2});
    lamps.AddLamp(S(), 6, {});
    struct Case
    {
        uint32_t vehicle;
        uint8_t model;
        uint16_t lampFlags;
        bool glows;
        uint32_t mask;
        float variation;
    };
    const Case cases[] = {
        {1, 4, 0x00, true, 17, 1.078f},      // driven
        {199, 4, 0x04, true, 25, 0.922f},    // driven, breakable lamps
        {200, 4, 0x00, false, 0, 0.0f},      // parked, lamps that do not break
        {210, 4, 0xFB, false, 0, 0.0f},      // parked, every other lamp bit
        {349, 4, 0x04, true, 25, 1.022f},    // parked, breakable lamps
        {351, 4, 0x00, true, 17, 0.978f},    // placed
        {384, 4, 0x04, true, 25, 0.952f},    // placed, breakable lamps
        {385, 4, 0x00, true, 17, 1.03f},     // cutscene object
        {408, 4, 0x00, true, 17, 1.024f},    // the last record
        {12, 6, 0x04, false, 0, 0.0f},       // a model whose lamp has no emitters
        {13, 5, 0x00, false, 0, 0.0f},       // a model without components
        {14, kModels, 0x00, false, 0, 0.0f}, // no model
    };
    uint32_t k = 0;
    // Batches come out in the order of the records with the dark ones left out, which is why the
    // check below advances b only for cases that glow.
    for (const Case& c : cases)
        Drawn(k++, c.vehicle, c.model, c.lampFlags);
    records[k++].vehicle = kRecords; // no such record
    uint32_t expected = 0;
    for (const Case& c : cases)
        expected += c.glows ? 1u : 0u;
    ASSERT_EQ(S().SubmitModelParts(records, k), expected);
    const LampEmitterBatches& list = RenderInterface::GetLampEmitterBatches();
    ASSERT_EQ(list.count, expected);
    uint32_t b = 0;
    for (const Case& c : cases)
    {
        if (!c.glows)
            continue;
        const LampEmitterBatch& batch = list.batches[b++];
        EXPECT_EQ(batch.world.rows[3].x, float(c.vehicle) * 3.5f) << c.vehicle;
        EXPECT_EQ(batch.lampFlags, c.mask) << c.vehicle;
        EXPECT_NEAR(batch.variation, c.variation, 1e-4f) << c.vehicle;
        EXPECT_EQ(batch.totalLamps, 3u) << c.vehicle;
    }
    // Seven cases glow and model 4 has three lamps, so the total is 21.
    EXPECT_EQ(list.lampTotal, 3u * expected);
    // No records, no batches.
    EXPECT_EQ(S().SubmitModelParts(records, 0), 0u);
    EXPECT_EQ(S().SubmitModelParts(nullptr, 5), 0u);
}
} // namespace traffic_render_hooks_test
