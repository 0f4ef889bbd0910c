/*
 * Checks the reporter's visibility probes from both ends: tests read the segment requests it
 * writes into a query buffer, and write answers with matching tags into a scene output that
 * ProcessVisibilityResults consumes. The fixture owns both buffers and links them into the Hud()
 * test world, so an answer exists only where a test writes one. Further tests use the stored sight
 * flags for gamer tags and damage bars, and step the new-cop and jammed-strip introductions
 * through their state numbers. Order matters there: an update posts the request and moves to state
 * 2, a clear answer moves on to 3, and the next update starts the sequence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"
#include "player/player_test_support.h"

namespace visibility_probes_test
{
using hud_test::Hud;
using KoMathVPU::Vector4;

class ProbesTest : public hud_test::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        // The members are constructed before SetUp runs, so both pointers are valid here, and
        // gtest builds a new fixture per test, so no request or answer carries over into the next
        // one.
        Hud().queries = queries.get();
        Hud().results = output.get();
    }
    PursuitReporter& r() { return challengeMode().reporter; }
    // Enters competitor c in the reporter's player list with its own index as the key. The
    // gamer-tag and damage-bar tests call this besides Place for the competitors they judge.
    void Listed(int32_t c, bool cop)
    {
        CompetitorInfoVM info;
        info.competitorIndex = c;
        info.valid = 1;
        info.isCop = cop ? 1 : 0;
        r().playerList.Append(c, info);
    }
    // A ray answer with hits whose flag words are given.
    void AnswerRay(uint32_t tag, std::initializer_list<uint32_t> words)
    {
        // Room for four hits, so words must hold no more than four entries.
        VX::Scene::ResultContact contacts[4] = {};
        uint32_t n = 0;
        for (uint32_t w : words)
            contacts[n++].word = w;
        // An empty list still writes a record, with a count of 0. That means a ray that hit
        // nothing, which is different from no answer at all.
        output->WriteContacts(tag, contacts, n);
    }
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
};

// A tag packs the owner 5 in bits 16 to 23, the purpose in bits 8 to 15 and the subject in bits 0
// to 7. The purposes met in these tests are 1 for a new cop, 2 for a weapon introduction, 3 for a
// weapon hit, 4 for the jammed strip and 5 for a competitor's line of sight. A subject of 0x1FF is
// cut to 0xFF, so it cannot spill into the purpose.
TEST_F(ProbesTest, TagsCarryTheOwnerThePurposeAndTheSubject)
{
    EXPECT_EQ(PursuitReporter::ProbeTag(5, 3), 0x050503u);
    EXPECT_EQ(PursuitReporter::ProbeTag(1, 7), 0x050107u);
    EXPECT_EQ(PursuitReporter::ProbeTag(2, 0x1FF), 0x0502FFu) << "eight bits of subject";
    Hud().camera = {1.0f, 2.0f, 3.0f, 1.0f};
    ASSERT_TRUE(r().PostVisibilityProbe(0x00AA0104u, {10.0f, 20.0f, 30.0f, 1.0f}));
    ASSERT_EQ(queries->segmentBlocked.count, 1u);
    const VX::Scene::SegmentRequest& q = queries->segmentBlocked[0];
    EXPECT_EQ(q.tag, 0x050104u) << "bits 16..23 become 5";
    // Both ends are raised by 0.25 in y: the camera's 2 becomes 2.25 and the target's 20 becomes
    // 20.25, while x stays as given.
    EXPECT_EQ(q.start.y, 2.25f);
    EXPECT_EQ(q.end.x, 10.0f);
    EXPECT_EQ(q.end.y, 20.25f);
    EXPECT_EQ(q.filter, 0xFFu);
    EXPECT_EQ(q.ignoredObject, 0xFFFF);
    EXPECT_EQ(q.mode, 0u);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "the busy bit is cleared after the write";
    // With no query buffer linked, posting reports failure instead of writing.
    Hud().queries = nullptr;
    EXPECT_FALSE(r().PostVisibilityProbe(1, {}));
}

// A hit counts as see-through when its word has bit 0x08 set: 0x08 and 0x0F have it, 0x07 does
// not. A single hit without it closes the line, whatever the other hits say.
TEST_F(ProbesTest, RayAnswersSetTheLineOfSightOnlyWhenEveryHitIsSeeThrough)
{
    AnswerRay(PursuitReporter::ProbeTag(5, 1), {});
    AnswerRay(PursuitReporter::ProbeTag(5, 2), {0x08, 0x0F});
    AnswerRay(PursuitReporter::ProbeTag(5, 3), {0x08, 0x07});
    // Subject 9 is past the slots 0 to 7 that the probe cursor walks, so this answer must leave
    // the flags checked below alone.
    AnswerRay(PursuitReporter::ProbeTag(5, 9), {});
    AnswerRay(0x060504u, {}) /* another owner */;
    // The starting values are the opposite of what a mistake would leave: 3 must be actively
    // cleared by its blocked ray, and 4 would turn to 1 if the owner byte 6 in 0x060504 were
    // ignored.
    r().visible[3] = 1;
    r().visible[4] = 0;
    r().ProcessVisibilityResults();
    EXPECT_EQ(r().visible[1], 1) << "no hit at all";
    EXPECT_EQ(r().visible[2], 1);
    EXPECT_EQ(r().visible[3], 0);
    EXPECT_EQ(r().visible[4], 0) << "another owner's tag";
}

// Flag answers carry one truth value, where false means the segment was not blocked. A clear
// answer puts the matching introduction in state 3, from which its next update can start the
// scene.
TEST_F(ProbesTest, BlockedAnswersMoveTheIntroductionsOn)
{
    r().newCopState[2] = 2;
    r().newCopState[3] = 1;
    r().newCopState[4] = 2;
    // Weapon answers are matched by type: with 5 stored, the answer for subject 6 is dropped, and
    // the one for subject 5 in the second round is taken.
    r().weaponIntroType = 5;
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(1, 2), false);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(1, 3), false);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(1, 4), true);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(2, 6), false);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(3, 0), false);
    r().ProcessVisibilityResults();
    EXPECT_EQ(r().newCopState[2], 3u);
    EXPECT_EQ(r().newCopState[3], 1u) << "only from state 2";
    EXPECT_EQ(r().newCopState[4], 2u) << "blocked";
    EXPECT_EQ(r().weaponIntroState, 0u) << "another weapon type";
    // No hit state was set beforehand, so this purpose accepts its answer without the state 2 that
    // a new cop must be in.
    EXPECT_EQ(r().weaponHitState, 3u);
    EXPECT_EQ(r().jammedStripState, 0u);
    // Drops the first batch, so the second pass sees just the two answers written below.
    output->Reset();
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(2, 5), false);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(4, 0), false);
    r().ProcessVisibilityResults();
    EXPECT_EQ(r().weaponIntroState, 3u);
    EXPECT_EQ(r().jammedStripState, 3u);
}

TEST_F(ProbesTest, ACutRayRecordIsNotReadPastItsBytes)
{
    // A contacts record that claims more hits than it holds.
    uint8_t payload[16] = {};
    const uint32_t tag = PursuitReporter::ProbeTag(5, 1), n = 3;
    // The record is laid out as tag, hit count, then contacts. Of the 16 bytes, 8 are header,
    // which leaves 8 for the three hits claimed.
    std::memcpy(payload, &tag, 4);
    std::memcpy(payload + 4, &n, 4);
    ASSERT_TRUE(output->results.Append(VX::Scene::kResultContacts, payload, sizeof payload));
    r().visible[1] = 0;
    r().ProcessVisibilityResults();
    // A hit that cannot be read must not pass for a clear line of sight, so the flag stays 0.
    EXPECT_EQ(r().visible[1], 0);
}

// Each call steps the cursor first and then looks at the competitor it lands on. Eight slots and
// one resting call at -1 make a cycle of nine, so the tenth call is back at 0.
TEST_F(ProbesTest, TheCursorProbesOneCompetitorAFrameAndRestsOnce)
{
    Place(0, false, kCompetitorLocalPlayer, {0.0f, 0.0f, 0.0f, 0.0f});
    Place(1, false, kCompetitorAI, {0.0f, 0.0f, 50.0f, 0.0f});
    Place(2, false, kCompetitorAI, {0.0f, 0.0f, -50.0f, 0.0f});
    Place(3, false, kCompetitorAI, {0.0f, 0.0f, 151.0f, 0.0f});
    Hud().camera = {0.0f, 0.0f, 0.0f, 1.0f};
    r().visible[2] = r().visible[3] = 1;
    std::vector<int32_t> cursors;
    for (int i = 0; i < 10; ++i)
    {
        r().ProbeNextCompetitorVisibility();
        cursors.push_back(r().probeCursor);
    }
    EXPECT_EQ(cursors, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, -1, 0}));
    // 0 and 1 are in front and near: rays; 2 is behind, 3 too far.
    ASSERT_EQ(queries->segmentContacts.count, 3u);
    // The three rays belong to competitor 0, competitor 1 and, on the tenth call, competitor 0
    // again, which is why index 1 is competitor 1.
    EXPECT_EQ(queries->segmentContacts[1].tag, 0x050501u);
    // A competitor ruled out by its position loses its flag at once, with no ray and no answer to
    // wait for. Both flags were set to 1 above to show it.
    EXPECT_EQ(r().visible[2], 0);
    EXPECT_EQ(r().visible[3], 0);
    // The ray ends 2 back from the car raised by 2.
    const VX::Scene::SegmentRequest& ray = queries->segmentContacts[1];
    // The raised target is (0, 2, 50), about 50.04 from the eye. Two units back along that line
    // give z near 48.002 and y near 1.920.
    const float len = std::sqrt(50.0f * 50.0f + 4.0f);
    EXPECT_NEAR(ray.end.z, 50.0f - 2.0f * 50.0f / len, 1e-4f);
    EXPECT_NEAR(ray.end.y, 2.0f - 2.0f * 2.0f / len, 1e-4f);
    EXPECT_EQ(ray.filter, 0xFFu);
    // In the car's own view the eye is 10 ahead of the local car and nothing is behind it.
    queries->Reset();
    Hud().cameraMode = 6;
    // The cursor is stepped before use, so 1 makes the next call look at competitor 2, the one
    // skipped above for being behind the camera.
    r().probeCursor = 1;
    r().ProbeNextCompetitorVisibility();
    ASSERT_EQ(queries->segmentContacts.count, 1u);
    EXPECT_EQ(queries->segmentContacts[0].start.z, 10.0f);
}

// Distance is measured from the camera, and both limits are inclusive: 4 and 150 show the tag, 3
// and 151 do not.
TEST_F(ProbesTest, GamerTagsShowBetweenFourAndOneHundredFiftyInSight)
{
    // The local car stays 500 away from competitor 2 throughout, so a tag that shows proves its
    // distance does not come from this car.
    Place(0, false, kCompetitorLocalPlayer, {0.0f, 0.0f, -500.0f, 0.0f});
    Place(2, true, kCompetitorAI, {});
    Listed(2, true);
    struct Row
    {
        float distance;
        bool shown;
    };
    for (const Row row : {Row{3.0f, false}, Row{4.0f, true}, Row{150.0f, true}, Row{151.0f, false}})
    {
        Hud().camera = {0.0f, 0.0f, row.distance, 1.0f};
        r().visible[2] = 1;
        EXPECT_EQ(r().IsGamerTagVisible(2), row.shown) << row.distance;
    }
    Hud().camera = {0.0f, 0.0f, 40.0f, 1.0f};
    r().visible[2] = 0;
    EXPECT_FALSE(r().IsGamerTagVisible(2)) << "out of sight";
    r().visible[2] = 1;
    module->competitors.cameraTargetIndex = 2;
    module->competitors.records[2].player = 1;
    player_test::OccupySlots(*players, {1});
    EXPECT_FALSE(r().IsGamerTagVisible(2)) << "never the camera target";
    module->competitors.cameraTargetIndex = -1;
    module->modes.playerStatusManager->SetHidden(2, true);
    EXPECT_FALSE(r().IsGamerTagVisible(2));
    module->modes.playerStatusManager->SetHidden(2, false);
    // Shown again with the target cleared and the hidden flag off, so neither condition lingers
    // and the bust timer set next is the one cause of the last refusal.
    EXPECT_TRUE(r().IsGamerTagVisible(2));
    module->modes.bustingManager->bustTimers[2] = 1.0f;
    EXPECT_FALSE(r().IsGamerTagVisible(2)) << "being busted";
}

TEST_F(ProbesTest, DamageBarsOfTheOtherSideWhileTheLocalCarIsWatched)
{
    Place(0, false, kCompetitorLocalPlayer, {});
    Place(1, false, kCompetitorAI, {0.0f, 0.0f, 20.0f, 0.0f});
    Place(2, true, kCompetitorAI, {0.0f, 0.0f, 30.0f, 0.0f});
    Listed(1, false);
    Listed(2, true);
    // From here the two cars are 25 and 35 away, inside the gamer-tag range, so side and sight
    // decide the outcome.
    Hud().camera = {0.0f, 0.0f, -5.0f, 1.0f};
    r().visible[1] = r().visible[2] = 1;
    r().UpdateGamerTagFlags();
    EXPECT_EQ(r().shouldShowGamerTag[1], 1);
    EXPECT_EQ(r().shouldShowGamerTag[2], 1);
    EXPECT_EQ(r().shouldShowDamageBar[1], 0) << "the local racer's own side";
    EXPECT_EQ(r().shouldShowDamageBar[2], 1);
    r().visible[2] = 0;
    r().UpdateGamerTagFlags();
    EXPECT_EQ(r().shouldShowDamageBar[2], 0) << "no gamer tag, no bar";
    // Sight is restored together with the elimination, so the missing bar below comes from the
    // elimination and not from the earlier hidden state.
    module->modes.playerStatusManager->SetEliminated(2, true);
    r().visible[2] = 1;
    r().UpdateGamerTagFlags();
    EXPECT_EQ(r().shouldShowDamageBar[2], 0);
}

// Follows newCopState through a whole introduction: 1 waiting to come near, 2 probed, 3 in sight,
// 4 playing, then 0 with newCopIndex back at -1.
TEST_F(ProbesTest, TheNewCopIsProbedWhenNearAndIntroducedOnceInSight)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {697032});
    Place(0, false, kCompetitorLocalPlayer, {});
    Place(3, true, kCompetitorAI, {0.0f, 0.0f, 120.0f, 0.0f});
    Hud().camera = {0.0f, 0.0f, 0.0f, 1.0f};
    r().OnCopAddedToBlitzhunt(3, true);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopIndex, 3) << "the new cop at 120";
    EXPECT_TRUE(r().HasNewCop());
    KoMathVPU::Vector4 d;
    r().GetNewCopDistance(d);
    EXPECT_EQ(d.x, 120.0f);
    EXPECT_EQ(d.w, 120.0f);
    EXPECT_EQ(queries->segmentBlocked.count, 0u) << "not probed beyond 110";
    EXPECT_EQ(r().newCopState[3], 1u);
    EXPECT_EQ(r().hasSeenAnyCop, 1);
    // Moves the car itself from 120 to 100, inside the 110 limit, so the next update posts the
    // probe.
    raceCars->cars[3].worldMatrix.rows[3] = {0.0f, 0.0f, 100.0f, 1.0f};
    r().UpdateNewCopIntro();
    ASSERT_EQ(queries->segmentBlocked.count, 1u);
    EXPECT_EQ(queries->segmentBlocked[0].tag, 0x050103u);
    EXPECT_EQ(r().newCopState[3], 2u);
    // The answer arrives the next frame.
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(1, 3), false);
    r().ProcessVisibilityResults();
    EXPECT_EQ(r().newCopState[3], 3u);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopState[3], 4u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697032u);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopIndex, 3) << "playing";
    EXPECT_EQ(r().newCopPositionTransform.rows[3].z, 100.0f);
    EXPECT_EQ(r().newCopPositionTransform.rows[3].w, 1.0f);
    EXPECT_NEAR(r().newCopLookAtTransform.rows[2].z, -1.0f, 1e-6f) << "looking back at the local car";
    // The sequence ending is what finishes the introduction; the following update notices it and
    // clears the state and the index.
    sequence_slots_test::Sequences(*module).StopSequences(0x0f);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopState[3], 0u);
    EXPECT_EQ(r().newCopIndex, -1);
    EXPECT_EQ(r().hasSeenAnyCop, 1) << "stays";
}

// Progress is the part of the target distance already covered: with 1000 to run and 50 left it is
// 95 %, which drops the cop, and with 100 left it is exactly 90 %, which does not.
TEST_F(ProbesTest, ACopAddedPastNinetyPercentIsDropped)
{
    Place(0, false, kCompetitorLocalPlayer, {});
    Place(3, true, kCompetitorAI, {0.0f, 0.0f, 50.0f, 0.0f});
    // Static, because the race tracker keeps a pointer to it that outlasts this function's locals.
    static const GameMode::TargetRecord target{1000.0f};
    GameMode& race = module->raceTracker;
    race.runState = GameMode::kRunning;
    race.currentTarget = &target;
    race.measuresDistance = 1;
    race.distanceToTarget[0] = 50.0f;
    r().OnCopAddedToBlitzhunt(3, false);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopState[3], 0u);
    EXPECT_EQ(r().newCopIndex, -1);
    EXPECT_EQ(queries->segmentBlocked.count, 0u);
    race.distanceToTarget[0] = 100.0f;
    // The drop put the cop's state back to 0, so it has to be added again. At 50 away it is near
    // enough to go from added to probed in a single update.
    r().OnCopAddedToBlitzhunt(3, false);
    r().UpdateNewCopIntro();
    EXPECT_EQ(r().newCopState[3], 2u) << "at exactly 90 % it is still a candidate";
}
// The jammed strip uses the same state numbers as the new cop, but its pose comes from the strip's
// display transform. It is not probed at 180 and is probed at 170.
TEST_F(ProbesTest, AJammedStripIsShownOnceInSightAndKeepsItsLastPose)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {697741});
    Place(0, false, kCompetitorLocalPlayer, {});
    Hud().stripAlive = true;
    Hud().stripDisplay.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    Hud().stripDisplay.rows[3] = {0.0f, 0.0f, 180.0f, 1.0f};
    Hud().online = true;
    r().StartJammedSpikeStripIntro(7);
    EXPECT_EQ(r().jammedStripState, 0u) << "never online";
    Hud().online = false;
    r().StartJammedSpikeStripIntro(7);
    EXPECT_EQ(r().jammedStripState, 1u);
    EXPECT_EQ(r().jammedStripWeapon, 7);
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedStripState, 1u) << "180 away: not yet";
    Hud().stripDisplay.rows[3] = {0.0f, 0.0f, 170.0f, 1.0f};
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedStripState, 2u);
    ASSERT_EQ(queries->segmentBlocked.count, 1u);
    // The subject is 0 because the reporter follows one strip at a time, held in
    // jammedStripWeapon, so there is nothing to tell apart.
    EXPECT_EQ(queries->segmentBlocked[0].tag, 0x050400u);
    EXPECT_EQ(r().jammedSpikeStripTransform.rows[3].z, 170.0f);
    EXPECT_NEAR(r().jammedSpikeStripLookAtTransform.rows[2].z, -1.0f, 1e-6f);
    output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(4, 0), false);
    r().ProcessVisibilityResults();
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedStripState, 4u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697741u);
    // The strip goes while its sequence plays: the transforms keep their last values.
    Hud().stripAlive = false;
    // A missing strip does not end a scene that is already playing; the sequence alone decides
    // that. Before the scene starts the same loss ends the introduction, as the last part shows.
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedSpikeStripTransform.rows[3].z, 170.0f);
    EXPECT_EQ(r().jammedStripState, 4u);
    sequence_slots_test::Sequences(*module).StopSequences(0x0f);
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedStripState, 0u);
    // A strip removed before it was seen ends the introduction.
    Hud().stripAlive = true;
    r().StartJammedSpikeStripIntro(7);
    Hud().stripAlive = false;
    r().UpdateJammedSpikeStripIntro();
    EXPECT_EQ(r().jammedStripState, 0u);
    EXPECT_EQ(r().jammedStripWeapon, -1);
}
} // namespace visibility_probes_test
