/*
 * Exercises the pooled physics objects against a simulation world: tests build the pools in the
 * fixture's arena, create objects through the class factories from a pool handle, then read back
 * fields or answers. BuildPools has to come first, since the factories take their blocks from
 * those pools. Pool 0 serves props, 1 race cars, 2 traffic cars and 3 the helicopter. Some tests
 * write fields or fill raw blocks beforehand, so that a value left alone can be told from one that
 * was reset.
 */
#include "vehicle/physics_object_classes.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_test_support.h"

namespace
{
using ClassFamilyTest = VehicleWorldTest;

// A model whose four wheel parts are 3, 5, 6 and 9, in static (low) memory.
struct WheelModel
{
    alignas(16) uint8_t resource[64];
    PhysicsModelRecord record;
};
WheelModel g_wheelModel;

// Rebuilds the one static model on each call, so the pointer stays the same and a second call
// wipes whatever a test changed in the record.
const uint8_t* WheelModelResource()
{
    g_wheelModel = WheelModel{};
    // The resource refers to its record by a 32-bit address at byte 40. The cast drops the upper
    // half of a 64-bit pointer, so the model must sit below 4 GiB.
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_wheelModel.record));
    std::memcpy(g_wheelModel.resource + 40, &table, 4);
    const int32_t wheels[4] = {3, 5, 6, 9};
    std::memcpy(g_wheelModel.record.wheelPartIds, wheels, sizeof wheels);
    return g_wheelModel.resource;
}

TEST_F(ClassFamilyTest, TokensNameTheClassesAndIsACoversTheAncestors)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    const VehicleSimWorld& w = module->simWorld;
    PhysicsObject* objects[] = {GenericPhysicsObject::Create(w.GetPoolHandle(0)),
                                RaceCarPhysicsObject::Create(w.GetPoolHandle(1)),
                                TrafficPhysicsObject::Create(w.GetPoolHandle(2)),
                                HelicopterPhysicsObject::Create(w.GetPoolHandle(3))};
    const char* names[] = {"GenericPhysicsObject", "RaceCarPhysicsObject", "TrafficPhysicsObject",
                           "HelicopterPhysicsObject"};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(objects[i], nullptr);
        EXPECT_STREQ(objects[i]->GetTypeToken(), names[i]);
        EXPECT_TRUE(objects[i]->IsA(&PhysicsObject::kTypeToken));
    }
    EXPECT_STREQ(PhysicsObject::kTypeToken, "PhysicsObject");
    EXPECT_STREQ(VehiclePhysicsObject::kTypeToken, "VehiclePhysicsObject");
    EXPECT_STREQ(SpikeStripPhysicsObject::kTypeToken, "SpikeStripPhysicsObject");
    // A race car answers yes for itself and its ancestors but no for a sibling: traffic cars share
    // the vehicle base, props just the root.
    const PhysicsObject& car = *objects[1];
    EXPECT_TRUE(car.IsA(&RaceCarPhysicsObject::kTypeToken));
    EXPECT_TRUE(car.IsA(&VehiclePhysicsObject::kTypeToken));
    EXPECT_FALSE(car.IsA(&TrafficPhysicsObject::kTypeToken));
    EXPECT_FALSE(car.IsA(&GenericPhysicsObject::kTypeToken));
    EXPECT_TRUE(objects[2]->IsA(&VehiclePhysicsObject::kTypeToken));
    EXPECT_FALSE(objects[0]->IsA(&VehiclePhysicsObject::kTypeToken));
    EXPECT_FALSE(objects[3]->IsA(&SpikeStripPhysicsObject::kTypeToken));
    // The entries the pools gave.
    EXPECT_EQ(objects[0]->entryIndex, 0);
    // Entry numbers run on across the pools. With 10 props, 8 race cars and 10 traffic cars, the
    // first blocks are at 0, 10, 10 + 8 = 18 and 18 + 10 = 28.
    EXPECT_EQ(objects[1]->entryIndex, 10);
    EXPECT_EQ(objects[2]->entryIndex, 18);
    EXPECT_EQ(objects[3]->entryIndex, 28);
    EXPECT_EQ(objects[1]->stepParameters.x, 0.05f) << "the full model's step parameter";
    EXPECT_EQ(objects[2]->stepParameters.x, 0.05f) << "both driving models";
    EXPECT_EQ(objects[0]->stepParameters.x, 1.5f);
    EXPECT_EQ(objects[0]->GetBodyForPart(7), 7);
}

TEST_F(ClassFamilyTest, AFullPoolMakesTheFactoryReturnNullAndTouchesNoOtherBlock)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    VehicleSimWorld& w = module->simWorld;
    ASSERT_NE(HelicopterPhysicsObject::Create(w.GetPoolHandle(3)), nullptr);
    // The blocks around the helicopter's.
    auto* before = static_cast<uint8_t*>(w.GetPoolObject(w.GetPoolHandle(2), 9));
    // Traffic block 9 is the last of its pool and block 0 of pool 4 the first of the next. Neither
    // holds an object yet, so both can be filled with a pattern.
    auto* after = static_cast<uint8_t*>(w.GetPoolObject(w.GetPoolHandle(4), 0));
    std::memset(before, 0x77, w.GetKindBlockSize(2));
    std::memset(after, 0x66, w.GetKindBlockSize(4));
    const int32_t used = w.usedCount;
    EXPECT_EQ(HelicopterPhysicsObject::Create(w.GetPoolHandle(3)), nullptr);
    EXPECT_EQ(w.usedCount, used);
    for (uint32_t i = 0; i < w.GetKindBlockSize(2); ++i)
        ASSERT_EQ(before[i], 0x77) << i;
    for (uint32_t i = 0; i < w.GetKindBlockSize(4); ++i)
        ASSERT_EQ(after[i], 0x66) << i;
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(RaceCarPhysicsObject::Create(w.GetPoolHandle(1)), nullptr);
    EXPECT_EQ(RaceCarPhysicsObject::Create(w.GetPoolHandle(1)), nullptr);
    // Ten creations take up the whole pool, including block 9 with its 0x77 fill, so creation may
    // not rely on what a block held before.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(TrafficPhysicsObject::Create(w.GetPoolHandle(2)), nullptr);
    EXPECT_EQ(TrafficPhysicsObject::Create(w.GetPoolHandle(2)), nullptr);
    EXPECT_EQ(GenericPhysicsObject::Create(VehiclePoolHandle{}), nullptr) << "a handle of no world";
}

TEST_F(ClassFamilyTest, TheVictimIsThePropWithTheSmallestKey)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    const VehiclePoolHandle& props = module->simWorld.GetPoolHandle(VehicleSimWorld::kKindGeneric);
    EXPECT_EQ(GenericPhysicsObject::FindVictim(props), -1) << "no prop";
    // The smallest key, -3, is there twice, in slots 1 and 3, and the largest possible value sits
    // in slot 4.
    const int64_t keys[] = {500, -3, 90, -3, std::numeric_limits<int64_t>::max()};
    std::vector<GenericPhysicsObject*> made;
    for (int64_t key : keys)
    {
        made.push_back(GenericPhysicsObject::Create(props));
        ASSERT_NE(made.back(), nullptr);
        made.back()->key = key;
    }
    EXPECT_EQ(made[0]->key, 500);
    EXPECT_EQ(GenericPhysicsObject::FindVictim(props), 1) << "of equal keys the first slot";
    // With slot 1 released the other -3, in slot 3, wins.
    module->simWorld.ReleaseBlock(made[1]);
    EXPECT_EQ(GenericPhysicsObject::FindVictim(props), 3);
    // After these three releases just slot 4 is left, and its key is not below the maximum, so the
    // answer is the same as for an empty pool.
    module->simWorld.ReleaseBlock(made[3]);
    module->simWorld.ReleaseBlock(made[0]);
    module->simWorld.ReleaseBlock(made[2]);
    EXPECT_EQ(GenericPhysicsObject::FindVictim(props), -1) << "a key of 2^63 - 1 is never chosen";
}

TEST_F(ClassFamilyTest, VehiclesMapWheelPartsToWheelBodiesAndShapes)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    TrafficPhysicsObject* car = TrafficPhysicsObject::Create(module->simWorld.GetPoolHandle(2));
    ASSERT_NE(car, nullptr);
    car->SetModel(WheelModelResource(), 0);
    // A wheel part maps to its place in the model's list plus one: part 6 is third and gives body
    // 3. Body 0 answers for the other parts, the out-of-range 100 included.
    const int32_t parts[] = {3, 5, 6, 9, 0, 4, 100};
    const int32_t bodies[] = {1, 2, 3, 4, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(car->GetBodyForPart(parts[i]), bodies[i]) << parts[i];
    // Part 6 is the third wheel, so its shape is 2 and the 5 does not show in the result. For part
    // 4 the sum is 4 + 1 = 5.
    EXPECT_EQ(car->GetElementIndex(6, 5), 2) << "a wheel's shape";
    EXPECT_EQ(car->GetElementIndex(4, 1), 5) << "other parts after the four wheel shapes";
}

TEST_F(ClassFamilyTest, TheHandlingHeaderResetsItsBlocksInOrder)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    RaceCarPhysicsObject* car = RaceCarPhysicsObject::Create(module->simWorld.GetPoolHandle(1));
    ASSERT_NE(car, nullptr);
    HandlingRecord& h = car->handling;
    EXPECT_FALSE(h.IsBuilt()) << "the creation reset clears the built flag";
    const int marker = 0;
    // Non-zero values go in first, since a block that was zero already would hide a skipped reset.
    h.enabled = 1;
    h.top.brakeTuning = KoMathVPU::Vector4{1, 2, 0, 0};
    h.response.sensitivity = KoMathVPU::Vector4{3, 4, 0, 0};
    h.handbrake.present = 1;
    h.optional.enabled = 1;
    h.optional.record = &marker;
    h.Reset();
    EXPECT_FALSE(h.IsBuilt());
    EXPECT_EQ(h.top.brakeTuning.x, 0.0f);
    EXPECT_EQ(h.response.sensitivity.y, 0.0f);
    EXPECT_EQ(h.handbrake.present, 0);
    EXPECT_EQ(h.optional.enabled, 1) << "the optional block is not one of the header's resets";
    EXPECT_EQ(h.optional.record, &marker);

    // Until the set-up brings the handling data, the component reset does nothing.
    car->control.state = 2;
    // The header is not built at this point, so the state 2 has to survive and the reset counter
    // has to stay at 0.
    car->ResetComponents(0);
    EXPECT_EQ(car->control.state, 2u);
    EXPECT_EQ(car->componentResets, 0u);
    h.enabled = 1;
    car->ResetComponents(0);
    EXPECT_EQ(car->control.state, 0u);
    EXPECT_EQ(car->componentResets, 1u);
    EXPECT_EQ(car->powertrain.state, EPowertrainState::Off) << "argument 0: the engine stays off";
    // Starting from InGear makes sure that Idle comes from the reset and not from an earlier
    // state.
    car->powertrain.state = EPowertrainState::InGear;
    car->ResetComponents(1);
    EXPECT_EQ(car->powertrain.state, EPowertrainState::Idle) << "argument 1: the engine idles";
    EXPECT_EQ(car->componentResets, 2u);
}

TEST_F(ClassFamilyTest, TheRaceCarConstructorZeroesElevenWordPairsOfEachTyre)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    const VehiclePoolHandle& pool = module->simWorld.GetPoolHandle(1);
    // The pattern lies under the car that Create builds next in block 0. Words the constructor
    // does not write keep 0xAB in their four bytes.
    std::memset(module->simWorld.GetPoolObject(pool, 0), 0xAB, module->simWorld.GetKindBlockSize(1));
    RaceCarPhysicsObject* car = RaceCarPhysicsObject::Create(pool);
    ASSERT_NE(car, nullptr);
    // First word of each zeroed pair. The step is 12 words up to 96, then 13 to 109 and 12 again
    // to 121, so word 108 lies in a gap.
    const uint32_t zeroed[] = {0, 12, 24, 36, 48, 60, 72, 84, 96, 109, 121};
    for (const TyreState& tyre : car->tyres)
    {
        uint32_t words[sizeof(TyreState) / 4];
        std::memcpy(words, &tyre, sizeof words);
        for (uint32_t w : zeroed)
        {
            EXPECT_EQ(words[w], 0u) << w;
            EXPECT_EQ(words[w + 1], 0u) << w;
        }
        // Word 2 follows the first pair and word 108 comes just before the tenth. Both must still
        // hold the fill, so clearing the whole tyre would fail here.
        EXPECT_EQ(words[2], 0xABABABABu);
        EXPECT_EQ(words[108], 0xABABABABu);
    }
    for (uint8_t b : car->zeroBlock)
        EXPECT_EQ(b, 0);
}

TEST_F(ClassFamilyTest, TheVehicleSlotsAnswerPerModel)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    RaceCarPhysicsObject* car = RaceCarPhysicsObject::Create(module->simWorld.GetPoolHandle(1));
    TrafficPhysicsObject* traffic = TrafficPhysicsObject::Create(module->simWorld.GetPoolHandle(2));
    ASSERT_NE(car, nullptr);
    ASSERT_NE(traffic, nullptr);
    VehiclePhysicsObject* vehicles[2] = {car, traffic};
    // State 3 tells the two questions apart: the control is active but not engaged. State 4 counts
    // as neither.
    const bool engaged[5] = {false, true, true, false, false};
    const bool active[5] = {false, true, true, true, false};
    for (uint32_t state = 0; state < 5; ++state)
    {
        car->control.state = state;
        EXPECT_EQ(vehicles[0]->IsControlEngaged(), engaged[state]) << state;
        EXPECT_EQ(vehicles[0]->IsControlActive(), active[state]) << state;
    }
    // Any active state of the simple handbrake turn.
    for (uint32_t state : {0u, 1u, 2u})
    {
        traffic->control.state = state;
        EXPECT_EQ(vehicles[1]->IsControlEngaged(), state > 0);
        EXPECT_EQ(vehicles[1]->IsControlActive(), state > 0);
    }
    car->control.rotation.totalRotation = 90.0f;
    car->drift.driftAngle = 8.0f;
    KoMathVPU::Vector4 out{};
    vehicles[0]->GetControlVector(&out);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f) << "the turn-side factor at a quarter turn";
    vehicles[0]->GetExtraVector(&out);
    EXPECT_EQ(out.w, 8.0f);
    vehicles[1]->GetExtraVector(&out);
    EXPECT_EQ(out.w, 0.0f);
    EXPECT_FALSE(vehicles[1]->GetTrafficFlag());
    traffic->trafficFlag = 1;
    EXPECT_TRUE(vehicles[1]->GetTrafficFlag());
    EXPECT_FALSE(vehicles[0]->GetTrafficFlag());
    EXPECT_FALSE(vehicles[0]->IsMotionOverrideActive());
    car->drift.driftActive = 1;
    EXPECT_TRUE(vehicles[0]->IsMotionOverrideActive());
    EXPECT_FALSE(vehicles[1]->IsMotionOverrideActive());
    // The camera or audio object, and the internal camera only for the player's car.
    static int s_camera = 0;
    raceCars->links.cameraAudioSet = []() -> const void* { return &s_camera; };
    static bool s_interior = false;
    raceCars->links.cameraInterior = [] { return s_interior; };
    // The view is internal here but the car is not yet the player's, so the link must be ignored
    // and the fixed audio object returned.
    s_interior = true;
    EXPECT_EQ(vehicles[0]->GetCameraOrAudioObject(), GetVehicleAudioObject(true));
    EXPECT_FALSE(vehicles[0]->IsInternalCameraActive());
    car->isPlayerVehicle = 1;
    EXPECT_EQ(vehicles[0]->GetCameraOrAudioObject(), &s_camera);
    EXPECT_TRUE(vehicles[0]->IsInternalCameraActive());
    // The race cars' camera link decides: an outside view is not internal.
    s_interior = false;
    EXPECT_FALSE(vehicles[0]->IsInternalCameraActive());
    raceCars->links.cameraInterior = nullptr;
    raceCars->links.cameraAudioSet = nullptr;
    EXPECT_EQ(vehicles[0]->GetCameraOrAudioObject(), GetVehicleAudioObject(true)) << "no camera: the fixed one";
    // Set back to true, so that the false answer can come just from the missing link.
    s_interior = true;
    EXPECT_FALSE(vehicles[0]->IsInternalCameraActive()) << "no camera link: outside";
    EXPECT_EQ(vehicles[1]->GetCameraOrAudioObject(), GetVehicleAudioObject(false));
    EXPECT_NE(GetVehicleAudioObject(true), GetVehicleAudioObject(false));
}

TEST_F(ClassFamilyTest, AGenericPropDampsItsActiveMainBody)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    GenericPhysicsObject* prop = GenericPhysicsObject::Create(module->simWorld.GetPoolHandle(0));
    ASSERT_NE(prop, nullptr);
    RigidBody body;
    body.Reset();
    prop->AddBody(&body);
    prop->mainBodyIndex = 0;
    body.SetLinearVelocity(KoMathVPU::Vector4{10, 0, 0, 0});
    body.SetAngularVelocity(KoMathVPU::Vector4{0, 10, 0, 0});
    const float dt = 1.0f / 60.0f;
    // One step of 1/60 s takes 5 percent off the linear speed, 10 to 9.5, and 2 percent off the
    // angular speed, 10 to 9.8.
    prop->Update(KoMathVPU::Vector4{dt, dt, dt, dt}, 0, nullptr);
    EXPECT_NEAR(body.linearVelocity.x, 9.5f, 1e-4f);
    EXPECT_NEAR(body.angularVelocity.y, 9.8f, 1e-4f);
    body.SetInactive(true);
    // Damped a second time, the speed would be 9.5 * 0.95 = 9.025.
    prop->Update(KoMathVPU::Vector4{dt, dt, dt, dt}, 0, nullptr);
    EXPECT_NEAR(body.linearVelocity.x, 9.5f, 1e-4f) << "an inactive body is left alone";
}
TEST_F(ClassFamilyTest, AGenericPropIsSetUpAsleepWithHeavierGravityAndInertia)
{
    ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    GenericPhysicsObject* prop = GenericPhysicsObject::Create(module->simWorld.GetPoolHandle(0));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->stepParameters.y, 1.0f);
    EXPECT_EQ(prop->stepParameters.x, 1.5f);
    RigidBody body;
    body.Reset();
    // SetUp multiplies this w lane by four: 4 * -9.81 = -39.24.
    body.linearImpulse.w = -9.81f;
    // SetUp halves the inverse inertia, 2 to 1 and 8 to 4, which doubles the inertia itself.
    body.SetLocalInverseInertiaAndUpdate(KoMathVPU::Vector4{2.0f, 4.0f, 8.0f, 0.0f});
    body.SetLinearVelocity(KoMathVPU::Vector4{1, 0, 0, 0});
    prop->AddBody(&body);
    prop->mainBodyIndex = 0;
    prop->SetUp(nullptr, 0, KoMathVPU::Matrix44{}, 0x89ABCDEFu, 7u);
    EXPECT_NEAR(body.linearImpulse.w, -39.24f, 1e-4f);
    EXPECT_EQ(body.localInverseInertia.x, 1.0f);
    EXPECT_EQ(body.localInverseInertia.z, 4.0f);
    EXPECT_TRUE(body.IsInactive());
    EXPECT_EQ(body.linearVelocity.x, 0.0f);
    // The last argument is the high word of the key and the one before it the low word. 0x89ABCDEF
    // has its top bit set, so widening it as a signed number would overwrite the 7 with ones.
    EXPECT_EQ(prop->key, int64_t(0x789ABCDEFll));
}
} // namespace
