/*
 * Drives a roadblock weapon frame by frame in a faked pursuit world and checks its state, its
 * messages and its map icons. A deployed weapon asks the roadblock manager for a record on a later
 * frame, and repeats the request while it is refused. The tests then write the barrier's three
 * points into that record, and the weapon copies them on the next frame and judges racers against
 * them. A racer ends up either hit or through, and that outcome is reported once. The order
 * Deploy, Frame, Place, Frame therefore matters, because the record does not exist before the
 * first frame. A frame lasts half a second, which the timer values rely on.
 */
#include "core/text/crc.h"
#include <gtest/gtest.h>

#include <cmath>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace roadblock_weapon_test
{
using pursuit_test::PursuitWorldTest;
using weapon_class_test::Fake;
using weapons_test::DefinitionSpec;
using KoMathVPU::Vector4;

// Fixture for one roadblock weapon, installed with a 6 s lifetime and a fixed random seed. The
// helpers keep competitor 0 as the local racer and competitor 1 as the usual owner, so an index
// such as Hit[0] or contacts[0] refers to that racer.
class RoadblockTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the seed and the definition below go into the world it
        // prepares.
        WeaponClassTest::SetUp();
        // The exact ring values, the 0.4 and 0.5 % chances and the push angles in the tests all
        // follow from this seed. Changing it means working them out again.
        Fake().seed = 0x0123456789ABCDEFull;
        DefinitionSpec d;
        d.limit = 2;
        d.local.sequences = {801, 802, 803};
        // The warning test expects 901, the first id of this set, for a local racer who is not the
        // roadblock's owner.
        d.other.sequences = {901, 902, 903};
        Install(WeaponType::RoadBlock, d, {{6.0f, 1.0f}, {6.0f, 1.0f}, {6.0f, 1.0f}});
    }
    // The local racer 0 in car 0, the roadblock's cop 1 (AI) in car 1, far away.
    void LocalRacerAndCop()
    {
        Racer(0, kCompetitorLocalPlayer);
        Cop(1);
        // Each car is about 1414 m from the origin, where most tests deploy. That is outside the
        // distances that hold, approach or sample, so nothing happens to a racer until a test
        // moves it closer.
        PlaceCar(0, 1000.0f, 0.0f, 1000.0f);
        PlaceCar(1, -1000.0f, 0.0f, -1000.0f);
    }
    // Creates the weapon through the manager and looks it up again by id, so the result is null if
    // no weapon with that id exists. The default id 50 is the one the tests later pass to
    // RemoveWeapon and FindWeaponById. No frame is run, so the placement record is still invalid
    // on return.
    RoadBlockWeapon* Deploy(uint32_t owner, const Vector4& at = {0.0f, 0.0f, 0.0f, 0.0f},
                            const Vector4& heading = {0.0f, 0.0f, 1.0f, 0.0f}, uint32_t id = 50)
    {
        WeaponRequest r = Request(WeaponType::RoadBlock, owner);
        r.position = at;
        r.direction = heading;
        // Arrives in the manager's record as its seed, from which the offset across the road is
        // chosen.
        r.extra = 77;
        weapons().CreateWeapon(r, id, false);
        return static_cast<RoadBlockWeapon*>(weapons().FindWeaponById(id));
    }
    RoadblockManager& roadblocks() { return *module->modes.roadblockManager; }
    // The barrier across the road at the origin: ends at x = -6 and x = 6, 20 m down the road.
    void Place(RoadBlockWeapon& w)
    {
        // Needs a frame after Deploy in which the request was accepted, otherwise the handle finds
        // nothing. A failed ASSERT leaves only this helper, and the calling test carries on. The
        // weapon sees the points on its next frame, not at once.
        RoadblockRequest* r = roadblocks().Find(w.PlacementRecord);
        ASSERT_NE(r, nullptr);
        r->pointA = {-6.0f, 0.0f, 20.0f, 0.0f};
        r->centre = {0.0f, 0.0f, 20.0f, 0.0f};
        r->pointB = {6.0f, 0.0f, 20.0f, 0.0f};
    }
    // Counts from the last ClearSent, not from the start of the test.
    uint32_t KillMessages() const { return uint32_t(SentOf<KillRoadBlockMessage>(GameLogicNetwork::kKillRoadBlock).size()); }
};

TEST_F(RoadblockTest, TheRingIsFilledFromTheSeedAndDrawsTheValueBeforeTheStore)
{
    LocalRacerAndCop();
    RoadBlockWeapon* w = Deploy(1);
    ASSERT_NE(w, nullptr);
    // The stored values lie between 1 and 2, and a draw is the stored value minus 1: 1.00444 in
    // slot 0 gives 0.00444.
    const float filled[8] = {1.0044443607330322f, 1.097132682800293f, 1.0327435731887817f, 1.6710572242736816f,
                             1.277625322341919f,  1.1673964262008667f, 1.6449652910232544f, 1.0158312320709229f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->random.delayLine[i], filled[i]) << i;
    EXPECT_EQ(w->random.index, 0u);
    // The ninth draw is back at slot 0 but gives 0.0927 instead of 0.0044, and the tenth differs
    // from the second. Drawing therefore replaces the slot it has just read, after taking the old
    // value.
    const float draws[10] = {0.0044443607330322266f, 0.09713268280029297f, 0.03274357318878174f, 0.6710572242736816f,
                             0.27762532234191895f,   0.1673964262008667f,  0.6449652910232544f,  0.01583123207092285f,
                             0.09269094467163086f,   0.8774831295013428f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(w->Draw(), draws[i]) << i;
}

TEST_F(RoadblockTest, InitClearsTheRecordAndTheConstructorFreesTheKnockedCars)
{
    LocalRacerAndCop();
    RoadBlockWeapon* w = Deploy(1);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->PlacementRecord.IsValid());
    // The largest int32 stands for no HUD message; 0 would not show that.
    EXPECT_EQ(w->HudMessageHandle, 0x7FFFFFFF);
    EXPECT_EQ(w->KnockedCarCount, 0u);
    for (const RoadBlockWeapon::KnockedCar& k : w->KnockedCars)
    {
        // A state of -1 marks a free slot. Taken slots go from 0 (ask for the car) to 1 (asked) to
        // 2 (pushed).
        EXPECT_EQ(k.state, -1);
        EXPECT_EQ(k.vehicle, 0u);
    }
    EXPECT_FALSE(w->HasHitAnyone());
}

TEST_F(RoadblockTest, TheRequestWaitsForTheAreaAndARefusalIsRepeated)
{
    LocalRacerAndCop();
    // The racer stays near, so the roadblock is held and not finished.
    PlaceCar(0, 0.0f, 0.0f, 10.0f);
    // With the area not loaded the weapon does not ask at all, so Requested stays 0 without the
    // manager being involved.
    Fake().areaLoaded = false;
    RoadBlockWeapon* w = Deploy(1, {3.0f, 1.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_EQ(w->Requested, 0);
    Fake().areaLoaded = true;
    // Three roadblocks held already: refused, and asked again next frame.
    RoadblockRequest other;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(roadblocks().AddRoadblock(other).IsValid());
    Frame();
    EXPECT_EQ(w->Requested, 0);
    // Ending one of the three makes room, and the next frame's repeated request is accepted. The
    // handle needs the slot's current serial, which is read from the manager here.
    RoadblockHandle first{0, roadblocks().serials[0]};
    roadblocks().OnRoadblockEnded(first);
    Frame();
    ASSERT_EQ(w->Requested, 1);
    const RoadblockRequest* r = roadblocks().Find(w->PlacementRecord);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->position.x, 3.0f);
    EXPECT_EQ(r->position.z, 4.0f);
    EXPECT_EQ(r->direction.x, 1.0f);
    // The full 6 s, although two frames went by before the request was accepted.
    EXPECT_EQ(r->lifetime, 6.0f);
    // The manager chose the offset across the road from the seed (77, a narrow road).
    EXPECT_NEAR(r->lateralOffset, 2.3692846f, 2e-6f);
    EXPECT_EQ(r->owner, 1u);
    EXPECT_EQ(r->seed, 77u);
    // The points are still zero in a fresh record, and the weapon reads that as not yet placed.
    EXPECT_EQ(r->pointA.x, 0.0f);
}

TEST_F(RoadblockTest, ThePointsAreCapturedOnlyWhenAllThreeArePlacedAndThroughAStableHandle)
{
    LocalRacerAndCop();
    PlaceCar(0, 0.0f, 0.0f, 10.0f);
    RoadblockRequest other;
    const RoadblockHandle earlier = roadblocks().AddRoadblock(other);
    RoadBlockWeapon* w = Deploy(1);
    Frame();
    ASSERT_TRUE(w->PlacementRecord.IsValid());
    // The handle keeps saying slot 1 after the record has moved to slot 0, so Find has to go by
    // the serial and not trust the slot.
    EXPECT_EQ(w->PlacementRecord.slot, 1);
    // The earlier roadblock goes: this one's record moves down a slot and is still found.
    roadblocks().OnRoadblockEnded(earlier);
    RoadblockRequest* r = roadblocks().Find(w->PlacementRecord);
    ASSERT_EQ(r, &roadblocks().records[0]);
    r->pointA = {-6.0f, 0.0f, 20.0f, 0.0f};
    r->centre = {0.0f, 0.0f, 20.0f, 0.0f};
    // End B only just off zero: not yet placed.
    r->pointB = {1.0e-7f, 0.0f, 0.0f, 0.0f};
    Frame();
    EXPECT_EQ(w->Captured, 0);
    KoMathVPU::Matrix44 m;
    w->GetDisplayTransform(m);
    // Until the capture the transform sits at the deployed position, here the origin. Afterwards
    // it moves to the captured centre at z = 20.
    EXPECT_EQ(m.rows[3].z, 0.0f);
    r->pointB = {0.0f, -2.0e-7f, 0.0f, 0.0f};
    Frame();
    ASSERT_EQ(w->Captured, 1);
    EXPECT_EQ(w->PointB.y, -2.0e-7f);
    EXPECT_EQ(w->Centre.z, 20.0f);
    w->GetDisplayTransform(m);
    EXPECT_EQ(m.rows[3].z, 20.0f);
    // The right axis is still exactly +x, as the deployed heading along +z gives it. The line from
    // A to this test's odd end B runs mostly along z, so the orientation is not taken from the
    // points.
    EXPECT_EQ(m.rows[0].x, 1.0f);
}

TEST_F(RoadblockTest, TheOwnersMachineHoldsWhileSomeoneIsNearThenFinishesThreeSecondsAhead)
{
    LocalRacerAndCop();
    // At 349 m the racer still counts as near, and the cop is the owner and far away, so this
    // racer alone holds the roadblock.
    PlaceCar(0, 0.0f, 0.0f, 349.0f);
    RoadBlockWeapon* w = Deploy(1);
    ClearSent();
    clock().timeUs = 1000000;
    // 6 s of lifetime at 0.5 s a frame: 5.5, 5.0, then held at 5.0 while the racer stays near.
    Frames(2);
    EXPECT_EQ(w->lifetime, 5.0f);
    Frames(4);
    EXPECT_EQ(w->lifetime, 5.0f);
    EXPECT_EQ(w->Finished, 0);
    EXPECT_EQ(KillMessages(), 0u);
    // An eliminated racer does not hold it.
    status().SetEliminated(0, true);
    Frame();
    ASSERT_EQ(w->Finished, 1);
    EXPECT_EQ(w->lifetime, 4.5f);
    ASSERT_EQ(KillMessages(), 1u);
    const auto* kill = SentOf<KillRoadBlockMessage>(GameLogicNetwork::kKillRoadBlock)[0];
    // The clock stands at 1,000,000 us and the frames do not move it. Three seconds ahead gives
    // 1,000,000 + 3,000,000 = 4,000,000, and the manager is given the same end time as the
    // message.
    EXPECT_EQ(kill->time, 4000000);
    EXPECT_EQ(kill->recipientMask, 0xFF);
    EXPECT_EQ(roadblocks().endTime, 4000000);
    // The racer is near again and would hold an unfinished roadblock. Eight frames take 4 s off
    // 4.5 s and leave 0.5 s, so the hold is no longer applied.
    status().SetEliminated(0, false);
    // Finished: no more holding; it runs out 4.5 s later and goes without a second end.
    Frames(8);
    EXPECT_EQ(w->lifetime, 0.5f);
    Frame();
    EXPECT_EQ(weapons().FindWeaponById(50), nullptr);
    EXPECT_EQ(KillMessages(), 1u);
}

TEST_F(RoadblockTest, OnAMachineWhereTheOwnerIsRemoteTheLifetimeIsHeldAtFive)
{
    Racer(0, kCompetitorLocalPlayer);
    Cop(1, kCompetitorRemotePlayer, 3);
    PlaceCar(0, 5000.0f, 0.0f, 0.0f);
    RoadBlockWeapon* w = Deploy(1);
    // Ten seconds, longer than the whole lifetime. The racer is 5 km away, so it is the remote
    // owner and not a near racer that keeps the value at 5: this machine waits for the owner to
    // end it.
    Frames(20);
    EXPECT_EQ(w->lifetime, 5.0f);
    EXPECT_EQ(w->Finished, 0);
}

TEST_F(RoadblockTest, ARacerThatCrossesTheBarrierLineForMoreThanASecondGotThrough)
{
    LocalRacerAndCop();
    RoadBlockWeapon* w = Deploy(1);
    Frame();
    Place(*w);
    // 100 m away: approached (within 150) but not sampled.
    PlaceCar(0, 0.0f, 0.0f, -100.0f);
    Frame();
    ASSERT_EQ(w->Captured, 1);
    EXPECT_EQ(w->Approached[0], 1);
    EXPECT_EQ(w->Sampled[0], 0);
    // Within 50 but 6 m above: still not sampled.
    PlaceCar(0, 0.0f, 6.0f, 10.0f);
    Frame();
    EXPECT_EQ(w->Sampled[0], 0);
    PlaceCar(0, 1.0f, 0.0f, 10.0f);
    Frame();
    ASSERT_EQ(w->Sampled[0], 1);
    // Side of (1, 0, 10) against the ends (-6, 0, 20) and (6, 0, 20), on flat ground at the
    // origin's height: the upright plane through the barrier line, 10 m before it.
    EXPECT_EQ(w->SideSign[0], -120.0f);
    // Beyond the line, whatever the height: a second there, half a second a frame.
    PlaceCar(0, 3.0f, 0.0f, 30.0f);
    Frames(2);
    // Exactly one second is not enough; the time has to exceed it.
    EXPECT_EQ(w->TimeBeyond[0], 1.0f);
    EXPECT_EQ(w->GotThrough[0], 0);
    // Back on the first side for a frame: the time beyond is kept.
    PlaceCar(0, -2.0f, 0.5f, 19.0f);
    Frame();
    EXPECT_EQ(w->TimeBeyond[0], 1.0f);
    // Beyond again, far off to one side and lower: through.
    PlaceCar(0, -40.0f, -0.5f, 21.0f);
    Frame();
    EXPECT_EQ(w->GotThrough[0], 1);
    const std::vector<WeaponHitEvent> hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 0u);
    EXPECT_EQ(hits[0].owner, 1u);
    EXPECT_EQ(hits[0].type, 9u);
    EXPECT_EQ(hits[0].success, 0);
    // Got through: a later contact is never a hit.
    Fake().roadblockCars.push_back({});
    Fake().roadblockCars[0].contacts[0] = 1;
    Frame();
    EXPECT_EQ(w->Hit[0], 0);
    EXPECT_EQ(Hits().size(), 1u);
    // True although Hit[0] is 0: a racer that got through counts here too.
    EXPECT_TRUE(w->HasHitAnyone());
}

TEST_F(RoadblockTest, ALocalRacerTouchingABarrierCarIsHitOnceAndNeverGetsThrough)
{
    LocalRacerAndCop();
    RoadBlockWeapon* w = Deploy(1);
    Frame();
    Place(*w);
    Fake().roadblockCars.push_back({});
    // The contact flag alone makes the hit, as the racer is still more than a kilometre away. It
    // stays set for the rest of the test, so the single event also shows that a lasting contact is
    // not reported again.
    Fake().roadblockCars[0].contacts[0] = 1;
    Frame();
    ASSERT_EQ(w->Hit[0], 1);
    EXPECT_TRUE(w->HasHitAnyone());
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].success, 1);
    // Far beyond the line for seconds: no miss follows a hit.
    PlaceCar(0, 1.0f, -0.5f, 10.0f);
    Frame();
    PlaceCar(0, 1.0f, 0.5f, 30.0f);
    Frames(6);
    EXPECT_EQ(w->GotThrough[0], 0);
    EXPECT_EQ(Hits().size(), 1u);
}

TEST_F(RoadblockTest, AnAIRollHitsBelowItsChanceAndKnocksTheTwoNearestCars)
{
    // Seed draws start 0.00444..., so a chance of 0.4 % misses and 0.5 % hits.
    for (const float chance : {0.4f, 0.5f})
    {
        SCOPED_TRACE(chance);
        // Each chance needs a fresh world, so that its roll takes the first draw from the seed.
        // The pair tears down the world built before the test body and leaves the last one for the
        // framework to tear down.
        TearDown();
        SetUp();
        Racer(0, kCompetitorLocalPlayer);
        Racer(2).aiDriver = 5;
        Cop(1);
        PlaceCar(0, 1000.0f, 0.0f, 1000.0f);
        PlaceCar(1, -1000.0f, 0.0f, -1000.0f);
        PlaceCar(2, 0.0f, 0.0f, 30.0f, 90.0f);
        // The chance is in percent and is looked up by the competitor's aiDriver. The first draw,
        // 0.00444, is 0.444 %, which lies between the two chances tried.
        Fake().hitChance[5] = chance;
        RoadBlockWeapon* w = Deploy(1);
        Frame();
        Place(*w);
        // Beyond 10: no roll.
        Frame();
        EXPECT_EQ(w->random.index, 0u);
        // This is 9 m from the origin, where the roadblock was deployed, but 11 m from the
        // captured centre at z = 20. The 10 m limit is therefore measured from the deployed
        // position.
        PlaceCar(2, 0.0f, 0.0f, 9.0f, 90.0f);
        // Four barrier cars; the nearest two to the crashing car are kept (vehicles 12 and 14).
        const float xs[4] = {8.0f, 1.0f, 7.0f, -2.0f};
        for (uint32_t i = 0; i < 4; ++i)
        {
            WeaponClassWorld::RoadblockCar car;
            car.vehicle = 11 + i;
            car.vehicleId = uint16_t(200 + i);
            car.position = {xs[i], 0.0f, 9.0f, 0.0f};
            Fake().roadblockCars.push_back(car);
        }
        // Cars live, but the AI car is not in the vehicle world: the roll decides.
        pursuit_test::Fake().cars[2].physical = 0;
        Frame();
        EXPECT_EQ(w->random.index, 1u);
        const std::vector<WeaponHitEvent> hits = Hits();
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].victim, 2u);
        if (chance < 0.5f)
        {
            // A missed roll settles the racer as through at once, without the time beyond the line
            // that a local racer needs.
            EXPECT_EQ(hits[0].success, 0);
            EXPECT_EQ(w->GotThrough[2], 1);
            EXPECT_EQ(w->KnockedCarCount, 0u);
            EXPECT_EQ(module->competitors.records[2].weaponEffects[0], 0);
            continue;
        }
        EXPECT_EQ(hits[0].success, 1);
        EXPECT_EQ(module->competitors.records[2].weaponEffects[0], 1);
        // Set to 1 s and counted down in the same frame.
        EXPECT_EQ(w->EffectTimer[2], 0.5f);
        const RoadblockRequest* r = roadblocks().Find(w->PlacementRecord);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->crashed, 1);
        EXPECT_EQ(r->crashCentre.z, 20.0f);
        EXPECT_EQ(r->crashCar.z, 9.0f);
        ASSERT_EQ(w->KnockedCarCount, 2u);
        EXPECT_EQ(w->KnockedCars[0].vehicle, 12u);
        EXPECT_EQ(w->KnockedCars[1].vehicle, 14u);
        EXPECT_EQ(w->KnockedCars[2].state, -1);
        // The same frame asked the traffic module for both cars.
        EXPECT_EQ(Fake().released, (std::vector<uint32_t>{201, 203}));
        EXPECT_EQ(w->KnockedCars[0].state, 1);
        // Not yet knocked: back to asking.
        Frame();
        EXPECT_EQ(w->KnockedCars[0].state, 0);
        // The third frame asks again, which makes four releases for two cars and leaves both in
        // state 1. Only from there does a knocked car get its push on the next frame.
        Frame();
        EXPECT_EQ(Fake().released.size(), 4u);
        // The effect ran out after 1 s.
        EXPECT_EQ(module->competitors.records[2].weaponEffects[0], 0);
        for (WeaponClassWorld::RoadblockCar& car : Fake().roadblockCars)
            car.knocked = 1;
        const uint32_t before = w->random.index;
        // Reads the value the next draw will give without drawing it. Each of the two pushes uses
        // one draw, so the first push gets this one and the index moves on by two, wrapping at 8.
        const float v = w->random.delayLine[before] - 1.0f;
        Frame();
        ASSERT_EQ(Fake().pushes.size(), 2u);
        EXPECT_EQ(w->random.index, (before + 2) % 8);
        EXPECT_EQ(Fake().pushes[0].strength, 15.0f);
        EXPECT_EQ(Fake().pushes[0].vehicleId, 201u);
        // The car heads along +x; turned by 45 - 90 v degrees about the vertical, towards -z.
        const double angle = (45.0 - 90.0 * double(v)) * 3.14159265358979323846 / 180.0;
        const Vector4 d = Fake().pushes[0].direction;
        EXPECT_NEAR(d.x, std::cos(angle), 1e-5);
        EXPECT_NEAR(d.z, -std::sin(angle), 1e-5);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(w->KnockedCars[0].state, 2);
        // State 2 is final: another frame brings no further push.
        Frame();
        EXPECT_EQ(Fake().pushes.size(), 2u);
        // The crash is reported once.
        EXPECT_EQ(w->AICrashReported, 1);
    }
}

TEST_F(RoadblockTest, TheWarningIsDecidedOnceForTheFastLocalRacerHeadingAtIt)
{
    struct Case
    {
        const char* name;
        float speedMph;
        float yaw;
        int32_t road;
        bool warned;
    };
    const Case cases[] = {
        {"fast, straight at it, on a road", 101.0f, 0.0f, 4, true},
        {"just under 100 mph", 99.9f, 0.0f, 4, false},
        {"31 degrees off", 120.0f, 31.0f, 4, false},
        {"29 degrees off", 120.0f, 29.0f, 4, true},
        {"on a shortcut", 120.0f, 0.0f, 6, false},
        {"off the roads", 120.0f, 0.0f, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Built after SetUp because it works on the new module, and destroyed at the end of each
        // pass, before the next TearDown.
        sequence_slots_test::Definitions sequenceDefinitions(*module, {901, 902, 903});
        LocalRacerAndCop();
        // Only a road of kind 0 allows the warning. Road 6 gets kind 1 for the shortcut case, and
        // -1 means the racer is on no road.
        Fake().roadKinds[4] = 0;
        Fake().roadKinds[6] = 1;
        module->competitors.records[0].road = c.road;
        RoadBlockWeapon* w = Deploy(1);
        Frame();
        Place(*w);
        const double yaw = double(c.yaw) * 3.14159265358979323846 / 180.0;
        const float mps = c.speedMph * 0.44704f;
        // The car faces +z towards the barrier, 140 m from its centre and so within the 150 m
        // approach. The velocity is turned by the same yaw, so facing and travel agree; 101 mph is
        // about 45.2 m/s.
        PlaceCar(0, 0.0f, 0.0f, -120.0f, c.yaw, {float(std::sin(yaw)) * mps, 0.0f, float(std::cos(yaw)) * mps, 0.0f});
        Frame();
        ASSERT_EQ(w->Approached[0], 1);
        Frame();
        // Set in the refused cases as well: the decision is used up whether or not a warning was
        // played.
        EXPECT_EQ(w->WarningDone, 1);
        EXPECT_EQ(sequence_slots_test::IdOn(*module, 1) == 901, c.warned);
        EXPECT_EQ(w->sequence != 0, c.warned);
    }
}

TEST_F(RoadblockTest, TheIconsShowForACopOrAJammingRacerAndStay)
{
    LocalRacerAndCop();
    RoadBlockWeapon* w = Deploy(1, {5.0f, 0.0f, 6.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    ASSERT_EQ(w->Requested, 1);
    // The request has been accepted, but the local player is a racer without a jammer, so nothing
    // is shown on the map yet.
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 0u);
    // A jammer counted for the local racer is enough to bring up both icons, the roadblock and its
    // range.
    weapons().CountWeapon(0, WeaponType::Jammer, 1);
    Frame();
    ASSERT_EQ(GetUIRoadMapData().GetIconCount(), 2u);
    const MapIcon* block = GetUIRoadMapData().FindIcon(w->RoadBlockIcon);
    const MapIcon* range = GetUIRoadMapData().FindIcon(w->RangeIcon);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(block->nameHash, StringCrc32("RoadBlock"));
    EXPECT_EQ(range->nameHash, StringCrc32("RoadblockRange"));
    EXPECT_EQ(block->typeHash, StringCrc32("WEAPON"));
    EXPECT_EQ(block->position.x, 5.0f);
    EXPECT_EQ(block->position.z, 6.0f);
    EXPECT_FLOAT_EQ(block->heading, -1.5707964f);
    EXPECT_FLOAT_EQ(range->heading, -1.5707964f);
    // Taking the jammer away does not hide the icons again; they go only when the weapon is
    // removed.
    weapons().CountWeapon(0, WeaponType::Jammer, -1);
    Frame();
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 2u);
    EXPECT_EQ(w->ShownOnMap, 1);
    weapons().RemoveWeapon(1, 50, false);
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 0u);
}

TEST_F(RoadblockTest, ReleaseEndsAnUnfinishedRoadblockAtOnceAndClearsItsEffects)
{
    LocalRacerAndCop();
    Racer(2);
    PlaceCar(2, 0.0f, 0.0f, 5.0f);
    pursuit_test::Fake().cars[2].physical = 0;
    // With a chance of 0 the draw cannot give a hit, so the hit below comes from the last argument
    // of RollAIHit. The return value tells that the racer was settled, and the outcome comes back
    // through hit.
    Fake().hitChance[-1] = 0.0f;
    RoadBlockWeapon* w = Deploy(1);
    Frame();
    Place(*w);
    ClearSent();
    bool hit = false;
    ASSERT_TRUE(w->RollAIHit(2, hit, true));
    EXPECT_TRUE(hit);
    ASSERT_EQ(module->competitors.records[2].weaponEffects[0], 1);
    // Copied now, because w must not be read once the weapon is removed.
    const uint32_t serial = w->PlacementRecord.serial;
    weapons().RemoveWeapon(1, 50, false);
    EXPECT_EQ(module->competitors.records[2].weaponEffects[0], 0);
    ASSERT_EQ(KillMessages(), 1u);
    // Time 0 ends the roadblock at once, unlike the three seconds' notice given when the lifetime
    // runs out. The effect on racer 2 had time left and is taken back by the release.
    EXPECT_EQ(SentOf<KillRoadBlockMessage>(GameLogicNetwork::kKillRoadBlock)[0]->time, 0);
    EXPECT_EQ(roadblocks().endTime, 0);
    EXPECT_EQ(roadblocks().GetCount(), 0u);
    EXPECT_EQ(roadblocks().Find({0, serial}), nullptr);
}

TEST_F(RoadblockTest, ARefusedModeAndCopsAndRemoteRacersAreNeverWatched)
{
    Racer(0, kCompetitorLocalPlayer);
    Cop(1);
    Racer(3, kCompetitorRemotePlayer, 4);
    Cop(4);
    PlaceCar(0, 1000.0f, 0.0f, 1000.0f);
    PlaceCar(1, -1000.0f, 0.0f, -1000.0f);
    RoadBlockWeapon* w = Deploy(1);
    ASSERT_NE(w, nullptr);
    // While the pursuit rules are off no request is made. The weapon is kept, and it asks on the
    // first frame after they are back on.
    pursuit().SetPursuitRulesEnabled(false);
    Frame();
    EXPECT_EQ(w->Requested, 0);
    pursuit().SetPursuitRulesEnabled(true);
    Frame();
    ASSERT_EQ(w->Requested, 1);
    Place(*w);
    Fake().roadblockCars.push_back({});
    // Competitor 3 is a remote racer and 4 is a cop. Both touch a barrier car, so watching either
    // of them on this machine would produce a hit event.
    Fake().roadblockCars[0].contacts[3] = 1;
    Fake().roadblockCars[0].contacts[4] = 1;
    Frame();
    EXPECT_TRUE(Hits().empty());
    EXPECT_FALSE(w->HasHitAnyone());
}
} // namespace roadblock_weapon_test

namespace roadblock_weapon_test
{
TEST_F(RoadblockTest, ThePursuitRolesAndTheRoadQueriesReadTheLiveRoadblock)
{
    LocalRacerAndCop();
    // Both sets of links are reset first, so the answers below come from the links as they stand
    // after a reset and not from an earlier test.
    RoleWorld::ResetLinks();
    RoadWorld::ResetLinks();
    Vector4 at{};
    int32_t owner = -1;
    EXPECT_FALSE(RoleWorld::FindLiveRoadblock(at, owner));
    ASSERT_NE(RoadWorld::GetLinks().liveRoadblock, nullptr);
    EXPECT_FALSE(RoadWorld::GetLinks().liveRoadblock(at));
    // No frame follows, so the roadblock is found from its creation on, before it has a placement
    // record. The position reported is the one in the weapon request.
    Deploy(1, {12.0f, 1.0f, -7.0f, 0.0f});
    ASSERT_TRUE(RoleWorld::FindLiveRoadblock(at, owner));
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(at.x, 12.0f);
    EXPECT_EQ(at.z, -7.0f);
    Vector4 road{};
    ASSERT_TRUE(RoadWorld::GetLinks().liveRoadblock(road));
    EXPECT_EQ(road.y, 1.0f);
    weapons().RemoveWeapon(1, 50, false);
    EXPECT_FALSE(RoleWorld::FindLiveRoadblock(at, owner));
}
} // namespace roadblock_weapon_test
