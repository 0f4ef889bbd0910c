/*
 * Plays overdrives through arming, boosting and ending, and checks the boost value, the sound
 * requests and the rewards after chosen frames. The fixture fixes the step at half a second, which
 * makes the frame counts meaningful: arming takes 2 s or four frames, and a whole run of 6 s takes
 * twelve. Tests set speeds, contacts or wrecks between frames and read the result from the nitrous
 * state and the recorded sounds and awards. Where the weapon may be gone, they look up its id
 * instead of using the pointer.
 */
#include <gtest/gtest.h>

#include "gamelogic/managers/nitrous_test_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace overdrive_weapon_test
{
using weapon_class_test::Fake;
using weapons_test::DefinitionSpec;
using KoMathVPU::Vector4;

class OverdriveTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        DefinitionSpec d;
        d.limit = 4;
        // Release must drop the queued messages of this number.
        d.hudSenders[0] = 4444;
        // The local owner plays 801 and 802; the 811 below, for other owners, tells the two
        // presentations apart in the sound checks.
        d.local.classSounds = {801};
        d.local.secondClass = 802;
        d.local.sequences = {8101};
        d.other.classSounds = {811};
        // Six seconds of lifetime at every level, counted from creation, so the arming time is
        // part of it.
        Install(WeaponType::Overdrive, d, {{6.0f, 1.0f}, {6.0f, 1.0f}, {6.0f, 1.0f}});
        // The racers' offline tuning: element 8 + level of the array at word 19.
        for (uint32_t byte = 0; byte < 160; byte += 4)
            tuning.Set(byte, -1.0f);
        // Byte 108 is word 27, that is 19 + 8 + level 0. Level 1 reads byte 112 and gets 0.35,
        // level 2 reads byte 116 and gets 0.45.
        tuning.Set(108, 0.25f);
        tuning.Set(112, 0.35f);
        tuning.Set(116, 0.45f);
        tuning.Install(module->nitrous.tuningOfflineRacer);
        clock().step = 0.5f;
        Racer(0, kCompetitorLocalPlayer, 0);
        Drive(0, 50.0f);
    }
    // Car c heading +z at that speed.
    static void Drive(int32_t c, float mph)
    {
        // One mph is 0.44704 m/s, so 50 mph becomes a velocity of 22.352 along z.
        PlaceCar(c, 0.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, mph * 0.44704f, 0.0f});
    }
    OverdriveWeapon* Boost(uint32_t owner = 0, uint32_t level = 1)
    {
        return static_cast<OverdriveWeapon*>(Make(WeaponType::Overdrive, owner, 85, level));
    }
    float BoostOf(int32_t c) const { return module->nitrous.GetBoostValue(c); }
    nitrous_test::TuningRecord tuning;
};

TEST_F(OverdriveTest, ACrashWhileArmingEndsItWithoutBoost)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {8101, 8102, 8103});
    OverdriveWeapon* o = Boost();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->armingDelay, 2.0f);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 8101u);
    Frame();
    // One step of 0.5 s off the 2 s.
    EXPECT_EQ(o->armingDelay, 1.5f);
    EXPECT_EQ(BoostOf(0), 0.0f);
    // The wreck comes with 1.5 s of arming left. Update sets the lifetime to 0 and returns before
    // the boost and the award, so both must be absent.
    Fake().disabledCars.insert(0);
    Frame();
    EXPECT_EQ(weapons().FindWeaponById(85), nullptr);
    EXPECT_EQ(BoostOf(0), 0.0f);
    EXPECT_TRUE(Fake().awards.empty());
}

TEST_F(OverdriveTest, TheLevelsBoostIsWrittenUntilTheSpeedDropsToEightyPercent)
{
    OverdriveWeapon* o = Boost(0, 1);
    // Four steps use up the 2 s, yet the fourth frame returns before boosting, so the value is
    // still 0.
    Frames(4);
    EXPECT_EQ(o->armingDelay, 0.0f);
    EXPECT_EQ(BoostOf(0), 0.0f);
    // Forgets earlier requests, so the list below holds just what the first boosted frame starts.
    ResetSounds();
    Frame();
    EXPECT_EQ(BoostOf(0), 0.35f);
    ASSERT_EQ(o->previousSpeed, 50.0f);
    EXPECT_EQ(SoundRequests(), (std::vector<std::pair<uint64_t, uint32_t>>{{Sound(801), 0}, {Sound(802), 5}}));
    // Up, then 81 % of the frame before: on.
    for (const float mph : {100.0f, 81.0f, 100.0f})
    {
        // The ratios to the frame before are 200, 81 and about 123 percent, all above the limit of
        // 80.
        Drive(0, mph);
        Frame();
        ASSERT_EQ(o->previousSpeed, mph);
        EXPECT_EQ(o->ended, 0);
    }
    EXPECT_EQ(SoundRequests().size(), 2u) << "the sounds start once";
    // 80 of 100: the boost ends.
    Drive(0, 80.0f);
    // 80 percent is equal to the limit, and the comparison includes it. Release then resets the
    // boost in the same frame.
    Frame();
    EXPECT_EQ(weapons().FindWeaponById(85), nullptr);
    EXPECT_EQ(BoostOf(0), 0.0f);
    EXPECT_TRUE(Fake().awards.empty());
    EXPECT_TRUE(Fake().bounties.empty());
}

TEST_F(OverdriveTest, AWholeRunWithoutContactEarnsTheAwardAndBounty)
{
    for (const bool contact : {false, true})
    {
        SCOPED_TRACE(contact);
        // Rebuilds the fixture for each case, so awards and contacts of the first cannot leak into
        // the second.
        TearDown();
        SetUp();
        Boost(0, 2);
        // Four frames of arming and two of boost.
        Frames(6);
        EXPECT_EQ(BoostOf(0), 0.45f);
        if (contact)
            pursuit_test::Fake().carContacts[0].push_back({});
        // The contact exists for this seventh frame only and is cleared afterwards; the remembered
        // touch must still withhold the rewards five frames later.
        Frame();
        pursuit_test::Fake().carContacts[0].clear();
        // Eleven frames make 5.5 s, so the weapon is still alive; the twelfth completes the 6 s
        // and pays out.
        Frames(4);
        ASSERT_NE(weapons().FindWeaponById(85), nullptr);
        Frame();
        EXPECT_EQ(weapons().FindWeaponById(85), nullptr);
        EXPECT_EQ(Fake().awards, contact ? std::vector<uint32_t>{} : std::vector<uint32_t>{37});
        EXPECT_EQ(Fake().bounties, contact ? std::vector<uint32_t>{} : std::vector<uint32_t>{618484});
    }
}

TEST_F(OverdriveTest, AnotherMachinesOverdrivePlaysItsLoopOnlyWhileBoosted)
{
    Racer(1, kCompetitorRemotePlayer, 4);
    Drive(1, 50.0f);
    OverdriveWeapon* o = Boost(1, 0);
    ResetSounds();
    // The remote owner's boost is 0, so no loop is requested.
    Frames(2);
    EXPECT_TRUE(SoundRequests().empty());
    module->nitrous.SetBoostValue(1, 0.3f);
    // Only 1.5 s have passed, less than the arming delay: the remote path returns before the
    // countdown and follows the boost value alone. 811 is the sound for other owners.
    Frame();
    EXPECT_EQ(SoundRequests(), (std::vector<std::pair<uint64_t, uint32_t>>{{Sound(811), 1}}));
    EXPECT_EQ(o->remoteSoundStarted, 1);
    module->nitrous.SetBoostValue(1, 0.0f);
    // A boost of 0 clears the flag.
    Frame();
    EXPECT_EQ(o->remoteSoundStarted, 0);
    // Nothing is written for a remote owner.
    EXPECT_EQ(BoostOf(1), 0.0f);
}

TEST_F(OverdriveTest, ReleaseDropsTheBoostAndTheSendersMessages)
{
    OverdriveWeapon* o = Boost();
    Vector4 at{};
    o->GetPosition(at);
    EXPECT_EQ(at.w, 1.0f) << "the owner's car";
    // The fifth frame is the first with a boost, so there is a value for Release to clear.
    Frames(5);
    ASSERT_EQ(BoostOf(0), 0.35f);
    UIMessageQueue& hud = HudQueue();
    int32_t a = 0, b = 0, c = 0;
    hud.PushMessage(a, 4444, "Hud", nullptr, 0, nullptr);
    hud.PushMessage(b, 5555, "Hud", nullptr, 0, nullptr);
    hud.PushMessage(c, 4444, "Hud", nullptr, 0, nullptr);
    ASSERT_EQ(hud.Count(), 3u);
    // Removed directly, with lifetime left, to show that the cleanup does not depend on a crash or
    // on running out.
    weapons().RemoveWeapon(0, 85, false);
    EXPECT_EQ(BoostOf(0), 0.0f);
    // Both messages with 4444 go, not just the first one found; 5555 is left.
    EXPECT_FALSE(hud.ContainsMessage(a));
    EXPECT_TRUE(hud.ContainsMessage(b));
    EXPECT_FALSE(hud.ContainsMessage(c));
}

// With a positional loop, the overdrive's own update moves the loop sound with its car.
TEST_F(OverdriveTest, APositionalLoopFollowsTheCar)
{
    DefinitionSpec d;
    d.limit = 4;
    d.local.loop = 300;
    d.local.positional = 1;
    // Replaces the definition from SetUp and has to precede Boost, which creates the weapon with
    // its loop sound already requested.
    Install(WeaponType::Overdrive, d, {{6.0f, 1.0f}, {6.0f, 1.0f}, {6.0f, 1.0f}});
    PlaceCar(0, 12.0f, 1.5f, -40.0f, 0.0f, {0.0f, 0.0f, 50.0f * 0.44704f, 0.0f});
    OverdriveWeapon* o = Boost(0, 1);
    ASSERT_TRUE(Weapon::IsSoundHandle(o->loopSound));
    uiSounds->StartAll();
    // Called directly rather than through a frame, so that the transform can only come from this
    // weapon's own update.
    o->Update(0.5f);
    ASSERT_FALSE(uiSounds->Transforms().empty());
    EXPECT_EQ(uiSounds->Transforms().back().handle, o->loopSound);
    EXPECT_EQ(uiSounds->Transforms().back().transform.rows[3].x, 12.0f);
    EXPECT_EQ(uiSounds->Transforms().back().transform.rows[3].y, 1.5f);
    EXPECT_EQ(uiSounds->Transforms().back().transform.rows[3].z, -40.0f);
}
} // namespace overdrive_weapon_test
