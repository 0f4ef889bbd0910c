/*
 * Drives a real view model against a hand-filled game-logic module and checks both its bound
 * properties and its plain fields. The tests share one fixture: it builds the module, the
 * challenge manager and the view model, registers the bindings, and offers helpers that put a
 * challenge, a leaderboard or a local competitor in place. A test writes the inputs, calls
 * SetChallenge or Update to have the view model take them in, then reads the outcome through a
 * getter or a field. Inputs changed after that call show in the copied fields only at the next
 * one, whereas getters such as the countdowns compute from the current values.
 */
#include "gamelogic/challenge_view_model.h"
#include "core/memory/member_offset.h"
#include "gamelogic/challenge_test_support.h"

#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "resource/binding/binding_manager.h"
#include "gamelogic/wide_text_read_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace challenge_view_model_test
{
using challenge_test::ChallengeData;
using challenge_test::InstanceValues;
using Code = DovBinding::EBindingValueType;
// The smallest int64_t stands for a time that is not set, so 0 remains a real time.
constexpr int64_t kNoTime = ChallengeViewModel::kNoTime;

// Each test gets its own module, manager and view model. Two things live outside the fixture and
// have to be handled around each test: the module directory's network slot and the
// once-per-process registration flag.
class ViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory is shared beyond this fixture, so the slot's value is kept here and
        // TearDown puts it back; without that, later tests in the same process would find the slot
        // empty.
        m_network = GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, nullptr);
        logic->bindingHeap.Init(logic->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
        challenges.module = nullptr;
        challenges.state = 3;
        vm->Construct(logic.get(), &challenges);
        // Registration succeeds once per process, but each test brings a new binding manager with
        // nothing registered in it. Without this reset, RegisterBindings would return false from
        // the second test on and the assertion below would stop the test before its body.
        ChallengeViewModel::ResetBindingsRegistered();
        ASSERT_TRUE(ChallengeViewModel::RegisterBindings(logic->bindingManager));
    }
    void TearDown() override { GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, m_network); }

    // Makes the given values the current challenge, under number 12 whatever number the caller
    // set, in an index that holds nothing else. It neither starts the game mode nor fills the view
    // model: the caller still has to call SetChallenge, or set Results().running and call Update.
    // A second call replaces both the index and the current challenge.
    void Run(InstanceValues values)
    {
        values.number = 12;
        ASSERT_TRUE(challenges.instanceIndex.Build(data.Table({values})));
        challenges.currentChallenge = challenges.GetChallengeInstance(12);
        ASSERT_FALSE(challenges.currentChallenge.IsEmpty());
    }
    // Names are looked up by their CRC, first the type and then the property. The result is null
    // for a name that is not registered.
    const DovBinding::BindingPropertyRecord* Property(const char* name) const
    {
        return DovBinding::BindingManager::FindProperty(logic->bindingManager.FindType(StringCrc32("ChallengeViewModel")),
                                                        StringCrc32(name));
    }
    // Calls the getter as a bound screen would. The argument counts from 1, so 2 reads the second
    // row; single values leave it at 1. False means either an unknown property or a getter without
    // a value, so the names used with EXPECT_FALSE rely on the registration test, which pins them.
    // The value is written through the address of out, and nothing here compares T with the
    // property's value code, so T must have the registered type.
    template <class T> bool Read(const char* name, T& out, uint32_t argument = 1)
    {
        const DovBinding::BindingPropertyRecord* p = Property(name);
        return p != nullptr && logic->bindingManager.CallGetter(vm.get(), &out, p->arity, p->location, argument);
    }
    ModeResultList& Results() { return logic->modes.results; }
    // The local competitor, afresh in slot 0: its participant, to set up in a challenge.
    ChallengeParticipant& LocalCompetitor()
    {
        logic->competitors.records[0] = Competitor();
        logic->competitors.records[0].active = 1;
        logic->competitors.records[0].index = 0;
        logic->competitors.localIndex = 0;
        return logic->competitors.records[0].participant;
    }
    // Fills the leaderboard in the order given, without sorting; the callers pass the fastest time
    // first, as the searches for the entry to beat expect. Positions count from 1, the second
    // entry alone is marked as recommended, and the six names repeat from the seventh entry on.
    // Entries past the new count keep their old values, so only the count ends the board.
    void Board(std::initializer_list<int64_t> times)
    {
        static const char* names[] = {"ann", "bob", "cy", "dee", "eve", "fay"};
        static const char16_t* wide[] = {u"ann", u"bob", u"cy", u"dee", u"eve", u"fay"};
        uint32_t i = 0;
        for (int64_t t : times)
        {
            Results().entries[i] = {t, names[i % 6], wide[i % 6], int32_t(i) + 1, uint8_t(i == 1)};
            ++i;
        }
        Results().count = i;
    }

    // Members are destroyed in reverse order, so the table data declared first outlives the
    // manager whose index is built from it.
    ChallengeData data;
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    // The comma expression runs ConstructModeManager while the members are being initialised,
    // after logic exists and before the manager and the view model are made. It must stay below
    // logic; the bool itself carries no information.
    bool modesBuilt = (logic->ConstructModeManager(), true);
    ChallengeManager challenges;
    // Holds plain pointers to the module and the manager once Construct has run. Being declared
    // after both, it is destroyed before them.
    std::unique_ptr<ChallengeViewModel> vm = std::make_unique<ChallengeViewModel>();

private:
    void* m_network = nullptr;
};

// Pins the names, array sizes, value codes and descriptions that screens bind to. A changed row
// here means a changed contract with those screens.
TEST_F(ViewModelTest, TheTypeAndItsTableAreRegisteredOnce)
{
    const DovBinding::BindingTypeRecord* type = logic->bindingManager.FindType(StringCrc32("ChallengeViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, uint32_t(sizeof(ChallengeViewModel)));
    EXPECT_FALSE(ChallengeViewModel::RegisterBindings(logic->bindingManager)) << "once per process";
    // One expected property. The count is 1 for a single value, otherwise the number of rows that
    // can be asked for, such as 100 for the leaderboard.
    struct Case
    {
        const char* name;
        uint32_t count;
        Code code;
        const char* description;
    };
    const Case cases[] = {
        {"ResultFlowName", 1, Code::InlineText, "ResultFlowName"},
        {"VantixResultSpeedwall", 1, Code::InlineText, "VantixResultSpeedwall"},
        {"VantixResultStoryCop", 1, Code::InlineText, "VantixResultStoryCop"},
        {"VantixResultStoryRacer", 1, Code::InlineText, "VantixResultStoryRacer"},
        {"ID", 1, Code::StringId, "Challenge ID"},
        {"Name", 1, Code::StringId, "Name"},
        {"Description", 1, Code::StringId, "Description"},
        {"GetStartTime", 1, Code::TimeMicroseconds, "Start Time of event"},
        {"ResultsTitle", 1, Code::StringId, "Results title"},
        {"ResultsSummary", 1, Code::StringId, "Results Summary"},
        {"HasRoute", 1, Code::Bool, "Whether the challenge has a fixed route (more than one location)"},
        {"HasEveryoneSetFinalTime", 1, Code::Bool, "Has everyone set a final time (finished the race)"},
        {"CountdownTime", 1, Code::TimeMicroseconds, "Returns the countdown time for an event"},
        {"MedalCountdownTime", 1, Code::TimeMicroseconds, "Returns the countdown time for the current medal"},
        {"CopMedalBustTarget", 1, Code::Int32, "Medal Busts Needed"},
        {"CopMedalBustTargetName", 1, Code::StringId, "Medal Busts Needed"},
        {"CopMedalBustTargetMedalImage", 1, Code::InlineText, "Medal Busts Needed"},
        {"PositionToBeat", 1, Code::Int32, "Position For Time To Beat"},
        {"PositionToBeatHasJustChanged", 1, Code::Bool, "Position For Time To Beat Has Just Changed"},
        {"TimeToBeat", 1, Code::TimeMicroseconds, "Time For Time To Beat"},
        {"SplitTimeToBeat", 1, Code::TimeMicroseconds, "Split Time For Time To Beat"},
        {"NameToBeat", 1, Code::WideTextPointer, "Name For Time To Beat"},
        {"TopOfLeaderboardName", 1, Code::Utf8TextPointer, "Name For Top of Leaderboard"},
        {"TopOfLeaderboardTime", 1, Code::TimeMicroseconds, "Time For Top of Leaderboard"},
        {"FriendsBeatenCount", 1, Code::Int32, "Number of leaderboard positions beaten"},
        {"LeaderboardCount", 1, Code::Int32, "Leaderboard Count"},
        {"LeaderboardName", 100, Code::Utf8TextPointer, "Leaderboard Name At Position x"},
        {"LeaderboardTime", 100, Code::TimeMicroseconds, "Leaderboard Time At Position x"},
        {"ResultsLeaderboardTime", 4, Code::TimeMicroseconds, "ResultsLeaderboardTime Time At Position x"},
        {"ResultsLeaderboardName", 4, Code::WideTextPointer, "ResultsLeaderboardName Name At Position x"},
        {"ResultsLeaderboardPosition", 4, Code::Int32, "Leaderboard Count"},
        {"ResultsLeaderboardCount", 1, Code::Int32, "Leaderboard Count"},
        {"LeaderboardPosition", 100, Code::TimeMicroseconds, "Leaderboard Position At x"},
        {"LeaderboardRecommended", 100, Code::Bool, "Leaderboard Recommended player At x"},
        {"FriendBeatenName", 100, Code::Utf8TextPointer, "Friend Beaten Name At Position x"},
        {"FriendBeatenTime", 100, Code::TimeMicroseconds, "Friend Beaten Time At Position x"},
        {"BeatItName", 1, Code::WideTextPointer, "Name For Beat It"},
        {"BeatItTime", 1, Code::TimeMicroseconds, "Time For Beat It"},
        {"BeatItStory", 1, Code::WideTextPointer, "Story For Beat It"},
        {"IsBeatItSuccessful", 1, Code::Bool, "Has the player just beaten a beat it time"},
        {"BeatItNewSpeedwallPos", 1, Code::Int32, "Get the new position of the player after his beat it attempt"},
        {"BeatItTimeDiff", 1, Code::TimeMicroseconds,
         "Get the time difference between the player's time and the beat it time (+ve if successful)"},
        {"IsRecommendsEvent", 1, Code::Bool, "Was this event started from a recommendation?"},
        {"ComparisonStory", 1, Code::WideTextPointer, "Comparison story text"},
        {"RecommendsStory", 1, Code::WideTextPointer, "Recommends story text"},
        {"PersonalBestBounty", 1, Code::Int32, "Bounty Awarded for beating PB"},
        {"TopOfLeaderboardBounty", 1, Code::Int32, "Bounty Awarded for topping leaderboard"},
        {"BeatBeatItBounty", 1, Code::Int32, "Bounty Awarded for Beating a beat it score"},
        {"CopMedalTime", 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"RacerMedalTime", 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"MedalTime", 3, Code::TimeMicroseconds, "Medal Time to Beat"},
        {"CopMedalPosition", 3, Code::Int32, "Medal Position Needed"},
        {"RacerMedalPosition", 3, Code::Int32, "Medal Position Needed"},
        {"MedalPosition", 3, Code::Int32, "Medal Position Needed"},
        {"CopMedalBusts", 3, Code::Int32, "Medal Busts Needed"},
        {"RacerMedalBusts", 3, Code::Int32, "Medal Busts Needed"},
        {"MedalBusts", 3, Code::Int32, "Medal Busts Needed"},
        {"MedalMaxDamage", 3, Code::Int32, "Medal Max Damage"},
        {"MedalCount", 1, Code::Int32, "Number of medals"},
        {"RaceBounty", 8, Code::Int32, "Bounty for Race Finish Positions"},
        {"InterceptorBounty", 3, Code::Int32, "Bounty for Interceptor Medals"},
        {"MedalBounty", 3, Code::Int32, "Bounty for Interceptor Medals"},
        {"FinishPositionString", 1, Code::StringId, "String describing race finish position"},
        {"PreviousMedal", 1, Code::Int32, "Previous medal"},
        {"CopsWon", 1, Code::Bool, "Did the cops or the racers win"},
        {"NumWeatherIcons", 1, Code::Int32, "Get the Number of weather Icons for this Challenge"},
        {"WeatherIcon", 16, Code::StringId, "Icons showing the types of weather for this Challenge"},
        {"ModeName", 1, Code::StringId, "Game mode name string"},
        {"TierName", 1, Code::StringId, "Tier name string"},
        {"NumEventsWillUnlock", 1, Code::StringId, "Number of Events this will unlock"},
    };
    // Together with the lookup of each name below, the equal count shows that no property is
    // registered beyond those listed, so a new binding also needs a row in the table.
    EXPECT_EQ(type->propertyCount, uint32_t(std::size(cases)));
    for (const Case& k : cases)
    {
        const DovBinding::BindingPropertyRecord* p = Property(k.name);
        // Stops the test at a missing name, as the checks below read through the pointer.
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->count, k.count) << k.name;
        EXPECT_EQ(p->valueCode, k.code) << k.name;
        EXPECT_STREQ(p->description, k.description) << k.name;
    }
    // The three names of a medal value are one member.
    EXPECT_EQ(Property("CopMedalTime")->location, uint32_t(MemberOffset(&ChallengeViewModel::medalTime)));
    EXPECT_EQ(Property("MedalTime")->location, uint32_t(MemberOffset(&ChallengeViewModel::medalTime)));
    EXPECT_EQ(Property("MedalBounty")->location, uint32_t(MemberOffset(&ChallengeViewModel::medalBounty)));
}

TEST_F(ViewModelTest, TheGettersOfTheChallengeAndNoValueWithoutOne)
{
    InstanceValues v;
    v.name = 5001;
    v.description = 5002;
    v.timeOfDay = 13.5f;
    v.checkpoints = 2;
    v.weather = {71, 72, 73};
    // The board is filled before any challenge is current, so the failing LeaderboardCount read
    // below comes from the missing challenge and not from an empty board.
    Board({10, 20});
    uint32_t id = 0;
    EXPECT_FALSE(Read("ID", id)) << "no challenge";
    EXPECT_FALSE(Read("LeaderboardCount", id));
    Run(v);
    // Update is not called in this test, so the definition is handed over directly.
    vm->SetChallenge(challenges.currentChallenge);
    ASSERT_TRUE(Read("ID", id));
    EXPECT_EQ(id, 12u);
    ASSERT_TRUE(Read("Name", id));
    EXPECT_EQ(id, 5001u);
    ASSERT_TRUE(Read("Description", id));
    EXPECT_EQ(id, 5002u);
    int64_t start = 0;
    ASSERT_TRUE(Read("GetStartTime", start));
    // 13.5 hours are 13.5 * 3600000 ms * 1000 = 48600000000 microseconds, which does not fit 32
    // bits.
    EXPECT_EQ(start, int64_t(13.5 * 3600000.0 * 1000.0));
    // Starts as the opposite of what is expected, so a getter that reported success without
    // writing the value would fail the check. Several outputs in these tests are set up this way.
    bool route = false;
    ASSERT_TRUE(Read("HasRoute", route));
    EXPECT_TRUE(route);
    // An event started from a recommendation has its recommended time.
    bool recommends = true;
    Results().recommendedTime = kNoTime;
    ASSERT_TRUE(Read("IsRecommendsEvent", recommends));
    EXPECT_FALSE(recommends);
    // A recommended time of 0 still counts as a recommendation: the getter has to compare with
    // kNoTime, not with zero.
    Results().recommendedTime = 0;
    ASSERT_TRUE(Read("IsRecommendsEvent", recommends));
    EXPECT_TRUE(recommends);
    Results().recommendedTime = kNoTime;
    int32_t icons = 0;
    ASSERT_TRUE(Read("NumWeatherIcons", icons));
    EXPECT_EQ(icons, 3);
    uint32_t icon = 0;
    // Argument 3 is the third icon, 73. Arguments 4 and 16 below lie within the 16 registered rows
    // but past the three icons of this challenge, so they have no value.
    ASSERT_TRUE(Read("WeatherIcon", icon, 3));
    EXPECT_EQ(icon, 73u);
    EXPECT_FALSE(Read("WeatherIcon", icon, 4)) << "past the list";
    EXPECT_FALSE(Read("WeatherIcon", icon, 16));
    const char* name = nullptr;
    ASSERT_TRUE(Read("LeaderboardName", name, 2));
    EXPECT_STREQ(name, "bob");
    EXPECT_FALSE(Read("LeaderboardName", name, 3)) << "past the board";
    // 100 is the last registered row; what limits the read is the board's count of 2.
    EXPECT_FALSE(Read("LeaderboardName", name, 100));
    // LeaderboardPosition is registered with the 64-bit time code although it holds a position, so
    // it must be read into an int64_t.
    int64_t position = 0;
    ASSERT_TRUE(Read("LeaderboardPosition", position, 2));
    EXPECT_EQ(position, 2);
    bool recommended = false;
    ASSERT_TRUE(Read("LeaderboardRecommended", recommended, 2));
    EXPECT_TRUE(recommended);
    int64_t time = 0;
    // The results rows are the challenge results' speedwall display, whatever the board holds.
    ChallengeGameMode mode;
    // The mode is a local of this test, so the module's pointer to it is cleared again further
    // down, before the local goes away.
    logic->modes.challengeMode = &mode;
    // The board has two entries at this point, so a getter reading it by mistake would return a
    // value here.
    EXPECT_FALSE(Read("ResultsLeaderboardTime", time, 1)) << "an empty display";
    mode.results.display[0].time = 11;
    mode.results.display[1].time = 27;
    mode.results.display[1].name.Assign(u"bob");
    mode.results.display[1].position = 7;
    mode.results.displayCount = 2;
    // Argument 3 is display index 2, equal to displayCount and so the first row without a value.
    EXPECT_FALSE(Read("ResultsLeaderboardTime", time, 3)) << "at the display's count";
    ASSERT_TRUE(Read("ResultsLeaderboardTime", time, 2));
    EXPECT_EQ(time, 27);
    const FixedWideString* rowName = nullptr;
    ASSERT_TRUE(Read("ResultsLeaderboardName", rowName, 2));
    ASSERT_NE(rowName, nullptr);
    EXPECT_EQ(std::u16string(rowName->GetText()), u"bob");
    EXPECT_FALSE(Read("ResultsLeaderboardName", rowName, 3));
    int32_t rowPosition = 0;
    ASSERT_TRUE(Read("ResultsLeaderboardPosition", rowPosition, 2));
    EXPECT_EQ(rowPosition, 7);
    EXPECT_FALSE(Read("ResultsLeaderboardPosition", rowPosition, 4));
    int32_t rows = 0;
    ASSERT_TRUE(Read("ResultsLeaderboardCount", rows));
    EXPECT_EQ(rows, 2);
    logic->modes.challengeMode = nullptr;

    // Countdowns: no time unless both values are set.
    ASSERT_TRUE(Read("CountdownTime", time));
    EXPECT_EQ(time, kNoTime);
    challenges.challenge.timeLimit = 40000000;
    Results().modeTime = 10000000;
    ASSERT_TRUE(Read("CountdownTime", time));
    // The limit minus the time run so far: 40 s - 10 s = 30 s, in microseconds.
    EXPECT_EQ(time, 30000000);

    // An empty board: no top, count 0.
    Results().count = 0;
    // With an empty board the top entry has no value, while the count below still has one, namely
    // 0.
    EXPECT_FALSE(Read("TopOfLeaderboardName", name));
    int32_t count = -1;
    ASSERT_TRUE(Read("LeaderboardCount", count));
    EXPECT_EQ(count, 0);
}

TEST_F(ViewModelTest, MedalsFromTheDefinitionAndPositionMedalsForTheSide)
{
    InstanceValues v;
    v.medalTime[0] = 75.5f;
    v.medalTime[1] = 90.0f;
    v.medalPosition[1] = 4;
    v.medalBusts[2] = 6;
    v.medalMaxDamage[2] = 50;
    v.medalBounty[0] = 1000;
    v.medalBounty[2] = 250;
    // Gives 800, 700 and so on down to 100, so each finishing place has its own bounty and a
    // shifted copy would show at either end.
    for (uint32_t i = 0; i < 8; ++i)
        v.raceBounty[i] = 800 - 100 * i;
    // Zero means the challenge has no title of its own, which makes SetChallenge fall back to a
    // title from the mode's results.
    v.resultsTitle = 0;
    Run(v);
    // These are set before SetChallenge because that call copies them; the view model would not
    // show a text written afterwards until it is set again.
    Results().resultFlowName = "RESULTS_FLOW_FOR_A_RACE_EVENT";
    Results().storyCop = "cop story";
    Results().modeName = 9001;
    Results().tierName = 9002;
    Results().racerResultsTitle = 9003;
    Results().copResultsTitle = 9004;
    vm->SetChallenge(challenges.currentChallenge);
    // The source is longer than the field. Of the 21 bytes the last is the terminator, so the
    // first 20 characters remain.
    EXPECT_STREQ(vm->resultFlowName, "RESULTS_FLOW_FOR_A_R") << "20 characters at most";
    EXPECT_STREQ(vm->resultStoryCop, "cop story");
    EXPECT_EQ(vm->modeName, 9001u);
    EXPECT_EQ(vm->tierName, 9002u);
    EXPECT_EQ(vm->resultsTitle, 9003u) << "the racer's title of the mode without one of the challenge's own";
    // The definition gives seconds as a float and the view model holds whole microseconds: 75.5
    // becomes 75500000.
    EXPECT_EQ(vm->medalTime[0], 75500000);
    EXPECT_EQ(vm->medalTime[1], 90000000);
    EXPECT_EQ(vm->medalPosition[1], 4);
    EXPECT_EQ(vm->medalBusts[2], 6);
    EXPECT_EQ(vm->medalMaxDamage[2], 50);
    EXPECT_EQ(vm->medalBounty[0], 1000);
    EXPECT_EQ(vm->medalBounty[2], 250);
    EXPECT_EQ(vm->medalCount, 3);
    EXPECT_EQ(vm->raceBounty[0], 800);
    EXPECT_EQ(vm->raceBounty[7], 100);
    // The medal countdown: against the medal the player can still reach.
    Results().currentMedal = 2;
    Results().modeTime = 30000000;
    int64_t time = 0;
    ASSERT_TRUE(Read("MedalCountdownTime", time));
    EXPECT_EQ(time, 60000000);
    // Medal 0 is no medal, so there is no time to count down to, yet the read still succeeds with
    // kNoTime.
    Results().currentMedal = 0;
    ASSERT_TRUE(Read("MedalCountdownTime", time));
    EXPECT_EQ(time, kNoTime);

    // The cop's bust target follows the local competitor's busts: bronze's 6.
    logic->competitors.records[2].active = 1;
    logic->competitors.records[2].index = 2;
    logic->competitors.localIndex = 2;
    // The busts come from the online report's statistics, not from the competitor's record. Update
    // reads them afresh, so no second SetChallenge is needed when they change.
    logic->saveGameOnline.report.stats.busts = 6;
    vm->Update();
    EXPECT_EQ(vm->copMedalBustTarget, 6);
    // The name is the medal's number, 3, which is also the index of "bronze" in kMedalNames, where
    // entry 0 is "no_medal".
    EXPECT_EQ(vm->copMedalBustTargetName, 3u);
    EXPECT_STREQ(vm->copMedalBustTargetMedalImage, "bronze");
    // One bust short of the third medal's 6. Target, name and image go together, so the target
    // falls to 0 and the image to the entry for no medal.
    logic->saveGameOnline.report.stats.busts = 5;
    vm->Update();
    EXPECT_EQ(vm->copMedalBustTarget, 0);
    EXPECT_STREQ(vm->copMedalBustTargetMedalImage, "no_medal");
    // Takes the local competitor away again before the next challenge is set.
    logic->competitors.localIndex = -1;

    InstanceValues positions;
    // No positions are given in this definition. With the flag set, the three medals stand for
    // finishing first, second and third.
    positions.racerPositionMedals = 1;
    Run(positions);
    vm->SetChallenge(challenges.currentChallenge);
    EXPECT_EQ(vm->medalCount, 3);
    EXPECT_EQ(vm->medalPosition[0], 1);
    EXPECT_EQ(vm->medalPosition[1], 2);
    EXPECT_EQ(vm->medalPosition[2], 3);
}

// One event after another, as the manager starts and stops them and the view model updates each
// frame: a race with a route (three checkpoints) against its rival, then a pursuit (none) against
// another, then the race again. Each shows its own values, not the one's before, and tells its
// own story as the local competitor finishes: the first result, up to the top, still the top.
TEST_F(ViewModelTest, EachChallengeIsSetAfreshAfterTheOneBefore)
{
    InstanceValues race;
    race.number = 12;
    race.name = 5001;
    race.checkpoints = 3;
    InstanceValues pursuit;
    pursuit.number = 13;
    pursuit.name = 5002;
    // Both challenges go into one index, because Run would hold just one and StartChallenge looks
    // them up by number.
    ASSERT_TRUE(challenges.instanceIndex.Build(data.Table({race, pursuit})));
    const struct
    {
        int32_t number;
        uint32_t name;
        bool route;
        int64_t rivalTime;
        const char16_t* rival;
        int32_t previousPosition;
        uint32_t story;
    } events[] = {{12, 5001, true, 90, u"ann", 0, 260919},
                  {13, 5002, false, 70, u"bob", 3, 260918},
                  {12, 5001, true, 80, u"cy", 1, 260922}};
    // One part, numbered 0, so a competitor whose part is 1 is past the end and has finished.
    auto parts = std::make_unique<ActiveChallenge>();
    parts->parts.resize(1);
    parts->partFlags.resize(1);
    ChallengeParticipant& local = LocalCompetitor();
    // The player's 100 is faster than both entries, which makes the new position 1 in each event.
    // The story therefore depends on the previous position alone: 0 gives the first result, 3 a
    // rise to the top and 1 a place kept.
    Board({150, 200});
    Results().playerTime = 100;
    for (const auto& e : events)
    {
        SCOPED_TRACE(e.number);
        challenges.StartChallenge(e.number, 1, nullptr);
        ASSERT_TRUE(challenges.IsChallengeRunning());
        Results().beatIt = {e.rivalTime, e.rival, 2};
        // The challenge runs but the game mode does not yet, so Update must leave the view model
        // unset. From the second event on this also shows that the one before was cleared.
        vm->Update();
        EXPECT_EQ(vm->challengeSet, 0) << "set once the game mode runs";
        Results().running = 1;
        // Repeated frames must leave the values as the first one set them.
        for (int frame = 0; frame < 3; ++frame)
            vm->Update();
        uint32_t id = 0, name = 0;
        bool route = !e.route;
        ASSERT_TRUE(Read("ID", id));
        EXPECT_EQ(id, uint32_t(e.number));
        ASSERT_TRUE(Read("Name", name));
        EXPECT_EQ(name, e.name);
        ASSERT_TRUE(Read("HasRoute", route));
        EXPECT_EQ(route, e.route);
        EXPECT_EQ(vm->beatItTime, e.rivalTime);
        ASSERT_NE(vm->beatItName, nullptr);
        EXPECT_TRUE(vm->beatItName->Equals(e.rival));
        // The local competitor finishes: past the event's last part.
        Results().previousPosition = e.previousPosition;
        ASSERT_TRUE(local.SetUp(*parts));
        local.part = 1;
        vm->Update();
        EXPECT_EQ(vm->recommendsStoryId, e.story);
        // The participant is reset in each round before it is set up with the parts again.
        local.Reset();
        // The event ends; its results run down before the next is started.
        challenges.StopChallenge(0);
        Results().running = 0;
        // This frame runs with no challenge, which is where the view model drops the old one.
        // Without it the next event could start on a view model that is still set.
        vm->Update();
        EXPECT_FALSE(Read("HasRoute", route)) << "no value between events";
    }
}

TEST_F(ViewModelTest, TheTimeToBeatAndTheFriendsBeaten)
{
    Run({});
    // With the mode running, Update sets the challenge itself, so SetChallenge is not called.
    Results().running = 1;
    Board({50, 60, 70, 80});
    struct Case
    {
        int64_t best;
        int64_t expectedTime;
        int32_t expectedPosition;
    };
    // The target is the entry just ahead of the first one that is not faster than the best. For a
    // best of 65 that first one is 70, so the target is 60 at position 2. A best of 40 has nothing
    // ahead of it and yields position -1. Without a best, kNoTime must not pass for a time faster
    // than the whole board: the last entry, 80 at position 4, becomes the target.
    const Case cases[] = {
        {65, 60, 2},   // the entry before the first one slower than the best
        {60, 50, 1},   // an equal time counts as slower
        {90, 80, 4},   // slower than all: the last entry
        {40, 40, -1},  // faster than all: the player's own best
        {kNoTime, 80, 4},
    };
    for (const Case& k : cases)
    {
        Results().personalBest = k.best;
        vm->Update();
        EXPECT_EQ(vm->timeToBeat, k.expectedTime) << k.best;
        EXPECT_EQ(vm->positionToBeat, k.expectedPosition) << k.best;
    }
    Results().personalBest = 65;
    Results().playerTime = 62;
    vm->Update();
    // 62 - 60 = 2; a positive split means the player is slower than the time to beat.
    EXPECT_EQ(vm->splitTimeToBeat, 2) << "the player's time minus the time to beat";
    // The last case above left position 4, and the best of 65 moves it to 2. The flag lasts one
    // frame, because the next Update compares 2 with 2.
    EXPECT_EQ(vm->positionToBeatHasJustChanged, 1);
    vm->Update();
    EXPECT_EQ(vm->positionToBeatHasJustChanged, 0) << "the same position as last frame";
    // Beaten: the entries slower than this time, but only when it improves on the best.
    EXPECT_EQ(vm->CountFriendsBeaten(), 2u);
    const char* name = nullptr;
    ASSERT_TRUE(Read("FriendBeatenName", name, 2));
    EXPECT_STREQ(name, "dee");
    EXPECT_FALSE(Read("FriendBeatenName", name, 3));
    Results().playerTime = 66;
    EXPECT_EQ(vm->CountFriendsBeaten(), 0u) << "not better than the previous best";
    // A beat-it record comes first.
    Results().beatIt = {55, u"rival", 7};
    vm->Update();
    EXPECT_EQ(vm->timeToBeat, 55);
    EXPECT_EQ(vm->positionToBeat, 7);
}

TEST_F(ViewModelTest, TheStoriesOnceTheLocalCompetitorFinishes)
{
    Run({});
    Results().running = 1;
    struct Case
    {
        const char* what;
        std::initializer_list<int64_t> board;
        int64_t time;
        int32_t previous;
        int64_t beatIt;
        int64_t recommended;
        int32_t position;
        uint32_t comparison, recommends;
    };
    // The new position is one more than the number of faster entries: 100 against 50, 60 and 200
    // is third. A comparison story needs a beat-it time, and the rival is beaten when that time is
    // the slower one, 120 against 100. In the last case the previous position is 0, as for a first
    // result, but the recommendation takes precedence.
    const Case cases[] = {
        {"empty board, first result", {}, 100, 0, kNoTime, kNoTime, 1, 0, 260919},
        {"up to the top", {150, 200}, 100, 3, kNoTime, kNoTime, 1, 0, 260918},
        {"still the top", {150, 200}, 100, 1, kNoTime, kNoTime, 1, 0, 260922},
        {"up, not the top", {50, 150, 200}, 100, 3, kNoTime, kNoTime, 2, 0, 260917},
        {"down", {50, 60, 200}, 100, 2, kNoTime, kNoTime, 3, 0, 260926},
        {"beat it beaten", {50}, 100, 2, 120, kNoTime, 2, 260916, 260922},
        {"beat it missed", {50}, 100, 2, 90, kNoTime, 2, 260920, 260922},
        {"recommended", {50}, 100, 0, kNoTime, 500, 2, 0, 260923},
    };
    for (const Case& k : cases)
    {
        // Stories are built once per finish and the flag guards that. Clearing it lets one running
        // challenge go through all the cases.
        vm->storiesBuilt = 0;
        Board(k.board);
        Results().playerTime = k.time;
        Results().previousPosition = k.previous;
        Results().beatIt = {k.beatIt, u"rival", 3};
        Results().recommendedTime = k.recommended;
        challenges.module = nullptr;
        // The local competitor finishes: its participant is past the last part.
        auto challenge = std::make_unique<ActiveChallenge>();
        challenge->parts.resize(1);
        challenge->partFlags.resize(1);
        ChallengeParticipant& p = LocalCompetitor();
        ASSERT_TRUE(p.SetUp(*challenge));
        p.part = 1;
        vm->Update();
        EXPECT_EQ(vm->storiesBuilt, 1) << k.what;
        EXPECT_EQ(vm->beatItNewSpeedwallPos, k.position) << k.what;
        EXPECT_EQ(vm->comparisonStoryId, k.comparison) << k.what;
        EXPECT_EQ(vm->recommendsStoryId, k.recommends) << k.what;
        // Done while this round's challenge still exists, as it is destroyed at the end of the
        // loop body.
        p.Reset();
    }
}

// The finish line's text: 633183 once the local competitor has finished, 565122 before, and
// 565122 again for a challenge it has not finished (a later part, or no local competitor).
TEST_F(ViewModelTest, TheFinishPositionStringFollowsTheLocalCompetitor)
{
    Run({});
    Results().running = 1;
    auto challenge = std::make_unique<ActiveChallenge>();
    challenge->parts.resize(2);
    challenge->partFlags.resize(2);
    ChallengeParticipant& p = LocalCompetitor();
    ASSERT_TRUE(p.SetUp(*challenge));
    // With two parts, numbers 0 and 1 are still being driven and 2 is finished. The fourth row
    // keeps part 2 but has no local competitor. The last row goes back to part 0, so the finished
    // text must not stick once shown.
    const struct
    {
        int32_t part;
        int32_t local;
        uint32_t text;
    } cases[] = {{0, 0, 565122}, {1, 0, 565122}, {2, 0, 633183}, {2, -1, 565122}, {0, 0, 565122}};
    for (const auto& c : cases)
    {
        p.part = c.part;
        logic->competitors.localIndex = c.local;
        // A value that is neither text, so the check passes only if Update writes the field each
        // time.
        vm->finishPositionString = 1;
        vm->Update();
        EXPECT_EQ(vm->finishPositionString, c.text) << c.part << " " << c.local;
    }
    p.Reset();
}

TEST_F(ViewModelTest, TheStoriesAreTheLanguagesTextsWithTheirParametersInPlace)
{
    Run({});
    Results().running = 1;
    auto challenge = std::make_unique<ActiveChallenge>();
    challenge->parts.resize(1);
    challenge->partFlags.resize(1);
    // Plays one finish: the flag is cleared so that the stories are built again, a fresh local
    // competitor is put past the single part, and Update builds them. The inputs must be set
    // before the call.
    auto finish = [&]
    {
        vm->storiesBuilt = 0;
        ChallengeParticipant& p = LocalCompetitor();
        ASSERT_TRUE(p.SetUp(*challenge));
        p.part = 1;
        vm->Update();
        p.Reset();
    };
    // Two entries ahead of the player's 100 s at first: it rises from third to second, 12.5 s
    // behind the entry just faster, and beats its rival's 120 s.
    Board({87500000, 150000000});
    Results().playerTime = 100000000;
    Results().previousPosition = 3;
    Results().beatIt = {120000000, u"rival", 3};
    Results().recommendedTime = kNoTime;

    // Without the UI block's formatter the stories are chosen but show nothing.
    finish();
    EXPECT_EQ(vm->comparisonStoryId, 260916u);
    EXPECT_EQ(vm->recommendsStoryId, 260917u);
    EXPECT_EQ(vm->comparisonStory, nullptr);
    EXPECT_EQ(vm->recommendsStory, nullptr);
    // Every parameter the stories take, the two gaps in seconds.
    EXPECT_EQ(std::u16string(vm->storyParameters.gamertag), u"rival");
    EXPECT_EQ(vm->storyParameters.speedwallPosition, 2);
    // From third to second is 3 - 2 = 1; a rise is positive.
    EXPECT_EQ(vm->storyParameters.speedwallPositionChange, 1);
    // 100000000 - 87500000 = 12500000 microseconds, given to the story as 12.5 seconds. The
    // rival's gap below is 120000000 - 100000000, or 20 seconds.
    EXPECT_FLOAT_EQ(vm->storyParameters.gapAbove, 12.5f);
    EXPECT_FLOAT_EQ(vm->storyParameters.beatItGap, 20.0f);
    EXPECT_EQ(vm->beatItTimeDiff, 20000000);
    EXPECT_EQ(vm->isBeatItSuccessful, 1);
    // A rival faster than the player: missed, a negative difference and no gap to give.
    Results().beatIt = {95000000, u"rival", 3};
    finish();
    EXPECT_EQ(vm->comparisonStoryId, 260920u);
    // The rival's time minus the player's: 95000000 - 100000000. The sign tells success from
    // failure, while the story's gap stays at -1, which means not given.
    EXPECT_EQ(vm->beatItTimeDiff, -5000000);
    EXPECT_EQ(vm->isBeatItSuccessful, 0);
    EXPECT_FLOAT_EQ(vm->storyParameters.beatItGap, -1.0f);
    EXPECT_FLOAT_EQ(vm->storyParameters.gapAbove, 12.5f);
    Results().beatIt = {120000000, u"rival", 3};

    // From here on the module has a text formatter and language strings, so it must come after the
    // checks that expect no text.
    FeedbackTestMessages texts(*logic);
    texts.language.strings[260916] = u"{gamertag} beaten, {gap_above} ahead";
    texts.language.strings[260917] = u"up {speedwall_pos_change} to {speedwall_pos}, {gap_above} behind";
    finish();
    ASSERT_NE(vm->comparisonStory, nullptr);
    ASSERT_NE(vm->recommendsStory, nullptr);
    // Both gaps are available here, 12.5 s to the entry ahead and 20 s to the rival; {gap_above}
    // takes the former.
    EXPECT_EQ(std::u16string(vm->comparisonStory->GetText()), u"rival beaten, F12:12.50 ahead") << "the first gap given";
    EXPECT_EQ(std::u16string(vm->recommendsStory->GetText()), u"up I13:1 to I13:2, F12:12.50 behind");

    // A first result gives no change and no gap; without a beat-it time there is no comparison.
    Board({});
    Results().previousPosition = 0;
    Results().beatIt = {kNoTime, nullptr, 0};
    texts.language.strings[260919] = u"first: {speedwall_pos} {speedwall_pos_change} {gap_above} {gamertag}.";
    finish();
    EXPECT_EQ(vm->comparisonStory, nullptr);
    ASSERT_NE(vm->recommendsStory, nullptr);
    EXPECT_EQ(std::u16string(vm->recommendsStory->GetText()), u"first: I13:1 {speedwall_pos_change} {gap_above} .");
}

// Every wide text the view model publishes reads through the wide-text binding reader, as a
// screen binds it: the texts are the record's own copies, so they stay when the sources change.
TEST_F(ViewModelTest, ItsWideTextsReadThroughTheWideTextReader)
{
    Run({});
    Results().running = 1;
    Board({50, 60, 70});
    Results().personalBest = 65;
    // A writable array rather than a literal, so that the test can alter the source after the
    // update.
    char16_t rival[] = u"rival";
    Results().beatIt = {120000000, rival, 3};
    ChallengeGameMode mode;
    logic->modes.challengeMode = &mode;
    mode.results.display[0].name.Assign(u"ann");
    mode.results.display[1].name.Assign(u"bob");
    mode.results.displayCount = 2;
    FeedbackTestMessages texts(*logic);
    // Both rise texts are defined though just one is expected. The player's 100000000 is slower
    // than the three entries, so the new position is 4 after 3, which selects 260926; the other id
    // would give a visibly different text.
    texts.language.strings[260916] = u"beat {gamertag}";
    texts.language.strings[260917] = u"up to {speedwall_pos}";
    texts.language.strings[260926] = u"up again to {speedwall_pos}";
    Results().playerTime = 100000000;
    Results().previousPosition = 3;
    Results().recommendedTime = kNoTime;
    auto challenge = std::make_unique<ActiveChallenge>();
    challenge->parts.resize(1);
    challenge->partFlags.resize(1);
    ChallengeParticipant& p = LocalCompetitor();
    ASSERT_TRUE(p.SetUp(*challenge));
    p.part = 1;
    vm->Update();
    p.Reset();
    // The sources change after the update: the bound names are the record's copies.
    rival[0] = u'X';

    // The binding manager now refers to the view model by this name, so it is unregistered at the
    // end of the test, while the view model still exists.
    ASSERT_TRUE(logic->bindingManager.RegisterObject("ChallengeUnderTest", "ChallengeViewModel", vm.get(), ""));
    auto readText = [&](const char* field) { return wide_text_read_test::ReadWideText(logic->bindingManager, field); };
    // Brackets count from 1 like the getter argument, so [1] is display row 0. NameToBeat gives
    // the rival because a beat-it time comes before the board.
    const std::pair<const char*, std::u16string> cases[] = {
        {"ChallengeUnderTest.NameToBeat", u"rival"},
        {"ChallengeUnderTest.BeatItName", u"rival"},
        {"ChallengeUnderTest.ComparisonStory", u"beat rival"},
        {"ChallengeUnderTest.RecommendsStory", u"up again to I13:4"},
        {"ChallengeUnderTest.ResultsLeaderboardName[1]", u"ann"},
        {"ChallengeUnderTest.ResultsLeaderboardName[2]", u"bob"},
    };
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(readText(field), expected) << field;
    // No beat-it story is built, and past the display there is no row: both read as no text.
    EXPECT_EQ(readText("ChallengeUnderTest.BeatItStory"), u"<none>");
    EXPECT_EQ(readText("ChallengeUnderTest.ResultsLeaderboardName[3]"), u"<none>");

    // Without a beat-it time the name to beat is the entry just faster than the best.
    Results().beatIt = {kNoTime, nullptr, 0};
    // The board and the best of 65 were set at the start, so without the rival the target is the
    // 60 of "bob". The copied name is replaced only by this Update.
    vm->Update();
    EXPECT_EQ(readText("ChallengeUnderTest.NameToBeat"), u"bob");
    logic->bindingManager.UnregisterObject("ChallengeUnderTest");
    logic->modes.challengeMode = nullptr;
}

// Everyone taking part must have a time for its last timed part; those not taking part do not
// count, whichever slot they hold.
TEST_F(ViewModelTest, EveryoneHasAFinalTimeOnlyWhenEachOneTakingPartHasOne)
{
    Run({});
    auto challenge = std::make_unique<ActiveChallenge>();
    challenge->parts.resize(2);
    challenge->partFlags.resize(2);
    for (int32_t slot : {0, 1, 2})
    {
        Competitor& c = logic->competitors.records[slot];
        c = Competitor();
        c.active = 1;
        c.index = slot;
        ASSERT_TRUE(c.participant.SetUp(*challenge));
        // The final time is the split time of the last timed part, here index 1 and not index 0.
        c.participant.lastTimedPart = 1;
    }
    challenges.challenge.takingPart[0] = 1;
    challenges.challenge.takingPart[2] = 1;
    // Returns a reference into the participant's split times, so the test can assign through it;
    // it relies on SetUp having run for that slot.
    auto finalTime = [&](int32_t slot) -> int64_t& { return logic->competitors.records[slot].participant.SplitTimes()[1]; };
    bool everyone = true;
    ASSERT_TRUE(Read("HasEveryoneSetFinalTime", everyone));
    EXPECT_FALSE(everyone) << "nobody has a time";
    finalTime(0) = 5000;
    ASSERT_TRUE(Read("HasEveryoneSetFinalTime", everyone));
    EXPECT_FALSE(everyone) << "the third slot has none";
    finalTime(2) = 7000;
    ASSERT_TRUE(Read("HasEveryoneSetFinalTime", everyone));
    EXPECT_TRUE(everyone) << "the second slot does not take part";
    // Slot 0 now has a time for part 0 and none for part 1. A check for any split time at all
    // would wrongly accept it.
    logic->competitors.records[0].participant.SplitTimes()[0] = 100;
    finalTime(0) = kNoTime;
    ASSERT_TRUE(Read("HasEveryoneSetFinalTime", everyone));
    EXPECT_FALSE(everyone) << "a time for an earlier part only";
    for (int32_t slot : {0, 1, 2})
        logic->competitors.records[slot].participant.Reset();
}
} // namespace challenge_view_model_test

namespace challenge_view_model_test
{
// The medal message: game logic's medal-awarded flag (the script's) makes one pending, which goes
// into the "Hud" queue once there is room, from "Pursuit", naming the local competitor's medal
// by its side's name text; an earlier medal message goes, and nothing is posted again until the
// flag is raised again. It is posted whether or not the challenge still runs.
TEST_F(ViewModelTest, TheMedalMessageIsPostedOnceForEachMedalAwarded)
{
    FeedbackTestMessages texts(*logic);
    texts.Define(ChallengeViewModel::kMedalMessage, u"medal: {medal}");
    texts.Define({4001, 4002});
    // The first three ids are the cop's medal names and the last three the racer's, with different
    // words, so a name taken from the wrong side's table shows in the text.
    for (const auto& [id, name] : {std::pair<uint32_t, const char16_t*>{565124, u"distinction"},
                                   {565125, u"commendation"}, {565126, u"merit"}, {565132, u"gold"},
                                   {565133, u"silver"}, {565134, u"bronze"}})
        texts.language.strings[id] = name;
    logic->competitors.records[2] = Competitor();
    logic->competitors.records[2].active = 1;
    logic->competitors.records[2].index = 2;
    logic->competitors.localIndex = 2;
    // Here the mode that the fixture's set-up provides is used, not one of the test's own.
    ChallengeResults& results = logic->modes.challengeMode->results;
    results.resultCount = 2;
    // Another competitor's row comes first, with medal 1. Taking the first row instead of the
    // local competitor's would give the wrong name for medals 2 and 3.
    results.results[0].competitor = 5;
    results.results[0].medal = 1;
    results.results[1].competitor = 2;

    vm->Update();
    EXPECT_TRUE(texts.Ids("Hud").empty()) << "nothing awarded";
    const struct
    {
        uint8_t cop;
        int32_t medal;
        const char16_t* text;
    } cases[] = {{0, 1, u"medal: gold"},   {0, 2, u"medal: silver"},      {0, 3, u"medal: bronze"},
                 {1, 1, u"medal: distinction"}, {1, 2, u"medal: commendation"}, {1, 3, u"medal: merit"}};
    for (const auto& c : cases)
    {
        logic->competitors.records[2].isCop = c.cop;
        results.results[1].medal = c.medal;
        int32_t other = 0;
        // An unrelated message is queued first, to show that posting the medal message leaves
        // other messages in place and goes behind them.
        texts.Queue("Hud").PushMessage(other, 4001, "Race", nullptr, 0, nullptr);
        logic->medalAwarded = 1;
        // One Update does both steps: it takes the module's flag, leaving it at 0, and posts the
        // message because the queue has room.
        vm->Update();
        EXPECT_EQ(logic->medalAwarded, 0);
        EXPECT_EQ(texts.Ids("Hud"), (std::vector<uint32_t>{4001, 618518})) << "one medal message, after the other";
        ASSERT_NE(texts.Last("Hud"), nullptr);
        EXPECT_EQ(FeedbackTestMessages::TextOf(*texts.Last("Hud")), c.text);
        EXPECT_EQ(texts.Last("Hud")->senderHash, StringCrc32("Pursuit"));
        vm->Update();
        EXPECT_EQ(texts.Ids("Hud").size(), 2u) << "posted once";
        // Empties the queue so that the next case again expects exactly two messages.
        texts.Queue("Hud").ClearAll();
    }

    // A full queue keeps it pending until there is room.
    UIMessageQueue& hud = texts.Queue("Hud");
    // Fills the queue to its capacity, whatever that is, so the test does not depend on a
    // particular size.
    std::vector<int32_t> handles(hud.Capacity());
    for (int32_t& h : handles)
        hud.PushMessage(h, 4002, "Race", nullptr, 0, nullptr);
    ASSERT_TRUE(hud.IsFull());
    logic->medalAwarded = 1;
    vm->Update();
    // The module's flag has been taken by now, so this field alone remembers the award while the
    // queue is full.
    EXPECT_EQ(vm->medalMessagePending, 1);
    // Frees a single place. The next Update posts from the pending field, without the module's
    // flag being raised again, and then clears it.
    hud.RemoveHead();
    vm->Update();
    EXPECT_EQ(texts.Ids("Hud").back(), 618518u);
    EXPECT_EQ(vm->medalMessagePending, 0);
}
} // namespace challenge_view_model_test
