/*
 * These tests place fake cars and contacts in a pursuit test world, run the driving facts for a
 * frame and compare the results with hand-worked numbers. Frame facts need an Update after each
 * change of the scene, while the cone, collider and wake queries are called straight after cars
 * are placed. Several scenes put a nearer but ineligible car beside the expected one, so that a
 * dropped filter changes the answer. Expectations on ties also pin down which slot wins.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/text/crc.h"
#include "gamelogic/pursuit/pursuit_test_world.h"

namespace driving_facts_manager_test
{
using pursuit_test::Fake;

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

class DrivingFactsTest : public pursuit_test::PursuitWorldTest
{
protected:
    // A competitor's car at distance d, angle degrees off the +z axis towards +x.
    void AtBearing(int32_t car, float d, float degrees, float yaw = 0.0f)
    {
        // Yaw is separate from the bearing, so a car can sit anywhere around the origin while
        // facing any way. A distance of 30 at 37 degrees lands at about (18.05, 0, 23.96).
        PlaceCar(car, d * std::sin(degrees * kDegrees), 0.0f, d * std::cos(degrees * kDegrees), yaw);
    }
};

TEST_F(DrivingFactsTest, ConstructionPublishesTheFactsAndClearsThem)
{
    DrivingFactsManager& f = facts();
    EXPECT_EQ(f.wakeIncludesCops, 1);
    EXPECT_EQ(f.crashTimer, 0.0f);
    for (int32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(f.trafficTouched[c], 0xFFFFFFFFu);
        EXPECT_EQ(f.distances[c].x, FLT_MAX);
        EXPECT_EQ(f.distances[c].w, FLT_MAX);
    }
    // The binding manager is searched by the CRC of the name, which proves the root was registered
    // under exactly that string.
    const DovBinding::BindingObjectRecord* root = module->bindingManager.FindObject(StringCrc32("DrivingFacts"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &f);
    EXPECT_STREQ(root->description, "Data about the player's status in Pursuit mode");
    EXPECT_STREQ(root->type->description, "Master of shared facts about driving");
    const struct
    {
        const char* name;
        const char* description;
        DovBinding::EBindingValueType code;
    } members[] = {
        {"OpponentBearing", "Angle to the closest opponent (priority given to pursuers/pursuees)",
         DovBinding::EBindingValueType::Float},
        {"ClosestRivalBearing", "Angle to the closest rival", DovBinding::EBindingValueType::Float},
        {"ClosestRivalDistance", "Distance to the closest rival", DovBinding::EBindingValueType::Float},
        {"ClosestRival", "Competitor index of the closest rival", DovBinding::EBindingValueType::Int32},
    };
    for (const auto& m : members)
    {
        const DovBinding::BindingPropertyRecord* p =
            DovBinding::BindingManager::FindProperty(root->type, StringCrc32(m.name));
        ASSERT_NE(p, nullptr) << m.name;
        EXPECT_STREQ(p->description, m.description);
        EXPECT_EQ(p->valueCode, m.code) << m.name;
    }
    // Ties the bound field to the member itself: an offset to a neighbouring index would have the
    // same type and pass the checks above.
    EXPECT_EQ(DovBinding::BindingManager::FindProperty(root->type, StringCrc32("ClosestRival"))->location,
              offsetof(DrivingFactsManager, closestRival));
}

TEST_F(DrivingFactsTest, WithoutALocalCarEverythingIsNone)
{
    // The local competitor exists but no car is placed for it, which is the case that makes the
    // update clear everything.
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1);
    // A cop with a perfectly good car is present, so the -1 results come from the missing local
    // car and not from an empty world.
    PlaceCar(1, 0, 0, 10);
    facts().Update();
    const DrivingFactsManager& f = facts();
    for (int32_t i : {f.closestAhead, f.mostVisibleRival, f.closestCopAhead, f.closestRacerAhead, f.closestRival,
                      f.closestCop, f.closestRacer})
        EXPECT_EQ(i, -1);
    for (int32_t c = 0; c < 8; ++c)
        EXPECT_EQ(f.distances[c].y, FLT_MAX) << c;
    // Slot 1 would point along +z if it had been computed; zero shows that its entry was cleared
    // too.
    EXPECT_EQ(f.directions[1].z, 0.0f);
    EXPECT_EQ(f.GetOpponentBearing(), 0.0f);
    EXPECT_EQ(f.GetClosestRivalBearing(), 0.0f);
    EXPECT_EQ(f.GetClosestRivalDistance(), 0.0f);
    const KoMathVPU::Vector4 d = f.GetCompetitorDistance(0, 1);
    EXPECT_EQ(d.x, -1.0f);
    EXPECT_EQ(d.w, -1.0f);
}

TEST_F(DrivingFactsTest, TheClosestCompetitorsByDistanceAndHeading)
{
    // The local racer at the origin faces +z; the others sit around it.
    Racer(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 0, 0, 0);
    const struct
    {
        int32_t slot;
        bool cop;
        float distance;
        float degrees;
    } around[] = {
        {1, true, 0.0f, 0.0f},     // on the local car: distance 0, no direction, not ahead
        {2, true, 30.0f, 37.0f},   // 37 degrees off the nose: not ahead
        {3, true, 31.0f, -36.0f},  // a cop ahead
        {4, false, 20.0f, 180.0f}, // a racer behind
        {5, false, 25.0f, 10.0f},  // a racer ahead
    };
    for (const auto& a : around)
    {
        AddCompetitor(a.slot, kCompetitorAI, a.cop, -1, a.slot);
        // The yaw grows with the slot (90 degrees for 2, 180 for 4), so the forward axes can be
        // told apart. It must not affect who is ahead, as that depends on the local car's heading
        // alone.
        AtBearing(a.slot, a.distance, a.degrees, 45.0f * float(a.slot));
    }
    facts().Update();
    const DrivingFactsManager& f = facts();
    EXPECT_EQ(f.distances[1].x, 0.0f);
    EXPECT_EQ(f.directions[1].x, 0.0f);
    EXPECT_EQ(f.directions[1].z, 0.0f) << "no direction at zero offset, not NaN";
    EXPECT_FALSE(std::isnan(f.directions[1].y));
    EXPECT_NEAR(f.distances[2].x, 30.0f, 1e-4f);
    EXPECT_EQ(f.distances[2].x, f.distances[2].w) << "all four lanes";
    EXPECT_NEAR(f.directions[5].z, std::cos(10.0f * kDegrees), 1e-5f);
    EXPECT_NEAR(f.forwardAxes[4].z, -1.0f, 1e-5f) << "the other car's own forward axis";
    EXPECT_NEAR(f.forwardAxes[2].x, std::sin(90.0f * kDegrees), 1e-5f);
    EXPECT_EQ(f.offsets[0].x, 0.0f) << "the local slot is empty";
    EXPECT_EQ(f.distances[0].x, FLT_MAX);
    EXPECT_EQ(f.closestCop, 1);
    EXPECT_EQ(f.closestCopAhead, 3) << "2 is 37 degrees off";
    EXPECT_EQ(f.closestRacer, 4);
    EXPECT_EQ(f.closestRacerAhead, 5);
    EXPECT_EQ(f.closestAhead, 5) << "the racer ahead is nearer than the cop ahead";
    EXPECT_EQ(f.closestRival, 1) << "a local racer's rivals are cops";
    EXPECT_EQ(f.mostVisibleRival, 3);
    EXPECT_EQ(f.GetClosestRivalDistance(), 0.0f);
    // Slots 4 and 5 are both non-local: one is 20 behind the origin, the other about 4.34 to the
    // side and 24.62 ahead, so they are roughly 44.83 apart.
    EXPECT_NEAR(f.GetCompetitorDistance(4, 5).z, std::hypot(25.0f * std::sin(10.0f * kDegrees),
                                                             25.0f * std::cos(10.0f * kDegrees) + 20.0f),
                1e-3f);

    // Tie at equal distance: the lower index; a local cop's rivals are racers.
    module->competitors.records[0].isCop = 1;
    // Moves cop 1 off the local car to exactly where cop 2 stands, making a true tie at 30.
    AtBearing(1, 30.0f, 37.0f);
    facts().Update();
    EXPECT_EQ(f.closestCop, 1) << "1 and 2 tie; the lower index";
    EXPECT_EQ(f.closestRival, 4);
    EXPECT_EQ(f.mostVisibleRival, 5);
    EXPECT_EQ(f.closestAhead, 5) << "the racer ahead (25) is nearer than the cop ahead (31)";
    // Racer 5 keeps its bearing and goes from 25 to 40, past cop 3 at 31, so only the distance
    // comparison decides the change.
    AtBearing(5, 40.0f, 10.0f);
    facts().Update();
    EXPECT_EQ(f.closestAhead, 3) << "now the cop ahead is";
}

TEST_F(DrivingFactsTest, BearingsWrapAndTheOpponentIsTheNearestOtherSide)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 0, 0, 0, 90.0f); // facing +x
    Cop(1);
    Cop(2);
    Cop(3);
    Racer(4);
    PlaceCar(1, 0, 0, 10);   // +z: 90 degrees to the left of +x in atan2(z, x)
    PlaceCar(2, 0, 0, -10);  // -z
    // The tiny positive z puts the angle just under +pi; with z slightly negative it would come
    // out near -pi.
    PlaceCar(3, -12, 0, 0.001f);
    // The nearest car of all, but a racer like the local player. If the side were ignored, it
    // would win the opponent bearing.
    PlaceCar(4, 1, 0, 0);
    facts().Update();
    const DrivingFactsManager& f = facts();
    EXPECT_NEAR(f.GetRelativeAngle(1), 3.14159265f / 2.0f, 1e-5f);
    EXPECT_NEAR(f.GetRelativeAngle(2), -3.14159265f / 2.0f, 1e-5f);
    EXPECT_NEAR(f.GetRelativeAngle(3), 3.14159f, 1e-3f);
    EXPECT_LE(f.GetRelativeAngle(3), 3.14159266f) << "within -pi..pi";
    EXPECT_EQ(f.GetRelativeAngle(-1), 0.0f);
    // 1 and 2 tie at 10: the bearing takes the higher index; racer 4 is the same side.
    EXPECT_NEAR(f.GetOpponentBearing(), f.GetRelativeAngle(2), 1e-6f);
    // No Update follows, because the bearing checks hidden status on each call and needs only the
    // stored distances.
    status().SetHidden(2, true);
    EXPECT_NEAR(f.GetOpponentBearing(), f.GetRelativeAngle(1), 1e-6f) << "a hidden one does not count";
    status().SetHidden(2, false);
    // While the local competitor is in a pursuit only its opponents there count.
    ASSERT_TRUE(pursuit().StartPursuitPair(3, 0, 10.0f, false));
    // Cop 3 is 12 away, farther than both cops at 10, and is chosen solely because it is in the
    // local competitor's pursuit.
    EXPECT_NEAR(f.GetOpponentBearing(), f.GetRelativeAngle(3), 1e-6f);
    EXPECT_EQ(f.closestRival, 1) << "the closest rival keeps the lower index";
    EXPECT_NEAR(f.GetClosestRivalBearing(), f.GetRelativeAngle(1), 1e-6f);
}

TEST_F(DrivingFactsTest, ContactsOfTheFrame)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1);
    Racer(2, kCompetitorRemotePlayer, 2);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(1, 0, 0, 5, 90.0f);
    PlaceCar(2, 50, 0, 0);
    const uint32_t traffic = Fake().firstTraffic;
    // Cars' entities are numbered from 100, so 101 is car 1. Only the first pair qualifies: the
    // second id is one past the traffic range and 77 is no traffic at all. Were either accepted,
    // it would replace the expected id, since the last contact wins.
    Fake().entityContacts[1] = {{101, traffic + 408}, {traffic + 409, 101}, {101, 77}};
    // A valid traffic id on a remote player's car, so only the competitor's type can keep it out.
    Fake().entityContacts[2] = {{102, traffic}};
    Fake().entityContacts[0] = {{traffic + 3, 100}};
    // The local car's nose, front left, touches car 1's right flank near its tail.
    PursuitWorld::CarContact touch;
    touch.otherCar = 1;
    touch.pointOnOwn = {-0.5f, 0.0f, 2.0f, 1.0f};
    touch.pointOnOther = {1.0f, 0.0f, 4.0f, 1.0f};
    // The third car is the local one here, which sets touchedNamesLocal; the next frame uses 5 to
    // see it cleared.
    touch.thirdCar = 0;
    Fake().carContacts[0] = {touch};
    facts().Update();
    const DrivingFactsManager& f = facts();
    EXPECT_EQ(f.touchedTraffic[1], 1) << "the last of the 409 ids";
    EXPECT_EQ(f.trafficTouched[1], traffic + 408);
    EXPECT_EQ(f.touchedTraffic[2], 0) << "a remote competitor's contacts are its machine's";
    EXPECT_EQ(f.touchedTraffic[0], 1) << "either order of the pair";
    EXPECT_EQ(f.trafficTouched[0], traffic + 3);
    EXPECT_EQ(f.touchedCompetitor, 1);
    EXPECT_EQ(f.touchedCompetitorIndex, 1u);
    EXPECT_EQ(f.touchedNamesLocal, 1);
    EXPECT_EQ(f.localHitSide, 1u) << "front, x <= 0";
    // Car 1 faces +x: its right is -z; the point is 1 ahead of it and 1 to its right.
    EXPECT_EQ(f.otherHitSide, 2u) << "in car 1's own frame";
    // The next frame starts clear.
    Fake().entityContacts[1].clear();
    Fake().entityContacts[0].clear();
    Fake().carContacts[0][0].thirdCar = 5;
    Fake().carContacts[0][0].pointOnOwn = {0.5f, 0.0f, -2.0f, 1.0f};
    // Car 1 stands at (0, 0, 5) facing +x, so this point is one behind it and one to its left,
    // which is rear left (3).
    Fake().carContacts[0][0].pointOnOther = {-1.0f, 0.0f, 6.0f, 1.0f};
    facts().Update();
    EXPECT_EQ(f.touchedTraffic[1], 0);
    EXPECT_EQ(f.trafficTouched[1], 0xFFFFFFFFu);
    EXPECT_EQ(f.touchedNamesLocal, 0);
    EXPECT_EQ(f.localHitSide, 4u) << "rear, x > 0";
    EXPECT_EQ(f.otherHitSide, 3u) << "behind car 1 and to its left";
    Fake().carContacts[0].clear();
    facts().Update();
    EXPECT_EQ(f.touchedCompetitor, 0);
    EXPECT_EQ(f.localHitSide, 0u);
}

TEST_F(DrivingFactsTest, HitSidesFromTheSignsOfXAndZ)
{
    const struct
    {
        float x, z;
        uint32_t side;
    } cases[] = {{-1.0f, 1.0f, 1}, {0.0f, 1.0f, 1}, {1.0f, 1.0f, 2}, {-1.0f, -1.0f, 3}, {0.0f, 0.0f, 3}, {2.0f, -0.5f, 4}};
    // The cases with a zero fix the boundaries: x = 0 belongs to the left, and z = 0 to the rear.
    for (const auto& c : cases)
        EXPECT_EQ(DrivingFactsManager::HitSideOf(c.x, c.z), c.side) << c.x << "," << c.z;
}

TEST_F(DrivingFactsTest, TheCrashTimerStartsAtTwoSecondsAndFallsTheSameFrame)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 0, 0, 0);
    // A coarse step that binary floats hold exactly, so the timer can be compared for equality:
    // 2.0 - 0.5 = 1.5.
    clock().step = 0.5f;
    Fake().crashBits[0] = true;
    facts().Update();
    EXPECT_EQ(facts().crashTimer, 1.5f);
    Fake().crashBits[0] = false;
    // The frame now lasts 0.5 x 2 = 1 s, taking the timer from 1.5 to 0.5; the frame after that
    // would overshoot and stops at 0.
    clock().scale = 2.0f;
    facts().Update();
    EXPECT_EQ(facts().crashTimer, 0.5f) << "step times scale";
    facts().Update();
    EXPECT_EQ(facts().crashTimer, 0.0f) << "not below 0";
    facts().Update();
    EXPECT_EQ(facts().crashTimer, 0.0f);
}

TEST_F(DrivingFactsTest, TheLocalCarsMoveAndTheStatistics)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 0, 0, 0);
    facts().Update();
    EXPECT_EQ(facts().distanceMoved, 0.0f) << "no previous position yet";
    // A 1.8 by 2.4 step is a 3-4-5 triangle, so the move is 3.0 along neither axis, within the
    // limit of 3.725.
    PlaceCar(0, 1.8f, 0, 2.4f);
    facts().Update();
    EXPECT_FLOAT_EQ(facts().distanceMoved, 3.0f);
    // 223.52 m/s over a sixtieth of a second is 3.725 m: more is a teleport.
    PlaceCar(0, 1.8f, 0, 2.4f + 3.72f);
    facts().Update();
    EXPECT_NEAR(facts().distanceMoved, 3.72f, 1e-4f);
    // 3.73 is just over the limit where 3.72 was just under, so the pair of moves brackets the
    // threshold.
    PlaceCar(0, 1.8f, 0, 6.12f + 3.73f);
    facts().Update();
    EXPECT_EQ(facts().distanceMoved, 0.0f) << "a jump";
    EXPECT_NEAR(module->saveGameOnline.report.stats.distance, 3.0 + 3.72, 1e-3);
    // Four updates have run so far, including the first without a measured move and the one with
    // the jump: time counts in each, distance does not.
    EXPECT_EQ(module->saveGameOnline.report.stats.time, 4u * 16666u) << "truncated microseconds a frame";
    Fake().cars[0].physical = 0;
    facts().Update();
    EXPECT_EQ(facts().hasPreviousPosition, 0) << "a car without a body forgets its place";
    Fake().cars[0].physical = 1;
    // A 100 m displacement that reads as 0 in the next update because the bodiless frame dropped
    // the previous position.
    PlaceCar(0, 100, 0, 0);
    facts().Update();
    EXPECT_EQ(facts().distanceMoved, 0.0f);
    clock().running = 0;
    facts().Update();
    // Two more running frames bring the count from four to six, the bodiless one among them; the
    // update with the stopped clock adds none.
    EXPECT_EQ(module->saveGameOnline.report.stats.time, 6u * 16666u) << "nothing while the clock stands";
}

TEST_F(DrivingFactsTest, ConeTargetsFromTheShootersNose)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(1);
    Racer(2);
    Cop(3);
    Cop(4);
    PlaceCar(0, 0, 0, 0, 90.0f); // facing +x
    PlaceCar(1, 30, 0, 5);       // about 9.5 degrees off, 30.4 away
    PlaceCar(2, 20, 0, 0);       // straight ahead, 20 away
    PlaceCar(3, 15, 0, 0.5f, 90.0f); // a cop ahead too, facing +x
    PlaceCar(4, -5, 0, 0);       // behind
    // No Update is run in this test: the cone queries take positions from the cars directly.
    const DrivingFactsManager& f = facts();
    EXPECT_EQ(f.FindTargetInCone(0, 30.0f, 100.0f, 0.0f), 3) << "the nearest in the cone, whatever its side";
    // Cop 3 sits half a metre off the axis, so it is about 15.008 away and just misses a limit of
    // 15. Moving the origin 1 forward, as in the next check, brings it to about 14.01.
    EXPECT_EQ(f.FindTargetInCone(0, 30.0f, 15.0f, 0.0f), -1) << "nearer than D only";
    EXPECT_EQ(f.FindTargetInCone(0, 30.0f, 15.0f, 1.0f), 3) << "the origin o ahead of the car";
    // With the origin at x = 18, car 2 is 2 ahead and car 1 about 13, while car 3 at 15 has a
    // negative facing.
    EXPECT_EQ(f.FindTargetInCone(0, 30.0f, 100.0f, 18.0f), 2) << "3 is now behind the origin";
    // Cop 3 is nearer but about 1.9 degrees off the axis, so the narrow cone leaves it out.
    EXPECT_EQ(f.FindTargetInCone(0, 1.0f, 100.0f, 0.0f), 2) << "within 1 degree only 2";
    EXPECT_TRUE(f.IsTargetInCone(0, 1, 10.0f, 100.0f, 0.0f));
    EXPECT_FALSE(f.IsTargetInCone(0, 1, 9.0f, 100.0f, 0.0f));
    EXPECT_FALSE(f.IsTargetInCone(0, 4, 180.0f, 100.0f, 0.0f)) << "facing must be above 0";
    EXPECT_FALSE(f.IsTargetInCone(0, 6, 180.0f, 100.0f, 0.0f)) << "no competitor";
    EXPECT_EQ(f.FindTargetInCone(6, 180.0f, 100.0f, 0.0f), -1);
    // Two AI of one side skip each other: the AI cop 4 just ahead of the AI cop 3.
    PlaceCar(4, 17, 0, 0.5f, 90.0f);
    // From cop 3, the other AI cop is only 2 ahead and would be nearest. Passing over it leaves
    // racer 2, about 5 away and 5.7 degrees off the nose.
    EXPECT_EQ(f.FindTargetInCone(3, 30.0f, 100.0f, 0.0f), 2);
    EXPECT_EQ(f.FindTargetInCone(0, 30.0f, 100.0f, 0.0f), 3) << "the local cop may aim at any";
    EXPECT_TRUE(f.IsTargetInCone(0, 4, 30.0f, 100.0f, 0.0f));
}

TEST_F(DrivingFactsTest, TheRecentColliderWithinTheSeconds)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(2, 5, 0, 0);
    clock().timeUs = 10000000;
    Fake().lastOther[0] = 2;
    Fake().lastTime[0] = 7500000;
    // 10,000,000 - 7,500,000 microseconds is exactly 2.5 s, which tests that the limit is
    // inclusive.
    EXPECT_EQ(facts().GetRecentCollider(0, 2.5f), 2) << "2.5 s ago counts at 2.5";
    EXPECT_EQ(facts().GetRecentCollider(0, 2.4f), -1);
    // Car 5 is a real collision partner, still recent enough, but no competitor drives it.
    Fake().lastOther[0] = 5;
    EXPECT_EQ(facts().GetRecentCollider(0, 9.0f), -1) << "a car without a competitor";
    Fake().lastOther[0] = -1;
    EXPECT_EQ(facts().GetRecentCollider(0, 9.0f), -1) << "no collision";
    EXPECT_EQ(facts().GetRecentCollider(3, 9.0f), -1);
}

TEST_F(DrivingFactsTest, TheWakeOfNearbyCarsDrivingAway)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1);
    Racer(2);
    PlaceCar(0, 0, 0, 0);
    // 79 is just inside the 80 m wake range and 81, for car 2, just outside. Both cars drive
    // directly away from the local one.
    PlaceCar(1, 0, 0, 79.0f, 0.0f, {0.0f, 0.0f, 30.0f, 0.0f});
    PlaceCar(2, 0, 0, -81.0f, 0.0f, {0.0f, 0.0f, -30.0f, 0.0f});
    DrivingFactsManager& f = facts();
    EXPECT_FLOAT_EQ(f.GetWakeFactor(0), 1.0f) << "car 1 drives straight away along the line";
    EXPECT_EQ(f.GetWakeFactor(2), 0.0f) << "0 is 81 away from 2";
    // cos(a) = 0.975 gives (0.975 - 0.95) x 20 = 0.5; at 0.95 it is 0.
    const float a = std::acos(0.975f);
    // Turns the velocity about 12.8 degrees off the line between the cars, keeping the speed at
    // 30, so only the angle changes the factor.
    Fake().cars[1].velocity = {30.0f * std::sin(a), 0.0f, 30.0f * std::cos(a), 0.0f};
    EXPECT_NEAR(f.GetWakeFactor(0), 0.5f, 1e-4f);
    const float b = std::acos(0.95f);
    Fake().cars[1].velocity = {30.0f * std::sin(b), 0.0f, 30.0f * std::cos(b), 0.0f};
    EXPECT_NEAR(f.GetWakeFactor(0), 0.0f, 1e-5f);
    Fake().cars[1].velocity = {};
    EXPECT_EQ(f.GetWakeFactor(0), 0.0f) << "a car at rest leaves no wake";
    // A cop gets none while the flag is clear.
    PlaceCar(0, 0, 0, 0, 0.0f, {0.0f, 0.0f, -30.0f, 0.0f});
    Fake().cars[1].velocity = {};
    PlaceCar(2, 0, 0, -10.0f, 0.0f, {0.0f, 0.0f, -30.0f, 0.0f});
    // Slot 1 owes its full wake to car 0, 79 m off and driving away towards -z; car 2 is 89 m from
    // it and out of range.
    EXPECT_FLOAT_EQ(f.GetWakeFactor(1), 1.0f) << "0 and 2 drive away from 1";
    f.wakeIncludesCops = 0;
    EXPECT_EQ(f.GetWakeFactor(1), 0.0f);
    // Car 2, 10 m behind slot 0 and driving off, supplies this wake: a source may lie in any
    // direction from the receiver.
    EXPECT_FLOAT_EQ(f.GetWakeFactor(0), 1.0f) << "racers keep theirs";
    EXPECT_EQ(f.GetWakeFactor(5), 0.0f);
    EXPECT_EQ(f.GetWakeFactor(-1), 0.0f);
}
} // namespace driving_facts_manager_test
