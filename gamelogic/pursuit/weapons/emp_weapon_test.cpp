/*
 * Runs the EMP frame by frame in a faked world and checks its fields, the player status, the
 * lock-on record, sounds, messages and hit reports. The fixture installs weapon definitions and a
 * half-second clock; each scenario places cars, makes an EMP and steps the frames. The first frame
 * with a target sets lifetime to 5, so the shot falls ten frames later. Assertions therefore
 * depend on exact frame counts, and a change to the step or the countdown shifts nearly all of
 * them.
 */
#include <gtest/gtest.h>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace emp_weapon_test
{
using weapon_class_test::Fake;
using weapons_test::DefinitionSpec;
using KoMathVPU::Vector4;

// Builds on the shared weapon fixture and adds EMP and helicopter definitions plus short helpers
// for placing cars and reading results.
class EmpTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        for (uint32_t type : {WeaponType::CopEMP, WeaponType::RacerEMP})
        {
            DefinitionSpec d;
            d.limit = 4;
            // The local and other sets carry different ids, so a test can tell which one was used:
            // 701 is expected for the local owner's scan sound, 7101 for the sequence of an AI
            // cop's EMP.
            d.local.classSounds = {701, 702, 703};
            d.local.sequences = {7001};
            d.other.classSounds = {711, 712, 713};
            d.other.sequences = {7101};
            Install(type, d, {{30.0f, 1.0f}, {30.0f, 1.0f}, {30.0f, 1.0f}});
        }
        DefinitionSpec helicopter;
        Install(WeaponType::Helicopter, helicopter, {{60.0f, 1.0f}});
        // Half seconds are exact in binary floating point, so the countdown can be compared with
        // EXPECT_EQ.
        clock().step = 0.5f;
    }
    // The local cop 0 at the origin heading +z, racer 1 (player 3) 50 m ahead.
    void CopAndRacerAhead()
    {
        Cop(0, kCompetitorLocalPlayer, 0);
        Racer(1, kCompetitorAI, 3);
        PlaceCar(0, 0.0f, 0.0f, 0.0f);
        PlaceCar(1, 0.0f, 0.0f, 50.0f);
    }
    // The default id 80 is what the tests later look up to see whether the EMP is gone.
    EmpWeapon* Fire(uint32_t type, uint32_t owner, uint32_t level = 0, uint32_t id = 80)
    {
        return static_cast<EmpWeapon*>(Make(type, owner, id, level));
    }
    PlayerLockOnData& Record(int32_t c) { return *status().GetScanOf(c); }
    std::vector<const PlayerHitWeaponMessage*> HitMessages() const
    {
        return SentOf<PlayerHitWeaponMessage>(GameLogicNetwork::kPlayerHitWeapon);
    }
};

TEST_F(EmpTest, TheRangesAndConesFollowTheLevel)
{
    struct Case
    {
        uint32_t level;
        float acquire;
        float hold;
    };
    // Each level adds 10 m to both ranges, and holding reaches 10 m further than acquiring, so a
    // target locked at the limit is not lost at once.
    for (const Case& c : {Case{0, 100.0f, 110.0f}, Case{1, 110.0f, 120.0f}, Case{2, 120.0f, 130.0f}})
    {
        EmpWeapon e;
        e.level = c.level;
        EXPECT_EQ(e.AcquisitionRange(), c.acquire);
        EXPECT_EQ(e.HoldingRange(), c.hold);
    }
    EXPECT_EQ(EmpWeapon::kAcquisitionDegrees, 5.0f);
    EXPECT_EQ(EmpWeapon::kHoldingDegrees, 17.5f);
    EXPECT_EQ(EmpWeapon::kConeOffset, -4.0f);
    EXPECT_EQ(EmpWeapon::kCountdown, 5.0f);
    EXPECT_EQ(EmpWeapon::kShownSeconds, 2.0f);
    EXPECT_EQ(EmpWeapon::kCopySeconds, 1.0f);
}

TEST_F(EmpTest, ALockCountsDownIsHeldByAFeedbackSequenceAndHits)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {1234});
    CopAndRacerAhead();
    EmpWeapon* e = Fire(WeaponType::CopEMP, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(status().isEMPOwner, 1);
    EXPECT_EQ(SoundRequests().back().first, Sound(701)) << "the scan sound";
    // Drops what creation sent, so the counts below cover only the acquisition frame.
    ClearSent();
    ResetSounds();
    Frame();
    ASSERT_EQ(int32_t(e->target), 1);
    EXPECT_EQ(e->lifetime, 5.0f);
    const auto updates = SentOf<EMPUpdateMessage>(GameLogicNetwork::kEMPUpdate);
    ASSERT_EQ(updates.size(), 1u);
    // The message carries player number 3, not competitor index 1.
    EXPECT_EQ(updates[0]->entity, 3u);
    EXPECT_EQ(SoundRequests().back().first, Sound(702)) << "the lock sound";
    PlayerLockOnData& r = Record(0);
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.hasTarget, 1);
    EXPECT_EQ(r.target, 1);
    EXPECT_EQ(r.progress, 0.0f);
    EXPECT_EQ(r.scanHalfAngle, 17.5f);
    EXPECT_EQ(r.targetIsGood, 1);
    EXPECT_EQ(r.hideLeadingMarker, 0);
    EXPECT_EQ(r.doLockedOnFlash, 0);
    // 4.5 .. 1.0 left: progress 0.1 .. 0.8, no flash yet.
    Frames(8);
    // Eight frames take 4 s off the 5 s: progress (5 - 1) * 0.2 = 0.8, and the leading value is
    // 1.1 times that, 0.88.
    EXPECT_EQ(e->lifetime, 1.0f);
    EXPECT_FLOAT_EQ(r.progress, 0.8f);
    EXPECT_FLOAT_EQ(r.leadingProgress, 0.88f);
    EXPECT_EQ(r.doLockedOnFlash, 0);
    // A feedback sequence holds the countdown where it was.
    sequence_slots_test::Slot(*module, 0).Start(1234, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    // These 1.5 s would use up the remaining second if the countdown were not held.
    Frames(3);
    EXPECT_EQ(e->lifetime, 1.0f);
    sequence_slots_test::Sequences(*module).StopSequences(1);
    Frame();
    // The countdown goes on from 1.0, not from a value lowered during the hold; progress 0.9 is
    // now enough for the flash.
    EXPECT_EQ(e->lifetime, 0.5f);
    EXPECT_FLOAT_EQ(r.progress, 0.9f);
    EXPECT_FLOAT_EQ(r.leadingProgress, 0.99f);
    EXPECT_EQ(r.doLockedOnFlash, 1);
    EXPECT_TRUE(Hits().empty());
    Frame();
    const std::vector<WeaponHitEvent> hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 1u);
    EXPECT_EQ(hits[0].type, 2u);
    EXPECT_EQ(hits[0].success, 1);
    EXPECT_EQ(e->fired, 1);
    EXPECT_EQ(e->lifetime, 2.0f);
    ASSERT_EQ(HitMessages().size(), 1u);
    EXPECT_EQ(HitMessages()[0]->flag, 1);
    // Shown for 2 s, then gone with no second report.
    Frames(3);
    // Half a second of display time is left, which would give 0.9 by the countdown formula; a
    // fired EMP shows full progress instead.
    EXPECT_EQ(r.progress, 1.0f);
    Frame();
    // The second expiry removes the EMP without another hit report, and Release puts the record
    // back to its centre with no target.
    EXPECT_EQ(weapons().FindWeaponById(80), nullptr);
    EXPECT_EQ(Hits().size(), 1u);
    EXPECT_EQ(status().isEMPOwner, 0);
    EXPECT_EQ(r.active, 0);
    EXPECT_EQ(r.target, -1);
    EXPECT_EQ(r.centreX, 720.0f);
}

TEST_F(EmpTest, ATargetThatLeavesTheHoldingConeIsAMiss)
{
    CopAndRacerAhead();
    EmpWeapon* e = Fire(WeaponType::CopEMP, 0);
    // The first frame locks on and sets 5 s, the other eight bring it down to 1 s.
    Frames(9);
    ASSERT_EQ(e->lifetime, 1.0f);
    // 40 m ahead and 14 m aside: 19 degrees off from the point 4 m behind the car.
    PlaceCar(1, 15.0f, 0.0f, 40.0f);
    ClearSent();
    ResetSounds();
    // Seen from 4 m behind the cop, 15 m aside over 44 m ahead is about 18.8 degrees, outside the
    // 17.5 of the holding cone. The distance is well within range, so the angle alone causes the
    // miss when the last second ends.
    Frames(2);
    const std::vector<WeaponHitEvent> hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].success, 0);
    EXPECT_EQ(hits[0].victim, 1u);
    ASSERT_EQ(HitMessages().size(), 1u);
    EXPECT_EQ(HitMessages()[0]->flag, 0);
    EXPECT_EQ(e->showLockOn, 0);
    EXPECT_EQ(e->lifetime, 2.0f);
    bool missSound = false;
    for (const auto& s : SoundRequests())
        missSound = missSound || s.first == Sound(703);
    EXPECT_TRUE(missSound);
    // A miss shows no lock-on from the next frame.
    Frame();
    // The record is filled before Fire runs in the same update, so the miss shows there one frame
    // late.
    EXPECT_EQ(Record(0).active, 0);
}

TEST_F(EmpTest, TheOwnerHitByAnEmpCancelsWithoutAHit)
{
    CopAndRacerAhead();
    EmpWeapon* e = Fire(WeaponType::CopEMP, 0);
    Frames(3);
    // The racer is still inside the cone with 4 s left, so only the cancel can end the EMP now and
    // turn it into a miss.
    status().SetHitByEMP(0, true);
    Frame();
    EXPECT_EQ(e->cancelled, 1);
    ASSERT_EQ(Hits().size(), 1u);
    EXPECT_EQ(Hits()[0].success, 0);
}

TEST_F(EmpTest, LosingTheTargetOrAWreckedOwnerOrAPendingEventEndsIt)
{
    for (int which = 0; which < 3; ++which)
    {
        SCOPED_TRACE(which);
        // Rebuilds the fixture by hand, so that an inactive racer, crashed car or pending event
        // from one case does not reach the next.
        TearDown();
        SetUp();
        CopAndRacerAhead();
        EmpWeapon* e = Fire(WeaponType::CopEMP, 0);
        Frame();
        ASSERT_EQ(int32_t(e->target), 1);
        if (which == 0)
            module->competitors.records[1].active = 0;
        else if (which == 1)
            Fake().crashedCars.insert(0);
        else
            Fake().pendingEvents.insert(1);
        Frame();
        EXPECT_EQ(e->lifetime, 2.0f) << "fired as a miss, shown 2 s";
        // Only the wrecked owner raises this flag; a lost target and a pending event clear the
        // target instead.
        EXPECT_EQ(e->ownerDisabled, which == 1 ? 1 : 0);
        EXPECT_EQ(e->fired, 1);
        // No target or a disabled owner: never a hit.
        for (const WeaponHitEvent& h : Hits())
            EXPECT_EQ(h.success, 0);
    }
}

TEST_F(EmpTest, TheLocalTargetIsWarnedAndACopyElsewhereLivesASecondAtATime)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {7101, 7102, 7103});
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1, kCompetitorAI);
    Cop(2, kCompetitorRemotePlayer, 5);
    Racer(3, kCompetitorRemotePlayer, 6);
    PlaceCar(0, 0.0f, 0.0f, 50.0f);
    PlaceCar(1, 0.0f, 0.0f, 0.0f);
    PlaceCar(2, 100.0f, 0.0f, 0.0f);
    PlaceCar(3, 100.0f, 0.0f, 50.0f);
    // Two EMPs run side by side: one owned by an AI cop on this machine with the local racer
    // ahead, and a copy of a remote cop's.
    EmpWeapon* mine = Fire(WeaponType::CopEMP, 1, 0, 81);
    EmpWeapon* theirs = Fire(WeaponType::CopEMP, 2, 0, 82);
    Frame();
    ASSERT_EQ(int32_t(mine->target), 0);
    EXPECT_EQ(status().isEMPVictim, 1);
    EXPECT_EQ(status().isUnderEMPFire, 1);
    EXPECT_NE(mine->sequence, 0u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 7101u);
    // The remote cop's copy: no acquisition here, held at 1 s.
    EXPECT_EQ(int32_t(theirs->target), -1);
    // Two seconds pass, twice the copy's lifetime, so it survives only because each update sets it
    // back to 1 s.
    Frames(4);
    EXPECT_EQ(theirs->lifetime, 1.0f);
    // Its owner's machine names a target that is not this machine's player.
    EMPUpdateMessage update;
    // Player 6 is competitor 3, and the message comes from player 5, who owns the copy.
    update.entity = 6;
    Deliver(update, 5);
    EXPECT_EQ(int32_t(theirs->target), 3);
    Frames(4);
    EXPECT_EQ(theirs->lifetime, 1.0f);
    EXPECT_EQ(theirs->fired, 0);
}

TEST_F(EmpTest, ARacersEmpLocksOntoAHelicopterAheadOnItsOwnMachine)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1, kCompetitorRemotePlayer, 4);
    Racer(2, kCompetitorAI);
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    PlaceCar(1, 500.0f, 0.0f, 500.0f);
    PlaceCar(2, 0.0f, 0.0f, 60.0f);
    // An online session is needed for the message to the remote pilot.
    SetSession(mode_test::Session::kHost);
    Weapon* helicopter = Make(WeaponType::Helicopter, 1, 90);
    ASSERT_NE(helicopter, nullptr);
    // About 83 m away and 15.6 degrees off the car's heading, so inside the cone and the 110 m
    // range of level 0.
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {10.0f, 20.0f, 80.0f, 0.0f};
    EmpWeapon* e = Fire(WeaponType::RacerEMP, 0);
    EXPECT_TRUE(e->CanTargetHelicopter());
    ClearSent();
    Frame();
    EXPECT_EQ(e->helicopterLock, 1);
    // The target stays empty although a car stands 60 m straight ahead, and with no target change
    // no update message is sent.
    EXPECT_EQ(int32_t(e->target), -1);
    EXPECT_EQ(e->lifetime, 5.0f);
    EXPECT_TRUE(SentOf<EMPUpdateMessage>(GameLogicNetwork::kEMPUpdate).empty());
    EXPECT_EQ(Record(0).targetIsHelicopter, 1);
    EXPECT_EQ(Record(0).targetIsGood, 1);
    EXPECT_EQ(Record(0).hideLeadingMarker, 0);
    // Out of the holding range for a frame: not good, the leading marker hidden.
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {0.0f, 0.0f, 111.0f, 0.0f};
    Frame();
    EXPECT_EQ(Record(0).targetIsGood, 0);
    EXPECT_EQ(Record(0).hideLeadingMarker, 1);
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {10.0f, 20.0f, 80.0f, 0.0f};
    // 4.5 s are left after the frame out of range, so nine frames bring the shot.
    Frames(9);
    // The pilot's machine reacts to the hit; this one only tells it.
    EXPECT_NE(static_cast<HelicopterWeapon*>(helicopter)->State, EHelicopterState::Leave);
    EXPECT_EQ(Fake().bounties, (std::vector<uint32_t>{590054}));
    const auto emped = SentOf<HelicopterEMPedMessage>(GameLogicNetwork::kHelicopterEMPed);
    ASSERT_EQ(emped.size(), 1u);
    EXPECT_EQ(emped[0]->recipientMask, 1u << 4);
    EXPECT_TRUE(Hits().empty());
    EXPECT_EQ(e->fired, 1);
    // Too far or too wide for the helicopter, or a cop's EMP: no helicopter target.
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {0.0f, 20.0f, 115.0f, 0.0f};
    EXPECT_FALSE(e->CanTargetHelicopter());
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {40.0f, 0.0f, 100.0f, 0.0f};
    EXPECT_FALSE(e->CanTargetHelicopter());
    static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {25.0f, 0.0f, 100.0f, 0.0f};
    EXPECT_TRUE(e->CanTargetHelicopter());
    module->competitors.records[0].isCop = 1;
    EXPECT_FALSE(e->CanTargetHelicopter());
}
TEST_F(EmpTest, AMissOnTheLocalPlayerClearsItsWarningsWhenTheEmpGoes)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(1, kCompetitorAI);
    PlaceCar(0, 0.0f, 0.0f, 50.0f);
    PlaceCar(1, 0.0f, 0.0f, 0.0f);
    EmpWeapon* e = Fire(WeaponType::CopEMP, 1);
    Frame();
    ASSERT_EQ(int32_t(e->target), 0);
    EXPECT_EQ(status().isEMPVictim, 1);
    // The racer slips out of the cone: a miss, shown 2 s, then the EMP goes.
    PlaceCar(0, 40.0f, 0.0f, 50.0f);
    // 40 m aside over 54 m ahead is about 36 degrees, far outside the cone. Ten frames use up the
    // 5 s set by the first one.
    Frames(10);
    ASSERT_EQ(e->fired, 1);
    EXPECT_EQ(e->showLockOn, 0);
    // The warning outlasts the miss and is cleared only when the EMP is released, 2 s later.
    EXPECT_EQ(status().isUnderEMPFire, 1);
    Frames(4);
    EXPECT_EQ(weapons().FindWeaponById(80), nullptr);
    EXPECT_EQ(status().isEMPVictim, 0);
    EXPECT_EQ(status().isUnderEMPFire, 0);
}
} // namespace emp_weapon_test
