/*
 * Drives the training sequence player of a scripted page rig through a fake links object that
 * records what was started, marked and saved. The tests feed JSON text through Read, set the
 * loader state or the runner's flags by hand, and then call Update or IsPlaying. The fake's handle
 * counter starts at 40, so the expected handles tell a first start from a second.
 */
#include "ui/pages/training_sequence_player.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/pages/page_script_test_support.h"

namespace
{
using page_test::ScriptedPageRig;

// Holds sets for what is seen and defined, which the tests edit directly, and vectors that keep
// the order of the calls. One running field models a single slot: a new start takes it over from
// the previous handle.
struct FakeTrainingLinks : TrainingSequenceLinks
{
    bool IsEverythingUnlocked() const override { return everythingUnlocked; }
    bool HasSeenTrainingSequence(uint32_t id) const override { return seen.count(id) != 0; }
    // Logs the id whatever the value, but only a true value makes it count as seen.
    void MarkTrainingSequenceSeen(uint32_t id, bool value) override
    {
        marked.push_back(id);
        if (value)
            seen.insert(id);
    }
    void RequestSave() override { ++saves; }
    bool HasSequenceDefinition(uint32_t id) const override { return defined.count(id) != 0; }
    // Returns the counter before advancing it, so the first start gives 40 and the second 41.
    int32_t StartNonInteractiveSequence(uint32_t id) override
    {
        started.push_back(id);
        running = nextHandle;
        return nextHandle++;
    }
    // Without the sign check, handle -1 would match a free slot, where running is -1 too.
    bool IsNonInteractiveRunning(int32_t handle) const override { return handle >= 0 && handle == running; }

    bool everythingUnlocked = false;
    std::set<uint32_t> seen;
    std::set<uint32_t> defined;
    std::vector<uint32_t> marked;
    std::vector<uint32_t> started;
    uint32_t saves = 0;
    int32_t nextHandle = 40;
    int32_t running = -1;
};

class TrainingTest : public ::testing::Test
{
protected:
    // Update starts nothing unless a page is up, so the fixture begins in the shown state with ids
    // 5 to 9 defined.
    TrainingTest()
    {
        rig.runner.trainingLinks = &links;
        rig.runner.loader.state = PageLoader::kShown;
        links.defined = {5, 6, 7, 8, 9};
    }
    // Members die in reverse order, links before rig, so the runner must let go of the fake first.
    ~TrainingTest() override { rig.runner.trainingLinks = nullptr; }
    void Read(const std::string& text) { player.Read(rig.Object(text)); }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (uint32_t r = 0; r < player.count; ++r)
            ids.push_back(player.records[r].sequenceId);
        return ids;
    }

    ScriptedPageRig rig;
    FakeTrainingLinks links;
    // The runner's own player, so both work on the same flags.
    TrainingSequencePlayer& player = rig.runner.training;
};

// Entry b is left out as seen, so c and d close up to indices 1 and 2.
TEST_F(TrainingTest, EntriesAreReadWithTheirDefaultsAndSeenOnesSkipped)
{
    links.seen = {6};
    Read(R"({"a": {"sequence_id": 5},
             "b": {"sequence_id": 6},
             "c": {"sequence_id": 7, "pause_screen": false, "predicate": "Vantix.Session.ready"},
             "d": {"sequence_id": 8, "pause_screen": false, "on_unload": true}})");
    EXPECT_EQ(rig.runner.pageError, 0);
    ASSERT_EQ(Ids(), (std::vector<uint32_t>{5, 7, 8}));
    EXPECT_EQ(player.records[0].pauseScreen, 1) << "pausing is the default";
    EXPECT_EQ(player.records[0].onUnload, 0);
    EXPECT_EQ(player.records[0].predicate.componentCount, -1) << "no condition";
    EXPECT_EQ(player.records[1].pauseScreen, 0);
    EXPECT_EQ(player.records[1].predicate.componentCount, 3);
    EXPECT_EQ(player.records[2].pauseScreen, 1) << "leaving the page always pauses";
    EXPECT_EQ(player.records[2].onUnload, 1);
    EXPECT_TRUE(player.HasUnloadSequences());
}

// The ids of a case are those kept before the bad entry. In the first one the text "6" stops the
// read, so 5 stays and 7 is never reached.
TEST_F(TrainingTest, BadEntriesRaiseThePageErrorAndStopTheRead)
{
    struct Case
    {
        const char* text;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {R"({"a": {"sequence_id": 5}, "b": {"sequence_id": "6"}, "c": {"sequence_id": 7}})", {5}},
        {R"({"a": {"sequence_id": 5.5}})", {}},
        {R"({"a": {"sequence_id": 5}, "b": {"sequence_id": 7, "predicate": true}})", {5}},
        {R"({"a": {"predicate": "Vantix.Session.x"}})", {}},
        {R"({"a": 5, "b": {"sequence_id": 7}})", {}},
    };
    for (const Case& c : cases)
    {
        rig.runner.pageError = 0;
        Read(c.text);
        EXPECT_EQ(rig.runner.pageError, 1) << c.text;
        EXPECT_EQ(Ids(), c.ids) << c.text;
    }
}

// Twelve entries fill the array exactly. The thirteenth leaves it empty, not at twelve, because
// Read clears the count before it refuses the object.
TEST_F(TrainingTest, ThirteenEntriesOrEverythingUnlockedReadNothing)
{
    std::string twelve = "{";
    for (int e = 0; e < 12; ++e)
        twelve += std::string(e == 0 ? "" : ",") + "\"e" + std::to_string(e) + "\": {\"sequence_id\": " +
                  std::to_string(100 + e) + "}";
    Read(twelve + "}");
    EXPECT_EQ(player.count, 12u);
    EXPECT_EQ(rig.runner.pageError, 0);
    Read(twelve + ", \"e12\": {\"sequence_id\": 112}}");
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(rig.runner.pageError, 1);
    rig.runner.pageError = 0;
    links.everythingUnlocked = true;
    rig.runner.trainingWaiting = 1;
    Read(R"({"a": {"sequence_id": 5}})");
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(rig.runner.trainingWaiting, 0) << "the unload mode is cleared all the same";
    EXPECT_EQ(rig.runner.pageError, 0);
}

// 7 comes first but its condition is false, so 5 starts with handle 40. Passed-over records keep
// their place: once the slot is free and the condition holds, 7 starts with handle 41, ahead of 9.
TEST_F(TrainingTest, TheFirstQualifyingSequencePlaysOnceAndIsSaved)
{
    rig.runner.WriteSessionBool("ready", false, "");
    Read(R"({"a": {"sequence_id": 7, "predicate": "Vantix.Session.ready", "pause_screen": false},
             "z": {"sequence_id": 0},
             "b": {"sequence_id": 5, "pause_screen": false},
             "c": {"sequence_id": 9}})");
    player.Update();
    EXPECT_EQ(player.state, uint32_t(TrainingSequencePlayer::kUpdated));
    EXPECT_EQ(links.started, std::vector<uint32_t>{5}) << "a false condition and id 0 are passed over";
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 0, 9}));
    EXPECT_EQ(rig.runner.trainingPlaying, 1);
    EXPECT_EQ(rig.runner.trainingPaused, 0);
    EXPECT_EQ(player.sequenceId, 5u);
    EXPECT_EQ(player.handle, 40);
    EXPECT_EQ(links.marked, std::vector<uint32_t>{5});
    EXPECT_EQ(links.saves, 1u);
    player.Update();
    EXPECT_EQ(links.started.size(), 1u) << "nothing starts while one plays";
    // The slot moves on: playing clears, and the next qualifying one starts.
    links.running = -1;
    rig.runner.WriteSessionBool("ready", true, "");
    // IsPlaying polls by itself, so the handle and id are cleared without an Update.
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.handle, -1);
    EXPECT_EQ(player.sequenceId, 0u);
    player.Update();
    EXPECT_EQ(links.started, (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(rig.runner.trainingPaused, 0);
    EXPECT_EQ(player.handle, 41);
}

// One Update disposes of one record: the first drops 5, the second drops 9.
TEST_F(TrainingTest, ARecordThatCannotPlayIsRemovedAllTheSame)
{
    links.defined = {9};
    Read(R"({"a": {"sequence_id": 5}, "b": {"sequence_id": 9}})");
    player.Update();
    EXPECT_TRUE(links.started.empty()) << "no loaded group defines 5";
    EXPECT_EQ(Ids(), std::vector<uint32_t>{9});
    // Seen since the page was read (another page played it): removed, not played.
    links.seen.insert(9);
    player.Update();
    EXPECT_TRUE(links.started.empty());
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(rig.runner.trainingPlaying, 0);
}

// An idle loader leaves the record in place, while loading is already enough to start it.
TEST_F(TrainingTest, NothingPlaysWhileNoPageIsUp)
{
    Read(R"({"a": {"sequence_id": 5}})");
    rig.runner.loader.state = PageLoader::kIdle;
    player.Update();
    EXPECT_TRUE(links.started.empty());
    EXPECT_EQ(player.count, 1u);
    rig.runner.loader.state = PageLoader::kLoading;
    player.Update();
    EXPECT_EQ(links.started, std::vector<uint32_t>{5});
}

// While trainingWaiting is 0, records 8 and 9 do not qualify because their onUnload is 1. Setting
// the flag reverses that: 8 plays and 9 goes with the rest.
TEST_F(TrainingTest, UnloadModePlaysTheLeavingSequenceAndDropsTheRest)
{
    Read(R"({"a": {"sequence_id": 5}, "b": {"sequence_id": 8, "pause_screen": false, "on_unload": true},
             "c": {"sequence_id": 9, "on_unload": true}})");
    // Shown: the on-unload entries wait.
    links.defined = {8, 9};
    player.Update();
    EXPECT_TRUE(links.started.empty());
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{8, 9})) << "5 has no definition and went";
    rig.runner.loader.state = PageLoader::kUnloading;
    rig.runner.trainingWaiting = 1;
    player.Update();
    EXPECT_EQ(links.started, std::vector<uint32_t>{8});
    EXPECT_EQ(rig.runner.trainingPaused, 1) << "leaving sequences pause whatever the entry says";
    EXPECT_EQ(player.count, 0u) << "the rest is dropped";
    EXPECT_FALSE(player.HasUnloadSequences());
    EXPECT_TRUE(player.IsPlaying());
}

// The fallback links have seen nothing, so 5 is read, and define nothing, so Update removes it
// unplayed.
TEST_F(TrainingTest, WithoutLinksNothingIsReadAsSeenAndNothingPlays)
{
    rig.runner.trainingLinks = nullptr;
    Read(R"({"a": {"sequence_id": 5}})");
    EXPECT_EQ(player.count, 1u);
    player.Update();
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(rig.runner.trainingPlaying, 0);
}
// Reset leaves trainingPlaying at 1 with handle -1. The next Update polls first, finds that handle
// not running and clears the flag, which is why 7 can start with handle 41.
TEST_F(TrainingTest, ResetAndConstructLeaveNothingPlaying)
{
    Read(R"({"a": {"sequence_id": 5}, "b": {"sequence_id": 6}})");
    player.Update();
    ASSERT_EQ(player.handle, 40);
    player.Reset();
    EXPECT_EQ(player.state, uint32_t(TrainingSequencePlayer::kReset));
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(player.sequenceId, 0u);
    EXPECT_EQ(player.handle, -1);
    Read(R"({"a": {"sequence_id": 7}})");
    player.Update();
    ASSERT_EQ(player.handle, 41);
    player.Construct(&rig.runner);
    EXPECT_EQ(player.state, uint32_t(TrainingSequencePlayer::kBuilt));
    EXPECT_EQ(player.count, 0u);
    EXPECT_EQ(player.sequenceId, 0u);
    EXPECT_EQ(player.handle, -1);
    // Neither Reset nor Construct touches these flags, so they are cleared by hand at the end.
    rig.runner.trainingPlaying = rig.runner.trainingPaused = 0;
}

} // namespace
