/*
 * Checks the progression bindings from the outside: a test fills a small in-memory world, then
 * reads paths such as Progression.RankNumber["Cop"] through the binding manager and compares the
 * answers. Install points the ProgressionWorld links at lambdas that look the world up through one
 * global pointer, so a test can change a value between two reads and see the new answer without
 * installing anything again. The fixture sets up the world, the links, the view model and both
 * data sources in that order, and its destructor takes the links away again. Because the pointer
 * and the links are shared, only one fixture may be alive at a time.
 */
#include "ui/viewmodels/progression_view_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/read_path_test_support.h"

namespace progression_view_model_test
{
using namespace DovViewModels;
using ProgressionWorld::Links;
using ProgressionWorld::Milestone;
using read_path_test::Answer;
using read_path_test::Slot;
using E = DovBinding::EBindingValueType;

// Cop ranks 1..4 at 0, 1000, 3000, 6000; racer ranks 1..3 at 0, 500, 2000. Names 1100 + rank
// (cop) and 1200 + rank (racer), level texts 1300 + rank.
struct World
{
    // Rank r sits at index r - 1. The lists must be ascending and not empty, because the links
    // take the last entry as the top bounty and the last match as the rank reached.
    std::map<bool, std::vector<int32_t>> thresholds = {{true, {0, 1000, 3000, 6000}}, {false, {0, 500, 2000}}};
    // Set independently of the bounties, so a test can grant a rank that the bounty does not match
    // and see which of the two a property follows.
    std::map<bool, int32_t> granted = {{true, 1}, {false, 1}};
    std::map<bool, int32_t> profile = {{true, 0}, {false, 0}};
    int32_t eventBounty = 0;
    int32_t eventSide = -1;
    int32_t localSide = -1;
    bool recommendationNew = false;
    bool hasDate = false;
    std::map<bool, int64_t> time = {{true, 0}, {false, 0}}, online = {{true, 0}, {false, 0}};
    std::map<bool, float> distance = {{true, 0}, {false, 0}};
    struct Group
    {
        bool cop;
        std::vector<uint32_t> events;
    };
    std::vector<Group> groups;
    // Keyed by event and side together: an award for the same event id on the other side is a
    // separate entry.
    std::map<std::pair<uint32_t, bool>, uint32_t> awards;
    struct Car
    {
        uint32_t id, flags;
    };
    std::vector<Car> cars;
    std::set<uint32_t> unlocked, driven;
    std::map<uint32_t, int32_t> bounties;
    // Each level equals its weapon index, so a name bound to the wrong weapon reads a wrong
    // number.
    int32_t weaponLevels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // By (name hash, second).
    std::map<std::pair<uint32_t, bool>, Milestone> milestones;
    // In these tests type 0 feeds the driving category, 1 online, 2 cop and 3 racer.
    std::map<int32_t, std::pair<uint32_t, uint32_t>> levels; // type -> reached, total
};

// The links are plain function pointers, and only lambdas without captures convert to those, so
// the lambdas reach their world through this global.
World* g = nullptr;

// The reset clears whatever was installed before. The lambdas read g only when called, so Install
// itself does not need a world, but the first read does.
void Install()
{
    ProgressionWorld::ResetLinks();
    Links& l = ProgressionWorld::GetLinks();
    l.currentRank = [](bool cop) { return g->granted[cop]; };
    // Ranks count from 1: with four cop thresholds, 1 to 4 exist while 0 and 5 do not. rankBounty
    // indexes with r - 1 and so needs a rank that passes this test.
    l.hasRank = [](int32_t r, bool cop) { return r >= 1 && r <= int32_t(g->thresholds[cop].size()); };
    l.rankBounty = [](int32_t r, bool cop) { return g->thresholds[cop][r - 1]; };
    // Keeps the last threshold that is not above the bounty. For cops 2500 passes 0 and 1000 but
    // not 3000, giving rank 2; a negative bounty passes none and gives 0.
    l.rankForBounty = [](int32_t bounty, bool cop) {
        int32_t rank = 0;
        for (size_t i = 0; i < g->thresholds[cop].size(); ++i)
            if (g->thresholds[cop][i] <= bounty)
                rank = int32_t(i + 1);
        return rank;
    };
    l.highestRank = [](bool cop) { return int32_t(g->thresholds[cop].size()); };
    l.topBounty = [](bool cop) { return g->thresholds[cop].back(); };
    // The two sides have different bases, so a mixed-up side shows in the number: cop rank 2 is
    // 1102, racer rank 2 is 1202. No range check is made, so rank 0 would answer 1100.
    l.rankName = [](int32_t r, bool cop) { return uint32_t((cop ? 1100 : 1200) + r); };
    l.rankLevelText = [](int32_t r, bool) { return uint32_t(1300 + r); };
    l.profileBounty = [](bool cop) { return g->profile[cop]; };
    l.eventBounty = [] { return g->eventBounty; };
    l.eventSide = [] { return g->eventSide; };
    l.localSide = [] { return g->localSide; };
    l.recommendationIsNew = [] { return g->recommendationNew; };
    // Returning false leaves the output untouched; the binding then has to answer null instead of
    // a date.
    l.creationDate = [](DateTime* out) {
        if (!g->hasDate)
            return false;
        out->SetUnixTime(1000000000);
        return true;
    };
    l.timePlayed = [](bool cop) { return g->time[cop]; };
    l.onlineTimePlayed = [](bool cop) { return g->online[cop]; };
    l.distanceDriven = [](bool cop) { return g->distance[cop]; };
    l.shortcutsFound = [] { return 3; };
    l.shortcutsTotal = [] { return 12; };
    l.eventGroupCount = [] { return uint32_t(g->groups.size()); };
    // Hands out a pointer into the group's own vector, valid only until the test changes or
    // replaces the groups. The index must be below eventGroupCount.
    l.eventGroup = [](uint32_t i, bool* cop, const uint32_t** events, uint32_t* count) {
        *cop = g->groups[i].cop;
        *events = g->groups[i].events.data();
        *count = uint32_t(g->groups[i].events.size());
        return true;
    };
    // An event without an entry has award 0, meaning none. Using find instead of the index
    // operator keeps the lookup from adding entries.
    l.award = [](uint32_t e, bool cop) {
        auto it = g->awards.find({e, cop});
        return it != g->awards.end() ? it->second : 0u;
    };
    l.vehicleCount = [] { return uint32_t(g->cars.size()); };
    l.vehicle = [](uint32_t i, uint32_t* id, uint32_t* flags) {
        *id = g->cars[i].id;
        *flags = g->cars[i].flags;
        return true;
    };
    l.isUnlocked = [](uint32_t id) { return g->unlocked.count(id) != 0; };
    // A car without an entry has bounty 0, which for a locked car means that it is left out of the
    // totals.
    l.unlockBounty = [](uint32_t id) {
        auto it = g->bounties.find(id);
        return it != g->bounties.end() ? it->second : 0;
    };
    l.wasDriven = [](uint32_t id) { return g->driven.count(id) != 0; };
    l.weaponLevel = [](uint32_t w) { return g->weaponLevels[w]; };
    // The category type is ignored, so names used by two categories, such as SpikeStrips and EMPs
    // for cops and racers, share one definition here.
    l.milestone = [](uint32_t name, int32_t, bool second, Milestone* out) {
        auto it = g->milestones.find({name, second});
        if (it == g->milestones.end())
            return false;
        *out = it->second;
        return true;
    };
    // The index operator creates a missing type as 0 reached of 0 total, so a test only needs to
    // fill the types it checks.
    l.levelsReached = [](int32_t type) { return g->levels[type].first; };
    l.levelsTotal = [](int32_t type) { return g->levels[type].second; };
}

// The manager comes from the base class, which is built before these members and destroyed after
// them, so it outlives the model and the sources registered with it.
struct Fixture : BindingTest::Registry
{
    World world;
    ProgressionViewModel model;
    RanksDataSource ranks;
    DriverDetailsDataSource details;
    // Only the address matters: it gives the owner pointer something that is not null to hold.
    int module = 0;

    Fixture()
    {
        // The world and the links are in place before Init and Attach, so a link called while
        // registering would already find its data.
        g = &world;
        Install();
        auto* owner = reinterpret_cast<GameLogicModuleData*>(&module);
        EXPECT_TRUE(model.Init(owner, manager));
        ranks.Attach(owner, manager);
        details.Attach(owner, manager);
    }
    // Runs while the world member still exists. The links go first, so that none of the lambdas is
    // still installed once g is null.
    ~Fixture()
    {
        ProgressionWorld::ResetLinks();
        g = nullptr;
    }
    Answer Read(const std::string& path) const { return read_path_test::ReadPath(manager, path.c_str()); }
    // Accepts the four slots whose answer is carried in the number field. The check does not stop
    // the test: after a wrong slot the failure is reported with the path and the number is still
    // returned.
    int64_t Int(const std::string& path) const
    {
        const Answer a = Read(path);
        EXPECT_TRUE(a.slot == Slot::Int32 || a.slot == Slot::StringId || a.slot == Slot::Bool || a.slot == Slot::Int64)
            << path;
        return a.number;
    }
    // Stricter than Int: a numeric property published as an integer fails here even when its value
    // would match.
    float Real(const std::string& path) const
    {
        const Answer a = Read(path);
        EXPECT_EQ(a.slot, Slot::Float) << path;
        return a.value;
    }
};

TEST(ProgressionViewModelTest, Registration)
{
    Fixture f;
    // All bits: the keys' hashes reach above the largest signed value ("Racer" does).
    constexpr uint32_t kAny = 0xFFFFFFFFu;
    // The rows with 1, 1 are the properties the other tests read without a side key; the rows with
    // kAny, 2 are the ones that can be read with one.
    const read_path_test::PropertyRow rows[] = {
        {"RankStringID", E::StringId, kAny, 2, "The current rank string ID"},
        {"RankNumber", E::Int32, kAny, 2, "The current rank number"},
        {"RankFraction", E::Float, kAny, 2, "The current rank fraction"},
        {"RankBounty", E::Int32, kAny, 2, "The Bounty required for current rank"},
        {"NextRankStringID", E::StringId, kAny, 2, "The next rank string ID"},
        {"NextRankBounty", E::Int32, kAny, 2, "The Bounty required for next rank"},
        {"NextRankNumber", E::Int32, kAny, 2, "The next rank number"},
        {"BountyToNextRank", E::Int32, kAny, 2, "The bounty needed to get to the next rank"},
        {"HeadingTitle", E::StringId, kAny, 2, "Title heading"},
        {"TotalBounty", E::Int32, kAny, 2, "The local player's total bounty (profile + event)"},
        {"ProfileBounty", E::Int32, kAny, 2, "The local player's profile bounty"},
        {"EventBounty", E::Int32, 1, 1, "The local player's event bounty"},
        {"LifetimeBounty", E::Int32, kAny, 2, "The local player's current lifetime Bounty"},
        {"ProfileRankNumber", E::Int32, kAny, 2, "Rank from the data stored in the profile"},
        {"NextProfileRankNumber", E::Int32, kAny, 2, "Rank from the data stored in the profile"},
        {"ProfileRankStringID", E::StringId, kAny, 2, "Rank string id from the data in the profile"},
        {"NextProfileRankStringID", E::StringId, kAny, 2, "Rank string id from the data in the profile"},
        {"ProfileBountyToNextRank", E::Int32, kAny, 2, "Bounty needed to increase rank by the data stored in the profile"},
        {"NextProfileRankBounty", E::Int32, 1, 1, "The local player's event bounty"},
        {"IsRecommendationNew", E::Bool, 1, 1, "Is this recommendation new"},
        {"RankAfterEventBountyStringID", E::StringId, kAny, 2, "The current rank string ID"},
        {"NextRankAfterEventBountyStringID", E::StringId, kAny, 2, "The current rank string ID"},
        {"RankNumberAfterEventBounty", E::Int32, kAny, 2, "The current rank number"},
        {"NextRankNumberAfterEventBounty", E::Int32, kAny, 2, "The current rank number"},
        {"NextRankBountyAfterEventBounty", E::Int32, kAny, 2, "The current rank number"},
        {"RankFractionAfterEventBounty", E::Float, kAny, 2, "The current rank fraction"},
        {"ProfileCreationDate", E::DateTime, 1, 1, "Get the profile creation date"},
    };
    // The 27 is the row count written by hand, so it must change together with the table.
    read_path_test::ExpectProperties(f.manager, "ProgressionViewModel", rows, 27);
    const auto* type = f.manager.FindType(StringCrc32("ProgressionViewModel"));
    EXPECT_STREQ(type->description, "GameProgressionManager");
    const auto* root = f.manager.FindObject(StringCrc32("Progression"));
    // Stops the test here, since the following lines dereference the root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &f.model);
    EXPECT_STREQ(root->description, "Progression data such as bounty, ranks, etc.");
    EXPECT_EQ(f.model.bindings, &f.manager);
    // Compares addresses: a lookup by name must return the very object that was attached.
    EXPECT_EQ(f.manager.FindNamedSource(StringCrc32("Ranks")), &f.ranks);
    EXPECT_EQ(f.manager.FindNamedSource(StringCrc32("DriverDetails")), &f.details);
}

TEST(ProgressionViewModelTest, SideOfTheParameter)
{
    Fixture f;
    // Different ranks on the two sides, so the number alone tells which side was read.
    f.world.granted = {{true, 3}, {false, 2}};
    EXPECT_EQ(f.Int("Progression.RankNumber[\"Cop\"]"), 3);
    EXPECT_EQ(f.Int("Progression.RankNumber[\"Racer\"]"), 2);
    // Any other key: the cop side with no local competitor, else the competitor's side.
    EXPECT_EQ(f.Int("Progression.RankNumber[\"Other\"]"), 3);
    EXPECT_EQ(f.Int("Progression.RankNumber"), 3);
    // Moving the local competitor to the racer side changes what an unknown key reads, but an
    // explicit "Cop" key still reads the cop side.
    f.world.localSide = 0;
    EXPECT_EQ(f.Int("Progression.RankNumber[\"Other\"]"), 2);
    EXPECT_EQ(f.Int("Progression.RankNumber[\"Cop\"]"), 3);
    f.world.localSide = 1;
    // A numeric index that is neither side's hash is treated like an unknown key, so it follows
    // the local cop competitor and reads 3.
    EXPECT_EQ(f.Int("Progression.RankNumber[5]"), 3);
    EXPECT_EQ(f.Int("Progression.HeadingTitle[\"Cop\"]"), 251242);
    EXPECT_EQ(f.Int("Progression.HeadingTitle[\"Racer\"]"), 251243);
}

TEST(ProgressionViewModelTest, RankValues)
{
    Fixture f;
    // Cop rank 2 (1000), next 3 (3000); profile 2000, event 500 on the cop side.
    f.world.granted[true] = 2;
    f.world.profile[true] = 2000;
    f.world.eventBounty = 500;
    f.world.eventSide = 1;
    const std::string c = "[\"Cop\"]";
    const struct
    {
        const char* property;
        int64_t value;
    } cases[] = {
        {"RankStringID", 1102},          {"RankNumber", 2},
        {"RankBounty", 1000},            {"NextRankStringID", 1103},
        {"NextRankBounty", 3000},        {"NextRankNumber", 3},
        {"BountyToNextRank", 500},       {"TotalBounty", 2500},
        {"LifetimeBounty", 2500},        {"ProfileBounty", 2000},
        {"ProfileRankNumber", 2},        {"NextProfileRankNumber", 3},
        {"ProfileRankStringID", 1102},   {"NextProfileRankStringID", 1103},
        {"ProfileBountyToNextRank", 1000}, {"RankAfterEventBountyStringID", 1102},
        {"NextRankAfterEventBountyStringID", 1103}, {"RankNumberAfterEventBounty", 2},
        {"NextRankNumberAfterEventBounty", 3}, {"NextRankBountyAfterEventBounty", 3000},
    };
    // The total is 2000 + 500 = 2500, so 3000 - 2500 = 500 is left with the event and 3000 - 2000
    // = 1000 from the profile alone.
    for (const auto& row : cases)
        EXPECT_EQ(f.Int(std::string("Progression.") + row.property + c), row.value) << row.property;
    // The plain fraction leaves the event out: (2000 - 1000) / (3000 - 1000) = 0.5. With the event
    // it is (2500 - 1000) / 2000 = 0.75.
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFraction" + c), 0.5f);
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFractionAfterEventBounty" + c), 0.75f);
    EXPECT_EQ(f.Int("Progression.EventBounty"), 500);

    // The event bounty counts only on its own side.
    EXPECT_EQ(f.Int("Progression.TotalBounty[\"Racer\"]"), 0);
    f.world.profile[false] = 600;
    EXPECT_EQ(f.Int("Progression.TotalBounty[\"Racer\"]"), 600);
    // The racer side is still granted rank 1, but its 600 bounty passes 500. The answer 2 shows
    // that this property goes by bounty and not by the granted rank.
    EXPECT_EQ(f.Int("Progression.RankNumberAfterEventBounty[\"Racer\"]"), 2);
    // Event bounty takes the cop past rank 3.
    f.world.eventBounty = 1500;
    // 2000 + 1500 = 3500 reaches rank 3, although rank 2 is still the granted one.
    // BountyToNextRank below keeps measuring from the granted rank, so its target stays at 3000.
    EXPECT_EQ(f.Int("Progression.RankNumberAfterEventBounty" + c), 3);
    EXPECT_EQ(f.Int("Progression.NextRankNumberAfterEventBounty" + c), 4);
    EXPECT_EQ(f.Int("Progression.NextRankBountyAfterEventBounty" + c), 6000);
    EXPECT_EQ(f.Int("Progression.BountyToNextRank" + c), 0); // 3000 - 3500 is below 1
    // Both ends move up with the new rank: (3500 - 3000) / (6000 - 3000).
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFractionAfterEventBounty" + c), 500.0f / 3000.0f);
    // A negative event bounty is floored at 0.
    f.world.eventBounty = -5000;
    // 2000 - 5000 would be -3000; the total stops at 0, which is rank 1 with no progress.
    EXPECT_EQ(f.Int("Progression.TotalBounty" + c), 0);
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFractionAfterEventBounty" + c), 0.0f);
    // Next profile rank bounty follows the local competitor's side (cop without one).
    EXPECT_EQ(f.Int("Progression.NextProfileRankBounty"), 3000);
    f.world.localSide = 0;
    EXPECT_EQ(f.Int("Progression.NextProfileRankBounty"), 2000); // racer profile 600 -> rank 2 -> next 3
}

TEST(ProgressionViewModelTest, TopRankAndCaps)
{
    Fixture f;
    const std::string c = "[\"Cop\"]";
    f.world.granted[true] = 4;
    f.world.profile[true] = 9000;
    f.world.eventBounty = 4000;
    f.world.eventSide = 1;
    // There is no rank 5, so the next rank stays at 4. The current and next thresholds are then
    // equal, which is the zero span checked below.
    EXPECT_EQ(f.Int("Progression.NextRankNumber" + c), 4);
    // 9000 + 4000 = 13000 is cut to the cop list's last threshold.
    EXPECT_EQ(f.Int("Progression.TotalBounty" + c), 6000); // capped at the top threshold
    EXPECT_EQ(f.Int("Progression.ProfileBounty" + c), 9000); // not capped
    EXPECT_EQ(f.Int("Progression.BountyToNextRank" + c), 0);
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFraction" + c), 1.0f); // above the threshold, zero span
    f.world.profile[true] = 6000;
    // With a zero span the fraction is 1 only strictly above the threshold, so exactly 6000 gives
    // 0.
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFraction" + c), 0.0f); // at the threshold
    EXPECT_EQ(f.Int("Progression.NextProfileRankNumber" + c), 4);
    EXPECT_EQ(f.Int("Progression.ProfileBountyToNextRank" + c), 0);
    // Below the current rank's threshold and above the next: clamped.
    f.world.granted[true] = 3;
    f.world.profile[true] = 100;
    // (100 - 3000) / 3000 is negative and is raised to 0.
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFraction" + c), 0.0f);
    f.world.granted[true] = 1;
    f.world.profile[true] = 5000;
    // (5000 - 0) / 1000 would be 5 and is cut to 1. A granted rank that lags behind the bounty
    // therefore shows a full bar.
    EXPECT_FLOAT_EQ(f.Real("Progression.RankFraction" + c), 1.0f);
    // No rank granted: rank 0 has threshold 0 and no name.
    f.world.granted[true] = 0;
    // The rankName link would answer 1100 for rank 0, so reading 0 shows that its answer is not
    // used for a rank that does not exist.
    EXPECT_EQ(f.Int("Progression.RankStringID" + c), 0);
    EXPECT_EQ(f.Int("Progression.NextRankNumber" + c), 1);
}

TEST(ProgressionViewModelTest, FlagsAndDate)
{
    Fixture f;
    EXPECT_EQ(f.Int("Progression.IsRecommendationNew"), 0);
    f.world.recommendationNew = true;
    EXPECT_EQ(f.Int("Progression.IsRecommendationNew"), 1);
    EXPECT_EQ(f.Read("Progression.ProfileCreationDate").slot, Slot::Null);
    f.world.hasDate = true;
    // Only the kind of answer is checked, not the date itself.
    EXPECT_EQ(f.Read("Progression.ProfileCreationDate").slot, Slot::DateTime);
}

TEST(ProgressionViewModelTest, RanksSource)
{
    Fixture f;
    EXPECT_EQ(f.Int("Ranks.CopRank[3].Name"), 1103);
    EXPECT_EQ(f.Int("Ranks.RacerRank[2].Name"), 1202);
    EXPECT_EQ(f.Int("Ranks.CopRank[4].LevelString"), 1304);
    EXPECT_EQ(f.Int("Ranks.CopRank[4].RequiredBounty"), 6000);
    EXPECT_EQ(f.Int("Ranks.RacerRank[3].RequiredBounty"), 2000);
    // A rank past the end still has a value, 0 in the normal slot, although the rankName link
    // would say 1204. Paths that are incomplete or name an unknown field answer null instead, as
    // the loop below checks.
    EXPECT_EQ(f.Int("Ranks.RacerRank[4].Name"), 0);
    EXPECT_EQ(f.Int("Ranks.RacerRank[4].LevelString"), 0);
    EXPECT_EQ(f.Int("Ranks.RacerRank[4].RequiredBounty"), 0);
    for (const char* path : {"Ranks.CopRank[1]", "Ranks.OtherRank[1].Name", "Ranks.CopRank[1].Other", "Ranks"})
        EXPECT_EQ(f.Read(path).slot, Slot::Null) << path;
}

TEST(ProgressionViewModelTest, GeneralAndSideDetails)
{
    Fixture f;
    f.world.time = {{true, 4000000}, {false, 6000000}};
    f.world.online = {{true, 70}, {false, 30}};
    f.world.distance = {{true, 1.5f}, {false, 2.25f}};
    f.world.groups = {{true, {1, 2, 3}}, {false, {11, 12}}, {true, {4}}};
    // The entries for event 3 as racer and event 12 as cop are on the wrong side for their groups
    // and must not count.
    f.world.awards = {{{1, true}, 1}, {{2, true}, 3}, {{4, true}, 1}, {{3, false}, 1}, {{11, false}, 2}, {{12, true}, 1}};
    EXPECT_EQ(f.Int("DriverDetails.General.TotalTimePlayed"), 10000000);
    EXPECT_EQ(f.Read("DriverDetails.General.TotalTimePlayed").slot, Slot::Int64);
    EXPECT_FLOAT_EQ(f.Real("DriverDetails.General.DistanceDriven"), 3.75f);
    EXPECT_EQ(f.Int("DriverDetails.General.ShortcutsFound"), 3);
    EXPECT_EQ(f.Int("DriverDetails.General.ShortcutsTotal"), 12);
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.TimePlayed"), 4000000);
    // Only award 1 is a win, so events 1 and 4 count. Event 2 with award 3 is completed but not
    // won, which makes three completed events.
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.Wins"), 2);
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.CompletedEvents"), 3);
    // Both cop groups are added up: 3 + 1 events, whether or not they have an award.
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.EventTotal"), 4);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.Wins"), 0);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.CompletedEvents"), 1);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.EventTotal"), 2);
    f.world.granted = {{true, 3}, {false, 2}};
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.RankNumber"), 3);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.RankName"), 1202);
    EXPECT_EQ(f.Int("DriverDetails.GeneralOnline.OnlineTotalTimePlayed"), 100);
    EXPECT_EQ(f.Int("DriverDetails.GeneralOnline.OnlineCopTimePlayed"), 70);
    EXPECT_EQ(f.Int("DriverDetails.GeneralOnline.OnlineRacerTimePlayed"), 30);
    const char* weapons[8] = {"WeaponLevelHelicopter", "WeaponLevelRoadBlock", "WeaponLevelCopSpikeStrip",
                              "WeaponLevelCopEMP", "WeaponLevelJammer", "WeaponLevelTurbo",
                              "WeaponLevelRacerSpikeStrip", "WeaponLevelRacerEMP"};
    // The binding shows the level plus one: weapon 0 at level 0 reads 1 and weapon 7 at level 7
    // reads 8.
    for (int w = 0; w < 8; ++w)
        EXPECT_EQ(f.Int(std::string("DriverDetails.WeaponLevels.") + weapons[w]), w + 1) << weapons[w];
    for (const char* path : {"DriverDetails.General.Wins", "DriverDetails.Other.Wins", "DriverDetails.GeneralCop",
                             "DriverDetails.WeaponLevels.WeaponLevelTank", "DriverDetails.GeneralOnline.Wins"})
        EXPECT_EQ(f.Read(path).slot, Slot::Null) << path;
}

TEST(ProgressionViewModelTest, CarCounts)
{
    Fixture f;
    // Bit 0 cop, bit 1 selectable, bit 3 hidden.
    f.world.cars = {
        {1, 0x3},  // cop, selectable, unlocked, driven
        {2, 0x3},  // cop, selectable, unlocked
        {3, 0x3},  // cop, locked with a bounty: counts in the total
        {4, 0x3},  // cop, locked without a bounty: never counts
        {5, 0xB},  // cop, hidden
        {6, 0x1},  // cop, not selectable
        {7, 0x2},  // racer, unlocked, driven
    };
    // Cars 5 and 6 are unlocked too, so only their flags can keep them out of the counts.
    f.world.unlocked = {1, 2, 5, 6, 7};
    // Hidden car 5 has been driven but is still left out, so only car 1 counts as driven for the
    // cops.
    f.world.driven = {1, 5, 7};
    f.world.bounties = {{3, 1}, {4, 0}};
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.CarsTotal"), 3);
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.CarsUnlocked"), 2);
    EXPECT_EQ(f.Int("DriverDetails.GeneralCop.CarsDriven"), 1);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.CarsTotal"), 1);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.CarsUnlocked"), 1);
    EXPECT_EQ(f.Int("DriverDetails.GeneralRacer.CarsDriven"), 1);
}

// The level count doubles as the write position. At most kMostLevels thresholds fit, and the
// callers list them in ascending order.
Milestone MakeMilestone(int64_t value, std::initializer_list<int64_t> thresholds)
{
    Milestone m;
    m.value = value;
    for (int64_t t : thresholds)
        m.thresholds[m.levelCount++] = t;
    return m;
}

TEST(ProgressionViewModelTest, Milestones)
{
    Fixture f;
    f.world.milestones[{StringCrc32("Busts"), false}] = MakeMilestone(12, {5, 10, 20});
    f.world.milestones[{StringCrc32("JammersHit"), false}] = MakeMilestone(40, {5, 10, 20});
    f.world.milestones[{StringCrc32("RacesPlayed"), false}] = MakeMilestone(0, {1});
    // Driving: the count from the first definition, the thresholds from the second.
    f.world.milestones[{StringCrc32("NearMisses"), false}] = MakeMilestone(30, {10, 20, 40});
    f.world.milestones[{StringCrc32("NearMisses"), true}] = MakeMilestone(0, {25, 50});
    f.world.levels = {{2, {4, 9}}, {3, {1, 2}}, {1, {0, 7}}, {0, {3, 30}}};
    // 12 passes 5 and 10, so two levels are reached and 20 is next. Progress is measured from
    // zero, 12 / 20 = 0.6, not from the previous threshold.
    EXPECT_EQ(f.Int("DriverDetails.CopMilestones.BustsCurrent"), 2);
    EXPECT_EQ(f.Int("DriverDetails.CopMilestones.BustsNext"), 20);
    EXPECT_EQ(f.Int("DriverDetails.CopMilestones.BustsComplete"), 0);
    EXPECT_FLOAT_EQ(f.Real("DriverDetails.CopMilestones.BustsProgress"), 0.6f);
    EXPECT_EQ(f.Int("DriverDetails.RacerMilestones.JammersHitComplete"), 1);
    // With every threshold passed, Next reads 40, the same as the value, and no longer the last
    // threshold of 20.
    EXPECT_EQ(f.Int("DriverDetails.RacerMilestones.JammersHitNext"), 40);
    EXPECT_EQ(f.Int("DriverDetails.RacerMilestones.JammersHitCurrent"), 3);
    EXPECT_FLOAT_EQ(f.Real("DriverDetails.RacerMilestones.JammersHitProgress"), 1.0f);
    EXPECT_EQ(f.Int("DriverDetails.OnlineMilestones.RacesPlayedNext"), 1);
    EXPECT_FLOAT_EQ(f.Real("DriverDetails.OnlineMilestones.RacesPlayedProgress"), 0.0f);
    // The levels reached come from the first definition: 30 passes 10 and 20. The second one's
    // thresholds would give only 1, yet they supply the next target 50 and the progress 30 / 50.
    EXPECT_EQ(f.Int("DriverDetails.DrivingMilestones.NearMissesCurrent"), 2);
    EXPECT_EQ(f.Int("DriverDetails.DrivingMilestones.NearMissesNext"), 50);
    EXPECT_EQ(f.Int("DriverDetails.DrivingMilestones.NearMissesComplete"), 0);
    EXPECT_FLOAT_EQ(f.Real("DriverDetails.DrivingMilestones.NearMissesProgress"), 0.6f);
    // Without a milestone name in front, Complete and Total are the level sums of the whole
    // category, here 4 of 9 for type 2.
    EXPECT_EQ(f.Int("DriverDetails.CopMilestones.Complete"), 4);
    EXPECT_EQ(f.Int("DriverDetails.CopMilestones.Total"), 9);
    EXPECT_EQ(f.Int("DriverDetails.RacerMilestones.Total"), 2);
    EXPECT_EQ(f.Int("DriverDetails.OnlineMilestones.Total"), 7);
    EXPECT_EQ(f.Int("DriverDetails.DrivingMilestones.Complete"), 3);
    // A milestone of another category's list is not a field of this one; a missing definition
    // has no value.
    EXPECT_EQ(f.Read("DriverDetails.CopMilestones.JammersHitNext").slot, Slot::Null);
    EXPECT_EQ(f.Read("DriverDetails.CopMilestones.EMPsNext").slot, Slot::Null);
    EXPECT_EQ(f.Read("DriverDetails.DrivingMilestones.CrashesNext").slot, Slot::Null);
    // Every name of each category is a field.
    const std::vector<std::pair<const char*, std::vector<const char*>>> categories = {
        {"CopMilestones", {"Busts", "SpikeStrips", "EMPs", "HelicopterSpikeStrips", "RoadBlocksHit"}},
        {"RacerMilestones", {"CopWrecks", "SpikeStrips", "EMPs", "JammersHit", "Turbos"}},
        {"OnlineMilestones",
         {"CopBlitzhuntsPlayed", "CopInterceptorsPlayed", "RacerBlitzhuntsPlayed", "RacerInterceptorsPlayed",
          "RacesPlayed"}},
        {"DrivingMilestones",
         {"DistanceDriven", "TimeAtTopSpeed", "OncomingDistance", "DriftDistance", "SlipstreamDistance",
          "TimeUsingNitrous", "NitrousBarsFilled", "NearMisses", "DistanceOnShortcuts", "Crashes"}},
    };
    for (const auto& category : categories)
    {
        for (const char* name : category.second)
        {
            f.world.milestones[{StringCrc32(name), false}] = MakeMilestone(7, {3, 9});
            // The second definition is stored for every category, but only driving may use it: its
            // next target is 14 while the others stay at 9. Its value of 0 must not replace the 7
            // either.
            f.world.milestones[{StringCrc32(name), true}] = MakeMilestone(0, {3, 14});
            const std::string base = std::string("DriverDetails.") + category.first + "." + name;
            EXPECT_EQ(f.Int(base + "Current"), 1) << base;
            EXPECT_EQ(f.Int(base + "Next"), std::string(category.first) == "DrivingMilestones" ? 14 : 9) << base;
        }
    }
}

// Each case sits in its own block so that one fixture is destroyed, and the shared links are
// reset, before the next one is built.
TEST(ProgressionViewModelTest, TotalGameComplete)
{
    {
        // A fresh profile: rank 1 on both sides, nothing won, no milestone level.
        Fixture f;
        f.world.groups = {{true, {1, 2}}, {false, {3}}};
        // Ranks count from the first one upwards, so rank 1 on both sides adds nothing; a share of
        // 1 in 4 would make a fresh profile start above 0.
        f.world.levels = {{0, {0, 10}}, {1, {0, 10}}, {2, {0, 10}}, {3, {0, 10}}};
        EXPECT_FLOAT_EQ(f.Real("DriverDetails.General.TotalGameComplete"), 0.0f);
    }
    {
        // Everything full: exactly 100.
        Fixture f;
        f.world.granted = {{true, 4}, {false, 3}};
        f.world.groups = {{true, {1, 2}}, {false, {3}}};
        f.world.awards = {{{1, true}, 1}, {{2, true}, 1}, {{3, false}, 1}};
        f.world.levels = {{0, {10, 10}}, {1, {4, 4}}, {2, {9, 9}}, {3, {2, 2}}};
        // Compared exactly, without a float tolerance. Each side gives (2000 + 1000 + 1000) x 100
        // / 1000 = 400, and driving and online give 100 each: 1000 x 0.1 = 100.
        EXPECT_EQ(f.Real("DriverDetails.General.TotalGameComplete"), 100.0f);
    }
    {
        // Weights: cop rank 2 of 4 (333 per mille, 2x), one cop win of two (500), half the cop
        // milestones (500): (666 + 500 + 500) x 100 / 1000 = 166; the racer side 0; driving
        // milestones 1 of 4 (250 -> 25); online ones 0 of 0 count 0. 191 x 0.1 = 19.1.
        Fixture f;
        f.world.granted = {{true, 2}, {false, 1}};
        f.world.groups = {{true, {1, 2}}, {false, {3}}};
        // Event 2 has award 2, which is not a win, so one cop event of two counts.
        f.world.awards = {{{1, true}, 1}, {{2, true}, 2}};
        // The online type has no levels at all, so its share must become 0 without dividing by the
        // total.
        f.world.levels = {{0, {1, 4}}, {1, {0, 0}}, {2, {5, 10}}, {3, {0, 3}}};
        EXPECT_FLOAT_EQ(f.Real("DriverDetails.General.TotalGameComplete"), 19.1f);
    }
}
} // namespace progression_view_model_test
