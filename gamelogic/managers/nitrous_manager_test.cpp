/*
 * Drives NitrousManager through its public calls inside a real game-logic module whose links are
 * swapped for lambdas reading one global FakeWorld. A test places competitors, sets speeds and
 * rule values, runs Update through Frames and compares the records with numbers worked out by hand
 * at 0.1 s a step. All four tuning handles start on one shared record, so an edit to it reaches
 * both roles, online and offline. The links and the world pointer are global state, set before
 * each fixture test and taken down after it; the closing test works without the fixture and
 * restores the system slot itself.
 */
#include "gamelogic/managers/nitrous_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/modules/module_directory.h"

#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/nitrous_test_support.h"
#include "player/system_module.h"


namespace
{
using nitrous_test::TuningRecord;

// Keeps the granted ids in call order, so a test can compare the whole list and see a missing,
// extra or repeated award. IsGranted stays false even after a grant, so the service itself never
// reports an award as already given.
class GrantLog final : public AwardService
{
public:
    bool IsEnabled() const override { return true; }
    int32_t Query() const override { return 0; }
    void Grant(uint32_t award) override { granted.push_back(award); }
    bool IsGranted(uint32_t) const override { return false; }
    std::vector<uint32_t> granted;
};

// The world the manager reads, one entry per car (car i belongs to competitor i).
struct FakeWorld
{
    bool running = true;
    // One Update stands for a tenth of a second, so a rate of 10 points a second moves the reserve
    // by 1 point a frame.
    float step = 0.1f;
    bool online = false;
    bool dataReady = true;
    // Metres per second, as the link promises; Drive converts from miles an hour.
    KoMathVPU::Vector4 velocity[8] = {};
    KoMathVPU::Vector4 position[8] = {};
    float topSpeed[8] = {};
    bool drifting[8] = {};
    bool touchingTraffic[8] = {};
    uint32_t contacts[8] = {};
    // False by default, so a competitor has no route distance until a test gives it one.
    bool hasDistance[8] = {};
    float distance[8] = {};
    NitrousWorld::RoadPlace place[8];
    std::vector<NitrousWorld::TrafficVehicle> traffic;
};
// The links are plain function pointers, so their lambdas cannot capture anything and reach the
// world through this pointer. It must be set before a fake link is called, as none of them checks
// it for null.
FakeWorld* g_world = nullptr;

// Links not assigned here, such as slipstreamLevel, airTime, excluded and bustedPairs, keep their
// null default, so Update runs in these tests with part of the table empty.
NitrousWorld::Links FakeLinks()
{
    NitrousWorld::Links l;
    l.clockRunning = [] { return g_world->running; };
    l.stepSeconds = [] { return g_world->step; };
    l.isOnline = [] { return g_world->online; };
    l.gameDataReady = [] { return g_world->dataReady; };
    // This and carInWorld are the lambdas that check the range; the others index the eight-entry
    // arrays directly and need a car from 0 to 7.
    l.carActive = [](int32_t car) { return car >= 0 && car < 8; };
    l.carInWorld = [](int32_t car) { return car >= 0 && car < 8; };
    l.carPosition = [](int32_t car, KoMathVPU::Vector4& out)
    {
        out = g_world->position[car];
        return true;
    };
    l.carVelocity = [](int32_t car, KoMathVPU::Vector4& out)
    {
        out = g_world->velocity[car];
        return true;
    };
    l.carTopSpeed = [](int32_t car) { return g_world->topSpeed[car]; };
    l.isDrifting = [](int32_t car) { return g_world->drifting[car]; };
    l.touchingTraffic = [](int32_t car) { return g_world->touchingTraffic[car]; };
    l.contactCount = [](int32_t car) { return g_world->contacts[car]; };
    // Copies in list order, drops what does not fit and returns the number written. Repeated
    // vehicles are passed on as they are, which the near-miss test uses to show that an id counts
    // once.
    l.trafficVehicles = [](NitrousWorld::TrafficVehicle* out, uint32_t capacity)
    {
        uint32_t n = 0;
        for (const NitrousWorld::TrafficVehicle& t : g_world->traffic)
            if (n < capacity)
                out[n++] = t;
        return n;
    };
    // Writes the distance even when it answers false, so only the return value tells whether the
    // number counts.
    l.routeDistance = [](int32_t competitor, float& out)
    {
        out = g_world->distance[competitor];
        return g_world->hasDistance[competitor];
    };
    // Answers true even for a default place, so an unknown road shows only as element -1.
    l.roadPlace = [](int32_t competitor, NitrousWorld::RoadPlace& out)
    {
        out = g_world->place[competitor];
        return true;
    };
    return l;
}

constexpr float kMph = 0.44704f;

class NitrousFixture : public ::testing::Test
{
protected:
    // The world pointer is set before the links that read it go in. The load is bypassed: records
    // are installed straight into the handles and the state is set to loaded by hand.
    void SetUp() override
    {
        g_world = &world;
        NitrousWorld::GetLinks() = FakeLinks();
        module->awards.SetService(&grants);
        module->awards.owner = module.get();
        // Drain 10 points a second; start a boost with 20 points at 30 mph; 1 s minimum.
        tuning.Set(40, 10.0f);
        tuning.Set(64, 20.0f);
        tuning.Set(68, 30.0f);
        tuning.Set(72, 1.0f);
        // Construct leaves the load state and the earning switch at 0, so both have to be set
        // after it; otherwise they would be wiped again.
        nitrous().Construct(module.get());
        for (DovResource::THandle* h : {&nitrous().tuningOfflineRacer, &nitrous().tuningOnlineRacer,
                                        &nitrous().tuningOfflineCop, &nitrous().tuningOnlineCop})
            tuning.Install(*h);
        nitrous().loadState = NitrousManager::kLoaded;
        nitrous().earningEnabled = 1;
    }
    void TearDown() override
    {
        // The fixture destroys grants before module, because it is declared later. Detaching it
        // here keeps the module from pointing at a destroyed service while it is torn down itself.
        module->awards.SetService(nullptr);
        NitrousWorld::ResetLinks();
        g_world = nullptr;
    }
    NitrousManager& nitrous() { return module->nitrous; }
    NitrousRecord& record(int32_t c) { return nitrous().records[c]; }
    // Slot, index and car number are made equal, so the world's arrays can be indexed by
    // competitor or by car alike. The method hides the type of the same name, hence the leading ::
    // on the record's type.
    void Competitor(int32_t slot, int32_t type, bool cop = false)
    {
        ::Competitor& c = module->competitors.records[slot];
        c.active = 1;
        c.type = type;
        c.index = slot;
        c.car = slot;
        c.isCop = cop ? 1 : 0;
    }
    // The whole speed goes along +z, which makes +z the direction of travel: traffic facing -z is
    // then oncoming.
    void Drive(int32_t slot, float mph) { world.velocity[slot] = {0.0f, 0.0f, mph * kMph, 0.0f}; }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            nitrous().Update();
    }

    std::unique_ptr<GameLogicModuleData> module = std::make_unique<GameLogicModuleData>();
    FakeWorld world;
    TuningRecord tuning;
    GrantLog grants;
};

TEST_F(NitrousFixture, ResetAndConstructionValues)
{
    NitrousManager m;
    m.Construct(module.get());
    EXPECT_EQ(m.mode, 2u);
    EXPECT_EQ(m.loadState, 0u);
    EXPECT_EQ(m.earningEnabled, 0);
    EXPECT_EQ(m.balancingEnabled, 0);
    EXPECT_EQ(m.balanceReference, 3.4028235e38f);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m.records[i].competitorIndex, i);
    NitrousRecord r;
    r.amount = 50.0f;
    r.earnScale = r.drainScale = 0.3f;
    r.boostHeld = r.touchingTraffic = r.nearMissWindowOpen = r.boostContact = 1;
    r.minimumBoost.count = r.driftDelay.count = r.oncomingDelay.count = 7;
    r.oncomingGraceLane.count = r.contactDelay.count = 7;
    r.nearMissCount = r.oncomingNearMissCount = 3;
    r.earning[10] = 1;
    r.infinite = 1;
    r.competitorIndex = 5;
    r.Reset();
    EXPECT_EQ(r.amount, 0.0f);
    EXPECT_EQ(r.earnScale, 1.0f);
    EXPECT_EQ(r.drainScale, 1.0f);
    // The flags are unsigned bytes added as int, so the sum is 0 only if every one of them was
    // cleared.
    EXPECT_EQ(r.boostHeld + r.touchingTraffic + r.nearMissWindowOpen + r.boostContact + r.earning[10], 0);
    EXPECT_EQ(r.minimumBoost.count + r.driftDelay.count + r.oncomingDelay.count + r.oncomingGraceLane.count +
                  r.contactDelay.count,
              0);
    // These two timers come out of a reset loaded with their full span, half a second and three
    // seconds, where the ones above come out at 0.
    EXPECT_EQ(r.nearMissWindow.count, 500000);
    EXPECT_EQ(r.oncomingGraceOffLane.count, 3000000);
    EXPECT_EQ(r.nearMissCount + r.oncomingNearMissCount, 0u);
    EXPECT_EQ(r.infinite, 1) << "the reset keeps the flag";
    EXPECT_EQ(r.competitorIndex, 5u);
}

TEST_F(NitrousFixture, AddNitrousStaysWithinTheReserve)
{
    NitrousRecord r;
    r.AddNitrous(70.0f);
    r.AddNitrous(70.0f);
    EXPECT_EQ(r.amount, 100.0f);
    r.AddNitrous(-150.0f);
    EXPECT_EQ(r.amount, 0.0f);
    // No competitor was placed in slot 2: awards and reads go by the slot's record alone. The
    // percent is the same as points, since a full reserve is 100.
    nitrous().AwardNitrous(2, 35.0f);
    EXPECT_FLOAT_EQ(nitrous().GetAmount(2), 35.0f);
    EXPECT_FLOAT_EQ(nitrous().GetAmountFraction(2), 0.35f);
}

TEST_F(NitrousFixture, LoadAsksForTheFourRecordsOnceTheGameDataIsIn)
{
    NitrousManager m;
    m.Construct(module.get());
    world.dataReady = false;
    EXPECT_FALSE(m.Load());
    // The first call moves the state on to 1 even though the data is missing; later calls wait
    // there, and a loaded manager keeps answering true.
    EXPECT_EQ(m.loadState, 1u);
    EXPECT_FALSE(m.Load()) << "still waiting for the game data";
    world.dataReady = true;
    // No loader runs here: the list ends at once and the manager counts as loaded.
    EXPECT_TRUE(m.Load());
    EXPECT_EQ(m.loadState, 3u);
    EXPECT_TRUE(m.Load());
    EXPECT_EQ(NitrousManager::kOfflineRacer, 411153u);
    EXPECT_EQ(NitrousManager::kOnlineRacer, 591010u);
    EXPECT_EQ(NitrousManager::kOfflineCop, 256762u);
    EXPECT_EQ(NitrousManager::kOnlineCop, 591011u);
    EXPECT_EQ(NitrousManager::kTuningType, 13u);
    // Indexed by the enum's value. The references do not lie in enum order in the record, so the
    // table cannot be replaced by a formula.
    const uint32_t ruleBytes[11] = {52, 48, 88, 100, 84, 44, 36, 92, 96, 60, 56};
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_EQ(NitrousManager::Tuning::RuleByte(NitrousEarnKind(k)), ruleBytes[k]) << k;
}

TEST_F(NitrousFixture, TuningFollowsRoleAndGame)
{
    TuningRecord other;
    other.Install(nitrous().tuningOnlineCop);
    Competitor(0, kCompetitorLocalPlayer, true);
    // Comparing handle addresses tells the four choices apart even where handles share the same
    // record.
    EXPECT_EQ(nitrous().GetTuning(0), &nitrous().tuningOfflineCop);
    // The game kind is asked on each call, so the answer changes at once without an Update in
    // between.
    world.online = true;
    EXPECT_EQ(nitrous().GetTuning(0), &nitrous().tuningOnlineCop);
    Competitor(1, kCompetitorAI, false);
    EXPECT_EQ(nitrous().GetTuning(1), &nitrous().tuningOnlineRacer);
    world.online = false;
    EXPECT_EQ(nitrous().GetTuning(1), &nitrous().tuningOfflineRacer);
}

TEST_F(NitrousFixture, ATapBoostsForTheMinimumTime)
{
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    record(0).amount = 50.0f;
    ASSERT_TRUE(nitrous().CanUseNitrous(0));
    // The press starts the one-second minimum and the release drops only the hold, so the boost
    // goes on and drains 1 point a frame: 50 - 9 = 41.
    nitrous().SetBoostInput(0, true);
    nitrous().SetBoostInput(0, false);
    EXPECT_TRUE(nitrous().IsBoosting(0)) << "released at once, still boosting";
    Frames(9);
    EXPECT_TRUE(nitrous().IsBoosting(0));
    EXPECT_FLOAT_EQ(record(0).amount, 41.0f) << "10 points a second for 0.9 s";
    EXPECT_EQ(nitrous().GetBoostStrength(0), 1.0f);
    // Eleven frames make 1.1 s, past the minimum, and with no hold left the boost ends and its
    // strength and time go back to 0.
    Frames(2);
    EXPECT_FALSE(nitrous().IsBoosting(0));
    EXPECT_EQ(nitrous().GetBoostStrength(0), 0.0f);
    EXPECT_EQ(record(0).boostTime, 0.0f);
}

// What other modules read of the nitrous through game logic's published state.
TEST_F(NitrousFixture, ThePublishedStateAnswersForTheCompetitorsNitrous)
{
    Competitor(0, kCompetitorLocalPlayer);
    Competitor(2, kCompetitorAI);
    Drive(0, 40.0f);
    record(0).amount = 50.0f;
    record(2).amount = 30.0f;
    // Built before the boost starts, yet it shows the later values: it reads the module live and
    // hands out the record itself, not a copy.
    const GameLogicModuleState state(module.get());
    nitrous().SetBoostInput(0, true);
    Frames(1);
    EXPECT_TRUE(state.IsCompetitorBoosting(0));
    EXPECT_FALSE(state.IsCompetitorBoosting(2));
    EXPECT_FLOAT_EQ(state.GetCompetitorNitrous(0), 49.0f);
    ASSERT_EQ(state.GetCompetitorNitrousState(0), &record(0));
    EXPECT_EQ(state.GetCompetitorNitrousState(0)->boostHeld, 1);
    EXPECT_EQ(state.GetCompetitorNitrousState(2), &record(2));
    EXPECT_FLOAT_EQ(state.GetCompetitorNitrousState(2)->amount, 30.0f);
    EXPECT_EQ(state.GetCompetitorNitrousState(-1), nullptr);
    EXPECT_EQ(state.GetCompetitorNitrousState(8), nullptr);
    EXPECT_EQ(GameLogicModuleState().GetCompetitorNitrousState(0), nullptr);
}

TEST_F(NitrousFixture, StartNeedsReserveAndSpeed)
{
    Competitor(0, kCompetitorLocalPlayer);
    struct Case
    {
        const char* what;
        float amount;
        float mph;
        bool can;
    };
    const Case cases[] = {
        {"enough of both", 20.0f, 30.5f, true},
        {"reserve short", 19.9f, 40.0f, false},
        {"too slow", 50.0f, 29.9f, false},
    };
    for (const Case& k : cases)
    {
        // Clears the boost a passing case may have started; a held boost would replace the start
        // test with the looser one for a running boost.
        record(0).Reset();
        record(0).amount = k.amount;
        Drive(0, k.mph);
        EXPECT_EQ(nitrous().CanUseNitrous(0), k.can) << k.what;
        nitrous().SetBoostInput(0, true);
        // The press applies the same conditions as the question: a refused press leaves no hold
        // behind.
        EXPECT_EQ(nitrous().IsBoosting(0), k.can) << k.what;
    }
    // While boosting the test is only reserve left, however slow.
    Drive(0, 1.0f);
    record(0).amount = 1.0f;
    // Set directly, since a press at 1 mph would be refused.
    record(0).boostHeld = 1;
    EXPECT_TRUE(nitrous().CanUseNitrous(0));
    world.running = false;
    // The hold has to go first, or the question would be answered as for a running boost and not
    // as for a start.
    record(0).Reset();
    record(0).amount = 60.0f;
    Drive(0, 50.0f);
    EXPECT_FALSE(nitrous().CanUseNitrous(0)) << "no start while the clock stands";
}

TEST_F(NitrousFixture, AnEmptyReserveEndsTheBoostAndTheHold)
{
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    record(0).amount = 25.0f;
    nitrous().SetBoostInput(0, true);
    // 25 points at 1 a frame last 25 frames; the other five show that the reserve stays at 0. The
    // button is never released, so the manager itself drops the hold.
    Frames(30);
    EXPECT_EQ(record(0).amount, 0.0f);
    EXPECT_EQ(record(0).boostHeld, 0);
    EXPECT_FALSE(nitrous().IsBoosting(0));
}

TEST_F(NitrousFixture, OverdriveHoldsTheReserveAndSetsTheStrength)
{
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    record(0).amount = 50.0f;
    nitrous().SetBoostInput(0, true);
    // Without the overdrive three frames would drain 3 points; a level above 0 stops the drain and
    // takes the place of the normal strength of 1.
    nitrous().SetBoostValue(0, 0.35f);
    Frames(3);
    EXPECT_EQ(record(0).amount, 50.0f);
    EXPECT_FLOAT_EQ(nitrous().GetBoostStrength(0), 0.35f);
}

TEST_F(NitrousFixture, TheRampRaisesAPlayersStrengthButNotAnAIs)
{
    // The value acts as the seconds to full strength. Strength is taken before the time advances,
    // so the third step sees 0.2 s and gives 0.2 / 0.4 = 0.5; by the eighth it is capped at 1.
    TuningRecord::Put(tuning.Ramp(), 44, 0.4f);
    Competitor(0, kCompetitorLocalPlayer);
    Competitor(1, kCompetitorAI);
    for (int32_t c : {0, 1})
    {
        Drive(c, 40.0f);
        record(c).amount = 50.0f;
        nitrous().SetBoostInput(c, true);
    }
    Frames(1);
    EXPECT_FLOAT_EQ(nitrous().GetBoostStrength(0), 0.0f) << "time 0 at the first step";
    EXPECT_FLOAT_EQ(nitrous().GetBoostStrength(1), 1.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(nitrous().GetBoostStrength(0), 0.5f);
    Frames(5);
    EXPECT_FLOAT_EQ(nitrous().GetBoostStrength(0), 1.0f);
}

TEST_F(NitrousFixture, SpeedEarnsForLocalAndFiniteAIOnly)
{
    // For this kind the minimum speed comes first and the rate second: 20 points a second above 50
    // mph give 2 a frame, 10 after five frames.
    tuning.SetRule(NitrousEarnKind::Speed, {50.0f, 20.0f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    Competitor(1, kCompetitorAI);
    Competitor(2, kCompetitorAI);
    Competitor(3, kCompetitorRemotePlayer);
    nitrous().SetInfinite(2, true);
    for (int32_t c = 0; c < 4; ++c)
        Drive(c, 60.0f);
    record(3).amount = 10.0f;
    Frames(5);
    EXPECT_FLOAT_EQ(record(0).amount, 10.0f);
    EXPECT_EQ(record(0).earning[0], 1);
    EXPECT_FLOAT_EQ(record(1).amount, 10.0f);
    EXPECT_EQ(record(2).amount, 100.0f) << "held at 100";
    EXPECT_EQ(record(2).earning[0], 0) << "an infinite AI earns nothing";
    EXPECT_EQ(record(3).amount, 10.0f) << "a remote car never earns here";
    // Exactly the minimum does not earn; the comparison is strict.
    Drive(0, 50.0f);
    Frames(1);
    EXPECT_EQ(record(0).earning[0], 0) << "not above the minimum";
    EXPECT_FLOAT_EQ(record(0).amount, 10.0f);
}

TEST_F(NitrousFixture, SpeedRatioUsesTheTopSpeedAndTheEarnScale)
{
    // Here the rate comes first and the threshold second, in percent of top speed: 81 of 100 mph
    // passes 80, and 30 points a second give 3 in one frame.
    tuning.SetRule(NitrousEarnKind::SpeedRatio, {30.0f, 80.0f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    world.topSpeed[0] = 100.0f;
    Drive(0, 81.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(record(0).amount, 3.0f);
    Drive(0, 79.0f);
    Frames(1);
    EXPECT_EQ(record(0).earning[1], 0);
    world.topSpeed[0] = 0.0f;
    Drive(0, 200.0f);
    Frames(1);
    EXPECT_EQ(record(0).earning[1], 0) << "no top speed, no ratio";
}

TEST_F(NitrousFixture, DriftEarnsAfterItsDelay)
{
    tuning.SetRule(NitrousEarnKind::Drift, {10.0f, 0.25f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    // A frame without drifting loads the delay with 250000 microseconds; a fresh record holds 0
    // there.
    Frames(1);
    world.drifting[0] = true;
    Frames(2);
    EXPECT_EQ(record(0).earning[5], 0);
    // The delay runs out within this third drifting step, but earning starts only on the next one.
    Frames(1);
    EXPECT_EQ(record(0).earning[5], 0);
    Frames(1);
    EXPECT_EQ(record(0).earning[5], 1);
    EXPECT_FLOAT_EQ(record(0).amount, 1.0f);
    world.drifting[0] = false;
    Frames(1);
    EXPECT_EQ(record(0).earning[5], 0);
    EXPECT_EQ(record(0).driftDelay.count, 250000);
}

TEST_F(NitrousFixture, TwoCarsInOneWindowGiveOneAwardOfTwo)
{
    tuning.SetRule(NitrousEarnKind::NearMiss, {20.0f, 7.0f}, 44);
    tuning.SetRule(NitrousEarnKind::OncomingNearMiss, {20.0f, 11.0f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    world.position[0] = {100.0f, 0.0f, 50.0f, 1.0f};
    // The three vehicles are 3, 4 and 4.5 m from the car, squared 9, 16 and 20.25, all under the
    // limit of 25. The third faces -z and so goes to the oncoming list.
    NitrousWorld::TrafficVehicle a{41, {103.0f, 0.0f, 50.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    NitrousWorld::TrafficVehicle b{42, {100.0f, 0.0f, 54.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    NitrousWorld::TrafficVehicle c{43, {100.0f, 0.0f, 45.5f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
    world.traffic = {a, b, c, a};
    Frames(1);
    EXPECT_EQ(record(0).nearMissWindowOpen, 1);
    EXPECT_EQ(record(0).nearMissCount, 2u) << "the same id once";
    EXPECT_EQ(record(0).oncomingNearMissCount, 1u);
    world.traffic.clear();
    Frames(5);
    EXPECT_EQ(record(0).amount, 0.0f) << "the window still runs";
    // The award comes once the window has run out, and once for each kind however many cars are
    // listed: 7 + 11 = 18, not 7 for each of two cars.
    Frames(1);
    EXPECT_FLOAT_EQ(record(0).amount, 18.0f) << "one award of each kind";
    EXPECT_EQ(record(0).earning[7], 1);
    EXPECT_EQ(record(0).earning[8], 1);
    Frames(1);
    EXPECT_EQ(record(0).earning[7], 0);
    EXPECT_FLOAT_EQ(record(0).amount, 18.0f);
}

TEST_F(NitrousFixture, TouchingTrafficSuppressesNearMissesUntilNoneIsClose)
{
    tuning.SetRule(NitrousEarnKind::NearMiss, {20.0f, 7.0f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    NitrousWorld::TrafficVehicle a{41, {3.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    world.traffic = {a};
    Frames(1);
    // The window opened in the previous frame is closed by the contact, and the near miss already
    // listed is never paid out.
    world.touchingTraffic[0] = true;
    Frames(1);
    EXPECT_EQ(record(0).nearMissWindowOpen, 0);
    // The record's own flag outlives the contact: it stays set while a vehicle is within the
    // radius, so scraping past the same car cannot earn.
    world.touchingTraffic[0] = false;
    Frames(10);
    EXPECT_EQ(record(0).touchingTraffic, 1) << "still within 5 m";
    EXPECT_EQ(record(0).amount, 0.0f);
    world.traffic[0].position = {5.0f, 0.0f, 0.0f, 1.0f};
    Frames(1);
    EXPECT_EQ(record(0).touchingTraffic, 0) << "exactly 5 m is not close";
    Frames(10);
    EXPECT_EQ(record(0).amount, 0.0f);
}

TEST_F(NitrousFixture, NearMissListsHoldEight)
{
    tuning.SetRule(NitrousEarnKind::NearMiss, {20.0f, 7.0f}, 44);
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    for (uint32_t i = 0; i < 10; ++i)
        world.traffic.push_back({100 + i, {0.1f * float(i), 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}});
    // The second frame sees the same ten vehicles again and must not push the lists past their
    // end. The first eight stay, ids 100 to 107; 108 and 109 are dropped.
    Frames(2);
    EXPECT_EQ(record(0).nearMissCount, 8u);
    EXPECT_EQ(record(0).nearMissIds[7], 107u);
}

TEST_F(NitrousFixture, LeavingTheOncomingLaneKeepsEarningForTheGrace)
{
    // With a delay of 0 earning starts on the first frame, at 10 points a second; the last value
    // is the grace in seconds after leaving the oncoming lane while still on a lane.
    tuning.SetRule(NitrousEarnKind::Oncoming, {20.0f, 0.0f, 10.0f, 0.3f}, 52);
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 40.0f);
    world.place[0].element = 3;
    world.place[0].lane = 1;
    world.place[0].oncoming = 1;
    Frames(1);
    EXPECT_EQ(record(0).earning[3], 1);
    EXPECT_FLOAT_EQ(record(0).amount, 1.0f);
    world.place[0].oncoming = 0;
    Frames(3);
    EXPECT_FLOAT_EQ(record(0).amount, 4.0f) << "0.3 s of lane grace";
    Frames(1);
    EXPECT_EQ(record(0).earning[3], 0);
    EXPECT_FLOAT_EQ(record(0).amount, 4.0f);
    // Without a lane, 3 s.
    world.place[0].oncoming = 1;
    // One frame back in the oncoming lane earns a point, making 5, and renews the grace. The 30
    // frames that follow bring it to 35; this longer grace is a constant of the record, not
    // tuning.
    Frames(1);
    world.place[0].oncoming = 0;
    world.place[0].lane = -1;
    Frames(30);
    EXPECT_EQ(record(0).earning[3], 1);
    Frames(1);
    EXPECT_EQ(record(0).earning[3], 0);
    EXPECT_FLOAT_EQ(record(0).amount, 35.0f);
}

TEST_F(NitrousFixture, AFullBurnAwardsTheLocalPlayerOnlyWithoutContact)
{
    // 1000 points a second drain 100 in a single step, so a full reserve is burnt in one frame.
    tuning.Set(40, 1000.0f);
    Competitor(0, kCompetitorLocalPlayer);
    Competitor(1, kCompetitorAI);
    module->competitors.localIndex = 0;
    for (int32_t c : {0, 1})
    {
        Drive(c, 40.0f);
        record(c).amount = 100.0f;
        nitrous().SetBoostInput(c, true);
    }
    Frames(1);
    // Both cars burn a full reserve, but only the one named by localIndex is granted the award.
    EXPECT_EQ(grants.granted, std::vector<uint32_t>{31});
    grants.granted.clear();
    record(0).Reset();
    record(0).amount = 100.0f;
    nitrous().SetBoostInput(0, true);
    // The contact appears after the press and before the frame, so it falls within the boost,
    // which is enough to lose the award.
    world.contacts[0] = 1;
    Frames(1);
    EXPECT_TRUE(grants.granted.empty()) << "a boost with contact gives no award";
}

TEST_F(NitrousFixture, BalancingScalesTheLeaderFromThePackReference)
{
    // At the reference drain 2 and earn 0.8; far away drain 4, earn 0.4; blend over 100 m; pack gap 50.
    uint8_t* b = tuning.Balancing();
    TuningRecord::Put(b, 32, 2.0f);
    TuningRecord::Put(b, 36, 0.8f);
    TuningRecord::Put(b, 40, 4.0f);
    TuningRecord::Put(b, 44, 0.4f);
    TuningRecord::Put(b, 48, 100.0f);
    TuningRecord::Put(b, 52, 50.0f);
    for (int32_t c = 0; c < 4; ++c)
    {
        Competitor(c, kCompetitorAI);
        world.hasDistance[c] = true;
    }
    world.distance[0] = 1000.0f;
    world.distance[1] = 1030.0f;
    world.distance[2] = 1130.0f;
    world.distance[3] = 1300.0f;
    Frames(1);
    for (int32_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(record(c).earnScale, 1.0f) << "balancing off";
        EXPECT_EQ(record(c).drainScale, 1.0f);
    }
    nitrous().balancingEnabled = 1;
    Frames(1);
    // 1030 is within the gap of 50 from 1000 and joins the trailing pack; 1130 is 100 further on
    // and does not. The reference is the pack's front plus the gap: 1030 + 50 = 1080.
    EXPECT_FLOAT_EQ(nitrous().balanceReference, 1080.0f);
    EXPECT_EQ(record(1).earnScale, 1.0f);
    // 1130 is 50 past the reference, half of the 100 m blend: earn goes from 0.8 to 0.6 and drain
    // from 2 to 3. At 1300 the blend is complete and the far values hold.
    EXPECT_FLOAT_EQ(record(2).earnScale, 0.6f) << "half way through the blend";
    EXPECT_FLOAT_EQ(record(2).drainScale, 3.0f);
    EXPECT_FLOAT_EQ(record(3).earnScale, 0.4f);
    EXPECT_FLOAT_EQ(record(3).drainScale, 4.0f);
    for (int32_t c = 0; c < 4; ++c)
        world.hasDistance[c] = false;
    // With no distances the reference returns to its largest-float mark and the scales to 1,
    // although balancing is still on.
    Frames(1);
    EXPECT_EQ(nitrous().balanceReference, 3.4028235e38f);
    EXPECT_EQ(record(3).earnScale, 1.0f);
}

TEST_F(NitrousFixture, AMissingRuleRecordIsSkipped)
{
    tuning.SetRule(NitrousEarnKind::Speed, {10.0f, 20.0f}, 44);
    tuning.Link(NitrousManager::Tuning::RuleByte(NitrousEarnKind::Speed), nullptr);
    Competitor(0, kCompetitorLocalPlayer);
    Drive(0, 60.0f);
    Frames(1);
    EXPECT_EQ(record(0).amount, 0.0f);
    // A reference outside the record's block is not read either.
    uint8_t* outside = tuning.Main() + 2048;
    TuningRecord::Put(outside, 36, 10.0f);
    TuningRecord::Put(outside, 40, 20.0f);
    outside[44] = 1;
    tuning.Link(NitrousManager::Tuning::RuleByte(NitrousEarnKind::Speed), outside);
    Frames(1);
    EXPECT_EQ(record(0).amount, 0.0f);
}

// The game's own links read the simulation clock the system module publishes: running or not,
// and its step times its scale; nothing without a system module.
TEST(NitrousWorldLinks, TheDefaultClockLinksReadThePublishedSimulationClock)
{
    // The directory is shared by the whole test program, so the slot's earlier value is kept and
    // put back at the end.
    void* saved = GetModuleDirectory().GetHandleSlot(HandleSlot::System);
    auto system = std::make_unique<SystemModule>();
    ModuleHandle handle{system.get()};
    // Taken before the slot is changed: the links look the system module up on each call and do
    // not remember it.
    const NitrousWorld::Links l = NitrousWorld::DefaultLinks();
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, nullptr);
    EXPECT_FALSE(l.clockRunning());
    EXPECT_EQ(l.stepSeconds(), 0.0f);
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &handle);
    GameClock& clock = *system->GetSimClock();
    clock.step = 0.25f;
    clock.scale = 0.5f;
    for (const uint8_t running : {uint8_t(0), uint8_t(1)})
    {
        clock.running = running;
        EXPECT_EQ(l.clockRunning(), running != 0) << int(running);
    }
    // 0.25 and 0.5 and their product are exact in binary, so plain equality is enough.
    EXPECT_EQ(l.stepSeconds(), 0.125f);
    // The handle and the module are locals, so the slot must stop pointing at them before the test
    // returns.
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, saved);
}
} // namespace
