/*
 * Posts traffic commands into an inbox, drains them through the traffic system and checks the
 * state they leave behind. The fixture supplies the inbox, the system and the race cars; a test
 * seeds the fields it cares about, posts, calls Drain and then reads the system directly. Nothing
 * changes between posting and draining, so expectations belong after a Drain. Seeds are mostly
 * chosen to differ from the expected result, so that a skipped command shows up. Several tests
 * also post values just past a range or a list's capacity and expect them to be dropped.
 */
#include "traffic/traffic_commands.h"

#include <gtest/gtest.h>

#include "traffic/traffic_test_support.h"
#include "network/online_state_seam.h"

namespace traffic_commands_test
{
using traffic_test::TrafficModuleFixture;
using Header = ModuleCommandHeader;

class TrafficCommandsTest : public TrafficModuleFixture
{
protected:
    // Runs the system's command step over everything posted so far. The inbox is empty afterwards,
    // which lets a test post a further batch.
    void Drain() { S().ProcessCommands(*inbox); }
};

TEST_F(TrafficCommandsTest, TheValueCommandsSetTheirFieldsInPostingOrder)
{
    // Commands 0 and 1 both write the location, so finding x at 4 rather than 1 proves they ran in
    // posting order. Command 1 carries no flags, and enable must stay at the 1 that command 0 set.
    Post(TrafficKillAtLocationCommand{Header(kTrafficEnableKillAtLocation), {1, 2, 3, 1}, 1, 0});
    Post(TrafficKillLocationCommand{Header(kTrafficSetKillLocation), {4, 5, 6, 1}});
    TrafficClearInRadiusCommand clear{};
    clear.header = Header(kTrafficClearInRadius);
    clear.position = {7, 0, 8, 1};
    clear.radius = 120.0f;
    // Low word first: 5 and 2 stand for 2 x 2^32 + 5 on the simulation clock.
    clear.time[0] = 5;
    clear.time[1] = 2;
    clear.flag = 1;
    Post(clear);
    Post(TrafficTwoValuesCommand{Header(kTrafficCommand3), 0.5f, 0.25f, 1});
    Post(TrafficDensityCommand{Header(kTrafficSetDensity), 0.3f, 1});
    TrafficByteValueCommand release{};
    release.header = Header(kTrafficCommand15);
    release.flag = 1;
    release.value[0] = 1;
    // A high word with its top bit set and a low word of 1 must join to 0x8000000000000001;
    // swapped words or a sign extension would give another number.
    release.value[1] = 0x80000000u;
    Post(release);
    Drain();
    const TrafficSystem& s = S();
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(inbox->list.used, 0);
    EXPECT_EQ(s.killLocation.x, 4.0f) << "command 1 moves the location";
    EXPECT_EQ(s.killLocation.z, 6.0f);
    EXPECT_EQ(s.killEnabled, 1u) << "and leaves the flags";
    EXPECT_EQ(s.killFlag, 0u);
    EXPECT_EQ(s.clearPending, 1u);
    EXPECT_EQ(s.clearArea.radius, 120.0f);
    EXPECT_EQ(s.clearArea.position.z, 8.0f);
    EXPECT_EQ(s.clearArea.time[1], 2u);
    EXPECT_EQ(s.clearArea.flag, 1u);
    EXPECT_EQ(s.racerZoneDistances[0], 0.5f);
    EXPECT_EQ(s.racerZoneDistances[1], 0.25f);
    EXPECT_EQ(s.requestedDensity, 0.3f);
    EXPECT_EQ(s.densityInEffect, 1.0f) << "the density takes effect at the density update";
    EXPECT_EQ(s.releaseTime, 0x8000000000000001ull);
    EXPECT_EQ(s.releaseArmed, 1u);

    // Without enable both fall back; a command shorter than its record and kinds past 16 are skipped.
    Post(TrafficTwoValuesCommand{Header(kTrafficCommand3), 0.5f, 0.25f, 0});
    Post(TrafficDensityCommand{Header(kTrafficSetDensity), 0.3f, 0});
    // A bare head is 16 bytes while command 1 needs 32, so its position would have to come from
    // bytes beyond the command. The location has to stay at x = 4.
    Post(Header(kTrafficSetKillLocation));
    Post(TrafficKillLocationCommand{Header(17), {9, 9, 9, 1}});
    // The largest id there is; compared as a signed number it would be -1 and pass for a kind
    // below 17.
    Post(TrafficKillLocationCommand{Header(0xFFFFFFFFu), {9, 9, 9, 1}});
    Drain();
    EXPECT_EQ(s.racerZoneDistances[0], -1.0f);
    EXPECT_EQ(s.racerZoneDistances[1], -1.0f);
    EXPECT_EQ(s.requestedDensity, 1.0f);
    EXPECT_EQ(s.killLocation.x, 4.0f);
    EXPECT_EQ(inbox->GetCount(), 0);
}

TEST_F(TrafficCommandsTest, StopRestartResetAndStartMoveThePhaseWords)
{
    // One row: the command, the phase and online state it meets, and the values expected after a
    // single drain.
    struct Case
    {
        const char* what;
        uint32_t kind;
        uint32_t phase;
        bool online, host;
        uint32_t phaseAfter;
        int32_t holdAfter;
        uint32_t holdOnStartAfter;
        uint8_t restartFlag;
        uint8_t cleanUps;
    };
    // Only a running system (phase 1) moves to phase 2 with hold at -1; in phase 0 both words
    // stay. An offline restart lowers holdOnStart and asks for both clean-ups even while waiting.
    // Online, the host only raises the flag and a client changes nothing.
    const Case cases[] = {
        {"stop while running", kTrafficStop, 1, false, false, 2, -1, 1, 0, 0},
        {"stop while waiting only holds the next start", kTrafficStop, 0, false, false, 0, 0, 1, 0, 0},
        {"restart offline", kTrafficRestart, 1, false, false, 2, -1, 0, 0, 1},
        {"restart offline while waiting", kTrafficRestart, 0, false, false, 0, 0, 0, 0, 1},
        {"restart on the host raises the flag", kTrafficRestart, 1, true, true, 1, 0, 1, 1, 0},
        {"restart on a client does nothing", kTrafficRestart, 1, true, false, 1, 0, 1, 0, 0},
        {"reset", kTrafficReset, 1, false, false, 2, -1, 1, 0, 1},
        {"start", kTrafficStart, 1, false, false, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // One system serves all rows, so each field a row checks is seeded again here; otherwise a
        // row would inherit the result of the one before.
        SCOPED_TRACE(c.what);
        TrafficSystem& s = S();
        s.phase = c.phase;
        // Start is expected to leave hold at 0, so its row begins at 1 to make the change visible.
        s.hold = c.kind == kTrafficStart ? 1 : 0;
        s.stopStep = TrafficSystem::kNoStopStep;
        s.holdOnStart = 1;
        s.startZonesValid = 1;
        s.cleanUpRequests[0] = s.cleanUpRequests[1] = 0;
        s.netSync.restartRequested = 0;
        OnlineStateSeam::Game(*network).hasCurrentGame = c.online ? 1 : 0;
        OnlineStateSeam::Game(*network).hostsCurrentGame = c.host ? 1 : 0;
        PostKind(c.kind);
        Drain();
        EXPECT_EQ(s.phase, c.phaseAfter);
        EXPECT_EQ(s.hold, c.holdAfter);
        EXPECT_EQ(s.holdOnStart, c.holdOnStartAfter);
        EXPECT_EQ(s.netSync.restartRequested, c.restartFlag);
        EXPECT_EQ(s.cleanUpRequests[0], c.cleanUps);
        EXPECT_EQ(s.cleanUpRequests[1], c.cleanUps);
        if (c.phaseAfter == 2)
        {
            // The seed was kNoStopStep, so 0 shows that the stop sequence was really begun.
            EXPECT_EQ(s.stopStep, 0u);
        }
        if (c.kind == kTrafficRestart && !c.online)
        {
            EXPECT_EQ(s.startZonesValid, 0u);
        }
    }
}

TEST_F(TrafficCommandsTest, ResetStoresAZonePerCarAndNoneForInactiveCars)
{
    LocalCar(false);
    S().phase = 1;
    PostKind(kTrafficReset);
    // Both resets are handled in one drain, so the second meets a system already in phase 2 and
    // must not disturb the stop under way.
    PostKind(kTrafficReset);
    Drain();
    EXPECT_EQ(S().phase, 2u) << "two resets stop once";
    EXPECT_EQ(S().stopStep, 0u);
    EXPECT_EQ(S().startZonesValid, 1u);
    EXPECT_EQ(S().holdOnStart, 1u);
    // 0xFFFF stands for no zone. startZonesValid is still 1, since the stored set counts as valid
    // even when no car has a zone.
    for (uint16_t zone : S().startZones)
        EXPECT_EQ(zone, 0xFFFF);
}

TEST_F(TrafficCommandsTest, ACompetitorLeavingEmptiesTheSetsOfInactiveCarsOnly)
{
    // Non-zero counts in all sets, so that an emptied set can be told from an untouched one.
    for (TrafficZoneSet& set : S().carZones)
        set.count = 3;
    raceCars->cars[1].active = 1;
    raceCars->cars[6].active = 1;
    Post(TrafficCompetitorCommand{Header(kTrafficCompetitorChanged), 0, 1, 1});
    Drain();
    for (const TrafficZoneSet& set : S().carZones)
        EXPECT_EQ(set.count, 3u) << "joined: nothing";
    // The command names competitor 1, but the cars' active flags decide: sets 1 and 6 keep their 3
    // entries and the other six are emptied.
    Post(TrafficCompetitorCommand{Header(kTrafficCompetitorChanged), 0, 1, 0});
    Drain();
    for (uint32_t car = 0; car < 8; ++car)
        EXPECT_EQ(S().carZones[car].count, car == 1 || car == 6 ? 3u : 0u) << car;
}

TEST_F(TrafficCommandsTest, MarkingTakesOnlyEntitiesAndSetsOfItsRanges)
{
    TrafficSystem& s = S();
    const uint32_t first = s.firstEntityId;
    // Objects 5, 6 and 5 again: marking record 355 must reach both releases of object 5 and pass
    // over object 6. Record and object number differ by 350 here.
    s.timedReleases[0].object = 5;
    s.timedReleases[1].object = 6;
    s.timedReleases[2].object = 5;
    std::memset(s.timedReleases[0].flags, 0, 16);
    std::memset(s.timedReleases[1].flags, 0, 16);
    std::memset(s.timedReleases[2].flags, 0, 16);
    s.timedReleaseCount = 3;
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first + 355, 7});
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first + 12, 0});
    // Records run from 0 to 408, so 408 is taken and 409 refused. An id of first - 1 lies below
    // the block, where an unsigned subtraction would wrap to a huge index, and set 8 is one past
    // the last set.
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first + 408, 3});
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first + 409, 3});
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first - 1, 3});
    Post(TrafficHitVehicleCommand{Header(kTrafficSetHitVehicle), first + 13, 8});
    Drain();
    EXPECT_TRUE(s.purpose[7].Test(355));
    EXPECT_EQ(s.timedReleases[0].flags[7], 1u);
    EXPECT_EQ(s.timedReleases[2].flags[7], 1u);
    EXPECT_EQ(s.timedReleases[1].flags[7], 0u);
    EXPECT_TRUE(s.purpose[0].Test(12));
    EXPECT_EQ(s.timedReleases[0].flags[0], 0u) << "record 12 is no placed object";
    EXPECT_TRUE(s.purpose[3].Test(408));
    for (const TrafficRecordSet& set : s.purpose)
        EXPECT_FALSE(set.Test(13)) << "set 8 does not exist";
    // Counting the bits of all sets shows that the refused commands marked nothing anywhere: only
    // 355, 12 and 408 remain.
    uint32_t marked = 0;
    for (const TrafficRecordSet& set : s.purpose)
        for (uint32_t r = set.FindNext(0); r < 409; r = set.FindNext(r + 1))
            ++marked;
    EXPECT_EQ(marked, 3u);
}

TEST_F(TrafficCommandsTest, TheListsTakeWhatFitsAndDropTheRest)
{
    TrafficSystem& s = S();
    for (uint32_t i = 0; i < 36; ++i)
    {
        TrafficRoadblockVehicleCommand c{};
        c.header = Header(kTrafficSpawnRoadblockVehicle);
        c.vehicle = i;
        // The inbox takes 32 commands, so from the 33rd on it is drained before each post. That
        // way the list's own limit of 35 drops vehicle 35, not a full inbox.
        if (i < 32)
            Post(c);
        else
        {
            Drain();
            Post(c);
        }
    }
    Drain();
    EXPECT_EQ(s.placementCount, 35u);
    EXPECT_EQ(s.placements[34].vehicle, 34u);
    for (uint32_t i = 0; i < 25; ++i)
    {
        Post(TrafficPlacementCommand{Header(kTrafficCommand12), {}, i, 2});
        // Draining after 16 posts keeps the inbox below its 32 commands. Of the 25 placements the
        // list keeps 0 to 23 and drops number 24.
        if (i % 16 == 15)
            Drain();
    }
    Drain();
    EXPECT_EQ(s.cutscenePlacementCount, 24u);
    EXPECT_EQ(s.cutscenePlacements[23].first, 23u);
    EXPECT_EQ(s.cutscenePlacements[23].header.id, 12u) << "the head is kept";

    // One spawn request waits at a time.
    RequestStatus first, second;
    TrafficSpawnAtCommand spawn{Header(kTrafficCommand14, &first), {}};
    spawn.placement.rows[3] = {1, 2, 3, 1};
    Post(spawn);
    // The two requests differ only in their status record, so finding &first afterwards proves
    // that the second was dropped and did not replace the waiting one.
    spawn.header.status = &second;
    Post(spawn);
    Drain();
    EXPECT_EQ(s.spawnAtCount, 1u);
    EXPECT_EQ(s.spawnAt.header.status, &first);
    EXPECT_EQ(s.spawnAt.placement.rows[3].y, 2.0f);

    // Takes: placed objects of this block, while the list has room.
    const uint32_t base = s.firstEntityId;
    // Entity ids go in, but the list stores the record index, 360. The other two ids fall just
    // past and just before the block.
    Post(TrafficTakeObjectCommand{Header(kTrafficTakeObject), uint16_t(base + 360)});
    Post(TrafficTakeObjectCommand{Header(kTrafficTakeObject), uint16_t(base + 409)});
    Post(TrafficTakeObjectCommand{Header(kTrafficTakeObject), uint16_t(base - 1)});
    Drain();
    ASSERT_EQ(s.localTakes.count, 1u);
    EXPECT_EQ(s.localTakes.items[0], 360);
    // The count is set to the limit by hand to stand for a full list; the next take must leave it
    // there instead of writing past the end.
    s.localTakes.count = TrafficLimits::kPhysicalList;
    Post(TrafficTakeObjectCommand{Header(kTrafficTakeObject), uint16_t(base + 361)});
    Drain();
    EXPECT_EQ(s.localTakes.count, TrafficLimits::kPhysicalList);
}

TEST_F(TrafficCommandsTest, ClearingCutsceneObjectsReleasesEachListedSlot)
{
    TrafficSystem& s = S();
    s.cutsceneObjects[0].slot = 4;
    // Slot 30 must be passed over without touching a record, yet the list still ends up empty.
    s.cutsceneObjects[1].slot = 30; // not a slot of the pool
    s.cutsceneObjectCount = 2;
    // Slot n of the pool is record 385 + n, so slot 4 is the record 389 tested below.
    s.alive.Set(385 + 4);
    s.cutscenePool.requests[4].flags = 0x01;
    PostKind(kTrafficCommand13);
    Drain();
    EXPECT_EQ(s.cutsceneObjectCount, 0u);
    EXPECT_FALSE(s.alive.Test(389));
    EXPECT_EQ(s.cutscenePool.requests[4].flags, 0x02);
}
} // namespace traffic_commands_test
