// The cop's helicopter in the running game. With the weapons bundle the data tool writes, the
// weapons manager loads the helicopter's definition, levels and stage models; in the pursuit event
// the local cop's helicopter, asked for through the weapons manager, is made, its body comes into
// the vehicle world as a helicopter built from its stage model's physics description, wakes and
// stays awake while it flies, and its rotor's dust is laid on the road graph below it.
#include "integration/pursuit_event_support.h"

#include "effects/effect_emitter_table.h"
#include "effects/quon_context.h"
#include "gamelogic/module_commands.h"
#include "graphics/graphics_module.h"
#include "platform/software_graphics.h"
#include "racecar/vehicle_controller_services.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/helicopter_data.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/race_sound_data.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/helicopter_sound_record.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/weapon_event_handler.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "physics/rigid_body.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/weapon_mesh_data.h"
#include "render/resources/render_records.h"
#include "tools/world_data/world_start_data.h"
#include "vehicle/models/helicopter_physics_object.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace helicopter_test
{
using namespace event_test_support;

// Frames both cars are in the vehicle world before the helicopter is asked for, and how long the
// test watches it fly once its body has woken.
constexpr uint32_t kRequestAfter = 30;
constexpr uint32_t kWatchFrames = 120;
// Frames the helicopter the cop calls is watched for once its body has woken.
constexpr uint32_t kRoadWatchFrames = 600;
// How far its track may turn from its nose once under way (radians, 20 degrees).
constexpr float kNoseLeads = 0.35f;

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
    // The body's speed, and how far it is across the ground from the middle of the road graph's
    // nearest segment (negative: no graph).
    float speed = 0.0f;
    float offRoad = -1.0f;
    // How far it is across the ground from the line of its own road path's first piece, the way
    // its pilot steers (negative: fewer than two points).
    float offPath = -1.0f;
    // The body's velocity and its nose (forward axis).
    KoMathVPU::Vector4 velocity{};
    KoMathVPU::Vector4 forward{};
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
    // The model the body's world entity is drawn with (its renderables, levels of detail and the
    // first level's distance, read while it is loaded), how far and its radius.
    bool drawn = false;
    uint32_t renderables = 0, levels = 0;
    float levelDistance = 0.0f;
    float drawDistance = 0.0f;
    float radius = 0.0f;
    // Whether the weapons manager holds the helicopter's sound bank, whether the helicopter's
    // sounds were started, and how many of its voices the helicopter voice pool plays.
    bool soundBank = false;
    bool soundStarted = false;
    uint32_t voicesPlaying = 0;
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
    // How long the run goes on once the body has woken, and how far ahead of the racer along its
    // way the helicopter is asked for (behind it when negative).
    uint32_t watchFrames = kWatchFrames;
    float requestAhead = -50.0f;
    // Asked for facing across the racer's way (to its right) instead of along it, so that its pilot
    // has to turn it onto the road: the road behind the racer runs straight.
    bool facingAcross = false;
    // Called as the pursuit calls it when the cop fires it (the cop's weapon events place it on the
    // road behind the cop's car) instead of at `requestAhead`; the cop's car where it called.
    bool calledByTheCop = false;
    KoMathVPU::Vector4 copAt{};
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

// The flat distance from the point to the nearest segment of the AI module's road graph; -1
// without a graph.
float OffRoad(const GameApplication& app, const KoMathVPU::Vector4& p)
{
    const AIData* data = app.ai.GetAIData();
    if (data == nullptr)
        return -1.0f;
    uint16_t a = 0xFFFF, b = 0xFFFF;
    data->FindNearestNode(&a, p.x, p.y, p.z, nullptr, false, false, &b);
    const AIRoadNode* na = data->Node(a);
    const AIRoadNode* nb = b != a ? data->Node(b) : nullptr;
    if (na == nullptr)
        return -1.0f;
    if (nb == nullptr)
        return std::hypot(p.x - na->x, p.z - na->z);
    const float dx = nb->x - na->x, dz = nb->z - na->z;
    const float length2 = dx * dx + dz * dz;
    const float t =
        length2 > 0.0f ? std::clamp(((p.x - na->x) * dx + (p.z - na->z) * dz) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (na->x + dx * t), p.z - (na->z + dz * t));
}

// Across the ground from the line through the path's first two points; -1 with fewer.
float OffPath(const AIPath& path, const KoMathVPU::Vector4& p)
{
    if (path.count < 2)
        return -1.0f;
    const AIPathPoint& a = path.points[0];
    const AIPathPoint& b = path.points[1];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length = std::hypot(dx, dz);
    if (!(length > 0.0f))
        return std::hypot(p.x - a.x, p.z - a.z);
    return std::fabs((p.x - a.x) * dz - (p.z - a.z) * dx) / length;
}

void Observe(GameApplication& app, FlightRun& run)
{
    FlightFrame f;
    if (const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager)
    {
        HelicopterSoundBankRecords records;
        f.soundBank = ReadHelicopterSoundBank(weapons->helicopterSoundBank, records);
    }
    if (const HelicopterWeapon* h = CopHelicopter(app))
    {
        f.live = true;
        f.soundStarted = h->Sound.IsStarted();
        if (const VoicePool* pool = app.gameLogicHandle.GetHelicopterVoicePool())
            for (uint32_t voice : h->Sound.voices)
                f.voicesPlaying += voice != 0 && pool->IsVoicePlaying(voice) ? 1 : 0;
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
            if (entity != nullptr)
            {
                if (const Model* m = entity->model)
                {
                    f.drawn = true;
                    f.renderables = m->renderableCount;
                    f.levels = m->lodCount;
                    if (m->lodDistances != 0)
                        std::memcpy(&f.levelDistance, reinterpret_cast<const void*>(uintptr_t(m->lodDistances)),
                                    sizeof f.levelDistance);
                }
                f.drawDistance = entity->maxDrawDistance;
                f.radius = entity->radius;
            }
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
                    const KoMathVPU::Vector4 v = body->linearVelocity;
                    f.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                    f.velocity = v;
                    f.forward = body->axisZ;
                    f.offRoad = OffRoad(app, f.position);
                    f.offPath = OffPath(h->Path, f.position);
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
    if (run.calledByTheCop)
    {
        PursuitManager* pursuit = app.gameLogic.modes.pursuitManager;
        WeaponEventHandler* handler = pursuit != nullptr ? pursuit->weaponHandlers[run.cop] : nullptr;
        const RaceCarRecord* copCar = app.raceCar.GetCarRecord(cop->car);
        if (handler == nullptr || copCar == nullptr)
            return;
        handler->FireWeapon(WeaponEventHandler::kHelicopter);
        run.requested = true;
        run.requestedAt = uint32_t(run.seen.size()) + 1;
        run.copAt = copCar->worldMatrix.rows[3];
        return;
    }
    // On the racer's way, facing along it as a cop's helicopter call places it (or across it).
    const RaceCarRecord* car = app.raceCar.GetCarRecord(racer->car);
    const KoMathVPU::Vector4 at = car->worldMatrix.rows[3];
    const KoMathVPU::Vector4 forward = car->worldMatrix.rows[2];
    const KoMathVPU::Vector4 facing = run.facingAcross ? car->worldMatrix.rows[0] : forward;
    WeaponRequest request;
    request.Set(WeaponType::Helicopter, uint32_t(run.cop),
                uint32_t(weapons->GetWeaponLevel(run.cop, WeaponType::Helicopter)));
    const float ahead = run.requestAhead;
    request.position = {at.x + ahead * forward.x, at.y, at.z + ahead * forward.z, 0.0f};
    request.direction = {facing.x, 0.0f, facing.z, 0.0f};
    weapons->RequestWeapon(request);
    run.requested = true;
    run.requestedAt = uint32_t(run.seen.size()) + 1;
    run.requestAt = request.position;
}

// One frame of the run: the district, the cop and the pursuit, then the helicopter; true on the
// frame the pursuit starts.
bool StepFlight(GameApplication& app, FlightRun& run)
{
    bool started = false;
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
        started = true;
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
    const bool done = run.wokeAt != 0 && run.seen.size() > run.wokeAt + run.watchFrames;
    if (done || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
    return started;
}

void WatchFlight(GameApplication& app, void* context)
{
    StepFlight(app, *static_cast<FlightRun*>(context));
}

// The weapons, the sounds, the world's start and the traffic data in the folder the event test
// wrote (the current one).
void WriteHelicopterData()
{
    std::string error;
    const std::string folder = std::filesystem::current_path().string();
    ASSERT_TRUE(WorldData::WriteWeaponData(folder, &error)) << error;
    ASSERT_TRUE(WorldData::WriteAudioData(folder, &error)) << error;
    // The helicopter's sound bank comes with the race's sounds.
    ASSERT_TRUE(WorldData::WriteRaceSoundData(folder, &error)) << error;
    ASSERT_TRUE(WorldData::WriteWorldStartData(folder, &error)) << error;
    // The road graph the rotor finds the ground in comes with the traffic data.
    ASSERT_TRUE(WorldData::WriteTrafficData(folder, &error)) << error;
}

class HelicopterFlight : public EventTest<FlightRun, WatchFlight>
{
protected:
    HelicopterFlight() : EventTest("dovgame-helicopter") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EventTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(WriteHelicopterData());
    }
};

TEST_F(HelicopterFlight, TheCopsHelicopterWakesInTheVehicleWorldAndLaysItsDustOnTheRoadBelow)
{
    run.facingAcross = true;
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

    // The body's world entity is drawn with the helicopter's mesh, which its stage model names and
    // the weapons bundle carries into the world's graphics: one renderable to 1000 m (the squared
    // distance), its radius the mesh's bound: half its extents, 11 m across the blades, 3.13 m from
    // the skids to the blades and 11.9 m from the fin to the blade's tip, through the middle.
    uint32_t drawn = 0;
    for (size_t i = woke; i < f.size(); ++i)
    {
        if (!f[i].bodyEntity)
            continue;
        ++drawn;
        EXPECT_TRUE(f[i].drawn) << "frame " << i;
        EXPECT_EQ(f[i].renderables, 1u) << "frame " << i;
        EXPECT_EQ(f[i].levels, 1u) << "frame " << i;
        EXPECT_FLOAT_EQ(f[i].levelDistance, 1.0e6f) << "frame " << i;
        EXPECT_FLOAT_EQ(f[i].drawDistance, 1.0e6f) << "frame " << i;
        EXPECT_NEAR(f[i].radius, std::sqrt(5.5f * 5.5f + 1.565f * 1.565f + 5.95f * 5.95f), 0.01f) << "frame " << i;
    }
    EXPECT_GT(drawn, 0u);

    // It is heard: the weapons manager found the sound bank under the number it asks for, and
    // from its first update the helicopter plays the bank's six looping voices (two chops, two
    // rotors, the howl and the wash) in the helicopter voice pool.
    EXPECT_TRUE(f[live].soundBank) << "the helicopter's sound bank never arrived";
    EXPECT_TRUE(f[live].soundStarted || f[live + 1].soundStarted);
    for (uint32_t i = live + 2; i < f.size(); ++i)
    {
        EXPECT_TRUE(f[i].soundStarted) << "frame " << i;
        EXPECT_EQ(f[i].voicesPlaying, 6u) << "frame " << i;
    }
}

// Called by the cop as the pursuit calls it, 50 m behind the cop's car along the road (here up the
// grid's road behind it, towards the wall), the helicopter flies back over the cop and on down the
// straight after the racer: over the road all the way (within the road's
// half-width of the road graph's nearest segment, across the ground), at the speed it follows a
// road at, its nose leading: it neither crabs along beside the road nor is flung off it as it
// turns.
TEST_F(HelicopterFlight, CalledByTheCopItFliesAlongTheRoadNoseFirst)
{
    run.calledByTheCop = true;
    run.watchFrames = kRoadWatchFrames;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_TRUE(run.requested) << "the cop never called the helicopter";
    ASSERT_NE(run.wokeAt, 0u) << "the helicopter's body never reached the vehicle world";
    const std::vector<FlightFrame>& f = run.seen;
    const uint32_t woke = run.wokeAt - 1;
    ASSERT_GT(f.size(), woke + kRoadWatchFrames);
    // Made behind the cop (which faces -z) along its road: up the grid's road from it, over it.
    const KoMathVPU::Vector4 start = f[woke].position;
    EXPECT_GT(start.z - run.copAt.z, 30.0f);
    EXPECT_LT(std::fabs(start.x - WorldData::kRaceRoadX), WorldData::kLoopHalfWidth);
    // The worst frame of each.
    float farthest = 0.0f, fastest = 0.0f, widest = 0.0f;
    uint32_t farthestAt = woke, fastestAt = woke, widestAt = woke, noGraph = 0;
    for (uint32_t i = woke; i < f.size(); ++i)
    {
        noGraph += f[i].offRoad < 0.0f ? 1 : 0;
        if (f[i].offRoad > farthest)
            farthest = f[i].offRoad, farthestAt = i;
        if (f[i].speed > fastest)
            fastest = f[i].speed, fastestAt = i;
        // Under way, it flies where its nose points.
        const float vx = f[i].velocity.x, vz = f[i].velocity.z, nx = f[i].forward.x, nz = f[i].forward.z;
        const float flat = std::hypot(vx, vz) * std::hypot(nx, nz);
        if (f[i].speed > 20.0f && flat > 0.0f)
        {
            const float off = std::acos(std::clamp((vx * nx + vz * nz) / flat, -1.0f, 1.0f));
            if (off > widest)
                widest = off, widestAt = i;
        }
    }
    EXPECT_EQ(noGraph, 0u) << "frames without the road graph";
    EXPECT_LT(farthest, WorldData::kLoopHalfWidth) << "off the road, frame " << farthestAt;
    EXPECT_LT(fastest, 36.0f) << "frame " << fastestAt;
    EXPECT_LT(widest, kNoseLeads) << "its track off its nose, frame " << widestAt;
    // It flew on along the road: down the straight after the racer, well past the cop.
    const KoMathVPU::Vector4 last = f.back().position;
    EXPECT_LT(last.z, run.copAt.z - 150.0f);
}

// --- The searchlight ------------------------------------------------------------------------------

constexpr float kNoon = 12.0f * 3600.0f;
constexpr float kNight = 23.0f * 3600.0f;
// Frames after the body wakes at which the clock is put to night, frames the new hour takes to
// reach the controllers, and how long the run goes on.
constexpr uint32_t kNightAfter = 60;
constexpr uint32_t kNightSettles = 5;
constexpr uint32_t kBeamWatchFrames = 400;

struct BeamFrame
{
    bool body = false;
    bool lightsOn = false;
    // The weapon record the tracking light aims at, and the racer's car.
    uint8_t recordActive = 0;
    KoMathVPU::Vector4 recordAt{};
    KoMathVPU::Vector4 carAt{};
    // The searchlight's locator under the nose, through the body's world matrix.
    KoMathVPU::Vector4 locatorAt{};
    // The live aimed emitters that follow the body, and the one's effect instance with the start
    // and direction the effects gave its "ConeParams".
    uint32_t aimed = 0;
    bool instance = false;
    KoMathVPU::Vector4 coneStart{};
    KoMathVPU::Vector4 coneDirection{};
    // What the frame drew of effects: the render job's primitives, those the effects draw handed
    // to the device, and the device's indexed draws of one quad (four vertices, two triangles).
    uint32_t primitives = 0;
    uint32_t submitted = 0;
    uint32_t quadDraws = 0;
};

struct BeamRun : FlightRun
{
    // Ahead of the racer, so that the beam falls back onto it in front of the cop's camera.
    BeamRun()
    {
        watchFrames = kBeamWatchFrames;
        requestAhead = 30.0f;
    }
    // One past the index in `beams` of the frame the night was asked for.
    uint32_t nightAt = 0;
    std::vector<BeamFrame> beams;
};

uint32_t QuadDraws()
{
    uint32_t n = 0;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        std::istringstream in(line);
        std::string name, type, base, least, vertices, start, primitives;
        in >> name >> type >> base >> least >> vertices >> start >> primitives;
        if (name == "DrawIndexedPrimitive" && vertices == "4" && primitives == "2")
            ++n;
    }
    return n;
}

KoMathVPU::Vector4 ThroughMatrix(const float p[4], const KoMathVPU::Matrix44& m)
{
    return {p[0] * m.rows[0].x + p[1] * m.rows[1].x + p[2] * m.rows[2].x + m.rows[3].x,
            p[0] * m.rows[0].y + p[1] * m.rows[1].y + p[2] * m.rows[2].y + m.rows[3].y,
            p[0] * m.rows[0].z + p[1] * m.rows[1].z + p[2] * m.rows[2].z + m.rows[3].z, 1.0f};
}

void ObserveBeam(GameApplication& app, BeamRun& run)
{
    BeamFrame f;
    f.lightsOn = VehicleControllers::IsNight();
    const HelicopterWeapon* h = CopHelicopter(app);
    const int32_t vehicle = h != nullptr ? h->GetVehicleId() : -1;
    const WorldEntity* entity = vehicle >= 0 && app.world.IsWorldEntityId(uint32_t(vehicle))
                                    ? app.world.GetEntityRecord(uint32_t(vehicle))
                                    : nullptr;
    if (h != nullptr && entity != nullptr)
    {
        f.body = true;
        f.recordActive = h->body.active;
        f.recordAt = h->body.position;
        const Competitor* racer = app.gameLogic.competitors.GetActive(h->Target);
        if (const RaceCarRecord* car = racer != nullptr && racer->car >= 0 ? app.raceCar.GetCarRecord(racer->car) : nullptr)
            f.carAt = car->worldMatrix.rows[3];
        f.locatorAt = ThroughMatrix(WorldData::kSearchlightLocator, entity->GetTransform());
        const EffectEmitterTable* table = VehicleControllers::GetEmitters();
        QuonContext& quon = app.renderInterface.quon;
        for (uint32_t i = 0; table != nullptr && i < EffectEmitterTable::kSlots; ++i)
        {
            const EffectEmitterRecord& r = table->records[i];
            if (r.kind != kEmitterCone || (r.state & kEmitterAlive) == 0 || r.body.cone.entityId != uint32_t(vehicle))
                continue;
            ++f.aimed;
            const QuonInstanceRecord& q = quon.emitters[i];
            if (!q.HasInstance())
                continue;
            const uint8_t* cone = QuonContext::InstanceSlot(q.block.address, q.slots[1]);
            if (cone == nullptr)
                continue;
            f.instance = true;
            std::memcpy(&f.coneStart, cone, sizeof f.coneStart);
            std::memcpy(&f.coneDirection, cone + 16, sizeof f.coneDirection);
        }
        const EffectPrimitiveList* list = quon.rendererData.list;
        f.primitives = list != nullptr ? list->primitiveCount : 0;
        f.submitted = app.graphics.devicePasses.effects.lastParticles;
        f.quadDraws = QuadDraws();
    }
    run.beams.push_back(f);
}

void WatchBeam(GameApplication& app, void* context)
{
    BeamRun& run = *static_cast<BeamRun*>(context);
    if (StepFlight(app, run))
        GraphicsCommands::SetTimeOfDay(kNoon, kNoon, 0.0f, 0, 0.0f);
    if (run.wokeAt == 0)
    {
        platform::ClearGraphicsCallLog();
        return;
    }
    // The pursuit's script has put the clock at nightfall by now: back to noon for the day's
    // frames.
    if (run.beams.empty())
        GraphicsCommands::SetTimeOfDay(kNoon, kNoon, 0.0f, 0, 0.0f);
    ObserveBeam(app, run);
    if (run.nightAt == 0 && run.seen.size() >= run.wokeAt + kNightAfter)
    {
        GraphicsCommands::SetTimeOfDay(kNight, kNight, 0.0f, 0, 0.0f);
        run.nightAt = uint32_t(run.beams.size());
    }
    platform::ClearGraphicsCallLog();
}

class HelicopterSearchlight : public EventTest<BeamRun, WatchBeam>
{
protected:
    HelicopterSearchlight() : EventTest("dovgame-searchlight") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EventTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(WriteHelicopterData());
        // The effects' shared interfaces and their material.
        std::string error;
        ASSERT_TRUE(WorldData::WriteRaceSceneData(std::filesystem::current_path().string(), &error)) << error;
    }
};

// By day (the clock put to noon once the body wakes, as the pursuit itself runs at nightfall)
// the searchlight follows the racer without a beam; at night its tracking light gives the
// beam an aimed emitter on the body, the effects start it at the locator under the nose and aim
// it down at the racer's car, and the frame draws it: one quad more than by day.
TEST_F(HelicopterSearchlight, AtNightTheBeamIsDrawnFromTheNoseAndFollowsTheRacer)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_NE(run.wokeAt, 0u) << "the helicopter's body never reached the vehicle world";
    ASSERT_NE(run.nightAt, 0u) << "the run ended before the night";
    const std::vector<BeamFrame>& b = run.beams;
    const uint32_t night = run.nightAt + kNightSettles;
    ASSERT_LT(night + 20, b.size());

    // Called ahead of the racer on its road, the helicopter flies along the road: on its road
    // path, which keeps to the driving line a racer takes (on the straight down to the first bend
    // it moves out to the bend's outside), so within the half width that line may use of the
    // road's middle (the road graph's nearest segment, across the ground), and no faster than the
    // beam's aim below allows for.
    const float lineHalfWidth = std::min(0.666f * WorldData::kAIRoadWidth, 6.0f);
    for (uint32_t i = run.wokeAt - 1; i < run.seen.size(); ++i)
    {
        const FlightFrame& f = run.seen[i];
        if (!f.inVehicleWorld)
            continue;
        EXPECT_GE(f.offRoad, 0.0f) << "no road graph, frame " << i;
        EXPECT_LT(f.offRoad, lineHalfWidth) << "off the road, frame " << i;
        EXPECT_GE(f.offPath, 0.0f) << "no road path, frame " << i;
        EXPECT_LT(f.offPath, 1.0f) << "off its road path, frame " << i;
        EXPECT_LT(f.speed, 36.0f) << "frame " << i;
    }

    uint32_t dayLit = 0, dayQuads = 0, dayFrames = 0;
    for (uint32_t i = kNightSettles; i < run.nightAt; ++i)
    {
        if (!b[i].body)
            continue;
        ++dayFrames;
        EXPECT_FALSE(b[i].lightsOn) << "frame " << i;
        EXPECT_EQ(b[i].aimed, 0u) << "a beam by day, frame " << i;
        // By day no beam: at most the rotor's dust, the leaves it lifts, and the motes and grit
        // flecks it puts in the air about the camera, once the helicopter is low over the road.
        EXPECT_LE(b[i].primitives, 4u) << "frame " << i;
        dayLit += b[i].recordActive;
        if (b[i].primitives == 0)
            dayQuads = std::max(dayQuads, b[i].quadDraws);
    }
    ASSERT_GT(dayFrames, 0u);
    EXPECT_GT(dayLit, 0u) << "the searchlight was never on the racer by day";

    uint32_t beamFrames = 0;
    KoMathVPU::Vector4 firstStart{}, lastStart{}, firstDirection{}, lastDirection{};
    for (uint32_t i = night; i < b.size(); ++i)
    {
        const BeamFrame& f = b[i];
        if (!f.body)
            continue;
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_TRUE(f.lightsOn);
        // The record names the racer's car while the searchlight is on.
        if (f.recordActive == 0)
        {
            EXPECT_EQ(f.aimed, 0u) << "a beam with the searchlight off";
            continue;
        }
        EXPECT_NEAR(f.recordAt.x, f.carAt.x, 1.5f);
        EXPECT_NEAR(f.recordAt.y, f.carAt.y, 1.5f);
        EXPECT_NEAR(f.recordAt.z, f.carAt.z, 1.5f);
        EXPECT_EQ(f.aimed, 1u) << "one beam on the body";
        if (!f.instance)
            continue;
        ++beamFrames;
        // From the locator under the nose ...
        EXPECT_NEAR(f.coneStart.x, f.locatorAt.x, 1e-3f);
        EXPECT_NEAR(f.coneStart.y, f.locatorAt.y, 1e-3f);
        EXPECT_NEAR(f.coneStart.z, f.locatorAt.z, 1e-3f);
        // ... down at the car: a unit direction on the car's heading, as steep as the car is below
        // it or, when the car is farther off, at the steepest rise a beam may take.
        const KoMathVPU::Vector4 d = f.coneDirection;
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-4f);
        const float tx = f.recordAt.x - f.coneStart.x, ty = f.recordAt.y - f.coneStart.y,
                    tz = f.recordAt.z - f.coneStart.z;
        const float flat = std::sqrt(tx * tx + tz * tz), length = std::sqrt(tx * tx + ty * ty + tz * tz);
        const float dFlat = std::sqrt(d.x * d.x + d.z * d.z);
        ASSERT_GT(flat, 0.0f);
        // The beam is aimed as the step begins, and the cone starts at the locator as it ends: a
        // helicopter at up to 36 m/s moves 0.6 m in a step, which turns the heading by at most
        // 0.6 m over the flat distance.
        const float lag = 1e-3f + 0.6f / flat;
        EXPECT_NEAR(d.x / dFlat, tx / flat, lag);
        EXPECT_NEAR(d.z / dFlat, tz / flat, lag);
        EXPECT_NEAR(d.y, std::min(ty / length, -0.5f), 1e-3f + 0.6f / length);
        if (beamFrames == 1)
        {
            firstDirection = d;
            firstStart = f.coneStart;
        }
        lastDirection = d;
        lastStart = f.coneStart;
        // And drawn: the render job's primitives (the beam's, and the rotor's dust, its leaves,
        // motes and grit flecks when it is raised) are handed to the device, the beam at least one
        // quad more than the day's frames without dust drew.
        EXPECT_GE(f.primitives, 1u);
        EXPECT_LE(f.primitives, 5u);
        EXPECT_EQ(f.submitted, f.primitives);
        EXPECT_GE(f.quadDraws, dayQuads + 1);
    }
    EXPECT_GT(beamFrames, 20u) << "the beam was hardly drawn";
    // It follows: the start moves with the body and the beam turns to keep on the car.
    const float moved = std::hypot(lastStart.x - firstStart.x, lastStart.z - firstStart.z);
    EXPECT_GT(moved, 1.0f);
    const float turn = firstDirection.x * lastDirection.x + firstDirection.y * lastDirection.y +
                       firstDirection.z * lastDirection.z;
    EXPECT_GT(std::acos(std::min(turn, 1.0f)), 0.01f) << "the beam never turned";
}
} // namespace helicopter_test
