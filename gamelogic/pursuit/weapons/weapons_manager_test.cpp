/*
 * Drives one weapons manager through its own calls and through messages delivered as if from other
 * machines, then reads back its fields, its event queues and the messages it sent. Each test first
 * sets up competitors, cars, session and clock as it needs them. Definitions installed by the
 * set-up decide what can be created, and the session decides whether a request is queued here or
 * sent to the host. Creation, ageing and removal run through Update, so a check on their results
 * comes after the frame that causes them. The last two tests repeat this with a flying helicopter,
 * once flown on this machine and once flown by a peer.
 */
#include "gamelogic/pursuit/weapons/weapons_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"

namespace weapons_manager_test
{
using mode_test::Session;
using pursuit_test::Fake;
using weapons_test::DefinitionSpec;
using weapons_test::FakeWeapons;
using mode_test::Strings;

// The types installed here are the ones a test can create without further work. RacerEMP and
// Jammer are left out, so a test that needs one must install it first. Many expected numbers
// below, such as lifetimes, limits and the count of level records, follow from this table.
class WeaponsManagerTest : public weapons_test::WeaponsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the installs and the manager reached through the
        // module depend on it.
        WeaponsTest::SetUp();
        // Spike strips of two levels (10 s and 20 s), EMPs, a helicopter and a roadblock.
        Install(WeaponType::RacerSpikeStrip, Limit(70), {{10.0f, 30.0f}, {20.0f, 25.0f}});
        // The first number of a pair is the lifetime in seconds a new weapon of that level starts
        // with: later checks find 10 on this strip and 5 on the EMP. The limit of 70 equals the
        // pool and live list sizes, so for strips the storage runs out no later than the limit.
        Install(WeaponType::CopSpikeStrip, Limit(70), {{10.0f, 30.0f}});
        Install(WeaponType::CopEMP, Limit(4), {{5.0f, 40.0f}});
        Install(WeaponType::Helicopter, Limit(4), {{60.0f, 90.0f}});
        Install(WeaponType::RoadBlock, Limit(4), {{30.0f, 90.0f}});
        // With a limit of 1, a second overdrive is refused whoever asks for it, which the factory
        // test uses.
        Install(WeaponType::Overdrive, Limit(1), {{8.0f, 20.0f}});
        Install(WeaponType::HelicopterSpikeStrip, Limit(70), {{4.0f, 0.0f}});
        // The counter belongs to the process and not to the manager, so without this reset the ids
        // would depend on which tests ran before. The request test expects its first ids to be 0
        // to 3.
        WeaponsManager::NextInstanceId() = 0;
    }
    // Everything but the limit keeps the default of the spec; the level list is passed to Install
    // separately.
    static DefinitionSpec Limit(int32_t limit)
    {
        DefinitionSpec d;
        d.limit = limit;
        return d;
    }
    // The ids come in live list order, not in order of creation. That makes the move of the last
    // entry into a gap visible: after 10, 11, 12, 13 lose 10, this gives 13, 11, 12.
    std::vector<uint32_t> LiveIds() const
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < module->modes.weaponsManager->GetLiveCount(); ++i)
            ids.push_back(module->modes.weaponsManager->GetLive(i)->instanceId);
        return ids;
    }
};

TEST_F(WeaponsManagerTest, TheDataNamesAndNumbers)
{
    // The numbers and names are written out again instead of being read from the header, so a
    // changed constant fails here until both places agree.
    const uint32_t numbers[12] = {0,      224664, 261050, 590608, 261051, 204531,
                                  590609, 618189, 261053, 224639, 224672, 224689};
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_EQ(WeaponsManager::kDefinitionNumbers[t], numbers[t]) << t;
    EXPECT_STREQ(WeaponsManager::kWeaponSoundBundle, "GAMELOGIC\\WEAPONSOUND.BNDL");
    EXPECT_STREQ(WeaponsManager::kWeaponBundle, "GAMELOGIC\\WEAPONS.BNDL");
    EXPECT_STREQ(WeaponsManager::kHelicopterSoundBundle, "GAMELOGIC\\HELICOPTERSOUNDS.BNDL");
    EXPECT_EQ(WeaponsManager::kSoundTable, 9u);
    EXPECT_EQ(WeaponsManager::kSoundSecondTable, 6u);
    EXPECT_EQ(WeaponsManager::kDataTable, 13u);
    const char* models[5] = {
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_FED_01/COP_HEL_FED_01_WC?ID=405753",
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_02/COP_HEL_FED_01_WC_Stage2?ID=677430",
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_03/COP_HEL_FED_01_WC_Stage3?ID=677444",
        "gamedb://vornex/World/Models/PSW/Cop_Spikestrip?ID=423680",
        "gamedb://vornex/World/Models/PSW/Racer_Spikestrip?ID=331406"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(WeaponsManager::kModelNames[i], models[i]);
    // An empty name does not mean an unusable type. Types 0, 7 and 10 have no class, but 11, the
    // helicopter's spike strip, has an empty name as well and can still be created.
    const char* names[12] = {"",         "Helicopter", "CopEMP", "RacerSpikeStrip", "CopSpikeStrip", "Overdrive",
                             "RacerEMP", "",           "Jammer", "RoadBlock",       "",              ""};
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_STREQ(WeaponType::GetTypeName(t), names[t]) << t;
    // Type 12 is one past the table and must give the empty name instead of a read outside it.
    EXPECT_STREQ(WeaponType::GetTypeName(12), "");
    static_assert(WeaponsManager::kPoolSlots == 70 && WeaponsManager::kHitCapacity == 16 &&
                  WeaponsManager::kPendingCapacity == 4 && WeaponsManager::kLevelRecords == 40);
}

TEST_F(WeaponsManagerTest, LoadingWaitsForLateListsAndRunsOnWhenNothingIsPending)
{
    WeaponsManager& w = weapons();
    EXPECT_TRUE(w.LoadWeaponBundles()) << "without a loader every list answers at once";
    EXPECT_EQ(w.weaponsLoadState, 6u);
    w.weaponsLoadState = 0;
    // Set back by hand so that the 8 counted below come from the second pass alone.
    w.levelRecordCount = 0;
    // This is the state of the list the manager itself inherits, and step 2 waits on it. The state
    // of bundleImports is a separate one and holds the later steps 4 and 5.
    w.state = Contract::StateWaiting;
    w.weaponsLoadState = 2;
    EXPECT_FALSE(w.LoadWeaponBundles());
    EXPECT_EQ(w.weaponsLoadState, 2u);
    w.state = Contract::StateIdle;
    EXPECT_FALSE(w.LoadWeaponBundles()) << "idle counts as not yet";
    EXPECT_EQ(w.weaponsLoadState, 2u);
    // The bundles are in: definitions, then the level ids of the installed definitions (2 + 1 + 1
    // + 1 + 1 + 1 + 1 = 8 non-zero ids, by type order) in one call.
    w.state = Contract::StateComplete;
    EXPECT_TRUE(w.LoadWeaponBundles());
    EXPECT_EQ(w.weaponsLoadState, 6u);
    // The racer's spike strip brings two level ids and the six other installed types one each, so
    // 2 + 6 = 8.
    EXPECT_EQ(w.levelRecordCount, 8u);
    EXPECT_TRUE(w.levelRecords[0].IsNull()) << "slots are filled by the acquire";
    EXPECT_TRUE(w.LoadWeaponBundles());
    w.weaponsLoadState = 7;
    EXPECT_FALSE(w.LoadWeaponBundles()) << "above 6";
    // A late import list holds step 4 and step 5.
    w.weaponsLoadState = 4;
    // The manager's own list is still complete here, so it is the import list alone that holds
    // these steps. The step number must not move while the answer is false.
    w.bundleImports.state = Contract::StateWaiting;
    EXPECT_FALSE(w.LoadWeaponBundles());
    EXPECT_EQ(w.weaponsLoadState, 4u);
    w.weaponsLoadState = 5;
    EXPECT_FALSE(w.LoadWeaponBundles());
    EXPECT_EQ(w.weaponsLoadState, 5u);
}

TEST_F(WeaponsManagerTest, HelicopterSoundsAndModelsStepWithTheUpdate)
{
    WeaponsManager& w = weapons();
    w.Update();
    EXPECT_EQ(w.helicopterSoundState, 0u) << "waits for the gameplay-assets flag";
    EXPECT_EQ(w.modelsRequested, 0);
    // The two flags gate different things: helicopter sounds wait for the assets flag, models for
    // the world. Both are raised together here, so the standing clock is the one thing left that
    // can hold them back.
    FakeWeapons().assetsMayLoad = true;
    FakeWeapons().worldReady = true;
    clock().running = 0;
    w.Update();
    EXPECT_EQ(w.helicopterSoundState, 0u) << "nothing while the clock stands";
    EXPECT_EQ(w.modelsRequested, 0);
    clock().running = 1;
    w.Update();
    // One running update takes the sounds from step 0 to step 2, where they stay until the list
    // reports that it is complete.
    EXPECT_EQ(w.helicopterSoundState, 2u);
    EXPECT_EQ(w.modelsRequested, 1);
    w.state = Contract::StateWaiting;
    w.Update();
    EXPECT_EQ(w.helicopterSoundState, 2u) << "the bundle is late";
    w.state = Contract::StateComplete;
    w.Update();
    EXPECT_EQ(w.helicopterSoundState, 3u);
    // The world goes away and comes back: the flag follows it either way.
    FakeWeapons().worldReady = false;
    // A handle is planted so that the check can tell a kept one from one that was never filled.
    // Losing the world resets the request flag but leaves the handles, and the return of the world
    // raises the flag again.
    w.models[0] = data.Handle(data.Instance({}), 5);
    w.Update();
    EXPECT_EQ(w.modelsRequested, 0);
    EXPECT_FALSE(w.models[0].IsNull()) << "handles stay while the world is away";
    FakeWeapons().worldReady = true;
    w.Update();
    EXPECT_EQ(w.modelsRequested, 1);
}

TEST_F(WeaponsManagerTest, RequestsQueueOnTheAuthorityAndCreateWithIdsFromTheCounter)
{
    // A host is authoritative, so requests go into its own queue and the weapons get their ids
    // here.
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, kHostPlayer);
    Cop(1, kCompetitorRemotePlayer, kClientPlayer);
    PlaceCar(0, 0, 0, 0);
    WeaponsManager& w = weapons();
    WeaponRequest r = Request(WeaponType::CopSpikeStrip, 1, 0);
    r.position = {100.0f, 2.0f, -300.0f, 0.0f};
    r.direction = {0.6f, 0.0f, 0.8f, 0.0f};
    r.velocity = {1.0f, -2.0f, 3.0f, 0.0f};
    r.scalar = 12.5f;
    r.target = 0;
    r.extra = 77;
    // The two words travel as one 64-bit value with model[0] as the low half: 0x89ABCDEF and
    // 0x01234567 become 0x0123456789ABCDEF in the message.
    r.model[0] = 0x89ABCDEF;
    r.model[1] = 0x01234567;
    for (int i = 0; i < 5; ++i)
        w.RequestWeapon(r);
    EXPECT_EQ(w.pendingCount, 4u) << "the fifth is dropped";
    EXPECT_EQ(w.GetLiveCount(), 0u) << "created at the next update";
    ClearSent();
    // One update empties the whole queue in order. Each request takes the next counter value as
    // its id, adds a spawn event and sends one message to the peers.
    w.Update();
    EXPECT_EQ(LiveIds(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(w.pendingCount, 0u);
    EXPECT_EQ(w.spawnedCount, 4u);
    EXPECT_EQ(w.GetSpawnEvent(3)->owner, 1u);
    EXPECT_EQ(w.GetSpawnEvent(3)->target, 0u);
    EXPECT_EQ(w.GetSpawnEvent(3)->type, 4u);
    EXPECT_EQ(w.GetSpawnEvent(4), nullptr);
    EXPECT_EQ(w.GetSpawnEvent(-1), nullptr);
    const auto adds = SentOf<AddWeaponMessage>(GameLogicNetwork::kAddWeapon);
    ASSERT_EQ(adds.size(), 4u);
    const AddWeaponMessage& a = *adds[2];
    EXPECT_EQ(a.weapon, 2u);
    // Messages name players and not competitor slots, as the slots are local to the manager's
    // records. Owner slot 1 goes out as the client's player and target slot 0 as the host's.
    EXPECT_EQ(a.entities[0], uint32_t(kClientPlayer));
    EXPECT_EQ(a.entities[1], uint32_t(kHostPlayer));
    EXPECT_EQ(a.position[0], 100.0f);
    EXPECT_EQ(a.position[2], -300.0f);
    EXPECT_EQ(a.direction[2], 0.8f);
    EXPECT_EQ(a.velocity[1], -2.0f);
    EXPECT_EQ(a.value, 12.5f);
    EXPECT_EQ(a.extra, 77);
    EXPECT_EQ(a.model, 0x0123456789ABCDEFull);
    EXPECT_EQ(a.words[1], 4) << "the type goes first";
    EXPECT_EQ(a.words[0], 0);
    // The counter is process-wide and only the update advances it.
    w.CreateWeapon(r, 40, false);
    w.RequestWeapon(r);
    w.Update();
    // Ids 0 to 3 are used up by the first four requests. The weapon created directly with id 40
    // leaves the counter alone, so the queued one gets 4 and the counter ends at 5.
    EXPECT_EQ(LiveIds().back(), 4u);
    EXPECT_EQ(WeaponsManager::NextInstanceId(), 5u);

    // A client asks the host instead, and drops what it had queued.
    SetSession(Session::kClient);
    ClearSent();
    // A count of 2 is planted to show two things: asking the host does not touch the local queue,
    // and the next update on a client empties that queue without creating anything.
    w.pendingCount = 2;
    r.target = 0;
    w.RequestWeapon(r);
    EXPECT_EQ(w.pendingCount, 2u);
    const auto asks = SentOf<RequestWeaponMessage>(GameLogicNetwork::kRequestWeapon);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0]->entities[0], uint32_t(kClientPlayer));
    EXPECT_EQ(asks[0]->entities[1], 0xFFFFFFFFu) << "the target takes no part in a challenge";
    // The request message carries the type in words[0] and the level in words[1], while the add
    // message above has the type in words[1]. Code that fills or reads both must not share one
    // index.
    EXPECT_EQ(asks[0]->words[0][0], 4);
    EXPECT_EQ(asks[0]->words[1][0], 0);
    EXPECT_EQ(asks[0]->model, 0x0123456789ABCDEFull);
    EXPECT_EQ(asks[0]->extra, 77);
    EXPECT_EQ(asks[0]->value, 12.5f);
    EXPECT_EQ(asks[0]->position.z, -300.0f);
    const size_t live = w.GetLiveCount();
    w.Update();
    EXPECT_EQ(w.pendingCount, 0u);
    EXPECT_EQ(w.GetLiveCount(), live) << "a client creates nothing from its queue";
}

TEST_F(WeaponsManagerTest, TheFactoryRefusesWhatItCannotBuildOrStore)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    Cop(2);
    WeaponsManager& w = weapons();
    // A limit of 1 holds across owners.
    ASSERT_NE(Make(WeaponType::Overdrive, 1, 1), nullptr);
    EXPECT_EQ(Make(WeaponType::Overdrive, 2, 2), nullptr);
    EXPECT_EQ(w.spawnedCount, 1u) << "a refused request leaves no trace";
    // Types without a class, and types outside the table.
    for (uint32_t type : {0u, 7u, 10u, 12u, 0xFFFFFFFFu})
    {
        // These types get a definition with room to spare, so the refusal comes from the missing
        // class and not from a limit of 0. Types 12 and above use entry 0, which keeps the write
        // inside the table of 12.
        w.definitions[type < 12 ? type : 0] = data.Definition(Limit(9));
        EXPECT_EQ(Make(type, 1, 100 + type), nullptr) << type;
    }
    // No definition: a limit of 0.
    EXPECT_EQ(Make(WeaponType::Jammer, 1, 3), nullptr);
    // Two helicopters and two roadblocks at most, whatever the limit.
    Install(WeaponType::Helicopter, Limit(9), {{60.0f, 0.0f}});
    // The limit is raised to 9 so that the third roadblock fails for want of a storage slot and
    // not because of its definition.
    Install(WeaponType::RoadBlock, Limit(9), {{60.0f, 0.0f}});
    EXPECT_NE(Make(WeaponType::Helicopter, 0, 10), nullptr);
    EXPECT_NE(Make(WeaponType::Helicopter, 2, 11), nullptr);
    EXPECT_EQ(Make(WeaponType::Helicopter, 2, 12), nullptr);
    EXPECT_NE(Make(WeaponType::RoadBlock, 0, 13), nullptr);
    EXPECT_NE(Make(WeaponType::RoadBlock, 2, 14), nullptr);
    EXPECT_EQ(Make(WeaponType::RoadBlock, 2, 15), nullptr);
    EXPECT_EQ(w.helicopterInUse[0] + w.helicopterInUse[1] + w.roadblockInUse[0] + w.roadblockInUse[1], 4);
    // The pool: a freed slot is used again.
    w.RemoveWeapon(0, 10, false);
    // The helicopter with id 10 was built first and took slot 0, so its removal must clear that
    // flag and the next helicopter must find the slot again.
    EXPECT_EQ(w.helicopterInUse[0], 0);
    EXPECT_NE(Make(WeaponType::Helicopter, 0, 16), nullptr);
    EXPECT_EQ(w.helicopterInUse[0], 1);
    // The live list holds 70: the pool's 69 more strips fit until the list is full.
    uint32_t made = 0;
    for (uint32_t i = 0; i < 80; ++i)
        made += Make(WeaponType::RacerSpikeStrip, 1, 1000 + i) != nullptr ? 1 : 0;
    EXPECT_EQ(w.GetLiveCount(), 70u);
    // Five weapons are live before the loop: one overdrive, two helicopters and two roadblocks. So
    // 65 of the 80 attempts succeed and the other 15 meet a full list, although 65 strips and the
    // overdrive leave pool slots free.
    EXPECT_EQ(made, 70u - 5u);
    // The queue counts creations and not live weapons. Six were made before the loop, one of them
    // gone again, and 65 in it, which is 71. The queue holds 70, so the last event is dropped
    // while its weapon is still created.
    EXPECT_EQ(w.spawnedCount, 70u);
    // Off the pursuit rules nothing is made.
    w.RemoveAllWeapons();
    EXPECT_EQ(w.GetLiveCount(), 0u);
    // The list is emptied first, so a refusal now can come only from the rules being off and not
    // from missing room.
    pursuit().SetPursuitRulesEnabled(false);
    EXPECT_EQ(Make(WeaponType::RacerSpikeStrip, 1, 1), nullptr);
}

TEST_F(WeaponsManagerTest, ThePoolHoldsSeventyAndRefusesTheSeventyFirst)
{
    Racer(1);
    WeaponsManager& w = weapons();
    // The id equals the slot number here, since the factory takes the first free slot. The reuse
    // check further down relies on that when it removes id 2 and looks at slot 2.
    for (uint32_t i = 0; i < 70; ++i)
        ASSERT_NE(Make(WeaponType::RacerSpikeStrip, 1, i), nullptr) << i;
    for (uint8_t used : w.poolInUse)
        EXPECT_EQ(used, 1);
    // With the live list at 70 nothing more is made, not even into free helicopter storage.
    EXPECT_EQ(Make(WeaponType::Helicopter, 1, 70), nullptr);
    EXPECT_EQ(w.GetLiveCountOfType(WeaponType::RacerSpikeStrip), 70u);
    EXPECT_EQ(w.GetLiveCountOf(1, WeaponType::RacerSpikeStrip), 70u);
    // Owner 8 is one past the eight competitors and counts as 0 instead of being looked up. The
    // same holds for type 12 below.
    EXPECT_EQ(w.GetLiveCountOf(8, WeaponType::RacerSpikeStrip), 0u);
    // The last type is counted as well, by owner and by type.
    w.RemoveWeapon(1, 69, false);
    ASSERT_NE(Make(WeaponType::HelicopterSpikeStrip, 1, 69), nullptr);
    EXPECT_EQ(w.GetLiveCountOfType(WeaponType::HelicopterSpikeStrip), 1u);
    EXPECT_EQ(w.GetLiveCountOf(1, WeaponType::HelicopterSpikeStrip), 1u);
    EXPECT_EQ(w.GetLiveCountOf(1, 12), 0u);
    // One freed: the next takes exactly that slot.
    Weapon* third = w.FindWeaponById(2);
    w.RemoveWeapon(1, 2, false);
    EXPECT_EQ(w.poolInUse[2], 0);
    // A cop's strip lands where a racer's strip was: pool slots are of one size for all pool
    // classes, so a freed slot serves any of them.
    EXPECT_EQ(Make(WeaponType::CopSpikeStrip, 1, 99), third);
    EXPECT_EQ(w.poolInUse[2], 1);
}

TEST_F(WeaponsManagerTest, RemovalQueuesTheExpiryAndMovesTheLastIntoTheGap)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    WeaponsManager& w = weapons();
    // The target is set so that the expiry event has a known value to carry. The event is read
    // after the weapon has gone, so it must hold its own copy of owner, target and type.
    Make(WeaponType::RacerSpikeStrip, 1, 10)->target = 0;
    Make(WeaponType::CopEMP, 0, 11);
    Make(WeaponType::RacerSpikeStrip, 1, 12);
    Make(WeaponType::CopSpikeStrip, 0, 13);
    EXPECT_TRUE(w.IsWeaponActive(1, WeaponType::RacerSpikeStrip));
    w.RemoveWeapon(1, 10, false);
    // The last entry, 13, fills the place of 10 and the others stay put. Code that walks the list
    // while removing must look at the same index again, because another weapon now stands there.
    EXPECT_EQ(LiveIds(), (std::vector<uint32_t>{13, 11, 12}));
    ASSERT_EQ(w.expiredCount, 1u);
    EXPECT_EQ(w.GetExpiryEvent(0)->owner, 1u);
    EXPECT_EQ(w.GetExpiryEvent(0)->target, 0u);
    EXPECT_EQ(w.GetExpiryEvent(0)->type, 3u);
    EXPECT_TRUE(w.IsWeaponActive(1, WeaponType::RacerSpikeStrip)) << "the second strip is still live";
    EXPECT_EQ(w.GetLiveCountOf(1, WeaponType::RacerSpikeStrip), 1u);
    // The owner must match as well.
    w.RemoveWeapon(0, 12, false);
    EXPECT_EQ(w.GetLiveCount(), 3u);
    // A removal with notify is sent even when nothing was found, but only for a present owner.
    ClearSent();
    w.RemoveWeapon(0, 12, true);
    const auto sent = SentOf<RemoveWeaponMessage>(GameLogicNetwork::kRemoveWeapon);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->entity, 0xFFFFFFFFu) << "an AI owner has no player";
    EXPECT_EQ(sent[0]->value, 12u);
    // Slot 5 has no competitor, so no second message goes out and the count stays at 1.
    w.RemoveWeapon(5, 12, true);
    EXPECT_EQ(SentOf<RemoveWeaponMessage>(GameLogicNetwork::kRemoveWeapon).size(), 1u);
    // A leaving competitor takes its weapons and its pending requests, silently.
    w.RequestWeapon(Request(WeaponType::CopEMP, 0));
    w.RequestWeapon(Request(WeaponType::RacerSpikeStrip, 1));
    w.RequestWeapon(Request(WeaponType::CopEMP, 0));
    ClearSent();
    w.RemoveCompetitorWeapons(0);
    EXPECT_EQ(LiveIds(), (std::vector<uint32_t>{12}));
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(w.pendingCount, 1u);
    EXPECT_EQ(w.pending[0].owner, 1u);
    // One expiry came from removing id 10 and two from the weapons 11 and 13 of the leaving
    // competitor. The calls that found no matching weapon added none.
    EXPECT_EQ(w.expiredCount, 3u);
    w.ClearEventQueues();
    EXPECT_EQ(w.expiredCount + w.spawnedCount + w.hitCount, 0u);
    EXPECT_EQ(w.pendingCount, 1u) << "pending requests stay";
    // A new game starts with nothing live, nothing stored and nothing queued.
    w.AppendHit({1, 1, 0, 2, 1, 0});
    // Init must clear state left from the last game. The weapon with id 12, a hit and a pending
    // request are still there, so the zeros below are not simply starting values.
    w.Init(module.get());
    EXPECT_EQ(w.GetLiveCount(), 0u);
    EXPECT_EQ(w.FindWeaponById(12), nullptr);
    EXPECT_EQ(w.GetLiveCountOf(1, WeaponType::RacerSpikeStrip), 0u) << "the counts too";
    EXPECT_EQ(w.GetLiveCountOfType(WeaponType::RacerSpikeStrip), 0u);
    EXPECT_EQ(w.pendingCount + w.hitCount, 0u);
    EXPECT_EQ(w.poolInUse[0] + w.poolInUse[1] + w.poolInUse[2], 0);
    // With the definitions gone a type has a limit of 0, so nothing can be created until the
    // bundles have been loaded again.
    EXPECT_TRUE(w.definitions[3].IsNull());
    EXPECT_EQ(w.levelRecordCount, 0u);
    EXPECT_EQ(w.localLevelOverride, -1);
}

TEST_F(WeaponsManagerTest, AFrameAgesEveryWeaponButRemovesOneExpiredWeapon)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    PlaceCar(0, 0, 0, 0);
    WeaponsManager& w = weapons();
    // One frame takes 0.25 x 2 = 0.5 seconds from each weapon. The 3.0 becomes 2.5, while 0.4 and
    // 0.5 both run out. Only id 2 is removed in that frame; id 3 stands later in the list and goes
    // with the next update.
    Make(WeaponType::CopEMP, 0, 1)->lifetime = 3.0f;
    Make(WeaponType::RacerSpikeStrip, 1, 2)->lifetime = 0.4f;
    Make(WeaponType::CopSpikeStrip, 0, 3)->lifetime = 0.5f;
    clock().step = 0.25f;
    clock().scale = 2.0f;
    ClearSent();
    w.Update();
    EXPECT_EQ(LiveIds(), (std::vector<uint32_t>{1, 3})) << "the first expired in list order goes first";
    EXPECT_FLOAT_EQ(w.FindWeaponById(1)->lifetime, 2.5f) << "step x scale";
    EXPECT_EQ(SentOf<RemoveWeaponMessage>(GameLogicNetwork::kRemoveWeapon).size(), 1u);
    w.Update();
    EXPECT_EQ(LiveIds(), (std::vector<uint32_t>{1}));
    EXPECT_FLOAT_EQ(w.FindWeaponById(1)->lifetime, 2.0f);
    // Without an active local car the weapons still age and expire.
    Fake().cars[0].active = 0;
    w.FindWeaponById(1)->lifetime = 0.25f;
    w.Update();
    EXPECT_EQ(w.GetLiveCount(), 0u);
    // A stopped clock: no ageing, no removal, but pending requests are still created.
    Make(WeaponType::CopEMP, 0, 5)->lifetime = 0.0f;
    w.RequestWeapon(Request(WeaponType::CopEMP, 0));
    clock().running = 0;
    w.Update();
    // The weapon with no time left stays because removal stands still with the clock. The second
    // one is the request just queued, which is created all the same.
    EXPECT_EQ(w.GetLiveCount(), 2u);
    EXPECT_EQ(w.FindWeaponById(5)->lifetime, 0.0f);
}

TEST_F(WeaponsManagerTest, LookupsScanTheLiveListInOrder)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    Cop(2);
    PlaceCar(0, 0, 0, 0);
    WeaponsManager& w = weapons();
    Weapon* a = Make(WeaponType::CopSpikeStrip, 2, 1);
    Weapon* b = Make(WeaponType::CopSpikeStrip, 0, 2);
    Weapon* c = Make(WeaponType::CopSpikeStrip, 0, 3);
    Weapon* h = Make(WeaponType::Helicopter, 2, 4);
    // With the car of competitor 0 at the origin the distances are 90, 50 (from 30 and 40) and 60.
    // The nearest is therefore b, which is neither first nor last in the list.
    a->position = {0.0f, 0.0f, 90.0f, 0.0f};
    b->position = {30.0f, 0.0f, 40.0f, 0.0f};
    c->position = {0.0f, 60.0f, 0.0f, 0.0f};
    // A strip is where its entity lies.
    for (Weapon* strip : {a, b, c})
        static_cast<SpikeStripWeapon*>(strip)->transform.rows[3] = strip->position;
    // The helicopter is where its flight puts it.
    static_cast<HelicopterWeapon*>(h)->Transform.rows[3] = {3.0f, 4.0f, 0.0f, 1.0f};
    EXPECT_EQ(w.FindWeapon(0, WeaponType::CopSpikeStrip), b);
    EXPECT_EQ(w.GetWeapon(2, WeaponType::CopSpikeStrip), a);
    EXPECT_EQ(w.FindWeapon(1, WeaponType::CopSpikeStrip), nullptr);
    EXPECT_EQ(w.FindWeaponOfType(WeaponType::CopSpikeStrip), a);
    EXPECT_EQ(w.FindWeaponById(3), c);
    EXPECT_EQ(w.FindWeaponById(9), nullptr);
    EXPECT_EQ(w.CountWeaponsOfType(WeaponType::CopSpikeStrip), 3u);
    EXPECT_TRUE(w.IsWeaponActive(2, WeaponType::Helicopter));
    EXPECT_FALSE(w.IsWeaponActive(0, WeaponType::Helicopter));
    // Starts at a value no distance can have, so a lookup that did not write its result would
    // show.
    float d = -1.0f;
    EXPECT_EQ(w.GetDistanceToWeapon(0, WeaponType::CopSpikeStrip, d), b);
    EXPECT_FLOAT_EQ(d, 50.0f);
    EXPECT_EQ(w.GetDistanceToWeapon(0, WeaponType::Helicopter, d), h);
    EXPECT_FLOAT_EQ(d, 5.0f);
    EXPECT_EQ(w.GetDistanceToWeapon(0, WeaponType::Jammer, d), nullptr);
    EXPECT_EQ(w.GetDistanceToWeapon(1, WeaponType::CopSpikeStrip, d), nullptr) << "no active car";
    module->competitors.records[2].car = -1;
    EXPECT_EQ(w.GetDistanceToWeapon(2, WeaponType::CopSpikeStrip, d), nullptr) << "no car at all";
    // The helicopter's body record is found by its body's id.
    static_cast<HelicopterWeapon*>(h)->body.id = 321;
    EXPECT_EQ(w.FindWeaponDataById(321), &static_cast<HelicopterWeapon*>(h)->body);
    EXPECT_EQ(w.FindWeaponDataById(322), nullptr);
    const GameLogicModuleState published(module.get());
    EXPECT_EQ(published.FindWeaponDataById(321), &static_cast<HelicopterWeapon*>(h)->body);
    // The published state answers the same lookups.
    EXPECT_EQ(published.FindWeaponByType(WeaponType::CopSpikeStrip), a);
    EXPECT_EQ(published.FindWeaponByType(WeaponType::Helicopter), h);
    EXPECT_EQ(published.FindWeaponByType(WeaponType::Jammer), nullptr);
    EXPECT_EQ(published.GetWeapon(0, WeaponType::CopSpikeStrip), b);
    EXPECT_EQ(published.GetWeapon(2, WeaponType::Helicopter), h);
    EXPECT_EQ(published.GetWeapon(1, WeaponType::CopSpikeStrip), nullptr);
    EXPECT_TRUE(published.IsWeaponActive(2, WeaponType::Helicopter));
    EXPECT_FALSE(published.IsWeaponActive(0, WeaponType::Helicopter));
    EXPECT_FALSE(GameLogicModuleState().IsWeaponActive(2, WeaponType::Helicopter)) << "no module";
    // Removal clears the in-use flag of the slot, and the lookup reads that flag before the
    // record. The other modules thus stop finding the body at once.
    w.RemoveWeapon(2, 4, false);
    EXPECT_EQ(w.FindWeaponDataById(321), nullptr) << "only live helicopters";
}

TEST_F(WeaponsManagerTest, TheUserInterfaceClearsTheLocalSpikeStripsNearAPlaceOffline)
{
    Cop(0, kCompetitorLocalPlayer);
    Cop(1);
    WeaponsManager& w = weapons();
    struct Row
    {
        uint32_t type;
        uint32_t owner;
        float z;
        bool cleared;
    };
    // The radius of 100 is exclusive: 99.9 is cleared and 100.0 is not. The last two rows lie well
    // inside it and stay, one for its other owner and one because an EMP is not a strip.
    const Row rows[] = {{WeaponType::CopSpikeStrip, 0, 99.9f, true},    {WeaponType::CopSpikeStrip, 0, 100.0f, false},
                        {WeaponType::RacerSpikeStrip, 0, -50.0f, true}, {WeaponType::HelicopterSpikeStrip, 0, 5.0f, true},
                        {WeaponType::CopSpikeStrip, 1, 5.0f, false},    {WeaponType::CopEMP, 0, 5.0f, false}};
    uint32_t id = 0;
    for (const Row& r : rows)
    {
        Weapon* s = Make(r.type, r.owner, id++);
        ASSERT_NE(s, nullptr);
        // The place asked about has z = 10, so adding 10 makes the z of a row the distance from
        // that place. A search around the origin would give other results.
        s->position = {0.0f, 0.0f, r.z + 10.0f, 0.0f};
    }
    SetSession(Session::kHost);
    w.ExpireLocalSpikeStripsNear({0.0f, 0.0f, 10.0f, 0.0f});
    for (uint32_t i = 0; i < id; ++i)
        EXPECT_GT(w.FindWeaponById(i)->lifetime, 0.0f) << "not in an online game";
    SetSession(Session::kOffline);
    w.ExpireLocalSpikeStripsNear({0.0f, 0.0f, 10.0f, 0.0f});
    // Clearing a strip sets its lifetime to 0 and leaves it in the list, so it can still be found
    // by id here. The removal itself is left to the updates.
    for (uint32_t i = 0; i < id; ++i)
        EXPECT_EQ(w.FindWeaponById(i)->lifetime == 0.0f, rows[i].cleared) << i;
}

TEST_F(WeaponsManagerTest, ReceivedMessagesFollowTheirSendersRights)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, kHostPlayer);
    Racer(1, kCompetitorRemotePlayer, kClientPlayer);
    Cop(2, kCompetitorRemotePlayer, 2);
    Cop(3);
    WeaponsManager& w = weapons();

    // 22: a hit the owner's machine reports.
    PlayerHitWeaponMessage hit;
    // The message names players: the client's player is competitor 1 and the host's is competitor
    // 0. The event must hold the competitor numbers.
    hit.entities[0] = kClientPlayer;
    hit.entities[1] = kHostPlayer;
    hit.kind = WeaponType::RacerEMP;
    hit.flag = 1;
    hit.value = 2;
    EXPECT_EQ(Deliver(hit, kClientPlayer).handled, 1);
    ASSERT_EQ(w.hitCount, 1u);
    const WeaponHitEvent& e = *w.GetHitEvent(0);
    EXPECT_EQ(e.victim, 0u);
    EXPECT_EQ(e.reporter, 1u);
    EXPECT_EQ(e.owner, 1u);
    EXPECT_EQ(e.type, 6u);
    EXPECT_EQ(e.success, 1);
    EXPECT_EQ(e.level, 2u);
    hit.entities[1] = 0xFFFFFFFFu;
    Deliver(hit, kClientPlayer);
    EXPECT_EQ(w.GetHitEvent(1)->victim, 0xFFFFFFFFu) << "no victim";
    // Refused: another machine speaking for the owner, an unknown owner, a type without a class
    // or a level outside 0..2.
    EXPECT_EQ(Deliver(hit, 2).handled, 1);
    // Player 9 speaks for itself, so the rule about the sender is met and only the unknown owner
    // can cause the refusal.
    hit.entities[0] = 9;
    Deliver(hit, 9);
    // The known owner is put back so that each message below has one fault only, first the type
    // and then the level.
    hit.entities[0] = kClientPlayer;
    for (uint32_t kind : {0u, 7u, 10u})
    {
        hit.kind = kind;
        Deliver(hit, kClientPlayer);
    }
    hit.kind = 3;
    hit.value = 3;
    Deliver(hit, kClientPlayer);
    hit.value = -1;
    Deliver(hit, kClientPlayer);
    EXPECT_EQ(w.hitCount, 2u);
    // The host speaks for its AI.
    hit.entities[0] = 0xFFFFFFFFu;
    // Level 0 and type 3 are both valid, so what stops this hit is that no competitor can be found
    // for the player number.
    hit.value = 0;
    EXPECT_EQ(Deliver(hit, kHostPlayer).handled, 1);
    EXPECT_EQ(w.hitCount, 2u) << "an AI has no player to name it";

    // 23: the host queues a client's request for its own competitor only.
    RequestWeaponMessage ask;
    ask.entities[0] = kClientPlayer;
    ask.entities[1] = kHostPlayer;
    ask.words[0][0] = WeaponType::RacerSpikeStrip;
    ask.words[1][0] = 1;
    ask.position = {5.0f, 6.0f, 7.0f, 0.0f};
    ask.velocity = {-1.0f, 2.0f, -3.0f, 0.0f};
    ask.direction = {0.0f, 0.0f, -1.0f, 0.0f};
    ask.value = 3.5f;
    ask.extra = 8;
    ask.model = 0x1122334455667788ull;
    Deliver(ask, 2);
    EXPECT_EQ(w.pendingCount, 0u) << "not its own competitor";
    ask.words[0][0] = 7;
    Deliver(ask, kClientPlayer);
    ask.words[0][0] = WeaponType::RacerSpikeStrip;
    // The level is sent as bytes with the low one first, so 1 and 1 make 1 + 256 = 257. Reading
    // the low byte alone would give 1 and accept the request.
    ask.words[1][1] = 1;
    Deliver(ask, kClientPlayer);
    EXPECT_EQ(w.pendingCount, 0u) << "no class for the type, a level of 257";
    ask.words[1][1] = 0;
    EXPECT_EQ(Deliver(ask, kClientPlayer).handled, 1);
    ASSERT_EQ(w.pendingCount, 1u);
    const WeaponRequest& q = w.pending[0];
    EXPECT_EQ(q.type, 3u);
    EXPECT_EQ(q.level, 1u);
    EXPECT_EQ(q.owner, 1u);
    EXPECT_EQ(q.target, 0u);
    EXPECT_EQ(q.position.x, 5.0f);
    EXPECT_EQ(q.position.y, 6.0f);
    EXPECT_EQ(q.position.z, 7.0f);
    EXPECT_EQ(q.velocity.x, -1.0f);
    EXPECT_EQ(q.velocity.y, 2.0f);
    EXPECT_EQ(q.velocity.z, -3.0f);
    EXPECT_EQ(q.direction.z, -1.0f);
    EXPECT_EQ(q.scalar, 3.5f);
    EXPECT_EQ(q.extra, 8u);
    EXPECT_EQ(q.model[0], 0x55667788u);
    EXPECT_EQ(q.model[1], 0x11223344u);
    // A client never queues a request.
    SetSession(Session::kClient);
    Deliver(ask, kClientPlayer);
    EXPECT_EQ(w.pendingCount, 1u);

    // 24: only the host adds weapons.
    AddWeaponMessage add;
    // This is the player number of competitor 2. The first delivery comes from that same player
    // and is still refused, because owning a weapon does not give the right to add it.
    add.entities[0] = 2;
    add.entities[1] = 0xFFFFFFFFu;
    add.weapon = 555;
    add.words[1] = WeaponType::CopSpikeStrip;
    add.words[0] = 0;
    add.direction[2] = 1.0f;
    add.position[0] = -20.0f;
    add.position[1] = 35.5f;
    add.position[2] = 1200.0f;
    add.velocity[0] = -6.0f;
    add.velocity[1] = 4.0f;
    add.velocity[2] = 2.0f;
    add.value = 9.0f;
    add.extra = 3;
    add.model = 42;
    Deliver(add, 2);
    EXPECT_EQ(w.GetLiveCount(), 0u) << "a peer that is not the host";
    add.direction[1] = 1.0011f;
    Deliver(add, kHostPlayer);
    EXPECT_EQ(w.GetLiveCount(), 0u) << "a direction outside 1.001";
    // Put back to a valid direction so that the next refusal comes from type 10 having no class.
    add.direction[1] = 0.0f;
    add.words[1] = 10;
    Deliver(add, kHostPlayer);
    EXPECT_EQ(w.GetLiveCount(), 0u);
    add.words[1] = WeaponType::CopSpikeStrip;
    // Emptied before the accepted message so that anything sent in reply would show. A received
    // weapon must be created without notifying the peers again.
    ClearSent();
    EXPECT_EQ(Deliver(add, kHostPlayer).handled, 1);
    ASSERT_EQ(w.GetLiveCount(), 1u);
    const Weapon& made = *w.GetLive(0);
    EXPECT_EQ(made.instanceId, 555u);
    EXPECT_EQ(made.owner, 2u);
    EXPECT_EQ(made.target, WeaponRequest::kNoTarget);
    EXPECT_EQ(made.type, 4u);
    EXPECT_EQ(made.position.x, -20.0f);
    EXPECT_EQ(made.position.y, 35.5f);
    EXPECT_EQ(made.position.z, 1200.0f);
    EXPECT_EQ(made.velocity.x, -6.0f);
    EXPECT_EQ(made.velocity.y, 4.0f);
    EXPECT_EQ(made.velocity.z, 2.0f);
    EXPECT_EQ(made.direction.z, 1.0f);
    EXPECT_EQ(made.scalar, 9.0f);
    EXPECT_EQ(made.extra, 3u);
    EXPECT_EQ(made.model[0], 42u);
    EXPECT_TRUE(Sent().empty()) << "no echo";

    // 30: the owner's machine contracts its strip (once its entity exists); 0.75 s once.
    static_cast<SpikeStripWeapon*>(w.GetLive(0))->entityId = 7;
    ContractSpikeStripMessage contract;
    contract.entity = 2;
    contract.value = 555;
    Deliver(contract, kClientPlayer);
    EXPECT_FLOAT_EQ(w.GetLive(0)->lifetime, 10.0f) << "not the owner's machine";
    EXPECT_EQ(Deliver(contract, 2).handled, 1);
    EXPECT_FLOAT_EQ(w.GetLive(0)->lifetime, 0.75f);
    // Put below 0.75 on purpose: a second contraction that set the time again would lengthen the
    // strip's life from 0.5 to 0.75.
    w.GetLive(0)->lifetime = 0.5f;
    Deliver(contract, 2);
    EXPECT_FLOAT_EQ(w.GetLive(0)->lifetime, 0.5f) << "a strip contracts once";

    // 25: only the host removes.
    RemoveWeaponMessage remove;
    remove.entity = 2;
    remove.value = 555;
    // Player 2 owns the strip and may contract it, but may not remove it.
    Deliver(remove, 2);
    EXPECT_EQ(w.GetLiveCount(), 1u);
    EXPECT_EQ(Deliver(remove, kHostPlayer).handled, 1);
    EXPECT_EQ(w.GetLiveCount(), 0u);
    EXPECT_TRUE(Sent().empty());
    // The helicopter's and the EMP's messages are handled and change nothing here.
    EXPECT_EQ(Deliver(EMPUpdateMessage(), kHostPlayer).handled, 1);
    EXPECT_EQ(Deliver(HelicopterEMPedMessage(), kHostPlayer).handled, 1);
}

TEST_F(WeaponsManagerTest, AWeaponTheHostAddsArrivesWholeOnAClient)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, kHostPlayer);
    Racer(1, kCompetitorRemotePlayer, kClientPlayer);
    WeaponsManager& w = weapons();
    WeaponRequest r = Request(WeaponType::CopEMP, 0, 0);
    r.target = 1;
    r.position = {1.0f, 2.0f, 3.0f, 0.0f};
    r.direction = {0.0f, 1.0f, 0.0f, 0.0f};
    r.scalar = 0.5f;
    r.model[0] = 7;
    ClearSent();
    w.CreateWeapon(r, 31, true);
    const auto sent = SentOf<AddWeaponMessage>(GameLogicNetwork::kAddWeapon);
    ASSERT_EQ(sent.size(), 1u);
    // Held by value, so that delivering it later does not depend on the list of sent messages.
    const AddWeaponMessage copy = *sent[0];
    w.RemoveAllWeapons();
    // The same weapon on the client's side: the players swap.
    SetSession(Session::kClient);
    // Only the roles and the local index change. The player numbers of both records stay, so the
    // players named in the message still lead to competitors 0 and 1.
    module->competitors.records[0].type = kCompetitorRemotePlayer;
    module->competitors.records[1].type = kCompetitorLocalPlayer;
    module->competitors.localIndex = 1;
    Deliver(copy, kHostPlayer);
    ASSERT_EQ(w.GetLiveCount(), 1u);
    const Weapon& m = *w.GetLive(0);
    EXPECT_EQ(m.instanceId, 31u);
    EXPECT_EQ(m.owner, 0u);
    EXPECT_EQ(m.target, 1u);
    EXPECT_EQ(m.type, 2u);
    EXPECT_EQ(m.position.z, 3.0f);
    EXPECT_EQ(m.direction.y, 1.0f);
    EXPECT_EQ(m.scalar, 0.5f);
    EXPECT_EQ(m.model[0], 7u);
    // The lifetime matches the level installed for the cop's EMP in the set-up. Both sides thus
    // need the same definitions loaded for a weapon to last equally long.
    EXPECT_FLOAT_EQ(m.lifetime, 5.0f);
}

TEST_F(WeaponsManagerTest, TheHitQueueKeepsSixteen)
{
    Cop(0, kCompetitorLocalPlayer);
    WeaponsManager& w = weapons();
    for (uint32_t i = 0; i < 20; ++i)
        w.AppendHit({i, i, 0, 2, 1, 0});
    // The queue keeps the oldest entries and drops the last four. A ring that wrote over old
    // entries would have victim 19 somewhere and not 15 at the end.
    EXPECT_EQ(w.hitCount, 16u);
    EXPECT_EQ(w.GetHitEvent(15)->victim, 15u);
    EXPECT_EQ(w.GetHitEvent(16), nullptr);
}


class HelicopterSlotTest : public WeaponsManagerTest
{
protected:
    // Creates helicopter 77 for competitor 0 on a host. The owner's type decides who flies it: a
    // local owner means this machine, a remote one means the client's. Competitor 1 takes the
    // other role, so exactly one of the two is local. A refused creation gives null, which the
    // callers check before use.
    HelicopterWeapon* Deploy(ECompetitorType ownerType, int32_t ownerPlayer)
    {
        SetSession(Session::kHost);
        Cop(0, ownerType, ownerPlayer);
        Racer(1, kCompetitorLocalPlayer == ownerType ? kCompetitorRemotePlayer : kCompetitorLocalPlayer,
              kCompetitorLocalPlayer == ownerType ? kClientPlayer : kHostPlayer);
        PlaceCar(0, 0, 0, 0);
        // Places the racer 300 ahead of the cop, the spot the searchlight check looks for later.
        PlaceCar(1, 0, 0, 300);
        DefinitionSpec d = Limit(4);
        // Three different numbers, so that a mix-up between the drop limits of the helicopter
        // would show.
        d.drops[0] = 2;
        d.drops[1] = 3;
        d.drops[2] = 7;
        // Level 2 lives as long as the set-up's helicopter level: 60 s.
        d.levels[2] = 1000 * WeaponType::Helicopter;
        weapons().definitions[WeaponType::Helicopter] = data.Definition(d);
        WeaponRequest r = Request(WeaponType::Helicopter, 0, 2);
        r.position = {10.0f, 5.0f, 20.0f, 1.0f};
        r.target = 1;
        weapons().CreateWeapon(r, 77, false);
        return static_cast<HelicopterWeapon*>(weapons().FindWeaponById(77));
    }
};

TEST_F(HelicopterSlotTest, TheFactoryBuildsTheFlyingHelicopterInItsSlot)
{
    HelicopterWeapon* h = Deploy(kCompetitorLocalPlayer, kHostPlayer);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(weapons().FindWeaponOfType(WeaponType::Helicopter), h);
    // The base's part: the request and the level's lifetime; then the helicopter's own.
    EXPECT_EQ(h->instanceId, 77u);
    EXPECT_EQ(h->level, 2u);
    EXPECT_FLOAT_EQ(h->lifetime, 60.0f);
    EXPECT_EQ(h->dropLimits[0], 2);
    EXPECT_EQ(h->dropLimits[1], 3);
    EXPECT_EQ(h->dropLimits[2], 7);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_EQ(h->Target, 1);
    // The world has not given the helicopter a vehicle yet, and 0xFFFF stands for that.
    EXPECT_EQ(h->VehicleId, 0xFFFF);
    KoMathVPU::Vector4 p{};
    static_cast<Weapon*>(h)->GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 45.0f) << "40 above the request";
    EXPECT_FLOAT_EQ(p.z, 20.0f);

    // The manager's frame runs its flight: time in the state passes and the body's record,
    // once the world has named the body, is the one the lower modules find by that id.
    EXPECT_EQ(weapons().FindWeaponDataById(33), nullptr);
    // Setting the vehicle id alone is not enough for the lookup, which compares the id in the body
    // record. The update copies it there, so the helicopter is found only after the next line.
    h->VehicleId = 33;
    weapons().Update();
    EXPECT_FLOAT_EQ(h->StateTime, 0.5f);
    EXPECT_FLOAT_EQ(h->lifetime, 59.5f);
    WeaponData* record = weapons().FindWeaponDataById(33);
    ASSERT_EQ(record, &h->body);
    EXPECT_EQ(record->kind, 1u);
    // Its searchlight is on the racer's car, 300 ahead: the record names the car's place.
    EXPECT_EQ(record->active, 1);
    EXPECT_FLOAT_EQ(record->position.x, 0.0f);
    EXPECT_FLOAT_EQ(record->position.z, 300.0f);

    // The helicopter flown here reacts to an EMP hit at once and leaves.
    EXPECT_EQ(Deliver(HelicopterEMPedMessage(), kClientPlayer).handled, 1);
    EXPECT_EQ(h->State, EHelicopterState::Leave);
    EXPECT_FLOAT_EQ(h->Clearance.x, 80.0f);

    // A slot used again starts from nothing.
    weapons().RemoveWeapon(0, 77, false);
    // The record may still hold id 33, but the slot is no longer in use, so the lookup skips it.
    EXPECT_EQ(weapons().FindWeaponDataById(33), nullptr);
}

TEST_F(HelicopterSlotTest, AFollowerTakesTheStateOnlyFromTheMachineThatFliesIt)
{
    // The owner is the client's player, so this host only follows the flight and takes its state
    // from that machine.
    HelicopterWeapon* h = Deploy(kCompetitorRemotePlayer, kClientPlayer);
    ASSERT_NE(h, nullptr);
    HelicopterUpdateMessage m;
    m.position = {5.0f, 50.0f, 6.0f, 1.0f};
    m.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    m.values[0] = 6.5f;
    m.values[2] = 4.0f;
    // The flight state travels as a number in the level field. The clearance height comes from
    // values[0] and the time in the state from values[2].
    m.level = int32_t(EHelicopterState::Chase);
    // The message counts as handled even though the sender is refused; the unchanged state is what
    // shows the refusal.
    EXPECT_EQ(Deliver(m, kHostPlayer).handled, 1);
    EXPECT_EQ(h->State, EHelicopterState::Approach) << "not from the pilot's machine";
    Deliver(m, kClientPlayer);
    EXPECT_EQ(h->State, EHelicopterState::Chase);
    // One position from the message fills both the steering point and the point flown to, so the
    // follower heads for where the pilot's helicopter is.
    EXPECT_FLOAT_EQ(h->SteerPoint.x, 5.0f);
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 6.0f);
    EXPECT_FLOAT_EQ(h->StateTime, 4.0f);
    EXPECT_FLOAT_EQ(h->Clearance.z, 6.5f);

    // A teleport from the pilot's machine waits for the next frame.
    HelicopterTeleportedMessage t;
    const HelicopterTeleportPayload payload = HelicopterWeapon::MakeTeleportPayload(
        {100.0f, 60.0f, -40.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, {3.0f, 0.0f, 4.0f, 0.0f});
    // The message carries the teleport as plain bytes, so the payload must be trivially copyable
    // and fit into the field.
    std::memcpy(t.payload, &payload, sizeof payload);
    Deliver(t, kHostPlayer);
    EXPECT_EQ(h->TeleportPending, 0) << "not from the pilot's machine";
    Deliver(t, kClientPlayer);
    EXPECT_EQ(h->TeleportPending, 1);
    EXPECT_FLOAT_EQ(h->TeleportTransform.rows[3].x, 100.0f);

    // An EMP hit on a helicopter flown elsewhere changes nothing here.
    Deliver(HelicopterEMPedMessage(), kClientPlayer);
    // In the test before, the same message made the helicopter leave, because it was flown here. A
    // follower keeps its state until the pilot's machine sends a new one.
    EXPECT_EQ(h->State, EHelicopterState::Chase);
}
} // namespace weapons_manager_test
