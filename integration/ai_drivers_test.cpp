// AI drivers in the running game, on the AI road graph the world data tool writes: AI racers race
// the event's route from the grid past every checkpoint to the finish, an AI cop chases the
// player's car down and an escaping AI racer pulls away from a chasing cop. Each drive request is
// the one a challenge script's AIDrive call posts.
#include "integration/traffic_run_support.h"

#include "gamelogic/challenge_instances.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/race_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace ai_drivers_test
{
using traffic_run::EventRun;
using traffic_run::GameRun;
using traffic_run::SetEventDrivers;

struct CarSeen
{
    bool present = false;
    KoMathVPU::Vector4 position = {};
    // Whose behaviour is current: 'r' race, 'u' driven along its path without a body (out of the
    // player's range), 'c' chasing, 'e' escape, 'v' recover, 'i' idle, '-'.
    char behaviour = '-';
    uint32_t done = 0;
};

struct FrameSeen
{
    CarSeen cars[8];
    // Every traffic vehicle's world position (w 0 when there is none).
    KoMathVPU::Vector4 traffic[200] = {};
};

char BehaviourOf(const AIController& ai)
{
    const AIBehaviour* b = ai.current;
    if (b == &ai.race)
        return 'r';
    if (b == &ai.unsimulatedDrive)
        return 'u';
    if (b == &ai.chasing)
        return 'c';
    if (b == &ai.escape)
        return 'e';
    if (b == &ai.recover)
        return 'v';
    if (b == &ai.idle)
        return 'i';
    return '?';
}

void Observe(GameApplication& app, std::vector<FrameSeen>& frames)
{
    FrameSeen f;
    for (int32_t c = 0; c < 8; ++c)
    {
        const Competitor* k = app.gameLogic.competitors.GetActive(c);
        if (k == nullptr)
            continue;
        CarSeen& s = f.cars[c];
        if (const RaceCarRecord* car = k->car >= 0 ? app.raceCar.GetCarRecord(k->car) : nullptr)
        {
            s.present = true;
            s.position = car->worldMatrix.rows[3];
        }
        if (k->aiDriver >= 0 && k->aiDriver < AIModule::kControllers)
            s.behaviour = BehaviourOf(app.ai.controllers[k->aiDriver]);
        if (app.gameLogic.challenges.active != nullptr && k->participant.IsSetUp())
            for (uint32_t p = 0; p < app.gameLogic.challenges.challenge.GetPrimitiveCount() && p < 8; ++p)
                s.done |= k->participant.Succeeded()[p] != 0 ? 1u << p : 0u;
    }
    const TrafficSystem& t = app.traffic.system;
    for (uint32_t i = 0; i < 200; ++i)
        if (t.alive.Test(i))
            f.traffic[i] = t.worldMatrices[i].rows[3];
    frames.push_back(f);
}

// What AIDrive(c, behaviour[, target]) posts.
void Drive(GameApplication& app, int32_t competitor, uint32_t behaviour, int32_t target = -1)
{
    const Competitor* k = app.gameLogic.competitors.GetActive(competitor);
    if (k == nullptr || k->aiDriver < 0)
        return;
    AIDriveRequest request = DefaultAIDriveRequest();
    if (target >= 0)
        request.index = target;
    else
        app.gameLogic.raceBalancing.FillDriveRequest(competitor, request);
    AICommands::PushDriveRequest(&request, uint32_t(k->aiDriver), behaviour);
}

std::vector<int32_t> AICompetitors(GameApplication& app)
{
    std::vector<int32_t> out;
    for (int32_t c = 0; c < 8; ++c)
        if (const Competitor* k = app.gameLogic.competitors.GetActive(c); k != nullptr && k->type == kCompetitorAI)
            out.push_back(c);
    return out;
}

float Ground(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool SameBits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The race with two AI racers; the player stays on the grid. Each AI racer is sent racing once
// the countdown is over for it.
class AIRace : public GameRun
{
protected:
    void RunRace(std::vector<FrameSeen>& frames, std::vector<int32_t>& ai)
    {
        run.eventFrames = 1100;
        if (run.unevenSeed == 0)
            run.unevenSeed = 1;
        std::vector<bool> racing;
        run.beforeRequest = [](GameApplication& app) { SetEventDrivers(app, WorldData::kRaceChallenge, 2, 0); };
        run.observe = [&](GameApplication& app, EventRun& r)
        {
            if (racing.empty() || !racing[0])
                ai = AICompetitors(app);
            racing.resize(ai.size(), false);
            Observe(app, frames);
            for (size_t k = 0; k < ai.size(); ++k)
                if (!racing[k] && (frames.back().cars[ai[k]].done & 1u) != 0)
                {
                    Drive(app, ai[k], kAIRace);
                    racing[k] = true;
                }
            (void)r;
        };
        ASSERT_EQ(Start(), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
    }
};

// Both AI racers leave the grid with the racing behaviour, keep to the race road (x = 12, 6 m
// either side; side by side, each keeping clear of the other, a racer may run out to its edge,
// its inner wheels on it) down its checkpoints, pass each of them in order and finish; a second
// game run with the same input puts every race car and every traffic vehicle in the same place, bit for
// bit, frame by frame.
TEST_F(AIRace, TwoAIRacersRaceFromTheGridPastEveryCheckpointToTheFinish)
{
    // The road's 6 m half width and three quarters of a metre: the car's inner wheels on it.
    constexpr float kRoadEdge = 6.0f + 0.75f;
    std::vector<FrameSeen> frames;
    std::vector<int32_t> ai;
    ASSERT_NO_FATAL_FAILURE(RunRace(frames, ai));
    ASSERT_EQ(ai.size(), 2u) << "the event did not add two AI racers";
    const float checkpointZ[4] = {20.0f, -30.0f, -85.0f, -140.0f};
    for (int32_t c : ai)
    {
        SCOPED_TRACE("competitor " + std::to_string(c));
        uint32_t doneAt[5] = {};
        for (size_t i = 0; i < frames.size(); ++i)
            for (uint32_t p = 0; p < 5; ++p)
                if (doneAt[p] == 0 && (frames[i].cars[c].done & (1u << p)) != 0)
                    doneAt[p] = uint32_t(i) + 1;
        ASSERT_NE(doneAt[0], 0u) << "the countdown never ended";
        for (uint32_t p = 1; p < 5; ++p)
        {
            ASSERT_NE(doneAt[p], 0u) << "primitive " << p << " never done";
            EXPECT_GE(doneAt[p], doneAt[p - 1]) << "primitive " << p << " out of order";
        }
        for (uint32_t p = 1; p < 4; ++p)
        {
            const CarSeen& at = frames[doneAt[p] - 1].cars[c];
            // An AI car, which the trigger module does not test, reaches a checkpoint within the
            // game's 100 m of it, on its way to it down the road.
            EXPECT_LT(at.position.z - checkpointZ[p], 100.0f) << "checkpoint " << p;
            EXPECT_GT(at.position.z - checkpointZ[p], -14.0f - 2.5f) << "checkpoint " << p;
            EXPECT_LT(std::fabs(at.position.x - 12.0f), kRoadEdge) << "checkpoint " << p;
        }
        // From the start to the finish: the race behaviour, on the road, down it.
        uint32_t racing = 0;
        for (uint32_t i = doneAt[0] + 10; i < doneAt[4]; ++i)
        {
            const CarSeen& s = frames[i - 1].cars[c];
            racing += s.behaviour == 'r' ? 1 : 0;
            EXPECT_LT(std::fabs(s.position.x - 12.0f), kRoadEdge) << "frame " << i << ": off the road";
            EXPECT_LE(s.position.z, frames[i - 2].cars[c].position.z + 0.05f) << "frame " << i << ": went back";
        }
        EXPECT_GE(float(racing), 0.9f * float(doneAt[4] - doneAt[0] - 10)) << "not racing most of the way";
        // The finish is 160 m from the grid: faster than walking pace, and not at once.
        EXPECT_LT(doneAt[4] - doneAt[0], 60u * 15u);
        EXPECT_GT(doneAt[4] - doneAt[0], 60u * 2u);
    }

    // The same race in a fresh game puts every car and every traffic vehicle in the same place,
    // frame by frame, bit for bit, however uneven the machine: each run pauses its own
    // pseudo-random time after every frame, and every load still lands in the same frame.
    const std::vector<FrameSeen> first = frames;
    const std::vector<int32_t> firstAI = ai;
    TearDown();
    ASSERT_NO_FATAL_FAILURE(SetUp());
    frames.clear();
    ai.clear();
    run.unevenSeed = 2;
    ASSERT_NO_FATAL_FAILURE(RunRace(frames, ai));
    ASSERT_EQ(ai, firstAI);
    ASSERT_EQ(frames.size(), first.size());
    uint32_t carsCompared = 0, trafficCompared = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        for (int32_t c = 0; c < 8; ++c)
        {
            const CarSeen& x = first[i].cars[c];
            const CarSeen& y = frames[i].cars[c];
            ASSERT_EQ(x.present, y.present) << "frame " << i << " car of competitor " << c;
            ASSERT_TRUE(SameBits(x.position, y.position)) << "frame " << i << " car of competitor " << c;
            ASSERT_EQ(x.behaviour, y.behaviour) << "frame " << i << " behaviour of competitor " << c;
            ASSERT_EQ(x.done, y.done) << "frame " << i << " checkpoints of competitor " << c;
            carsCompared += x.present ? 1 : 0;
        }
        for (uint32_t k = 0; k < 200; ++k)
        {
            ASSERT_TRUE(SameBits(first[i].traffic[k], frames[i].traffic[k]))
                << "frame " << i << " traffic vehicle " << k;
            trafficCompared += first[i].traffic[k].w != 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(carsCompared, 3u * 900u) << "the cars were hardly there to compare";
    EXPECT_GT(trafficCompared, 1000u) << "traffic was hardly there to compare";
}

// How far a place lies from the middle of the road the circuit drives: the loop's centre line, or
// the grid's road down x = 12 above the loop's start.
float OffTheRoad(const KoMathVPU::Vector4& p)
{
    static const std::vector<WorldData::LoopPoint> line = WorldData::LoopPoints(0.5f, true);
    float nearest = p.z > WorldData::kLoopStart[1] ? std::fabs(p.x - WorldData::kLoopStart[0]) : 1e9f;
    for (const WorldData::LoopPoint& q : line)
        nearest = std::min(nearest, std::hypot(p.x - q.x, p.z - q.z));
    return nearest;
}

// Some traffic vehicle's middle came within 5 m of the car's in the two seconds up to frame `at`
// (counted from 1): a car's length, so the two touched.
bool TrafficTouched(const std::vector<FrameSeen>& frames, int32_t competitor, uint32_t at)
{
    for (uint32_t i = at > 120 ? at - 120 : 1; i <= at; ++i)
        for (const KoMathVPU::Vector4& t : frames[i - 1].traffic)
            if (t.w != 0.0f && Ground(t, frames[i - 1].cars[competitor].position) < 5.0f)
                return true;
    return false;
}

// The circuit race with its three AI racers, the player left on the grid: the race's script sends
// each racing at the race's speed once its countdown is over. Every AI racer passes the start line
// and each lap's three checkpoints in order, each within the game's 100 m of its place, and
// finishes its two laps; from its start it races (or, out of the player's range, is driven along
// its path), keeps to the road (its middle within the road's 6 m half width and the car's own
// width of the centre line: no wheel beyond the verge; traffic crosses and turns into the circuit at
// its junctions, and a racer a traffic vehicle knocks off is back on the road within 10 s), goes at about the race's 55 mph (24.6 m/s),
// over half a second never more than a quarter faster (its speed holds overshoot by up to about
// 4 m/s for moments), so that a lap (2,185.5 m on the centre line, about 2,129 m on the bends'
// inside) takes more than 86.5 s, and not much longer; it finishes within the race's time limit.
TEST_F(AIRace, TheAIRacersDriveTheCircuitsTwoLapsPastEveryCheckpointToTheFinish)
{
    constexpr float kRoadEdge = 6.0f + 2.0f;
    constexpr uint32_t kBackOnTheRoad = 60u * 10u;
    constexpr float kRaceSpeed = 55.0f * 0.44704f;
    // The AI racers take about three minutes: the time limit's frames and a few seconds more.
    constexpr uint32_t kCircuitFrames = 60u * 240u;
    std::vector<FrameSeen> frames;
    std::vector<int32_t> ai;
    run.challenge = WorldData::kCircuitChallenge;
    run.eventFrames = kCircuitFrames;
    run.frameLimit = kCircuitFrames + 3000u;
    run.observe = [&](GameApplication& app, EventRun&)
    {
        if (ai.empty())
            ai = AICompetitors(app);
        Observe(app, frames);
    };
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(ai.size(), 3u) << "the circuit did not add three AI racers";
    // Primitive p is done once the route's checkpoint p is passed: each lap's south, east and line
    // checkpoints, the last the finish (as the finish's own primitive is).
    float places[8][2] = {};
    for (uint32_t p = 1; p < 8; ++p)
        for (uint32_t k = 0; k < 2; ++k)
            places[p][k] = WorldData::kCircuitLapCheckpointPlaces[std::min(p - 1, 5u) % 3][k];
    for (int32_t c : ai)
    {
        SCOPED_TRACE("competitor " + std::to_string(c));
        uint32_t doneAt[8] = {};
        for (size_t i = 0; i < frames.size(); ++i)
            for (uint32_t p = 0; p < 8; ++p)
                if (doneAt[p] == 0 && (frames[i].cars[c].done & (1u << p)) != 0)
                    doneAt[p] = uint32_t(i) + 1;
        ASSERT_NE(doneAt[0], 0u) << "the countdown never ended";
        for (uint32_t p = 1; p < 8; ++p)
        {
            ASSERT_NE(doneAt[p], 0u) << "primitive " << p << " never done";
            EXPECT_GE(doneAt[p], doneAt[p - 1]) << "primitive " << p << " out of order";
            // An AI car, which the trigger module does not test, reaches a checkpoint within the
            // game's 100 m of it.
            const CarSeen& at = frames[doneAt[p] - 1].cars[c];
            EXPECT_LT(std::hypot(at.position.x - places[p][0], at.position.z - places[p][1]), 100.0f)
                << "checkpoint " << p;
        }
        uint32_t racing = 0;
        float worst = 0.0f, fastest = 0.0f;
        uint32_t worstAt = 0, fastestAt = 0;
        // Off the road since this frame, knocked off by traffic (0 when on the road).
        uint32_t knockedAt = 0;
        for (uint32_t i = doneAt[0] + 10; i < doneAt[7]; ++i)
        {
            const CarSeen& s = frames[i - 1].cars[c];
            racing += s.behaviour == 'r' || s.behaviour == 'u' ? 1 : 0;
            const float off = OffTheRoad(s.position);
            if (off < kRoadEdge)
                knockedAt = 0;
            else if (knockedAt == 0 && TrafficTouched(frames, c, i))
                knockedAt = i;
            if (knockedAt != 0)
            {
                EXPECT_LT(i - knockedAt, kBackOnTheRoad) << "knocked off the road by traffic at frame " << knockedAt
                                                          << " and not back by frame " << i;
                continue;
            }
            if (off > worst)
                worst = off, worstAt = i;
            // Its speed over the last half second.
            const float speed = Ground(s.position, frames[i - 31].cars[c].position) * 2.0f;
            if (speed > fastest)
                fastest = speed, fastestAt = i;
        }
        EXPECT_LT(worst, kRoadEdge) << "off the road, frame " << worstAt;
        EXPECT_EQ(knockedAt, 0u) << "still off the road at the finish";
        EXPECT_GT(fastest, 0.8f * kRaceSpeed) << "it hardly raced, frame " << fastestAt;
        EXPECT_LT(fastest, 1.25f * kRaceSpeed) << "past the race's speed, frame " << fastestAt;
        EXPECT_GE(float(racing), 0.9f * float(doneAt[7] - doneAt[0] - 10)) << "not racing most of the way";
        // The second lap, from the line to the line.
        const float lap = float(doneAt[6] - doneAt[3]) / 60.0f;
        EXPECT_GT(lap, 86.5f) << "faster than the race's speed";
        EXPECT_LT(lap, 120.0f);
        EXPECT_LT(float(doneAt[7] - doneAt[0]) / 60.0f, WorldData::kCircuitMedalTimes[0]) << "past the time limit";
    }
}
} // namespace ai_drivers_test

namespace ai_drivers_test
{
class AIPursuit : public GameRun
{
protected:
    // The pursuit with its AI cop and one AI racer; `act` runs every frame with the competitors.
    // The event's AI racers beside the player, and one AI cop.
    void RunPursuit(uint32_t frames, std::vector<FrameSeen>& seen, uint32_t racers,
                    std::function<void(GameApplication&, EventRun&, int32_t cop, int32_t racer)> act)
    {
        run.challenge = WorldData::kPursuitChallenge;
        run.eventFrames = frames;
        run.beforeRequest = [racers](GameApplication& app)
        { SetEventDrivers(app, WorldData::kPursuitChallenge, racers, 1); };
        int32_t cop = -1;
        run.observe = [&, act](GameApplication& app, EventRun& r)
        {
            // The AI cop is the one the event adds as a cop (the pursuit may clear the flag later).
            int32_t racer = -1;
            for (int32_t c : AICompetitors(app))
            {
                if (cop < 0 && app.gameLogic.competitors.IsCop(c))
                    cop = c;
                if (c != cop)
                    racer = c;
            }
            Observe(app, seen);
            act(app, r, cop, racer);
        };
        ASSERT_EQ(Start(), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
    }
};

// A chasing AI cop drives up to the player's car: the player gets away down the road first and
// stops; the cop, sent after it then, closes from far behind to beside it.
TEST_F(AIPursuit, AChasingAICopClosesOnThePlayersCar)
{
    std::vector<FrameSeen> seen;
    uint32_t chaseFrom = 0;
    int32_t copOf = -1, player = -1;
    ASSERT_NO_FATAL_FAILURE(RunPursuit(1000, seen, 0, [&](GameApplication& app, EventRun& r, int32_t cop, int32_t) {
        copOf = cop;
        player = r.player;
        // The chase is the AI's own: the pursuit's rules stay off, so they neither hold nor bust
        // the player while it gets away.
        if (app.gameLogic.modes.pursuitManager != nullptr)
            app.gameLogic.modes.pursuitManager->SetPursuitRulesEnabled(false);
        // Off the grid at full throttle once both cars stand on it, then the brake.
        const FrameSeen& f = seen.back();
        const bool onGrid = cop >= 0 && f.cars[cop].present && f.cars[r.player].present;
        if (onGrid && chaseFrom == 0 && f.cars[r.player].position.z > WorldData::kPursuitRacerZ - 25.0f)
            r.Hold(traffic_run::kKeyAccelerate, true);
        else if (onGrid && chaseFrom == 0)
        {
            r.Hold(traffic_run::kKeyAccelerate, false);
            r.Hold(traffic_run::kKeyBrake, true);
            Drive(app, cop, kAIChasing, r.player);
            chaseFrom = r.runFrames;
        }
    }));
    ASSERT_GE(copOf, 0) << "the event added no AI cop";
    ASSERT_NE(chaseFrom, 0u) << "the player never got away";
    const float start = Ground(seen[chaseFrom - 1].cars[copOf].position, seen[chaseFrom - 1].cars[player].position);
    EXPECT_GT(start, 25.0f);
    float nearest = start;
    uint32_t nearestAt = chaseFrom;
    for (uint32_t i = chaseFrom; i <= seen.size(); ++i)
    {
        const FrameSeen& f = seen[i - 1];
        if (i > chaseFrom + 5)
        {
            EXPECT_EQ(f.cars[copOf].behaviour, 'c') << "frame " << i;
        }
        const float d = Ground(f.cars[copOf].position, f.cars[player].position);
        if (d < nearest)
        {
            nearest = d;
            nearestAt = i;
        }
    }
    EXPECT_LT(nearest, 8.0f) << "the cop never came up to the player's car";
    EXPECT_LT(nearestAt - chaseFrom, 60u * 8u);
    // From its widest (the player's car still rolling to a stop while the cop gets going) the gap
    // only shrinks, second by second, until the cop is beside the car.
    uint32_t widestAt = chaseFrom;
    float widest = 0.0f;
    for (uint32_t i = chaseFrom; i <= nearestAt; ++i)
    {
        const float d = Ground(seen[i - 1].cars[copOf].position, seen[i - 1].cars[player].position);
        if (d > widest)
        {
            widest = d;
            widestAt = i;
        }
    }
    EXPECT_LT(widestAt - chaseFrom, 60u * 3u) << "the cop was slow to set off";
    for (uint32_t a = widestAt; a + 60 <= nearestAt; a += 60)
        EXPECT_LT(Ground(seen[a + 59].cars[copOf].position, seen[a + 59].cars[player].position),
                  Ground(seen[a - 1].cars[copOf].position, seen[a - 1].cars[player].position))
            << "frame " << a << ": the cop fell back";
}

// An AI racer told to escape pulls away from an AI cop sent after it a second later: the gap
// between them grows and the racer stays ahead.
TEST_F(AIPursuit, AnEscapingAIRacerGainsDistanceFromAChasingCop)
{
    std::vector<FrameSeen> seen;
    uint32_t escapeFrom = 0;
    int32_t copOf = -1, racerOf = -1;
    // The racer starts 30 m further down the road than the race's grid: the run ends a second
    // sooner, before the road does.
    ASSERT_NO_FATAL_FAILURE(RunPursuit(940, seen, 1, [&](GameApplication& app, EventRun& r, int32_t cop, int32_t racer) {
        copOf = cop;
        racerOf = racer;
        // The chase and the escape are the AI's own: the pursuit's rules stay off, so the event
        // sends neither driver off itself and nobody is busted.
        if (app.gameLogic.modes.pursuitManager != nullptr)
            app.gameLogic.modes.pursuitManager->SetPursuitRulesEnabled(false);
        const FrameSeen& f = seen.back();
        if (escapeFrom == 0 && cop >= 0 && racer >= 0 && f.cars[cop].present && f.cars[racer].present &&
            r.runFrames >= 150)
        {
            Drive(app, racer, kAIEscape);
            escapeFrom = r.runFrames;
        }
        if (escapeFrom != 0 && r.runFrames == escapeFrom + 60)
            Drive(app, cop, kAIChasing, racer);
    }));
    ASSERT_GE(copOf, 0);
    ASSERT_GE(racerOf, 0);
    ASSERT_NE(escapeFrom, 0u);
    const uint32_t chaseFrom = escapeFrom + 60;
    ASSERT_LT(chaseFrom + 600, seen.size());
    auto gap = [&](uint32_t i) { return Ground(seen[i - 1].cars[copOf].position, seen[i - 1].cars[racerOf].position); };
    for (uint32_t i = chaseFrom; i <= seen.size(); ++i)
    {
        const FrameSeen& f = seen[i - 1];
        EXPECT_EQ(f.cars[racerOf].behaviour, 'e') << "frame " << i;
        EXPECT_LT(f.cars[racerOf].position.z, f.cars[copOf].position.z) << "frame " << i << ": the cop got ahead";
    }
    EXPECT_GT(gap(chaseFrom + 300), gap(chaseFrom));
    EXPECT_GT(gap(chaseFrom + 600), gap(chaseFrom) + 15.0f);
}
} // namespace ai_drivers_test
