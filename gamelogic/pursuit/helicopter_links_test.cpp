/*
 * Drives the helicopter's default link table against real and faked game modules and checks what
 * comes back through it. One fixture sets up the game-logic module with an audio inbox of its own,
 * the other a running weapons manager and a jammer range of 50 m. The link table is a static
 * shared by the whole program, so the tests put the defaults in before reading it through
 * GetLinks. The tests change what a module holds, then call the same link again, which works
 * because the links look their module up on every call.
 */
#include <gtest/gtest.h>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "audio/module/audio_messages.h"
#include "core/text/crc.h"
#include "gamelogic/pursuit/helicopter_sound_bank_test_support.h"
#include "gamelogic/pursuit/helicopter_test_world.h"
#include "gamelogic/pursuit/rule_record_test_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "ui/managers/ui_road_map_data.h"

#include <cstring>

namespace helicopter_links_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
class HelicopterLinksTest : public helicopter_test::HelicopterWorldTest
{
protected:
    // The base fixture comes up first, then the audio inbox slot is pointed at this fixture's own
    // buffer and the previous pointer is kept.
    void SetUp() override
    {
        HelicopterWorldTest::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_saved = d.GetInboxSlot(InboxSlot::Audio);
        audioInbox.Construct();
        d.SetInboxSlot(InboxSlot::Audio, &audioInbox);
    }
    void TearDown() override
    {
        // The old inbox goes back before the base tears down, since audioInbox is a member and the
        // directory would otherwise keep a pointer to it after the fixture is gone.
        GetModuleDirectory().SetInboxSlot(InboxSlot::Audio, m_saved);
        HelicopterWorldTest::TearDown();
    }
    ModuleCommandBufferStorage<8, 1024> audioInbox;
    void* m_saved = nullptr;
};

TEST_F(HelicopterLinksTest, TheModuleHoldsItAndTheHelicoptersPlayThroughIt)
{
    // The game-logic module's pool is the one the running game's helicopters get.
    HelicopterWorld::ResetLinks();
    VoicePool pool;
    module->helicopterPool = &pool;
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    ASSERT_NE(l.voicePool, nullptr);
    EXPECT_EQ(l.voicePool(), &pool);
    EXPECT_EQ(state.GetHelicopterVoicePool(), &pool);
    // The frame's sync peer is the competitor of the scheduler's player.
    Racer(3, kCompetitorRemotePlayer, 5);
    // The scheduler holds a player number, not a competitor index: player 5 is looked up and
    // answers competitor 3.
    module->schedulerValue = 5;
    EXPECT_EQ(l.stateSyncPeer(), 3);
    // A negative scheduler value means no player was chosen; the link answers -1 without searching
    // the competitors.
    module->schedulerValue = -1;
    EXPECT_EQ(l.stateSyncPeer(), -1);
    // Without a vehicle world the helicopter has no body to read.
    Matrix44 m;
    Vector4 v;
    EXPECT_FALSE(l.getBody(77, m, v));
}
} // namespace helicopter_links_test

namespace helicopter_links_test
{
// The default links over the running weapons manager, the pursuit rules' jammer range and the
// road map.
class HelicopterManagerLinksTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        HelicopterWorld::ResetLinks();
        // The record describes one field of one 4-byte element at offset 0, so the float copied in
        // below is the whole value.
        const VastrelFieldRecord records[] = {{0x61858da3u, 1, 1, 0, 4}};
        uint8_t* range = rule_record_test::InstallRuleRecord(memory, pursuit(), records);
        const float metres = 50.0f;
        std::memcpy(range, &metres, 4);
    }
    void TearDown() override
    {
        // The table outlives the test, so it goes back to the defaults for whichever test runs
        // next.
        HelicopterWorld::ResetLinks();
        WeaponClassTest::TearDown();
    }
    loader_test::LowBlock memory{0x4000};
};

TEST_F(HelicopterManagerLinksTest, StripsAreAskedOfAndTimedByTheManager)
{
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    weapons_test::DefinitionSpec strip;
    // The three numbers are the ids that the unlocked list is matched against; the link answers
    // with the index of the level, not with the id.
    strip.levels[0] = 1101;
    strip.levels[1] = 1102;
    strip.levels[2] = 1103;
    Install(WeaponType::HelicopterSpikeStrip, strip, {{10.0f, 1.0f}, {10.0f, 1.0f}, {10.0f, 1.0f}});
    // The link folds a negative level into 0, so "nothing unlocked" and "level 0 unlocked" read
    // the same to the caller.
    EXPECT_EQ(l.getUnlockedLevel(WeaponType::HelicopterSpikeStrip), 0u) << "nothing unlocked";
    weapons_test::FakeWeapons().unlocked = {1101, 1102};
    // Ids 1101 and 1102 are levels 0 and 1, and the highest unlocked one counts, hence 1.
    EXPECT_EQ(l.getUnlockedLevel(WeaponType::HelicopterSpikeStrip), 1u);
    weapons_test::FakeWeapons().unlocked = {1101, 1102, 1103};
    EXPECT_EQ(l.getUnlockedLevel(WeaponType::HelicopterSpikeStrip), 2u);

    // On the machine that makes weapons the request waits in the manager's queue.
    Cop(2);
    ASSERT_TRUE(l.requestWeapon(WeaponType::HelicopterSpikeStrip, 2, 2, 15.0f, Vector4{3.0f, 40.0f, -7.0f, 1.0f},
                                Vector4{0.6f, 0.0f, 0.8f, 0.0f}));
    ASSERT_EQ(weapons().pendingCount, 1u);
    const WeaponRequest& r = weapons().pending[0];
    EXPECT_EQ(r.type, uint32_t(WeaponType::HelicopterSpikeStrip));
    EXPECT_EQ(r.level, 2u);
    EXPECT_EQ(r.owner, 2u);
    // The link takes no target and sets none, so the request keeps the "no target" value.
    EXPECT_EQ(r.target, WeaponRequest::kNoTarget);
    EXPECT_EQ(r.scalar, 15.0f);
    EXPECT_EQ(r.position.y, 40.0f);
    EXPECT_EQ(r.position.z, -7.0f);
    EXPECT_EQ(r.direction.x, 0.6f);
    EXPECT_EQ(r.direction.z, 0.8f);
    // The owner is tested while still signed; cast to unsigned, -1 would become a huge owner
    // number in the queued request.
    EXPECT_FALSE(l.requestWeapon(WeaponType::HelicopterSpikeStrip, 0, -1, 15.0f, Vector4{}, Vector4{}));
    EXPECT_EQ(weapons().pendingCount, 1u) << "no owner, no request";

    // The owner's live strip gets the new lifetime; another owner's keeps its own.
    Weapon* mine = Make(WeaponType::HelicopterSpikeStrip, 2, 61);
    Cop(3);
    Weapon* theirs = Make(WeaponType::HelicopterSpikeStrip, 3, 62);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    const float before = theirs->lifetime;
    l.setLiveWeaponLifetime(2, WeaponType::HelicopterSpikeStrip, 2.75f);
    EXPECT_EQ(mine->lifetime, 2.75f);
    EXPECT_EQ(theirs->lifetime, before);
    l.setLiveWeaponLifetime(4, WeaponType::HelicopterSpikeStrip, 1.0f);
    EXPECT_EQ(mine->lifetime, 2.75f) << "an owner without one changes nothing";
}

TEST_F(HelicopterManagerLinksTest, OnlyARacersJammerCoversThePointWithinItsRange)
{
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    weapons_test::DefinitionSpec jammer;
    Install(WeaponType::Jammer, jammer, {{10.0f, 1.0f}});
    const Vector4 heli{5.0f, 30.0f, 5.0f, 1.0f};
    EXPECT_FALSE(l.isJammedAt(heli)) << "no jammer";
    // Racer 1's car 30 up and 39 along: 49.2 m from the point, inside the 50 m range.
    Racer(1);
    PlaceCar(1, 5.0f, 0.0f, 44.0f);
    ASSERT_NE(Make(WeaponType::Jammer, 1, 71), nullptr);
    // The link compares squares: 30² + 39² = 2421 is below 50² = 2500.
    EXPECT_TRUE(l.isJammedAt(heli));
    // The same jammer is asked again after its car has moved, so its position has to be read at
    // the time of the call. Now 30² + 41² = 2581 is past 2500.
    PlaceCar(1, 5.0f, 0.0f, 46.0f);
    EXPECT_FALSE(l.isJammedAt(heli)) << "50.8 m away";
    // A cop's jammer covers nothing for the helicopter.
    weapons().RemoveAllWeapons();
    Cop(2);
    // The cop's car stands exactly on the point, distance 0, so nothing but the owner's side can
    // make the answer false.
    PlaceCar(2, 5.0f, 30.0f, 5.0f);
    ASSERT_NE(Make(WeaponType::Jammer, 2, 72), nullptr);
    EXPECT_FALSE(l.isJammedAt(heli));
}

TEST_F(HelicopterManagerLinksTest, ModelsIconsAndWreckCausesComeFromTheirOwners)
{
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    // The manager has five models but the link hands out the first three; filling all five shows
    // that level 7 stops at index 2 and does not run on to 3 or 4.
    loader_test::LowBlock block{5 * sizeof(ResourceEntry)};
    auto* entries = new (block.Base()) ResourceEntry[5];
    for (uint32_t i = 0; i < 5; ++i)
        weapons().models[i].entry = &entries[i];
    EXPECT_EQ(l.helicopterModel(0).entry.Get(), &entries[0]);
    EXPECT_EQ(l.helicopterModel(1).entry.Get(), &entries[1]);
    EXPECT_EQ(l.helicopterModel(2).entry.Get(), &entries[2]);
    EXPECT_EQ(l.helicopterModel(7).entry.Get(), &entries[2]) << "past stage 3 the last stage";
    // The handles point at entries inside the local block, so they are cleared before it goes out
    // of scope.
    for (uint32_t i = 0; i < 5; ++i)
        weapons().models[i] = DovResource::THandle{};

    const uint32_t id = l.addIcon("WEAPON", "HeliRange", Vector4{1.0f, 2.0f, 3.0f, 1.0f}, 0.5f);
    ASSERT_NE(id, 0u);
    const MapIcon* icon = GetUIRoadMapData().FindIcon(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->typeHash, StringCrc32("WEAPON"));
    EXPECT_EQ(icon->nameHash, StringCrc32("HeliRange"));
    EXPECT_EQ(icon->heading, 0.5f);
    l.updateIcon(id, Vector4{4.0f, 5.0f, 6.0f, 1.0f}, -1.25f);
    // The icon pointer found before the update is read again here: the update changes the icon in
    // place and keeps its id.
    EXPECT_EQ(icon->position.z, 6.0f);
    EXPECT_EQ(icon->heading, -1.25f);
    l.removeIcon(id);
    EXPECT_EQ(GetUIRoadMapData().FindIcon(id), nullptr);
    // A full map refuses the icon: the helicopter keeps none.
    for (uint32_t i = 0; i < 40; ++i)
        l.addIcon("WEAPON", "Cloak", Vector4{}, 0.0f);
    // The map's own "no icon" value is turned into 0, so a caller has one value to test for, the
    // same one an unset id has.
    EXPECT_EQ(l.addIcon("WEAPON", "HeliRange", Vector4{}, 0.0f), 0u);

    // The pursuit roles' wreck cause of the car.
    RoleWorld::GetLinks().getWreckCause = [](int32_t car) { return car == 4 ? 5 : 0; };
    EXPECT_EQ(l.getCarWreckCause(4), 5u);
    EXPECT_EQ(l.getCarWreckCause(3), 0u);
}
} // namespace helicopter_links_test

namespace helicopter_links_test
{
TEST_F(HelicopterManagerLinksTest, TheBankIsTheOneTheManagerLoaded)
{
    const HelicopterLinks& l = HelicopterWorld::GetLinks();
    EXPECT_EQ(l.soundBank(), nullptr) << "not loaded yet";
    // Both blocks must lie in low memory, because the fix-up writes their addresses into 32-bit
    // words.
    loader_test::LowBlock bank{4096}, definitions{4096};
    const helicopter_bank_test::Voice wash{{0x5101, 0x5102}, 75.5f};
    const std::string image =
        helicopter_bank_test::BankImage({{{0x1101, 0x1102}, 400.0f}}, {{{0x2101, 0x2102}, 120.0f}}, nullptr, &wash);
    // The image has to be copied before Definitions runs, which writes the bank's definition
    // handle into the first bytes of the same block; copying later would overwrite it.
    std::memcpy(bank.Base(), image.data(), image.size());
    // The entries start 512 bytes in, past the area that Definitions clears and fills with the two
    // definitions.
    auto* entries = reinterpret_cast<ResourceEntry*>(definitions.Base() + 512);
    helicopter_bank_test::Definitions(definitions.Base(), entries, bank.Base(), 2048);
    helicopter_bank_test::Resolve(bank.Base(), image.size(), &entries[1]);
    weapons().helicopterSoundBank.entry = &entries[2];
    weapons().helicopterSoundBank.offset = 0;
    // The bank returned lives in the link's static records, and the next call to the link fills
    // them again.
    const HelicopterSoundBank* b = l.soundBank();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->chopCount, 1u);
    EXPECT_EQ(b->chops[0].range, 400.0f);
    EXPECT_EQ(b->rotors[0].wave[1], 0x2102u);
    // The image was built without a howl: a missing single voice reads as null and does not fail
    // the bank.
    EXPECT_EQ(b->howl, nullptr);
    ASSERT_NE(b->wash, nullptr);
    EXPECT_EQ(b->wash->wave[0], 0x5101u);
    // The manager's handle is cleared while the blocks it leads to still exist.
    weapons().helicopterSoundBank = DovResource::THandle{};
}
} // namespace helicopter_links_test
