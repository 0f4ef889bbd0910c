/*
 * Drives the busting manager through a small simulated pursuit world and checks what each bust
 * leaves behind. A request goes into the one-pair pending list, then is registered as a frame
 * bust, deferred or dropped; a registered bust either sets timers or, when the viewed competitor
 * takes part, starts a sequence. The tests enter this path at different points: a request, a
 * network message, or a direct call that skips the request checks. The effects are read from the
 * manager's fields and from the wrecks, call log, sent messages, awards and event statistics. Log
 * and statistics accumulate, so tests clear them or expect running totals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/text/crc.h"
#include "core/memory/member_offset.h"
#include "gamelogic/managers/award_tracker.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/sequence_set_test_support.h"
#include "network/online_state_seam.h"

namespace busting_manager_test
{
using mode_test::Session;
using mode_test::Strings;
using pursuit_test::Fake;

// An award service that is switched on and keeps what it was given.
class RecordingAwards final : public AwardService
{
public:
    bool IsEnabled() const override { return true; }
    int32_t Query() const override { return 0; }
    // Awards are kept as bits of a 64-bit mask, so an award number must stay below 64 and granting
    // twice changes nothing. Award 4 sets bit 4, giving 16. The one is widened before the shift
    // because an int would limit it to the lower awards.
    void Grant(uint32_t award) override { granted |= uint64_t(1) << award; }
    bool IsGranted(uint32_t award) const override { return (granted >> award & 1u) != 0; }
    uint64_t granted = 0;
};

// The fixture adds the pursuit rules, an award service and the feedback sequences to the pursuit
// world. The base SetUp comes first because everything after it works on the module.
class BustingTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        pursuit().SetPursuitRulesEnabled(true);
        module->awards.SetService(&awardService);
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        sequence_test::SequenceSetData::DefineAll(*feedback);
    }
    // Takes things down in the reverse order. The feedback messages were built on the module, and
    // the award service is a member of this fixture, so both are detached while the module is
    // still there to be used.
    void TearDown() override
    {
        feedback.reset();
        module->awards.SetService(nullptr);
        PursuitWorldTest::TearDown();
    }
    RecordingAwards awardService;
    std::unique_ptr<FeedbackTestMessages> feedback;
    // The speech events played, in order.
    static std::vector<uint64_t> Speech()
    {
        // Filters the shared call log by manager name. The event id sits above the low 8 bits of
        // the logged argument, so the shift drops those bits before comparison. The log runs on
        // from earlier calls, which is why tests that use this clear it just before the bust they
        // look at.
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
            if (std::string(ManagerCallLog::GetEntry(i).manager) == "Speech")
                out.push_back(ManagerCallLog::GetEntry(i).argument >> 8);
        return out;
    }
};

TEST_F(BustingTest, InitClearsTheStateAndPublishesTheBustRoot)
{
    BustingManager& b = busting();
    EXPECT_EQ(b.lastBustSpeeder, -1);
    EXPECT_EQ(b.lastBustCop, -1);
    EXPECT_EQ(b.sequenceState, 0u);
    EXPECT_EQ(b.returnTrigger, StringCrc32("Return Control To User"));
    // Each bound transform must start as identity; the diagonal is checked along with two of the
    // elements that must be zero.
    for (const KoMathVPU::Matrix44& m : b.transforms)
    {
        EXPECT_EQ(m.rows[0].x, 1.0f);
        EXPECT_EQ(m.rows[1].y, 1.0f);
        EXPECT_EQ(m.rows[2].z, 1.0f);
        EXPECT_EQ(m.rows[3].w, 1.0f);
        EXPECT_EQ(m.rows[3].x, 0.0f);
        EXPECT_EQ(m.rows[0].y, 0.0f);
    }
    const DovBinding::BindingObjectRecord* root = module->bindingManager.FindObject(StringCrc32("Bust"));
    ASSERT_NE(root, nullptr);
    // The bound object is the manager itself, so the property locations checked below are byte
    // offsets into it.
    EXPECT_EQ(root->object, &b);
    EXPECT_STREQ(root->description, "Data about the current busting state");
    EXPECT_STREQ(root->type->description, "Manager that handles busts");
    // A null description or a location of ~0u means that part of the row is not compared. The two
    // transform rows compute their offset from the position in the transform array: 11 is the
    // aggressor, 2 the speeder's movement, so reordering the enum or the array breaks them.
    const struct
    {
        const char* name;
        const char* description;
        uint32_t location;
    } members[] = {
        {"LastBustSpeeder", "Last Bust Victim", ~0u},
        {"LastBustCop", "Last Bust Aggressor", ~0u},
        {"LastPursuitTime", "Duration of the last pursuit", ~0u},
        {"BustedRacerStopped", "Has busted Victim stopped moving during bust sequence",
         uint32_t(MemberOffset(&BustingManager::bustedRacerStopped))},
        {"VictimHitCameraPlane", "Has victim hit camera plane (for static camera)",
         uint32_t(MemberOffset(&BustingManager::victimHitCameraPlane))},
        {"VictimImpactShake", "Impact shake factor of victim", uint32_t(MemberOffset(&BustingManager::victimImpactShake))},
        {"LastBustDescription", "String ID of the description of the last bust",
         uint32_t(MemberOffset(&BustingManager::lastBustDescription))},
        {"LastBustVerb", "Verb describing the last bust", uint32_t(MemberOffset(&BustingManager::lastBustVerb))},
        {"TransformAggressor", nullptr, uint32_t(MemberOffset(&BustingManager::transforms) + 11 * sizeof(KoMathVPU::Matrix44))},
        {"TransformSpeederMovement", nullptr,
         uint32_t(MemberOffset(&BustingManager::transforms) + 2 * sizeof(KoMathVPU::Matrix44))},
    };
    for (const auto& m : members)
    {
        const DovBinding::BindingPropertyRecord* p =
            DovBinding::BindingManager::FindProperty(root->type, StringCrc32(m.name));
        ASSERT_NE(p, nullptr) << m.name;
        if (m.description != nullptr)
        {
            EXPECT_STREQ(p->description, m.description);
        }
        if (m.location != ~0u)
        {
            EXPECT_EQ(p->location, m.location) << m.name;
        }
    }
}

TEST_F(BustingTest, OneRequestAFrameAndNoneFromARemoteAggressor)
{
    SetSession(Session::kHost);
    Cop(1);
    Cop(2, kCompetitorRemotePlayer, 2);
    Racer(5);
    Racer(6);
    BustingManager& b = busting();
    // RequestBust takes the aggressor first, while a BustPair stores the victim first. Aggressor 1
    // and victim 5 therefore appear as {5, 1} further down.
    b.RequestBust(2, 5);
    EXPECT_EQ(b.pendingRequest.count, 0u) << "the remote aggressor's machine decides";
    b.RequestBust(1, 5);
    b.RequestBust(1, 6);
    ASSERT_EQ(b.pendingRequest.count, 1u);
    EXPECT_EQ(b.pendingRequest.pairs[0], (BustPair{5, 1})) << "victim first; the second request is ignored";
    // One update takes the pair out of the pending list and registers it, so it shows up among the
    // frame's busts and the pending slot is free again.
    b.Update();
    ASSERT_EQ(b.frameBusts.count, 1u);
    EXPECT_EQ(b.frameBusts.pairs[0], (BustPair{5, 1}));
    EXPECT_EQ(b.pendingRequest.count, 0u);
}

TEST_F(BustingTest, AnUnwatchedAIBustTimesBothAndStartsNoSequence)
{
    // The local racer is the viewed competitor and takes no part in the bust between 3 and 4. That
    // selects the branch with timers instead of a sequence.
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(3);
    Racer(4);
    PlaceCar(3, 0, 0, 0);
    PlaceCar(4, 5, 0, 0);
    BustingManager& b = busting();
    ManagerCallLog::Clear();
    b.RequestBust(3, 4);
    b.Update();
    EXPECT_EQ(b.sequenceState, 0u);
    EXPECT_EQ(b.sequencePair.count, 0u);
    // The timer starts at 5000000 microseconds and loses one frame of 16666, a sixtieth of a
    // second cut to whole microseconds, leaving 4983334.
    EXPECT_EQ(b.bustTimers[3], 5000000 - 16666) << "set, then counted down in the same update";
    EXPECT_EQ(b.bustTimers[4], 5000000 - 16666);
    EXPECT_TRUE(b.IsBustSequenceInProgress(3));
    EXPECT_TRUE(state.IsCompetitorBeingBusted(4));
    EXPECT_FALSE(b.IsBustSequenceInProgress(0));
    ASSERT_EQ(Fake().wrecks.size(), 1u) << "command 21 wrecks the victim's car";
    EXPECT_EQ(Fake().wrecks[0], (std::pair<int32_t, int32_t>{4, 3}));
    EXPECT_TRUE(Speech().empty()) << "no local cop";
    EXPECT_EQ(b.lastBustSpeeder, -1) << "the last bust is the sequences'";
    // The timers fall by the simulated time, below zero too.
    clock().step = 1.0f;
    for (int32_t i = 0; i < 5; ++i)
        b.UpdateBustTimers();
    EXPECT_EQ(b.bustTimers[3], -16666) << "not clamped";
    EXPECT_FALSE(b.IsBustSequenceInProgress(3));
    clock().running = 0;
    b.bustTimers[4] = 10;
    b.UpdateBustTimers();
    EXPECT_EQ(b.bustTimers[4], 10) << "only while the clock runs";
    // The frame busts stay readable until the next frame begins.
    EXPECT_EQ(b.frameBusts.count, 1u);
    // The frame's busts are emptied by the start of a mode frame, not by the manager's update, so
    // readers later in the frame still see them.
    modes().BeginFrame();
    EXPECT_EQ(b.frameBusts.count, 0u);
}

TEST_F(BustingTest, PendingPairsAreDeferredOrDropped)
{
    Cop(1);
    Cop(2);
    Racer(5);
    Racer(6);
    Racer(7);
    BustingManager& b = busting();
    // Each row prepares one obstacle to the same request, cop 1 on racer 5. A pair that can no
    // longer be valid is dropped, and a pair whose participants are only busy waits in the
    // deferred list, with the exceptions shown in the last three rows.
    const struct
    {
        const char* name;
        std::function<void(BustingManager&)> prepare;
        bool registered;
        uint32_t deferred;
    } cases[] = {
        {"free", [](BustingManager&) {}, true, 0},
        {"rules off", [this](BustingManager&) { pursuit().SetPursuitRulesEnabled(false); }, false, 0},
        {"victim eliminated", [this](BustingManager&) { status().SetEliminated(5, true); }, false, 0},
        {"aggressor gone", [this](BustingManager&) { module->competitors.records[1].active = 0; },
         false, 0},
        {"aggressor timed", [](BustingManager& m) { m.bustTimers[1] = 1; }, false, 1},
        {"victim in the sequence",
         [](BustingManager& m)
         {
             // Both the state and the pair are needed, since a competitor counts as in the
             // sequence only when the state is not idle and the list is not empty. Racer 5 is held
             // here by cop 2's bust, so cop 1's request must wait.
             m.sequenceState = BustingManager::kPlaying;
             m.sequencePair.Append({5, 2});
         },
         false, 1},
        {"busy and already queued",
         [](BustingManager& m)
         {
             // The same pair is already waiting, so the count stays at 1 instead of rising to 2.
             m.bustTimers[5] = 1;
             m.deferred.Append({5, 1});
         },
         false, 1},
        {"busy victim was the last one busted",
         [](BustingManager& m)
         {
             // A busy victim that is also the last one busted is dropped, not deferred; otherwise
             // a repeated report of the same bust would bust it again once it was free.
             m.bustTimers[5] = 1;
             m.lastBustSpeeder = 5;
         },
         false, 0},
        {"queue full",
         [](BustingManager& m)
         {
             // Fills all six places with pairs that differ from {5, 1}, so the duplicate rule does
             // not apply. The count staying at 6 shows that a seventh pair is dropped.
             m.bustTimers[1] = 1;
             for (int32_t i = 0; i < 6; ++i)
                 m.deferred.Append({7, 10 + i});
         },
         false, 6},
    };
    for (const auto& c : cases)
    {
        // Init resets the manager between rows, but the pursuit rules, the elimination and the
        // active flag live outside it and have to be put back by hand, or one row's obstacle would
        // leak into the next.
        b.Init(module.get());
        pursuit().SetPursuitRulesEnabled(true);
        status().SetEliminated(5, false);
        module->competitors.records[1].active = 1;
        c.prepare(b);
        b.RequestBust(1, 5);
        b.ProcessBustRequests();
        EXPECT_EQ(b.frameBusts.count, c.registered ? 1u : 0u) << c.name;
        EXPECT_EQ(b.deferred.count, c.deferred) << c.name;
        EXPECT_EQ(b.pendingRequest.count, 0u) << c.name;
        // With the full queue the first pair is one of the fillers, so the content is compared
        // only where a single pair is expected.
        if (c.deferred == 1)
        {
            EXPECT_EQ(b.deferred.pairs[0], (BustPair{5, 1})) << c.name;
        }
    }
}

TEST_F(BustingTest, ADeferredPairMovesUpOnceBothAreFree)
{
    Cop(1);
    Racer(5);
    Racer(6);
    BustingManager& b = busting();
    // Longer than one frame of 16666, yet still running after three calls below: processing
    // requests does not count timers down, only the timer update does.
    b.bustTimers[1] = 20000;
    b.RequestBust(1, 5);
    b.ProcessBustRequests();
    b.RequestBust(1, 6);
    b.ProcessBustRequests();
    ASSERT_EQ(b.deferred.count, 2u);
    // Nothing is pending in this call, so only the deferred list could supply a bust. Its first
    // pair is held back by cop 1's timer.
    b.ProcessBustRequests();
    EXPECT_EQ(b.deferred.count, 2u) << "the first pair's aggressor is still busy";
    EXPECT_EQ(b.frameBusts.count, 0u);
    b.bustTimers[1] = 0;
    b.ProcessBustRequests();
    // The oldest pair leaves first and is registered in the same call that moved it up, while {6,
    // 1} becomes the new head of the queue.
    ASSERT_EQ(b.frameBusts.count, 1u);
    EXPECT_EQ(b.frameBusts.pairs[0], (BustPair{5, 1}));
    ASSERT_EQ(b.deferred.count, 1u) << "one a frame";
    EXPECT_EQ(b.deferred.pairs[0], (BustPair{6, 1}));
    b.ProcessBustRequests();
    EXPECT_EQ(b.deferred.count, 1u) << "the cop is busy again with its new bust";
    EXPECT_EQ(b.frameBusts.count, 1u);
}

TEST_F(BustingTest, TheLocalCopsBustPlaysTheSequenceAndTellsEveryone)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3, kCompetitorRemotePlayer, 3);
    PlaceCar(0, 0, 0, 0);
    // The position (7, 1, 2) and the 90 degree heading are chosen to be recognisable in the bust
    // transforms: the row of x 7 and a forward axis along +x are checked below.
    PlaceCar(3, 7, 1, 2, 90.0f);
    BustingManager& b = busting();
    sequence_test::SequenceSetData set;
    set.InstallInto(b);
    pursuit().currentBounty = 4500;
    // Messages and log entries left by the setup would otherwise be counted with those of the
    // bust.
    ClearSent();
    ManagerCallLog::Clear();
    b.RequestBust(0, 3);
    b.Update();
    EXPECT_EQ(b.sequenceState, BustingManager::kPlaying) << "started, and state 1 ran in the same update";
    EXPECT_EQ(b.lastBustSpeeder, 3);
    EXPECT_EQ(b.lastBustCop, 0);
    EXPECT_EQ(b.lastBustDescription, 590932u) << "viewed aggressor, cop on racer";
    EXPECT_EQ(b.lastBustVerb, 590980u);
    EXPECT_EQ(b.bustTimers[0], 0) << "no timers for a watched bust";
    EXPECT_TRUE(b.IsBustSequenceInProgress(3));
    EXPECT_TRUE(Fake().wrecks.empty()) << "the remote victim's car is its machine's";
    EXPECT_EQ(Speech(), (std::vector<uint64_t>{695896})) << "a remote victim says nothing";
    EXPECT_EQ(awardService.granted, uint64_t(1) << 4);
    // Taking the pending awards also empties them, which lets the later check tell a repeated
    // award from this one.
    EXPECT_EQ(module->awards.TakePending(), uint64_t(1) << 4);
    auto busted = SentOf<VictimBustedMessage>(GameLogicNetwork::kVictimBusted);
    ASSERT_EQ(busted.size(), 1u);
    EXPECT_EQ(busted[0]->recipientMask, 0xFF);
    EXPECT_EQ(busted[0]->entity, 3u);
    EXPECT_EQ(module->saveGameOnline.report.stats.busts, 1) << "the event's record counts the bust";
    EXPECT_EQ(module->saveGameOnline.report.stats.wrecks, 0);
    EXPECT_EQ(b.transforms[BustingManager::kTransformRacerRoad].rows[3].x, 7.0f);
    EXPECT_FLOAT_EQ(b.transforms[BustingManager::kTransformSpeederMovement].rows[2].x, 1.0f);
    const UIMessageSequenceInstance& main = sequence_slots_test::Slot(*module, 0);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 6001u) << "an onlooker's view of a cop stopping a standing racer";
    EXPECT_EQ(main.handle, 1);
    EXPECT_EQ(main.runWithTime, 1u);
    ASSERT_EQ(main.parameterCount, 2u);
    EXPECT_EQ(main.parameters[0].nameHash, StringCrc32("racer"));
    EXPECT_EQ(main.parameters[1].nameHash, StringCrc32("bounty"));
    EXPECT_EQ(std::u16string(main.parameters[1].text.GetText()), u"I13:4,500") << "the pursuit's bounty, as a whole number";
    EXPECT_EQ(main.context.signedValue, 3) << "the victim is the subject";
    // Slots 0 and 3, the two participants of this bust, are expected as zero; the other six have
    // all bits set.
    const uint32_t mask[8] = {0, ~0u, ~0u, 0, ~0u, ~0u, ~0u, ~0u};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(main.context.slots[i], mask[i]) << i;
    // Placed where the bust began, facing along its transform.
    const KoMathVPU::Matrix44& at = b.transforms[BustingManager::kTransform];
    EXPECT_EQ(main.context.flag, 0u) << "placed, not on the local car";
    // Each comparison covers 16 bytes, one row of four floats, bit for bit: row 3 is the position
    // and row 2 the facing direction.
    EXPECT_EQ(std::memcmp(main.context.first, &at.rows[3], 16), 0);
    EXPECT_EQ(std::memcmp(main.context.second, &at.rows[2], 16), 0);

    // A second bust of the viewed competitor while this plays starts no second sequence.
    Racer(5);
    // Registers directly, past the pending list and its busy checks, so that the manager meets a
    // second watched bust while its one-pair sequence list is occupied.
    b.RegisterBust(0, 5);
    EXPECT_EQ(b.sequencePair.count, 1u);
    EXPECT_EQ(b.lastBustSpeeder, 3);
    EXPECT_EQ(awardService.granted, uint64_t(1) << 4);
    EXPECT_EQ(module->awards.TakePending(), 0u) << "the award once";

    // While the sequence runs the state holds; when it runs out one layout override goes.
    module->layoutSets.PushLayoutSetOverride(11);
    // Two overrides are pushed so that the end of the sequence can be seen to remove exactly one:
    // 12 goes and 11 becomes active again.
    module->layoutSets.PushLayoutSetOverride(12);
    b.UpdateBustSequence();
    EXPECT_EQ(b.sequenceState, BustingManager::kPlaying);
    // The sequence's steps run out at the sequences' update.
    sequence_slots_test::UpdateSequences(*module);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 0u);
    b.UpdateBustSequence();
    EXPECT_EQ(b.sequenceState, 0u);
    EXPECT_EQ(b.sequencePair.count, 0u);
    EXPECT_EQ(module->layoutSets.overrideCount, 1u);
    EXPECT_EQ(module->layoutSets.GetActiveLayoutSet(), 11u);
    EXPECT_EQ(b.lastBustSpeeder, 3) << "kept";
    EXPECT_EQ(b.cameraPlaneDistance, 999.0f);
    EXPECT_FALSE(b.IsBustSequenceInProgress(3));
}

TEST_F(BustingTest, TheBustTextsFollowWhoIsWatched)
{
    // With the viewed competitor as aggressor the texts follow the sides of the pair, and
    // viewedCop is not read. Otherwise the viewer's own side matters too: the same racer on racer
    // bust gives 590936 and 590982 to a viewing cop, but 590937 and 590981 to a viewing racer.
    const struct
    {
        bool victimCop, aggressorCop, viewedIsAggressor, viewedCop;
        uint32_t description, verb;
    } cases[] = {
        {true, false, true, false, 590933, 590982},  {false, true, true, true, 590932, 590980},
        {false, false, true, false, 590934, 590981}, {false, false, false, true, 590936, 590982},
        {false, true, false, false, 590935, 590980}, {false, false, false, false, 590937, 590981},
    };
    for (const auto& c : cases)
    {
        module->competitors.records[1] = Competitor();
        module->competitors.records[2] = Competitor();
        busting().Init(module.get());
        AddCompetitor(1, kCompetitorAI, c.victimCop, -1, -1);
        AddCompetitor(2, kCompetitorAI, c.aggressorCop, -1, -1);
        if (c.viewedIsAggressor)
            module->competitors.localIndex = 2;
        else
        {
            AddCompetitor(4, kCompetitorLocalPlayer, c.viewedCop, 0, -1);
            module->competitors.localIndex = 4;
        }
        // StartBustSequence takes the victim first, the reverse of RequestBust: 1 is the victim
        // here and 2 the aggressor.
        busting().StartBustSequence(1, 2);
        EXPECT_EQ(busting().lastBustDescription, c.description) << c.description;
        EXPECT_EQ(busting().lastBustVerb, c.verb) << c.description;
        // Slots 1 and 2 are blanked at the top of the loop; slot 4 is blanked here so that no
        // local player carries over into a later row.
        module->competitors.records[4] = Competitor();
    }
}

TEST_F(BustingTest, BustSpeechAcrossSides)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2);
    Cop(4);
    ManagerCallLog::Clear();
    busting().StartBustSequence(0, 2);
    // Init between the starts returns the manager to idle, so each bust begins without the
    // previous pair still in sequence.
    busting().Init(module.get());
    busting().StartBustSequence(2, 0);
    busting().Init(module.get());
    busting().StartBustSequence(2, 4);
    EXPECT_EQ(Speech(), (std::vector<uint64_t>{744200, 744127})) << "local racer busted, AI cop taken down, same side";
    EXPECT_EQ(module->saveGameOnline.report.stats.busts, 1) << "only the bust the local player made counts";
    // The local racer was taken down by cop 2, yet no wreck is counted; the next test shows that a
    // local cop in the same position does get one.
    EXPECT_EQ(module->saveGameOnline.report.stats.wrecks, 0);
}

TEST_F(BustingTest, TheLocalCopTakenDownIsAWreckOfTheEventsRecord)
{
    Cop(1, kCompetitorLocalPlayer, 0);
    Racer(3);
    Cop(5);
    // A reference to the live record, which Init of the busting manager leaves alone. The expected
    // numbers are therefore running totals over the four busts.
    const VantixStats& record = module->saveGameOnline.report.stats;
    busting().StartBustSequence(1, 3);
    EXPECT_EQ(record.wrecks, 1) << "the racer took the local cop down";
    EXPECT_EQ(record.busts, 0);
    busting().Init(module.get());
    busting().StartBustSequence(3, 1);
    EXPECT_EQ(record.busts, 1) << "the local cop busted the racer";
    EXPECT_EQ(record.wrecks, 1);
    busting().Init(module.get());
    busting().StartBustSequence(1, 5);
    EXPECT_EQ(record.wrecks, 2) << "a wreck whoever caused it";
    EXPECT_EQ(record.busts, 1) << "no bust between two cops";
    busting().Init(module.get());
    busting().StartBustSequence(5, 3);
    EXPECT_EQ(record.wrecks, 2) << "another cop's wreck is not the local player's";
    EXPECT_EQ(record.busts, 1);
}

TEST_F(BustingTest, AnOnlineBustAndEscapeOfAFriendAreCreditedToThatFriend)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3, kCompetitorRemotePlayer, 6);
    Racer(5, kCompetitorRemotePlayer, 2);
    // Game player 6 plays as a friend, game player 2 as a stranger.
    GamePlayer friendly{0x0000012345678901ull, "Kerbside", 4, true};
    GamePlayer stranger{0x00000ABCDEF00002ull, "Nobody", 5, true};
    // AddPlayer takes no index; the hook's answer decides the slot, so it is switched to 6 and
    // then 2 before each call and removed afterwards. Those numbers match the player numbers given
    // to competitors 3 and 5 above.
    network->GetPlayerSlots().localPlayerIndex = [] { return 6; };
    network->GetPlayerSlots().AddPlayer(&friendly);
    network->GetPlayerSlots().localPlayerIndex = [] { return 2; };
    network->GetPlayerSlots().AddPlayer(&stranger);
    network->GetPlayerSlots().localPlayerIndex = nullptr;
    SeamFriendList seam(*network);
    seam.Add(0x0000012345678901ull, "Kerbside");
    VantixStats& stats = module->saveGameOnline.report.stats;
    stats.online = 1;

    busting().StartBustSequence(3, 0);
    busting().Init(module.get());
    busting().StartBustSequence(5, 0);
    // Both busts reach the event total, whoever the victim is; the friend list only adds an entry
    // for the player whose id it knows.
    EXPECT_EQ(stats.busts, 2);
    ASSERT_EQ(stats.friendCount, 1u) << "only the friend has an entry";
    EXPECT_EQ(stats.friends[0].friendId, 0x0000012345678901ull);
    EXPECT_EQ(stats.friends[0].busts, 1);
    EXPECT_EQ(stats.friends[0].escapes, 0);

    // The friend gets away from the local cop's pursuit.
    PlaceCar(0, 0, 0, 0);
    PlaceCar(3, 0, 0, 5);
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 3, 50.0f, false));
    pursuit().EndPursuitPair(0, 3, kPursuitEscaped, false);
    EXPECT_EQ(stats.escapes, 1);
    EXPECT_EQ(stats.friends[0].escapes, 1);

    // Offline nothing is credited to a friend.
    SetSession(Session::kOffline);
    busting().Init(module.get());
    busting().StartBustSequence(3, 0);
    EXPECT_EQ(stats.busts, 3);
    EXPECT_EQ(stats.friends[0].busts, 1);
    // The slots were filled from objects local to this test, so they are emptied before those go
    // out of scope.
    network->GetPlayerSlots().Clear();
}

TEST_F(BustingTest, TheBustMessagesNameTheirCompetitorsByPlayer)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(3, kCompetitorRemotePlayer, 3);
    Cop(5, kCompetitorRemotePlayer, 5);
    // 15: the sending victim asks the named aggressor's machine (this one) for the bust.
    VictimRequestingBustMessage request;
    // The message's entity is a player, not a competitor. In this message it names the aggressor
    // and the sender is the victim, so sender 3 with entity 0 gives {3, 0}.
    request.entity = 0;
    EXPECT_EQ(Deliver(request, 3).handled, 1);
    ASSERT_EQ(busting().pendingRequest.count, 1u);
    EXPECT_EQ(busting().pendingRequest.pairs[0], (BustPair{3, 0}));
    // No update runs here to drain the single pending slot, so it is emptied by hand; a full slot
    // would hide whether the next message was refused for its player.
    busting().pendingRequest.count = 0;
    request.entity = 7;
    Deliver(request, 3);
    EXPECT_EQ(busting().pendingRequest.count, 0u) << "a player without a competitor";
    // 16: the sender's competitor busted the named victim.
    VictimBustedMessage busted;
    // The roles are reversed from the message before: the entity is the victim and the sender the
    // aggressor. Its aggressor is remote, which RequestBust would refuse, but here the aggressor's
    // own machine has already decided.
    busted.entity = 3;
    EXPECT_EQ(Deliver(busted, 5).handled, 1);
    ASSERT_EQ(busting().pendingRequest.count, 1u);
    EXPECT_EQ(busting().pendingRequest.pairs[0], (BustPair{3, 5})) << "a remote aggressor's bust told by its machine";
    busted.entity = 0;
    Deliver(busted, 5);
    EXPECT_EQ(busting().pendingRequest.pairs[0], (BustPair{3, 5})) << "the slot is taken";
}

TEST_F(BustingTest, KillerBlowsWreckByTheSidesFlagsExceptForTheLocalCompetitor)
{
    BustingManager& b = busting();
    EXPECT_TRUE(b.CanKillerBlowWreck(true, false, false, true));
    EXPECT_TRUE(b.CanKillerBlowWreck(false, true, true, true));
    EXPECT_FALSE(b.CanKillerBlowWreck(false, true, false, true));
    // Each row pairs two sides with the one flag that should allow them, in the order cop on cop,
    // racer on cop, cop on racer, racer on racer.
    const struct
    {
        bool firstCop, secondCop;
        bool flags[4];
    } cases[] = {{true, true, {true, false, false, false}},
                 {false, true, {false, true, false, false}},
                 {true, false, {false, false, true, false}},
                 {false, false, {false, false, false, true}}};
    for (const auto& c : cases)
    {
        b.SetKillerBlowFlags(c.flags[0], c.flags[1], c.flags[2], c.flags[3]);
        // Asks all four side pairs under each flag, 16 questions in total. The addresses compare
        // equal only for the row whose flag is set, so a swapped flag fails in two places.
        for (const auto& other : cases)
            EXPECT_EQ(b.CanKillerBlowWreck(false, other.firstCop, false, other.secondCop), &other == &c)
                << c.firstCop << c.secondCop << " asked " << other.firstCop << other.secondCop;
    }
    // Through the damage rule's question: the attacker's car strikes the victim's.
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1);
    Racer(2);
    b.SetKillerBlowFlags(false, false, true, false);
    bool mayWreck = false;
    pursuit().SetPursuitRulesEnabled(false);
    EXPECT_FALSE(state.DecideMayWreck(2, 1, &mayWreck)) << "outside the pursuit rules the mode leaves it";
    pursuit().SetPursuitRulesEnabled(true);
    // DecideMayWreck takes the victim first and the attacker second, while the flags are read as
    // attacker on victim. The return value says whether the rule decided at all; the answer itself
    // is in mayWreck.
    ASSERT_TRUE(state.DecideMayWreck(2, 1, &mayWreck));
    EXPECT_TRUE(mayWreck) << "cop 1 on racer 2";
    ASSERT_TRUE(state.DecideMayWreck(1, 2, &mayWreck));
    EXPECT_FALSE(mayWreck) << "racer on cop is off";
    ASSERT_TRUE(state.DecideMayWreck(0, 2, &mayWreck));
    EXPECT_TRUE(mayWreck) << "the local competitor can always be wrecked";
    ASSERT_TRUE(state.DecideMayWreck(1, -1, &mayWreck));
    EXPECT_FALSE(mayWreck) << "no attacking car";
    // The pair query itself holds outside the pursuit rules too: the first car strikes.
    pursuit().SetPursuitRulesEnabled(false);
    // Here the striking car comes first. A pair with local competitor 0 holds even against -1, no
    // car, while -1 or the unused slot 5 without the local competitor does not.
    const struct
    {
        int32_t first, second;
        bool relevant;
    } pairs[] = {{1, 2, true}, {2, 1, false}, {2, 0, true}, {0, -1, true}, {-1, 0, true},
                 {1, -1, false}, {-1, 2, false}, {5, 2, false}};
    for (const auto& p : pairs)
        EXPECT_EQ(state.IsCarPairRelevant(p.first, p.second), p.relevant) << p.first << " on " << p.second;
    b.SetKillerBlowFlags(false, false, false, true);
    // The same racer on both sides is enough, as only the sides and the local competitor count.
    EXPECT_TRUE(state.IsCarPairRelevant(2, 2)) << "racer on racer now";
    EXPECT_FALSE(state.IsCarPairRelevant(1, 2));
}
// A second Init leaves no competitor in a bust: every bust timer and hard stop is cleared, the
// first slot's and the last's as well.
TEST_F(BustingTest, ASecondInitClearsEveryBustTimerAndHardStop)
{
    BustingManager& b = busting();
    for (int32_t c = 0; c < 8; ++c)
    {
        // Every slot gets a non-zero value of its own, so a clearing loop that stops short or
        // starts late is caught at the slot it missed.
        b.bustTimers[c] = 4000000 + c;
        b.hardStops[c].inProgress = 1;
        b.hardStops[c].timer = 2.5f;
    }
    // Confirms that the timers really count as a bust before Init; without it the checks below
    // could pass on a manager that never reported one.
    ASSERT_TRUE(b.IsBustSequenceInProgress(0));
    b.Init(module.get());
    for (int32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(b.bustTimers[c], 0) << "competitor " << c;
        EXPECT_FALSE(b.IsBustSequenceInProgress(c)) << "competitor " << c;
        EXPECT_EQ(b.hardStops[c].inProgress, 0) << "competitor " << c;
        EXPECT_EQ(b.hardStops[c].timer, 0.0f) << "competitor " << c;
    }
}

} // namespace busting_manager_test
