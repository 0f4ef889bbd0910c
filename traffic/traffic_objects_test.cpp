// The placed objects' entity creation and the pools: requests, placement, upkeep and release.
#include <gtest/gtest.h>

#include <cstring>

#include "traffic/traffic_test_support.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"

namespace traffic_objects_test
{
using KoMathVPU::Vector4;
using namespace TrafficLimits;

class TrafficPoolTest : public traffic_test::TrafficModuleFixture
{
protected:
    KoMathVPU::Matrix44 At(float x, float y, float z)
    {
        KoMathVPU::Matrix44 m = {};
        m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        m.rows[3] = {x, y, z, 1.0f};
        return m;
    }
};

TEST_F(TrafficPoolTest, AParkedRequestOverALiveEntityIsNeverPlaced)
{
    TrafficObjectPool<kParked>& pool = S().parkedPool;
    const uint8_t top = pool.freeList[pool.freeCount - 1];
    S().vehicles[kParkedFirst + top].flags = TrafficVehicle::kInUse;
    const TrafficResourceReference type = {{0x1234, 8}};
    S().RequestParkedCar(&type, 7, 3);
    EXPECT_EQ(pool.freeCount, kParked - 1);
    const TrafficObjectRequest& r = pool.requests[top];
    EXPECT_EQ(r.flags, 0x19);
    EXPECT_EQ(r.zone, 7);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(std::memcmp(&r.resource, &type, sizeof type), 0);
    // The next slot's entity is free: a plain request.
    const uint8_t next = pool.freeList[pool.freeCount - 1];
    S().RequestParkedCar(&type, 7, 4);
    EXPECT_EQ(pool.requests[next].flags, 0x01);
    // Placement skips the 0x08 request even once the entity has gone.
    S().vehicles[kParkedFirst + top].flags = 0;
    S().PlaceObjects();
    EXPECT_FALSE(S().alive.Test(kParkedFirst + top));
    EXPECT_EQ(r.flags, 0x19);
    // Nothing is taken from an empty free list.
    pool.freeCount = 0;
    S().RequestParkedCar(&type, 8, 1);
    EXPECT_EQ(pool.freeCount, 0u);
}

TEST_F(TrafficPoolTest, AReleasedParkedSlotIsFreeAgainFiveSlowTicksLater)
{
    TrafficObjectPool<kParked>& pool = S().parkedPool;
    // Fifty slots are taken, slot 5 among them.
    pool.freeCount = 100;
    const uint32_t before = pool.freeCount;
    pool.requests[5].flags = 0x01 | 0x04 | 0x20;
    S().vehicles[205].flags = TrafficVehicle::kInUse | TrafficVehicle::kOrphaned;
    S().alive.Set(205);
    S().UpdateParkedPool();
    EXPECT_EQ(pool.requests[5].flags, 0x22) << "(f & 0xE2) | 0x02";
    EXPECT_FALSE(S().alive.Test(205));
    EXPECT_EQ(S().vehicles[205].flags, 0);
    ASSERT_EQ(pool.delayedCount, 0u) << "queued by the next upkeep";
    S().UpdateParkedPool();
    ASSERT_EQ(pool.delayedCount, 1u);
    EXPECT_EQ(pool.requests[5].flags, 0x20);
    for (int tick = 0; tick < 4; ++tick)
        S().UpdateParkedPool();
    EXPECT_EQ(pool.freeCount, before);
    S().UpdateParkedPool();
    EXPECT_EQ(pool.freeCount, before + 1);
    EXPECT_EQ(pool.freeList[before], 5);
    EXPECT_EQ(pool.delayedCount, 0u);

    // A release of an already despawned object leaves the entity alone.
    pool.requests[6].flags = 0x01 | 0x04 | 0x08;
    S().vehicles[206].flags = TrafficVehicle::kInUse;
    S().alive.Set(206);
    S().ReleaseParkedCar(6);
    EXPECT_EQ(pool.requests[6].flags, 0x02);
    EXPECT_TRUE(S().alive.Test(206));
}

TEST_F(TrafficPoolTest, PlacedObjectsWaitUntilTheClockHasPassedTheirTime)
{
    // No data: the request mix is null and a position lies in no zone, so a due request is
    // dropped; one not yet due keeps its place.
    TrafficRoadblockVehicleCommand c = {};
    c.placement = At(1.0f, 0.0f, 1.0f);
    const uint64_t now = system->simClock.timeUs;
    c.time[0] = uint32_t(now);
    c.time[1] = uint32_t(now >> 32);
    S().placements[0] = c;
    c.time[0] = uint32_t(now + 10);
    S().placements[1] = c;
    S().placementCount = 2;
    const uint32_t free = S().placedPool.freeCount;
    S().PlaceObjects();
    EXPECT_EQ(S().placementCount, 2u) << "due exactly now is not yet due";
    system->simClock.timeUs = now + 1;
    S().PlaceObjects();
    ASSERT_EQ(S().placementCount, 1u);
    EXPECT_EQ(S().placements[0].time[0], uint32_t(now + 10));
    EXPECT_EQ(S().placedPool.freeCount, free - 1) << "a slot was taken for it";
    EXPECT_EQ(S().timedReleaseCount, 0u) << "no zone: not placed";
}

TEST_F(TrafficPoolTest, ParkedCarsNearARaceCarAfterARestartStayEmpty)
{
    LocalCar(true, {0.0f, 0.0f, 0.0f, 1.0f});
    S().cleanUpRequests[1] = 1;
    // Without zone data nothing is placed, but the check is spent by the pass.
    S().PlaceObjects();
    EXPECT_EQ(S().cleanUpRequests[1], 0);
}

TEST_F(TrafficPoolTest, TheCutsceneObjectsFollowTheirManagerObjects)
{
    // A playing scene whose actor 0 (a small prop) placed the object.
    DovViewModels::CutsceneScene scene;
    scene.actorCount = 6;
    DovViewModels::CutsceneTestStage::Play(logic->cutscenes, &scene);
    KoMathVPU::Matrix44 prop = At(3.0f, 4.0f, 5.0f);
    prop.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    DovViewModels::CutsceneTestStage::AddActor(logic->cutscenes, 0, 12, -1, prop);
    S().cutsceneObjectCount = 3;
    S().cutsceneObjects[0] = {{9.0f, 9.0f, 9.0f, 9.0f}, 0, 2, {0, 0}};
    S().cutsceneObjects[1] = {{9.0f, 9.0f, 9.0f, 9.0f}, 5, 3, {0, 0}};
    S().cutsceneObjects[2] = {{9.0f, 9.0f, 9.0f, 9.0f}, 0, 4, {0, 0}};
    S().cutscenePool.requests[2].flags = 0x21;
    S().cutscenePool.requests[3].flags = 0x21;
    S().cutscenePool.requests[4].flags = 0x21;
    S().physical.Set(kCutsceneFirst + 4);
    S().worldMatrices[kCutsceneFirst + 3] = At(7.0f, 7.0f, 7.0f);
    S().worldMatrices[kCutsceneFirst + 4] = At(8.0f, 8.0f, 8.0f);
    S().ReadBackNearPlayerObjects();
    const KoMathVPU::Matrix44& a = S().worldMatrices[kCutsceneFirst + 2];
    EXPECT_EQ(a.rows[3].x, 3.0f);
    EXPECT_EQ(a.rows[3].z, 5.0f);
    EXPECT_EQ(a.rows[0].y, 1.0f);
    EXPECT_EQ(S().cutsceneObjects[0].damage.w, 0.0f) << "no path: no damage";
    const KoMathVPU::Matrix44& b = S().worldMatrices[kCutsceneFirst + 3];
    EXPECT_EQ(b.rows[3].x, 0.0f) << "no actor at that slot: the identity";
    EXPECT_EQ(b.rows[3].w, 1.0f);
    EXPECT_EQ(b.rows[1].y, 1.0f);
    EXPECT_EQ(S().cutsceneObjects[1].damage.x, 0.0f);
    EXPECT_EQ(S().worldMatrices[kCutsceneFirst + 4].rows[3].x, 8.0f) << "a physical object is left alone";
    EXPECT_EQ(S().cutsceneObjects[2].damage.x, 9.0f);
}
} // namespace traffic_objects_test
