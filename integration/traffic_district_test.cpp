// Traffic in the running game: the traffic module loads the district's road data from its
// bundle, fills the lanes of the zones round the player's car, drives them at its driver tick's
// speeds through a junction run by traffic lights, and lets vehicles go that leave the zones.
#include "integration/traffic_run_support.h"
#include "tools/world_data/bundle_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace traffic_district_test
{
using traffic_run::EventRun;
using traffic_run::GameRun;

struct DriverSeen
{
    bool active = false;
    bool alive = false;
    uint16_t zone = 0;
    uint8_t road = 0;
    uint8_t mode = 0;
    float param = 0.0f;
    float speed = 0.0f;
    KoMathVPU::Vector4 position = {};
};

struct FrameSeen
{
    std::vector<uint16_t> zones;
    uint32_t loadState = 0;
    DriverSeen drivers[200];
    // Zone 0's stop flags of markers 0 (east), 1 (west), 2 (south); the three lights' states.
    uint8_t stop[3] = {};
    uint8_t light[3] = {};
    KoMathVPU::Vector4 player = {};
};

void Observe(GameApplication& app, EventRun& run, std::vector<FrameSeen>& frames)
{
    const TrafficSystem& s = app.traffic.system;
    FrameSeen f;
    f.loadState = s.loadState;
    for (uint32_t z = 0; z < s.loadedZones.count; ++z)
        f.zones.push_back(s.loadedZones.zones[z]);
    for (uint32_t i = 0; i < 200; ++i)
    {
        DriverSeen& d = f.drivers[i];
        d.active = s.activeDrivers.Test(i);
        d.alive = s.alive.Test(i);
        if (!d.active)
            continue;
        d.zone = s.drivers[i].zone;
        d.road = s.drivers[i].road;
        d.mode = s.drivers[i].controlMode;
        d.param = s.drivers[i].param;
        d.speed = s.drivers[i].speed;
        d.position = s.worldMatrices[i].rows[3];
    }
    const uint8_t slot = s.zoneToSlot[0];
    if (slot < TrafficLimits::kZoneSlots)
        for (uint32_t m = 0; m < 3; ++m)
            f.stop[m] = s.zoneSlots[slot].stopFlag[m];
    for (uint32_t l = 0; l < 3; ++l)
        f.light[l] = s.lights.records[l].state;
    if (const Competitor* c = app.gameLogic.competitors.GetActive(run.player))
        if (const RaceCarRecord* car = c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr)
            f.player = car->worldMatrix.rows[3];
    frames.push_back(std::move(f));
}

// The first frame in which traffic has loaded zones.
size_t FirstPopulated(const std::vector<FrameSeen>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].zones.empty())
            return i;
    return frames.size();
}

// Within the reach at which traffic asks the vehicle world for a body (50 m), with a metre's play.
bool NearTheRacer(const KoMathVPU::Vector4& vehicle, const KoMathVPU::Vector4& player)
{
    const float dx = vehicle.x - player.x, dy = vehicle.y - player.y, dz = vehicle.z - player.z;
    return dx * dx + dy * dy + dz * dz < 51.0f * 51.0f;
}

uint32_t CountOn(const FrameSeen& f, uint16_t zone, uint8_t road)
{
    uint32_t n = 0;
    for (const DriverSeen& d : f.drivers)
        n += d.active && d.zone == zone && d.road == road ? 1 : 0;
    return n;
}

constexpr float kMph = 0.44704f;

// The traffic of one run of the race with its player standing on the grid. Each check below
// looks at another side of it; they share the run, which is the costly part.
constexpr uint32_t kStandingFrames = 1800;
using Frames = std::vector<FrameSeen>;

// The traffic data loads; once the player's car is in, the player's zone and its neighbour are
// loaded (zone 2, two zones away, never is); the lanes of both fill at once to the density the
// data gives, and every vehicle is built, on its lane, inside the loaded zones.
void CheckLanesFill(const Frames& seen)
{
    const size_t first = FirstPopulated(seen);
    ASSERT_LT(first, seen.size()) << "traffic never loaded a zone";
    EXPECT_EQ(seen[first].loadState, 13u) << "the traffic data did not finish loading";
    for (size_t i = first; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].zones, (std::vector<uint16_t>{0, 1})) << "frame " << i;

    // The density: vehicles a minute times minutes to drive the lane, as the lanes' profiles give
    // (12 a minute over 560 m at 30 mph; 6 a minute over 200 m and 250 m at 25 mph), with the
    // population's rounding and one spawned at the entry.
    const struct
    {
        uint16_t zone;
        uint8_t road;
        float flow, length, mph;
    } lanes[] = {{0, 0, 12.0f, 560.0f, 30.0f}, {0, 1, 12.0f, 560.0f, 30.0f}, {0, 2, 6.0f, 200.0f, 25.0f},
                 {1, 0, 6.0f, 250.0f, 25.0f}};
    uint32_t firstCount = 0;
    for (const auto& lane : lanes)
    {
        const float density = lane.flow / 60.0f * lane.length / (lane.mph * kMph);
        uint32_t most = 0;
        for (size_t i = first; i < seen.size(); ++i)
            most = std::max(most, CountOn(seen[i], lane.zone, lane.road));
        EXPECT_LE(float(most), std::floor(density) + 2.0f) << "zone " << lane.zone << " road " << int(lane.road);
        EXPECT_GE(float(CountOn(seen[first], lane.zone, lane.road)), std::floor(density) - 1.0f)
            << "zone " << lane.zone << " road " << int(lane.road) << " was not filled when it arrived";
        firstCount += CountOn(seen[first], lane.zone, lane.road);
    }
    EXPECT_GE(firstCount, 16u);
    for (size_t i = first; i < seen.size(); ++i)
        for (uint32_t k = 0; k < 200; ++k)
        {
            const DriverSeen& d = seen[i].drivers[k];
            if (!d.active)
                continue;
            ASSERT_NE(d.zone, 2) << "frame " << i << ": a driver in a zone that is not loaded";
            // Built within a tick of spawning: a vehicle of the one model. One that comes within
            // the player's body reach is handed to the vehicle world, which drops it (the
            // southbound lane runs 50 m from the grid, and the standing car creeps some
            // centimetres off its slot).
            if (i >= first + 12 && !NearTheRacer(seen[i - 1].drivers[k].position, seen[i - 1].player))
            {
                EXPECT_TRUE(seen[i - 12].drivers[k].active ? d.alive : true) << "frame " << i << " driver " << k;
            }
            if (!d.alive)
                continue;
            // Inside the two zones, give or take the car length a vehicle starts behind its
            // lane's first point.
            EXPECT_GE(d.position.x, -300.0f - 6.0f);
            EXPECT_LE(d.position.x, 300.0f + 6.0f);
            EXPECT_GE(d.position.z, -400.0f - 6.0f);
            EXPECT_LE(d.position.z, 55.0f + 6.0f);
        }
}

// On the straight lanes every vehicle keeps to its lane's centre line and to the ground (none
// sinks through the road or rises off it); it drives at its road's speed (30 mph on the cross
// lanes, 25 mph southbound) and never faster, covering the distance its speed gives.
void CheckLanesGroundAndSpeed(const Frames& seen)
{
    const size_t first = FirstPopulated(seen);
    ASSERT_LT(first, seen.size());
    uint32_t checked = 0;
    bool reachedSpeed[3] = {};
    uint32_t measured = 0;
    for (size_t i = first + 12; i < seen.size(); ++i)
        for (uint32_t k = 0; k < 200; ++k)
        {
            const DriverSeen& d = seen[i].drivers[k];
            if (!d.active || !d.alive)
                continue;
            SCOPED_TRACE("frame " + std::to_string(i) + " driver " + std::to_string(k));
            EXPECT_NEAR(d.position.y, 0.0f, 0.3f) << "off the ground";
            const float cruise = (d.zone == 0 && d.road < 2 ? 30.0f : 25.0f) * kMph;
            EXPECT_LE(d.speed, cruise * 1.001f) << "faster than the road";
            // Across the lane: each vehicle keeps its own offset from the centre line (its lane
            // target), within the lane's 2 m half width less the car's 0.9 m.
            const bool cross = d.zone == 0 && d.road < 2;
            const float across = cross ? d.position.z : d.position.x;
            const float centre = cross ? (d.road == 0 ? -100.0f : -94.0f) : -40.0f;
            EXPECT_NEAR(across, centre, 2.0f - 0.9f) << "left its lane";
            const DriverSeen& before = seen[i - 1].drivers[k];
            if (before.active && before.alive && before.zone == d.zone && before.road == d.road)
            {
                EXPECT_NEAR(across, cross ? before.position.z : before.position.x, 0.01f) << "drifted across";
            }
            ++checked;
            if (d.zone == 0 && d.speed > cruise * 0.99f)
                reachedSpeed[d.road] = true;
            // A second at a steady speed, on the same road: it covers speed x 1 s.
            if (i + 60 < seen.size())
            {
                const DriverSeen& later = seen[i + 60].drivers[k];
                if (later.active && later.alive && later.zone == d.zone && later.road == d.road &&
                    std::fabs(later.speed - d.speed) < 0.01f && d.speed > 1.0f && i % 30 == 0)
                {
                    const float dx = later.position.x - d.position.x, dz = later.position.z - d.position.z;
                    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), d.speed, 0.35f) << "moved otherwise than its speed";
                    ++measured;
                }
            }
        }
    EXPECT_GT(checked, 1000u);
    EXPECT_GT(measured, 20u);
    for (uint32_t road = 0; road < 3; ++road)
        EXPECT_TRUE(reachedSpeed[road]) << "nobody cruised on road " << road;
}

// The junction's lights: the southbound lane stops for 8 s while the cross lanes go, then the
// cross lanes stop for 6 s; a light turning red shows red and amber first. A vehicle reaching a
// red light stops before its stop line and goes on when the light turns green.
void CheckRedAndGreen(const Frames& seen)
{
    const size_t first = FirstPopulated(seen);
    ASSERT_LT(first, seen.size());
    // Phase changes: the frames where the south flag changes.
    std::vector<size_t> changes;
    for (size_t i = first + 1; i < seen.size(); ++i)
    {
        const FrameSeen& f = seen[i];
        EXPECT_EQ(f.stop[0], f.stop[1]) << "frame " << i << ": the cross lanes are one light group";
        EXPECT_NE(f.stop[0], f.stop[2]) << "frame " << i << ": both ways stop or go at once";
        if (f.stop[2] != seen[i - 1].stop[2])
            changes.push_back(i);
    }
    ASSERT_GE(changes.size(), 3u) << "the lights did not cycle";
    for (size_t c = 1; c < changes.size(); ++c)
    {
        // Stop flags change on slow ticks (every sixth frame): a phase lasts its time within one.
        const bool southStopped = seen[changes[c - 1]].stop[2] != 0;
        const float expected = southStopped ? 480.0f : 360.0f;
        EXPECT_NEAR(float(changes[c] - changes[c - 1]), expected, 6.0f) << "phase " << c;
    }
    // Lights: light 2 (southbound) red or turning red exactly while its lane stops; turning red
    // lasts 2 s.
    for (size_t c = 0; c < changes.size(); ++c)
    {
        const size_t at = changes[c];
        if (seen[at].stop[2] != 0)
        {
            EXPECT_EQ(seen[at].light[2], TrafficLightRecord::kChangingToRed);
            EXPECT_EQ(seen[at].light[0], TrafficLightRecord::kGreen);
            if (at + 126 < seen.size())
            {
                EXPECT_EQ(seen[at + 126].light[2], TrafficLightRecord::kRed) << "still amber 2 s after";
            }
        }
        else
        {
            EXPECT_EQ(seen[at].light[2], TrafficLightRecord::kGreen);
            EXPECT_EQ(seen[at].light[0], TrafficLightRecord::kChangingToRed);
        }
    }
    // Stopping: a cross-lane vehicle at rest within 12 m before its line while its light is red,
    // which moves past the line after the light turned green; none crosses its line while its
    // light has been red for 2 s.
    const float lines[2] = {11.5f, 15.5f};
    uint32_t stopped = 0, wentOn = 0;
    for (uint32_t k = 0; k < 200; ++k)
        for (size_t i = first + 1; i < seen.size(); ++i)
        {
            const DriverSeen& d = seen[i].drivers[k];
            const DriverSeen& before = seen[i - 1].drivers[k];
            if (!d.active || !before.active || d.zone != 0 || d.road > 1 || before.road != d.road)
                continue;
            const float line = lines[d.road];
            if (before.param < line && d.param >= line && i >= 126)
            {
                EXPECT_FALSE(seen[i].stop[d.road] != 0 && seen[i - 126].stop[d.road] != 0)
                    << "frame " << i << " driver " << k << " ran a red light";
            }
            if (d.speed == 0.0f && before.speed > 0.0f && seen[i].stop[d.road] != 0 && d.param < line &&
                d.param > line - 0.6f)
            {
                ++stopped;
                for (size_t j = i; j < seen.size(); ++j)
                {
                    const DriverSeen& e = seen[j].drivers[k];
                    if (!e.active || e.road != d.road)
                        break;
                    if (e.param >= line)
                    {
                        EXPECT_EQ(seen[j].stop[d.road], 0) << "driver " << k << " went on at red";
                        ++wentOn;
                        break;
                    }
                }
            }
        }
    EXPECT_GE(stopped, 1u) << "no vehicle stopped at a red light";
    EXPECT_GE(wentOn, 1u) << "no stopped vehicle went on at green";
}

// A southbound vehicle drives out of the player's zone into the next one, and at the end of its
// lane there, where the lane goes on into a zone that is not loaded, it is let go.
void CheckLetGoAtTheEdge(const Frames& seen)
{
    const size_t first = FirstPopulated(seen);
    ASSERT_LT(first, seen.size());
    uint32_t crossed = 0, retired = 0;
    for (uint32_t k = 0; k < 200; ++k)
        for (size_t i = first + 1; i < seen.size(); ++i)
        {
            const DriverSeen& d = seen[i].drivers[k];
            const DriverSeen& before = seen[i - 1].drivers[k];
            if (d.active && before.active && before.zone == 0 && before.road == 2 && d.zone == 1)
            {
                ++crossed;
                EXPECT_EQ(d.road, 0);
                EXPECT_NEAR(d.position.x, -40.0f, 0.25f);
            }
            if (before.active && !d.active && before.zone == 1)
            {
                // At the far end of the lane (11 points 25 m apart, the last at z = -400).
                EXPECT_GT(before.param, 9.0f) << "driver " << k << " let go before the lane's end";
                EXPECT_LT(before.position.z, -370.0f);
                ++retired;
            }
        }
    EXPECT_GE(crossed, 1u) << "no vehicle drove into the next zone";
    EXPECT_GE(retired, 1u) << "no vehicle was let go at the edge of the loaded zones";
}
} // namespace traffic_district_test

namespace traffic_district_test
{
class TrafficInTheDistrict : public GameRun
{
};

TEST_F(TrafficInTheDistrict, FillsTheLanesAndDrivesThemThroughTheLights)
{
    Frames seen;
    run.eventFrames = kStandingFrames;
    // The player stands alone on the grid: the race's AI racer, which the event sends racing,
    // would drive through the lanes.
    run.beforeRequest = [](GameApplication& app) { traffic_run::SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0); };
    run.observe = [&seen](GameApplication& app, EventRun& r) { Observe(app, r, seen); };
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(seen.size(), kStandingFrames) << "the event did not run its frames";
    {
        SCOPED_TRACE("the lanes fill round the player");
        CheckLanesFill(seen);
    }
    {
        SCOPED_TRACE("lanes, ground and speed");
        CheckLanesGroundAndSpeed(seen);
    }
    {
        SCOPED_TRACE("red and green");
        CheckRedAndGreen(seen);
    }
    {
        SCOPED_TRACE("let go at the edge of the loaded zones");
        CheckLetGoAtTheEdge(seen);
    }
}
} // namespace traffic_district_test

namespace traffic_district_test
{
struct ReactionSeen
{
    KoMathVPU::Vector4 player = {};
    struct Vehicle
    {
        bool alive = false;
        KoMathVPU::Vector4 position = {};
        KoMathVPU::Vector4 forward = {};
        float swerve = 0.0f;
        uint16_t lamps = 0;
        uint8_t behaviour = 0;
        uint8_t flags = 0;
        float speed = 0.0f;
        // The height of its lane's target point, and how long the vehicle world has driven it.
        float laneHeight = 0.0f;
        float physicalTime = 0.0f;
    } vehicles[200];
};

// The race with its player at full throttle: down the road from the grid, across both cross
// lanes at z = -94 and -100. The player races alone: AI racers on the grid's first row would come
// at the traffic first and take it off the road before the player gets there.
class TrafficReaction : public GameRun
{
protected:
    void RunRacing()
    {
        run.eventFrames = 1000;
        run.beforeRequest = [](GameApplication& app)
        {
            TrafficCommands::Command3(60.0f, 60.0f, 1);
            traffic_run::SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0);
        };
        run.observe = [this](GameApplication& app, EventRun& r)
        {
            r.Hold(traffic_run::kKeyAccelerate, true);
            ReactionSeen f;
            if (const Competitor* c = app.gameLogic.competitors.GetActive(r.player))
                if (const RaceCarRecord* car = c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr)
                    f.player = car->worldMatrix.rows[3];
            const TrafficSystem& s = app.traffic.system;
            for (uint32_t i = 0; i < 200; ++i)
            {
                ReactionSeen::Vehicle& v = f.vehicles[i];
                v.alive = s.alive.Test(i);
                if (!v.alive)
                    continue;
                v.position = s.worldMatrices[i].rows[3];
                v.forward = s.worldMatrices[i].rows[2];
                v.swerve = s.vehicles[i].speedVector.z;
                v.lamps = s.vehicles[i].lampFlags;
                v.behaviour = s.vehicles[i].behaviourState;
                v.flags = s.vehicles[i].flags;
                v.speed = s.vehicles[i].speedVector.x;
                v.laneHeight = s.vehicles[i].laneTarget.y;
                v.physicalTime = s.vehicles[i].timeSinceBinding;
            }
            seen.push_back(f);
        };
        ASSERT_EQ(Start(), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
    }
    std::vector<ReactionSeen> seen;
};

// With the racer zone set (60 m round the racer, as game logic asks for it with SetTrafficRadii),
// traffic ahead of the racer driving at it down the road reacts once within the zone: it swerves
// aside and sounds its horn or lights its lamps (and asks to be handed to the vehicle world);
// traffic further away drives on without a swerve.
TEST_F(TrafficReaction, TrafficAheadOfARacerInItsZoneSwervesAndSignals)
{
    ASSERT_NO_FATAL_FAILURE(RunRacing());
    uint32_t near = 0, reacted = 0, signalled = 0, away = 0;
    // The last frame each vehicle was within the zone's reach of the racer.
    std::vector<size_t> lastNear(200, 0);
    for (size_t i = 1; i + 20 < seen.size(); ++i)
    {
        const ReactionSeen& f = seen[i];
        for (uint32_t k = 0; k < 200; ++k)
        {
            const ReactionSeen::Vehicle& v = f.vehicles[k];
            if (!v.alive)
            {
                lastNear[k] = 0;
                continue;
            }
            // A vehicle the vehicle world drives keeps the swerve it had when it was handed over.
            if ((v.flags & TrafficVehicle::kPhysical) != 0)
                continue;
            const float dx = v.position.x - f.player.x, dz = v.position.z - f.player.z;
            const float distance = std::sqrt(dx * dx + dz * dz + (v.position.y - f.player.y) * (v.position.y - f.player.y));
            if (distance <= 60.0f)
                lastNear[k] = i;
            // Far from the racer, and not near it for the last three seconds: no swerve.
            if (distance > 70.0f && (lastNear[k] == 0 || i > lastNear[k] + 180))
            {
                ++away;
                EXPECT_EQ(v.swerve, 0.0f) << "frame " << i << " vehicle " << k << " swerves " << distance
                                          << " m from the racer";
                continue;
            }
            // Ahead of the racer coming down the road (-z), within the zone.
            if (dz > 0.0f || distance > 58.0f)
                continue;
            ++near;
            bool swerved = false, signal = false;
            for (size_t j = i; j < i + 20 && seen[j].vehicles[k].alive; ++j)
            {
                swerved = swerved || seen[j].vehicles[k].swerve < 0.0f;
                signal = signal ||
                         (seen[j].vehicles[k].lamps & (TrafficVehicle::kHorn | TrafficVehicle::kLampRequest)) != 0;
            }
            reacted += swerved ? 1 : 0;
            signalled += signal ? 1 : 0;
            EXPECT_TRUE(swerved) << "frame " << i << " vehicle " << k << " did not swerve " << distance
                                 << " m ahead of the racer";
        }
    }
    EXPECT_GT(away, 1000u);
    ASSERT_GT(near, 0u) << "the racer never came at a traffic vehicle";
    EXPECT_GT(reacted, 0u);
    EXPECT_GT(signalled, 0u) << "no traffic vehicle signalled";
}

// A traffic vehicle the vehicle world drives stands on its wheels at its road's height (its body's
// origin is the road under its wheels; with the box resting on the road it would lie 0.35 m
// lower), and drives under its own power: away from the racer, more than 10 m in two seconds.
TEST_F(TrafficReaction, APhysicalTrafficCarStandsOnItsWheelsAndDrives)
{
    ASSERT_NO_FATAL_FAILURE(RunRacing());
    uint32_t standing = 0;
    bool drove = false;
    for (size_t n = 0; n < seen.size(); ++n)
        for (uint32_t k = 0; k < 200; ++k)
        {
            const ReactionSeen::Vehicle& v = seen[n].vehicles[k];
            if (!v.alive || (v.flags & TrafficVehicle::kPhysical) == 0 || v.physicalTime < 1.0f)
                continue;
            ++standing;
            EXPECT_LT(std::fabs(v.position.y - v.laneHeight), 0.1f)
                << "frame " << n << " vehicle " << k << " at " << v.position.y;
            if (drove || n + 120 >= seen.size())
                continue;
            const ReactionSeen::Vehicle& later = seen[n + 120].vehicles[k];
            const auto apart = [](const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
            { return std::hypot(a.x - b.x, a.z - b.z); };
            bool clear = true;
            for (size_t m = n; m <= n + 120 && clear; ++m)
                clear = apart(seen[m].player, seen[m].vehicles[k].position) > 20.0f;
            drove = clear && later.alive && (later.flags & TrafficVehicle::kPhysical) != 0 &&
                    apart(later.position, v.position) > 10.0f;
        }
    EXPECT_GT(standing, 0u) << "no traffic vehicle was driven by the vehicle world for a second";
    EXPECT_TRUE(drove) << "no physical traffic vehicle drove on by itself";
}

// The racer comes down the road at town speed and steers at the nearest traffic vehicle that the
// vehicle world holds as a body ahead of it. With no racer zone set, traffic does not flee the
// racer: the nearest car keeps its lane as a proxy body, and the racer catches it up. That body
// is one of its model's physics: the racer's car meets it and shoves it off its course, rather
// than driving through it, and the blow makes it a vehicle the vehicle world drives.
TEST_F(TrafficReaction, ATrafficCarTheRacerDrivesIntoIsPushedAlongItsWay)
{
    struct Seen
    {
        KoMathVPU::Vector4 player = {};
        int32_t target = -1;
        KoMathVPU::Vector4 targetPosition = {};
        bool targetPhysical = false;
        bool targetBody = false;
    };
    // A body of the vehicle world: a proxy that follows its lane, or a vehicle it drives.
    const auto HasBody = [](GameApplication& app, uint32_t i)
    {
        return app.vehicleWorld.simWorld.trafficSlots.Find(int32_t(app.traffic.system.firstEntityId + i)) !=
               nullptr;
    };
    std::vector<Seen> frames;
    // The nearest car ahead may lead the racer a long way before it is caught.
    run.eventFrames = 1600;
    run.beforeRequest = [](GameApplication& app)
    {
        traffic_run::SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0);
        ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
        const DeviceGuid keyboard = KeyboardDevice::kSystemKeyboardGuid;
        keys.AddBinding(kActionSteerLeft, keyboard, {}, InputDeviceKeyboard, traffic_run::kKeyLeft, 0.0f,
                        1.0f);
        keys.AddBinding(kActionSteerRight, keyboard, {}, InputDeviceKeyboard, traffic_run::kKeyRight, 0.0f,
                        1.0f);
    };
    int32_t target = -1;
    run.observe = [&](GameApplication& app, EventRun& r)
    {
        Seen f;
        const Competitor* c = app.gameLogic.competitors.GetActive(r.player);
        const RaceCarRecord* car = c != nullptr && c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr;
        if (car == nullptr)
        {
            frames.push_back(f);
            return;
        }
        f.player = car->worldMatrix.rows[3];
        const KoMathVPU::Vector4 forward = car->worldMatrix.rows[2];
        // Held to town speed, where the car turns onto its target in time, though a little above
        // a traffic car's own.
        const KoMathVPU::Vector4 last = frames.empty() ? f.player : frames.back().player;
        const float speed = std::sqrt((f.player.x - last.x) * (f.player.x - last.x) +
                                      (f.player.z - last.z) * (f.player.z - last.z)) *
                            60.0f;
        r.Hold(traffic_run::kKeyAccelerate, speed < 18.0f);
        r.Hold(traffic_run::kKeyBrake, speed > 23.0f);
        const TrafficSystem& s = app.traffic.system;
        // The target: once chosen it is kept while it lives.
        if (target < 0 || !s.alive.Test(uint32_t(target)))
        {
            target = -1;
            float best = 60.0f;
            for (uint32_t i = 0; i < 200; ++i)
            {
                if (!s.alive.Test(i) || !HasBody(app, i))
                    continue;
                const KoMathVPU::Vector4 p = s.worldMatrices[i].rows[3];
                const float dx = p.x - f.player.x, dz = p.z - f.player.z;
                const float d = std::sqrt(dx * dx + dz * dz);
                if (d < best && dx * forward.x + dz * forward.z > 0.5f * d)
                {
                    best = d;
                    target = int32_t(i);
                }
            }
        }
        bool left = false, right = false;
        if (target >= 0)
        {
            const KoMathVPU::Vector4 p = s.worldMatrices[target].rows[3];
            f.target = target;
            f.targetPosition = p;
            f.targetPhysical = (s.vehicles[target].flags & TrafficVehicle::kPhysical) != 0;
            f.targetBody = HasBody(app, uint32_t(target));
            // Aimed where the target will be when the car gets there, as it may drive on: the sine
            // of the angle from the car's heading to that place, left positive.
            const KoMathVPU::Vector4& v = s.vehicles[target].velocity;
            const float ahead = std::hypot(p.x - f.player.x, p.z - f.player.z) / std::max(speed, 5.0f);
            const float dx = p.x + v.x * ahead - f.player.x, dz = p.z + v.z * ahead - f.player.z;
            const float turn =
                (forward.z * dx - forward.x * dz) / std::max(std::sqrt(dx * dx + dz * dz), 1.0f);
            // Past about 5 degrees either way: the lock turns the car onto it in a few frames.
            left = turn > 0.08f;
            right = turn < -0.08f;
        }
        r.Hold(traffic_run::kKeyLeft, left);
        r.Hold(traffic_run::kKeyRight, right);
        frames.push_back(f);
    };
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    // When the racer's car first comes within 4.5 m of its target (their boxes, 2.1 m from the
    // middle to either end, meet end to end at 4.2 m), the target is carried off the course it
    // kept over the sixth of a second before: within the next second it lies more than a metre
    // from where that course would have taken it, whether it stood or drove; and within that
    // second the vehicle world drives it.
    const auto between = [](const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); };
    bool physical = false, met = false, shoved = false;
    for (size_t i = 10; i + 60 < frames.size() && !shoved; ++i)
    {
        const Seen& f = frames[i];
        const Seen& before = frames[i - 10];
        if (!f.targetBody || before.target != f.target || between(f.player, f.targetPosition) > 4.5f)
            continue;
        met = true;
        float off = 0.0f;
        for (size_t j = i; j < i + 60 && frames[j].target == f.target; ++j)
        {
            const float k = float(j - i) / 10.0f;
            KoMathVPU::Vector4 course = f.targetPosition;
            course.x += (f.targetPosition.x - before.targetPosition.x) * k;
            course.y += (f.targetPosition.y - before.targetPosition.y) * k;
            course.z += (f.targetPosition.z - before.targetPosition.z) * k;
            off = std::max(off, between(frames[j].targetPosition, course));
            physical = physical || frames[j].targetPhysical;
        }
        shoved = off > 1.0f;
        // Only the first meeting with each target counts.
        while (i + 60 < frames.size() && frames[i + 1].target == f.target)
            ++i;
    }
    ASSERT_TRUE(met) << "the racer never reached a traffic vehicle";
    EXPECT_TRUE(physical) << "the traffic vehicle the racer met was not handed to the vehicle world";
    EXPECT_TRUE(shoved) << "the racer's car met a traffic vehicle and left it on its course";
}
} // namespace traffic_district_test

namespace traffic_district_test
{
// The district's traffic with a second vehicle type whose graphics record is damaged: its node
// hierarchy word holds the file's bytes, which no import filled. The traffic data lists both
// models and its mix draws each type half the time.
constexpr uint32_t kDamagedModelNumber = WorldData::kTrafficModelNumber + 1;

WorldData::Resource* FindResource(std::vector<WorldData::Bundle>& bundles, const std::string& name)
{
    for (WorldData::Bundle& b : bundles)
        for (WorldData::Resource& r : b.resources)
            if (r.name == name)
                return &r;
    return nullptr;
}

bool AddDamagedType(std::vector<WorldData::Bundle>& bundles)
{
    const std::string number = std::to_string(kDamagedModelNumber);
    for (WorldData::Bundle& b : bundles)
    {
        std::vector<WorldData::Resource>& list = b.resources;
        for (size_t i = 0; i < list.size(); ++i)
        {
            WorldData::Resource copy = list[i];
            if (copy.name == "TrafficModelA" || copy.name == "TrafficModelB")
            {
                const bool a = copy.name == "TrafficModelA";
                copy.name += "Damaged";
                copy.id = WorldData::NumberedIdOf(kDamagedModelNumber, a ? 0 : 2);
                if (a)
                    WorldData::Put32(copy.main, 0, kDamagedModelNumber);
                else
                {
                    // A hierarchy word no import fills: the copy leaves out the record's import
                    // of the wheels' hierarchy.
                    WorldData::Put32(copy.main, TrafficWheelData::kHierarchyAt, 0x00412340);
                    copy.imports.clear();
                }
            }
            else if (copy.name == std::to_string(WorldData::kTrafficModelNumber) + "_VEHICLESOUND")
                copy.name = number + "_VEHICLESOUND";
            else if (copy.name == "TrafficVehicle_" + std::to_string(WorldData::kTrafficModelNumber))
            {
                copy.name = "TrafficVehicle_" + number;
                WorldData::Put32(copy.main, 16, kDamagedModelNumber);
            }
            else if (copy.name == "TrafficMixEntry0")
            {
                copy.name = "TrafficMixEntry1";
                copy.imports = {{"TrafficVehicle_" + number, 32, true}};
            }
            else
                continue;
            list.insert(list.begin() + std::ptrdiff_t(i) + 1, copy);
            ++i;
        }
    }
    WorldData::Resource* entries = FindResource(bundles, "TrafficMixEntries");
    WorldData::Resource* mix = FindResource(bundles, "TrafficMix");
    WorldData::Resource* road = FindResource(bundles, "TrafficData");
    if (entries == nullptr || mix == nullptr || road == nullptr || FindResource(bundles, "TrafficMixEntry1") == nullptr)
        return false;
    entries->imports.push_back({"TrafficMixEntry1", 4, false});
    // The weights are shares of 255: half each.
    for (const char* name : {"TrafficMixEntry0", "TrafficMixEntry1"})
        WorldData::PutF32(FindResource(bundles, name)->main, 44, 0.5f);
    WorldData::Put32(mix->main, 36, 2);
    // The model numbers: a list of two at the payload's end, and the count.
    const uint32_t at = uint32_t((road->main.size() + 15) / 16 * 16);
    road->main.resize(at + 16, 0);
    WorldData::Put32(road->main, at, WorldData::kTrafficModelNumber);
    WorldData::Put32(road->main, at + 4, kDamagedModelNumber);
    WorldData::Put32(road->main, 64, at);
    road->main[38] = 2;
    return true;
}

struct TypeSeen
{
    uint32_t alive[2] = {};
    uint32_t moving = 0;
    bool refused[2] = {};
    uint32_t loadState = 0;
    // The mix's entries naming each model.
    uint32_t mixEntries[2] = {};
};

TEST_F(TrafficInTheDistrict, ATypeWithADamagedRecordIsSkippedAndTheOtherDrives)
{
    std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    ASSERT_TRUE(AddDamagedType(bundles));
    std::string error;
    ASSERT_TRUE(WorldData::WriteBundles(".", bundles, &error)) << error;

    std::vector<TypeSeen> seen;
    std::vector<KoMathVPU::Vector4> last(200);
    run.eventFrames = 480;
    run.beforeRequest = [](GameApplication& app)
    { traffic_run::SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0); };
    run.observe = [&](GameApplication& app, EventRun&)
    {
        TrafficSystem& s = app.traffic.system;
        TypeSeen f;
        for (uint32_t i = 0; i < 200; ++i)
        {
            if (!s.alive.Test(i) || s.vehicles[i].model > 1)
                continue;
            ++f.alive[s.vehicles[i].model];
            const KoMathVPU::Vector4 p = s.worldMatrices[i].rows[3];
            if (std::fabs(p.x - last[i].x) + std::fabs(p.z - last[i].z) > 0.01f)
                ++f.moving;
            last[i] = p;
        }
        f.loadState = s.loadState;
        // The mix's entries, by the model each one's description names.
        if (const TrafficVehicleMix* mix = s.GetData() != nullptr ? s.GetData()->GetVehicleMix(0) : nullptr)
            for (int32_t k = 0; k < mix->entryCount && mix->entries; ++k)
                if (const TrafficVehicleMixEntry* entry = mix->entries.Get()[k].Get())
                {
                    const DovResource::THandle description = entry->type.Handle();
                    const uint32_t m = s.FindDescriptionModel(description);
                    if (m < 2)
                        ++f.mixEntries[m];
                }
        f.refused[0] = s.IsModelRefused(0);
        f.refused[1] = s.IsModelRefused(1);
        seen.push_back(f);
    };
    ::testing::internal::CaptureStderr();
    const int result = Start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(seen.size(), 480u);
    const std::string line = "[traffic] model 1 (" + std::to_string(kDamagedModelNumber) +
                             "): graphics record refused: a pointer word no import filled\n";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << "the refusal was not told";
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "the refusal was told more than once";
    EXPECT_EQ(log.find("[traffic] model 0"), std::string::npos) << "the sound type was refused";
    uint32_t most = 0, moving = 0, loaded = 0;
    for (const TypeSeen& f : seen)
    {
        EXPECT_EQ(f.alive[1], 0u) << "a vehicle of the refused type was built";
        most = std::max(most, f.alive[0]);
        moving += f.moving;
        if (f.loadState != TrafficSystem::kLoaded)
            continue;
        ++loaded;
        EXPECT_FALSE(f.refused[0]);
        EXPECT_TRUE(f.refused[1]);
        EXPECT_EQ(f.mixEntries[0], 1u);
        EXPECT_EQ(f.mixEntries[1], 1u) << "the mix does not draw the damaged type";
    }
    EXPECT_GT(loaded, 100u);
    // The sound type fills the lanes and drives them.
    EXPECT_GE(most, 8u);
    EXPECT_GT(moving, 500u);
}
} // namespace traffic_district_test
