/*
 * Steps the weapon introduction, the weapon-hit view and the strip sightings one update at a time
 * against hand-placed weapons, hit events and cars. The fixture writes straight into the weapons
 * manager's live and hit lists, links its own query buffer and scene output, and plays the scene's
 * part by answering probes through Answer. The live list holds plain pointers to weapons the
 * fixture owns, so TearDown empties the list before those weapons are destroyed. The last two
 * tests call HudWorld's default links instead, for a weapon's display transform and the camera's
 * forward.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace weapon_introductions_test
{
using hud_test::Hud;
using KoMathVPU::Vector4;

// A live weapon standing where the test puts it.
struct PlacedWeapon final : Weapon
{
    // The sighting checks ask for the position through this virtual call, so a test moves a weapon
    // by setting at. The tests also expect the point in row 3 of the display transform.
    void GetPosition(Vector4& out) const override { out = at; }
    Vector4 at{};
};

// The local racer 0 at the origin facing +z; the live weapons the test adds, the scene's query
// lists and results, and speech events that always accept.
class WeaponScenesTest : public hud_test::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        Hud().queries = queries.get();
        Hud().results = output.get();
        Hud().camera = {0.0f, 2.0f, -5.0f, 1.0f};
        Place(0, false, kCompetitorLocalPlayer, {0.0f, 0.0f, 0.0f, 1.0f});
        // The ids of the two sighting speeches: 695932 for the local cop, 695915 for another cop.
        for (uint32_t id : {695932u, 695915u})
        {
            SpeechEventData d;
            d.id = id;
            // Points at the fixture's own line, which lives as long as the events that refer to
            // it.
            d.main.entries = &line;
            d.main.entryCount = 1;
            events.push_back(d);
        }
    }
    void TearDown() override
    {
        // Empties both lists before the base tear-down, so nothing it does can reach weapons or
        // hits that belong to this test.
        weapons().liveCount = 0;
        weapons().hitCount = 0;
        // Some tests replace the car damage link. The links are shared by the whole program, so
        // without this the replacement would leak into later tests.
        RoleWorld::ResetLinks();
        HudWorldTest::TearDown();
    }
    PursuitReporter& r() { return challengeMode().reporter; }
    WeaponsManager& weapons() { return *module->modes.weaponsManager; }
    // Adds a weapon to the end of the live list. The returned reference stays valid when more are
    // added, because placed holds pointers and growing it does not move the weapons.
    PlacedWeapon& Live(uint32_t type, uint32_t owner, Vector4 at, uint32_t level = 1, float lifetime = 10.0f)
    {
        auto w = std::make_unique<PlacedWeapon>();
        w->type = type;
        w->owner = owner;
        w->level = level;
        w->lifetime = lifetime;
        w->at = at;
        // Counts the weapons placed so far in the test, not the live ones: the first gets 900, the
        // second 901, even if the live list was emptied in between.
        w->instanceId = 900 + uint32_t(placed.size());
        // Takes the definition as it is now, so Define has to be called before Live for the same
        // type.
        w->definition = weapons().definitions[type];
        weapons().live[weapons().liveCount++] = w.get();
        placed.push_back(std::move(w));
        return *placed.back();
    }
    // The type's definition with its introduction and the level records' upgrade names.
    void Define(uint32_t type, uint32_t intro, uint32_t upgradeName = 0)
    {
        weapons_test::DefinitionSpec d;
        d.intro = intro;
        // Gives level 1 a record number unique to the type: type 4 gets 401. Level 0 gets none
        // here, which is what the lookup of an unnamed level relies on.
        d.levels[1] = 100 * type + 1;
        // The level record's upgrade name is its field of name hash 2059658631.
        if (upgradeName != 0)
            weapons().levelRecords[weapons().levelRecordCount++] =
                data.Handle(data.Instance({{2059658631u, upgradeName}}), d.levels[1]);
        // Five sounds, because the EMP hit plays the fifth; with these ids that is 15.
        d.local.classSounds = {11, 12, 13, 14, 15};
        weapons().definitions[type] = data.Definition(d);
    }
    // Counts the requests since the test began; nothing in this fixture resets it, so tests
    // compare totals or differences.
    uint32_t Probes() const { return queries->segmentBlocked.count; }
    // Stands in for a scene that found the segment clear. Earlier answers are dropped first so
    // they are not taken twice, and the new one is processed at once, so the state has changed
    // when this returns.
    void Answer(uint32_t purpose, uint32_t subject)
    {
        output->Reset();
        output->WriteFlag(VX::Scene::kResultBlocked, PursuitReporter::ProbeTag(purpose, subject), false);
        r().ProcessVisibilityResults();
    }
    bool Seen(uint32_t type, uint32_t level) { return module->saveGame.profile.HasSeenWeaponCutscene(int32_t(type), int32_t(level)); }
    // The speech event made current this frame: {event, speaker, second}; {0} when none.
    std::vector<int64_t> Spoken()
    {
        const SpeechEvent* e = module->speechEvents.GetCurrent();
        return e == nullptr ? std::vector<int64_t>{0} : std::vector<int64_t>{int64_t(e->data->id), e->speaker, e->second};
    }
    // Lists the sound ids requested so far, in order, so tests look at the last one or at the
    // size.
    std::vector<uint64_t> Sounds() const
    {
        std::vector<uint64_t> out;
        for (const UISoundTestRequests::Play& p : uiSounds->Plays())
            out.push_back(p.soundId);
        return out;
    }

    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    std::unique_ptr<VX::Scene::SceneOutput> output = std::make_unique<VX::Scene::SceneOutput>();
    // Keeps the weapons alive until the fixture goes, also after a test empties the live list.
    std::vector<std::unique_ptr<PlacedWeapon>> placed;
    weapons_test::WeaponData data;
    SpeechLineEntry line{0, 1, 0x1234};
    std::vector<SpeechEventData> events;
};

// Walks one weapon through the whole cycle 0, 1, 2, 3, 4 and back to 0, then shows that the
// profile blocks a second showing at level 1 but not a first one at level 2.
TEST_F(WeaponScenesTest, AnOpponentsWeaponIsIntroducedOncePerProfileTypeAndLevel)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {5, 701234, 701777, 697355, 697328, 590053});
    Define(WeaponType::CopSpikeStrip, 701234, 88120);
    Place(1, true, kCompetitorAI, {40.0f, 0.0f, 0.0f, 1.0f});
    Live(WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f});

    // The first update just opens the search; the request goes out in the second.
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 1u);
    EXPECT_EQ(Probes(), 0u);
    r().UpdateWeaponIntro();
    ASSERT_EQ(Probes(), 1u);
    EXPECT_EQ(queries->segmentBlocked[0].tag, 0x050204u) << "purpose 2, the weapon's type";
    EXPECT_EQ(queries->segmentBlocked[0].end.z, 30.0f);
    EXPECT_EQ(r().weaponIntroState, 2u);
    EXPECT_EQ(r().weaponIntroType, uint32_t(WeaponType::CopSpikeStrip));
    // Out of sight it goes round again; in sight its introduction starts.
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u);
    // The state has already fallen back to 0 here, yet the answer still lifts it to 3: a weapon
    // answer needs the stored type to match, not state 2.
    Answer(2, WeaponType::CopSpikeStrip);
    EXPECT_EQ(r().weaponIntroState, 3u);
    EXPECT_FALSE(Seen(WeaponType::CopSpikeStrip, 1));
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 4u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 701234u);
    EXPECT_TRUE(Seen(WeaponType::CopSpikeStrip, 1));
    EXPECT_FALSE(Seen(WeaponType::CopSpikeStrip, 2));
    EXPECT_FALSE(Seen(WeaponType::Helicopter, 1));

    // Playing: the weapon's place, looked at from the local car, and its level's upgrade name.
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 4u);
    EXPECT_EQ(r().weaponTransform.rows[3].z, 30.0f);
    EXPECT_EQ(r().weaponLookAtTransform.rows[3].z, 30.0f);
    EXPECT_NEAR(r().weaponLookAtTransform.rows[2].z, -1.0f, 1e-6f) << "facing back at the car";
    // Found through the level 1 record, number 401, that Define filled with this name.
    EXPECT_EQ(r().weaponUpgradeName, 88120u);
    EXPECT_EQ(r().GetWeaponUpgradeName(WeaponType::CopSpikeStrip, 0), 0u) << "level 0 names no record";
    EXPECT_EQ(r().GetWeaponUpgradeName(WeaponType::Jammer, 1), 0u) << "no definition";
    sequence_slots_test::Sequences(*module).StopSequences(1);
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u);

    // Seen: never again for this type and level, but a level not yet seen is.
    r().UpdateWeaponIntro();
    r().UpdateWeaponIntro();
    EXPECT_EQ(Probes(), 1u);
    EXPECT_EQ(r().weaponIntroState, 1u);
    // Changing the level on the live weapon is enough: the search reads it anew, and the state is
    // still 1, so a single update sends the probe.
    placed[0]->level = 2;
    r().UpdateWeaponIntro();
    EXPECT_EQ(Probes(), 2u);
}

TEST_F(WeaponScenesTest, WhatKeepsAWeaponFromItsIntroduction)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {5, 701234, 701777, 697355, 697328, 590053});
    Define(WeaponType::CopSpikeStrip, 701234);
    Define(WeaponType::Overdrive, 701555);
    // This type has a definition but no introduction sequence. With owner, place and lifetime all
    // fitting, the missing sequence alone keeps it out.
    Define(WeaponType::RacerEMP, 0);
    Place(1, true, kCompetitorAI, {40.0f, 0.0f, 0.0f, 1.0f});
    // Competitor 2 is a racer like the local player, so its weapon is the case of an owner on the
    // same side.
    Place(2, false, kCompetitorAI, {-40.0f, 0.0f, 0.0f, 1.0f});
    struct Case
    {
        const char* what;
        uint32_t type, owner;
        Vector4 at;
        float lifetime;
        bool introduced;
    };
    // tan 34 degrees x 30 = 20.2, tan 36 degrees x 30 = 21.8.
    const Case cases[] = {
        {"30 straight ahead", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 10.0f, true},
        {"24 ahead: too near", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 24.0f, 1.0f}, 10.0f, false},
        {"25.1 ahead", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 25.1f, 1.0f}, 10.0f, true},
        {"174.9 ahead", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 174.9f, 1.0f}, 10.0f, true},
        {"175 ahead: too far", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 175.0f, 1.0f}, 10.0f, false},
        {"behind", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, -30.0f, 1.0f}, 10.0f, false},
        {"34 degrees off", WeaponType::CopSpikeStrip, 1, {20.2f, 0.0f, 30.0f, 1.0f}, 10.0f, true},
        {"36 degrees off", WeaponType::CopSpikeStrip, 1, {21.8f, 0.0f, 30.0f, 1.0f}, 10.0f, false},
        {"the player's own", WeaponType::CopSpikeStrip, 0, {0.0f, 0.0f, 30.0f, 1.0f}, 10.0f, false},
        {"a racer's: the same side", WeaponType::CopSpikeStrip, 2, {0.0f, 0.0f, 30.0f, 1.0f}, 10.0f, false},
        {"2.4 s left", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 2.4f, false},
        {"2.5 s left", WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 2.5f, true},
        {"no introduction", WeaponType::RacerEMP, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 10.0f, false},
        {"an overdrive without boost", WeaponType::Overdrive, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 10.0f, false},
    };
    for (const Case& c : cases)
    {
        // Leaves the weapon of the current case as the only live one, so an earlier case that
        // qualifies cannot answer for it.
        weapons().liveCount = 0;
        Live(c.type, c.owner, c.at, 1, c.lifetime);
        // Starts directly in the search, past the gate of state 0. A weapon that qualifies then
        // ends in state 2, and one that does not leaves the state at 1.
        r().weaponIntroState = 1;
        const uint32_t before = Probes();
        r().UpdateWeaponIntro();
        EXPECT_EQ(Probes() - before, c.introduced ? 1u : 0u) << c.what;
        EXPECT_EQ(r().weaponIntroState, c.introduced ? 2u : 1u) << c.what;
    }
    // The overdrive shows while its owner boosts.
    weapons().liveCount = 0;
    Live(WeaponType::Overdrive, 1, {0.0f, 0.0f, 30.0f, 1.0f});
    // The boost is looked up by the owner's competitor index, here 1, and a value above zero is
    // enough.
    module->nitrous.SetBoostValue(1, 0.5f);
    r().weaponIntroState = 1;
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 2u) << "boosting";
    module->nitrous.SetBoostValue(1, 0.0f);

    // It starts only with a live weapon, offline and with no sequence running.
    r().weaponIntroState = 0;
    weapons().liveCount = 0;
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u) << "nothing live";
    Live(WeaponType::CopSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f});
    Hud().online = true;
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u) << "online";
    Hud().online = false;
    // Puts a foreign sequence on slot 0, which makes IsSequenceRunning true and so holds the state
    // at 0.
    sequence_slots_test::Slot(*module, 0).Start(5, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u) << "a sequence runs";
    // In sight while another sequence has started: it gives up.
    r().weaponIntroState = 3;
    r().weaponIntroType = WeaponType::CopSpikeStrip;
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 5u);
    // Giving up leaves the profile untouched, so the weapon can still be introduced later.
    EXPECT_FALSE(Seen(WeaponType::CopSpikeStrip, 1));
}

// Enters at state 3 with the type already stored, which skips the search and the probe, and checks
// what the start of the scene writes to the profile.
TEST_F(WeaponScenesTest, TheHelicoptersStripCountsAsTheHelicoptersScene)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {5, 701234, 701777, 697355, 697328, 590053});
    Define(WeaponType::HelicopterSpikeStrip, 701777);
    Place(1, true, kCompetitorAI, {40.0f, 0.0f, 0.0f, 1.0f});
    Live(WeaponType::HelicopterSpikeStrip, 1, {0.0f, 0.0f, 30.0f, 1.0f}, 2);
    r().weaponIntroState = 3;
    r().weaponIntroType = WeaponType::HelicopterSpikeStrip;
    r().UpdateWeaponIntro();
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 701777u);
    EXPECT_TRUE(Seen(WeaponType::HelicopterSpikeStrip, 2));
    // The helicopter is marked at the strip's own level, 2, and its level 1 stays unseen.
    EXPECT_TRUE(Seen(WeaponType::Helicopter, 2));
    EXPECT_FALSE(Seen(WeaponType::Helicopter, 1));
    // The weapon gone while it plays: the scene ends.
    weapons().liveCount = 0;
    // The sequence is still on its slot; the failed lookup by type is what ends the introduction.
    r().UpdateWeaponIntro();
    EXPECT_EQ(r().weaponIntroState, 0u);
}

TEST_F(WeaponScenesTest, TheHitViewShowsTheLocalPlayersHitsNearByOrWithAnEmp)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {5, 701234, 701777, 697355, 697328, 590053});
    Define(WeaponType::CopEMP, 0);
    Place(1, false, kCompetitorAI, {0.0f, 0.0f, 120.0f, 1.0f});
    // Turns the local player into a cop, so the strip and the EMP are its own side's weapons and
    // the racer at 120 is a fitting victim.
    module->competitors.records[0].isCop = 1;
    // Car 1 is at 0.55 damage, near enough to the 0.9 wreck limit for the level of the hit to
    // matter.
    RoleWorld::GetLinks().getCarDamage = [](int32_t car) { return car == 1 ? 0.55f : 0.0f; };
    WeaponsManager& w = weapons();
    // Appends a hit on competitor 1 at the end of the list; the arguments change what the cases
    // differ in.
    const auto hit = [&](uint32_t type, uint32_t owner, uint8_t success, uint32_t level = 1)
    {
        WeaponHitEvent e;
        e.victim = 1;
        e.reporter = 1;
        e.owner = owner;
        e.type = type;
        e.success = success;
        e.level = level;
        w.hits[w.hitCount++] = e;
    };
    // A strip 120 away, a miss, another's EMP, a strip on nobody and a helicopter: no view.
    hit(WeaponType::CopSpikeStrip, 0, 1);
    hit(WeaponType::CopEMP, 0, 0);
    hit(WeaponType::CopEMP, 2, 1);
    hit(WeaponType::Helicopter, 0, 1);
    // Rewrites the event just added into a strip hit on competitor 6, who was never placed, so the
    // missing victim is the reason it is refused.
    w.hits[w.hitCount - 1].type = WeaponType::CopSpikeStrip;
    w.hits[w.hitCount - 1].victim = 6;
    hit(WeaponType::Helicopter, 0, 1);
    r().UpdateWeaponHitView();
    EXPECT_EQ(Probes(), 0u);
    EXPECT_EQ(r().weaponHitState, 0u);
    // The same strip 99 away does.
    raceCars->cars[1].worldMatrix.rows[3] = {0.0f, 0.0f, 99.0f, 1.0f};
    r().UpdateWeaponHitView();
    ASSERT_EQ(Probes(), 1u);
    EXPECT_EQ(queries->segmentBlocked[0].tag, 0x050300u);
    EXPECT_EQ(r().weaponHitType, uint32_t(WeaponType::CopSpikeStrip));
    // No answer was written, so the view goes from 2 back to 0 without starting.
    r().UpdateWeaponHitView();
    EXPECT_EQ(r().weaponHitState, 0u);

    // An EMP's victim is shown from any distance, with the EMP's fifth class sound while the hit
    // leaves its car whole (0.55 + 0.3 below 0.9).
    raceCars->cars[1].worldMatrix.rows[3] = {0.0f, 0.0f, 120.0f, 1.0f};
    w.hitCount = 0;
    hit(WeaponType::CopEMP, 0, 1);
    r().UpdateWeaponHitView();
    // The same 120 that refused the strip is accepted for the EMP.
    ASSERT_EQ(Probes(), 2u);
    EXPECT_EQ(r().weaponHitVictim, 1);
    EXPECT_EQ(r().weaponHitLevel, 1);
    Answer(3, 0);
    EXPECT_EQ(r().weaponHitState, 3u);
    r().UpdateWeaponHitView();
    EXPECT_EQ(r().weaponHitState, 4u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697355u);
    ASSERT_FALSE(Sounds().empty());
    EXPECT_EQ(Sounds().back(), Weapon::kSoundIdHigh | 15u);
    // Looking from the local car at the victim, the same frame it starts.
    EXPECT_EQ(r().weaponHitTransform.rows[3].z, 0.0f);
    // Row 3 is the local car's place and row 2 points along +z to the victim. Both are set by the
    // update that started the sequence, because state 3 runs on into state 4.
    EXPECT_NEAR(r().weaponHitTransform.rows[2].z, 1.0f, 1e-6f);
    r().UpdateWeaponHitView();
    EXPECT_EQ(r().weaponHitState, 4u);
    // The victim's car gone: the view stops its own sequence and forgets the hit.
    raceCars->cars[1].active = 0;
    r().UpdateWeaponHitView();
    EXPECT_EQ(r().weaponHitState, 0u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 0u);
    EXPECT_EQ(r().weaponHitVictim, -1);
    EXPECT_EQ(r().weaponHitLevel, -1);
    EXPECT_EQ(r().weaponHitType, 0u);
}

// Enters at state 3 by hand, so the choice of sequence and sound is checked without a hit event or
// a probe.
TEST_F(WeaponScenesTest, AStripHitUsesItsOwnSequenceAndAWreckingEmpNoSound)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {5, 701234, 701777, 697355, 697328, 590053});
    Define(WeaponType::CopEMP, 0);
    Place(1, false, kCompetitorAI, {0.0f, 0.0f, 50.0f, 1.0f});
    module->competitors.records[0].isCop = 1;
    RoleWorld::GetLinks().getCarDamage = [](int32_t) { return 0.5f; };
    r().weaponHitState = 3;
    r().weaponHitType = WeaponType::CopSpikeStrip;
    r().weaponHitVictim = 1;
    r().weaponHitLevel = 0;
    const size_t sounds = Sounds().size();
    r().UpdateWeaponHitView();
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697328u);
    EXPECT_EQ(Sounds().size(), sounds) << "no sound for a strip";
    // Level 2 adds 0.4: 0.9 is not below 0.9.
    sequence_slots_test::Sequences(*module).StopSequences(1);
    r().weaponHitState = 3;
    // The sound comes from the cop EMP's definition for a racer's EMP as well, so the one Define
    // above is enough. The victim is still competitor 1 from the first part.
    r().weaponHitType = WeaponType::RacerEMP;
    r().weaponHitLevel = 2;
    r().UpdateWeaponHitView();
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697355u);
    EXPECT_EQ(Sounds().size(), sounds);
    // Another sequence started meanwhile is not stopped by the view's end.
    sequence_slots_test::Slot(*module, 0).Start(5, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    raceCars->cars[1].active = 0;
    r().UpdateWeaponHitView();
    EXPECT_EQ(r().weaponHitState, 0u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 5u);
    // Online there is no hit view at all.
    Hud().online = true;
    r().weaponHitState = 3;
    r().UpdateWeaponHitView();
    // The online check comes before the state switch, so the state stays frozen at 3 and is not
    // reset.
    EXPECT_EQ(r().weaponHitState, 3u);
}

// Each part loads the speech events again before announcing, so that a speech from the part before
// is not read as the new one.
TEST_F(WeaponScenesTest, CopsThatSightARacersStripSaySo)
{
    module->speechEvents.Load(events.data(), uint32_t(events.size()));
    // Racer 3's strip at 30 ahead of the local player, who is a cop here.
    module->competitors.records[0].isCop = 1;
    Place(3, false, kCompetitorAI, {0.0f, 0.0f, 100.0f, 1.0f});
    Live(WeaponType::RacerSpikeStrip, 3, {0.0f, 0.0f, 30.0f, 1.0f});
    r().AnnounceWeaponSightings();
    EXPECT_EQ(Spoken(), (std::vector<int64_t>{695932, 3, 0})) << "the strip's owner, then the local cop";

    // An AI cop 30 past it, facing back: the cop speaks of the owner.
    module->speechEvents.Load(events.data(), uint32_t(events.size()));
    // With the local player a racer again, cop 4 is the only one who can speak.
    module->competitors.records[0].isCop = 0;
    // At 60 and turned by 180 degrees the cop has the strip 30 ahead of it, inside the 25 to 175
    // range.
    Place(4, true, kCompetitorAI, {0.0f, 0.0f, 60.0f, 1.0f}, 180.0f);
    r().AnnounceWeaponSightings();
    EXPECT_EQ(Spoken(), (std::vector<int64_t>{695915, 4, 3}));

    // Facing away, a cop's own strip, or too near: nothing.
    const auto silent = [&](const char* what)
    {
        module->speechEvents.Load(events.data(), uint32_t(events.size()));
        r().AnnounceWeaponSightings();
        EXPECT_EQ(Spoken(), (std::vector<int64_t>{0})) << what;
    };
    Place(4, true, kCompetitorAI, {0.0f, 0.0f, 60.0f, 1.0f}, 0.0f);
    silent("facing away");
    // From 54 the strip at 30 is 24 away, just under the nearest limit of 25.
    Place(4, true, kCompetitorAI, {0.0f, 0.0f, 54.0f, 1.0f}, 180.0f);
    silent("24 away");
    placed[0]->type = WeaponType::CopSpikeStrip;
    // Back at the place and heading that made the cop speak before, so the changed weapon type
    // alone keeps it silent.
    Place(4, true, kCompetitorAI, {0.0f, 0.0f, 60.0f, 1.0f}, 180.0f);
    silent("a cop's strip");
}
} // namespace weapon_introductions_test

namespace weapon_introductions_test
{
// The link finds the weapon by instance id, not by its index in the live list. The two weapons get
// 900 and 901, so 901 is the strip at (6, 7, 8). An unknown id, -1 and a null module all give
// false.
TEST_F(WeaponScenesTest, TheDefaultDisplayTransformIsTheLiveWeaponsOfThatId)
{
    const HudWorld::Links l = HudWorld::DefaultLinks();
    KoMathVPU::Matrix44 m{};
    EXPECT_FALSE(l.weaponDisplayTransform(module.get(), 900, m)) << "nothing live";
    Live(WeaponType::Jammer, 1, {3.0f, 4.0f, 5.0f, 1.0f});
    Live(WeaponType::CopSpikeStrip, 1, {6.0f, 7.0f, 8.0f, 1.0f});
    ASSERT_TRUE(l.weaponDisplayTransform(module.get(), 901, m));
    EXPECT_EQ(m.rows[3].x, 6.0f);
    EXPECT_EQ(m.rows[3].z, 8.0f);
    EXPECT_FALSE(l.weaponDisplayTransform(module.get(), 902, m));
    EXPECT_FALSE(l.weaponDisplayTransform(module.get(), -1, m));
    EXPECT_FALSE(l.weaponDisplayTransform(nullptr, 901, m));
}

// The camera's forward is the main camera's third world row; none without a camera module.
TEST_F(WeaponScenesTest, TheDefaultCameraForwardIsTheMainCamerasThirdRow)
{
    const HudWorld::Links l = HudWorld::DefaultLinks();
    ModuleDirectory& d = GetModuleDirectory();
    // The module directory is shared by the whole program, so its entry is saved here and put back
    // at the end; otherwise it would go on pointing at this function's locals.
    void* saved = d.GetHandleSlot(HandleSlot::CameraEntity);
    KoMathVPU::Vector4 forward{9.0f, 9.0f, 9.0f, 9.0f};
    d.SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    EXPECT_FALSE(l.cameraForward(forward));
    auto camera = std::make_unique<CameraEntityModule>();
    camera->mainCamera.renderCamera.cameraToWorld.rows[2] = {0.6f, 0.0f, -0.8f, 0.0f};
    // The slot holds a state object that points to the module, not the module itself, so the link
    // follows two pointers to reach the camera.
    CameraEntityModuleState handle{camera.get()};
    d.SetHandleSlot(HandleSlot::CameraEntity, &handle);
    ASSERT_TRUE(l.cameraForward(forward));
    EXPECT_EQ(forward.x, 0.6f);
    EXPECT_EQ(forward.z, -0.8f);
    d.SetHandleSlot(HandleSlot::CameraEntity, saved);
}
} // namespace weapon_introductions_test
