/*
 * Steps a jammer through whole frames and checks which cops are reported, when the message is
 * queued, where the icons sit and what ends the weapon. The fixture surrounds a local racer with
 * cops who differ in distance, machine and elimination, so that a wrong condition in the scan
 * changes the list of hits. Hits and queued messages stay in place between frames, so later checks
 * in a test compare against what earlier frames left behind. The scan happens in the first frame,
 * so whatever should influence it has to be arranged before that frame.
 */
#include "core/text/crc.h"
#include <gtest/gtest.h>

#include <cstring>

#include "gamelogic/pursuit/rule_record_test_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace jammer_weapon_test
{
using weapon_class_test::Fake;
using weapons_test::DefinitionSpec;
using KoMathVPU::Vector4;

class JammerTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        DefinitionSpec d;
        d.limit = 4;
        // Release drops the messages of these two numbers; the first test queues 3002 to see that
        // happen.
        d.hudSenders[0] = 3001;
        d.hudSenders[1] = 3002;
        // Indexed by level: Jam's default level 1 picks 8801.
        d.local.sequences = {0, 8801};
        // The first number is the lifetime in seconds. At half a second per frame that is 20
        // frames, far more than these tests run, so none of them ends by running out of time.
        Install(WeaponType::Jammer, d, {{10.0f, 1.0f}, {10.0f, 1.0f}, {10.0f, 1.0f}});
        DefinitionSpec emp;
        Install(WeaponType::CopEMP, emp, {{10.0f, 1.0f}});
        const VastrelFieldRecord records[] = {{0x61858da3u, 1, 1, 0, 4}};
        uint8_t* data = rule_record_test::InstallRuleRecord(memory, pursuit(), records);
        // The raw bytes of the float become the field that Range reads, giving a range of 50 m.
        const float range = 50.0f;
        std::memcpy(data, &range, 4);
        clock().step = 0.5f;
        // The local racer 0 at (5, 0, 5); cops 1 (30 m), 2 (60 m), 3 remote (10 m), 4 eliminated
        // (10 m), 5 without a car; racer 6 at 10 m.
        Racer(0, kCompetitorLocalPlayer, 0);
        PlaceCar(0, 5.0f, 0.0f, 5.0f);
        Cop(1);
        PlaceCar(1, 5.0f, 0.0f, 35.0f);
        Cop(2);
        PlaceCar(2, 5.0f, 0.0f, 65.0f);
        Cop(3, kCompetitorRemotePlayer, 3);
        PlaceCar(3, 15.0f, 0.0f, 5.0f);
        Cop(4);
        PlaceCar(4, 5.0f, 0.0f, 15.0f);
        status().SetEliminated(4, true);
        AddCompetitor(5, kCompetitorAI, true, -1, -1);
        Racer(6);
        PlaceCar(6, 5.0f, 0.0f, 15.0f);
    }
    // The fixed id 95 lets a test ask the manager whether the jammer still exists after a frame
    // that may have removed it.
    JammerWeapon* Jam(uint32_t owner = 0, uint32_t level = 1)
    {
        return static_cast<JammerWeapon*>(Make(WeaponType::Jammer, owner, 95, level));
    }
    loader_test::LowBlock memory{0x4000};
};

TEST_F(JammerTest, TheFirstUpdateJamsTheCopsInRangeThatThisMachineRuns)
{
    // Set up ahead of Jam, because Init already starts the sequence.
    sequence_slots_test::Definitions sequenceDefinitions(*module, {8801, 8802, 8803});
    JammerWeapon* j = Jam();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->Range(), 50.0f);
    EXPECT_EQ(status().isLocalPlayerJammingSomeone, 1);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 8801u) << "the sequence of the level";
    // No frame has run yet: Init alone added both icons, at the owner's position.
    ASSERT_EQ(GetUIRoadMapData().GetIconCount(), 2u);
    const MapIcon* cloak = GetUIRoadMapData().FindIcon(j->icons[0]);
    const MapIcon* cloak2 = GetUIRoadMapData().FindIcon(j->icons[1]);
    ASSERT_NE(cloak, nullptr);
    ASSERT_NE(cloak2, nullptr);
    EXPECT_EQ(cloak->nameHash, StringCrc32("Cloak"));
    EXPECT_EQ(cloak2->nameHash, StringCrc32("Cloak2"));
    EXPECT_EQ(cloak->typeHash, StringCrc32("WEAPON"));
    EXPECT_EQ(cloak->position.x, 5.0f);
    Frame();
    const std::vector<WeaponHitEvent> hits = Hits();
    // Only cop 1 passes: 30 m is inside the 50 m range and 60 m is not, cop 3 is remote, cop 4 is
    // eliminated and racer 6 is no cop.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 1u);
    EXPECT_EQ(hits[0].owner, 0u);
    EXPECT_EQ(hits[0].type, 8u);
    EXPECT_EQ(hits[0].success, 1);
    // The message, once.
    UIMessageQueue& hud = HudQueue();
    ASSERT_EQ(hud.Count(), 1u);
    EXPECT_EQ(hud.At(0)->definitionId, 204330u);
    EXPECT_EQ(hud.At(0)->senderHash, StringCrc32("Pursuit"));
    // A cop that joins later in range is not jammed; the icons follow the local car.
    Cop(7);
    // After the racer moves to (9, 0, 5) this cop is about 6.4 m away, well within range, so only
    // the finished scan keeps the hit count at 1.
    PlaceCar(7, 5.0f, 0.0f, 10.0f);
    PlaceCar(0, 9.0f, 0.0f, 5.0f);
    Frames(2);
    EXPECT_EQ(Hits().size(), 1u);
    EXPECT_EQ(hud.Count(), 1u);
    EXPECT_EQ(GetUIRoadMapData().FindIcon(j->icons[1])->position.x, 9.0f);
    EXPECT_EQ(GetUIRoadMapData().FindIcon(j->icons[1])->heading, 0.0f);
    // Its wrecked car ends it: icons, flag and the messages go.
    int32_t other = 0, sender = 0;
    // Of the three messages now queued, Release has to drop 3002 and the jammer's own. 3999
    // belongs to neither and must survive.
    hud.PushMessageAtFront(other, 3999, "Hud", nullptr, 0, nullptr);
    hud.PushMessageAtFront(sender, 3002, "Hud", nullptr, 0, nullptr);
    ASSERT_EQ(hud.Count(), 3u);
    // The wreck sets the lifetime to 0 and the weapon is gone within the same frame, so the checks
    // below look up its id and no longer use j.
    Fake().crashedCars.insert(0);
    Frame();
    EXPECT_EQ(weapons().FindWeaponById(95), nullptr);
    EXPECT_EQ(status().isLocalPlayerJammingSomeone, 0);
    EXPECT_EQ(GetUIRoadMapData().GetIconCount(), 0u);
    EXPECT_EQ(hud.Count(), 1u);
    EXPECT_TRUE(hud.ContainsMessage(other));
}

TEST_F(JammerTest, APoliceEmpLockedOnTheOwnerKeepsTheMessageAway)
{
    // Cop 2 is 60 m from the racer, out of jamming range, which shows that the EMP check does not
    // depend on distance.
    Weapon* emp = Make(WeaponType::CopEMP, 2, 96);
    ASSERT_NE(emp, nullptr);
    // The target is the owner's competitor index. It has to be set before the first frame, the
    // only one that looks for an EMP.
    emp->target = 0;
    Jam();
    Frame();
    JammerWeapon* j = static_cast<JammerWeapon*>(weapons().FindWeaponById(95));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->empJammed, 1);
    EXPECT_EQ(HudQueue().Count(), 0u);
}

TEST_F(JammerTest, AnotherRacersJammerShowsNothingHereAndEndsWithItsOwner)
{
    Racer(6, kCompetitorRemotePlayer, 6);
    JammerWeapon* j = Jam(6, 0);
    // Init returned before adding icons, because the owner is not local.
    EXPECT_EQ(j->icons[0], 0u);
    EXPECT_EQ(status().isLocalPlayerJammingSomeone, 0);
    Frame();
    EXPECT_EQ(HudQueue().Count(), 0u);
    // Cop 4 is eliminated and cop 1 is 20 m from racer 6: only cop 1 is reported.
    ASSERT_EQ(Hits().size(), 1u);
    // Cop 2 stands exactly 50 m from racer 6 and falls to the strict comparison; cop 3 is only
    // about 14 m away but remote.
    EXPECT_EQ(Hits()[0].victim, 1u);
    // A car that is not active keeps it; an absent owner ends it.
    pursuit_test::Fake().cars[6].active = 0;
    Frames(2);
    ASSERT_NE(weapons().FindWeaponById(95), nullptr);
    // With the competitor itself gone, neither early return in Update applies and the lifetime is
    // set to 0.
    module->competitors.records[6].active = 0;
    Frame();
    EXPECT_EQ(weapons().FindWeaponById(95), nullptr);
}
} // namespace jammer_weapon_test
