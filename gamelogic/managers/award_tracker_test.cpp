/*
 * Tests the award tracker against a service that records grants, then the event group index behind
 * the career awards. The award tests steer the tracker through its function hooks, which read
 * namespace variables, and call Update or a handler to see which awards arrive. The index tests
 * hand it tables built in memory, including damaged ones, and check lookup, walking, loading and
 * release. Several steps build on the updates before them, as the tracker remembers the last ranks
 * and the last mode.
 */
#include "gamelogic/managers/award_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/memory/allocator_table.h"
#include "core/memory/memory_heap.h"
#include "gamelogic/managers/event_group_index.h"
#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "resource/resource_module.h"

namespace award_tracker_test
{
// An enabled service that records what it grants.
class RecordingService final : public AwardService
{
public:
    bool IsEnabled() const override { return true; }
    int32_t Query() const override { return 0; }
    void Grant(uint32_t award) override
    {
        granted.push_back(award);
        held[award] = true;
    }
    // The range test keeps a query past the array from reading outside it.
    bool IsGranted(uint32_t award) const override { return award < 64 && held[award]; }
    std::vector<uint32_t> granted;
    bool held[64] = {};
};

// The tracker's hooks are plain function pointers, so their lambdas cannot capture; what they
// answer has to live out here. SetUp resets these before each test.
bool g_rankMode = true;
// Index 0 is the racer's rank, 1 the cop's.
int32_t g_ranks[2] = {};
bool g_raceOver = false;
int32_t g_friends = -1;

class AwardTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        // Update returns before the rank and event checks when there is no local competitor, so
        // each award test starts with one, on the racer side.
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        g_rankMode = true;
        g_raceOver = false;
        g_friends = -1;
        // These replace the readers that Initialise installs; a test that calls Initialise again
        // loses them.
        tracker().friendCount = [](const GameLogicModuleData&) { return g_friends; };
        tracker().inRankCheckMode = [](const GameLogicModuleData&) { return g_rankMode; };
        tracker().isRaceOver = [](const GameLogicModuleData&) { return g_raceOver; };
        tracker().highestRank = [](const GameLogicModuleData&, bool cop) { return g_ranks[cop ? 1 : 0]; };
        g_ranks[0] = g_ranks[1] = 0;
        career.Attach(module.get());
    }
    AwardTracker& tracker() { return module->awards; }
    progression_test::CareerFixture career;
    void Ranks(int32_t racer, int32_t cop)
    {
        g_ranks[0] = racer;
        g_ranks[1] = cop;
    }
};

TEST_F(AwardTest, InitialisingInstallsTheOfflineReadersAndForgetsTheRecords)
{
    // Leftover values, so the zeros expected below can only come from Initialise.
    tracker().LastCar = 5;
    tracker().LastEvent = 6;
    tracker().RacerRankSeen = 1;
    tracker().Initialise(module.get());
    EXPECT_EQ(tracker().LastCar, 0u);
    EXPECT_EQ(tracker().LastEvent, 0u);
    EXPECT_EQ(tracker().RacerRankSeen, 0);
    EXPECT_EQ(tracker().friendCount, nullptr) << "no friends list yet";
    ASSERT_NE(tracker().inRankCheckMode, nullptr);
    ASSERT_NE(tracker().isRaceOver, nullptr);
    EXPECT_TRUE(tracker().inRankCheckMode(*module)) << "offline";
    // The same reader now answers differently, which shows that it looks at the session on each
    // call and stores nothing.
    SetSession(mode_test::Session::kHost);
    EXPECT_FALSE(tracker().inRankCheckMode(*module));
    EXPECT_FALSE(tracker().isRaceOver(*module)) << "no challenge running";
    ASSERT_NE(tracker().highestRank, nullptr);
    EXPECT_EQ(tracker().highestRank(*module, false), 0) << "no rank list: no rank";
}

TEST_F(AwardTest, TheDisabledServiceAnswersNothingAndUpdateChangesNothing)
{
    const AwardService& s = tracker().GetService();
    EXPECT_FALSE(s.IsEnabled());
    EXPECT_EQ(s.Query(), -1);
    EXPECT_FALSE(s.IsGranted(6));
    // With an enabled service these values would grant awards: 10 friends are over the 5 needed,
    // and the racer's step from 4 to 11 passes three thresholds.
    g_friends = 10;
    Ranks(4, 3);
    tracker().DriftDistance = 12.5f;
    tracker().Update();
    Ranks(11, 8);
    tracker().Update();
    EXPECT_EQ(tracker().RacerRankSeen, 0) << "not even the ranks are recorded";
    EXPECT_EQ(tracker().RacerRank, 0);
    EXPECT_EQ(tracker().CopRank, 0);
    EXPECT_EQ(tracker().DriftDistance, 12.5f);
    EXPECT_EQ(tracker().TakePending(), 0u);
    // Record has its own check of the service, so it is tried separately from Update.
    tracker().Record(40);
    EXPECT_EQ(tracker().TakePending(), 0u);
}

TEST_F(AwardTest, GoldResultsInTheFlagEventsSetTheProfileFlags)
{
    struct Row
    {
        uint32_t kind;
        uint32_t event;
        uint32_t medal;
        uint32_t flag; // 0: none
    };
    // The first five rows cover each flag event once, using both result kinds. The last three each
    // break one condition: the medal, the kind, then the event.
    const Row rows[] = {
        {210008, 0x3e908, 1, 0x5238494e}, {0x1d069, 0x90488, 1, 0x5238494e}, {210008, 0x3ea65, 1, 0x52384248},
        {0x1d069, 0x90439, 1, 0x52384248}, {210008, 0x9017e, 1, 0x52385252}, {210008, 0x9017e, 2, 0},
        {210009, 0x9017e, 1, 0},          {210008, 0x9017f, 1, 0},
    };
    for (const Row& r : rows)
    {
        // A fresh profile for each row, or a flag set by an earlier row would still be there.
        ASSERT_TRUE(module->saveGame.StartFreshProfile());
        tracker().OnEventResultSaved(r.kind, r.event, r.medal);
        const SaveGameInterface& profile = module->saveGame.profile;
        // All three are read for each row, so setting a wrong flag fails as well as missing the
        // right one.
        const uint32_t flags[] = {0x52385252, 0x52384248, 0x5238494e};
        for (uint32_t flag : flags)
            EXPECT_EQ(profile.GetStat(flag), flag == r.flag ? 1 : 0) << r.kind << " " << r.event << " " << flag;
    }
    EXPECT_EQ(tracker().TakePending(), 0u) << "no award granted with the disabled service";
}

TEST_F(AwardTest, ARankJumpGrantsEveryThresholdPassed)
{
    RecordingService service;
    tracker().SetService(&service);
    // Rank 4 is already past the first racer threshold of 3, yet award 5 must not come from this
    // first look.
    Ranks(4, 1);
    tracker().Update();
    EXPECT_TRUE(service.granted.empty()) << "the first ranks are only recorded";
    EXPECT_EQ(tracker().RacerRank, 4);
    // Passes 5, 8 and 11 in one step. The threshold of 3 was below the recorded rank, and 14 is
    // not reached.
    Ranks(11, 1);
    tracker().Update();
    EXPECT_EQ(service.granted, (std::vector<uint32_t>{6, 7, 8}));
    EXPECT_EQ(tracker().TakePending(), (1ull << 6) | (1ull << 7) | (1ull << 8));
    EXPECT_EQ(tracker().TakePending(), 0u) << "cleared when read";
    // The racer's rank stays at 11 and adds nothing, so the nine new grants are all the cop's.
    Ranks(11, 20);
    tracker().Update();
    EXPECT_EQ(service.granted.size(), 3u + 9u) << "cop ranks 2 to 20: awards 18 to 26";
    EXPECT_EQ(service.granted.back(), 26u);
    tracker().SetService(nullptr);
    EXPECT_FALSE(tracker().GetService().IsEnabled());
}

TEST_F(AwardTest, FriendsProfileFlagsAndTheCareerAwards)
{
    RecordingService service;
    tracker().SetService(&service);
    // One short of the five friends needed.
    g_friends = 4;
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(3));
    g_friends = 5;
    tracker().Update();
    EXPECT_TRUE(service.IsGranted(3));

    // Two of the three flags; award 46 needs them all.
    module->saveGame.profile.SetStat(0x52385252, 1);
    module->saveGame.profile.SetStat(0x52384248, 1);
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(46));
    module->saveGame.profile.SetStat(0x5238494e, 1);
    tracker().Update();
    EXPECT_TRUE(service.IsGranted(46));

    // The racer career's events in two groups; the police group between them lists none.
    managers_test::TableData groups;
    ASSERT_TRUE(managers_test::LoadEventGroups(*module, groups.GroupTable({{.key = 1, .cop = false, .events = {100}},
                                                                           {.key = 2, .cop = true, .events = {}},
                                                                           {.key = 3, .cop = false, .events = {101}}})));
    career.Gold(100, false);
    // The updates above already ran in the rank-check mode, so with the race over this one goes
    // straight on to the event checks.
    tracker().DriftDistance = 300.0f;
    g_raceOver = true;
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(14)) << "one event without gold";
    EXPECT_EQ(tracker().DriftDistance, 0.0f) << "reset after the event checks";
    // The last event without gold. The empty police group must neither block the racer's award nor
    // earn the cop's.
    career.Gold(101, false);
    tracker().Update();
    EXPECT_TRUE(service.IsGranted(14));
    EXPECT_FALSE(service.IsGranted(27)) << "the police career has no events";

    g_rankMode = false;
    // Added on top of the 0 left by the last event checks, so exactly 2 is expected after the
    // update.
    tracker().AddDriftDistance(2.0f);
    tracker().Update();
    EXPECT_EQ(tracker().WasOffline, 0);
    EXPECT_EQ(tracker().DriftDistance, 2.0f) << "kept outside the rank-check mode";
    // Record ignores the mode; only the service and the held awards decide.
    tracker().Record(40);
    EXPECT_TRUE(service.IsGranted(40));
    const size_t before = service.granted.size();
    tracker().Record(40);
    EXPECT_EQ(service.granted.size(), before) << "an award held is not granted again";
}

TEST_F(AwardTest, PursuitEventsGrantByKindAndTheOtherSide)
{
    RecordingService service;
    tracker().SetService(&service);
    // Competitor 1 is a cop and 2 a racer, so the index passed as the other side picks the case.
    AddCompetitor(1, kCompetitorAI, true, -1);
    AddCompetitor(2, kCompetitorAI, false, -1);
    g_rankMode = true;
    tracker().OnPursuitEvent(2, 1, false);
    EXPECT_TRUE(service.granted.empty()) << "the pursuit checks wait outside the rank-check mode";
    g_rankMode = false;
    struct Case
    {
        uint32_t kind;
        int32_t other;
        bool flag;
        int32_t award; // -1 none
    };
    // Kind 5 lies in the range but grants nothing, and 12 lies past it. Kinds 2 and 6 need no
    // other competitor, hence the -1.
    const Case cases[] = {
        {2, -1, false, 33}, {6, -1, false, 33}, {3, 2, false, -1} /* both racers */, {3, 1, false, 34},
        {8, 2, false, -1},  {8, 1, false, 36},  {9, 1, false, -1},                  {9, 1, true, 32},
        {11, 0, false, -1} /* itself */,        {11, 2, false, 35}, {5, 1, true, -1}, {12, 1, true, -1},
    };
    for (const Case& c : cases)
    {
        // Assigning over the same object empties its records while the tracker's pointer to it
        // stays valid. Without this, an award held from an earlier case, such as 33, would not be
        // granted again.
        service = RecordingService();
        tracker().OnPursuitEvent(c.kind, c.other, c.flag);
        if (c.award < 0)
            EXPECT_TRUE(service.granted.empty()) << c.kind << " " << c.other;
        else
            EXPECT_EQ(service.granted, (std::vector<uint32_t>{uint32_t(c.award)})) << c.kind << " " << c.other;
    }
    // As a cop, the stop of a racer is award 38; with the tracked car also 48.
    module->competitors.records[0].isCop = 1;
    service = RecordingService();
    tracker().ids.trackedCar = 0xCA7;
    // Set by hand because no update outside the rank-check mode has recorded a car.
    tracker().LastCar = 0xCA7;
    // Kind 4 takes the same path as kind 3. The award for the stop comes first, then the one for
    // the car, and the comparison depends on that order.
    tracker().OnPursuitEvent(4, 2, false);
    EXPECT_EQ(service.granted, (std::vector<uint32_t>{38, 48}));

    tracker().trackedCompetitor = 2;
    // Competitor 1 is not the tracked one, so only the next bust counts.
    tracker().OnBust(1);
    EXPECT_FALSE(service.IsGranted(17));
    tracker().OnBust(2);
    EXPECT_TRUE(service.IsGranted(17));
    // The cases above left bit 33 pending; it has to be cleared, or the last check would see the
    // old grant.
    tracker().TakePending();
    tracker().SetService(nullptr);
    tracker().OnPursuitEvent(2, -1, false);
    tracker().OnBust(2);
    EXPECT_EQ(tracker().TakePending() & (1ull << 33), 0u) << "nothing without the service";
}

TEST_F(AwardTest, EventChecksAndResultCountsUseThisGamesIds)
{
    RecordingService service;
    tracker().SetService(&service);
    AwardGameIds& ids = tracker().ids;
    // The entries not filled in keep event 0, which the checks must never match.
    ids.driftEvents[1] = 7001;
    ids.eventAwards[1] = {43, 7002, 0};
    // The only entry here that names a car, so a win in 7001 alone is not enough for award 45.
    ids.eventAwards[3] = {45, 7001, 0xBEE};
    ids.countAwards[1] = {7003, 15, 16};
    VantixStats& result = module->saveGameOnline.report.stats;
    g_raceOver = true;

    // No event is running: nothing of the event checks.
    tracker().DriftDistance = 2500.0f;
    // The first update only enters the rank-check mode. The second reaches the event checks, which
    // stop because no event is running.
    tracker().Update();
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(41));

    module->challenges.currentChallenge.number = 7001;
    result.eventId = 7001;
    result.success = 1;
    result.position = 1;
    // Each update that runs the event checks clears the distance, so it is set again before every
    // try.
    tracker().DriftDistance = 1999.5f;
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(41)) << "short of 2,000 metres";
    tracker().DriftDistance = 2000.0f;
    tracker().Update();
    EXPECT_TRUE(service.IsGranted(41));
    EXPECT_FALSE(service.IsGranted(45)) << "won, but not with that car";
    EXPECT_FALSE(service.IsGranted(43));

    // Award 43 names no car, so here only the finishing position stands between the event and the
    // award.
    module->challenges.currentChallenge.number = 7002;
    result.eventId = 7002;
    result.position = 2;
    tracker().Update();
    EXPECT_FALSE(service.IsGranted(43)) << "not first";
    result.position = 1;
    tracker().Update();
    EXPECT_TRUE(service.IsGranted(43));
    EXPECT_FALSE(service.IsGranted(42)) << "an award without an event of this game never comes";

    // Ten counted results of the event: the side's award.
    for (int i = 0; i < 9; ++i)
        module->saveGame.profile.IncrementAttempts(7003);
    // Nine results, one short of the ten needed.
    tracker().RefreshFromProfile(7003, true);
    EXPECT_FALSE(service.IsGranted(16));
    module->saveGame.profile.IncrementAttempts(7003);
    // The tenth result is in, but 7002 has no entry in countAwards.
    tracker().RefreshFromProfile(7002, true);
    EXPECT_FALSE(service.IsGranted(16)) << "another event";
    tracker().RefreshFromProfile(7003, true);
    EXPECT_TRUE(service.IsGranted(16));
    EXPECT_FALSE(service.IsGranted(15));
    // The same ten results serve both sides; the flag only chooses between the entry's two awards.
    tracker().RefreshFromProfile(7003, false);
    EXPECT_TRUE(service.IsGranted(15));
}

// ---- The event group index --------------------------------------------------------------------

class EventGroupTest : public mode_test::GameLogicWorld
{
protected:
    EventGroupIndex& groups() { return module->eventGroups; }
    managers_test::TableData data;
};

TEST_F(EventGroupTest, TheLastEntryOfAKeyWinsAndThePairsStaySorted)
{
    groups().Initialise(module.get());
    // Load succeeds only once this state is 2; the table set below then takes the place of
    // whatever it found.
    module->gameplayBundles.state = 2;
    ASSERT_TRUE(groups().Load());
    // Key 7 stands at entries 0 and 2, key 3 at entry 1. The index keeps one pair for each key, so
    // 7 has to lead to entry 2.
    groups().eventGroups = data.Table({data.AddKeyed(7), data.AddKeyed(3), data.AddKeyed(7)});
    ASSERT_TRUE(groups().BuildIndex());
    ASSERT_EQ(groups().GetCount(), 2u);
    EXPECT_EQ(groups().GetPairs()[0].key, 3);
    EXPECT_EQ(groups().GetPairs()[0].entry, 1);
    EXPECT_EQ(groups().GetPairs()[1].key, 7);
    EXPECT_EQ(groups().GetPairs()[1].entry, 2);
    EXPECT_EQ(groups().Find(7), 2);
    EXPECT_EQ(groups().Find(5), -1);

    // Many keys, negative ones first, a null entry skipped; the index grows as it goes.
    std::vector<uint32_t> records;
    // 17 and 23 share no factor, so k from 0 to 22 gives each key from -11 to 11 once, out of
    // order, and the other 17 records repeat keys.
    for (int32_t k = 0; k < 40; ++k)
        records.push_back(data.AddKeyed((k * 17) % 23 - 11));
    records.push_back(0);
    groups().eventGroups = data.Table(records);
    ASSERT_TRUE(groups().BuildIndex());
    EXPECT_EQ(groups().GetCount(), 23u);
    for (uint32_t i = 1; i < groups().GetCount(); ++i)
        EXPECT_LT(groups().GetPairs()[i - 1].key, groups().GetPairs()[i].key);
    EXPECT_EQ(groups().Find(-11), 23) << "k = 23 is the last with (k * 17) % 23 == 0";
}

TEST_F(EventGroupTest, LoadWaitsForTheGameDataAndReleaseFreesOnlyWhatWasLoaded)
{
    groups().Initialise(module.get());
    EXPECT_EQ(groups().GetReleaseState(), 2u);
    // A release has to finish even when no load came before it.
    EXPECT_TRUE(groups().ReleaseStep()) << "nothing to release: done at once";
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(groups().Load());
    // Asked twice, because a waiting load is repeated until the data is there and must not move on
    // by itself.
    EXPECT_FALSE(groups().Load());
    EXPECT_EQ(groups().GetLoadState(), 1u);
    EXPECT_EQ(groups().GetReleaseState(), 0u) << "there is something to release now";
    module->gameplayBundles.state = 2;
    EXPECT_TRUE(groups().Load());
    EXPECT_EQ(groups().GetLoadState(), 4u);
    groups().eventGroups = data.Table({data.AddKeyed(1)});
    groups().BuildIndex();
    EXPECT_EQ(groups().GetCount(), 1u);
    // Release drops the pairs and puts both states back to where Initialise left them.
    EXPECT_TRUE(groups().ReleaseStep());
    EXPECT_EQ(groups().GetCount(), 0u);
    EXPECT_EQ(groups().GetLoadState(), 0u);
    EXPECT_EQ(groups().GetReleaseState(), 2u);
}
TEST_F(EventGroupTest, TheWalkVisitsTheSidesGroupsInTableOrderAndSkipsWhatIsNoGroup)
{
    // Racer {11, 12}; police {21}; an entry with no definition; racer {13} whose list lies
    // outside the resource; police {22, 23} listed as 8-byte elements; racer {14, 15}; a record
    // pointer outside; police {24} whose list is off its word alignment.
    const uint32_t outsideList = data.AddGroup({.key = 4, .cop = false, .events = {13}});
    // The record itself stays sound; only its list position is moved out of the resource.
    managers_test::TableData::MoveEvents(outsideList, data.Outside());
    const uint32_t unaligned = data.AddGroup({.key = 8, .cop = true, .events = {24, 25}});
    {
        // The list position sits 4 bytes into the record's data. It is copied out and put back 2
        // bytes further on, which takes it off a 4-byte boundary.
        uint8_t* header = reinterpret_cast<VastrelInstance*>(uintptr_t(unaligned))->data.Get() + 4;
        uint32_t list = 0;
        std::memcpy(&list, header, 4);
        managers_test::TableData::MoveEvents(unaligned, list + 2);
    }
    ASSERT_TRUE(managers_test::LoadEventGroups(
        *module, data.Table({data.AddGroup({.key = 1, .cop = false, .events = {11, 12}}),
                             data.AddGroup({.key = 2, .cop = true, .events = {21}}), data.AddKeyed(3), outsideList,
                             data.AddGroup({.key = 5, .cop = true, .events = {22, 23}, .elementSize = 8}),
                             data.AddGroup({.key = 6, .cop = false, .events = {14, 15}}), data.Outside(), unaligned})));
    // Unreadable entries still count, so positions in the table stay the same for the index and
    // the walk.
    EXPECT_EQ(groups().GetGroupCount(), 8u);
    EXPECT_EQ(groups().Find(6), 5) << "the index and the walk name the same entries";

    // A list outside the resource or with 8-byte elements leaves a readable group that keeps its
    // side but has no events. An unaligned list makes the whole group unreadable. The ninth row
    // asks for an entry past the end of the table.
    const struct
    {
        bool readable;
        bool cop;
        std::vector<uint32_t> events;
    } expected[9] = {{true, false, {11, 12}}, {true, true, {21}}, {false, false, {}}, {true, false, {}}, {true, true, {}},
                     {true, false, {14, 15}}, {false, false, {}}, {false, false, {}}, {false, false, {}}};
    for (uint32_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        // Starts with wrong values in every field, so GetGroup has to overwrite them even when it
        // returns false.
        EventGroupIndex::Group g{true, reinterpret_cast<const uint32_t*>(this), 99};
        ASSERT_EQ(groups().GetGroup(i, g), expected[i].readable);
        EXPECT_EQ(g.cop, expected[i].cop);
        EXPECT_EQ(std::vector<uint32_t>(g.events, g.events + g.count), expected[i].events);
    }

    for (const bool cop : {false, true})
    {
        std::vector<uint32_t> seen;
        EXPECT_TRUE(groups().ForEachEvent(cop, [&seen](uint32_t e) {
            seen.push_back(e);
            return true;
        }));
        // The racer's events come from entries 0 and 5, so the walk has to step over the police
        // groups and the damaged entries between them.
        const std::vector<uint32_t> events = cop ? std::vector<uint32_t>{21} : std::vector<uint32_t>{11, 12, 14, 15};
        EXPECT_EQ(seen, events) << cop;
    }
    EXPECT_EQ(groups().CountEvents(false), 4u);
    EXPECT_EQ(groups().CountEvents(true), 1u);
    // A visit that stops: the walk ends there, across groups.
    std::vector<uint32_t> upTo14;
    // Returning false at 14 ends the walk in the second racer group: 15 is not visited, and the
    // walk itself returns false.
    EXPECT_FALSE(groups().ForEachEvent(false, [&upTo14](uint32_t e) {
        upTo14.push_back(e);
        return e != 14;
    }));
    EXPECT_EQ(upTo14, (std::vector<uint32_t>{11, 12, 14}));
    EXPECT_TRUE(groups().HasEvent(15, false));
    EXPECT_FALSE(groups().HasEvent(15, true)) << "the other career";
    EXPECT_FALSE(groups().HasEvent(13, false)) << "its list lies outside";
    EXPECT_FALSE(groups().HasEvent(24, true)) << "its list is off alignment";

    // Without a table nothing is walked.
    groups().eventGroups = {};
    EXPECT_EQ(groups().GetGroupCount(), 0u);
    EXPECT_EQ(groups().CountEvents(false), 0u);
}
TEST_F(EventGroupTest, ARebuildForgetsTheOldKeysAndReturnsTheirMemory)
{
    std::vector<uint32_t> many;
    for (int32_t k = 100; k < 140; ++k)
        many.push_back(data.AddKeyed(k));
    const DovResource::THandle manyKeys = data.Table(many);
    ASSERT_TRUE(managers_test::LoadEventGroups(*module, manyKeys));
    ASSERT_EQ(groups().GetCount(), 40u);
    // Smaller than the table before it, so pairs left over from the old one would show in the
    // count.
    groups().eventGroups = data.Table({data.AddKeyed(2), data.AddKeyed(1)});
    ASSERT_TRUE(groups().BuildIndex());
    EXPECT_EQ(groups().GetCount(), 2u);
    EXPECT_EQ(groups().Find(100), -1) << "a key of the old table";
    // Key 1 sorts first among the pairs but is entry 1 of the table; Find returns the table's
    // position, not the pair's.
    EXPECT_EQ(groups().Find(1), 1);
    // Released before the heap is measured, so the figure below does not include an index still in
    // use.
    ASSERT_TRUE(groups().ReleaseStep());

    // Building the large index again and releasing it leaves the heap as it was: every array
    // the index grew through went back.
    MemoryHeap* heap = GetAllocatorTable().GetHeap(ResourceModule::kContainerHeapId);
    // Without the container heap the module's own object heap is measured instead.
    if (heap == nullptr)
        heap = module->objectHeap;
    ASSERT_NE(heap, nullptr);
    const uint32_t largest = heap->GetLargestFreeBlock(0);
    // Repeated so that a loss too small to show after one pass has the chance to add up.
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_TRUE(managers_test::LoadEventGroups(*module, manyKeys));
        ASSERT_TRUE(groups().ReleaseStep());
    }
    EXPECT_EQ(heap->GetLargestFreeBlock(0), largest);
}
} // namespace award_tracker_test
