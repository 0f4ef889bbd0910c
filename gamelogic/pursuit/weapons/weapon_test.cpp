/*
 * Checks the behaviour weapons share through their base, mostly on EMPs created by the weapons
 * manager. The tests follow a weapon's life: a request is filled in, Init copies it and starts
 * sounds, ticks run the lifetime down, and release stops what was started; hit reports are covered
 * last. A definition carries two presentations, one for the local player's weapons and one for
 * everybody else's, so the owner chosen in a test decides which sounds are expected. A recording
 * sound service keeps the requests, volumes, moves and stops that the tests compare.
 */
#include "gamelogic/pursuit/weapons/weapon.h"

#include <gtest/gtest.h>

#include "gamelogic/game_logic_messages.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace weapon_test
{
using pursuit_test::Fake;
using weapons_test::DefinitionSpec;
using weapons_test::FakeWeapons;
using mode_test::Strings;
using weapons_test::PresentationSpec;

// Competitor 0 is the local player and competitor 1 is not, so a weapon of owner 0 uses the local
// presentation and one of owner 1 the other.
class WeaponBaseTest : public weapons_test::WeaponsTest
{
protected:
    void SetUp() override
    {
        WeaponsTest::SetUp();
        Cop(0, kCompetitorLocalPlayer);
        Cop(1);
        PlaceCar(0, 0, 0, 0);
    }
    UISoundTestRequests& sounds() { return *uiSounds; }
    // A definition of the EMP with the presentations given, lifetime 10 s (level 0) and 4 s
    // (level 1).
    void Emp(const PresentationSpec& local, const PresentationSpec& other, float threshold = 3.0f,
             uint32_t creation = 0)
    {
        // A test that calls this again with a new presentation removes its live weapons first.
        DefinitionSpec d;
        d.limit = 8;
        d.threshold = threshold;
        d.creationSound = creation;
        d.local = local;
        d.other = other;
        Install(WeaponType::CopEMP, d, {{10.0f, 1.0f}, {4.0f, 1.0f}});
    }
};

TEST_F(WeaponBaseTest, ARequestStartsWithItsDefaults)
{
    WeaponRequest r;
    // These fields are dirtied first to show that Set puts the optional ones back to their
    // defaults, so a request object can be used again without leftovers.
    r.position = {9.0f, 9.0f, 9.0f, 9.0f};
    r.scalar = 4.0f;
    r.extra = 3;
    r.model[1] = 2;
    r.Set(WeaponType::Jammer, 5, 2);
    EXPECT_EQ(r.type, 8u);
    EXPECT_EQ(r.owner, 5u);
    EXPECT_EQ(r.level, 2u);
    EXPECT_EQ(r.position.x, 0.0f);
    EXPECT_EQ(r.position.w, 0.0f);
    EXPECT_EQ(r.direction.x, 0.0f);
    EXPECT_EQ(r.direction.y, 0.0f);
    EXPECT_EQ(r.direction.z, 1.0f);
    EXPECT_EQ(r.velocity.z, 0.0f);
    EXPECT_EQ(r.scalar, 0.0f);
    EXPECT_EQ(r.target, 0xFFFFFFFFu);
    EXPECT_EQ(r.model[0], 0u);
    EXPECT_EQ(r.model[1], 0u);
    EXPECT_EQ(r.extra, 0u);
}

TEST_F(WeaponBaseTest, InitCopiesTheRequestCountsItselfAndStartsItsSounds)
{
    PresentationSpec mine{101, 102, 0.0f, 103, 104};
    // The values are the start sound, the loop, the fade reference time, the second sound and the
    // ending sound. The ending sound 104 is not among the requests below, as Init does not play
    // it.
    mine.positional = 1;
    PresentationSpec theirs{201, 0, 0.0f, 0, 204};
    Emp(mine, theirs, 3.0f, 555);
    // Level 1 picks the second record, so the lifetime checked below is 4 s and not 10 s.
    WeaponRequest r = Request(WeaponType::CopEMP, 0, 1);
    r.position = {10.0f, 20.0f, 30.0f, 0.0f};
    r.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    r.velocity = {0.0f, -3.0f, 0.0f, 0.0f};
    r.scalar = 2.5f;
    r.target = 1;
    r.model[0] = 0xAAAA;
    r.model[1] = 0xBBBB;
    r.extra = 17;
    weapons().CreateWeapon(r, 8, false);
    Weapon* w = weapons().FindWeaponById(8);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->module, module.get());
    EXPECT_EQ(w->manager, &weapons());
    EXPECT_EQ(w->position.z, 30.0f);
    EXPECT_EQ(w->direction.x, 1.0f);
    EXPECT_EQ(w->velocity.y, -3.0f);
    EXPECT_EQ(w->type, 2u);
    EXPECT_EQ(w->level, 1u);
    EXPECT_EQ(w->scalar, 2.5f);
    EXPECT_EQ(w->owner, 0u);
    EXPECT_EQ(w->target, 1u);
    uint32_t model[2] = {};
    w->GetModel(model);
    EXPECT_EQ(model[0], 0xAAAAu);
    EXPECT_EQ(model[1], 0xBBBBu);
    EXPECT_EQ(w->extra, 17u);
    EXPECT_FLOAT_EQ(w->lifetime, 4.0f) << "level 1's record";
    EXPECT_EQ(w->levelRecord.entry->id.low, 2001u);
    EXPECT_EQ(w->soundContext.words[0], 0x11u) << "the listener's context for the local owner";
    EXPECT_EQ(w->soundContext.words[1], 0x12u);
    EXPECT_EQ(weapons().GetLiveCountOf(0, 2), 1u);
    EXPECT_EQ(weapons().GetLiveCountOfType(2), 1u);
    // Creation (not positional), start and loop (positional: mode 1), second (mode 5).
    using Sounds = std::vector<std::pair<uint64_t, uint32_t>>;
    // The order matters as well as the ids: creation, start, loop, second. The indexes into
    // Plays() below rely on it.
    EXPECT_EQ(SoundRequests(), (Sounds{{Sound(555), 0}, {Sound(101), 1}, {Sound(102), 1}, {Sound(103), 5}}));
    const UISoundTestRequests::Play loop = sounds().Plays()[2];
    EXPECT_EQ(loop.nameHash, StringCrc32("Hud"));
    EXPECT_EQ(loop.word6, 8) << "the priority";
    EXPECT_EQ(loop.volume, 1.0f);
    EXPECT_EQ(loop.word11, -1);
    EXPECT_EQ(loop.flag, 1);
    EXPECT_EQ(loop.position.y, 20.0f) << "a positional sound starts at the weapon";
    // The two context words are packed into one 64-bit value with word 1 in the upper half: 0x12
    // above 0x11.
    EXPECT_EQ(loop.owner, 0x0000001200000011ull) << "heard in the weapon's sound context";
    EXPECT_EQ(sounds().Plays()[0].position.y, 0.0f) << "the creation sound is not positional";
    EXPECT_EQ(sounds().Plays()[3].position.y, 0.0f);
    EXPECT_EQ(sounds().Plays()[3].owner, 0x0000001200000011ull);
    // The loop was the third request and the second sound the fourth, and their handles match
    // those places.
    EXPECT_EQ(w->loopSound, 3);
    EXPECT_EQ(w->secondSound, 4);

    // Another owner's weapon: the others' presentation, the world context, no creation sound, no
    // loop (id 0 plays nothing).
    const uint32_t before = sounds().PlayCount();
    Weapon* other = Make(WeaponType::CopEMP, 1, 9);
    ASSERT_NE(other, nullptr);
    // Of the other presentation only the start sound 201 is heard: its loop and second ids are 0,
    // the ending sound 204 is not due yet, and the creation sound is kept for the local owner.
    EXPECT_EQ(sounds().PlayCount(), before + 1);
    EXPECT_EQ(sounds().Last().soundId, Sound(201));
    EXPECT_EQ(sounds().Last().category, 0u);
    EXPECT_EQ(sounds().Last().owner, 0x0000002200000021ull) << "the world's sound context";
    EXPECT_EQ(other->soundContext.words[0], 0x21u);
    EXPECT_EQ(other->loopSound, Weapon::kNoSound);
    EXPECT_EQ(other->secondSound, Weapon::kNoSound);
    EXPECT_FLOAT_EQ(other->lifetime, 10.0f);
    EXPECT_EQ(weapons().GetLiveCountOfType(2), 2u);
    // Id 0 plays nothing and leaves any handle at none.
    int32_t handle = 5;
    other->PlaySound(handle, 0, true);
    EXPECT_EQ(handle, Weapon::kNoSound);
    handle = 6;
    other->PlaySecondSound(handle, 0);
    EXPECT_EQ(handle, Weapon::kNoSound);
    EXPECT_EQ(sounds().PlayCount(), before + 1);
    // A refused request leaves the handle at none as well.
    sounds().SetRefusing(true);
    handle = 7;
    other->PlaySound(handle, 201, false);
    EXPECT_EQ(handle, Weapon::kNoSound);
    sounds().SetRefusing(false);
    // A level outside 0..2 reads the nearest level's record.
    EXPECT_FLOAT_EQ(Make(WeaponType::CopEMP, 1, 10, 7)->lifetime, 10.0f);
}

TEST_F(WeaponBaseTest, TheEndingSoundPlaysOnceWhenTheThresholdIsCrossed)
{
    // The sound is due when a tick starts at or above the threshold and ends below it. 3.5 - 0.5
    // stops at exactly 3.0 and stays silent, 3.5 - 0.6 ends at 2.9 and plays, and 3.0 - 0.1 plays
    // because starting on the threshold counts. A start of 2.9 is already past it, and a tick of 0
    // crosses nothing.
    struct Row
    {
        float start;
        float dt;
        bool plays;
    };
    // Threshold 3 s.
    const Row rows[] = {{3.5f, 0.5f, false}, {3.5f, 0.6f, true}, {3.0f, 0.1f, true},
                        {2.9f, 0.1f, false}, {10.0f, 8.0f, true}, {3.0f, 0.0f, false}};
    // The weapons belong to competitor 1, so only the second presentation matters; its fifth
    // value, 700, is the ending sound.
    Emp({}, {0, 0, 0.0f, 0, 700});
    for (const Row& r : rows)
    {
        Weapon* w = Make(WeaponType::CopEMP, 1, 1);
        ASSERT_NE(w, nullptr);
        w->lifetime = r.start;
        const uint32_t before = sounds().PlayCount();
        w->TickLifetime(r.dt);
        EXPECT_EQ(sounds().PlayCount() - before, r.plays ? 1u : 0u) << r.start << " - " << r.dt;
        if (r.plays)
        {
            EXPECT_EQ(sounds().Last().soundId, Sound(700));
        }
        if (r.plays)
        {
            // This tick starts below the threshold, so it does not count as another crossing.
            w->TickLifetime(r.dt);
            EXPECT_EQ(sounds().PlayCount() - before, 1u) << "once";
        }
        // Each round reuses id 1 for the same owner, so the weapon has to go before the next one
        // is made.
        weapons().RemoveWeapon(1, 1, false);
    }
}

TEST_F(WeaponBaseTest, TheLoopFadesWithTheLifetimeOnlyWithAReferenceTime)
{
    // With a reference of 4 s the volume is lifetime / 4 held within 0..1: 9 s gives 1, 3 s gives
    // 0.75, 1 s gives 0.25 and -1 s gives 0.
    PresentationSpec fading{0, 300, 4.0f};
    Emp({}, fading, -1.0f);
    Weapon* w = Make(WeaponType::CopEMP, 1, 1);
    ASSERT_TRUE(Weapon::IsSoundHandle(w->loopSound));
    sounds().StartAll();
    struct Row
    {
        float lifetime;
        float volume;
    };
    const Row rows[] = {{9.0f, 1.0f}, {3.0f, 0.75f}, {1.0f, 0.25f}, {-1.0f, 0.0f}};
    for (const Row& r : rows)
    {
        // Half a second is added so that the tick below lands exactly on the row's lifetime; the
        // volume follows the lifetime after the tick, not before it.
        w->lifetime = r.lifetime + 0.5f;
        w->TickLifetime(0.5f);
        ASSERT_FALSE(sounds().Volumes().empty());
        EXPECT_EQ(sounds().Volumes().back().handle, w->loopSound);
        EXPECT_FLOAT_EQ(sounds().Volumes().back().volume, r.volume) << r.lifetime;
    }
    // Without a reference the volume is never touched.
    weapons().RemoveAllWeapons();
    Emp({}, {0, 300, 0.0f}, -1.0f);
    Weapon* plain = Make(WeaponType::CopEMP, 1, 2);
    sounds().StartAll();
    // Drops the volumes recorded in the first half; otherwise the list could not be empty below.
    sounds().Forget();
    plain->lifetime = 0.5f;
    plain->TickLifetime(0.5f);
    EXPECT_TRUE(sounds().Volumes().empty());
}

TEST_F(WeaponBaseTest, APositionalLoopFollowsTheWeapon)
{
    PresentationSpec p{0, 300};
    p.positional = 1;
    Emp({}, p);
    Weapon* w = Make(WeaponType::CopEMP, 1, 1);
    // Moved after creation, so the position sent by Update must be the weapon's present one and
    // not the one the loop started at.
    w->position = {7.0f, 8.0f, 9.0f, 0.0f};
    sounds().StartAll();
    w->Update(0.1f);
    ASSERT_EQ(sounds().Transforms().size(), 1u);
    EXPECT_EQ(sounds().Transforms()[0].handle, w->loopSound);
    EXPECT_EQ(sounds().Transforms()[0].transform.rows[3].x, 7.0f);
    EXPECT_EQ(sounds().Transforms()[0].transform.rows[3].z, 9.0f);
    KoMathVPU::Matrix44 m;
    // The base transform has no rotation: the first three rows are the unit axes and row 3 is the
    // position. Its w must be 1 although the weapon's own position carries 0 there.
    w->GetDisplayTransform(m);
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].z, 1.0f);
    EXPECT_EQ(m.rows[2].x, 0.0f);
    EXPECT_EQ(m.rows[3].y, 8.0f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    EXPECT_FALSE(w->HasHitAnyone());
    // Not positional: the loop stays where it was.
    weapons().RemoveAllWeapons();
    Emp({}, {0, 300});
    Weapon* still = Make(WeaponType::CopEMP, 1, 2);
    still->position = {1.0f, 1.0f, 1.0f, 0.0f};
    sounds().StartAll();
    // The record still holds the move from the first half, so the check is that the count does not
    // grow.
    const size_t moves = sounds().Transforms().size();
    still->Update(0.1f);
    EXPECT_EQ(sounds().Transforms().size(), moves);
}

TEST_F(WeaponBaseTest, ReleaseStopsTheSoundsAndTheSequenceAndUncounts)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {901, 902});
    PresentationSpec p{0, 300, 0.0f, 301};
    // Index 0 holds 0, meaning no sequence, and the valid indexes end at 2. The first two calls
    // below try index 3 and index 0, and neither may start anything.
    p.sequences = {0, 901, 902};
    Emp({}, p);
    Weapon* w = Make(WeaponType::CopEMP, 1, 1);
    w->StartEffectSequence(3, false);
    w->StartEffectSequence(0, false);
    EXPECT_EQ(w->sequence, 0u) << "past the count, and an entry of 0, start nothing";
    w->StartEffectSequence(1, false);
    ASSERT_NE(w->sequence, 0u);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 901u);
    // The handles and the sequence id are saved now because release sets the weapon's own handles
    // back to none, and the checks below need the old values.
    const int32_t loop = w->loopSound, second = w->secondSound;
    const uint32_t sequence = w->sequence;
    sounds().StartAll();
    ManagerCallLog::Clear();
    weapons().RemoveWeapon(1, 1, false);
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 1), 0u) << "the sequence released";
    // Stops come in the reverse of the starting order: the loop was started before the second
    // sound.
    EXPECT_EQ(sounds().Stopped(), (std::vector<int32_t>{second, loop})) << "the second sound first";
    EXPECT_FALSE(sequence_slots_test::Sequences(*module).IsRunningInWeaponSlots(int32_t(sequence)));
    EXPECT_EQ(w->loopSound, Weapon::kNoSound);
    EXPECT_FALSE(weapons().IsWeaponActive(1, 2));
    EXPECT_EQ(weapons().GetLiveCountOfType(2), 0u);
    // A detached sequence runs on past the base release (the EMP's own release ends it).
    struct PlainWeapon final : Weapon
    {
    } d;
    // This weapon is not made through the manager, so its manager has to be set by hand before
    // Init. Using a plain subclass means that Release below is the base's own.
    d.manager = &weapons();
    d.Init(module.get(), weapons().GetDefinitionHandle(WeaponType::CopEMP), Request(WeaponType::CopEMP, 1), 2);
    // The second argument detaches the sequence. The attached one above ended with its weapon;
    // this one must still be running after Release.
    d.StartEffectSequence(2, true);
    const uint32_t detached = d.sequence;
    d.Release();
    EXPECT_TRUE(sequence_slots_test::Sequences(*module).IsRunningInWeaponSlots(int32_t(detached)));
    // No free slot: nothing starts.
    Weapon* e = Make(WeaponType::CopEMP, 1, 3);
    // The detached sequence still holds one of the three slots, so these two fill the rest and the
    // next weapon finds none free.
    e->StartEffectSequence(1, false);
    e->StartEffectSequence(2, false);
    const uint32_t kept = e->sequence;
    Weapon* f = Make(WeaponType::CopEMP, 1, 4);
    f->StartEffectSequence(1, false);
    EXPECT_EQ(f->sequence, 0u) << "three slots, all taken";
    EXPECT_EQ(e->sequence, kept);
}

TEST_F(WeaponBaseTest, AReportedHitIsQueuedAndSent)
{
    SetSession(mode_test::Session::kHost);
    // The competitors are tied to player ids here, so the messages can be checked for players and
    // not for competitor indexes.
    Cop(0, kCompetitorLocalPlayer, kHostPlayer);
    Racer(2, kCompetitorRemotePlayer, kClientPlayer);
    Emp({}, {});
    Weapon* w = Make(WeaponType::CopEMP, 0, 1, 1);
    // Clears whatever creating the weapon sent, so that the two messages counted below are the two
    // hits.
    ClearSent();
    w->ReportHit(true, 2);
    // A victim of -1 means nobody was hit. It is stored in the queue as 0xFFFFFFFF and goes out in
    // the message as the same value.
    w->ReportHit(false, -1);
    ASSERT_EQ(weapons().hitCount, 2u);
    const WeaponHitEvent& h = *weapons().GetHitEvent(0);
    EXPECT_EQ(h.victim, 2u);
    EXPECT_EQ(h.reporter, 2u);
    EXPECT_EQ(h.owner, 0u);
    EXPECT_EQ(h.type, 2u);
    EXPECT_EQ(h.success, 1);
    EXPECT_EQ(h.level, 1u);
    EXPECT_EQ(weapons().GetHitEvent(1)->victim, 0xFFFFFFFFu);
    EXPECT_EQ(weapons().GetHitEvent(1)->success, 0);
    const auto sent = SentOf<PlayerHitWeaponMessage>(GameLogicNetwork::kPlayerHitWeapon);
    ASSERT_EQ(sent.size(), 2u);
    // Competitor 0 is sent as the host's player id and victim 2 as the client's. The kind is the
    // weapon type, the flag the success and the value the level.
    EXPECT_EQ(sent[0]->entities[0], uint32_t(kHostPlayer));
    EXPECT_EQ(sent[0]->entities[1], uint32_t(kClientPlayer));
    EXPECT_EQ(sent[0]->kind, 2u);
    EXPECT_EQ(sent[0]->flag, 1);
    EXPECT_EQ(sent[0]->value, 1);
    EXPECT_EQ(sent[1]->entities[1], 0xFFFFFFFFu);
    EXPECT_EQ(sent[1]->flag, 0);
}
} // namespace weapon_test
