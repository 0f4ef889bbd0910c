/*
 * Checks that the game-logic queries read the right field of the right module, and that the small
 * containers beside them (control groups, pending UI values, message pairs) keep their rules when
 * full, empty or given bad numbers. The fixture owns the modules and puts the addresses of their
 * handles into the module directory; a test writes module fields directly and reads them back
 * through free functions that find the module by that directory. The directory is thus the state
 * shared by the tests, and a snapshot object stands around each use of it. Competitor facts come
 * from a plain table passed in by the test, while the reset planner and the page sink are
 * recorders whose calls are checked afterwards.
 */
#include "gamelogic/module_interfaces.h"

#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/control_groups.h"
#include "gamelogic/module_commands.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "ai/ai_module.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "world/trigger_module.h"
#include "player/player_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

namespace module_interfaces_test
{
using KoMathVPU::Vector4;

// ---- Control groups ------------------------------------------------------------------------------

TEST(ControlGroups, AGroupIsEnabledOnlyWhileNoReasonHoldsIt)
{
    // A new object starts with every group enabled and no reason held, so the masks checked below
    // count up from zero.
    ControlGroups groups;
    for (uint32_t g = 0; g < 4; ++g)
    {
        EXPECT_TRUE(groups.IsEnabled(g)) << g;
        EXPECT_EQ(groups.reasonMask[g], 0u) << g;
    }
    // Reasons are bit numbers: 1 and 2 give the mask 2 + 4 = 6. Lifting reason 1 leaves 4, so the
    // group stays disabled until reason 2 is lifted as well.
    groups.Disable(1, 1);
    groups.Disable(1, 2);
    groups.Enable(1, 1);
    EXPECT_FALSE(groups.IsEnabled(1));
    EXPECT_EQ(groups.reasonMask[1], 4u);
    groups.Enable(1, 2);
    EXPECT_TRUE(groups.IsEnabled(1));

    // A reason that was never set changes nothing; the others stay as they are.
    groups.Enable(2, 7);
    EXPECT_TRUE(groups.IsEnabled(2));
    groups.Disable(0, 4);
    EXPECT_FALSE(groups.IsEnabled(0));
    EXPECT_TRUE(groups.IsEnabled(3));
    // The enabled array follows the masks, 0 for a held group and 1 for a free one, and holding
    // group 0 leaves group 3 alone.
    EXPECT_EQ(groups.enabled[0], 0u);
    EXPECT_EQ(groups.enabled[3], 1u);

    // The reason is taken AND 31: reason 33 is bit 1.
    groups.Disable(3, 33);
    EXPECT_EQ(groups.reasonMask[3], 2u);
    // Reasons 32 apart share one bit, so lifting reason 1 also lifts what reason 33 set.
    groups.Enable(3, 1);
    EXPECT_TRUE(groups.IsEnabled(3));
    // 31 is the highest reason with a bit of its own, the top one of the 32-bit mask.
    groups.Disable(3, 31);
    EXPECT_EQ(groups.reasonMask[3], 0x80000000u);
}

// The group number is not wrapped as the reason is: 4, 7 and 0xFFFFFFFF are dropped. Taken AND 3,
// 4 would hold group 0 and 0xFFFFFFFF group 3, and the loop would find them disabled.
TEST(ControlGroups, AGroupOutsideTheFourIsNeverWritten)
{
    ControlGroups groups;
    groups.Disable(4, 1);
    groups.Disable(0xFFFFFFFFu, 1);
    groups.Enable(7, 1);
    for (uint32_t g = 0; g < 4; ++g)
        EXPECT_TRUE(groups.IsEnabled(g)) << g;
    // A group that does not exist reads as disabled, although no reason was ever stored for it.
    EXPECT_FALSE(groups.IsEnabled(4));
}

// ---- A small world of published modules ----------------------------------------------------------

// The competitor table the queries read.
class Table : public CompetitorTableReader
{
public:
    // Filled by aggregate initialisation in this order, so {true, false, 5, 1, 6} is an active
    // player competitor with car 5, driver 1 and record 6. The defaults describe a free place.
    struct Slot
    {
        bool active = false;
        bool ai = false;
        int32_t car = -1;
        int32_t driver = -1;
        int32_t record = -1;
    };
    // These answers index the slots without a range check, so a query has to refuse a competitor
    // outside 0..7 before it asks the table.
    bool IsActive(int32_t c) const override { return slots[c].active; }
    bool IsAICompetitor(int32_t c) const override { return slots[c].ai; }
    int32_t GetRaceCar(int32_t c) const override { return slots[c].car; }
    int32_t GetAIDriver(int32_t c) const override { return slots[c].driver; }
    int32_t GetAIRecordId(int32_t c) const override { return slots[c].record; }
    Slot slots[kCompetitors];
};

// Publishes one of each module it owns for the length of a test. The camera module is not among
// them; the test that needs it publishes its own. The directory receives the addresses of the
// handle members, so these must stay in place while a query can run.
class Published : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before SetUp changes the directory and destroyed after
    // all the modules and handles below it.
    ModuleDirectorySnapshot m_saved;

    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        d.SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
        d.SetHandleSlot(HandleSlot::Trigger, &triggerHandle);
        d.SetHandleSlot(HandleSlot::VehicleWorld, &vehicleWorldHandle);
        // The AI module goes into an inbox slot instead of a handle slot, and its input block is
        // given as a bare pointer with no handle in between.
        d.SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
        d.SetInboxSlot(InboxSlot::AIInput, aiInput.get());
        // The simulation world only points at its entries, so the fixture supplies the array. A
        // race car's slot holds an entry index, and 0 is a real index, so each slot must be set to
        // -1 for the cars to start outside the vehicle world.
        vehicles->simWorld.entries = entries;
        for (int32_t& slot : vehicles->simWorld.raceCarSlots)
            slot = -1;
    }

    // An active car at a place, moving.
    RaceCarRecord& ActiveCar(int32_t car, const Vector4& position, const Vector4& velocity)
    {
        // Row 2 of the world matrix is the forward direction and row 3 the position, the rows
        // GetOrientation and GetPosition answer from. The record is returned by reference so that
        // a test can go on changing the module's own copy.
        RaceCarRecord& r = raceCars->cars[car];
        r.SetActive();
        r.worldMatrix.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        r.worldMatrix.rows[3] = position;
        r.velocity = velocity;
        return r;
    }

    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    std::unique_ptr<RaceCarModule> raceCars = std::make_unique<RaceCarModule>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    std::unique_ptr<TrafficModule> traffic = std::make_unique<TrafficModule>();
    std::unique_ptr<TriggerModule> trigger = std::make_unique<TriggerModule>();
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    std::unique_ptr<AIModule> ai = std::make_unique<AIModule>();
    std::unique_ptr<AIModuleInput> aiInput = std::make_unique<AIModuleInput>();
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    // Members are initialised in the order they are declared, so the handles must stand below the
    // modules whose addresses they take.
    ModuleHandle playersHandle{players.get()};
    ModuleHandle peripheralsHandle{peripherals.get()};
    ModuleHandle raceCarsHandle{raceCars.get()};
    ModuleHandle systemHandle{system.get()};
    ModuleHandle trafficHandle{traffic.get()};
    ModuleHandle triggerHandle{trigger.get()};
    ModuleHandle vehicleWorldHandle{vehicles.get()};
    ModuleHandle aiHandle{ai.get()};
    Table table;
};

// ---- Local player --------------------------------------------------------------------------------

TEST_F(Published, WithoutALocalPlayerEveryAnswerIsMinusOneOrFalse)
{
    // Everything a complete answer needs is in place: competitor 2, its car 5 and record 6, and an
    // occupied player slot. Only the index inside the info object is still -1, and that alone must
    // empty every answer.
    player_test::SetLocalPlayer(*players, 0, 2, 0);
    player_test::OccupySlots(*players, {3});
    table.slots[2] = {true, false, 5, 1, 6};
    LocalPlayerInfo info(&table);
    EXPECT_EQ(info.localPlayerIndex, -1);
    EXPECT_EQ(info.GetControllerIndex(), -1);
    EXPECT_EQ(info.GetCompetitorIndex(), -1);
    EXPECT_EQ(info.GetAIRecordId(), -1);
    EXPECT_EQ(info.GetRaceCarIndex(), -1);
    EXPECT_FALSE(info.HasRaceCar());
    EXPECT_EQ(info.GetControllerState(), nullptr);
    EXPECT_FALSE(info.AnyPlayerPresent());

    // The index is all that changes, and the same data now leads from player 0 to competitor 2 and
    // on to car 5 and record 6.
    info.localPlayerIndex = 0;
    EXPECT_EQ(info.GetControllerIndex(), 0);
    EXPECT_EQ(info.GetCompetitorIndex(), 2);
    EXPECT_EQ(info.GetAIRecordId(), 6);
    EXPECT_EQ(info.GetRaceCarIndex(), 5);
    EXPECT_TRUE(info.HasRaceCar());
    EXPECT_EQ(info.GetControllerState(), &peripherals->controllerState);
    EXPECT_TRUE(info.AnyPlayerPresent());
}

TEST_F(Published, AnInactiveOrMissingLocalCompetitorHasNoCarAndNoRecord)
{
    LocalPlayerInfo info(&table);
    info.localPlayerIndex = 0;
    struct Case
    {
        const char* what;
        int32_t competitor;
        bool active;
    };
    // In the last two cases the slots are all active, so only the range check can give -1; 8 is
    // the first number past the table.
    const Case cases[] = {{"inactive", 2, false}, {"none", -1, true}, {"out of range", 8, true}};
    for (const Case& c : cases)
    {
        player_test::SetLocalPlayer(*players, 0, c.competitor, 0);
        // All eight slots are filled alike, so a read of any of them in place of the missing
        // competitor would show as car 4 or record 3.
        for (Table::Slot& s : table.slots)
            s = {c.active, false, 4, 1, 3};
        EXPECT_EQ(info.GetRaceCarIndex(), -1) << c.what;
        EXPECT_EQ(info.GetAIRecordId(), -1) << c.what;
        EXPECT_FALSE(info.HasRaceCar()) << c.what;
    }
    player_test::SetLocalPlayer(*players, 0, 2, 0);
    // Being active does not imply a car, so HasRaceCar has to look at the car number itself.
    table.slots[2] = {true, false, -1, -1, -1};
    EXPECT_FALSE(info.HasRaceCar()) << "active but without a car";
    // Presence goes by occupied player slots, not by the local index: nobody is counted here
    // although the local player is 0, and one occupied slot, 7, is enough below.
    EXPECT_FALSE(info.AnyPlayerPresent());
    player_test::OccupySlots(*players, {7});
    EXPECT_TRUE(info.AnyPlayerPresent());
}

// ---- Race cars and the vehicle world -------------------------------------------------------------

TEST_F(Published, TheRaceCarQueriesReadTheCarsRecords)
{
    EXPECT_FALSE(RaceCarInterface::AnyCarActive());
    RaceCarRecord& r = ActiveCar(6, Vector4{1.0f, 2.0f, 3.0f, 1.0f}, Vector4{3.0f, 0.0f, 4.0f, 0.0f});
    r.SetModelId(1234);
    r.SetColourId(56);
    r.toughness = 2.5f;
    // The record keeps damage as a four-lane vector, and the query returns its x.
    r.damageLevel = Vector4{0.75f, 0.0f, 0.0f, 0.0f};
    // Cutscene values 0, 1 and 2 are these three fields in this order; index 3 below gets 0.
    r.spoiler = 0.1f;
    r.airBrake = 0.2f;
    r.vents = 0.3f;
    r.wreckWarning = 1;
    EXPECT_TRUE(RaceCarInterface::AnyCarActive());
    EXPECT_TRUE(RaceCarInterface::IsVehicleActive(6));
    EXPECT_FALSE(RaceCarInterface::IsVehicleActive(5));
    // Active and loaded are separate states: SetActive on its own does not make the car loaded.
    EXPECT_FALSE(RaceCarInterface::IsVehicleLoaded(6));
    EXPECT_EQ(RaceCarInterface::GetPosition(6).y, 2.0f);
    EXPECT_EQ(RaceCarInterface::GetVelocity(6).z, 4.0f);
    EXPECT_EQ(RaceCarInterface::GetOrientation(6).z, 1.0f);
    EXPECT_EQ(RaceCarInterface::GetTransform(6).rows[3].x, 1.0f);
    // The address of the module's own record comes back, not a copy, so later changes to the car
    // show through it.
    EXPECT_EQ(RaceCarInterface::GetStateBlock(6), &r);
    EXPECT_EQ(RaceCarInterface::GetVehicleId(6), 1234u);
    EXPECT_EQ(RaceCarInterface::GetSecondVehicleId(6), 56u);
    EXPECT_EQ(RaceCarInterface::GetToughness(6), 2.5f);
    EXPECT_EQ(RaceCarInterface::GetDamageLevel(6), 0.75f);
    EXPECT_EQ(RaceCarInterface::GetCutsceneValue(6, 0), 0.1f);
    EXPECT_EQ(RaceCarInterface::GetCutsceneValue(6, 1), 0.2f);
    EXPECT_EQ(RaceCarInterface::GetCutsceneValue(6, 2), 0.3f);
    EXPECT_EQ(RaceCarInterface::GetCutsceneValue(6, 3), 0.0f);
    EXPECT_TRUE(RaceCarInterface::IsWreckWarningSet(6));
    EXPECT_FALSE(RaceCarInterface::IsInHeadlightZone(6));
    EXPECT_FALSE(RaceCarInterface::IsControlFlagSet(6));
    r.headlightZone = 1;
    r.controlFlag = 1;
    r.headlights = 2;
    r.siren = 3;
    EXPECT_TRUE(RaceCarInterface::IsInHeadlightZone(6));
    EXPECT_TRUE(RaceCarInterface::IsControlFlagSet(6));
    EXPECT_EQ(RaceCarInterface::GetHeadlights(6), 2u);
    EXPECT_EQ(RaceCarInterface::GetSiren(6), 3u);
    EXPECT_FALSE(RaceCarInterface::IsControlFlagSet(5)) << "another car's record";
    EXPECT_FALSE(RaceCarInterface::IsControlFlagSet(-1));
    EXPECT_EQ(RaceCarInterface::GetColourCount(6), 1u) << "no colour data: one colour";
    EXPECT_FALSE(RaceCarInterface::IsVehicleCop(6)) << "no vehicle-list entry";
    EXPECT_EQ(RaceCarInterface::GetVehicleList(), &raceCars->GetVehicleList());
    // A number that names no car reads as nothing, never past the table.
    for (int32_t car : {-1, 8, 1000})
    {
        EXPECT_FALSE(RaceCarInterface::IsVehicleActive(car)) << car;
        EXPECT_EQ(RaceCarInterface::GetStateBlock(car), nullptr) << car;
        EXPECT_EQ(RaceCarInterface::GetColourCount(car), 1u) << car;
        EXPECT_TRUE(RaceCarInterface::GetColourAt(car, 0).IsNull()) << car;
        EXPECT_EQ(RaceCarInterface::GetDamageLevel(car), 0.0f) << car;
        EXPECT_EQ(RaceCarInterface::GetToughness(car), 0.0f) << car;
        EXPECT_EQ(RaceCarInterface::GetVehicleId(car), 0u) << car;
        // Even w is zero for a car that is not there, whereas the position of car 6 carries w = 1.
        const Vector4 zero[3] = {RaceCarInterface::GetPosition(car), RaceCarInterface::GetVelocity(car),
                                 RaceCarInterface::GetOrientation(car)};
        for (const Vector4& v : zero)
            EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f) << car;
    }
    // A car without colour data asks its record, which has no colour to give.
    EXPECT_TRUE(RaceCarInterface::GetColourAt(6, 0).IsNull());
}

TEST_F(Published, ACopIsBitZeroOfItsModelsFlagsInTheVehicleList)
{
    // Three vehicles in low memory, behind an entry of their own: flags 1, 2 and 3.
    loader_test::LowBlock block(4096);
    // Resource structures store addresses in 32 bits, so the objects must lie in low memory or the
    // casts would cut their addresses. The block holds the resource entry at 0, the list at 128
    // and the vehicles at 256, with all unset fields zeroed.
    uint8_t* low = block.Base();
    std::memset(low, 0, 4096);
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    // Inside this test the name hides the fixture's vehicle-world module.
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    for (uint32_t i = 0; i < 3; ++i)
    {
        vehicles[i].id = 10 + i;
        vehicles[i].flags[0] = uint8_t(i + 1);
    }
    list->vehicleCount = 3;
    list->vehicles.Set(vehicles);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(raceCars->vehicleList.AddList(handle));
    // In binary the flags are 01, 10 and 11. The 2 shows that a non-zero byte is not enough, and
    // the 3 that other bits beside bit 0 do no harm.
    const bool cop[3] = {true, false, true};
    for (int32_t i = 0; i < 3; ++i)
    {
        // The first key is a position in the list, here 0 to 2, and not the vehicle's id, which
        // runs from 10 to 12.
        raceCars->cars[1].SetFirstKey(uint32_t(i));
        EXPECT_EQ(RaceCarInterface::GetVehicleListEntry(1), &vehicles[i]) << i;
        EXPECT_EQ(RaceCarInterface::IsVehicleCop(1), cop[i]) << "flags " << i + 1;
    }
    // The module outlives this test's block, so the list has to be let go before the block goes
    // out of scope.
    raceCars->vehicleList.Release();
}

// The car's resource entry is its entry of the race-car module's vehicle-texture table: the one
// its second key names.
TEST_F(Published, TheCarsResourceEntryIsTheTextureEntryItsKeyNames)
{
    loader_test::LowBlock block(4096);
    uint8_t* low = block.Base();
    std::memset(low, 0, 4096);
    auto* entry = new (low) ResourceEntry();
    // Entries are 16 bytes apart, and only the first word of each is filled. The name hides the
    // fixture's competitor table here.
    uint8_t* table = low + 256;
    // None of these words equals an index from 0 to 2, so a search by value would fail where the
    // lookup by position succeeds.
    const uint32_t keys[3] = {7, 14, 21};
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(table + 16 * i, &keys[i], 4);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(table));
    // The table carries no count; its byte size bounds it. 48 bytes at 16 each make three entries,
    // so key 3 is the first one past the end.
    entry->size[MAIN] = 3 * 16;
    raceCars->vehicleTextures.entry.Set(entry);
    for (uint32_t i = 0; i < 3; ++i)
    {
        raceCars->cars[4].SetSecondKey(i);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(RaceCarInterface::LookupCarResource(4)), table + 16 * i) << i;
    }
    // The no-key value has to be refused before it is used as an index.
    raceCars->cars[4].SetSecondKey(Entity::kNoKey);
    EXPECT_EQ(RaceCarInterface::LookupCarResource(4), nullptr) << "no key";
    raceCars->cars[4].SetSecondKey(3);
    EXPECT_EQ(RaceCarInterface::LookupCarResource(4), nullptr) << "past the table";
    EXPECT_EQ(RaceCarInterface::LookupCarResource(8), nullptr);
    // The handle refers to an entry in the local block and must be emptied before that block goes
    // out of scope.
    raceCars->vehicleTextures = DovResource::THandle{};
}

TEST_F(Published, ACarOutsideTheVehicleWorldHasItsEntitysSpeedInTheModulesUnit)
{
    // The expected 13 m/s is about 29.08 mph. With w = 99 counted in, the length would be almost
    // 100 m/s, so a four-lane length could not pass.
    ActiveCar(2, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{3.0f, 12.0f, 4.0f, 99.0f});
    EXPECT_FALSE(VehicleDynamicsInterface::IsVehiclePhysical(2));
    // |(3, 12, 4)| = 13 m/s; w takes no part.
    EXPECT_NEAR(VehicleDynamicsInterface::GetCarSpeed(2), 13.0f / 0.44704f, 1e-3f);

    // Once the car has an entry, the body's speed replaces the 29.08 worked out from the entity.
    // It is signed, so reversing gives -20, which the length of a velocity could never be.
    auto vehicle = std::make_unique<RaceCarPhysicsObject>();
    vehicle->signedSpeedMph = Vector4{-20.0f, -20.0f, -20.0f, -20.0f};
    entries[4] = {1, VehicleSimWorld::kKindRaceCar, vehicle.get()};
    // Car 2 is led to entry 4 through its slot; the numbers differ so that indexing the entries by
    // car number would fail.
    vehicles->simWorld.raceCarSlots[2] = 4;
    EXPECT_TRUE(VehicleDynamicsInterface::IsVehiclePhysical(2));
    EXPECT_EQ(VehicleDynamicsInterface::GetCarSpeed(2), -20.0f) << "the body's own speed";
    EXPECT_FALSE(VehicleDynamicsInterface::IsVehiclePhysical(3));
    EXPECT_EQ(VehicleDynamicsInterface::GetCarSpeed(3), 0.0f) << "a car at rest outside the vehicle world";
}

// ---- AI ------------------------------------------------------------------------------------------

TEST_F(Published, TheAIQueriesReadTheDriverAndRaceRecords)
{
    // Three separate fields lie behind three queries: active for in use, controlsWritten for
    // having controls, and recoverRequested, still clear here, for running.
    ai->controllers[3].active = 1;
    ai->controllers[3].controlsWritten = 1;
    ai->controllers[3].controls.gas = 0.1f;
    ai->controllers[3].controls.brake = 0.2f;
    ai->controllers[3].controls.steering = -0.6f;
    // Race records are numbered apart from drivers: this is record 5, while the driver above is 3.
    ai->planner.records[5].distanceToTarget = 250.0f;
    EXPECT_TRUE(AIInterface::IsDriverInUse(3));
    EXPECT_TRUE(AIInterface::HasDriverControls(3));
    EXPECT_FALSE(AIInterface::IsDriverRunning(3));
    ASSERT_NE(AIInterface::GetDriverControls(3), nullptr);
    // The controls are read as an array of floats in the order gas, brake, steering.
    EXPECT_EQ(AIInterface::GetDriverControls(3)[2], -0.6f) << "steering is the third";
    EXPECT_TRUE(AIInterface::HasDistanceToCheckpoint(5));
    EXPECT_EQ(AIInterface::GetDistanceToCheckpoint(5), 250.0f);
    EXPECT_FALSE(AIInterface::HasDistanceToCheckpoint(4)) << "FLT_MAX stands for none";
    // The largest float below FLT_MAX still counts as a distance, so the comparison with the
    // marker is exact and not a threshold.
    ai->planner.records[4].distanceToTarget = std::nextafter(FLT_MAX, 0.0f);
    EXPECT_TRUE(AIInterface::HasDistanceToCheckpoint(4));
    for (int32_t n : {-1, 8, 99})
    {
        EXPECT_FALSE(AIInterface::IsDriverInUse(n)) << n;
        EXPECT_EQ(AIInterface::GetDriverControls(n), nullptr) << n;
        EXPECT_FALSE(AIInterface::HasDistanceToCheckpoint(n)) << n;
    }

    // Competitor 1 is tied to driver 3. Running needs the competitor to be active, to have a
    // driver and that driver to be flagged; each is taken away in turn below.
    table.slots[1] = {true, true, 0, 3, 5};
    EXPECT_FALSE(AIInterface::IsCompetitorDriverRunning(table, 1));
    ai->controllers[3].recoverRequested = 1;
    EXPECT_TRUE(AIInterface::IsCompetitorDriverRunning(table, 1));
    table.slots[1].active = false;
    EXPECT_FALSE(AIInterface::IsCompetitorDriverRunning(table, 1));
    table.slots[1] = {true, true, 0, -1, 5};
    EXPECT_FALSE(AIInterface::IsCompetitorDriverRunning(table, 1)) << "no driver";

    AIInterface::SetDriverValue(7, 0.5f);
    AIInterface::SetDriverFlag(0, 3);
    // Slots 8 and -1 must be dropped, since a write there would land outside the input arrays.
    AIInterface::SetDriverValue(8, 9.0f);
    AIInterface::SetDriverFlag(-1, 9);
    EXPECT_EQ(aiInput->CatchUpSpeed[7], 0.5f);
    EXPECT_EQ(aiInput->AvoidTraffic[0], 3u);
    // The values go into the block's fields directly, so the count of posted commands stays 0.
    EXPECT_EQ(aiInput->GetCount(), 0) << "written straight in, not posted";

    alignas(16) static uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    alignas(16) static ResourceEntry entry;
    entry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
    // With nothing kept, the header query must test the data pointer before it steps on by 4
    // bytes, or it would return address 4 and not null.
    EXPECT_EQ(AIInterface::GetAIData(), nullptr);
    EXPECT_EQ(AIInterface::GetAIDataHeader(), nullptr);
    ai->keptRef.entry.Set(&entry);
    EXPECT_EQ(AIInterface::GetAIData(), data);
    // One 32-bit word is skipped, so the header starts at the byte with value 5.
    EXPECT_EQ(AIInterface::GetAIDataHeader(), data + 4);
}

// The reset planner as the AI step calls it.
class Planner : public VehicleResetRequester
{
public:
    // One recorded request. What is called first, second and mode here are the speed, distance and
    // trafficOption of the interface.
    struct Call
    {
        int32_t competitor;
        Vector4 position, direction;
        float first, second;
        uint32_t mode, flags;
    };
    // Copies the arguments for later checks and reports each time that the placement can go on at
    // once.
    bool ResetAlongRoad(int32_t competitor, const Vector4& position, const Vector4& direction, float first,
                        float second, bool mode, uint32_t flags) override
    {
        calls.push_back({competitor, position, direction, first, second, mode ? 1u : 0u, flags});
        return true;
    }
    std::vector<Call> calls;
};

TEST_F(Published, OnlyActiveCompetitorsWithACarAndARunningDriverAreReset)
{
    // Drivers 1 and 2 are flagged and driver 4 is not. Each competitor refused below fails on a
    // single condition, so dropping any one check would add a call.
    ai->controllers[1].recoverRequested = 1;
    ai->controllers[2].recoverRequested = 1;
    ai->controllers[4].recoverRequested = 0;
    ActiveCar(3, Vector4{10.0f, 1.0f, -5.0f, 1.0f}, Vector4{});
    // Replaces the (0, 0, 1) that ActiveCar wrote. The new row is still a unit vector (0.36 + 0.64
    // = 1) and shows that the direction comes from the car.
    raceCars->cars[3].worldMatrix.rows[2] = Vector4{0.6f, 0.0f, 0.8f, 0.0f};
    ActiveCar(6, Vector4{7.0f, 0.0f, 0.0f, 1.0f}, Vector4{});
    table.slots[0] = {true, true, 3, 1, -1};  // reset
    table.slots[1] = {false, true, 6, 2, -1}; // inactive
    table.slots[2] = {true, true, -1, 2, -1}; // no car
    table.slots[3] = {true, true, 6, 4, -1};  // driver not running
    // This competitor is not of the AI kind and is still reset, so the step must not filter on
    // that.
    table.slots[5] = {true, false, 6, 2, -1}; // reset: a flagged driver is enough
    Planner planner;
    AICommands commands;
    commands.ResetFlaggedDrivers(table, planner);
    // Later lines index both calls, so the test has to stop here on another count. Requests come
    // in competitor order, 0 and then 5.
    ASSERT_EQ(planner.calls.size(), 2u);
    const Planner::Call& c = planner.calls[0];
    EXPECT_EQ(c.competitor, 0);
    EXPECT_EQ(c.position.x, 10.0f);
    EXPECT_EQ(c.position.z, -5.0f);
    EXPECT_EQ(c.direction.x, 0.6f);
    EXPECT_EQ(c.direction.z, 0.8f);
    EXPECT_EQ(c.first, 0.0f);
    EXPECT_EQ(c.second, 0.0f);
    EXPECT_EQ(c.mode, 0u);
    // 98 is 2 + 32 + 64, so bits 1, 5 and 6 are set.
    EXPECT_EQ(c.flags, 98u);
    EXPECT_EQ(planner.calls[1].competitor, 5);
    EXPECT_EQ(planner.calls[1].position.x, 7.0f);
}

// ---- System, traffic, trigger, peripherals, camera -----------------------------------------------

TEST_F(Published, TheSystemStateAndTheSimulationClock)
{
    struct Case
    {
        uint32_t state;
        bool zero, three, twoOrThree;
    };
    // States 1 and 4 satisfy none of the three queries, so the last one is a match on exactly 2 or
    // 3 and not on 2 and above.
    const Case cases[] = {{0, true, false, false}, {1, false, false, false}, {2, false, false, true},
                          {3, false, true, true},  {4, false, false, false}};
    for (const Case& c : cases)
    {
        system->keyboard.entryState = c.state;
        EXPECT_EQ(SystemInterface::IsSystemStateZero(), c.zero) << c.state;
        EXPECT_EQ(SystemInterface::IsSystemStateThree(), c.three) << c.state;
        EXPECT_EQ(SystemInterface::IsSystemStateTwoOrThree(), c.twoOrThree) << c.state;
        EXPECT_EQ(*SystemInterface::GetSystemStateBlock(), c.state);
    }
    // Paused is the inverse of the clock's running flag.
    system->simClock.running = 1;
    EXPECT_FALSE(SystemInterface::IsSimPaused());
    system->simClock.running = 0;
    EXPECT_TRUE(SystemInterface::IsSimPaused());
}

TEST_F(Published, TrafficRunsForInactiveAndAICompetitorsAndOtherwiseByTheArea)
{
    // Disabled traffic is ready everywhere; enabled traffic that is not running is ready nowhere.
    traffic->system.phase = TrafficSystem::kWaitingToSpawn;
    struct Case
    {
        const char* what;
        Table::Slot slot;
        bool carActive, carLoaded, area;
        bool running;
    };
    // The first two rows have no ready area and still run, so the competitor is judged before
    // traffic is asked. The next three have a ready area, so only the missing, inactive or
    // model-less car can make them false. The last two leave the answer to the area alone.
    const Case cases[] = {
        {"inactive", {false, false, 2, -1, -1}, true, true, false, true},
        {"AI", {true, true, 2, -1, -1}, true, true, false, true},
        {"no car", {true, false, -1, -1, -1}, true, true, true, false},
        {"car not active", {true, false, 2, -1, -1}, false, true, true, false},
        {"no model", {true, false, 2, -1, -1}, true, false, true, false},
        {"area not ready", {true, false, 2, -1, -1}, true, true, false, false},
        {"area ready", {true, false, 2, -1, -1}, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        table.slots[4] = c.slot;
        raceCars->cars[2].active = c.carActive ? 1 : 0;
        raceCars->cars[2].hasModel = c.carLoaded ? 1 : 0;
        // The column is inverted here: switching traffic off makes the area ready, and switching
        // it on while it waits to spawn makes it not ready.
        traffic->system.trafficEnabled = c.area ? 0 : 1;
        EXPECT_EQ(TrafficInterface::IsTrafficRunningForCompetitor(table, 4), c.running) << c.what;
    }
}

TEST_F(Published, TheWebcamIsAvailableOnlyWithoutAnErrorAndWithTheFirstFlagClear)
{
    struct Case
    {
        uint32_t error;
        uint8_t first, second;
        bool available;
    };
    // Row two shows that the second flag has no say. Any non-zero error counts, including
    // 0x80000000, which would be negative if read as signed.
    const Case cases[] = {{0, 0, 0, true}, {0, 0, 1, true}, {0, 1, 0, false}, {1, 0, 0, false},
                          {0x80000000u, 0, 1, false}, {7, 1, 1, false}};
    for (const Case& c : cases)
    {
        peripherals->webcam.state = c.error;
        peripherals->webcam.streamRequested = c.first != 0;
        peripherals->webcam.frameArrived = c.second != 0;
        EXPECT_EQ(PeripheralsInterface::IsWebcamAvailable(), c.available) << c.error << " " << int(c.first);
        EXPECT_EQ(PeripheralsInterface::GetWebcamError(), c.error);
        EXPECT_EQ(PeripheralsInterface::GetWebcamFlag(1), c.second);
    }
    // There are two flags, 0 and 1; a higher index gives 0.
    EXPECT_EQ(PeripheralsInterface::GetWebcamFlag(2), 0u);
    // The last row left error 7 in place, and the picture's address is given all the same.
    EXPECT_EQ(PeripheralsInterface::GetWebcamPicture(), &peripherals->webcam.frame);
}

TEST_F(Published, TheTriggerModuleRunsInItsThirdStateAndTheCameraFlagNeedsABehaviour)
{
    EXPECT_FALSE(TriggerInterface::IsTriggerModuleRunning());
    trigger->prepareState = 3;
    EXPECT_TRUE(TriggerInterface::IsTriggerModuleRunning());
    // Only state 3 counts as running, so going on to 4 ends it.
    trigger->prepareState = 4;
    EXPECT_FALSE(TriggerInterface::IsTriggerModuleRunning());

    // The fixture publishes no camera module, so these first answers are the ones for an absent
    // module.
    EXPECT_FALSE(CameraInterface::GetBehaviourFlag(0)) << "no camera module";
    EXPECT_EQ(CameraInterface::GetTakTakeDuration(), 0.0f);
    auto cameraModule = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState cameraState(cameraModule.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
    PlayerCamera& camera = cameraModule->playerCamera;
    // The flag is raised before any behaviour is current, so the false that follows can only come
    // from the missing behaviour and not from a clear flag.
    camera.chase.disabled = 1;
    EXPECT_FALSE(CameraInterface::GetBehaviourFlag(0)) << "no current behaviour";
    // With behaviour 4 current, the flag read for player 0 is the chase camera's disabled byte;
    // player 1 still gets false.
    camera.SetBehaviour(4);
    EXPECT_TRUE(CameraInterface::GetBehaviourFlag(0));
    EXPECT_FALSE(CameraInterface::GetBehaviourFlag(1));
    camera.chase.disabled = 0;
    EXPECT_FALSE(CameraInterface::GetBehaviourFlag(0));
    EXPECT_EQ(CameraInterface::GetTakTakeDuration(), 0.0f) << "no camera list loaded";
    // The module and its state are locals, so the slot is cleared before they are destroyed and
    // leave the directory with a dead pointer.
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
}

TEST(ModuleInterfaces, NoPublishedModuleGivesTheEmptyAnswers)
{
    // This test does without the fixture, and clearing the directory makes sure no lookup finds a
    // module.
    ModuleDirectorySnapshot saved;
    saved.ClearAll();
    EXPECT_FALSE(RaceCarInterface::AnyCarActive());
    EXPECT_EQ(RaceCarInterface::GetVehicleList(), nullptr);
    EXPECT_EQ(VehicleDynamicsInterface::GetCarSpeed(0), 0.0f);
    EXPECT_FALSE(AIInterface::IsDriverRunning(0));
    // Setters have no answer to check; the point is that the call returns without writing through
    // a missing input block.
    AIInterface::SetDriverValue(0, 1.0f);
    // Absence needs its own test here: negating a running flag that defaults to false would report
    // a pause.
    EXPECT_FALSE(SystemInterface::IsSimPaused());
    EXPECT_EQ(SystemInterface::GetSystemStateBlock(), nullptr);
    EXPECT_FALSE(PeripheralsInterface::IsWebcamAvailable());
    EXPECT_FALSE(TriggerInterface::IsTriggerModuleRunning());
    // The competitor table is null as well. The local index is set, so it is the absent players
    // and peripherals modules that empty these answers.
    LocalPlayerInfo info(nullptr);
    info.localPlayerIndex = 0;
    EXPECT_EQ(info.GetControllerIndex(), -1);
    EXPECT_EQ(info.GetControllerState(), nullptr);
}

// ---- UI values -----------------------------------------------------------------------------------

class Pages : public PageValueSink
{
public:
    // Text is copied because Apply removes the entry once it has been handed over, and another
    // entry may move into its storage. Null is replaced because a std::string cannot be built from
    // a null pointer.
    void SetPageValue(const char* name, const char* value) override
    {
        handed.push_back({name, value != nullptr ? value : "(null)"});
    }
    std::vector<std::pair<std::string, std::string>> handed;
};

TEST(PendingUIValues, ApplyHandsTheValueOnAndMovesTheLastEntryIntoItsPlace)
{
    Pages pages;
    PendingUIValues values(&pages);
    EXPECT_TRUE(values.Set("A", "1"));
    EXPECT_TRUE(values.Set("B", "2"));
    EXPECT_TRUE(values.Set("C", "3"));
    EXPECT_TRUE(values.Set("B", "22")) << "replaced in place";
    EXPECT_EQ(values.GetCount(), 3u);
    // The order A, B, C becomes C, B: the first entry goes and the last fills its place, so the
    // order of arrival is not kept.
    values.Apply("A", "default");
    ASSERT_EQ(pages.handed.size(), 1u);
    EXPECT_EQ(pages.handed[0].first, "A");
    EXPECT_EQ(pages.handed[0].second, "1");
    ASSERT_EQ(values.GetCount(), 2u);
    EXPECT_STREQ(values.entries[0].name.GetText(), "C") << "the last entry moved into the gap";
    EXPECT_STREQ(values.entries[0].value.GetText(), "3");
    EXPECT_STREQ(values.entries[1].value.GetText(), "22");

    // With the entry gone the default is handed on, and a miss removes nothing.
    values.Apply("A", "default");
    EXPECT_EQ(pages.handed[1].second, "default") << "gone after the first apply";
    EXPECT_EQ(values.GetCount(), 2u);
    // B is itself the last entry now, so it just drops off and C stays at 0.
    values.Apply("B", "x");
    EXPECT_EQ(pages.handed[2].second, "22");
    EXPECT_EQ(values.GetCount(), 1u);
    EXPECT_STREQ(values.entries[0].name.GetText(), "C");
}

TEST(PendingUIValues, BeyondFourEntriesSetIsRefusedAndTextsAreCutToSixteen)
{
    Pages pages;
    PendingUIValues values(&pages);
    const char* names[] = {"one", "two", "three", "four"};
    for (const char* n : names)
        EXPECT_TRUE(values.Set(n, n));
    EXPECT_FALSE(values.Set("five", "5"));
    EXPECT_EQ(values.GetCount(), 4u);
    // The search for the name has to come before the check for a free place, or a full list would
    // refuse updates.
    EXPECT_TRUE(values.Set("two", "2")) << "a held name still takes a new value";
    // The default coming back shows that the refused entry left nothing behind.
    values.Apply("five", "none");
    EXPECT_EQ(pages.handed.back().second, "none");
    EXPECT_EQ(values.GetCount(), 4u);

    PendingUIValues cut(&pages);
    // A capacity of 17 includes the terminator, which leaves 16 characters. Name and value are
    // both cut silently.
    cut.Set("a name well past sixteen", "a value well past sixteen");
    EXPECT_EQ(std::string(cut.entries[0].name.GetText()), "a name well past");
    EXPECT_EQ(std::string(cut.entries[0].value.GetText()), "a value well pas");
}

TEST(MessageObjectList, RemoveShiftsLaterPairsDownAndAFourthPairIsRefused)
{
    MessageObjectList list;
    EXPECT_TRUE(list.Add(10, 100));
    EXPECT_TRUE(list.Add(20, 200));
    // True here means the key is present, not that the value was stored: the pair keeps 100 and
    // the count does not rise.
    EXPECT_TRUE(list.Add(10, 999)) << "a present key is not added again";
    EXPECT_TRUE(list.Add(30, 300));
    EXPECT_FALSE(list.Add(40, 400));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(0)->value, 100u);
    EXPECT_EQ(list.GetAt(3), nullptr);

    // Unlike the pending UI values, this list keeps its order: 20 and 30 each move down one place.
    list.Remove(10);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0)->key, 20u);
    EXPECT_EQ(list.GetAt(1)->key, 30u);
    EXPECT_EQ(list.GetAt(1)->value, 300u);
    list.Remove(99);
    EXPECT_EQ(list.GetCount(), 2u);
    // The removal freed a place, so the key refused earlier now fits and goes to the end.
    EXPECT_TRUE(list.Add(40, 400));
    EXPECT_EQ(list.GetAt(2)->key, 40u);
    // Clear only resets the count. The old pairs stay in the array, and GetAt hides them by
    // comparing the index with the count.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
}
} // namespace module_interfaces_test
