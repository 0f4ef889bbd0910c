/*
 * Reads the race cars' links, and a few vehicle world queries beside them, against state written
 * by hand. The main fixture builds a vehicle world with one car in it, gives that car's vehicle
 * bodies and shapes the fixture owns, and offers a render interface for the effects to write to. A
 * test then sets a field of the vehicle, the collision analyzer, the game logic or a module and
 * expects to find it in the view a link fills. Several links look their module up in the module
 * directory at the time of the call, so a test that lends a module puts the slot back or clears it
 * before that module is destroyed.
 */
#include "app/application/race_car_links.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "collision/queries/triangle_batch4.h"
#include "effects/quon_values.h"
#include "effects/render_interface_lists.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "player/player_module.h"
#include "racecar/audio_environment.h"
#include "racecar/race_car_contact_effects.h"
#include "racecar/race_car_wheel_effects.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"
#include "resource/world_paint_map_test_support.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_physics_test_support.h"
#include "vehicle/vehicle_world_test_support.h"
#include "world/world_module.h"
#include "player/player_test_support.h"

namespace race_car_links_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A vehicle world with race car 2 in it, the race cars' links installed as the application
// installs them, and a render interface whose lists the effects write to.
class RaceCarLinksTest : public VehicleWorldTest
{
protected:
    // Not 0, so that car 0 can stand for a car without a vehicle, and both kCar - 1 and kCar + 1
    // are usable indices for the neighbour checks.
    static constexpr int32_t kCar = 2;

    // The order matters: directory slots are emptied before the base set-up runs, the links go in
    // once the race cars are constructed, and the render interface is in its slot before the world
    // first updates. The car's vehicle is looked up only after that update. It may come back null,
    // so the tests that need it assert on it first.
    void SetUp() override
    {
        // Earlier tests may leave slots pointing into an application object that is gone.
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), nullptr);
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), nullptr);
        VehicleWorldTest::SetUp();
        // Entity ids registered by an earlier test would otherwise still be in the table when this
        // car asks for its own.
        GetEntityTable().Reset();
        raceCars->Construct();
        InstallRaceCarLinks(raceCars->links, nullptr);
        renderInterface = std::make_unique<RenderInterfaceState>();
        trails = std::make_unique<TrailCommandList>();
        trails->Construct();
        renderInterface->trailCommands = trails.get();
        renderInterface->trailHandles.Reset();
        // The slot holds a plain pointer; the fixture keeps the ownership, so the state stays
        // valid for the whole test.
        GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceState, renderInterface.get());
        PrepareUntilRunning();
        // The car's entity id is the base id plus the car index. The contact test computes the
        // same sum to tell the car's own side of a contact record from the other side.
        MakeCarReady(kCar, raceCars->baseEntityId + kCar, 9);
        raceCars->cars[kCar].vehicleWorldSlot = kCar;
        VehicleWorldUpdate();
        vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(kCar));
        // The vehicle set-up does not give the chassis and the wheels their bodies yet: the
        // test does.
        if (vehicle != nullptr && vehicle->chassisBody == nullptr)
        {
            // Unit axes with the position at height 0.5: an upright, unturned chassis. The vehicle
            // only points at this body, so a test can write to the chassis member and the links
            // see the change at once.
            chassis.axisX = {1.0f, 0.0f, 0.0f, 0.0f};
            chassis.axisY = {0.0f, 1.0f, 0.0f, 0.0f};
            chassis.axisZ = {0.0f, 0.0f, 1.0f, 0.0f};
            chassis.position = {0.0f, 0.5f, 0.0f, 1.0f};
            vehicle->chassisBody = &chassis;
        }
        if (vehicle != nullptr)
            for (uint32_t w = 0; w < 4; ++w)
            {
                wheelShapes[w].InitCylinder();
                // The first value is the radius and the second half the length: the effect link is
                // expected to report a radius of 0.35 and a length of 0.24, twice 0.12.
                wheelShapes[w].dimensions = Vector4{0.35f, 0.12f, 0.0f, 0.0f};
                // The x position equals the wheel's index, so a link that returned another wheel's
                // body would show it: wheel 3 must report x = 3.
                wheelBodies[w].position = Vector4{float(w), 0.3f, 1.0f, 1.0f};
                vehicle->wheels[w].body = &wheelBodies[w];
                vehicle->wheels[w].shape = &wheelShapes[w];
            }
    }
    void TearDown() override
    {
        VehicleWorldTest::TearDown();
        GetEntityTable().Reset();
    }

    // The set-up gives the vehicle no bodies yet: the chassis becomes its active one.
    RigidBody* MakeChassisActive()
    {
        // The chassis is added only while there is no main body, so a second call does not add it
        // twice. AddBody appends, which makes the new body's index bodyCount - 1; if it refuses,
        // the main body index is left as it was.
        if (vehicle->GetMainBody() == nullptr && vehicle->AddBody(&chassis))
            vehicle->mainBodyIndex = vehicle->bodyCount - 1;
        return Vehicle::GetActiveBody(*vehicle);
    }

    std::unique_ptr<RenderInterfaceState> renderInterface;
    std::unique_ptr<TrailCommandList> trails;
    RaceCarPhysicsObject* vehicle = nullptr;
    // The vehicle keeps pointers to these bodies and to the wheel shapes below, so they are
    // members of the fixture and not locals of the set-up. The bodies are aligned to 16 bytes
    // explicitly.
    alignas(16) RigidBody chassis;
    alignas(16) RigidBody wheelBodies[4];
    PhysicsShape wheelShapes[4];
};

// The camera reads a car's velocity through the vehicle world: its active body's, and zero, not
// the last velocity, while that body is hidden.
TEST_F(RaceCarLinksTest, TheCarsVehicleVelocityIsZeroWhileItsBodyIsHidden)
{
    ASSERT_NE(vehicle, nullptr);
    RigidBody* body = MakeChassisActive();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body, vehicle->GetMainBody());
    // All four lanes carry different values, the fourth included, because the comparison below is
    // made on the raw bytes of the whole vector.
    body->linearVelocity = Vector4{3.5f, -1.25f, 12.0f, 447.04f};
    // Filled with a value the body does not hold, so a call that left its output untouched would
    // fail the comparison.
    Vector4 v{9, 9, 9, 9};
    module->GetCarVehicleVelocity(v, kCar);
    EXPECT_EQ(std::memcmp(&v, &body->linearVelocity, sizeof v), 0);
    body->flags |= RigidBody::kFlagInactive;
    // The vector still holds the velocity from the call before, so the zeros have to be written by
    // this call and cannot be left over.
    module->GetCarVehicleVelocity(v, kCar);
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
    // The complement is computed as an int, so it is narrowed back to the byte the flags are kept
    // in.
    body->flags &= uint8_t(~RigidBody::kFlagInactive);
    module->GetCarVehicleVelocity(v, kCar);
    EXPECT_EQ(v.z, 12.0f);
    // The call before left z at 12, so an answer of zero for car 0 shows that the output is
    // cleared for a car without a vehicle too.
    module->GetCarVehicleVelocity(v, kCar == 0 ? 1 : 0);
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0) << "a car with no vehicle";
}

// The chase view's yaw rate comes from the active body's angular velocity: the vector after its
// linear velocity, hidden with it.
TEST_F(RaceCarLinksTest, TheCarsBodyVectorIsItsAngularVelocityAndZeroWhileHidden)
{
    ASSERT_NE(vehicle, nullptr);
    RigidBody* body = MakeChassisActive();
    ASSERT_NE(body, nullptr);
    body->linearVelocity = Vector4{3.5f, -1.25f, 12.0f, 447.04f};
    // The linear velocity, the up axis and the inertia row are given other values than this one,
    // so reading the wrong vector of the body cannot pass the byte comparison.
    body->angularVelocity = Vector4{-0.75f, 2.125f, 0.5f, 1490.13f};
    body->axisY = Vector4{0.25f, 0.5f, -4.0f, 0.0f};
    body->worldInverseInertia[0] = Vector4{8.0f, 9.0f, 10.0f, 11.0f};
    Vector4 v{9, 9, 9, 9};
    module->GetCarBodyVector(v, kCar);
    EXPECT_EQ(std::memcmp(&v, &body->angularVelocity, sizeof v), 0);
    // Sets two flags that must not matter before the one that does. A test of the flags for
    // non-zero, in place of the one bit, would return zeros here and fail.
    body->flags |= RigidBody::kFlagBit1 | RigidBody::kFlagBit2;
    module->GetCarBodyVector(v, kCar);
    EXPECT_EQ(v.y, 2.125f) << "only bit 0 hides the body";
    body->flags |= RigidBody::kFlagInactive;
    v = Vector4{9, 9, 9, 9};
    module->GetCarBodyVector(v, kCar);
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
    // Clears the three flags set above, so the last check sees the body shown again. The call in
    // between is for a car without a vehicle and has to give zeros for that reason alone.
    body->flags = 0;
    v = Vector4{9, 9, 9, 9};
    module->GetCarBodyVector(v, kCar == 0 ? 1 : 0);
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0) << "a car with no vehicle";
    module->GetCarBodyVector(v, kCar);
    EXPECT_EQ(v.x, -0.75f) << "shown again";
}

// The world set holds the cars that touched the static world in this update; the contact links
// report a car's world contact only while its bit is set.
TEST_F(RaceCarLinksTest, TheWorldSetHoldsTheCarsThatTouchedTheWorld)
{
    ASSERT_NE(vehicle, nullptr);
    CollisionAnalyzer& analyzer = module->collisionAnalyzer;
    // Each case is a mask, an index and the expected answer. 0xA5 has bits 0, 2, 5 and 7 set, so
    // index 7 is in and 6 is out. Indices -1 and 64 are paired with a full mask because a shift by
    // them is undefined in C++ and could land on a set bit: the range has to be checked before the
    // shift.
    const struct
    {
        uint64_t mask;
        int32_t index;
        bool expected;
    } cases[] = {
        {0, kCar, false},
        {1ull << kCar, kCar, true},
        {1ull << kCar, kCar + 1, false},
        {1ull << kCar, kCar - 1, false},
        {~(1ull << kCar), kCar, false},
        {0x8000000000000000ull, 63, true},
        {0x8000000000000000ull, 64, false},
        {~0ull, -1, false},
        {~0ull, 64, false},
        {0xA5ull, 7, true},
        {0xA5ull, 6, false},
    };
    for (const auto& c : cases)
    {
        analyzer.carWorldMask = c.mask;
        EXPECT_EQ(module->IsVehicleInSet(c.index), c.expected) << std::hex << c.mask << " " << std::dec << c.index;
    }

    // One record per car, indexed by the car's number. The analyzer is only lent this local array,
    // which is why the pointer is taken back at the end of the test.
    WorldContactRecord contacts[8] = {};
    contacts[kCar].point = Vector4{1.5f, 2.5f, -3.5f, 0.0f};
    contacts[kCar].normal = Vector4{0.0f, 1.0f, 0.0f, 0.75f};
    analyzer.carWorldContacts = contacts;
    ContactEffectCar effects;
    // Car 3's bit is set and car 2's record is filled in. The link still succeeds for car 2 but
    // leaves the contact null, so callers must test the pointer as well as the return value.
    analyzer.carWorldMask = 1ull << (kCar + 1);
    ASSERT_TRUE(raceCars->links.getContactEffects(kCar, effects));
    EXPECT_EQ(effects.worldContact, nullptr) << "another car's bit";
    analyzer.carWorldMask = 1ull << kCar;
    ASSERT_TRUE(raceCars->links.getContactEffects(kCar, effects));
    ASSERT_NE(effects.worldContact, nullptr);
    EXPECT_EQ(effects.worldContact->point.z, -3.5f);
    EXPECT_EQ(effects.worldContact->normal.w, 0.75f);
    // The mask is cleared before the records are taken away, so the world is never left with a set
    // bit and no record behind it.
    analyzer.carWorldMask = 0;
    analyzer.carWorldContacts = nullptr;
}

// A car without a vehicle and a negative index both answer false. For a car that has one, the
// module must repeat the vehicle's own answer, whichever it is, so the test compares the two and
// expects no fixed value.
TEST_F(RaceCarLinksTest, OnlyACarWithAVehicleCanHaveAnEngineVoicePool)
{
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FALSE(module->HasCarEngineVoicePool(kCar == 0 ? 1 : 0)) << "a car with no vehicle";
    EXPECT_FALSE(module->HasCarEngineVoicePool(-1));
    EXPECT_EQ(module->HasCarEngineVoicePool(kCar), vehicle->HasEngineVoicePool());
}

// Values are written on wheel 3 of the vehicle and read back from wheel 3 of the view, which shows
// that the wheels keep their order. The contact link is then asked with no contacts present: it
// still succeeds, with zero counts, a null world contact and a velocity to read.
TEST_F(RaceCarLinksTest, TheEffectLinksReadTheCarsVehicle)
{
    ASSERT_NE(vehicle, nullptr);
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getEffectWheels, nullptr);
    ASSERT_NE(links.getContactEffects, nullptr);
    ASSERT_NE(links.selectSurface, nullptr);
    vehicle->wheels[3].contactSurface = 0x0502;
    // Contact, slip and effect values are set here; the position, radius and length come from the
    // body and cylinder that the fixture gave the wheel.
    vehicle->wheels[3].slipState = {0.5f, 0.0f, 0.25f, 0.0f};
    vehicle->wheels[3].effectLevels = {0.0f, 0.1f, 0.2f, 0.3f};
    vehicle->wheels[3].inContact = 1;
    WheelEffectWheel wheels[4];
    ASSERT_TRUE(links.getEffectWheels(kCar, wheels));
    EXPECT_EQ(wheels[3].contactSurface, 0x0502u);
    EXPECT_EQ(wheels[3].slipState.x, 0.5f);
    EXPECT_EQ(wheels[3].effectLevels.w, 0.3f);
    EXPECT_EQ(wheels[3].inContact, 1u);
    EXPECT_EQ(wheels[3].transform.rows[3].x, vehicle->wheels[3].body->position.x);
    EXPECT_EQ(wheels[3].shapeRadius, 0.35f);
    EXPECT_EQ(wheels[3].shapeLength.x, 0.24f);
    EXPECT_FALSE(links.getEffectWheels(3, wheels)) << "a slot without a vehicle";

    ContactEffectCar contacts;
    ASSERT_TRUE(links.getContactEffects(kCar, contacts));
    EXPECT_EQ(contacts.raceCarContactCount, 0u);
    EXPECT_EQ(contacts.vehicleContactCount, 0u);
    EXPECT_EQ(contacts.worldContact, nullptr);
    ASSERT_NE(contacts.pointVelocity, nullptr);
    // Cars run from 0 to 7, so 8 is the first index out of range and has to be refused.
    EXPECT_FALSE(links.getContactEffects(8, contacts));
    // No world module: no model library to ask.
    EXPECT_EQ(links.selectSurface(5, 0), nullptr);
}

// The race car's record takes its damage from its vehicle, where the damage rule and the damage
// commands leave it: all four lanes and the two extra values.
TEST_F(RaceCarLinksTest, TheCarsStateCarriesItsVehiclesDamage)
{
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(vehicle->IsA(&RaceCarPhysicsObject::kTypeToken));
    // The cast is unchecked, so it relies on the type token tested on the line before.
    auto* car = static_cast<RaceCarPhysicsObject*>(vehicle);
    car->damageLevel = Vector4{0.3f, 0.45f, 0.6f, 0.75f};
    // Four different values, of which the car's state takes the first two lanes: 0.125 and 0.25
    // become its two damage scalars.
    car->damageExtra = Vector4{0.125f, 0.25f, 0.5f, 0.875f};
    CarVehicleState state;
    ASSERT_TRUE(raceCars->links.getCarVehicleState(kCar, state));
    EXPECT_EQ(state.hasDamage, 1u);
    EXPECT_EQ(state.damageLevel.x, 0.3f);
    EXPECT_EQ(state.damageLevel.y, 0.45f);
    EXPECT_EQ(state.damageLevel.z, 0.6f);
    EXPECT_EQ(state.damageLevel.w, 0.75f);
    EXPECT_EQ(state.damageScalars[0], 0.125f);
    EXPECT_EQ(state.damageScalars[1], 0.25f);
}

// Each wheel's contact in the car's state is the third lane of its slip state, wheel by wheel.
TEST_F(RaceCarLinksTest, TheCarsStateCarriesEachWheelsContact)
{
    ASSERT_NE(vehicle, nullptr);
    // None of these equals 0.5, 0.75 or 0.125, the values put in the other three lanes, so taking
    // the contact from a wrong lane fails for each wheel.
    const float contacts[4] = {0.0f, 0.25f, 1.0f, 0.625f};
    for (uint32_t w = 0; w < 4; ++w)
        vehicle->wheels[w].slipState = {0.5f, 0.75f, contacts[w], 0.125f};
    CarVehicleState state;
    ASSERT_TRUE(raceCars->links.getCarVehicleState(kCar, state));
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_EQ(state.wheelContact[w], contacts[w]) << w;
}

// Runs the car's render update twice. Sliding wheels on the ground each get a valid trail handle.
// Once they are off the ground the marks are closed, and the first wheel's handle is checked to be
// back at the value for no mark.
TEST_F(RaceCarLinksTest, ASlidingWheelLaysASkidMarkInTheRenderInterface)
{
    ASSERT_NE(vehicle, nullptr);
    for (VehicleWheel& wheel : vehicle->wheels)
    {
        // The first lane is the slip and the third the contact, here at 1. The contact point and
        // normal below give the mark a place on flat ground.
        wheel.slipState = {0.8f, 0.0f, 1.0f, 0.0f};
        wheel.inContact = 1;
        wheel.contactPoint = {1.0f, 0.0f, 2.0f, 1.0f};
        wheel.contactNormal = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    CarVehicleState copied;
    ASSERT_TRUE(raceCars->links.getCarVehicleState(kCar, copied));
    RaceCarRenderState& state = raceCars->renderStates[kCar];
    raceCars->UpdateCarRenderState(state, kCar, &renderInterface->emitters, true, renderInterface.get());
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_TRUE(SkidTrails::IsHandleValid(renderInterface->trailHandles, state.skidMarks[w])) << w;
    // One command for each of the four wheels. Nothing empties the list between the updates, so
    // ending the marks adds four more and the count below is 8.
    EXPECT_EQ(trails->count, 4u);

    // The wheels lift: the marks end.
    for (VehicleWheel& wheel : vehicle->wheels)
        wheel.inContact = 0;
    raceCars->UpdateCarRenderState(state, kCar, &renderInterface->emitters, true, renderInterface.get());
    EXPECT_EQ(trails->count, 8u);
    EXPECT_EQ(state.skidMarks[0], RaceCarRenderState::kNoSkidMark);
}

// Follows the triangles from the vehicle's mesh shape through the link, and then through the car's
// render update into the cache the particles use. The link returns the number of batches of four
// and points at the mesh's own batches without copying them.
TEST_F(RaceCarLinksTest, TheWorldTrianglesAroundTheCarReachTheParticlesCache)
{
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(raceCars->links.getWorldTriangles, nullptr);
    const QuonTriangleGroup* groups = nullptr;
    // Kept because the test puts null and then a local mesh in its place. It is restored at the
    // end, so the vehicle does not keep a pointer to a shape that is gone.
    PhysicsShape* before = vehicle->meshShape;
    vehicle->meshShape = nullptr;
    EXPECT_EQ(raceCars->links.getWorldTriangles(kCar, &groups), 0u) << "no mesh around the car";

    // Two batches: five triangles at heights 1 to 5, the sixth lane flagged away.
    ko::collision::TriangleBatch4 batches[2] = {};
    // Eight lanes fill two batches of four: triangle t goes to batch t / 4, lane t % 4, so the
    // sixth (t = 5) sits in batch 1, lane 1.
    for (uint32_t t = 0; t < 8; ++t)
    {
        ko::collision::TriangleBatch4& b = batches[t / 4];
        const uint32_t lane = t % 4;
        // Nine coordinates, x, y and z of three corners, each a vector with one lane per triangle.
        // The y ones (k = 1, 4, 7) are all t + 1, which makes the triangle level at that height; x
        // and z grow with k, so the corners differ.
        for (uint32_t k = 0; k < 9; ++k)
            (&b.coordinates[k].x)[lane] = float(t + 1) + (k % 3 == 1 ? 0.0f : float(k));
        const uint32_t present = t < 6 ? 0xFFFFFFFFu : 0u;
        // The mask is copied as bits. Assigning it to the float lane would convert the number and
        // lose the pattern. The last two lanes stay absent.
        std::memcpy(&b.presence.x + lane, &present, 4);
        b.words[lane] = t == 5 ? 8u : 0u;
    }
    PhysicsShape mesh;
    mesh.InitTriangleMesh();
    // The mesh borrows the local batches, so both have to stay alive until the vehicle's own shape
    // is put back.
    mesh.area.mesh.batches = batches;
    mesh.area.mesh.batchCount = 2;
    vehicle->meshShape = &mesh;
    // The answer is 2 batches and not 5 triangles: absent and flagged lanes are still in there,
    // and whoever reads the groups has to skip them.
    ASSERT_EQ(raceCars->links.getWorldTriangles(kCar, &groups), 2u);
    EXPECT_EQ(static_cast<const void*>(groups), static_cast<const void*>(batches));
    EXPECT_EQ(raceCars->links.getWorldTriangles(3, &groups), 0u) << "a slot without a vehicle";

    // The car's update offers them to the render interface's cache.
    renderInterface->triCache.Init();
    RaceCarRenderState& state = raceCars->renderStates[kCar];
    raceCars->UpdateCarRenderState(state, kCar, &renderInterface->emitters, true, renderInterface.get());
    // Five triangles in batches of four make one full batch and one lane of the next. The fifth
    // one's height, 5, must be in that first lane of the second batch.
    EXPECT_EQ(renderInterface->triCache.fullBatches, 1u);
    EXPECT_EQ(renderInterface->triCache.nextLane, 1u) << "five offered, the flagged one not";
    EXPECT_EQ(renderInterface->triCache.batches[1].corners[1].x, 5.0f);
    vehicle->meshShape = before;
}

// The link writes a placement straight into the inbox entry of the car, and the test reads it
// through one reference across two placements. The second one uses smaller values, so anything
// merged with the first, and not overwritten, would show.
TEST_F(RaceCarLinksTest, PlacementFillsTheCarsRequestEntry)
{
    ASSERT_NE(raceCars->links.fillPlacementSlot, nullptr);
    Matrix44 pose = {};
    pose.rows[3] = {5.0f, 1.0f, 7.0f, 1.0f};
    raceCars->links.fillPlacementSlot(kCar, pose, {0.0f, 0.0f, 12.0f, 0.0f}, 1, 3);
    const RaceCarRequestEntry& entry = inbox->raceCarRequests[kCar];
    EXPECT_EQ(entry.recreate, 1u);
    EXPECT_EQ(entry.request.transform.rows[3].z, 7.0f);
    EXPECT_EQ(entry.request.linearVelocity.z, 12.0f);
    EXPECT_EQ(entry.request.angularVelocity.y, 0.0f);
    EXPECT_EQ(entry.request.flags[0], 1u);
    EXPECT_EQ(entry.request.flags[1], 3u);
    // The posting flag must not be left set once the link has returned.
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kPosting, 0);
    // A second placement of a car at rest: each flag byte takes its own value again.
    raceCars->links.fillPlacementSlot(kCar, pose, {}, 0, 2);
    EXPECT_EQ(entry.request.flags[0], 0u);
    EXPECT_EQ(entry.request.flags[1], 2u);
    EXPECT_EQ(entry.request.linearVelocity.z, 0.0f);
    // Index 8 and a negative index are past the ends of the eight entries. Nothing is compared
    // afterwards: the calls only have to return.
    raceCars->links.fillPlacementSlot(8, pose, {}, 0, 0);
    raceCars->links.fillPlacementSlot(-1, pose, {}, 0, 0);
}

// Competitor, car and player numbers are kept apart on purpose (competitor 3, car 5, player 1), so
// a link that mixed up the index spaces would give a visibly wrong number. The test goes on from
// the lookups to the wake factor, the EMP hit, busting, the car's flags and the cutscene.
TEST_F(RaceCarLinksTest, CompetitorLinksAnswerFromGameLogic)
{
    const RaceCarLinks& links = raceCars->links;
    gameLogic->competitors.localIndex = 3;
    Competitor& c = gameLogic->competitors.records[3];
    c.active = 1;
    c.car = 5;
    c.player = 1;
    c.type = kCompetitorLocalPlayer;
    EXPECT_EQ(links.getLocalCompetitor(), 3);
    EXPECT_EQ(links.getCompetitorRaceCar(3), 5);
    EXPECT_EQ(links.getCompetitorType(3), 0);
    // An index past the competitors answers -1, which differs from 0, the answer for the local
    // player's type.
    EXPECT_EQ(links.getCompetitorType(9), -1);
    EXPECT_EQ(links.getPlayerCompetitor(1), 3);
    EXPECT_EQ(links.getPlayerCompetitor(0), -1);
    c.active = 0;
    EXPECT_EQ(links.getCompetitorRaceCar(3), -1) << "an inactive competitor drives nothing";
    EXPECT_EQ(links.getPlayerCompetitor(1), -1);

    // The competitor's wake factor, its EMP hit and the car's two flags. Car 6 drives straight
    // away from car 5 along the line between them: a full wake.
    c.active = 1;
    Competitor& ahead = gameLogic->competitors.records[4];
    ahead.active = 1;
    ahead.car = 6;
    // The wake factor needs this object tied to the game logic, and both competitors active with
    // active cars.
    gameLogic->drivingFacts.Construct(gameLogic.get());
    raceCars->cars[5].SetActive();
    raceCars->cars[5].worldMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    raceCars->cars[6].SetActive();
    // Car 5 is at the origin and car 6 ten units along x, moving along x at 20. Its direction and
    // the line from car 5 to it coincide, which gives the full factor of 1. With the velocity
    // reversed they oppose each other and the factor is 0, not negative.
    raceCars->cars[6].worldMatrix.rows[3] = {10.0f, 0.0f, 0.0f, 1.0f};
    raceCars->cars[6].velocity = {20.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(links.getOwnerValue(3).w, 1.0f);
    EXPECT_EQ(links.getOwnerValue(3).x, 1.0f);
    raceCars->cars[6].velocity = {-20.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(links.getOwnerValue(3).y, 0.0f) << "coming back is no wake";
    EXPECT_EQ(links.getOwnerValue(8).x, 0.0f);
    ahead.active = 0;
    c.active = 0;
    // Asked before the mode manager is constructed, where the answer must be false. The competitor
    // is inactive by now, and the hit set below is reported all the same, so this link does not
    // depend on the active flag.
    EXPECT_FALSE(links.isCompetitorHitByEmp(3));
    gameLogic->ConstructModeManager();
    gameLogic->modes.playerStatusManager->SetHitByEMP(3, true);
    EXPECT_TRUE(links.isCompetitorHitByEmp(3));
    // The index is unsigned here, so -1 arrives as the largest 32-bit number and has to fail the
    // range check.
    EXPECT_FALSE(links.isCompetitorHitByEmp(uint32_t(-1)));
    // The local player's competitor (3) being busted; another competitor's bust is not it.
    ASSERT_NE(links.isLocalCompetitorBeingBusted, nullptr);
    ASSERT_NE(gameLogic->modes.bustingManager, nullptr);
    EXPECT_FALSE(links.isLocalCompetitorBeingBusted());
    // A timer that is not zero counts as being busted. Competitor 4's timer must leave the answer
    // false, since the local index set at the top is 3.
    gameLogic->modes.bustingManager->bustTimers[4] = 1000;
    EXPECT_FALSE(links.isLocalCompetitorBeingBusted());
    gameLogic->modes.bustingManager->bustTimers[3] = 1000;
    EXPECT_TRUE(links.isLocalCompetitorBeingBusted());
    gameLogic->modes.bustingManager->bustTimers[3] = gameLogic->modes.bustingManager->bustTimers[4] = 0;
    // These flags are indexed by the car, 5, and not by its competitor, 3. The two outputs start
    // as the opposite of what is expected, so both have to be written.
    gameLogic->raceCarInterface.carFlags[5][0] = 1;
    bool first = false, second = true;
    ASSERT_TRUE(links.getCarPresenceFlags(5, first, second));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(links.getCarPresenceFlags(8, first, second));

    EXPECT_FALSE(links.isCutsceneRunning());
    DovViewModels::CutsceneScene scene;
    // The scene is a local object, so playback is stopped before it goes out of scope.
    DovViewModels::CutsceneTestStage::Play(gameLogic->cutscenes, &scene);
    EXPECT_TRUE(links.isCutsceneRunning());
    DovViewModels::CutsceneTestStage::Stop(gameLogic->cutscenes);
    EXPECT_FALSE(links.isCutsceneRunning()) << "ended";
}
// The speed is reduced to 1, -1 or 0: 12 gives 1, -3 gives -1, and a vehicle at rest gives 0. A
// car without a vehicle also gives 0, so a caller cannot tell those two apart by this link.
TEST_F(RaceCarLinksTest, TheTravelDirectionIsTheSignOfTheVehiclesSignedSpeed)
{
    ASSERT_NE(vehicle, nullptr);
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getCarTravelDirection, nullptr);
    vehicle->signedSpeedMph = {12.0f, 12.0f, 12.0f, 12.0f};
    EXPECT_EQ(links.getCarTravelDirection(kCar), 1);
    vehicle->signedSpeedMph = {-3.0f, -3.0f, -3.0f, -3.0f};
    EXPECT_EQ(links.getCarTravelDirection(kCar), -1);
    vehicle->signedSpeedMph = {};
    EXPECT_EQ(links.getCarTravelDirection(kCar), 0) << "at rest";
    EXPECT_EQ(links.getCarTravelDirection(kCar + 1), 0) << "a car without a vehicle";
}

TEST_F(RaceCarLinksTest, ThePlayerStateComesFromThePlayersTable)
{
    VX::Player::PlayerModule players;
    ModuleHandle handle(&players);
    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::Player);
    // The links were installed in the set-up, before this module existed. The checks pass only
    // because the link reads the slot at each call, and clearing the slot further down changes the
    // answer at once.
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &handle);
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getPlayerState, nullptr);
    player_test::OccupySlots(players, {2});
    EXPECT_EQ(links.getPlayerState(2), 1u) << "a remote player";
    EXPECT_EQ(links.getPlayerState(3), 0u) << "an empty slot";
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, nullptr);
    EXPECT_EQ(links.getPlayerState(2), 0u) << "no players table";
    // Restored after the last check, because the handle and the module are locals of this test.
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, previous);
}

// Uses no fixture: the links are installed into a bare object with the world slot empty. The entry
// is still filled in and answers 0, so callers can call it without asking first whether a world
// exists.
TEST(RaceCarWorldLinksTest, WithoutAWorldNoCarStandsInAZone)
{
    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::World);
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, nullptr);
    RaceCarLinks links;
    InstallRaceCarLinks(links, nullptr);
    ASSERT_NE(links.getWorldZoneFlag, nullptr);
    int32_t hint = 4;
    EXPECT_EQ(links.getWorldZoneFlag({0.0f, 0.0f, 0.0f, 1.0f}, hint), 0u);
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, previous);
}
// Surface 0 of the world's model library keeps four crash effects in its fraction table: effect
// 1 (above 0.75) is its first, 2 (above 0.5) its second, 3 (up to 0.25) its third and 4 (between)
// its fourth; its rolling effect is the entry's first extra model.
TEST(RaceCarWorldLinksTest, CrashEffectsComeFromTheSurfacesFractionTable)
{
    // The resource stores addresses in 32 bits, as the casts below do, so its memory must lie low
    // enough for an address to survive the cut.
    loader_test::LowBlock block{4096};
    // Zeroed first, so fields the test does not write read as empty.
    std::memset(block.Base(), 0, 4096);
    // The entry is built at the start of the block and its data begins 256 bytes later, which
    // leaves 4096 - 256 = 3840 bytes for it. The offsets used below count from that data start.
    auto* entry = new (block.Base()) ResourceEntry();
    uint8_t* main = block.Base() + 256;
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(main));
    entry->size[MAIN] = 4096 - 256;
    // Copies bytes instead of writing through a cast pointer, which keeps the writes valid for any
    // offset and type.
    auto word = [&](uint32_t at, uint32_t v) { std::memcpy(main + at, &v, 4); };
    auto handle = [&](uint32_t at, uint32_t offset)
    {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = offset;
        std::memcpy(main + at, &h, sizeof h);
    };
    // Library at 0: the table at 64 with one entry at 128, its fraction table at 512.
    word(48, uint32_t(reinterpret_cast<uintptr_t>(main + 64)));
    // One surface in the table: index 0 exists, and index 1 is the first that must answer with
    // nothing.
    word(52, 1);
    handle(64, 128);
    word(128 + 64, uint32_t(reinterpret_cast<uintptr_t>(main + 512)));
    // The four handles lie 8 bytes apart from 544 and carry offsets 1000, 1010, 1020 and 1030. The
    // offsets only tell the effects apart; the test compares them and does not read what they
    // point to.
    for (uint32_t k = 0; k < 4; ++k)
        handle(512 + 32 + 8 * k, 1000 + 10 * k);
    // The entry's first extra model, its rolling effect.
    handle(128 + 48, 2000);

    void* previous = GetModuleDirectory().GetHandleSlot(HandleSlot::World);
    auto world = std::make_unique<WorldModule>();
    world->Construct();
    ModuleHandle worldHandle(world.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, &worldHandle);
    RaceCarLinks links;
    InstallRaceCarLinks(links, nullptr);
    ASSERT_NE(links.getCrashRumble, nullptr);
    ASSERT_NE(links.getRollingRumble, nullptr);
    // The world is there but its library has not been given its resource, a separate case from
    // having no world at all.
    EXPECT_TRUE(links.getCrashRumble(0, 1).IsNone()) << "no library yet";
    EXPECT_TRUE(links.getRollingRumble(0).IsNone()) << "no library yet";
    DovResource::THandle library;
    library.entry = entry;
    world->GetModelLibrary()->Init(library);
    const uint32_t block32 = uint32_t(reinterpret_cast<uintptr_t>(entry));
    // Effects count from 1 and table places from 0: effect 3 must give 1000 + 10 * 2 = 1020.
    // Numbers 0 and 5, tried below, lie just outside the range and give nothing.
    for (uint32_t effect = 1; effect <= 4; ++effect)
    {
        const EffectRef e = links.getCrashRumble(0, effect);
        EXPECT_EQ(e.block, block32) << effect;
        EXPECT_EQ(e.offset, 1000u + 10u * (effect - 1)) << effect;
    }
    EXPECT_TRUE(links.getCrashRumble(0, 0).IsNone());
    EXPECT_TRUE(links.getCrashRumble(0, 5).IsNone());
    EXPECT_TRUE(links.getCrashRumble(1, 1).IsNone()) << "no such surface";
    const EffectRef rolling = links.getRollingRumble(0);
    EXPECT_EQ(rolling.block, block32);
    EXPECT_EQ(rolling.offset, 2000u);
    EXPECT_TRUE(links.getRollingRumble(1).IsNone()) << "no such surface";
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, previous);
}
// A car built from a definition whose main body sits above and ahead of the car's origin: the
// state the race cars copy must carry the car's pose, not the body's.
class RaceCarLinksOffsetBodyTest : public VehiclePhysicsWorldTest
{
protected:
    // The race cars are constructed before the links go in, as in the other fixture. No vehicle is
    // made here: the test first changes the definition it is built from.
    void SetUp() override
    {
        VehiclePhysicsWorldTest::SetUp();
        GetEntityTable().Reset();
        raceCars->Construct();
        InstallRaceCarLinks(raceCars->links, nullptr);
    }
    void TearDown() override
    {
        VehiclePhysicsWorldTest::TearDown();
        GetEntityTable().Reset();
    }
};

TEST_F(RaceCarLinksOffsetBodyTest, TheVehicleStateCarriesTheCarsPoseNotItsBodys)
{
    constexpr int32_t kCar = 1;
    // Has to be set before the car is made, since the car takes its main body's offset from this
    // definition.
    body.pose.rows[3] = Vector4{0.0f, 0.5f, 0.25f, 1.0f};
    MakeCarReady(kCar, 101, 5);
    RaceCarPhysicsObject* car = MakeCar(kCar);
    ASSERT_NE(car, nullptr);
    RigidBody* main = car->GetMainBody();
    ASSERT_NE(main, nullptr);
    // Without named vehicle data the full set-up does not run: its chassis is the main body.
    car->chassisBody = main;
    // The car at the origin: its body stands off it by the body's place in the definition.
    EXPECT_NEAR(main->position.y, 0.5f, 1e-5f);
    EXPECT_NEAR(main->position.z, 0.25f, 1e-5f);
    CarVehicleState atOrigin;
    // The body stands at (0, 0.5, 0.25), yet the state must say the car is at the origin: the link
    // takes the body's offset out again.
    ASSERT_TRUE(raceCars->links.getCarVehicleState(kCar, atOrigin));
    EXPECT_NEAR(atOrigin.world.rows[3].y, 0.0f, 1e-5f);
    EXPECT_NEAR(atOrigin.world.rows[3].z, 0.0f, 1e-5f);

    // The car turned a quarter about the up axis and moved away: its body follows at its offset.
    const Matrix44 place = {{{0.0f, 0.0f, -1.0f, 0.0f},
                             {0.0f, 1.0f, 0.0f, 0.0f},
                             {1.0f, 0.0f, 0.0f, 0.0f},
                             {10.0f, 2.0f, -4.0f, 1.0f}}};
    main->axisX = place.rows[0];
    main->axisY = place.rows[1];
    main->axisZ = place.rows[2];
    // The offset (0, 0.5, 0.25) turned by the rows above is 0.5 * (0, 1, 0) + 0.25 * (1, 0, 0) =
    // (0.25, 0.5, 0). Added to the car's place (10, 2, -4), it gives this position.
    main->position = Vector4{10.25f, 2.5f, -4.0f, 1.0f};
    CarVehicleState state;
    ASSERT_TRUE(raceCars->links.getCarVehicleState(kCar, state));
    // The three axes must match as well as the position. Subtracting the offset without turning it
    // first would leave the axes right and the position wrong.
    for (int row = 0; row < 4; ++row)
    {
        EXPECT_NEAR(state.world.rows[row].x, place.rows[row].x, 1e-4f) << row;
        EXPECT_NEAR(state.world.rows[row].y, place.rows[row].y, 1e-4f) << row;
        EXPECT_NEAR(state.world.rows[row].z, place.rows[row].z, 1e-4f) << row;
    }
}
// The link prefers the car of the competitor the camera is aimed at, and falls back to the local
// competitor's car when the target has no player in the players table. With no competitor set up
// it answers -1.
TEST_F(RaceCarLinksTest, TheOnlineCarsFollowTheCameraTargetsCar)
{
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getCameraTargetCar, nullptr);
    CompetitorsManager& competitors = gameLogic->competitors;
    EXPECT_EQ(links.getCameraTargetCar(), -1) << "no competitor, no car";
    competitors.localIndex = 3;
    competitors.records[3].active = 1;
    competitors.records[3].car = 5;
    competitors.records[6].active = 1;
    competitors.records[6].car = 2;
    // The target, competitor 6, is active and drives car 2, but no players table is in place yet,
    // so the answer is still the local car, 5.
    competitors.cameraTargetIndex = 6;
    EXPECT_EQ(links.getCameraTargetCar(), 5) << "a target without a player: the local car";
    VX::Player::PlayerModule players;
    player_test::OccupySlots(players, {4});
    ModuleHandle handle(&players);
    void* saved = GetModuleDirectory().GetHandleSlot(HandleSlot::Player);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &handle);
    // Player 4 is the one occupied slot of the table. Once the target's record names it, the
    // answer changes from car 5 to car 2.
    competitors.records[6].player = 4;
    EXPECT_EQ(links.getCameraTargetCar(), 2);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, saved);
}

} // namespace race_car_links_test

namespace race_car_links_test
{
// The world paint map the mode manager holds, as a fixed-up resource: three 100 m cells along x
// painted 3, 5 and 7, six import records (3 names the special zone, 5 resource 777), and the
// render interface's paint entry 3 (entry 5 is absent).
class PaintMapLinksTest : public RaceCarLinksTest
{
protected:
    static constexpr uint32_t kSpecial = 224823;
    static constexpr uint32_t kImportOffset = paint_map_test::kImportOffset;
    static constexpr int32_t kImports = paint_map_test::kImports;

    // Builds on the base set-up, which installs the links and makes the game logic ready. The map
    // is put into a resource table but not yet given to the mode manager; a test does that with
    // Load, so the state before loading can be tested too.
    void SetUp() override
    {
        RaceCarLinksTest::SetUp();
        ASSERT_TRUE(rig.Start());
        table = rig.AddTable(loader_test::SmallTable(7, 8, 64 * 1024));
        ASSERT_NE(table, nullptr);
        ResourceEntry* entry = paint_map_test::AddThreeCellMap(*table, &rig.forward, kSpecial, 777, &slot);
        ASSERT_NE(entry, nullptr);
        uint8_t* main = entry->Main();

        paintEntry.id.Set(99, 0, 0);
        // The size ends exactly where the last value does: the colour takes 0x20 to 0x30, the day
        // value 0x30 to 0x34 and the night value 0x34 to 0x38.
        paintEntry.size[MAIN] = 0x38;
        // The paint data shares the map's own block, from byte 768 on, which keeps its address
        // within the 32 bits this field has.
        paintEntry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(main + 768));
        const Vector4 colour{0.25f, 0.5f, 0.75f, 1.0f};
        const float day = 0.625f, night = 0.125f;
        std::memcpy(main + 768 + 0x20, &colour, sizeof colour);
        std::memcpy(main + 768 + 0x30, &day, sizeof day);
        std::memcpy(main + 768 + 0x34, &night, sizeof night);
        // The paint value is the index into these handles. Only place 3 is filled, so value 5 is
        // in range but has no entry.
        importHandles[3].entry = &paintEntry;
        ri.importHandles = importHandles;
        ri.importCount = kImports;
        riHandle = ModuleHandle(&ri);
        GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceHandle, &riHandle);
    }
    // The slot and the module's borrowed array are let go before the base tear-down runs and
    // before the members they point to are destroyed.
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::RenderInterfaceHandle, nullptr);
        ri.importHandles = nullptr;
        ri.importCount = 0;
        RaceCarLinksTest::TearDown();
    }
    // Points the mode manager's handle at the table's entry, the step that makes the map visible
    // to the links.
    void Load() { gameLogic->modes.paintMap.entry = &table->GetEntry(slot); }

    loader_test::ManagerRig rig;
    ResourceTable* table = nullptr;
    uint32_t slot = 0;
    // Declared ahead of paintEntry because members are initialised in order and paintEntry is
    // built inside this block.
    loader_test::LowBlock entryBlock{4096};
    ResourceEntry& paintEntry = *new (entryBlock.Base()) ResourceEntry{};
    DovResource::THandle importHandles[kImports] = {};
    RenderInterfaceModule ri;
    ModuleHandle riHandle;
};

TEST_F(PaintMapLinksTest, NothingIsPaintedUntilTheModeManagersMapIsIn)
{
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.isInZoneOfKind, nullptr);
    ASSERT_NE(links.getPaintAt, nullptr);
    ASSERT_NE(links.getListenerZones, nullptr);
    ListenerZoneMap zones;
    // Set to a wrong count beforehand, so a refusal has to reset the view and not merely leave it
    // alone.
    zones.importCount = 9;
    EXPECT_FALSE(links.getListenerZones(zones));
    EXPECT_EQ(zones.map, nullptr);
    EXPECT_EQ(zones.importCount, 0u) << "left empty";
    EXPECT_FALSE(links.isInZoneOfKind(Vector4{50, 0, 50, 1}, kSpecial));
    Vector4 colour{};
    float value = 0;
    EXPECT_FALSE(links.getPaintAt(50, 50, colour, value));

    // A handle to an entry no table holds is not a loaded map, whatever its data.
    gameLogic->modes.paintMap.entry = &paintEntry;
    EXPECT_FALSE(links.getListenerZones(zones));
    EXPECT_FALSE(links.getPaintAt(50, 50, colour, value));

    // Loaded, then released: the entry is free again.
    Load();
    EXPECT_TRUE(links.isInZoneOfKind(Vector4{50, 0, 50, 1}, kSpecial));
    // The mode manager's handle still points at the entry; only the entry's state has changed. The
    // links must therefore look at the state on each call and not trust a handle that is not null.
    table->SetState(slot, ResourceStateFree);
    EXPECT_FALSE(links.getListenerZones(zones));
    EXPECT_FALSE(links.isInZoneOfKind(Vector4{50, 0, 50, 1}, kSpecial));
}

// Goes from a position to a cell, from the cell to its paint value, and from the value to the
// resource its import record names. A zone is of a kind when that resource is the one asked for.
TEST_F(PaintMapLinksTest, ZoneKindsAreTheResourcesThePaintValuesImport)
{
    Load();
    const RaceCarLinks& links = raceCars->links;
    struct Case
    {
        // Cells are 100 wide: x = 50 falls in the first (value 3), 150 in the second (5) and 250
        // in the third (7). With six imports the valid values are 0 to 5. The query below uses a
        // height of 9, which must make no difference.
        float x, z;
        uint32_t kind;
        bool inside;
    } cases[] = {
        {50, 50, kSpecial, true},   // value 3
        {50, 50, 777, false},
        {150, 20, 777, true},       // value 5
        {150, 20, kSpecial, false},
        {250, 20, kSpecial, false}, // value 7: past the six imports, names nothing
        {-50, 50, kSpecial, false}, // outside the grid: no paint
        {50, 150, kSpecial, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(links.isInZoneOfKind(Vector4{c.x, 9.0f, c.z, 1.0f}, c.kind), c.inside) << c.x << "," << c.z;

    ListenerZoneMap zones;
    ASSERT_TRUE(links.getListenerZones(zones));
    const ResourceEntry& entry = table->GetEntry(slot);
    // The view points into the resource's own data, so it is good only as long as the map stays
    // loaded.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(zones.map), entry.Main());
    EXPECT_EQ(zones.mapBytes, 1024u);
    EXPECT_EQ(zones.imports, entry.Main() + kImportOffset);
    EXPECT_EQ(zones.importCount, uint32_t(kImports));
    EXPECT_EQ(zones.ValueAt(150, 20), 5);
    EXPECT_EQ(zones.ImportOf(5), 777u);

    // Import records reaching past the block are not read; the map still is.
    table->GetEntry(slot).importOffset = 1024 - 16 * 5;
    // The records now start at 1024 - 80 = 944, where five of 16 bytes fit. The sixth would end at
    // 1040, past the 1024 bytes of the block, so the whole import list is dropped and not cut to
    // five.
    ASSERT_TRUE(links.getListenerZones(zones));
    EXPECT_EQ(zones.imports, nullptr);
    EXPECT_EQ(zones.importCount, 0u);
    EXPECT_EQ(zones.ValueAt(50, 50), 3);
    // The cell still reads 3, but without imports the value names no resource, so the position
    // belongs to no kind of zone.
    EXPECT_FALSE(links.isInZoneOfKind(Vector4{50, 0, 50, 1}, kSpecial));
}

// The paint value picks an entry of the render interface, which gives a colour and one number
// blended between its day and night values. Each later refusal breaks a different link of that
// chain.
TEST_F(PaintMapLinksTest, ThePaintIsTheRenderInterfacesEntryOfTheValue)
{
    Load();
    const RaceCarLinks& links = raceCars->links;
    Vector4 colour{9, 9, 9, 9};
    float value = 9;
    ASSERT_TRUE(links.getPaintAt(50, 50, colour, value));
    EXPECT_EQ(colour.x, 0.25f);
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_EQ(colour.z, 0.75f);
    EXPECT_EQ(colour.w, 1.0f);
    EXPECT_EQ(value, 0.625f) << "no graphics module: the day value";
    // Three quarters of the way to night: day 0.625, night 0.125.
    auto graphics = std::make_unique<GraphicsModule>();
    // The blend is 0.625 + 0.75 * (0.125 - 0.625) = 0.25. The colour is not blended and must stay
    // as it was.
    graphics->GetEnvironmentState()->lightSwitchFactor = 0.75f;
    ModuleHandle graphicsHandle(graphics.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
    ASSERT_TRUE(links.getPaintAt(50, 50, colour, value));
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, nullptr);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_FALSE(links.getPaintAt(150, 20, colour, value)) << "entry 5 is absent";
    EXPECT_FALSE(links.getPaintAt(250, 20, colour, value)) << "value 7 is past the entries";
    EXPECT_FALSE(links.getPaintAt(-50, 50, colour, value)) << "no paint";
    // One byte short of the 0x38 the entry needs, so the night value would be cut off; the entry
    // has to be refused as a whole.
    paintEntry.size[MAIN] = 0x37;
    EXPECT_FALSE(links.getPaintAt(50, 50, colour, value)) << "an entry too short for its values";
}
} // namespace race_car_links_test

namespace race_car_links_test
{
// The sparks copy the car's own run of contact records and nothing after it. The car touches
// every other entry of the vehicle world (the longest run a car can have), and the entry after it
// in the table has a record of its own right behind the car's run. Changing that record between
// two calls changes nothing the sparks were given, not even past the count.
TEST_F(RaceCarLinksTest, TheSparksCopyTheCarsWholeContactRunAndNothingBehindIt)
{
    ASSERT_NE(vehicle, nullptr);
    VehicleContactLists& lists = module->contactLists;
    ASSERT_NE(lists.simWorld, nullptr);
    // The contact tables are indexed by the car's place in the vehicle world, which is looked up
    // here and need not equal the car number.
    const uint32_t entry = uint32_t(lists.simWorld->raceCarSlots[kCar]);
    const uint32_t carId = raceCars->baseEntityId + kCar;
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getContactEffects, nullptr);
    ContactPairTable<VehicleContactRecord>& vehicles = lists.vehicleTable;
    ContactPairTable<RaceCarContactRecord>& raceCarsTable = lists.raceCarTable;
    ASSERT_TRUE(vehicles.IsAllocated());
    ASSERT_TRUE(raceCarsTable.IsAllocated());
    ASSERT_LT(entry, vehicles.entryCount);
    // Both tables start empty, so the runs hold only the records added below.
    vehicles.Clear();
    raceCarsTable.Clear();
    uint32_t run = 0;
    for (uint32_t b = 0; b < vehicles.entryCount; ++b)
    {
        if (b == entry)
            continue;
        VehicleContactRecord* r = vehicles.AddPair(entry, b);
        ASSERT_NE(r, nullptr) << "entry " << b;
        // Even records have the car on the own side and odd ones on the other side, so both ways
        // of storing a pair are covered.
        r->ownEntityId = run % 2 == 0 ? carId : 7000 + b;
        r->otherEntityId = run % 2 == 0 ? 7000 + b : carId;
        r->normals = {0.5f + float(b), 0.25f, -0.75f, 3.0f};
        r->ownPoints = {float(b), 1.5f, -2.0f, 1.0f};
        // The fourth lane of the other body's points carries the closing speed, and the views are
        // checked against 0.125 * b below.
        r->otherPoints.w = 0.125f * float(b);
        // A vehicle record's severity other than its race-car record's.
        r->severity = 3 - b % 4;
        RaceCarContactRecord* x = raceCarsTable.AddPair(entry, b);
        ASSERT_NE(x, nullptr) << "entry " << b;
        x->contact = *r;
        // The two tables get severities b % 4 and 3 - b % 4. These add up to 3, so they can never
        // be equal, and a link reading the wrong table is caught on each record.
        x->contact.severity = b % 4;
        ++run;
    }
    ASSERT_EQ(run, vehicles.entryCount - 1);
    // Any entry other than the car's will do; its record is added last, so that it lands behind
    // the car's run.
    const uint32_t next = entry == 0 ? 1 : 0;
    VehicleContactRecord* behind = vehicles.AddPair(next, entry);
    RaceCarContactRecord* behindCar = raceCarsTable.AddPair(next, entry);
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(behindCar, nullptr);
    // The rest of the test means something only if the foreign record is directly behind the run,
    // so the layout is asserted and not assumed.
    ASSERT_EQ(behind, vehicles.First(int32_t(entry)) + run) << "the other entry's record is not right behind";
    ASSERT_EQ(behindCar, raceCarsTable.First(int32_t(entry)) + run);

    behind->normals = behindCar->contact.normals = {111.0f, 0.0f, 0.0f, 0.0f};
    ContactEffectCar contacts;
    ASSERT_TRUE(links.getContactEffects(kCar, contacts));
    ASSERT_EQ(contacts.vehicleContactCount, run);
    ASSERT_EQ(contacts.raceCarContactCount, run);
    SparkVehicleContact pastVehicle;
    SparkRaceCarContact pastRaceCar;
    // Remembers the bytes just past the count after the first call. If the link copied one record
    // too many, they would hold the 111 marker now and 222 after the second call, and the
    // comparison would fail.
    std::memcpy(&pastVehicle, &contacts.vehicleContacts[run], sizeof pastVehicle);
    std::memcpy(&pastRaceCar, &contacts.raceCarContacts[run], sizeof pastRaceCar);

    behind->normals = behindCar->contact.normals = {222.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(links.getContactEffects(kCar, contacts));
    ASSERT_EQ(contacts.vehicleContactCount, run);
    EXPECT_EQ(std::memcmp(&pastVehicle, &contacts.vehicleContacts[run], sizeof pastVehicle), 0)
        << "the record behind the car's run was copied";
    EXPECT_EQ(std::memcmp(&pastRaceCar, &contacts.raceCarContacts[run], sizeof pastRaceCar), 0)
        << "the race-car record behind the car's run was copied";
    // Every record of the run, first to last, as the car sees it.
    uint32_t i = 0;
    // b walks the entries and i the records. They part by one after the car's own entry, which has
    // no record: with the car at entry 2, b = 3 is record 2.
    for (uint32_t b = 0; b < vehicles.entryCount; ++b)
    {
        if (b == entry)
            continue;
        SCOPED_TRACE("record " + std::to_string(i));
        const SparkVehicleContact& v = contacts.vehicleContacts[i];
        const bool mine = i % 2 == 0;
        EXPECT_EQ(v.normal.x, 0.5f + float(b));
        EXPECT_EQ(v.normal.z, -0.75f);
        EXPECT_EQ(v.ownPoint.x, float(b));
        EXPECT_EQ(v.closingSpeed, 0.125f * float(b));
        EXPECT_EQ(v.mine, mine);
        // The id is 7000 + b on both even and odd records, so the link must pick whichever side is
        // not this car.
        EXPECT_EQ(v.otherId, 7000 + b);
        const SparkRaceCarContact& r = contacts.raceCarContacts[i];
        EXPECT_EQ(r.normal.x, 0.5f + float(b));
        EXPECT_EQ(r.ownPoint.y, 1.5f);
        EXPECT_EQ(r.severity, b % 4);
        EXPECT_EQ(r.ownIsThisCar, mine);
        ++i;
    }
    // The rumble reads the same run from its first record, as many as it holds.
    ASSERT_NE(links.getRumbleVehicle, nullptr);
    RumbleVehicleView rumble;
    ASSERT_TRUE(links.getRumbleVehicle(kCar, rumble));
    // The rumble view has room for a fixed number of contacts, so a longer run is cut to that
    // number and the first records are kept.
    ASSERT_EQ(rumble.vehicleContactCount, std::min(run, RumbleVehicleView::kContacts));
    ASSERT_EQ(rumble.raceCarContactCount, std::min(run, RumbleVehicleView::kContacts));
    i = 0;
    for (uint32_t b = 0; b < vehicles.entryCount && i < rumble.vehicleContactCount; ++b)
    {
        if (b == entry)
            continue;
        EXPECT_EQ(rumble.vehicleContacts[i].ownPoints.x, float(b)) << "rumble record " << i;
        EXPECT_EQ(rumble.vehicleContacts[i].ownPoints.y, 1.5f) << "rumble record " << i;
        EXPECT_EQ(rumble.vehicleContacts[i].closingSpeed, 0.125f * float(b)) << "rumble record " << i;
        // Each contact's severity, which picks its rumble effect, as its own record holds it.
        EXPECT_EQ(rumble.vehicleContacts[i].severity, 3 - b % 4) << "rumble record " << i;
        EXPECT_EQ(rumble.raceCarContacts[i].severity, b % 4) << "rumble record " << i;
        EXPECT_EQ(rumble.raceCarContacts[i].ownPoints.x, float(b)) << "rumble record " << i;
        ++i;
    }
    vehicles.Clear();
    raceCarsTable.Clear();
}
} // namespace race_car_links_test

namespace race_car_links_test
{
// What the rumble, the car's vehicle state and the velocity link read of the car's vehicle: its
// chassis pose with its position row, its velocity, its world contact while it is in the world
// set, its drive state; and the clock pause only from a graphics module that has paused it.
TEST_F(RaceCarLinksTest, TheRumbleAndStateLinksReadTheCarsVehicleWhole)
{
    ASSERT_NE(vehicle, nullptr);
    const RaceCarLinks& links = raceCars->links;
    ASSERT_NE(links.getRumbleVehicle, nullptr);
    ASSERT_NE(links.getVehicleVelocity, nullptr);
    ASSERT_NE(links.getCarVehicleState, nullptr);
    ASSERT_NE(links.isClockPaused, nullptr);
    // A turned chassis with unit axes, since 0.6 * 0.6 + 0.8 * 0.8 = 1. An unturned one could hide
    // swapped rows or a matrix that was never copied.
    chassis.axisX = {0.6f, 0.0f, -0.8f, 0.0f};
    chassis.axisY = {0.0f, 1.0f, 0.0f, 0.0f};
    chassis.axisZ = {0.8f, 0.0f, 0.6f, 0.0f};
    chassis.position = {31.5f, 2.25f, -47.75f, 1.0f};
    chassis.linearVelocity = {3.5f, -0.5f, 7.25f, 9.0f};
    auto* car = static_cast<RaceCarPhysicsObject*>(vehicle);
    car->driveState = 3;

    Vector4 velocity{9, 9, 9, 9};
    ASSERT_TRUE(links.getVehicleVelocity(kCar, velocity));
    EXPECT_EQ(velocity.x, 3.5f);
    EXPECT_EQ(velocity.y, -0.5f);
    EXPECT_EQ(velocity.z, 7.25f);
    // The body's fourth lane holds 9, and the link must return 0 there. The vehicle world's own
    // velocity query, tested earlier, hands that lane on unchanged.
    EXPECT_EQ(velocity.w, 0.0f);
    EXPECT_FALSE(links.getVehicleVelocity(kCar + 1, velocity)) << "a slot without a vehicle";
    ASSERT_NE(links.isSlotMapped, nullptr);
    EXPECT_TRUE(links.isSlotMapped(kCar));
    EXPECT_FALSE(links.isSlotMapped(kCar + 1));

    CarVehicleState state;
    ASSERT_TRUE(links.getCarVehicleState(kCar, state));
    EXPECT_EQ(state.driveState, 3u);

    CollisionAnalyzer& analyzer = module->collisionAnalyzer;
    WorldContactRecord contacts[8] = {};
    contacts[kCar].point = Vector4{1.5f, 2.5f, -3.5f, 0.0f};
    contacts[kCar].normal = Vector4{0.0f, 1.0f, 0.0f, 0.75f};
    // The view keeps only the upper byte of this value as the surface kind: 0x2A05 gives 0x2A.
    contacts[kCar].surface = 0x2A05;
    analyzer.carWorldContacts = contacts;
    // The car's record is filled in but its bit is not set, so the view must report no world
    // contact.
    analyzer.carWorldMask = 0;
    // Throttle 0.625, brake 0.25, steering -0.5: the drive value is the throttle alone.
    vehicle->SetDriverInputs(0.625f, 0.25f, -0.5f, 0.0f, 0, 0, 0, 0);
    RumbleVehicleView view;
    ASSERT_TRUE(links.getRumbleVehicle(kCar, view));
    EXPECT_EQ(view.worldContact, 0) << "not in the world set";
    EXPECT_EQ(view.driveValue, 0.625f);
    const Vector4 rows[4] = {chassis.axisX, chassis.axisY, chassis.axisZ, chassis.position};
    for (uint32_t r = 0; r < 4; ++r)
    {
        EXPECT_EQ(view.body.rows[r].x, rows[r].x) << "row " << r;
        EXPECT_EQ(view.body.rows[r].y, rows[r].y) << "row " << r;
        EXPECT_EQ(view.body.rows[r].z, rows[r].z) << "row " << r;
    }
    EXPECT_EQ(view.linearVelocity.z, 7.25f);
    EXPECT_EQ(view.linearVelocity.w, 0.0f);
    analyzer.carWorldMask = 1ull << kCar;
    // A fresh view, so the contact values checked below come from this call and not from the one
    // before.
    RumbleVehicleView touching;
    ASSERT_TRUE(links.getRumbleVehicle(kCar, touching));
    EXPECT_EQ(touching.worldContact, 1);
    EXPECT_EQ(touching.contactPoint.z, -3.5f);
    // The fourth lane of the contact normal carries the force, 0.75 here.
    EXPECT_EQ(touching.contactForce, 0.75f);
    EXPECT_EQ(touching.contactSurfaceKind, 0x2Au);
    analyzer.carWorldMask = 0;
    analyzer.carWorldContacts = nullptr;

    EXPECT_FALSE(links.isClockPaused()) << "no graphics module";
    auto graphics = std::make_unique<GraphicsModule>();
    ModuleHandle graphicsHandle(graphics.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
    graphics->clockSnapshot.frozen = 0;
    // Both answers are stored and the slot is emptied before anything is checked, so the directory
    // holds no pointer to the local handle by the time the test ends.
    const bool running = links.isClockPaused();
    graphics->clockSnapshot.frozen = 1;
    const bool paused = links.isClockPaused();
    GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, nullptr);
    EXPECT_FALSE(running);
    EXPECT_TRUE(paused);
}
} // namespace race_car_links_test
