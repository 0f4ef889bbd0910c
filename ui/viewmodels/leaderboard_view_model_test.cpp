/*
 * Drives both view models against a small in-memory world and checks what the bindings read back.
 * Fixture points the links at its World, registers the two models and fills twelve names; a test
 * then changes the world, calls Update or ChooseTips, and reads properties by path or looks at the
 * fields. The expected tip order comes from Shuffled, which repeats the generator's arithmetic
 * instead of calling FileTimeRandom. The links reach the world through one global pointer, so only
 * one Fixture may be alive at a time.
 */
#include "ui/viewmodels/leaderboard_view_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/read_path_test_support.h"

namespace leaderboard_view_model_test
{
using namespace DovViewModels;
using read_path_test::Answer;
using read_path_test::Slot;
using E = DovBinding::EBindingValueType;

struct World
{
    bool hasEvent = true;
    uint32_t key = 77;
    std::vector<std::string> names;
    // The most negative value means no recommendation, so tests start without one.
    int64_t recommendationTime = INT64_MIN;
    uint32_t recommender = 0;
    float up = 0.0f, down = 0.0f;
    struct Tip
    {
        uint32_t text;
        bool cops, racers;
    };
    std::vector<Tip> tips;
    bool cop = false;
    uint32_t clock = 0;
};
// The links are plain function pointers, so their lambdas cannot capture and have to find the
// world through this global.
World* g = nullptr;

void Install()
{
    EventScreensWorld::ResetLinks();
    auto& l = EventScreensWorld::GetLinks();
    // The key is written even when there is no event, so a caller has to go by the returned flag.
    l.currentEventKey = [](uint32_t* key) {
        *key = g->key;
        return g->hasEvent;
    };
    l.entryCount = [] { return uint32_t(g->names.size()); };
    // Position and time both depend on the entry number, so a row mapped to the wrong entry shows
    // up as a wrong value: entry 7 has position 80 and time 7000005.
    l.position = [](uint32_t e) { return int32_t(e + 1) * 10; };
    l.name = [](uint32_t e) { return g->names[e].c_str(); };
    l.time = [](uint32_t e) { return int64_t(e) * 1000000 + 5; };
    l.recommendationTime = [] { return g->recommendationTime; };
    l.recommenderEntry = [] { return g->recommender; };
    l.navigation = [](float* up, float* down) {
        *up = g->up;
        *down = g->down;
    };
    l.tipCount = [] { return uint32_t(g->tips.size()); };
    l.tip = [](uint32_t i, uint32_t* text, bool* cops, bool* racers) {
        *text = g->tips[i].text;
        *cops = g->tips[i].cops;
        *racers = g->tips[i].racers;
        return true;
    };
    l.localIsCop = [] { return g->cop; };
    l.simulationClockWord = [] { return g->clock; };
}

struct Fixture : BindingTest::Registry
{
    World world;
    LeaderboardViewModel board;
    GameTipsViewModel tips;
    int module = 0;

    Fixture()
    {
        // Has to be set before any link is called, because the lambdas dereference it.
        g = &world;
        Install();
        // The models' own methods only store this pointer, so the address of an int is enough.
        auto* owner = reinterpret_cast<GameLogicModuleData*>(&module);
        board.Initialise(owner);
        EXPECT_TRUE(board.RegisterBindingType(manager));
        EXPECT_TRUE(tips.Init(owner, manager));
        for (int i = 0; i < 12; ++i)
            world.names.push_back("P" + std::to_string(i));
    }
    ~Fixture()
    {
        // The links go first, as they would otherwise still lead to the world through a null g.
        EventScreensWorld::ResetLinks();
        g = nullptr;
    }
    // Indices in a path are 1-based while getters take rows from 0, so Name[1] asks for row 0.
    Answer Read(const std::string& path) const { return read_path_test::ReadPath(manager, path.c_str()); }
    // One full push: the first Update moves the selection and sets the latch, the second sees the
    // stick at rest and clears it. Without the second, the next push would be ignored.
    void Push(bool down)
    {
        (down ? world.down : world.up) = 1.0f;
        board.Update();
        (down ? world.down : world.up) = 0.0f;
        board.Update();
    }
};

TEST(LeaderboardViewModelTest, Registration)
{
    Fixture f;
    // The indexed properties report 100 elements although the fixture has twelve names, since the
    // size is declared by the table.
    const read_path_test::PropertyRow rows[] = {
        {"NumItems", E::Int32, 1, 1, "How many items are in the list"},
        {"Name", E::Utf8TextPointer, 100, 2, "The name of the player at the given index"},
        {"Position", E::Int32, 100, 2, "The position of the player at the given index"},
        {"Time", E::TimeMicroseconds, 100, 2, "The time for the player at the given index"},
        {"Recommended", E::Bool, 100, 2, "Whether the player at the given index recommended this event"},
        {"Selected", E::Bool, 100, 2, "Whether the given index is selected"},
    };
    read_path_test::ExpectProperties(f.manager, "LeaderboardViewModel", rows, 6);
    EXPECT_STREQ(f.manager.FindType(StringCrc32("LeaderboardViewModel"))->description, "LeaderboardVM");
    const auto* root = f.manager.FindObject(StringCrc32("Leaderboard"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "A menu of the leaderboard info for the current event");
    const read_path_test::PropertyRow tipRows[] = {
        {"GetTip1", E::StringId, 1, 1, "1st Game Tip"},
        {"GetTip2", E::StringId, 1, 1, "2nd Game Tip"},
        {"GetTip3", E::StringId, 1, 1, "3rd Game Tip"},
    };
    read_path_test::ExpectProperties(f.manager, "GameTipsViewModel", tipRows, 3);
    EXPECT_STREQ(f.manager.FindType(StringCrc32("GameTipsViewModel"))->description, "GameTips");
    root = f.manager.FindObject(StringCrc32("GameTipsViewModel"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "GameTipsViewModel");
    // No Update has run yet, so nothing is selected even though an event is current.
    EXPECT_EQ(f.board.GetSelectedIndex(), -1);
    EXPECT_EQ(f.tips.eventReference, GameTipsViewModel::kNoEvent);
}

TEST(LeaderboardViewModelTest, TenDownsScrollTheRows)
{
    Fixture f;
    // Has to be set by hand, because Initialise leaves the visible row count at 0.
    f.board.SetVisibleItemCount(5);
    f.board.Update(); // a new event: the top entry
    EXPECT_EQ(f.board.GetSelectedIndex(), 0);
    for (int i = 0; i < 10; ++i)
        f.Push(true);
    EXPECT_EQ(f.board.GetSelectedIndex(), 10);
    // The first four pushes stay within the five rows and the other six scroll by one each, so
    // entries 6 to 10 are showing.
    EXPECT_EQ(f.board.firstVisible, 6u);
    EXPECT_EQ(f.Read("Leaderboard.Name[1]").text, "P6");
    // Row 1 is entry 7, and (7 + 1) * 10 is 80.
    EXPECT_EQ(f.Read("Leaderboard.Position[2]").number, 80);
    // Row 4 is entry 10, the selected one: 10 * 1000000 + 5.
    Answer a = f.Read("Leaderboard.Time[5]");
    EXPECT_EQ(a.slot, Slot::Time);
    EXPECT_EQ(a.number, 10000005);
    EXPECT_EQ(f.Read("Leaderboard.Selected[5]").number, 1);
    EXPECT_EQ(f.Read("Leaderboard.Selected[4]").number, 0);
    EXPECT_EQ(f.Read("Leaderboard.NumItems").number, 12);
    // Row 7 is entry 12: past the count.
    EXPECT_EQ(f.Read("Leaderboard.Name[7]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Leaderboard.Position[6]").number, 120);
    // The end of the list holds.
    f.Push(true);
    // The push before this one reached the last entry, 11, and scrolled to 7; this one changes
    // neither.
    f.Push(true);
    EXPECT_EQ(f.board.GetSelectedIndex(), 11);
    EXPECT_EQ(f.board.firstVisible, 7u);
    // Back up past the first visible row.
    for (int i = 0; i < 6; ++i)
        f.Push(false);
    EXPECT_EQ(f.board.GetSelectedIndex(), 5);
    // Going up from 11, the window stays at 7 until the selection passes it, then follows it to 6
    // and 5.
    EXPECT_EQ(f.board.firstVisible, 5u);
    // Five pushes reach the top; the other four check that the selection stops at 0.
    for (int i = 0; i < 9; ++i)
        f.Push(false);
    EXPECT_EQ(f.board.GetSelectedIndex(), 0);
    EXPECT_EQ(f.board.firstVisible, 0u);
}

TEST(LeaderboardViewModelTest, HoldingMovesOnceAndTheLatchNeedsARelease)
{
    Fixture f;
    f.board.SetVisibleItemCount(5);
    f.board.Update();
    f.world.down = 0.8f;
    // Four updates with the stick held count as one push.
    for (int i = 0; i < 4; ++i)
        f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 1);
    f.world.down = 0.31f; // still above the threshold
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 1);
    // The comparison is strictly greater, so exactly 0.3 counts as let go.
    f.world.down = 0.3f; // at the threshold: released
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 1);
    f.world.down = 0.9f;
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 2);
    // Up while the latch is held does nothing either.
    f.world.down = 0.0f;
    // The latch is still set from the last down step, and no update has seen both directions at
    // rest.
    f.world.up = 1.0f;
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 2);
}

TEST(LeaderboardViewModelTest, NewEventsAndNoEvent)
{
    Fixture f;
    f.board.SetVisibleItemCount(5);
    f.board.Update();
    f.Push(true);
    f.Push(true);
    EXPECT_EQ(f.board.GetSelectedIndex(), 2);
    // Only the key changes, which is what Update compares to recognise a new event.
    f.world.key = 78; // a new event: back to the top
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), 0);
    EXPECT_EQ(f.board.eventKey, 78u);
    f.world.hasEvent = false;
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), -1);
    EXPECT_EQ(f.board.eventKey, 0u);
    EXPECT_EQ(f.board.visibleRows, 0u);
    // An empty leaderboard ignores input and shows nothing.
    f.world.hasEvent = true;
    f.world.names.clear();
    // With the stick pushed, a selection that stays at -1 shows that Update returned before
    // reading it.
    f.world.down = 1.0f;
    f.board.Update();
    EXPECT_EQ(f.board.GetSelectedIndex(), -1);
    EXPECT_EQ(f.Read("Leaderboard.Name[1]").slot, Slot::Null);
    EXPECT_EQ(f.Read("Leaderboard.Selected[1]").slot, Slot::Null);
}

TEST(LeaderboardViewModelTest, InitialiseAfterUseStartsAgain)
{
    Fixture f;
    f.board.SetVisibleItemCount(5);
    f.board.Update();
    for (int i = 0; i < 7; ++i)
        f.Push(true);
    f.world.down = 1.0f;
    // The eighth step selects entry 8, which puts the first visible row at 8 + 1 - 5 = 4.
    f.board.Update(); // one more step, and the latch is held
    // Set by hand because Update does not touch it, so that the check after Initialise has
    // something to clear.
    f.board.active = 1;
    ASSERT_EQ(f.board.firstVisible, 4u);
    ASSERT_EQ(f.board.latch, 1);
    f.board.Initialise(nullptr);
    EXPECT_EQ(f.board.GetSelectedIndex(), -1);
    EXPECT_EQ(f.board.eventKey, 0u);
    EXPECT_EQ(f.board.visibleRows, 0u);
    EXPECT_EQ(f.board.firstVisible, 0u);
    EXPECT_EQ(f.board.active, 0);
    EXPECT_EQ(f.board.latch, 0);
    EXPECT_EQ(f.board.module, nullptr);
}

TEST(LeaderboardViewModelTest, Recommended)
{
    Fixture f;
    // Entry number 3 is entry 2 counted from 0, which path index 3 shows while nothing is
    // scrolled. No Update is needed, since rows depend only on firstVisible and the entry count.
    f.world.recommender = 3;
    EXPECT_EQ(f.Read("Leaderboard.Recommended[3]").number, 0); // no recommendation time
    // Zero is a valid time; only INT64_MIN stands for none.
    f.world.recommendationTime = 0;
    EXPECT_EQ(f.Read("Leaderboard.Recommended[3]").number, 1);
    EXPECT_EQ(f.Read("Leaderboard.Recommended[2]").number, 0);
    EXPECT_EQ(f.Read("Leaderboard.Recommended[4]").number, 0);
}

// The shuffle by the generator's own constants.
std::vector<uint32_t> Shuffled(std::vector<uint32_t> c, uint32_t clock)
{
    // The inner cast to int32_t matters: it sign-extends clock words with the top bit set, as
    // ChooseTips does.
    uint64_t state = uint64_t(int64_t(int32_t(clock))) * 0x685F98A2018FADE9ull + 0x5851F42D4C957F2Eull;
    auto draw = [&state] {
        // The result is taken from the state before it advances, so the order of these two lines
        // decides the whole sequence.
        const uint32_t high = uint32_t(state >> 32);
        state = state * 0x5851F42D4C957F2Dull + 1;
        return high;
    };
    // The first eight results are thrown away before the shuffle begins.
    for (int i = 0; i < 8; ++i)
        draw();
    // The list must not be empty, or size() - 1 would wrap. A single element takes no draw.
    for (size_t i = c.size() - 1; i >= 1; --i)
        std::swap(c[i], c[draw() % (i + 1)]);
    return c;
}

TEST(GameTipsViewModelTest, PicksFromTheSidesTips)
{
    const struct
    {
        // The two clock words with the top bit set would give a different order if the seed were
        // zero-extended.
        uint32_t clock;
        bool cop;
    } cases[] = {{0, false}, {12345, true}, {0x80000001u, false}, {0xFFFFFFFFu, true}};
    for (const auto& c : cases)
    {
        Fixture f;
        f.world.cop = c.cop;
        f.world.clock = c.clock;
        // Tip 14 is offered to whichever side the case plays and 16 to neither, so each case is
        // left with four candidates, one more than is shown.
        f.world.tips = {{11, true, false}, {12, false, true}, {13, true, true}, {14, c.cop, !c.cop},
                        {15, true, true}, {16, false, false}};
        f.tips.ChooseTips();
        // Candidates are listed in definition order, because the shuffle's result depends on the
        // order it starts from.
        const std::vector<uint32_t> expected =
            Shuffled(c.cop ? std::vector<uint32_t>{11, 13, 14, 15} : std::vector<uint32_t>{12, 13, 14, 15}, c.clock);
        EXPECT_EQ(f.Read("GameTipsViewModel.GetTip1").number, expected[0]) << c.clock;
        EXPECT_EQ(f.Read("GameTipsViewModel.GetTip2").number, expected[1]) << c.clock;
        EXPECT_EQ(f.Read("GameTipsViewModel.GetTip3").number, expected[2]) << c.clock;
        EXPECT_EQ(f.tips.eventReference, 77u);
    }
}

TEST(GameTipsViewModelTest, FewCandidatesAndGaps)
{
    Fixture f;
    // One racer tip and two cop tips, for a racer: all three show the racer tip.
    f.world.tips = {{21, true, false}, {22, false, true}, {23, true, false}};
    f.tips.ChooseTips();
    EXPECT_EQ(f.tips.tips[0], 22u);
    EXPECT_EQ(f.tips.tips[1], 22u);
    EXPECT_EQ(f.tips.tips[2], 22u);
    // Two: tip 3 repeats tip 1.
    f.world.cop = true;
    f.tips.ChooseTips();
    // The order of the two depends on the shuffle, so the checks accept either one first.
    EXPECT_NE(f.tips.tips[0], f.tips.tips[1]);
    EXPECT_TRUE(f.tips.tips[0] == 21 || f.tips.tips[0] == 23);
    EXPECT_TRUE(f.tips.tips[1] == 21 || f.tips.tips[1] == 23);
    EXPECT_EQ(f.tips.tips[2], f.tips.tips[0]);
    // None for the side: 0s.
    f.world.tips = {{31, false, true}};
    f.tips.ChooseTips();
    EXPECT_EQ(f.tips.tips[0], 0u);
    EXPECT_EQ(f.tips.tips[2], 0u);
    // Gaps (text 0) among three or more, by where the shuffle puts them.
    f.world.cop = false;
    // Different clock words move the gap about, so the expected result is worked out from each
    // shuffle.
    for (uint32_t clock = 0; clock < 40; ++clock)
    {
        f.world.clock = clock;
        f.world.tips = {{41, false, true}, {0, false, true}, {43, false, true}};
        f.tips.ChooseTips();
        const std::vector<uint32_t> s = Shuffled({41, 0, 43}, clock);
        std::vector<uint32_t> want = s;
        // Mirrors the rule in ChooseTips: a gap in the first place changes nothing, one in the
        // second overwrites both later tips, and one in the third repeats the first.
        if (s[0] != 0 && s[1] == 0)
            want[1] = want[2] = s[0];
        else if (s[0] != 0 && s[2] == 0)
            want[2] = s[0];
        EXPECT_EQ(std::vector<uint32_t>(f.tips.tips, f.tips.tips + 3), want) << clock;
    }
    // No event: 0s.
    f.world.tips = {{51, true, true}};
    // The tip is offered to both sides, so the zeros can only come from the missing event.
    f.world.hasEvent = false;
    f.tips.ChooseTips();
    EXPECT_EQ(f.tips.tips[0], 0u);
    EXPECT_EQ(f.tips.tips[1], 0u);
}
} // namespace leaderboard_view_model_test
