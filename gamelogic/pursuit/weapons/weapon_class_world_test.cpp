/*
 * Checks the default links of the weapon classes against real command records and module data. The
 * first fixture lets the links post into inboxes the tests can read, then inspects the newest
 * record, in places byte by byte, because the receiving module depends on its layout. The second
 * publishes a vehicle world and race cars of its own in the module directory and checks what the
 * entity and wheel queries read from them. Both fixtures replace slots of the global directory, so
 * each saves the old values and restores them afterwards.
 */
#include "gamelogic/pursuit/weapons/weapon_class_world.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_commands.h"
#include "vehicle/damage_commands.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world_object_commands.h"
#include "world/world_commands.h"

namespace weapon_class_world_test
{
using KoMathVPU::Vector4;

// The default links with a recording vehicle-world inbox beside the test world's traffic and
// world inboxes.
class DefaultClassLinksTest : public weapon_class_test::WeaponClassTest
{
protected:
    // The base SetUp installs the fake links, so the reset has to come after it; the other way
    // round, the calls would land in Fake() and no command would be posted.
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        WeaponClassWorld::ResetLinks();
        m_saved = GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld);
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, vehicleWorld.get());
    }
    // The slot is restored while vehicleWorld still exists, as the inbox dies with the fixture and
    // the directory would otherwise be left pointing at it.
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, m_saved);
        WeaponClassTest::TearDown();
    }
    // Returns the newest record in place, without a copy. The inbox must hold at least one entry,
    // and nothing checks that the record really is a Command: the caller names the type, and the
    // id checks that follow confirm it.
    template <class Command> static const Command& Last(const ModuleCommandBuffer& inbox, uint32_t* size = nullptr)
    {
        const RecordEntry& e = inbox.GetEntry(inbox.GetCount() - 1);
        if (size != nullptr)
            *size = e.size;
        return *static_cast<const Command*>(e.data);
    }
    // Reads four bytes at a byte offset, so a test can check where a value lies in the record
    // independently of the struct's field names. The memcpy makes any alignment valid.
    static uint32_t Word(const void* data, uint32_t offset)
    {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(data) + offset, 4);
        return v;
    }
    std::unique_ptr<VehicleWorldInbox> vehicleWorld = std::make_unique<VehicleWorldInbox>();

private:
    void* m_saved = nullptr;
};

// Each call is followed at once by its checks, since Last sees only the newest record.
TEST_F(DefaultClassLinksTest, TheStripAndPushCommandsGoToTheVehicleWorld)
{
    const WeaponClassWorld::Links& l = WeaponClassWorld::GetLinks();
    l.scaleStrip(40, {0.4f, 1.0f, 1.0f, 0.4f}, 0.25f);
    const auto& scale = Last<VehicleWorldCommands::SetEffectCommand>(*vehicleWorld);
    // The link never sets the id, so this also checks the one the command type gives itself.
    EXPECT_EQ(scale.id, 9u);
    EXPECT_EQ(scale.entryId, 40);
    // The target scale travels in the colour field and the time in strength.
    EXPECT_EQ(scale.colour.x, 0.4f);
    EXPECT_EQ(scale.colour.w, 0.4f);
    EXPECT_EQ(scale.strength, 0.25f);
    l.contractStrip(41, 0.75f);
    const auto& contract = Last<VehicleWorldCommands::FadeEffectCommand>(*vehicleWorld);
    EXPECT_EQ(contract.id, 10u);
    EXPECT_EQ(contract.entryId, 41);
    EXPECT_EQ(contract.strength, 0.75f);
    l.spikeHit(3, 5, 1);
    const auto& hit = Last<VehicleWorldCommands::WeaponHitCommand>(*vehicleWorld);
    EXPECT_EQ(hit.id, 19u);
    EXPECT_EQ(hit.victim, 3);
    EXPECT_EQ(hit.attacker, 5);
    EXPECT_EQ(hit.flag, 1);
    uint32_t size = 0;
    l.pushVehicle({0.6f, 0.0f, -0.8f, 0.0f}, 15.0f, 201);
    const auto& push = Last<VehicleWorldCommands::PushTrafficCommand>(*vehicleWorld, &size);
    // The vehicle world's record has a fixed size: the id at 0, the push vector at 16 and the
    // vehicle at 32, in 48 bytes altogether.
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(Word(&push, 0), 22u);
    float f[4];
    // Direction and strength travel unmultiplied: x stays 0.6 and the 15 takes the fourth float,
    // replacing the direction's own w.
    std::memcpy(f, reinterpret_cast<const uint8_t*>(&push) + 16, sizeof f);
    EXPECT_EQ(f[0], 0.6f);
    EXPECT_EQ(f[2], -0.8f);
    EXPECT_EQ(f[3], 15.0f);
    EXPECT_EQ(Word(&push, 32), 201u);
    // Four calls, four records: no link posts anything extra.
    EXPECT_EQ(vehicleWorld->GetCount(), 4);
}

// The tyres go to the race cars as command 20: the car, the count and one byte a tyre. A landed
// helicopter strip's matrix goes as command 36.
TEST_F(DefaultClassLinksTest, TheBurstTyresAndTheLandingGoToTheRaceCars)
{
    // Declared ahead of restore and so destroyed after it; the directory has its old inbox back
    // before this one goes away.
    ModuleCommandBufferStorage<16, 4096> cars;
    // The race cars' inbox is the test's until the end of the test, however it ends.
    struct Restore
    {
        // Runs when restore is constructed, which must be before the slot is replaced further
        // down. A failed ASSERT returns from the test early, and the destructor still puts the
        // slot back.
        void* saved = GetModuleDirectory().GetInboxSlot(InboxSlot::RaceCar);
        ~Restore() { GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, saved); }
    } restore;
    const WeaponClassWorld::Links& l = WeaponClassWorld::GetLinks();
    ASSERT_NE(l.landingSound, nullptr);
    ASSERT_NE(l.burstTyres, nullptr);
    GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, &cars);
    KoMathVPU::Matrix44 landed = Identity({4.5f, -1.25f, 30.0f, 0.0f});
    // A turned first row shows that the rotation is carried too, not just the position.
    landed.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    l.landingSound(landed);
    ASSERT_EQ(cars.GetCount(), 1);
    const auto& land = Last<RaceCarCommands::MatrixCommand>(cars);
    EXPECT_EQ(land.head.id, 36u);
    EXPECT_EQ(land.matrix.rows[0].z, -1.0f);
    EXPECT_EQ(land.matrix.rows[3].x, 4.5f);
    EXPECT_EQ(land.matrix.rows[3].y, -1.25f);
    EXPECT_EQ(land.matrix.rows[3].z, 30.0f);
    static constexpr uint8_t kAllFour[4] = {1, 1, 1, 1};
    l.burstTyres(2, 4, kAllFour);
    // The link drops a negative car before its cast to unsigned, where -1 would become 4294967295.
    // The count below therefore stays at 2: one landing and one burst.
    l.burstTyres(-1, 4, kAllFour);
    ASSERT_EQ(cars.GetCount(), 2) << "no car, no command";
    uint32_t size = 0;
    const auto& c = Last<RaceCarCommands::SetBurstTyresCommand>(cars, &size);
    // The record must reach at least to the end of the four tyre bytes; a longer one is accepted.
    EXPECT_GE(size, uint32_t(offsetof(RaceCarCommands::SetBurstTyresCommand, burst)) + 4);
    EXPECT_EQ(c.head.id, 20u);
    EXPECT_EQ(c.car, 2);
    EXPECT_EQ(c.count, 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.burst[i], 1u) << "tyre " << i;
    // The byte after the four given ones stays zero, so only count bytes are taken from the
    // caller's array.
    EXPECT_EQ(c.burst[4], 0u);
}

TEST_F(DefaultClassLinksTest, TheEntityAndTrafficCommandsCarryTheirTagsAndKinds)
{
    const WeaponClassWorld::Links& l = WeaponClassWorld::GetLinks();
    RequestStatus reply;
    KoMathVPU::Matrix44 m = Identity({1.0f, 2.0f, 3.0f, 0.0f});
    l.createEntity(reply, {}, 77, m, {0.0f, -2.0f, 0.0f, 0.0f});
    const auto& create = Last<WorldCreateEntityCommand>(*world);
    EXPECT_EQ(create.head.id, 2u);
    // The header carries the address of the caller's own reply, which is how the world's answer
    // gets back; the reply must therefore outlive the command.
    EXPECT_EQ(create.head.status, &reply);
    EXPECT_EQ(create.key, 77u);
    // The 4 and the 3 are not arguments of the link: the default link adds these creation kinds
    // itself, and the 4 again when it destroys the entity.
    EXPECT_EQ(create.physicsWord, 4u);
    EXPECT_EQ(create.collisionKind, 3u);
    EXPECT_EQ(create.velocity.y, -2.0f);
    EXPECT_EQ(create.transform.rows[3].z, 3.0f);
    l.destroyEntity(77);
    const auto& destroy = Last<WorldDestroyEntityCommand>(*world);
    EXPECT_EQ(destroy.head.id, 3u);
    EXPECT_EQ(destroy.key, 77u);
    EXPECT_EQ(destroy.flags, 4u);
    // Command 16 as the traffic module reads it: its kind, then the car's vehicle id after the
    // header.
    uint32_t size = 0;
    l.releaseTrafficCar(203);
    // The type here serves only to get the record's address and size. CommandAs then decides from
    // the size whether it can be read as the traffic module's own type.
    const void* release = &Last<uint32_t>(*traffic, &size);
    const auto* take = CommandAs<TrafficTakeObjectCommand>(release, size);
    ASSERT_NE(take, nullptr) << "the traffic module reads the whole record";
    EXPECT_EQ(Word(release, 0), 16u);
    EXPECT_EQ(take->header.status, nullptr);
    EXPECT_EQ(take->entityId, 203u);
    // The id is 16 bits wide while Word reads 32, so the mask drops the two bytes behind it.
    EXPECT_EQ(Word(release, 16) & 0xFFFFu, 203u);
    // Without road data no road is known; the seed is the clock's.
    ASSERT_NE(l.roadKind, nullptr);
    EXPECT_EQ(l.roadKind(0), -1);
    // A negative road is answered before any road data is asked.
    EXPECT_EQ(l.roadKind(-1), -1);
    ASSERT_NE(l.clockSeed, nullptr);
    // The clock differs on each run, so only a lower bound can be checked.
    EXPECT_GT(l.clockSeed(), 0x01D0000000000000ull) << "100 ns units since 1601: later than the 2010s";
}
} // namespace weapon_class_world_test

namespace weapon_class_world_test
{
// The entity and wheel queries over a vehicle world and race cars of the test's own.
class DefaultClassQueriesTest : public ::testing::Test
{
protected:
    // There is no test world beneath this fixture: the directory's handles lead straight to the
    // two modules it owns.
    void SetUp() override
    {
        WeaponClassWorld::ResetLinks();
        ModuleDirectory& d = GetModuleDirectory();
        m_savedVehicles = d.GetHandle(HandleSlot::VehicleWorld);
        m_savedCars = d.GetHandle(HandleSlot::RaceCar);
        d.SetHandleSlot(HandleSlot::VehicleWorld, &vehiclesHandle);
        d.SetHandleSlot(HandleSlot::RaceCar, &carsHandle);
        // The module reads the fixture's own array, so whatever a test writes to entries is
        // visible to the queries at once.
        vehicles->simWorld.entries = entries;
        // A slot of -1 means the car has no entry; a zero would point it at entry 0.
        for (int32_t& slot : vehicles->simWorld.raceCarSlots)
            slot = -1;
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::VehicleWorld, m_savedVehicles);
        d.SetHandleSlot(HandleSlot::RaceCar, m_savedCars);
        // The array is declared after the module and so is destroyed before it; the pointer is
        // cleared while both still exist.
        vehicles->simWorld.entries = nullptr;
    }
    // A race car in entry `entry` with four wheels: body positions and radii of its own.
    void WheeledCar(int32_t car, int32_t entry)
    {
        // The offsets are added to a car centre at x 10 and z -5: wheel 0 lands at 10 - 0.8 = 9.2
        // and -5 + 1.4 = -3.6. All four radii differ, so a mix-up of wheels would show.
        const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f}, z[4] = {1.4f, 1.4f, -1.3f, -1.3f};
        const float radius[4] = {0.33f, 0.34f, 0.35f, 0.36f};
        for (int32_t i = 0; i < 4; ++i)
        {
            wheelBodies[i].position = Vector4{10.0f + x[i], 0.4f, -5.0f + z[i], 1.0f};
            // The radius is the x component; 0.12 sits beside it so that reading the wrong
            // component fails the test.
            wheelShapes[i].dimensions = Vector4{radius[i], 0.12f, 0.0f, 0.0f};
            carBody->wheels[i].body = &wheelBodies[i];
            carBody->wheels[i].shape = &wheelShapes[i];
        }
        entries[entry] = {1, VehicleSimWorld::kKindRaceCar, carBody.get()};
        // The lookup takes two steps, from the car to its slot and from there to the entry: car 2
        // with slot 6 finds entries[6].
        vehicles->simWorld.raceCarSlots[car] = entry;
    }
    std::unique_ptr<VehicleWorldModule> vehicles = std::make_unique<VehicleWorldModule>();
    std::unique_ptr<RaceCarModule> cars = std::make_unique<RaceCarModule>();
    std::unique_ptr<RaceCarPhysicsObject> carBody = std::make_unique<RaceCarPhysicsObject>();
    // Built from the module's pointer, so the handles have to stay declared below the modules.
    ModuleHandle vehiclesHandle{vehicles.get()};
    ModuleHandle carsHandle{cars.get()};
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    RigidBody wheelBodies[4];
    PhysicsShape wheelShapes[4];

private:
    ModuleHandle* m_savedVehicles = nullptr;
    ModuleHandle* m_savedCars = nullptr;
};

TEST_F(DefaultClassQueriesTest, AStripsScaleIsTheExtentsItsBodyHasGrownTo)
{
    SpikeStripPhysicsObject strip;
    strip.currentExtents = Vector4{0.31f, 0.72f, 0.64f, 0.29f};
    entries[3] = {1, VehicleSimWorld::kKindSpikeStrip, &strip};
    // Entity ids are separate from entry indices: id 41 is found in entry 3.
    vehicles->simWorld.entryIds[3] = 41;
    WeaponClassWorld::EntityState state;
    // Values unlike the strip's extents, so a scale that was not overwritten would be noticed.
    state.scale = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(WeaponClassWorld::GetLinks().entityState(41, state));
    EXPECT_EQ(state.scale.x, 0.31f);
    EXPECT_EQ(state.scale.y, 0.72f);
    EXPECT_EQ(state.scale.z, 0.64f);
    EXPECT_EQ(state.scale.w, 0.29f);

    // A prop has no extents of its own: the caller's scale stays.
    GenericPhysicsObject prop;
    entries[4] = {1, VehicleSimWorld::kKindGeneric, &prop};
    vehicles->simWorld.entryIds[4] = 42;
    state.scale = Vector4{9.0f, 8.0f, 7.0f, 6.0f};
    ASSERT_TRUE(WeaponClassWorld::GetLinks().entityState(42, state));
    EXPECT_EQ(state.scale.y, 8.0f);
    EXPECT_FALSE(WeaponClassWorld::GetLinks().entityState(43, state)) << "no entry";
}

// A strip the vehicle world holds without a body stays where the weapon has it: its matrix and
// velocity are the caller's, not the all-zero matrix of an object with no main body.
TEST_F(DefaultClassQueriesTest, ABodilessStripKeepsTheCallersMatrixAndVelocity)
{
    SpikeStripPhysicsObject strip;
    // Guards the test's premise: with a main body the query would take the vehicle world's matrix,
    // and the checks below would test another path.
    ASSERT_EQ(strip.GetMainBody(), nullptr);
    entries[3] = {1, VehicleSimWorld::kKindSpikeStrip, &strip};
    vehicles->simWorld.entryIds[3] = 41;
    WeaponClassWorld::EntityState state;
    // A real rotation, its rows of unit length (0.36 + 0.64 = 1), so neither an identity nor a
    // zero matrix could pass for it.
    state.matrix.rows[0] = {0.6f, 0.0f, -0.8f, 0.0f};
    state.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    state.matrix.rows[2] = {0.8f, 0.0f, 0.6f, 0.0f};
    state.matrix.rows[3] = {31.5f, 2.25f, -17.75f, 1.0f};
    state.velocity = {1.5f, -2.5f, 3.5f, 0.0f};
    ASSERT_TRUE(WeaponClassWorld::GetLinks().entityState(41, state));
    EXPECT_EQ(state.matrix.rows[0].x, 0.6f);
    EXPECT_EQ(state.matrix.rows[0].z, -0.8f);
    EXPECT_EQ(state.matrix.rows[2].x, 0.8f);
    EXPECT_EQ(state.matrix.rows[2].z, 0.6f);
    EXPECT_EQ(state.matrix.rows[3].x, 31.5f);
    EXPECT_EQ(state.matrix.rows[3].y, 2.25f);
    EXPECT_EQ(state.matrix.rows[3].z, -17.75f);
    EXPECT_EQ(state.matrix.rows[3].w, 1.0f);
    EXPECT_EQ(state.velocity.x, 1.5f);
    EXPECT_EQ(state.velocity.y, -2.5f);
    EXPECT_EQ(state.velocity.z, 3.5f);
    // The caller's scale started at zero, so these values can only come from the extents a new
    // strip has.
    EXPECT_EQ(state.scale.x, 0.05f) << "the scale is still the strip's extents";
    EXPECT_EQ(state.scale.y, 0.4f);
}

TEST_F(DefaultClassQueriesTest, ACarsWheelsAreItsWheelBodiesAndShapeRadii)
{
    WeaponClassWorld::Wheels wheels;
    // The race-car module is published, but the car's slot is still -1, so the vehicle lookup
    // fails.
    EXPECT_FALSE(WeaponClassWorld::GetLinks().carWheels(2, wheels)) << "no vehicle yet";
    WheeledCar(2, 6);
    ASSERT_TRUE(WeaponClassWorld::GetLinks().carWheels(2, wheels));
    const float x[4] = {9.2f, 10.8f, 9.2f, 10.8f}, z[4] = {-3.6f, -3.6f, -6.3f, -6.3f};
    const float radius[4] = {0.33f, 0.34f, 0.35f, 0.36f};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Positions are sums of floats and are compared with a tolerance; the radii are copied
        // unchanged and must match exactly.
        EXPECT_FLOAT_EQ(wheels.wheels[i].contact.x, x[i]) << i;
        EXPECT_FLOAT_EQ(wheels.wheels[i].contact.y, 0.4f) << i;
        EXPECT_FLOAT_EQ(wheels.wheels[i].contact.z, z[i]) << i;
        EXPECT_EQ(wheels.wheels[i].radius, radius[i]) << i;
    }
    EXPECT_EQ(wheels.exempt, 0);

    // The protection the race car mirrors to the vehicle world keeps strips off it.
    cars->cars[2].invulnerableSent = 1;
    ASSERT_TRUE(WeaponClassWorld::GetLinks().carWheels(2, wheels));
    EXPECT_EQ(wheels.exempt, 1);

    EXPECT_FALSE(WeaponClassWorld::GetLinks().carWheels(3, wheels)) << "another car has no vehicle";
    // Indices on either side of the valid cars are answered with false as well.
    EXPECT_FALSE(WeaponClassWorld::GetLinks().carWheels(-1, wheels));
    EXPECT_FALSE(WeaponClassWorld::GetLinks().carWheels(8, wheels));
    // One incomplete wheel fails the whole query. The link fills the wheels in order, so the first
    // three are already written by then, and a caller must ignore the output when it gets false.
    carBody->wheels[3].shape = nullptr;
    EXPECT_FALSE(WeaponClassWorld::GetLinks().carWheels(2, wheels)) << "a wheel not set up";
}
} // namespace weapon_class_world_test
