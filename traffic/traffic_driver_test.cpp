/*
 * Builds a driver from a fixed start record over stale memory and checks the state it begins in,
 * then the two operations that change its history and its route. The history is a ring of six
 * point and zone pairs; the route is a short queue consumed from the front. Both tests begin from
 * the same spawned driver.
 */
#include "traffic/traffic_driver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace traffic_driver_test
{
// The start values are chosen so derived ones can be told from copied ones: param 4.75 gives
// segment 4, and first point 100 plus that segment gives point 104.
TrafficDriver Spawned()
{
    TrafficDriver d;
    std::memset(&d, 0xBE, sizeof d);
    TrafficDriverStart start{};
    start.zone = 42;
    start.road = 3;
    start.param = 4.75f;
    start.type = {{0x1234u, 0x10u}};
    start.profileSpeed = 30.0f;
    start.personality = 0.625f;
    start.typeAttribute = 2.5f;
    start.roadFirstPoint = 100;
    d.Init(start);
    return d;
}

TEST(TrafficDriverTest, InitCruisesAtTheRoadSpeedWantingARoute)
{
    const TrafficDriver d = Spawned();
    EXPECT_EQ(d.zone, 42);
    EXPECT_EQ(d.road, 3);
    EXPECT_EQ(d.param, 4.75f);
    EXPECT_EQ(d.segment, 4);
    EXPECT_EQ(d.mixEntry.words[0], 0x1234u);
    EXPECT_EQ(d.mixEntry.words[1], 0x10u);
    // 30 x 0.44704 = 13.4112, miles per hour turned into metres per second.
    EXPECT_FLOAT_EQ(d.speed, 13.4112f);
    EXPECT_FLOAT_EQ(d.lastSpeed, 13.4112f);
    EXPECT_EQ(d.lastAcceleration, 0.0f);
    EXPECT_EQ(d.personality, 0.625f);
    EXPECT_FLOAT_EQ(d.typeAttribute, 0.6f);
    EXPECT_EQ(d.gapOffset, 1.0f);
    EXPECT_EQ(d.rearOffset, -1.0f);
    EXPECT_EQ(d.controlMode, 6);
    EXPECT_EQ(d.controlDistance, 3.4028235e38f);
    EXPECT_EQ(d.controlTargetSpeed, 0.0f);
    EXPECT_EQ(d.stopMarker, 254);
    EXPECT_EQ(d.stopMarkerParam, 3.4028235e38f);
    for (const TrafficRouteEntry& entry : d.route)
        EXPECT_EQ(entry.kind, 0);
    EXPECT_EQ(d.laneLinkEnd[0], 255);
    EXPECT_EQ(d.laneLinkEnd[1], 255);
    EXPECT_EQ(d.laneLink[0], 0xFFFE);
    EXPECT_EQ(d.laneLink[1], 0xFFFE);
    EXPECT_EQ(d.lastTurn, 0);
    EXPECT_EQ(d.physicsTarget, 0);
    for (uint32_t k = 0; k < 6; ++k)
    {
        // All six slots start with the spawn point, so the newest slot is valid before anything
        // has been pushed.
        EXPECT_EQ(d.recentPoints[k], 104) << k;
        EXPECT_EQ(d.recentZones[k], 42) << k;
    }
    EXPECT_EQ(d.recentNext, 0);
    EXPECT_EQ(d.previousRoad, -1);
    EXPECT_EQ(d.previousZone, -1);
    // 18 is 0x12; its 0x10 bit is the one DropRouteEntry raises to ask for a route.
    EXPECT_EQ(d.stateFlags, 18);
    EXPECT_EQ(d.releaseFlags, 0x01);
}

TEST(TrafficDriverTest, TheRecentPointRingSkipsARepeatOfItsNewestAndWraps)
{
    TrafficDriver d = Spawned();
    d.PushVisitedPoint(104, 42);
    EXPECT_EQ(d.recentNext, 0) << "the newest (slot 5) is already 104 in zone 42";
    d.PushVisitedPoint(104, 43);
    EXPECT_EQ(d.recentNext, 1) << "the same point of another zone is new";
    EXPECT_EQ(d.recentZones[0], 43);
    // Five pushes fill slots 1 to 5, which brings recentNext from 1 round to 0.
    for (uint16_t p = 200; p < 205; ++p)
        d.PushVisitedPoint(p, 43);
    EXPECT_EQ(d.recentNext, 0);
    EXPECT_EQ(d.NewestRecentSlot(), 5u);
    EXPECT_EQ(d.recentPoints[5], 204);
    // With recentNext at 0 the newest entry is in slot 5, so the repeat check has to look back
    // across the wrap.
    d.PushVisitedPoint(204, 43);
    EXPECT_EQ(d.recentNext, 0);
    d.PushVisitedPoint(205, 43);
    EXPECT_EQ(d.recentPoints[0], 205);
    EXPECT_EQ(d.recentNext, 1);
}

TEST(TrafficDriverTest, DroppingARouteEntryMovesTheSecondUpAndWantsANewRoute)
{
    TrafficDriver d = Spawned();
    // Starts with the 0x10 bit clear, so the final 0x11 shows it was added while the 0x01 bit was
    // kept.
    d.stateFlags = 0x01;
    d.route[0] = {TrafficRouteEntry::kLaneChange, 2, 17, 4, 9};
    d.route[1] = {TrafficRouteEntry::kNextRoad, 1, 43, 6, 0};
    d.DropRouteEntry();
    EXPECT_EQ(d.route[0].kind, TrafficRouteEntry::kNextRoad);
    EXPECT_EQ(d.route[0].choice, 1);
    EXPECT_EQ(d.route[0].zoneOrLink, 43);
    EXPECT_EQ(d.route[0].road, 6);
    EXPECT_EQ(d.route[1].kind, TrafficRouteEntry::kNone);
    EXPECT_EQ(d.stateFlags, 0x11);
}
} // namespace traffic_driver_test
