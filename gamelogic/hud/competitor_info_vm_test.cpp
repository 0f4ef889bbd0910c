/*
 * Checks the competitor record and the bounty reasons against a test world whose values each test
 * sets by hand. Some tests place competitors, start a challenge with a bit mask of participants,
 * set levels, checkpoint flags or car values, then call Refresh and read the fields. Others skip
 * Refresh and fill the record directly, to test copying, emptying and the getters alone. The
 * binding tests reach the record through the binding manager by property name, as the UI does.
 */
#include "gamelogic/hud/competitor_info_vm.h"

#include <gtest/gtest.h>

#include <string>
#include <iterator>
#include <utility>
#include <vector>

#include "core/memory/member_offset.h"
#include "gamelogic/hud/hud_test_world.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "network/network_request_pool.h"
#include "network/online_state_seam.h"

namespace competitor_info_vm_test
{
using hud_test::Hud;
// Inherits the module, the cars and the Place, AddCompetitor and RunChallenge helpers from the
// shared HUD test world.
class CompetitorInfoTest : public hud_test::HudWorldTest
{
protected:
    // Turns a null text into (null), so a comparison fails with a readable message instead of
    // building a string from a null pointer.
    std::u16string Text(const char16_t* t) const { return t != nullptr ? std::u16string(t) : std::u16string(u"(null)"); }
};

// The fields checked below first get values unlike their empty ones, so one that Reset missed
// would show. The module and the road are the two that must survive.
TEST_F(CompetitorInfoTest, TheEmptyStateKeepsTheModuleAndTheRoad)
{
    CompetitorInfoVM r;
    r.module = module.get();
    r.road = 12;
    r.totalTime = r.personalBest = r.splitTime = r.timePenalties = 5;
    r.isCop = r.valid = r.hasSetFinalTime = r.isBustedOrWrecked = r.isAboutToBeBustedOrWrecked = 1;
    r.bounty = 9;
    r.score = 4;
    r.damage = r.energy = 0.5f;
    r.rank = r.roundsWon = r.medal = 3;
    r.rankName = r.vehicleId = 77;
    r.position = 2;
    r.competitorIndex = 5;
    r.nameText.Assign(u"Pat");
    ScoringViewModel scoring;
    r.scoring = &scoring;
    r.Reset();
    EXPECT_EQ(r.scoring, nullptr);
    for (int64_t t : {r.totalTime, r.personalBest, r.splitTime, r.timePenalties})
        EXPECT_EQ(t, INT64_MIN);
    // Summing the flags checks them in one go: they are unsigned, so the sum is 0 only when each
    // of them is.
    EXPECT_EQ(r.isCop + r.valid + r.hasSetFinalTime + r.isBustedOrWrecked + r.isAboutToBeBustedOrWrecked, 0);
    EXPECT_EQ(r.bounty, 0);
    EXPECT_EQ(r.score, -1);
    EXPECT_EQ(r.damage, 0.0f);
    EXPECT_EQ(r.energy, 0.0f);
    EXPECT_EQ(r.rank + r.roundsWon + r.medal, 0);
    EXPECT_EQ(r.rankName + r.vehicleId, 0u);
    EXPECT_EQ(r.position, -1);
    EXPECT_EQ(r.competitorIndex, -1);
    EXPECT_EQ(Text(r.GetName()), u"");
    EXPECT_EQ(r.road, 12);
    EXPECT_EQ(r.module, module.get());
}

TEST_F(CompetitorInfoTest, CopiesKeepTheirTextReferencesOnTheirOwnTexts)
{
    CompetitorInfoVM a;
    a.nameText.Assign(u"Robin");
    a.fullRankText.Assign(u"Robin 4");
    a.position = 3;
    a.competitorIndex = 2;
    a.module = module.get();
    a.scoring = &module->scoringViewModels[2];
    CompetitorInfoVM b;
    b.CopyFrom(a);
    EXPECT_EQ(Text(b.GetName()), u"Robin");
    EXPECT_EQ(Text(b.GetFullRank()), u"Robin 4");
    // Compares addresses and not characters: equal text would also be found if b pointed at a's
    // storage.
    EXPECT_EQ(b.GetName(), b.nameText.GetText()) << "not a's storage";
    EXPECT_EQ(b.GetFullRank(), b.fullRankText.GetText());
    EXPECT_NE(b.GetName(), a.GetName());
    EXPECT_EQ(b.module, nullptr) << "the module is not copied";
    EXPECT_EQ(b.position, 3);
    EXPECT_EQ(b.competitorIndex, 2);
    EXPECT_EQ(b.scoring, &module->scoringViewModels[2]);
    // Changing the source after the copy shows that b holds its own characters.
    a.nameText.Assign(u"Changed");
    EXPECT_EQ(Text(b.GetName()), u"Robin");
    // Copy construction and assignment keep the rule too.
    CompetitorInfoVM c(a);
    CompetitorInfoVM d;
    d = a;
    EXPECT_EQ(c.GetName(), c.nameText.GetText());
    EXPECT_EQ(d.GetName(), d.nameText.GetText());
    // d was assigned after a was renamed, so it holds the new text while b keeps the old.
    EXPECT_EQ(Text(d.GetName()), u"Changed");
}

TEST_F(CompetitorInfoTest, MedalTextsAndImagesFollowTheSide)
{
    CompetitorInfoVM r;
    const uint32_t racer[4] = {565145, 565132, 565133, 565134};
    const uint32_t cop[4] = {565145, 565124, 565125, 565126};
    const char* racerImages[4] = {"no_medal", "gold", "silver", "bronze"};
    const char* copImages[4] = {"no_medal", "distinction", "commendation", "merit"};
    // k is both the index passed to GetMedalStringId and the record's medal, since the image
    // getter takes no index.
    for (uint32_t k = 0; k < 4; ++k)
    {
        r.isCop = 0;
        r.medal = int32_t(k);
        EXPECT_EQ(r.GetMedalStringId(k), racer[k]) << k;
        EXPECT_STREQ(r.GetMedalImage(), racerImages[k]);
        r.isCop = 1;
        EXPECT_EQ(r.GetMedalStringId(k), cop[k]) << k;
        EXPECT_STREQ(r.GetMedalImage(), copImages[k]);
    }
    // Above the last medal, so the image falls back to entry 0.
    r.medal = 7;
    EXPECT_STREQ(r.GetMedalImage(), "no_medal");
}

// Walks one record through several refreshes, because much of what matters is what a later refresh
// keeps: the rank text, the rank and the road.
TEST_F(CompetitorInfoTest, RefreshFillsARecordFromItsCompetitor)
{
    Competitor& c = Place(3, false, kCompetitorLocalPlayer, {10.0f, 0.0f, 20.0f, 0.0f});
    // A name that fills the record's whole 32 units, with no terminator.
    for (uint32_t i = 0; i < Competitor::kNameCapacity; ++i)
        c.name[i] = char16_t(u'a' + i % 26);
    c.road = 17;
    Place(5, true);
    // The mask names the participants by index: bits 3 and 5 give 40. A competitor left out of it
    // would be emptied by Refresh.
    RunChallenge(12, (1u << 3) | (1u << 5));
    Hud().level[3] = 5;
    Hud().times[3] = {1, 1, 1};
    Hud().withinTarget[3] = true;
    PlayerStatusManager& status = *module->modes.playerStatusManager;
    status.status[3].bounty = 1234;
    status.status[3].score = 56;
    status.status[3].eliminated = 1;
    status.status[3].didNotFinish = 1;
    raceCars->cars[3].damageLevel.x = 0.25f;
    module->scoringViewModels[3].totalScore = 900;

    CompetitorInfoVM r;
    r.road = -1;
    r.Refresh(module.get(), 3);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.competitorIndex, 3);
    EXPECT_EQ(r.isCop, 0);
    EXPECT_EQ(r.isLocalPlayer, 1);
    EXPECT_EQ(r.isCameraTarget, 1) << "the local competitor without a camera target";
    // i % 26 yields a to z and then a to f, 32 units in all; the 32nd, f, is dropped to leave room
    // for the terminator.
    EXPECT_EQ(std::u16string(r.GetName()), u"abcdefghijklmnopqrstuvwxyzabcde") << "cut to 31";
    EXPECT_EQ(r.bounty, 1234);
    EXPECT_EQ(r.score, 56);
    EXPECT_EQ(r.isEliminated, 1);
    EXPECT_EQ(r.didNotFinish, 1);
    EXPECT_EQ(r.rank, 5);
    EXPECT_EQ(r.rankName, 1005u);
    // The cut name plus the level makes 32 units, which fits the text's capacity of 38.
    EXPECT_EQ(std::u16string(r.GetFullRank()), u"abcdefghijklmnopqrstuvwxyzabcde5");
    EXPECT_EQ(r.splitTime, INT64_MIN);
    EXPECT_EQ(r.hasSetFinalTime, 1);
    EXPECT_EQ(r.isSuccessful, 1);
    EXPECT_EQ(r.hasSetValidTime, 1);
    EXPECT_EQ(r.damage, 0.25f);
    EXPECT_EQ(r.energy, 0.75f);
    EXPECT_EQ(r.road, 17);
    EXPECT_EQ(r.GetTotalBounty(), 900);
    EXPECT_EQ(r.scoring, &module->scoringViewModels[3]);

    // The rank text is built once while the level stays.
    for (int i = 0; i < 240; ++i)
        r.Refresh(module.get(), 3);
    // One format from the first refresh above and none from the 240 that follow, as the level
    // stays 5.
    EXPECT_EQ(Hud().rankFormats, 1u);
    Hud().level[3] = 6;
    r.Refresh(module.get(), 3);
    EXPECT_EQ(Hud().rankFormats, 2u);
    EXPECT_EQ(r.rank, 6);
    Hud().level[3] = 0;
    r.Refresh(module.get(), 3);
    EXPECT_EQ(r.rank, 6) << "a level below 1 leaves the rank";
    EXPECT_EQ(Hud().rankFormats, 2u);

    // The road stays when the competitor has none; the cop's side and record.
    c.road = -1;
    // The competitor's road goes from 17 to -1, and the record keeps 17.
    r.Refresh(module.get(), 3);
    EXPECT_EQ(r.road, 17);
    CompetitorInfoVM cop;
    // Nothing sets checkpoint times for 5, so Refresh takes the branch that reports success
    // without a valid time.
    cop.Refresh(module.get(), 5);
    EXPECT_EQ(cop.isCop, 1);
    EXPECT_EQ(cop.isLocalPlayer, 0);
    EXPECT_EQ(cop.isCameraTarget, 0);
    EXPECT_EQ(cop.hasSetFinalTime, 0) << "no checkpoint list";
    EXPECT_EQ(cop.isSuccessful, 1);
    EXPECT_EQ(cop.hasSetValidTime, 0);
}

// Covers two kinds of missing data: a non-participant empties the record, while a participant
// without a car stays valid and has only its car values zeroed.
TEST_F(CompetitorInfoTest, ANonParticipantOrACarlessCompetitorIsEmptyOrZeroed)
{
    Place(2, false, kCompetitorLocalPlayer);
    AddCompetitor(4, kCompetitorAI, false, -1, -1);
    // The mask 1 << 4 leaves out competitor 2, so even the local player is emptied when not taking
    // part.
    RunChallenge(12, 1u << 4);
    CompetitorInfoVM r;
    // A leftover value, so that the -1 below proves Reset ran.
    r.position = 4;
    r.Refresh(module.get(), 2);
    EXPECT_EQ(r.competitorIndex, -1) << "2 does not take part";
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(r.position, -1);

    r.Refresh(module.get(), 4);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.vehicleId, 0u);
    EXPECT_EQ(r.damage, 0.0f);
    EXPECT_EQ(r.energy, 0.0f);
    EXPECT_EQ(r.GetVehicleInfo(), nullptr);
    EXPECT_EQ(r.GetManufacturerInfo(), nullptr);
    KoMathVPU::Matrix44 m;
    // Filled with 9s to show that GetTransform overwrites the matrix even when there is no car.
    m.rows[3] = {9.0f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(r.GetTransform(m));
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].z, 1.0f);
    EXPECT_EQ(m.rows[3].x, 0.0f);
    // The identity rotation has a 0 in the last corner, unlike a full identity matrix.
    EXPECT_EQ(m.rows[3].w, 0.0f);
    CompetitorInfoVM empty;
    EXPECT_FALSE(empty.GetTransform(m)) << "no value for a record that is not valid";
}

TEST_F(CompetitorInfoTest, TheCarsTransformDamageAndWarning)
{
    Place(1, false, kCompetitorLocalPlayer, {3.0f, 4.0f, 5.0f, 0.0f}, 90.0f);
    RunChallenge(12, 1u << 1);
    // 1 - 1.5 is -0.5, which the clamp turns into an energy of 0.
    raceCars->cars[1].damageLevel.x = 1.5f;
    raceCars->cars[1].wreckWarning = 1;
    CompetitorInfoVM r;
    r.Refresh(module.get(), 1);
    EXPECT_EQ(r.energy, 0.0f) << "energy is clamped";
    EXPECT_EQ(r.isAboutToBeBustedOrWrecked, 1);
    KoMathVPU::Matrix44 m;
    ASSERT_TRUE(r.GetTransform(m));
    EXPECT_EQ(m.rows[3].x, 3.0f);
    EXPECT_EQ(m.rows[3].z, 5.0f);
    // At a 90 degree heading the row 2 axis lies along x. The tolerance absorbs the rounding of
    // the sine and cosine.
    EXPECT_NEAR(m.rows[2].x, 1.0f, 1e-6f);
}

// The race time and the best time are 0 throughout, so each step moves a limit around that 0 or
// switches one condition off. Ties pass for the personal best and fail for the speedwall and
// beat-it times.
TEST_F(CompetitorInfoTest, PersonalBestLeaderboardAndBeatItNeedAValidSuccessfulTime)
{
    Place(0, false, kCompetitorLocalPlayer);
    RunChallenge(12, 1);
    Hud().times[0] = {1, 1, 1};
    Hud().withinTarget[0] = true;
    ChallengeResults& results = challengeMode().results;
    ScopedSessionState session;
    session.LogIn();
    // A fresh speedwall query of challenge 12, answered with the text.
    auto answer = [&](const std::string& json)
    {
        challengeMode().GetLaunchSettings()->challengeId = 12;
        results.FetchSpeedwallResults();
        results.fetchedChallengeId = 0;
        results.Update();
        // A failed ASSERT returns from the lambda only, so the test body goes on and its later
        // checks can fail too.
        ASSERT_NE(module->webService.GetPending(), nullptr);
        ASSERT_TRUE(module->webService.Answer(json.c_str(), uint32_t(json.size())));
        ASSERT_TRUE(results.IsSpeedwallReady());
        // The local competitor's results entry: a race time and a best time of 0.
        for (uint32_t i = 0; i < results.resultCount; ++i)
            if (results.results[i].competitor == 0)
                results.results[i].raceTime = results.results[i].personalBest = 0;
    };
    // The race time and best time are 0; a top time of 0 is not beaten.
    answer(R"({"speedwall": [{"pos": 1, "gamertag": "A", "timems": 0, "isUser": false}]})");
    // 1 is the smallest limit that a time of 0 can beat.
    module->challengeViewModel.beatItTime = 1;
    CompetitorInfoVM r;
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.totalTime, 0);
    EXPECT_EQ(r.hasSetPersonalBest, 1) << "0 <= a best of 0";
    EXPECT_EQ(r.hasTakenLeaderboardTop, 0) << "strictly below the top time";
    EXPECT_EQ(r.hasBeatenBeatItTime, 1) << "0 < 1";
    // Now the two limits swap: the beat-it time ties at 0 and the top time is above it.
    module->challengeViewModel.beatItTime = 0;
    answer(R"({"speedwall": [{"pos": 1, "gamertag": "A", "timems": 1, "isUser": false}]})");
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.hasBeatenBeatItTime, 0) << "strictly below the beat-it time";
    EXPECT_EQ(r.hasTakenLeaderboardTop, 1);
    // An empty list leaves the top time at kNoTime, which a valid run takes without a comparison.
    answer(R"({"speedwall": []})");
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.hasTakenLeaderboardTop, 1) << "no top time to beat";
    results.requestedChallengeId = 0; // the speedwall is no longer ready
    session.LogOut();
    // INT64_MIN is kNoTime: there is no time to beat, so the flag must stay 0.
    module->challengeViewModel.beatItTime = INT64_MIN;
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.hasTakenLeaderboardTop, 0);
    EXPECT_EQ(r.hasBeatenBeatItTime, 0);
    // Success and target are still in place here, so being online is what clears the flag.
    Hud().online = true;
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.hasSetPersonalBest, 0) << "never online";
    // Back offline, so that the 0 below comes from the missed target and not from the online rule.
    Hud().online = false;
    Hud().withinTarget[0] = false;
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.hasSetValidTime, 0);
    EXPECT_EQ(r.hasSetPersonalBest, 0);
    // The target is met again, which leaves the success flag as the one cause of the 0s below.
    Hud().withinTarget[0] = true;
    Hud().times[0].successful = 0;
    r.Refresh(module.get(), 0);
    EXPECT_EQ(r.isSuccessful, 0);
    EXPECT_EQ(r.hasSetValidTime, 0);
}

TEST_F(CompetitorInfoTest, RelativeDistanceNeedsBothDistances)
{
    Place(0, false, kCompetitorLocalPlayer);
    Place(6, false);
    CompetitorInfoVM r;
    // The record is set by hand, without Refresh, since GetRelativeDistance needs only the module
    // and the index.
    r.module = module.get();
    r.competitorIndex = 6;
    module->raceTracker.distanceToTarget[6] = 400.0f;
    EXPECT_EQ(r.GetRelativeDistance(), 0.0f) << "the local distance is unknown";
    module->raceTracker.distanceToTarget[0] = 150.0f;
    // 400 - 150: the competitor has 250 further to go than the local player.
    EXPECT_EQ(r.GetRelativeDistance(), 250.0f);
    module->raceTracker.distanceToTarget[6] = GameMode::kNoDistance;
    EXPECT_EQ(r.GetRelativeDistance(), 0.0f);
}

// The table holds the properties in registration order, so a change to RegisterBindingType has to
// be matched here.
TEST_F(CompetitorInfoTest, TheBoundPropertiesInTheirOrder)
{
    const struct
    {
        const char* name;
        const char* description;
    } rows[] = {
        {"IsCop", "Returns true if player is a cop"},
        {"ProfilePic", "Profile picture"},
        {"Bounty", "Event bounty"},
        {"Score", "Game mode score"},
        {"Damage", "Damage level (0-1)"},
        {"Energy", "Energy level (1-0)"},
        {"Name", "Competitor Name"},
        {"Rank", "Rank as a number"},
        {"FullRank", "Full rank as a name and number"},
        {"RankName", "Rank as a String"},
        {"Position", "Position"},
        {"PersonalBest", "Personal Best"},
        {"HasSetPersonalBest", "Has set a new Personal Best"},
        {"HasTakenLeaderboardTop", "Has taken top of the leaderboard"},
        {"HasBeatenBeatItTime", "Has beaten the beat it time"},
        {"TotalTime", "Total Time"},
        {"TimePenalties", "Time Penalties"},
        {"SplitTime", "Split Time"},
        {"IsLocalPlayer", "Is Local Player"},
        {"IsSuccessful", "Is The running challenge successful ( ie. didn't lose )"},
        {"HasSetValidTime", "Have we set a time that the Vantix Gentlemen care about?"},
        {"IsEliminated", "Has this player been eliminated (NOT the same as losing - see also IsSuccessful)"},
        {"HasSetFinalTime", "Has finished the race"},
        {"DidNotFinish", "Didn't cross the finishing line"},
        {"RoundsWon", "Rounds Won"},
        {"Medal", "Medal Rank"},
        {"MedalStringID", "Medal String ID"},
        {"MedalImage", "Medal Image"},
        {"TotalBounty", "Total Bounty"},
        {"IsCameraTarget", "Are we watching this competitor"},
        {"Road", "Road"},
        {"Transform", "Gets the competitors world position"},
        {"VehicleInfo", "Competitor's vehicle list entry"},
        {"ManufacturerInfo", "Competitor's vehicle manufacturer entry"},
        {"VehicleBounty", "Bounty required to unlock competitor's current vehicle"},
        {"Scoring", "Scoring View Model"},
        {"RelativeDistance", "Distance relative to the local player"},
        {"IsAboutToBeBustedOrWrecked", "Is the competitor busted or wrecked next hit?"},
        {"IsBustedOrWrecked", "Is the competitor busted or wrecked?"},
    };
    const DovBinding::BindingPropertyRecord* previous = nullptr;
    for (const auto& row : rows)
    {
        const DovBinding::BindingPropertyRecord* p = Property("CompetitorInfoVM", row.name);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_STREQ(p->description, row.description);
        // The records of the type are expected at ascending addresses, so each pointer must lie
        // above the one before.
        if (previous != nullptr)
        {
            EXPECT_GT(p, previous) << row.name;
        }
        previous = p;
    }
    // The loop would not notice a property that the table lacks; the total of 39, the number of
    // rows, does.
    EXPECT_EQ(module->bindingManager.FindType(StringCrc32("CompetitorInfoVM"))->propertyCount, 39u);
    EXPECT_EQ(Property("CompetitorInfoVM", "MedalStringID")->count, 4u);
    // The location is the offset of the pointer member name and not of nameText.
    EXPECT_EQ(Property("CompetitorInfoVM", "Name")->location, MemberOffset(&CompetitorInfoVM::name));
    // The getters' no-value answers as the UI reads them.
    CompetitorInfoVM r;
    // Starts as a non-null address so that the null written later can be told from an untouched
    // value.
    const void* out = &r;
    const DovBinding::BindingPropertyRecord* vehicle = Property("CompetitorInfoVM", "VehicleInfo");
    const DovBinding::BindingPropertyRecord* maker = Property("CompetitorInfoVM", "ManufacturerInfo");
    const DovBinding::BindingPropertyRecord* road = Property("CompetitorInfoVM", "Road");
    EXPECT_FALSE(module->bindingManager.CallGetter(&r, &out, vehicle->arity, vehicle->location, 1));
    EXPECT_FALSE(module->bindingManager.CallGetter(&r, &out, maker->arity, maker->location, 1));
    uint32_t id = 7;
    EXPECT_FALSE(module->bindingManager.CallGetter(&r, &id, road->arity, road->location, 1)) << "road -1";
    // A non-zero id passes the getter's first test; the lookup then finds nothing, so the call
    // succeeds and writes null.
    r.vehicleId = 99;
    EXPECT_TRUE(module->bindingManager.CallGetter(&r, &out, vehicle->arity, vehicle->location, 1));
    EXPECT_EQ(out, nullptr) << "an id the lists lack: an empty reference";
    const char* image = nullptr;
    const DovBinding::BindingPropertyRecord* medal = Property("CompetitorInfoVM", "MedalImage");
    r.isCop = 1;
    r.medal = 2;
    ASSERT_TRUE(module->bindingManager.CallGetter(&r, &image, medal->arity, medal->location, 1));
    EXPECT_STREQ(image, "commendation");
}

TEST(BountyReasons, OneReasonOfTheWholeScore)
{
    BountyReasonsVM b;
    b.Init();
    ASSERT_NE(b.GetBountyReason(0), nullptr);
    EXPECT_EQ(b.GetBountyReason(0)->category, 1);
    EXPECT_EQ(b.GetBountyReason(0)->amount, 0);
    // A valid leftover in entry 1, which Fill has to clear.
    b.entries[1] = {1, 4, 4};
    b.Fill(750);
    EXPECT_EQ(b.GetBountyReason(0)->amount, 750);
    EXPECT_EQ(b.GetBountyReason(0)->category, 1);
    EXPECT_EQ(b.GetBountyReason(1), nullptr) << "cleared by the fill";
    EXPECT_EQ(b.GetBountyReason(2), nullptr);
    // 3 and -1 lie just outside the list on either side.
    EXPECT_EQ(b.GetBountyReason(3), nullptr);
    EXPECT_EQ(b.GetBountyReason(-1), nullptr);
}

// "Name" and "FullRank" are wide-text references (value code 13): a reader gets the record's
// texts, also in a copy, which reads its own.
TEST_F(CompetitorInfoTest, TheBoundNameAndFullRankAreTheRecordsWideTexts)
{
    CompetitorInfoVM::RegisterBindingType(module->bindingManager);
    CompetitorInfoVM a;
    a.nameText.Assign(u"Robin");
    a.fullRankText.Assign(u"Robin 4");
    const CompetitorInfoVM b(a);
    // Each record is registered in turn under the same name, so the paths stay the same and the
    // object is taken out at the end of each pass.
    for (const CompetitorInfoVM* r : std::vector<const CompetitorInfoVM*>{&a, &b})
    {
        // The const_cast is needed because objects are registered by non-const pointer; this test
        // only reads through it.
        ASSERT_TRUE(module->bindingManager.RegisterObject("InfoUnderTest", CompetitorInfoVM::kType,
                                                          const_cast<CompetitorInfoVM*>(r), ""));
        for (const auto& [field, expected] : {std::pair<const char*, const char16_t*>{"InfoUnderTest.Name", u"Robin"},
                                              {"InfoUnderTest.FullRank", u"Robin 4"}})
        {
            DovBinding::BindingPath path;
            // Resolves object and field by name; the reader then yields the address of a
            // FixedWideString and not the characters.
            path.Parse(field, &module->bindingManager);
            const FixedWideString* text = nullptr;
            DovBinding::WideTextBindingReader reader(&path, &module->bindingManager);
            reader.Read(&text);
            ASSERT_NE(text, nullptr) << field;
            EXPECT_EQ(Text(text->GetText()), expected) << field;
        }
        module->bindingManager.UnregisterObject("InfoUnderTest");
    }
}

// A copy takes every field of the record (only the module stays): each is given a value of its
// own, none of them a default.
TEST_F(CompetitorInfoTest, ACopyTakesEveryField)
{
    // Only the pointer is copied: any address stands for the picture.
    alignas(16) static uint8_t pictureBytes[16];
    KoRaster* const picture = reinterpret_cast<KoRaster*>(pictureBytes);
    CompetitorInfoVM a;
    a.totalTime = 1001;
    a.personalBest = 1002;
    a.splitTime = 1003;
    a.timePenalties = 1004;
    // The flags run from 1 to 15, beyond their usual 0 and 1, so that two of them swapped in
    // CopyFrom would show. The array below lists them in the same order, for the loop to compare
    // with k + 1.
    a.isCop = 1;
    a.valid = 2;
    a.hasSetFinalTime = 3;
    a.didNotFinish = 4;
    a.racing = 5;
    a.isEliminated = 6;
    a.isSuccessful = 7;
    a.hasSetValidTime = 8;
    a.isLocalPlayer = 9;
    a.isCameraTarget = 10;
    a.hasSetPersonalBest = 11;
    a.hasTakenLeaderboardTop = 12;
    a.hasBeatenBeatItTime = 13;
    a.isBustedOrWrecked = 14;
    a.isAboutToBeBustedOrWrecked = 15;
    a.bounty = 16;
    a.score = 17;
    a.damage = 0.25f;
    a.energy = 0.75f;
    a.profilePic = picture;
    a.scoring = &module->scoringViewModels[3];
    a.rank = 18;
    a.position = 19;
    a.roundsWon = 20;
    a.medal = 21;
    // Reset keeps the road, but a copy takes it over.
    a.road = 22;
    a.rankName = 23;
    a.vehicleId = 24;
    a.competitorIndex = 5;
    a.nameText.Assign(u"Sam");
    a.fullRankText.Assign(u"Sam 7");
    CompetitorInfoVM b;
    b.CopyFrom(a);
    EXPECT_EQ(b.totalTime, 1001);
    EXPECT_EQ(b.personalBest, 1002);
    EXPECT_EQ(b.splitTime, 1003);
    EXPECT_EQ(b.timePenalties, 1004);
    const uint8_t flags[] = {b.isCop,           b.valid,          b.hasSetFinalTime,        b.didNotFinish,
                             b.racing,          b.isEliminated,   b.isSuccessful,           b.hasSetValidTime,
                             b.isLocalPlayer,   b.isCameraTarget, b.hasSetPersonalBest,     b.hasTakenLeaderboardTop,
                             b.hasBeatenBeatItTime, b.isBustedOrWrecked, b.isAboutToBeBustedOrWrecked};
    for (uint32_t k = 0; k < std::size(flags); ++k)
        EXPECT_EQ(flags[k], k + 1) << k;
    EXPECT_EQ(b.bounty, 16);
    EXPECT_EQ(b.score, 17);
    EXPECT_EQ(b.damage, 0.25f);
    EXPECT_EQ(b.energy, 0.75f);
    EXPECT_EQ(b.profilePic, picture);
    EXPECT_EQ(b.scoring, &module->scoringViewModels[3]);
    EXPECT_EQ(b.rank, 18);
    EXPECT_EQ(b.position, 19);
    EXPECT_EQ(b.roundsWon, 20);
    EXPECT_EQ(b.medal, 21);
    EXPECT_EQ(b.road, 22);
    EXPECT_EQ(b.rankName, 23u);
    EXPECT_EQ(b.vehicleId, 24u);
    EXPECT_EQ(b.competitorIndex, 5);
    EXPECT_EQ(Text(b.GetName()), u"Sam");
    EXPECT_EQ(Text(b.GetFullRank()), u"Sam 7");
}
} // namespace competitor_info_vm_test
