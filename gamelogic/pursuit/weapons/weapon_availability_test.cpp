/*
 * Checks the weapons manager's answers about a competitor's weapons: level, lifetime, starting
 * count and charge, and recharge time. The fixture installs four weapon types whose level records
 * carry distinct numbers, so an expected value shows which record it came from. The tests then
 * plant unlocked ids and availability records and query the manager. Order matters in them:
 * setting up the challenge availability clears the records held, so the test records go in after
 * it, and the recharge rows are filled per competitor before they are read.
 */
#include <gtest/gtest.h>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"

namespace weapon_availability_test
{
using pursuit_test::Fake;
using weapons_test::DefinitionSpec;
using weapons_test::FakeWeapons;
using mode_test::Strings;
using weapons_test::TypeAvailability;

class WeaponAvailabilityTest : public weapons_test::WeaponsTest
{
protected:
    void SetUp() override
    {
        WeaponsTest::SetUp();
        // The EMP has three levels (recharge 30, 20, 10 s), the spike strip one, the jammer none.
        DefinitionSpec emp;
        emp.levels[0] = 71;
        emp.levels[1] = 72;
        emp.levels[2] = 73;
        // Each pair is a lifetime and a recharge time in seconds. The EMP goes in first, which
        // makes record 71 (5 s, 30 s) the one that a failed lookup falls back to in the tests
        // below.
        Install(WeaponType::CopEMP, emp, {{5.0f, 30.0f}, {6.0f, 20.0f}, {7.0f, 10.0f}});
        Install(WeaponType::RacerSpikeStrip, {}, {{9.0f, 44.0f}});
        Install(WeaponType::Jammer, {});
        // This type gets a definition and a record of its own, so the tests can show that it
        // counts as disabled in spite of them.
        Install(WeaponType::HelicopterSpikeStrip, {}, {{3.0f, 55.0f}});
    }
};

TEST_F(WeaponAvailabilityTest, TheUnlockedLevelCountsTheUnlockedIdsInOrder)
{
    const DovResource::THandle& emp = weapons().definitions[WeaponType::CopEMP];
    struct Row
    {
        std::set<uint32_t> unlocked;
        int32_t level;
    };
    // The count stops at the first locked id. {72, 73} gives -1 because 71 is locked, and {71, 73}
    // gives 0 because the gap at 72 hides 73.
    const Row rows[] = {{{}, -1}, {{71}, 0}, {{71, 72}, 1}, {{71, 72, 73}, 2}, {{72, 73}, -1}, {{71, 73}, 0}};
    for (const Row& r : rows)
    {
        FakeWeapons().unlocked = r.unlocked;
        EXPECT_EQ(weapons().GetUnlockedLevel(emp), r.level) << r.unlocked.size();
    }
    // An id of 0 ends the count even when 0 counts as unlocked.
    FakeWeapons().unlocked = {0, 9001};
    EXPECT_EQ(weapons().GetUnlockedLevel(weapons().definitions[WeaponType::RacerSpikeStrip]), -1);
    FakeWeapons().unlocked = {3000, 0};
    // 3000 is the strip's first level id, so the count reaches level 0. The 0 in the set must not
    // pass for a second level.
    EXPECT_EQ(weapons().GetUnlockedLevel(weapons().definitions[WeaponType::RacerSpikeStrip]), 0);
}

TEST_F(WeaponAvailabilityTest, DisabledTypesLifetimesAndLevelRecords)
{
    WeaponsManager& w = weapons();
    EXPECT_FALSE(w.IsTypeDisabled(WeaponType::CopEMP));
    EXPECT_FALSE(w.IsTypeDisabled(WeaponType::RacerSpikeStrip));
    EXPECT_TRUE(w.IsTypeDisabled(WeaponType::Jammer)) << "no level-0 id";
    EXPECT_TRUE(w.IsTypeDisabled(WeaponType::HelicopterSpikeStrip)) << "always";
    EXPECT_TRUE(w.IsTypeDisabled(WeaponType::Overdrive)) << "no definition";
    // A type number with no weapon behind it has to be answered as disabled too.
    EXPECT_TRUE(w.IsTypeDisabled(40));
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::CopEMP, 0), 5.0f);
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::CopEMP, 2), 7.0f);
    // Levels outside 0 to 2 move to the nearest end: -1 reads level 0 with 5 s, and 3 reads level
    // 2 with 7 s.
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::CopEMP, -1), 5.0f) << "clamped";
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::CopEMP, 3), 7.0f) << "clamped";
    // The roles' lifetime link reads the same records through the published game logic.
    RoleWorld::ResetLinks();
    EXPECT_FLOAT_EQ(RoleWorld::GetLinks().getWeaponLifetime(WeaponType::CopEMP, 2), 7.0f);
    EXPECT_EQ(w.FindLevelRecord(72).entry->id.low, 72u);
    EXPECT_EQ(w.FindLevelRecord(99).entry->id.low, 71u) << "none matches: the first imported";
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::Jammer, 0), 5.0f) << "a type without levels reads the first record";
    // A lifetime field held behind a pointer.
    w.levelRecords[w.levelRecordCount++] = data.Level(555, 12.5f, 1.0f, true);
    DefinitionSpec d;
    d.levels[0] = 555;
    w.definitions[WeaponType::Overdrive] = data.Definition(d);
    EXPECT_FLOAT_EQ(w.GetLifetime(WeaponType::Overdrive, 0), 12.5f);
    // The records stay in the array and just the count drops to 0. The lookup must respect the
    // count: with no first record to fall back on, it gives a null handle and a lifetime of 0.
    w.levelRecordCount = 0;
    EXPECT_TRUE(w.FindLevelRecord(71).IsNull()) << "nothing imported";
    EXPECT_EQ(w.GetLifetime(WeaponType::CopEMP, 0), 0.0f);
}

TEST_F(WeaponAvailabilityTest, PresentationListsReadNothingPastTheirCounts)
{
    // The five leading values are the start sound, loop sound, fade reference, second sound and
    // ending sound, all different so that a mixed-up field shows.
    weapons_test::PresentationSpec p{1, 2, 0.5f, 3, 4};
    p.sequences = {901, 902};
    p.classSounds = {31, 32, 33};
    p.secondClass = 41;
    p.positional = 1;
    const WeaponPresentation view(data.Presentation(p));
    EXPECT_EQ(view.StartSound(), 1u);
    EXPECT_EQ(view.LoopSound(), 2u);
    EXPECT_EQ(view.FadeReference(), 0.5f);
    EXPECT_EQ(view.SecondSound(), 3u);
    EXPECT_EQ(view.EndingSound(), 4u);
    EXPECT_TRUE(view.IsPositional());
    EXPECT_EQ(view.Sequence(1), 902u);
    EXPECT_EQ(view.Sequence(2), 0u);
    EXPECT_EQ(view.SequenceCount(), 2);
    EXPECT_EQ(view.ClassSound(0), 31u);
    EXPECT_EQ(view.ClassSound(2), 33u);
    // One past the last of three class sounds. The 0 it gives is the id for which a weapon plays
    // nothing, so callers need no range check of their own.
    EXPECT_EQ(view.ClassSound(3), 0u);
    EXPECT_EQ(view.ClassSoundCount(), 3);
    EXPECT_EQ(view.SecondClassSound(), 41u);
    // A view without a resource answers with zeros and false instead of reading through a null
    // handle.
    const WeaponPresentation none;
    EXPECT_EQ(none.ClassSound(0), 0u);
    EXPECT_EQ(none.LoopSound(), 0u);
    EXPECT_FALSE(none.IsPositional());
    // The definition's fixed fields.
    DefinitionSpec d;
    d.limit = 3;
    // Level 1 is left unset between two set levels. It reads as 0, the same answer as for the
    // indices 3 and -1 outside the list.
    d.levels[0] = 11;
    d.levels[2] = 13;
    d.threshold = 2.5f;
    d.creationSound = 77;
    d.hudSenders[0] = 501;
    d.hudSenders[1] = 502;
    d.intro = 600;
    d.nameText = 700;
    d.drops[1] = 4;
    const WeaponDefinition def(data.Definition(d));
    EXPECT_EQ(def.LiveLimit(), 3);
    EXPECT_EQ(def.LevelId(0), 11u);
    EXPECT_EQ(def.LevelId(1), 0u);
    EXPECT_EQ(def.LevelId(2), 13u);
    EXPECT_EQ(def.LevelId(3), 0u);
    EXPECT_EQ(def.LevelId(-1), 0u);
    EXPECT_EQ(def.EndingSoonThreshold(), 2.5f);
    EXPECT_EQ(def.CreationSound(), 77u);
    EXPECT_EQ(def.FirstHudSender(), 501u);
    EXPECT_EQ(def.SecondHudSender(), 502u);
    EXPECT_EQ(def.IntroSequence(), 600u);
    EXPECT_EQ(def.NameText(), 700);
    EXPECT_EQ(def.HelicopterDrops(1), 4);
    EXPECT_EQ(def.HelicopterDrops(3), 0);
    // A resource shorter than the definition reads as none.
    const DovResource::THandle whole = data.Definition(d);
    DovResource::THandle shortened = whole;
    // Moving the start forward by 4 leaves too few bytes for a whole definition. The view must
    // turn null and report a live limit of 0 rather than read past the end.
    shortened.offset = 4;
    EXPECT_TRUE(WeaponDefinition(shortened).IsNull());
    EXPECT_EQ(WeaponDefinition(shortened).LiveLimit(), 0);
}

TEST_F(WeaponAvailabilityTest, AvailabilityIsLoadedOnceEveryAskedRecordIsIn)
{
    WeaponsManager& w = weapons();
    const uint32_t none[8] = {};
    // The arguments are the local player's record id, the AI default's id and one id per
    // competitor. An id of 0 asks for nothing, so with zeros throughout there is nothing to wait
    // for.
    w.SetupChallengeWeaponAvailability(0, 0, none);
    EXPECT_TRUE(w.IsWeaponAvailabilityDataLoaded()) << "nothing asked";
    const uint32_t ids[8] = {0, 0, 0, 44};
    // Planted before the setup to show that a record left from an earlier challenge does not
    // survive it.
    w.localAvailability = data.Availability(1, 1, 1, {});
    w.SetupChallengeWeaponAvailability(7, 8, ids);
    EXPECT_TRUE(w.localAvailability.IsNull()) << "cleared";
    EXPECT_EQ(w.competitorAvailabilityIds[3], 44u);
    EXPECT_FALSE(w.IsWeaponAvailabilityDataLoaded());
    w.localAvailability = data.Availability(7, 1, 1, {});
    w.aiDefaultAvailability = data.Availability(8, 1, 1, {});
    // Two of the three requested records are in. The answer stays false until id 44 arrives for
    // competitor 3.
    EXPECT_FALSE(w.IsWeaponAvailabilityDataLoaded()) << "competitor 3's record is missing";
    w.competitorAvailability[3] = data.Availability(44, 1, 1, {});
    EXPECT_TRUE(w.IsWeaponAvailabilityDataLoaded());
    // Now just the AI default is asked for, under id 9. The record held for id 8 must not satisfy
    // that request.
    w.SetupChallengeWeaponAvailability(0, 9, none);
    EXPECT_FALSE(w.IsWeaponAvailabilityDataLoaded());
    // The import list is submitted only when some id was asked for, a competitor's alone too.
    w.SetupChallengeWeaponAvailability(0, 0, none);
    EXPECT_EQ(w.bundleImports.state, Contract::StateIdle);
    // The one id sits in the last of the eight slots, so a scan that stopped early would leave the
    // import list idle.
    const uint32_t last[8] = {0, 0, 0, 0, 0, 0, 0, 5};
    w.SetupChallengeWeaponAvailability(0, 0, last);
    EXPECT_NE(w.bundleImports.state, Contract::StateIdle);
}

TEST_F(WeaponAvailabilityTest, LevelsComeFromTheRecordsOrTheUnlocks)
{
    // Competitor 0 is the local player and 3 a remote one; 1, 2 and 4 are run by the AI. Each kind
    // takes its level from a different source.
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    Cop(2);
    Cop(3, kCompetitorRemotePlayer, 3);
    Racer(4);
    WeaponsManager& w = weapons();
    FakeWeapons().unlocked = {71, 72};
    // The local player: the record's level counted from 1, or the unlocks when it gives 0.
    w.localAvailability = data.Availability(7, 3, 1, {});
    w.LoadStoredLevels(0);
    EXPECT_EQ(w.localLevelOverride, 2);
    EXPECT_EQ(w.GetWeaponLevel(0, WeaponType::CopEMP), 2);
    // The cop level is 0, so no override is set, whatever the racer level of 3 says. Ids 71 and 72
    // are unlocked, which gives level 1.
    w.localAvailability = data.Availability(7, 0, 3, {});
    w.LoadStoredLevels(0);
    EXPECT_EQ(w.localLevelOverride, -1);
    EXPECT_EQ(w.GetWeaponLevel(0, WeaponType::CopEMP), 1) << "the unlocks";
    FakeWeapons().unlocked = {};
    EXPECT_EQ(w.GetWeaponLevel(0, WeaponType::CopEMP), -1) << "nothing unlocked";
    w.localAvailability = {};
    // A stale override, planted so that the reset to -1 can be seen.
    w.localLevelOverride = 1;
    w.LoadStoredLevels(0);
    EXPECT_EQ(w.localLevelOverride, -1) << "no data";
    // AI: its own record, else the AI default; 0 stays 0; the side picks the level.
    const uint32_t ids[8] = {0, 0, 61};
    w.SetupChallengeWeaponAvailability(0, 0, ids);
    // Competitor 2 has a record of its own: cop level 3 and racer level 2 are stored as 2 and 1.
    // Competitor 1 has none and takes the default's 0 and 2, stored as 0 and 1.
    w.competitorAvailability[2] = data.Availability(61, 3, 2, {});
    w.aiDefaultAvailability = data.Availability(62, 0, 2, {});
    w.LoadStoredLevels(1);
    w.LoadStoredLevels(2);
    EXPECT_EQ(w.storedCopLevel[1], 0) << "0 gives level 0, not -1";
    EXPECT_EQ(w.storedRacerLevel[1], 1);
    EXPECT_EQ(w.storedCopLevel[2], 2);
    EXPECT_EQ(w.storedRacerLevel[2], 1);
    EXPECT_EQ(w.GetWeaponLevel(1, WeaponType::CopEMP), 1) << "a racer's level";
    EXPECT_EQ(w.GetWeaponLevel(2, WeaponType::RacerSpikeStrip), 2) << "a cop's level, whatever the type";
    w.aiDefaultAvailability = {};
    // Stale levels again: without its own record or a default, an AI competitor must drop to level
    // 0 instead of keeping 2.
    w.storedCopLevel[4] = w.storedRacerLevel[4] = 2;
    w.LoadStoredLevels(4);
    EXPECT_EQ(w.storedCopLevel[4], 0);
    EXPECT_EQ(w.storedRacerLevel[4], 0);
    // A remote competitor keeps what it had.
    w.storedCopLevel[3] = 2;
    w.LoadStoredLevels(3);
    EXPECT_EQ(w.storedCopLevel[3], 2);
    EXPECT_EQ(w.GetWeaponLevel(3, WeaponType::CopEMP), 2);
    w.ResetWeaponAvailability();
    EXPECT_EQ(w.storedCopLevel[3], 0);
    EXPECT_EQ(w.storedRacerLevel[1], 0);
    EXPECT_EQ(w.localLevelOverride, -1);
}

TEST_F(WeaponAvailabilityTest, CountsChargesAndRechargeTimesPerCompetitor)
{
    Cop(0, kCompetitorLocalPlayer);
    Cop(1);
    Cop(2, kCompetitorRemotePlayer, 2);
    Racer(3);
    WeaponsManager& w = weapons();
    FakeWeapons().unlocked = {71, 72};
    const uint32_t ids[8] = {0, 0, 0, 63};
    // This has to come before the records are assigned, because it clears those already held.
    w.SetupChallengeWeaponAvailability(0, 0, ids);
    // Each entry holds the type's name, count, initial charge, override flag and override seconds.
    // The EMP's 99 s has no flag and must be ignored, while the spike strip's 12 s is flagged and
    // replaces the level's own time.
    w.localAvailability = data.Availability(61, 0, 0,
                                            {{"CopEMP", 2, 4.5f, 0, 99.0f}, {"RacerSpikeStrip", 3, 0.0f, 1, 12.0f},
                                             {"CopSpikeStrip", 4, 1.25f, 0, 0.0f}});
    w.aiDefaultAvailability = data.Availability(62, 1, 1, {{"CopEMP", 5, 1.5f, 1, 8.0f}});
    w.competitorAvailability[3] = data.Availability(63, 1, 3, {{"RacerSpikeStrip", 7, 2.0f, 0, 1.0f}});
    struct Row
    {
        int32_t competitor;
        uint32_t type;
        int32_t count;
        float charge;
    };
    // Competitor 3 gets 0 for the EMP because its own record does not list it; the default's 5 is
    // not mixed in. The remote competitor 2 and the unknown index 9 get 0 as well.
    const Row rows[] = {{0, WeaponType::CopEMP, 2, 4.5f},          {0, WeaponType::RacerSpikeStrip, 3, 0.0f},
                        {0, WeaponType::Jammer, 0, 0.0f},          {1, WeaponType::CopEMP, 5, 1.5f},
                        {3, WeaponType::CopEMP, 0, 0.0f},          {3, WeaponType::RacerSpikeStrip, 7, 2.0f},
                        {2, WeaponType::CopEMP, 0, 0.0f},          {9, WeaponType::CopEMP, 0, 0.0f},
                        {0, WeaponType::HelicopterSpikeStrip, 0, 0.0f}, {0, WeaponType::CopSpikeStrip, 4, 1.25f}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(w.GetAvailableCount(r.competitor, r.type), r.count) << r.competitor << "/" << r.type;
        EXPECT_EQ(w.GetInitialCharge(r.competitor, r.type), r.charge) << r.competitor << "/" << r.type;
    }
    // Fills one recharge row per competitor; GetRecharge reads these rows, so it would not have
    // the times below without this loop.
    for (int32_t c = 0; c < 4; ++c)
        w.SetupWeaponAvailabilityForCompetitor(c);
    // The local cop: level 1 from the unlocks: 20 s, or the override of 12 s.
    EXPECT_EQ(w.GetRecharge(0, WeaponType::CopEMP), 20.0f) << "no override flag";
    EXPECT_EQ(w.GetRecharge(0, WeaponType::RacerSpikeStrip), 12.0f) << "the override";
    EXPECT_EQ(w.GetRecharge(0, WeaponType::Jammer), 0.0f) << "disabled";
    EXPECT_EQ(w.GetRecharge(0, WeaponType::HelicopterSpikeStrip), 0.0f) << "disabled";
    // The AI cop on the default record: level 0, overridden to 8 s.
    EXPECT_EQ(w.GetRecharge(1, WeaponType::CopEMP), 8.0f);
    EXPECT_EQ(w.GetRecharge(1, WeaponType::RacerSpikeStrip), 44.0f);
    // The remote cop's row comes from the local record, at its stored level 0.
    EXPECT_EQ(w.GetRecharge(2, WeaponType::CopEMP), 30.0f);
    EXPECT_EQ(w.GetRecharge(2, WeaponType::RacerSpikeStrip), 12.0f);
    // The AI racer with its own record at racer level 3 (index 2): 10 s.
    EXPECT_EQ(w.GetRecharge(3, WeaponType::CopEMP), 10.0f);
    EXPECT_EQ(w.GetRecharge(3, WeaponType::RacerSpikeStrip), 30.0f)
        << "the strip has no level 2: the first imported record's default";
    EXPECT_EQ(w.GetRecharge(3, 0), 0.0f) << "type 0 is not written";
    EXPECT_EQ(w.GetRecharge(8, WeaponType::CopEMP), 0.0f);
    // Without availability data the level's default holds.
    w.localAvailability = {};
    w.SetupWeaponAvailabilityForCompetitor(0);
    EXPECT_EQ(w.GetRecharge(0, WeaponType::RacerSpikeStrip), 44.0f);
    w.ResetWeaponAvailability();
    // The reset also empties the rows of the AI competitors: the 8 s read earlier is gone.
    EXPECT_EQ(w.GetRecharge(1, WeaponType::CopEMP), 0.0f);
}
} // namespace weapon_availability_test
