// Which traffic vehicles a view draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/graphics_module.h"
#include "platform/virtual_memory.h"
#include "traffic/traffic_test_support.h"

namespace traffic_render_hooks_test
{
using KoMathVPU::Vector4;
using namespace TrafficLimits;

class TrafficSelectionTest : public traffic_test::TrafficModuleFixture
{
protected:
    static constexpr size_t kLowBytes = 4096;
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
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
    EXPECT_FLOAT_EQ(r.request.body.distance, std::sqrt(40.5f * 40.5f + 0.25f + 12.75f * 12.75f));
}

TEST_F(TrafficSelectionTest, OnlyAliveVehiclesWithAModelNearerThanTheDrawDistanceAreDrawn)
{
    Vehicle(7, {910.0f, 1202.0f, -7.0f, 1.0f});         // exactly 1500
    Vehicle(8, {909.9f, 1201.9f, -7.0f, 1.0f});         // just inside
    Vehicle(9, {10.0f, 2.0f, 1493.0f, 1.0f});           // exactly 1500 along z
    Vehicle(10, {50.0f, 2.0f, -7.0f, 1.0f}, false);     // no model
    Vehicle(11, {60.0f, 2.0f, -7.0f, 1.0f});
    S().alive.Reset(11); // not alive
    Vehicle(12, {70.0f, 2.0f, -7.0f, 1.0f});
    const std::vector<uint32_t> ids = {Id(7), Id(8), Id(9), Id(10), Id(11), S().firstEntityId - 1, Id(409), Id(12)};
    ASSERT_EQ(Select(ids), 2u);
    EXPECT_EQ(Vehicles(2), (std::vector<uint32_t>{8, 12}));
    for (uint32_t i : {7u, 9u, 10u, 11u})
        EXPECT_FALSE(S().visible.Test(i)) << i;
    EXPECT_TRUE(S().visible.Test(8));
    EXPECT_TRUE(S().visible.Test(12));
}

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
    drawn->count = VisibleEntityList::kCapacity - 1;
    S().SubmitEntities(records, 2, pass, Vector4{}, drawn.get());
    EXPECT_EQ(drawn->count, VisibleEntityList::kCapacity);
    EXPECT_EQ(drawn->ids[VisibleEntityList::kCapacity - 1], Id(17));
}
} // namespace traffic_render_hooks_test
