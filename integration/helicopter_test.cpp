// The cop's helicopter in the running game. With the weapons bundle the data tool writes, the
// weapons manager loads the helicopter's definition, levels and stage models; in the pursuit event
// the local cop's helicopter, asked for through the weapons manager, is made, its body comes into
// the vehicle world as a helicopter built from its stage model's physics description, wakes and
// stays awake while it flies, and its rotor's dust is laid on the road graph below it.
#include "integration/pursuit_event_support.h"

#include "effects/quon_context.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "physics/rigid_body.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/world_start_data.h"
#include "vehicle/models/helicopter_physics_object.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace helicopter_test
{
using namespace event_test_support;

// Frames both cars are in the vehicle world before the helicopter is asked for, and how long the
// test watches it fly once its body has woken.
constexpr uint32_t kRequestAfter = 30;
constexpr uint32_t kWatchFrames = 120;

struct FlightFrame
{
    bool live = false;
    uint32_t bodyId = 0;
    int32_t vehicleId = -1;
    bool inVehicleWorld = false;
    bool isHelicopter = false;
    bool awake = false;
    uint16_t weaponId = 0;
    float mass = 0.0f;
    KoMathVPU::Vector4 inverseInertia{};
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 weaponPosition{};
    // The pilot's four controls this frame and what the body took of them.
    float pilot[4] = {};
    float bodyControls[4] = {};
    bool dust = false;
    bool ground = false;
    KoMathVPU::Vector4 dustAt{};
    // What the effects' look-up for aimed emitters (a searchlight's beam) finds under the body's
    // id, beside the world entity's own transform; and whether an id past the world's entities
    // finds nothing.
    bool bodyEntity = false;
    const KoMathVPU::Matrix44* aimedFound = nullptr;
    const KoMathVPU::Matrix44* entityTransform = nullptr;
    KoMathVPU::Vector4 aimedAt{};
    KoMathVPU::Vector4 entityAt{};
    bool pastRefused = false;
};

struct FlightRun
{
    enum Phase
    {
        Loading,
        Starting,
        Pursuing,
    };
    Phase phase = Loading;
    uint32_t frames = 0;
    uint32_t frameLimit = 2400;
    uint32_t eventFrames = 0;
    uint32_t placedAt = 0;
    bool requested = false;
    // One past the index in `seen` of the frame the helicopter was asked for, and of the first
    // frame its body was in the vehicle world.
    uint32_t requestedAt = 0;
    uint32_t wokeAt = 0;
    int32_t racer = -1;
    int32_t cop = -1;
    bool modelsLoaded = false;
    KoMathVPU::Vector4 requestAt{};
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    std::vector<FlightFrame> seen;
    std::vector<std::string> faults;
};

const HelicopterWeapon* CopHelicopter(GameApplication& app)
{
    const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
    const Weapon* w = weapons != nullptr ? weapons->FindWeaponOfType(WeaponType::Helicopter) : nullptr;
    return static_cast<const HelicopterWeapon*>(w);
}

void Observe(GameApplication& app, FlightRun& run)
{
    FlightFrame f;
    if (const HelicopterWeapon* h = CopHelicopter(app))
    {
        f.live = true;
        f.bodyId = h->BodyId;
        f.vehicleId = h->GetVehicleId();
        f.weaponPosition = h->Transform.rows[3];
        for (int i = 0; i < 4; ++i)
            f.pilot[i] = h->BodyLink.Controls[i];
        const QuonContext& quon = app.renderInterface.quon;
        if (f.vehicleId >= 0 && app.world.IsWorldEntityId(uint32_t(f.vehicleId)) && quon.entityMatrix != nullptr)
        {
            const WorldEntity* entity = app.world.GetEntityRecord(uint32_t(f.vehicleId));
            f.bodyEntity = entity != nullptr && entity->inScene != 0;
            f.entityTransform = entity != nullptr ? &entity->GetTransform() : nullptr;
            if (f.entityTransform != nullptr)
                f.entityAt = f.entityTransform->rows[3];
            f.aimedFound = quon.entityMatrix(quon.entityContext, uint32_t(f.vehicleId));
            if (f.aimedFound != nullptr)
                f.aimedAt = f.aimedFound->rows[3];
            const EntityIdBlock* block = app.world.pools.GetWorldBlock();
            f.pastRefused = block != nullptr && quon.entityMatrix(quon.entityContext, block->firstId + block->count) == nullptr;
        }
        const VehicleSimWorld& sim = app.vehicleWorld.simWorld;
        if (f.vehicleId >= 0 && sim.HasEntryId(uint16_t(f.vehicleId)))
        {
            f.inVehicleWorld = true;
            const auto* o = static_cast<const PhysicsObject*>(sim.GetObjectById(uint16_t(f.vehicleId)));
            f.isHelicopter = o != nullptr && o->IsA(&HelicopterPhysicsObject::kTypeToken);
            if (f.isHelicopter)
            {
                const auto* heli = static_cast<const HelicopterPhysicsObject*>(o);
                f.weaponId = heli->weaponId;
                f.bodyControls[0] = heli->rightControl;
                f.bodyControls[1] = heli->headingControl;
                f.bodyControls[2] = heli->axialControl;
                f.bodyControls[3] = heli->yawControl;
                // The late update made or moved the dust emitter; the ground it lies on is the one
                // the installed road graph gives.
                f.dust = heli->effectHandle != kEffectHandleNone;
                f.ground = heli->FindGround(f.dustAt);
                if (const RigidBody* body = heli->GetMainBody())
                {
                    f.awake = !body->IsInactive();
                    f.mass = body->GetMass().x;
                    f.inverseInertia = body->localInverseInertia;
                    f.position = body->position;
                }
            }
        }
    }
    if (run.wokeAt == 0 && f.inVehicleWorld)
        run.wokeAt = uint32_t(run.seen.size()) + 1;
    run.seen.push_back(f);
}

void Pursue(GameApplication& app, FlightRun& run)
{
    if (run.racer < 0)
        for (int32_t c = 0; c < 8; ++c)
            if (const Competitor* ai = app.gameLogic.competitors.GetActive(c); ai != nullptr && ai->type == kCompetitorAI)
                run.racer = c;
    const Competitor* racer = app.gameLogic.competitors.GetActive(run.racer);
    const Competitor* cop = app.gameLogic.competitors.GetActive(run.cop);
    bool bothPhysical = racer != nullptr && cop != nullptr;
    for (const Competitor* c : {racer, cop})
    {
        const RaceCarRecord* car = c != nullptr && c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr;
        bothPhysical = bothPhysical && car != nullptr && car->vehicleWorldSlot >= 0;
    }
    if (run.placedAt == 0 && bothPhysical)
        run.placedAt = run.eventFrames;
    WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
    run.modelsLoaded = weapons != nullptr && !weapons->models[0].IsNull();
    if (run.requested || run.placedAt == 0 || run.eventFrames < run.placedAt + kRequestAfter || !run.modelsLoaded)
        return;
    // Behind the racer along its way, facing it, as a cop's helicopter call places it.
    const RaceCarRecord* car = app.raceCar.GetCarRecord(racer->car);
    const KoMathVPU::Vector4 at = car->worldMatrix.rows[3];
    const KoMathVPU::Vector4 forward = car->worldMatrix.rows[2];
    WeaponRequest request;
    request.Set(WeaponType::Helicopter, uint32_t(run.cop),
                uint32_t(weapons->GetWeaponLevel(run.cop, WeaponType::Helicopter)));
    request.position = {at.x - 50.0f * forward.x, at.y, at.z - 50.0f * forward.z, 0.0f};
    request.direction = {forward.x, 0.0f, forward.z, 0.0f};
    weapons->RequestWeapon(request);
    run.requested = true;
    run.requestedAt = uint32_t(run.seen.size()) + 1;
    run.requestAt = request.position;
}

void WatchFlight(GameApplication& app, void* context)
{
    FlightRun& run = *static_cast<FlightRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    switch (run.phase)
    {
    case FlightRun::Loading:
        if (GameLogicReady(app) && districtLoaded)
            run.phase = FlightRun::Starting;
        break;
    case FlightRun::Starting:
        GlobalLoadAllFlag = 1;
        if (!BindDrivingKeys(app))
            run.faults.push_back("the keyboard bindings do not fit");
        run.cop = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
        if (run.cop < 0)
            run.faults.push_back("game logic took no competitors");
        MakeLocalPlayer(app, run.cop);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = FlightRun::Pursuing;
        break;
    case FlightRun::Pursuing:
        if (run.eventFrames == 0 && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(WorldData::kPursuitChallenge), 0, 1);
            app.gameLogic.cameraCommands.SetViewMode(0);
            run.eventFrames = 1;
        }
        if (run.eventFrames == 0)
            break;
        ++run.eventFrames;
        Pursue(app, run);
        Observe(app, run);
        break;
    }
    const bool done = run.wokeAt != 0 && run.seen.size() > run.wokeAt + kWatchFrames;
    if (done || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class HelicopterFlight : public EventTest<FlightRun, WatchFlight>
{
protected:
    HelicopterFlight() : EventTest("dovgame-helicopter") {}
    void SetUp() override
    {
        EventTest::SetUp();
        std::string error;
        const std::string folder = std::filesystem::current_path().string();
        ASSERT_TRUE(WorldData::WriteWeaponData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteAudioData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteWorldStartData(folder, &error)) << error;
        // The road graph the rotor finds the ground in comes with the traffic data.
        ASSERT_TRUE(WorldData::WriteTrafficData(folder, &error)) << error;
    }
};

TEST_F(HelicopterFlight, TheCopsHelicopterWakesInTheVehicleWorldAndLaysItsDustOnTheRoadBelow)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const std::vector<FlightFrame>& f = run.seen;
    ASSERT_NE(run.placedAt, 0u) << "the cars were never placed in " << run.frames << " frames";
    ASSERT_TRUE(run.modelsLoaded) << "the helicopter's stage models never loaded";
    ASSERT_TRUE(run.requested) << "the helicopter was never asked for";
    const uint32_t requested = run.requestedAt - 1;
    uint32_t live = requested;
    while (live < f.size() && !f[live].live)
        ++live;
    ASSERT_LT(live, f.size()) << "the weapons manager never made the helicopter";
    EXPECT_LE(live, requested + 2) << "made in the manager's next update";
    ASSERT_NE(run.wokeAt, 0u) << "the helicopter's body never reached the vehicle world";
    const uint32_t woke = run.wokeAt - 1;
    const FlightFrame& first = f[woke];
    EXPECT_TRUE(first.isHelicopter) << "the vehicle world holds it as a helicopter";
    EXPECT_NE(first.bodyId, 0u) << "spawned under its own id";
    EXPECT_EQ(first.weaponId, uint16_t(first.vehicleId)) << "it answers to the record of its vehicle id";
    // Its body is the stage model's: 2500 kg, with the helicopter's own inertia.
    EXPECT_FLOAT_EQ(first.mass, 2500.0f);
    EXPECT_FLOAT_EQ(first.inverseInertia.x, 1e-05f);
    EXPECT_FLOAT_EQ(first.inverseInertia.y, 3e-05f);
    EXPECT_FLOAT_EQ(first.inverseInertia.z, 0.00015f);
    // Made above the road behind the racer: 40 m up, where the weapon placed it.
    EXPECT_NEAR(first.position.x, first.weaponPosition.x, 1.0f);
    EXPECT_NEAR(first.position.z, first.weaponPosition.z, 1.0f);
    EXPECT_GT(first.position.y, run.requestAt.y + 30.0f);
    // Awake every frame it is in the vehicle world, and it flies: the body moves.
    for (uint32_t i = woke; i < f.size(); ++i)
    {
        EXPECT_TRUE(f[i].inVehicleWorld) << "frame " << i;
        EXPECT_TRUE(f[i].awake) << "frame " << i;
    }
    const KoMathVPU::Vector4 last = f.back().position;
    const float dx = last.x - first.position.x, dz = last.z - first.position.z;
    EXPECT_GT(dx * dx + dz * dz, 1.0f) << "the body never moved";
    // The rotor's dust: from its first late update on, an emitter is made on the road right under
    // it (the test world has no dust effect, so the render side retires it again each frame).
    uint32_t dust = woke;
    while (dust < f.size() && !f[dust].dust)
        ++dust;
    ASSERT_LT(dust, f.size()) << "the rotor raised no dust";
    EXPECT_LE(dust, woke + 2);
    for (uint32_t i = dust; i < f.size(); ++i)
        EXPECT_TRUE(f[i].dust && f[i].ground) << "frame " << i;
    EXPECT_EQ(f[dust].dustAt.x, f[dust].position.x);
    EXPECT_EQ(f[dust].dustAt.z, f[dust].position.z);
    EXPECT_LT(f[dust].dustAt.y, f[dust].position.y - 30.0f);
    EXPECT_NEAR(f[dust].dustAt.y, run.requestAt.y, 5.0f) << "at the road's height";

    // The pilot flies the body: the controls game logic works out each frame reach the helicopter
    // in the vehicle world.
    bool piloted = false, flown = false;
    for (size_t i = woke; i < f.size(); ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            piloted = piloted || std::fabs(f[i].pilot[c]) > 0.01f;
            flown = flown || std::fabs(f[i].bodyControls[c]) > 0.01f;
        }
    }
    EXPECT_TRUE(piloted) << "the pilot never moved a control";
    EXPECT_TRUE(flown) << "no control reached the body";
    // The turn arrives as the body's yaw, as the pilot set it this frame or the one before.
    bool turned = false;
    for (size_t i = woke + 1; i < f.size(); ++i)
        turned = turned || (std::fabs(f[i].bodyControls[3]) > 0.01f &&
                            (f[i].bodyControls[3] == f[i].pilot[1] || f[i].bodyControls[3] == f[i - 1].pilot[1]));
    EXPECT_TRUE(turned) << "the body never took the pilot's turn";

    // An aimed emitter that follows the body (its searchlight's beam) finds the body's world
    // entity by that id, and with it the entity's own transform, every frame it is there.
    uint32_t aimed = 0;
    for (size_t i = woke; i < f.size(); ++i)
    {
        if (!f[i].bodyEntity)
            continue;
        ++aimed;
        EXPECT_EQ(f[i].aimedFound, f[i].entityTransform) << "frame " << i;
        EXPECT_EQ(f[i].aimedAt.x, f[i].entityAt.x) << "frame " << i;
        EXPECT_EQ(f[i].aimedAt.y, f[i].entityAt.y) << "frame " << i;
        EXPECT_EQ(f[i].aimedAt.z, f[i].entityAt.z) << "frame " << i;
        EXPECT_TRUE(f[i].pastRefused) << "frame " << i;
    }
    EXPECT_GT(aimed, 0u) << "the body never stood in the world's scene";
}
} // namespace helicopter_test
