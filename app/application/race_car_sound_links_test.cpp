#include "app/application/race_car_sound_links.h"

#include "app/application/race_car_links.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_collision_sound.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_test_support.h"

namespace race_car_sound_links_test
{
using KoMathVPU::Vector4;

// A vehicle world with race car 2 in it and a chassis body the test places.
class RaceCarSoundLinksTest : public VehicleWorldTest
{
protected:
    static constexpr int32_t kCar = 2;

    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), nullptr);
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), nullptr);
        VehicleWorldTest::SetUp();
        GetEntityTable().Reset();
        raceCars->Construct();
        InstallRaceCarLinks(raceCars->links, nullptr);
        PrepareUntilRunning();
        MakeCarReady(kCar, raceCars->baseEntityId + kCar, 9);
        raceCars->cars[kCar].vehicleWorldSlot = kCar;
        VehicleWorldUpdate();
        vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(kCar));
        if (vehicle != nullptr && vehicle->chassisBody == nullptr)
        {
            chassis.axisX = {1.0f, 0.0f, 0.0f, 0.0f};
            chassis.axisY = {0.0f, 1.0f, 0.0f, 0.0f};
            chassis.axisZ = {0.0f, 0.0f, 1.0f, 0.0f};
            chassis.position = {0.0f, 0.5f, 0.0f, 1.0f};
            vehicle->chassisBody = &chassis;
        }
    }
    void TearDown() override
    {
        VehicleWorldTest::TearDown();
        GetEntityTable().Reset();
    }

    RaceCarPhysicsObject* vehicle = nullptr;
    alignas(16) RigidBody chassis;
};

TEST_F(RaceCarSoundLinksTest, TheInputsComeFromTheCarsVehicle)
{
    ASSERT_NE(vehicle, nullptr);
    InstallCarSoundSource();
    ASSERT_EQ(GetCarSoundSource().getInputs, &FillCarSoundInputs);
    vehicle->chassisBody->linearVelocity = Vector4{1.0f, -2.0f, 3.0f, 9.0f};
    vehicle->wheels[0].touching = 1;
    vehicle->wheels[2].touching = 1;
    vehicle->wheels[2].contactSurface = 0x0305;
    vehicle->impactDisabled[1] = 1;
    vehicle->isAirborne = 1;
    vehicle->gearbox.gear = 4;

    CarSoundInputs in;
    ASSERT_TRUE(FillCarSoundInputs(kCar, in));
    EXPECT_EQ(in.wheelsOnGround, 0x5);
    EXPECT_EQ(in.wheelSurfaces[2], 0x0305u);
    EXPECT_EQ(in.status[1], 1);
    EXPECT_TRUE(in.IsNotDrivable());
    EXPECT_EQ(in.airborne, 1);
    EXPECT_EQ(in.gear, 4);
    EXPECT_EQ(in.bodyVelocity.y, -2.0f);
    EXPECT_EQ(in.bodyVelocity.w, 0.0f);
    EXPECT_EQ(in.bodyAxes[2].z, 1.0f);
    EXPECT_EQ(in.entityId, raceCars->baseEntityId + kCar);
    EXPECT_EQ(in.hasWorldHit, 0);
    EXPECT_EQ(in.raceCarContactCount, 0u);

    EXPECT_FALSE(FillCarSoundInputs(3, in)) << "a slot without a vehicle";
    EXPECT_FALSE(FillCarSoundInputs(-1, in));
    EXPECT_FALSE(FillCarSoundInputs(8, in));
    // No world module: no surface sounds.
    EXPECT_EQ(FindCarSurfaceSounds(3), nullptr);
    GetCarSoundSource() = CarSoundSource{};
}
// A world hit is reported from the car's world contact only while the car is in the world set.
TEST_F(RaceCarSoundLinksTest, AWorldHitComesFromTheCarsWorldContactWhileItsBitIsSet)
{
    ASSERT_NE(vehicle, nullptr);
    CollisionAnalyzer& analyzer = module->collisionAnalyzer;
    WorldContactRecord contacts[8] = {};
    contacts[kCar].point = Vector4{4.0f, -1.5f, 2.25f, 0.0f};
    contacts[kCar].normal = Vector4{0.0f, 0.6f, 0.8f, 0.375f};
    contacts[kCar].surface = 0x0A00u;
    analyzer.carWorldContacts = contacts;
    CarSoundInputs in;
    analyzer.carWorldMask = ~(1ull << kCar);
    ASSERT_TRUE(FillCarSoundInputs(kCar, in));
    EXPECT_EQ(in.hasWorldHit, 0) << "every bit but the car's";
    analyzer.carWorldMask = 1ull << kCar;
    ASSERT_TRUE(FillCarSoundInputs(kCar, in));
    EXPECT_EQ(in.hasWorldHit, 1);
    // The contact's point, made a point (w 1) for the sounds placed there.
    EXPECT_EQ(in.worldHitPoint.x, 4.0f);
    EXPECT_EQ(in.worldHitPoint.y, -1.5f);
    EXPECT_EQ(in.worldHitPoint.z, 2.25f);
    EXPECT_EQ(in.worldHitPoint.w, 1.0f);
    EXPECT_EQ(in.worldHitNormal.x, 0.0f);
    EXPECT_EQ(in.worldHitNormal.y, 0.6f);
    EXPECT_EQ(in.worldHitNormal.z, 0.8f);
    EXPECT_EQ(in.worldHitNormal.w, 0.0f);
    EXPECT_EQ(in.worldHitStrength, 0.375f);
    EXPECT_EQ(in.worldHitSurface, 0x0A00u);
    analyzer.carWorldMask = 0;
    analyzer.carWorldContacts = nullptr;
}

// The impact sounds hear from game logic whether an opponent of the local competitor's pursuit is
// near and about to be wrecked: damage from 0.91 or the critical-damage flag, nearer than 20.
TEST_F(RaceCarSoundLinksTest, AnOpponentAboutToBeWreckedComesFromTheLocalPursuit)
{
    ASSERT_NE(vehicle, nullptr);
    auto logic = std::make_unique<GameLogicModule>();
    GameLogicModuleState state(logic.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, &state);
    CompetitorsManager& competitors = logic->competitors;
    ASSERT_EQ(competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false), 0);
    ASSERT_EQ(competitors.AddCompetitor(kCompetitorAI, -1, 0, false), 1);
    ASSERT_EQ(competitors.AddCompetitor(kCompetitorAI, -1, 0, true), 2);
    competitors.records[2].car = kCar;
    RaceCarRecord& cop = raceCars->cars[kCar];
    auto at = [&](int32_t c, float d) { logic->drivingFacts.distances[c] = Vector4{d, d, d, d}; };
    at(1, 3.0f); // the AI racer is near but in no pursuit
    at(2, 19.5f);
    struct Case
    {
        bool pursuit;
        float damage;
        uint8_t warning;
        float distance;
        uint8_t heard;
    } cases[] = {
        {false, 0.95f, 0, 19.5f, 0}, {true, 0.95f, 0, 19.5f, 1}, {true, 0.9099f, 0, 19.5f, 0},
        {true, 0.91f, 0, 19.5f, 1},  {true, 0.2f, 1, 19.5f, 1},  {true, 0.95f, 0, 20.0f, 0},
    };
    CarSoundInputs in;
    for (const Case& c : cases)
    {
        if (c.pursuit && logic->modes.pursuitManager->GetLocalRecord() == nullptr)
        {
            ASSERT_TRUE(logic->modes.pursuitManager->StartPursuitPair(2, 0, 50.0f, false));
        }
        cop.damageLevel.x = c.damage;
        cop.wreckWarning = c.warning;
        at(2, c.distance);
        ASSERT_TRUE(FillCarSoundInputs(kCar, in));
        EXPECT_EQ(in.nearbyOpponentAboutToBeWrecked, c.heard)
            << c.pursuit << " " << c.damage << " " << int(c.warning) << " " << c.distance;
    }
    // An opponent without a car counts as none.
    competitors.records[2].car = -1;
    at(2, 1.0f);
    ASSERT_TRUE(FillCarSoundInputs(kCar, in));
    EXPECT_EQ(in.nearbyOpponentAboutToBeWrecked, 0);
    GetModuleDirectory().SetHandleSlot(HandleSlot::GameLogic, nullptr);
}
} // namespace race_car_sound_links_test
