// A vehicle built from its data record: suspension springs with settled loads, the wheel wiring,
// the binding and the per-step hand-over of steering and spin through the axle joints.
#include "vehicle/physics_object_classes.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "core/memory/linear_arena.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vehicle_set_up_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Row-vector layout: the translation sits in rows[3], so tests copy this and overwrite that row to
// place a body or a car.
constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Body part 0 is the chassis, parts 1 to 4 wheels; the model names wheels 1 to 4 as parts 2, 1, 4, 3 so the
// wiring has to reorder. In static (low) memory, as loaded data is.
struct SetUpData
{
    // Byte 40 holds the 32-bit address of the model and byte 64 is where the data record starts.
    // The 16-byte alignment also holds for the record, since 64 is a multiple of 16.
    alignas(16) uint8_t resource[256];
    PhysicsModelRecord model;
    PhysicsModelPart parts[5];
    // Word 17 is the chassis part index. The refusal test overwrites it to name a part the object
    // does not have.
    uint32_t chassisInfo[18];
    // Twelve descriptors make three springs for each of the four wheel parts, enough to exceed an
    // object's extra-joint room.
    SuspensionJointDescriptor descriptors[12];
    // An entry may be null, which leaves that spring out. Entries run in part order, not wheel
    // order: entry 0 is part 1, entry 1 is part 2.
    Ptr32<const SuspensionJointDescriptor> list[12];
    uint32_t shapeWords[2];
};
SetUpData g_setUp;
constexpr uint32_t kRecordOffset = 64;
// Maps a zero-based wheel index to its model part. Wheel 0 is part 2 (x = 0.8, front), wheel 1 is
// part 1, wheel 2 is part 4 (x = 0.8, rear) and wheel 3 is part 3.
constexpr int32_t kWheelParts[4] = {2, 1, 4, 3};
// Part positions: front wheels at z = +1.4, rear at -1.4, half track 0.8, 0.3 m below the chassis.
constexpr float kPartX[5] = {0.0f, -0.8f, 0.8f, -0.8f, 0.8f};
constexpr float kPartZ[5] = {0.0f, 1.4f, 1.4f, -1.4f, -1.4f};

// Views the bytes at offset 64 of the resource as the data record. The storage is static, so a
// reference stays valid across ResetData, but its contents are zeroed and refilled there.
VehicleDataRecord& Record()
{
    return *reinterpret_cast<VehicleDataRecord*>(g_setUp.resource + kRecordOffset);
}

// One descriptor per wheel part with its anchor 0.3 m above the wheel, then the record pointing at
// the first `count` of them.
void ResetData(uint32_t count)
{
    // Zeroing the whole block first undoes whatever an earlier test or block changed, such as a
    // null list entry or a moved anchor. Everything below must therefore be written again after
    // it.
    std::memset(static_cast<void*>(&g_setUp), 0, sizeof g_setUp);
    // The cast keeps the low 32 bits of the address, which is the full address only while g_setUp
    // lies below 4 GiB. A set-up block on the stack or heap could lose its upper half here.
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_setUp.model));
    std::memcpy(g_setUp.resource + 40, &table, 4);
    g_setUp.model.parts = g_setUp.parts;
    g_setUp.model.partCount = 5;
    std::memcpy(g_setUp.model.wheelPartIds, kWheelParts, sizeof kWheelParts);
    // Part 0 is the chassis, matching body 0 and the chassisPart written into each descriptor.
    g_setUp.chassisInfo[17] = 0;
    g_setUp.model.chassisInfo = g_setUp.chassisInfo;
    // Each local pose is a pure translation, for example (0.8, -0.3, 1.4) for part 2. Populate
    // places the bodies at these same positions, so model and bodies agree at the start.
    for (int i = 0; i < 5; ++i)
        g_setUp.parts[i].local = Matrix44{
            {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {kPartX[i], i == 0 ? 0.0f : -0.3f, kPartZ[i], 1}}};
    // All twelve descriptors are filled whatever the count; the count reaches the builder through
    // the record alone.
    for (int i = 0; i < 12; ++i)
    {
        SuspensionJointDescriptor& d = g_setUp.descriptors[i];
        // Cycles through the wheel parts: i = 0 to 3 give parts 1 to 4, and i = 4 gives part 1
        // again.
        const int part = 1 + i % 4;
        d.wheelPart = part;
        d.chassisPart = 0;
        d.anchor[0] = kPartX[part];
        d.anchor[1] = 0.0f;
        d.anchor[2] = kPartZ[part];
        // factorA becomes the closing damping, 4, and factorA times factorB the parting damping, 4
        // x 0.5 = 2. The extension is added to the anchor-to-wheel distance to give the rest
        // length.
        d.factorA = 4.0f;
        d.factorB = 0.5f;
        d.extension = 0.1f;
        g_setUp.list[i] = &d;
    }
    VehicleDataRecord& r = Record();
    r.modelOffset = 0;
    std::memcpy(r.wheelParts, kWheelParts, sizeof kWheelParts);
    r.joints.count = count;
    r.joints.descriptors = g_setUp.list;
    // One word for each non-wheel shape: the fixture adds six shapes, four of which belong to
    // wheels. The distinct values show that the order is kept.
    g_setUp.shapeWords[0] = 0xA1;
    g_setUp.shapeWords[1] = 0xB2;
    r.shapeWords = g_setUp.shapeWords;
    // The set-up divides the chassis's inverse inertia by this scale, so 2 halves it.
    for (float& s : r.inertiaScale)
        s = 2.0f;
}

// A handling record with an engine, built as the vehicle creation builds it.
struct SetUpHandling
{
    // The handling keeps a pointer to these attributes, and they point at the engine beside them.
    // The struct must outlive the handling's use as a source, and a copied struct would still
    // point into the one it was copied from.
    VehicleAttributes attributes;
    EngineAttributes engine;
    HandlingRecord handling;

    SetUpHandling()
    {
        engine.idleRpm = 900.0f;
        engine.maxRpm = 7000.0f;
        engine.inertia = 0.5f;
        attributes.engine = &engine;
        // The record is reset before it is built. Tests that add emitters or a tyre afterwards
        // call Build again so that the handling picks them up.
        handling.Reset();
        handling.Build(&attributes, nullptr);
    }
};

// A race car in a real physics world: five bodies indexed by part, two part shapes then the four
// wheel shapes of parts 1 to 4, an axle and a strut joint per wheel part.
class VehicleSetUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // aligned_alloc wants a size that is a multiple of the alignment: 2 MiB is 16384 x 128.
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        world->Construct(nullptr);
        ASSERT_TRUE(world->Start(&arena, nullptr));
        // The data is laid out before Populate runs, because Populate hands the resource to the
        // vehicle as its model source.
        ResetData(4);
        Populate(*car);
    }
    // The five bodies, six shapes and joints into v.
    void Populate(VehiclePhysicsObject& v)
    {
        // The driving state is initialised before anything is added, so the body, shape and joint
        // lists are filled on an initialised object.
        v.InitDrivingState();
        v.SetModel(g_setUp.resource, 0);
        // Bodies are added in part order, so bodies[i] is part i until WireWheels moves them into
        // wheel order.
        for (int part = 0; part < 5; ++part)
        {
            Matrix44 pose = kIdentity;
            pose.rows[3] = Vector4{kPartX[part], part == 0 ? 0.0f : -0.3f, kPartZ[part], 1};
            const float mass = part == 0 ? 1000.0f : 20.0f;
            // A second call stores the new bodies in the fixture's array and sets up the same
            // shape and joint members again. After Populate(*traffic), body[] describes the
            // traffic vehicle, and the car's shape pointers refer to the reused shapes.
            body[part] = world->islandManager.CreateBody(
                pose, Vector4{1.0f / mass, 1.0f / mass, 1.0f / mass, 0}, Vector4{0, 0, 0, 0},
                KoMathVPU::Vector4Splat(mass), Vector4{0, -9.81f, 0, 0});
            // A failed ASSERT leaves this function only, so the vehicle may be half filled when
            // control returns to the caller.
            ASSERT_NE(body[part], nullptr);
            v.AddBody(body[part]);
        }
        v.mainBodyIndex = 0;
        for (int i = 0; i < 6; ++i)
        {
            shape[i].InitCylinder();
            // The first dimension, 0.35, is the wheel radius that later comes back from the tyre
            // state and sets the rolling spin.
            shape[i].dimensions = Vector4{0.35f, 0.2f, 0.0f, 0.0f};
            shape[i].ownerEntry = i;
            v.AddShape(&shape[i]);
        }
        for (int part = 1; part <= 4; ++part)
        {
            // The axle names the chassis first and the wheel second, while the strut below names
            // them the other way round. The wiring has to recognise the wheel on either side.
            axle[part].header = Joint{Joint::kTypeAxisPair,
                                      int32_t(body[0]->GetIndex()),
                                      int32_t(body[part]->GetIndex()),
                                      0,
                                      0,
                                      -1};
            strut[part].header = Joint{Joint::kTypeCamberStrut,
                                       int32_t(body[part]->GetIndex()),
                                       int32_t(body[0]->GetIndex()),
                                       0,
                                       0,
                                       -1};
            v.AddJoint(&axle[part].header);
            v.AddJoint(&strut[part].header);
        }
        // A joint of another type on a wheel and an axle joint on no wheel are both left alone.
        other.header =
            Joint{Joint::kTypeAngle, int32_t(body[0]->GetIndex()), int32_t(body[1]->GetIndex()), 0, 0, -1};
        stray.header = Joint{Joint::kTypeAxisPair, int32_t(body[0]->GetIndex()), 150, 0, 0, -1};
        v.AddJoint(&other.header);
        v.AddJoint(&stray.header);
    }
    void TearDown() override
    {
        // This runs while the arena's memory still exists. The world and the car are destroyed
        // with the fixture, after the free below, so their destructors must not touch arena
        // memory.
        ResetPhysicsJobBodies();
        std::free(memory);
    }

    static constexpr uint32_t kBytes = 2u << 20;
    void* memory = nullptr;
    LinearArena arena;
    std::unique_ptr<PhysicsWorld> world = std::make_unique<PhysicsWorld>();
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    RigidBody* body[5] = {};
    PhysicsShape shape[6];
    // Joints are indexed by part number, so slot 0, the chassis, stays empty here and in the
    // struts.
    AxisPairJoint axle[5] = {};
    CamberStrutJoint strut[5] = {};
    AngleJoint other = {};
    AxisPairJoint stray = {};
};

TEST_F(VehicleSetUpTest, SymmetricSpringsSettleToEqualLoads)
{
    // The chassis is put to rest before the build, because the new joints take their inactive flag
    // from the main body's state.
    body[0]->SetInactive(true);
    ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
    ASSERT_EQ(car->extraJointCount, 4);
    // parameters.w carries the settled load. The first spring serves as the reference for the
    // other three, since the layout is symmetric.
    const float load = static_cast<PointJoint*>(static_cast<void*>(car->extraJoints[0]))->parameters.w;
    // A quarter of the chassis weight is 9.81 x 1000 / 4 = 2452.5 N, so the load must exceed about
    // 2207 N.
    EXPECT_GT(load, 9.81f * 1000.0f / 4.0f * 0.9f) << "a quarter of the weight each, roughly";
    for (int i = 0; i < 4; ++i)
    {
        const auto* joint = reinterpret_cast<const PointJoint*>(car->extraJoints[i]);
        EXPECT_EQ(joint->header.type, 0u);
        EXPECT_NEAR(joint->parameters.w, load, load * 1e-5f) << i;
        // Rest length: 0.3 m from anchor to wheel plus the 0.1 m extension; stiffness load / 0.1 x 2.
        EXPECT_NEAR(joint->parameters.x, 0.4f, 1e-6f) << i;
        // The load is divided by the extension and doubled: 2452.5 N would give 2452.5 / 0.1 x 2 =
        // 49050.
        EXPECT_NEAR(joint->parameters.y, joint->parameters.w / 0.1f * 2.0f, 1e-2f) << i;
        EXPECT_FLOAT_EQ(joint->parameters.z, 2.0f) << "parting damping 4 x 0.5";
        EXPECT_FLOAT_EQ(joint->anchorA.w, 4.0f) << "closing damping";
        EXPECT_EQ(joint->header.flags & Joint::kFlagInactive, Joint::kFlagInactive) << "the main body rests";
        EXPECT_EQ(joint->header.bodyA, int32_t(body[0]->GetIndex()));
    }
    EXPECT_EQ(body[0]->linearVelocity.y, 0.0f) << "the settled body's motion is cleared";
}

TEST_F(VehicleSetUpTest, SpringCasesFromTheDescriptors)
{
    {
        // No descriptor: no joint and no settling (the chassis keeps its motion).
        ResetData(0);
        // The velocity is a marker. Settling clears the chassis's motion, so an x of 1 after the
        // call proves that no settling took place; having no descriptors still counts as success.
        body[0]->SetLinearVelocity(Vector4{1, 0, 0, 0});
        ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
        EXPECT_EQ(car->extraJointCount, 0);
        EXPECT_EQ(body[0]->linearVelocity.x, 1.0f);
    }
    {
        // An anchor at the wheel's own position still gives a vertical spring with a real load.
        ResetData(4);
        // Wheel part 1 sits at y = -0.3, so anchor and wheel coincide and the distance between
        // them gives no direction. The rest length is then 0 + 0.1.
        g_setUp.descriptors[0].anchor[1] = -0.3f;
        ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
        // The block above added no joint, so entry 0 is the spring of descriptor 0.
        const auto* joint = reinterpret_cast<const PointJoint*>(car->extraJoints[0]);
        EXPECT_FLOAT_EQ(joint->parameters.x, 0.1f) << "just the extension";
        EXPECT_TRUE(std::isfinite(joint->parameters.w));
        EXPECT_GT(joint->parameters.w, 0.0f);
    }
}

TEST_F(VehicleSetUpTest, AWheelWithoutASpringIsNotAveraged)
{
    // Springs for model parts 1, 3 and 4 only: wheel 1 (part 2) has none, so wheel 2's load stays
    // its own; the rear pair shares its mean.
    ResetData(4);
    // List entry 1 is part 2, which is wheel 0 in zero-based order and the front partner of part
    // 1.
    g_setUp.list[1] = nullptr;
    ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
    // The null entry leaves no gap: joints 0, 1 and 2 are the springs of parts 1, 3 and 4.
    ASSERT_EQ(car->extraJointCount, 3);
    const auto load = [&](int i)
    { return reinterpret_cast<const PointJoint*>(car->extraJoints[i])->parameters.w; };
    // Part 1 has no partner to share a mean with. A mean taken with the absent spring could bring
    // in a load that was never computed, hence the check for a finite, positive value.
    EXPECT_TRUE(std::isfinite(load(0)));
    EXPECT_GT(load(0), 0.0f);
    EXPECT_FLOAT_EQ(load(1), load(2)) << "parts 3 and 4 are wheels 4 and 3";
}

TEST_F(VehicleSetUpTest, SpringsBeyondTheRoomAreLeftOut)
{
    // Twelve springs are asked for and the build still reports success: it fills the list to its
    // limit and drops the rest instead of failing.
    ResetData(12);
    ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
    EXPECT_EQ(car->extraJointCount, PhysicsObject::kMaxExtraJoints);
}

TEST_F(VehicleSetUpTest, WiringSortsBodiesShapesAndJointsIntoWheelOrder)
{
    // The springs are built while the bodies are still in part order and the wiring follows. After
    // both calls the joint lookups answer by wheel index.
    ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
    ASSERT_TRUE(car->WireWheels(*world));
    EXPECT_EQ(car->bodies[0], body[0]);
    for (int k = 0; k < 4; ++k)
    {
        // For k = 0 the part is 2, so bodies[1] must be body[2], shapes[0] must be shape[3], and
        // the axle and strut must be those stored at index 2.
        const int part = kWheelParts[k];
        EXPECT_EQ(car->bodies[k + 1], body[part]) << k;
        // Wheel shapes sat after the two part shapes: part p at 2 + p - 1.
        EXPECT_EQ(car->shapes[k], &shape[1 + part]) << k;
        EXPECT_EQ(car->axleJoints[k], &axle[part]) << k;
        EXPECT_EQ(car->GetWheelStrutJoint(k), &strut[part]) << k;
        ASSERT_NE(car->GetWheelSuspensionJoint(k), nullptr);
        EXPECT_EQ(car->GetWheelSuspensionJoint(k)->header.bodyB, int32_t(body[part]->GetIndex())) << k;
        // Each wheel body ends up in the group identified by the chassis body's index.
        EXPECT_EQ(world->islandManager.GetGroup(int32_t(body[part]->GetIndex())), body[0]->GetIndex()) << k;
    }
    EXPECT_EQ(car->shapes[4], &shape[0]) << "part shapes move up by four, in order";
    EXPECT_EQ(car->shapes[5], &shape[1]);
    // The steered joints are the two front axles in wheel order: wheel 0 is part 2 and wheel 1 is
    // part 1.
    EXPECT_EQ(car->steerJoints[0], &axle[2]);
    EXPECT_EQ(car->steerJoints[1], &axle[1]);
    // The first four arguments are the wheels' body indices and the last two are the joint's
    // bodies. Body 12 is the third wheel, giving 2; neither 99 nor 98 is a wheel, giving -1.
    EXPECT_EQ(WheelIndexOfJoint(10, 11, 12, 13, 99, 12), 2);
    EXPECT_EQ(WheelIndexOfJoint(10, 11, 12, 13, 99, 98), -1);
}

TEST_F(VehicleSetUpTest, AModelThatDoesNotFitTheObjectIsRefused)
{
    // Each row breaks one condition and keeps the rest valid. With five bodies the valid parts are
    // 0 to 4, so 5 is the first index past the end.
    const struct
    {
        const char* name;
        int32_t chassisPart;
        int32_t wheel0Part;
        int32_t shapes;
    } cases[] = {
        {"chassis part past the bodies", 5, 2, 6},
        {"wheel part past the bodies", 0, 7, 6},
        {"wheel part 0 is the chassis", 0, 0, 6},
        {"fewer than four shapes", 0, 2, 3},
    };
    for (const auto& c : cases)
    {
        ResetData(4);
        g_setUp.chassisInfo[17] = uint32_t(c.chassisPart);
        g_setUp.model.wheelPartIds[0] = c.wheel0Part;
        // Only the count is lowered; the pointers stay in the array, so setting it back to 6 at
        // the end of the pass restores the car.
        car->shapeCount = c.shapes;
        PhysicsShape* before[PhysicsObject::kMaxShapes];
        // The whole array is compared, not just the counted entries. A refusal must come before
        // any reordering, also because the next case reuses this car.
        std::memcpy(before, car->shapes, sizeof before);
        EXPECT_FALSE(car->WireWheels(*world)) << c.name;
        EXPECT_EQ(car->bodies[1], body[1]) << c.name << ": nothing moved";
        EXPECT_EQ(std::memcmp(before, car->shapes, sizeof before), 0) << c.name;
        car->shapeCount = 6;
    }
}

TEST_F(VehicleSetUpTest, SteeringAndSpinPassThroughTheAxleJoints)
{
    ASSERT_TRUE(car->BuildSuspensionJoints(world->islandManager, Record().joints, Record()));
    ASSERT_TRUE(car->WireWheels(*world));
    // One angle feeds both front joints while the rear joints get zero. It is written to lanes x
    // and w of the parameter.
    car->steering.wheelAngle = 0.25f;
    car->ApplySteeringToJoints();
    for (int k = 0; k < 4; ++k)
    {
        const float expected = k < 2 ? 0.25f : 0.0f;
        EXPECT_EQ(car->axleJoints[k]->parameter.x, expected) << k;
        EXPECT_EQ(car->axleJoints[k]->parameter.w, expected) << k;
    }
    // 30 rad/s about the axle and 2 about the up axis: the body keeps only the 2.
    RigidBody& wheel = *car->bodies[3];
    // The wheel is unrotated, so its axle is the x axis. The spin is 30, and removing it from (30,
    // 2, 0) leaves (0, 2, 0); lane w holds the body's spin limit and is not part of the velocity.
    wheel.angularVelocity = Vector4{30.0f, 2.0f, 0.0f, 1490.13f};
    // The fourth wheel spins past its limit once the axle part is gone.
    RigidBody& fast = *car->bodies[4];
    // Taking out the axle part, 1, leaves 5 about z, which is beyond the limit of 4. The remainder
    // is set to zero, not clamped to 4.
    fast.angularVelocity = Vector4{1.0f, 0.0f, 5.0f, 4.0f};
    car->TransferWheelSpinToJoints();
    EXPECT_EQ(car->axleJoints[2]->spin.x, 30.0f);
    EXPECT_EQ(car->axleJoints[2]->spin.w, 30.0f);
    EXPECT_NEAR(wheel.angularVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(wheel.angularVelocity.y, 2.0f, 1e-6f);
    EXPECT_EQ(wheel.angularVelocity.w, 1490.13f) << "the limit lane stays";
    EXPECT_EQ(fast.angularVelocity.z, 0.0f);
    EXPECT_EQ(fast.angularVelocity.w, 4.0f);
}

TEST_F(VehicleSetUpTest, SetUpFromDataMakesADrivableCar)
{
    // Six words per wheel, so wheel k's record starts at 6 x k. The test compares addresses, not
    // contents.
    static const uint32_t emitters[24] = {};
    SetUpHandling h;
    h.attributes.wheelEmitters = emitters;
    h.handling.Build(&h.attributes, nullptr);
    const HandlingRecord& handling = h.handling;
    // The half extents checked below are half of max minus min: (0.7 + 0.5) / 2 = 0.6 and (2.5 +
    // 2.0) / 2 = 2.25.
    car->localBoundsMin = Vector4{-1.0f, -0.5f, -2.0f, 0.0f};
    car->localBoundsMax = Vector4{1.0f, 0.7f, 2.5f, 0.0f};
    // Read before the call, since the set-up rewrites the chassis's inverse inertia in place.
    const Vector4 inertiaBefore = body[0]->localInverseInertia;
    Matrix44 pose = kIdentity;
    pose.rows[3] = Vector4{10.0f, 1.0f, -5.0f, 1.0f};
    ASSERT_TRUE(car->SetUpFromData(g_setUp.resource, kRecordOffset, handling, SoundDataRef{}, pose,
                                   Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 3, 1, world.get()));
    EXPECT_EQ(car->raceCarIndex, 3);
    EXPECT_EQ(car->isPlayerVehicle, 1);
    EXPECT_EQ(car->soundFade, 1.0f);
    // This is the largest finite float, stored in the first and last lanes.
    EXPECT_EQ(car->ignitionTime.x, 3.4028235e38f);
    EXPECT_EQ(car->ignitionTime.w, 3.4028235e38f);
    EXPECT_TRUE(car->handling.IsBuilt());
    EXPECT_EQ(car->powertrain.state, EPowertrainState::Idle) << "a set-up car drives without cranking";
    EXPECT_EQ(car->chassisBody, body[0]);
    EXPECT_FLOAT_EQ(car->chassisHalfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(car->chassisHalfExtents.y, 0.6f);
    EXPECT_FLOAT_EQ(car->chassisHalfExtents.z, 2.25f);
    EXPECT_FLOAT_EQ(body[0]->localInverseInertia.x, inertiaBefore.x / 2.0f);
    EXPECT_EQ(car->partShapeWords[0], 0xA1u);
    EXPECT_EQ(car->partShapeWords[1], 0xB2u);
    EXPECT_EQ(car->partShapeWords[2], 0u) << "only the shapes present";
    EXPECT_NEAR(body[0]->position.x, 10.0f, 1e-6f);
    // Wheel 0 is part 2, so its body lands at z = -5 + 1.4 = -3.6: the wheels are carried along
    // with the chassis pose.
    EXPECT_NEAR(body[kWheelParts[0]]->position.z, -5.0f + kPartZ[kWheelParts[0]], 1e-5f);
    for (int k = 0; k < 4; ++k)
    {
        const VehicleWheel& w = car->wheels[k];
        EXPECT_EQ(w.body, body[kWheelParts[k]]) << k;
        EXPECT_EQ(w.chassis, body[0]) << k;
        EXPECT_EQ(w.shape, car->shapes[k]) << k;
        EXPECT_EQ(w.suspension, k < 2 ? &car->handling.frontSuspension : &car->handling.rearSuspension);
        EXPECT_EQ(w.emitterRecord, emitters + 6 * k) << k;
        // The wheel takes its static load from its spring joint, so the springs must exist before
        // the wheels are set up.
        EXPECT_EQ(w.slipState.y, car->GetWheelSuspensionJoint(k)->parameters.w) << "static load";
    }
    for (int i = 0; i < 4; ++i)
    {
        const CollisionObjectRecord* r = world->collisionWorld.GetObjectRecord(*car->shapes[i]);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->flags & (CollisionObjectRecord::kFlagAcceptsUnmarked |
                              CollisionObjectRecord::kFlagAcceptsMarked),
                  0u)
            << "wheel shapes accept nothing";
    }
}

// The tyre's curve blocks reach every wheel's tyre state with the wheel's radius, so the
// wheel-force solve drives the car; a tyre whose data lacks a block leaves the states without a
// radius, and the simple wheel friction drives it.
TEST_F(VehicleSetUpTest, SetUpFromDataLoadsTheTyreCurvesIntoEachWheel)
{
    // Block i starts at byte value 16 x i, so a block copied to the wrong place is noticed. The
    // largest value is 10 x 16 + 63 = 223, which fits a byte.
    alignas(16) static uint8_t blocks[11][64];
    for (uint32_t i = 0; i < 11; ++i)
        for (uint32_t k = 0; k < 64; ++k)
            blocks[i][k] = uint8_t(i * 16 + k);
    TyreCurveData curves;
    for (uint32_t i = 0; i < 11; ++i)
        curves.blocks[i] = blocks[i];
    curves.scale = 0.25f;
    const TyreContactValues contact{};
    const TyreGripValues grip{};
    const TyreAttributeRecord tyre{&contact, &grip, &curves};
    for (const bool whole : {true, false})
    {
        SCOPED_TRACE(whole ? "every block" : "the last block missing");
        // The tyre record points at these curves, so the change is made before the handling is
        // built and the car set up. A single null block must make the set-up drop the whole set.
        curves.blocks[10] = whole ? blocks[10] : nullptr;
        auto fresh = std::make_unique<RaceCarPhysicsObject>();
        // What an earlier car may have left in this memory.
        for (TyreState& state : fresh->tyres)
            std::memset(static_cast<void*>(&state), 0x5A, sizeof state);
        // The 0x5A fill comes before this, so the old bytes must be cleared by the driving-state
        // initialisation or the set-up.
        Populate(*fresh);
        SetUpHandling h;
        h.attributes.tyre = &tyre;
        h.handling.Build(&h.attributes, nullptr);
        ASSERT_TRUE(fresh->SetUpFromData(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{},
                                         kIdentity, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 0, 1,
                                         world.get()));
        // Tyre states are numbered like the bodies, with the wheels at 1 to 4, so the loop starts
        // at 1.
        for (uint32_t w = 1; w <= 4; ++w)
        {
            const TyreState& state = fresh->tyres[w];
            if (!whole)
            {
                // No curves: no radius (so no wheel-force solve), nothing left of the old bytes.
                EXPECT_EQ(state.GetRadius(), 0.0f) << w;
                EXPECT_EQ(state.parameters.scalar, 0.0f) << w;
                EXPECT_EQ(state.parameters.setA.positive.exponent, 0.0f) << w;
                EXPECT_EQ(state.parameters.setA.negative.lower, 0.0f) << w;
                // The last curve block starts at byte 196 and is 52 long, so 247 is its final
                // byte.
                EXPECT_EQ(state.parameters.setB.bytes[247], 0u) << w;
                EXPECT_EQ(state.limit.flag, 0u) << w;
                for (const KoMathVPU::Vector4& v : state.assembled)
                    EXPECT_EQ(v.x + v.y + v.z + v.w, 0.0f) << w;
                EXPECT_EQ(state.word, TyreState::kResetWord) << w;
                EXPECT_EQ(state.flags & 3u, 0u) << w;
                EXPECT_EQ(state.extra, 0u) << w;
                continue;
            }
            EXPECT_EQ(state.GetRadius(), 0.35f) << w;
            EXPECT_EQ(state.parameters.scalar, 0.25f);
            // Seen as bytes, the first set packs its blocks 48 apart, which puts block 5 at byte
            // 240. The second set takes 52 bytes per block, with block 8 at byte 96 and block 10
            // at 196.
            const auto* a = reinterpret_cast<const uint8_t*>(&state.parameters.setA);
            EXPECT_EQ(std::memcmp(a, blocks[0], 48), 0);
            EXPECT_EQ(std::memcmp(a + 5 * 48, blocks[5], 48), 0);
            EXPECT_EQ(std::memcmp(state.parameters.setB.bytes + 96, blocks[8], 52), 0);
            EXPECT_EQ(std::memcmp(state.parameters.setB.bytes + 196, blocks[10], 52), 0);
            // The force scale's lanes: 1 with no offset; no floor for the lateral blend.
            EXPECT_EQ(state.assembled[1].z, 1.0f);
            EXPECT_EQ(state.assembled[1].w, 0.0f);
            EXPECT_EQ(state.assembled[0].w, 0.0f);
        }
    }
}

TEST_F(VehicleSetUpTest, AntiRollJointsHoldTheChassisToEachAxlesWheelWithItsSuspensionStiffness)
{
    SetUpHandling h;
    ASSERT_TRUE(car->SetUpFromData(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{}, kIdentity,
                                   Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 3, 0, world.get()));
    // The values are written to the car's own handling after the set-up, because the set-up fills
    // that handling and would overwrite them.
    car->handling.frontSuspension.keptValue = 1500.0;
    car->handling.rearSuspension.keptValue = 900.0;
    // Resting the chassis first lets the test see the new joints start inactive, as the springs
    // do.
    car->bodies[0]->SetInactive(true);
    const int32_t jointsBefore = car->jointCount;
    car->CreateAntiRollJoints(world->islandManager);
    ASSERT_EQ(car->jointCount, jointsBefore + 2);
    const float stiffness[2] = {1500.0f, 900.0f};
    for (int axle = 0; axle < 2; ++axle)
    {
        const AxisJoint* joint = car->antiRollJoints[axle];
        ASSERT_NE(joint, nullptr) << axle;
        EXPECT_EQ(car->joints[jointsBefore + axle], &joint->header) << "on the vehicle's joint list";
        EXPECT_EQ(joint->header.bodyA, int32_t(car->bodies[0]->GetIndex())) << axle << ": the chassis";
        // Axle 0 uses bodies[1] and axle 1 uses bodies[3], the first wheel of each pair. The next
        // check rules out the second wheel, bodies[2] or bodies[4].
        EXPECT_EQ(joint->header.bodyB, int32_t(car->bodies[1 + 2 * axle]->GetIndex())) << axle;
        EXPECT_NE(joint->header.bodyB, int32_t(car->bodies[2 + 2 * axle]->GetIndex())) << axle;
        EXPECT_EQ(joint->first.x, stiffness[axle]) << axle;
        EXPECT_EQ(joint->first.w, stiffness[axle]) << axle;
        EXPECT_TRUE(joint->header.IsInactive()) << "the active body rests";
    }
    // The reset forgets the joints; the joint list still holds them, so removal frees them.
    car->ResetState();
    EXPECT_EQ(car->antiRollJoints[0], nullptr);
    EXPECT_EQ(car->antiRollJoints[1], nullptr);
    EXPECT_EQ(car->jointCount, jointsBefore + 2);

    // A vehicle without wheel bodies gets none.
    auto bare = std::make_unique<RaceCarPhysicsObject>();
    // With one body there is no wheel to join the chassis to, so the call must leave the joint
    // list and pointers empty.
    bare->AddBody(body[0]);
    bare->CreateAntiRollJoints(world->islandManager);
    EXPECT_EQ(bare->jointCount, 0);
    EXPECT_EQ(bare->antiRollJoints[0], nullptr);
}

TEST_F(VehicleSetUpTest, ASetUpAfterAWreckGivesMarkedObjectsTheChassisAgain)
{
    SetUpHandling h;
    ASSERT_TRUE(car->SetUpFromData(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{}, kIdentity,
                                   Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 3, 0, world.get()));
    constexpr uint32_t kUnmarked = CollisionObjectRecord::kFlagAcceptsUnmarked;
    constexpr uint32_t kMarked = CollisionObjectRecord::kFlagAcceptsMarked;
    auto accepts = [&](int i)
    {
        const CollisionObjectRecord* r = world->collisionWorld.GetObjectRecord(*car->shapes[i]);
        // A missing record yields all bits set, which no combination of the two flags equals, so
        // an unregistered shape fails the comparisons.
        return r != nullptr ? r->flags & (kUnmarked | kMarked) : 0xFFFFFFFFu;
    };
    // Ensures that indices 4 and 5 exist, so the loop over part shapes further down cannot pass by
    // running zero times.
    ASSERT_GT(car->shapeCount, 5);
    car->driveState = 2;
    // The second and third arguments of a step are its length and the inverse, 1/60 s and 60. This
    // update is what writes the wrecked state into the collision records.
    car->LateUpdate(KoMathVPU::Vector4Splat(1.0f / 60.0f), KoMathVPU::Vector4Splat(60.0f), world.get());
    ASSERT_EQ(accepts(4), kUnmarked | kMarked) << "wrecked: the parts meet marked objects";
    // No update follows this change, so the records still hold the wrecked flags when the second
    // set-up starts. The set-up itself has to restore them.
    car->driveState = 0;
    ASSERT_TRUE(car->SetUpFromData(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{}, kIdentity,
                                   Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 3, 0, world.get()));
    for (int i = 4; i < car->shapeCount; ++i)
        EXPECT_EQ(accepts(i), kUnmarked) << "part shape " << i << " meets unmarked objects only";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(accepts(i), 0u) << "wheel " << i;
}

TEST_F(VehicleSetUpTest, AWreckedCarMeetsMarkedObjectsWithItsPartShapes)
{
    SetUpHandling h;
    ASSERT_TRUE(car->SetUpFromData(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{}, kIdentity,
                                   Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, 3, 0, world.get()));
    auto acceptsMarked = [&](int i)
    {
        const CollisionObjectRecord* r = world->collisionWorld.GetObjectRecord(*car->shapes[i]);
        return r != nullptr && (r->flags & CollisionObjectRecord::kFlagAcceptsMarked) != 0;
    };
    ASSERT_FALSE(acceptsMarked(4)) << "the set-up gives marked objects the chassis shape";
    const Vector4 step = KoMathVPU::Vector4Splat(1.0f / 60.0f);
    // Setting the state changes nothing in the collision records until the next LateUpdate, so
    // each change here is followed by one before the flags are read.
    car->driveState = 2;
    car->LateUpdate(step, KoMathVPU::Vector4Splat(60.0f), world.get());
    EXPECT_TRUE(acceptsMarked(4));
    EXPECT_TRUE(acceptsMarked(5));
    EXPECT_FALSE(acceptsMarked(0)) << "wheel shapes stay out";
    car->driveState = 0;
    // The drive state is back to normal, so this flag alone must keep the part shapes open to
    // marked objects.
    car->impactDisabled[1] = 1;
    car->LateUpdate(step, KoMathVPU::Vector4Splat(60.0f), world.get());
    EXPECT_TRUE(acceptsMarked(4)) << "a disabled car counts as wrecked";
    car->impactDisabled[1] = 0;
    car->LateUpdate(step, KoMathVPU::Vector4Splat(60.0f), world.get());
    EXPECT_FALSE(acceptsMarked(4));
    EXPECT_FALSE(acceptsMarked(5));
}

// The attribute record a data record refers to: static, as loaded data is mapped low.
EngineAttributes g_initialiseEngine;
VehicleAttributes g_initialiseAttributes;

TEST_F(VehicleSetUpTest, InitialiseBuildsTheCarItsSetUpRecordNames)
{
    g_initialiseEngine.idleRpm = 900.0f;
    g_initialiseEngine.maxRpm = 7000.0f;
    g_initialiseEngine.inertia = 0.5f;
    g_initialiseAttributes.engine = &g_initialiseEngine;
    // The attributes are reached through the data record. Initialise gets no handling record and
    // has to build one from them.
    Record().attributes = &g_initialiseAttributes;
    VehicleSetUpRecord setUp;
    // The set-up record names the data by two words, the resource's 32-bit address and the
    // record's offset in it, so the resource must lie in low memory.
    setUp.dataWords[0] = uint32_t(reinterpret_cast<uintptr_t>(g_setUp.resource));
    setUp.dataWords[1] = kRecordOffset;
    Matrix44 pose = kIdentity;
    pose.rows[3] = Vector4{4.0f, 2.0f, 1.0f, 1.0f};
    ASSERT_TRUE(car->Initialise(nullptr, 7, setUp, nullptr, pose, Vector4{0, 0, 5, 0}, Vector4{}, 2, true,
                                nullptr, world.get()));
    EXPECT_EQ(car->definitionIndex, 7u);
    EXPECT_EQ(car->raceCarIndex, 2);
    EXPECT_EQ(car->isPlayerVehicle, 1);
    EXPECT_TRUE(car->handling.IsBuilt());
    EXPECT_EQ(car->handling.top.record, &g_initialiseAttributes) << "the record's own attributes";
    EXPECT_EQ(car->handling.top.resource, g_setUp.resource);
    EXPECT_EQ(car->vehicleData, &Record());
    EXPECT_EQ(car->extraJointCount, 4) << "one spring per descriptor";
    EXPECT_NEAR(body[0]->position.x, 4.0f, 1e-6f);
    EXPECT_NEAR(body[0]->linearVelocity.z, 5.0f, 1e-6f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(car->wheels[k].body, body[kWheelParts[k]]) << k;
}

TEST_F(VehicleSetUpTest, InitialiseKeepsOnlyTheCreationValuesWithoutARecordAndRefusesABadOne)
{
    VehicleSetUpRecord none;
    // Only the offset is filled in. Without a resource address Initialise still succeeds, but
    // builds no handling, springs or wheels.
    none.dataWords[1] = 0x40;
    ASSERT_TRUE(car->Initialise(nullptr, 1, none, nullptr, kIdentity, Vector4{}, Vector4{}, 0, false, nullptr,
                                world.get()));
    EXPECT_FALSE(car->handling.IsBuilt());
    EXPECT_EQ(car->extraJointCount, 0);
    EXPECT_EQ(car->wheels[0].body, nullptr);

    // Part 0 is the chassis, so a wheel naming it makes the model unusable and the call must fail
    // before any spring is created.
    g_setUp.model.wheelPartIds[1] = 0;
    VehicleSetUpRecord bad;
    bad.dataWords[0] = uint32_t(reinterpret_cast<uintptr_t>(g_setUp.resource));
    bad.dataWords[1] = kRecordOffset;
    EXPECT_FALSE(car->Initialise(nullptr, 1, bad, nullptr, kIdentity, Vector4{}, Vector4{}, 0, false, nullptr,
                                 world.get()));
    EXPECT_EQ(car->extraJointCount, 0) << "nothing built for a model the wheels cannot be found in";

    // The model is made valid again, so the offset is the one thing wrong in the next call: 64 + 2
    // = 66 is not a multiple of 4.
    g_setUp.model.wheelPartIds[1] = kWheelParts[1];
    VehicleSetUpRecord skewed = bad;
    skewed.dataWords[1] = kRecordOffset + 2;
    EXPECT_FALSE(car->Initialise(nullptr, 1, skewed, nullptr, kIdentity, Vector4{}, Vector4{}, 0, false,
                                 nullptr, world.get()))
        << "an offset off the records' boundary names no record";
    EXPECT_EQ(car->extraJointCount, 0);
}

TEST_F(VehicleSetUpTest, SetUpFromDataRefusesABadModelBeforeBuildingAnything)
{
    // Part 9 is past the five bodies. The handling below is reset but never built, as the refusal
    // is expected before it matters.
    g_setUp.model.wheelPartIds[2] = 9;
    HandlingRecord handling;
    handling.Reset();
    EXPECT_FALSE(car->SetUpFromData(g_setUp.resource, kRecordOffset, handling, SoundDataRef{}, kIdentity,
                                    Vector4{}, Vector4{}, -1, 0, world.get()));
    EXPECT_EQ(car->extraJointCount, 0) << "no spring joints left behind";
}

TEST_F(VehicleSetUpTest, TrafficIsRecreatedAndPutBackOnTheRoad)
{
    auto traffic = std::make_unique<TrafficPhysicsObject>();
    // The fixture's car is left as built; the traffic car takes bodies of its own.
    Populate(*traffic);
    // The flag is raised beforehand so that the check after Recreate shows it being cleared, not
    // merely never set.
    traffic->trafficControls.wrecked = 1;
    SetUpHandling h;
    ASSERT_TRUE(traffic->Recreate(g_setUp.resource, kRecordOffset, h.handling, SoundDataRef{}, kIdentity,
                                  Vector4{0, 0, 3, 0}, Vector4{}, world.get()));
    EXPECT_EQ(traffic->raceCarIndex, -1);
    EXPECT_EQ(traffic->isPlayerVehicle, 0);
    // Traffic starts in gear, unlike the race car, which is left idling by its set-up.
    EXPECT_EQ(traffic->powertrain.state, EPowertrainState::InGear);
    EXPECT_EQ(traffic->control.body, traffic->chassisBody);
    EXPECT_EQ(traffic->trafficControls.wrecked, 0);

    traffic->trafficControls.wrecked = 1;
    // The body is put to rest so that the reinitialisation must wake it as well as move it.
    traffic->chassisBody->SetInactive(true);
    Matrix44 pose = kIdentity;
    pose.rows[3] = Vector4{50.0f, 2.0f, 7.0f, 1.0f};
    traffic->Reinitialise(false, pose, Vector4{0, 0, 12, 0});
    EXPECT_FALSE(traffic->chassisBody->IsInactive());
    EXPECT_NEAR(traffic->chassisBody->position.x, 50.0f, 1e-5f);
    EXPECT_FLOAT_EQ(traffic->chassisBody->linearVelocity.z, 12.0f);
    EXPECT_EQ(traffic->trafficControls.wrecked, 0);
    EXPECT_EQ(traffic->powertrain.state, EPowertrainState::InGear);
    // 12 m/s on 0.35 m wheels.
    EXPECT_NEAR(traffic->wheels[2].body->angularVelocity.x, 12.0f / 0.35f, 1e-3f);

    // A stale result with a load in lane w stands for the last solve. The stop must clear it along
    // with the speed and the spin.
    traffic->wheelResults[3] = Vector4{0.0f, 1.0f, 0.0f, 5000.0f};
    traffic->StopAndResetWheels();
    EXPECT_EQ(traffic->wheelResults[3].w, 0.0f) << "the wheel's last solve result is gone";
    EXPECT_EQ(traffic->chassisBody->linearVelocity.z, 0.0f);
    EXPECT_NEAR(traffic->wheels[2].body->angularVelocity.x, 0.0f, 1e-6f);
}

TEST(VehicleEffectEmitterTest, StepsOnlyWithAVoicePoolAndAsksForTheOutsidePairAfterHalfASecond)
{
    // No physics world is needed here: the emitter step uses the car's own state and the time it
    // is given.
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->InitDrivingState();
    car->UpdateEffectEmitter(KoMathVPU::Vector4Splat(1.0f), 0);
    EXPECT_EQ(car->effectEmitter.updates, 0u);
    // Any non-null pointer will do to switch the step on. The address is not a real pool, so
    // nothing in this test may read through it.
    car->engineVoicePool = reinterpret_cast<VoicePool*>(car.get());
    car->steering.position = -1.0f;
    // The earlier one-second call had no pool and did not count, so the time here is 0.3 s, below
    // the half second. The next call brings it to 0.6 s and the pair is set to wheels 1 and 3.
    car->UpdateEffectEmitter(KoMathVPU::Vector4Splat(0.3f), 0);
    EXPECT_EQ(car->effectEmitter.outsideWheels[0], -1) << "0.3 s";
    car->UpdateEffectEmitter(KoMathVPU::Vector4Splat(0.3f), 0);
    EXPECT_EQ(car->effectEmitter.outsideWheels[0], 1);
    EXPECT_EQ(car->effectEmitter.outsideWheels[1], 3);
    car->engineVoicePool = nullptr;
}
} // namespace vehicle_set_up_test
