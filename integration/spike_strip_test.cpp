// The spike strips in the running game. With the weapons bundle the data tool writes in its
// folder, the weapons manager the game's mode manager owns loads both strips' definitions, level
// records and models at start-up, and a strip's lifetime is what its level record gives. In the
// pursuit event the cop's strip, asked for through the weapons manager, lies ahead of the racer,
// wakes in the vehicle world, and the racer's car that drives over it loses all four tyres.
#include "integration/pursuit_event_support.h"

#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "core/text/crc.h"
#include "resource/loader/request_lists.h"
#include "tools/world_data/audio_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/world_start_data.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace spike_strip_test
{
using namespace event_test_support;

struct WeaponsSeen
{
    bool loaded = false;
    uint32_t loadedAt = 0;
    bool definitions[WeaponType::kTableSize] = {};
    float lifetimes[2][3] = {}; // racer's strip, cop's strip; levels 0..2
    int32_t liveLimit[2] = {};
    bool disabled[2] = {true, true};
    // The cop's and the racer's strip model, once the world is ready.
    bool models[2] = {};
};

struct StripRun
{
    uint32_t frames = 0;
    uint32_t frameLimit = 900;
    bool started = false;
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    WeaponsSeen seen;
    uint32_t modelAsk = 0;
    ResourceAcquireList modelImports;
    DovResource::THandle models[2];
};

void WatchStrips(GameApplication& app, void* context)
{
    StripRun& run = *static_cast<StripRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    if (!run.started && GameLogicReady(app) && districtLoaded)
    {
        GlobalLoadAllFlag = 1;
        app.gameLogic.modes.RequestChallengeMode();
        run.started = true;
    }
    const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
    if (run.started && weapons != nullptr && weapons->weaponsLoadState == WeaponsManager::kLoaded && !run.seen.loaded)
    {
        WeaponsSeen& s = run.seen;
        s.loaded = true;
        s.loadedAt = run.frames;
        for (uint32_t t = 0; t < WeaponType::kTableSize; ++t)
            s.definitions[t] = !weapons->GetDefinition(t).IsNull();
        const uint32_t types[2] = {WeaponType::RacerSpikeStrip, WeaponType::CopSpikeStrip};
        for (uint32_t k = 0; k < 2; ++k)
        {
            for (int32_t l = 0; l < 3; ++l)
                s.lifetimes[k][l] = weapons->GetLifetime(types[k], l);
            s.liveLimit[k] = weapons->GetDefinition(types[k]).LiveLimit();
            s.disabled[k] = weapons->IsTypeDisabled(types[k]);
        }
    }
    // The strip models, acquired as the manager acquires them once the world is ready: by the
    // hash of their names, from its model table.
    if (run.seen.loaded && run.modelAsk == 0)
    {
        run.modelImports.Reset();
        for (uint32_t k = 0; k < 2; ++k)
        {
            const uint64_t id = NameHash64(WeaponsManager::kModelNames[k == 0 ? SpikeStripWeapon::kCopModel
                                                                              : SpikeStripWeapon::kRacerModel]);
            run.modelImports.AddResource(uint32_t(id), uint32_t(id >> 32), WeaponsManager::kModelTable,
                                         &run.models[k]);
        }
        run.modelImports.Submit();
        run.modelAsk = 1;
    }
    else if (run.modelAsk == 1 && !Contract::IsPending(run.modelImports.state))
    {
        run.modelAsk = 2;
        for (uint32_t k = 0; k < 2; ++k)
            run.seen.models[k] = !run.models[k].IsNull();
    }
    if (run.modelAsk == 2 || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class SpikeStripData : public EventTest<StripRun, WatchStrips>
{
protected:
    SpikeStripData() : EventTest("dovgame-spike-strip") {}
    void SetUp() override
    {
        EventTest::SetUp();
        std::string error;
        ASSERT_TRUE(WorldData::WriteWeaponData(std::filesystem::current_path().string(), &error)) << error;
    }
};

TEST_F(SpikeStripData, TheWeaponsManagerLoadsBothStripsAndTheirLevels)
{
    ASSERT_EQ(Run(), kExitSuccess);
    const WeaponsSeen& s = run.seen;
    ASSERT_TRUE(s.loaded) << "the weapons bundles never finished loading in " << run.frames << " frames";
    for (uint32_t t = 0; t < WeaponType::kTableSize; ++t)
        EXPECT_EQ(s.definitions[t], t == WeaponType::Helicopter || t == WeaponType::RacerSpikeStrip ||
                                        t == WeaponType::CopSpikeStrip || t == WeaponType::RoadBlock)
            << "type " << t;
    const float lifetimes[3] = {10.0f, 15.0f, 20.0f};
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k == 0 ? "racer's strip" : "cop's strip");
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_EQ(s.lifetimes[k][l], lifetimes[l]) << "level " << l;
        EXPECT_EQ(s.liveLimit[k], 2);
        EXPECT_FALSE(s.disabled[k]) << "a level-0 record makes the type usable";
    }
    // The models are found in the table the manager acquires them from.
    EXPECT_TRUE(s.models[0]) << "the cop's strip model";
    EXPECT_TRUE(s.models[1]) << "the racer's strip model";
}


// ---- The drive-over ----------------------------------------------------------------------------

// The strip lies this far ahead of the racer's front wheel, under the wheel's track.
constexpr float kStripAhead = 6.0f;
// The racer drives off for this many frames once both cars are in the vehicle world before the
// cop's strip is asked for.
constexpr uint32_t kDeployAfter = 30;
constexpr float kRacerThrottle = 0.6f;

struct DriveOverFrame
{
    KoMathVPU::Vector4 racer{};
    // The racer's car as the race cars publish it: its burst tyres and damage.
    uint16_t tyres = 0;
    float damage = 0.0f;
    // The vehicle world's impact on the racer's car: a weapon's, and the kind of its last hit.
    bool weaponImpact = false;
    uint32_t lastHitKind = 0;
    // The cop's strip: live in the weapons manager, its entity's id, and what the vehicle world
    // holds of it.
    bool live = false;
    uint32_t entityState = 0;
    bool inVehicleWorld = false;
    bool isStrip = false;
    KoMathVPU::Vector4 extents{};
    KoMathVPU::Vector4 stripAt{};
    uint8_t armed = 0;
    uint8_t triggered = 0;
    uint8_t racerHit = 0;
    // The vehicle world still holds the strip's entity, live or not.
    bool entityHeld = false;
};

struct DriveOverRun
{
    enum Phase
    {
        Loading,
        Starting,
        Driving,
    };
    Phase phase = Loading;
    uint32_t frames = 0;
    uint32_t frameLimit = 2400;
    uint32_t eventFrames = 0;
    uint32_t placedAt = 0;
    // One past the index in `seen` of the frame the strip was asked for.
    uint32_t deployedAt = 0;
    bool requested = false;
    int32_t racer = -1;
    int32_t cop = -1;
    uint16_t stripEntity = SpikeStripWeapon::kNoEntity;
    KoMathVPU::Vector4 deployAt{};
    KoMathVPU::Vector4 deployDirection{};
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    std::vector<DriveOverFrame> seen;
    std::vector<std::string> faults;
    // One past the index in `seen` of the first frame with a burst tyre.
    uint32_t hitAt = 0;
};

const SpikeStripWeapon* CopStrip(GameApplication& app)
{
    const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
    const Weapon* w = weapons != nullptr ? weapons->FindWeaponOfType(WeaponType::CopSpikeStrip) : nullptr;
    return static_cast<const SpikeStripWeapon*>(w);
}

void ObserveDriveOver(GameApplication& app, DriveOverRun& run)
{
    DriveOverFrame f;
    const Competitor* racer = app.gameLogic.competitors.GetActive(run.racer);
    const Competitor* cop = app.gameLogic.competitors.GetActive(run.cop);
    bool bothPhysical = racer != nullptr && cop != nullptr;
    for (const Competitor* c : {racer, cop})
    {
        const RaceCarRecord* car = c != nullptr && c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr;
        bothPhysical = bothPhysical && car != nullptr && car->vehicleWorldSlot >= 0;
        if (c == racer && car != nullptr)
        {
            f.racer = car->worldMatrix.rows[3];
            f.tyres = car->GetPartBits();
            f.damage = car->damageLevel.x;
            const VehicleDamageManager& damage = app.vehicleWorld.damageManager;
            f.weaponImpact = damage.HasImpact(c->car) && damage.impacts[c->car].type == ImpactRecord::kWeapon;
            f.lastHitKind = damage.lastHits[c->car].kind;
        }
    }
    if (run.placedAt == 0 && bothPhysical)
        run.placedAt = run.eventFrames;
    if (const SpikeStripWeapon* strip = CopStrip(app))
    {
        f.live = true;
        f.entityState = strip->GetEntityState();
        f.armed = strip->armed;
        f.triggered = strip->triggered;
        f.racerHit = run.racer >= 0 ? strip->hit[run.racer] : 0;
        f.stripAt = strip->transform.rows[3];
        if (strip->entityId != SpikeStripWeapon::kNoEntity)
            run.stripEntity = strip->entityId;
        if (strip->entityId != SpikeStripWeapon::kNoEntity && app.vehicleWorld.simWorld.HasEntryId(strip->entityId))
        {
            f.inVehicleWorld = true;
            const auto* o = static_cast<const PhysicsObject*>(app.vehicleWorld.simWorld.GetObjectById(strip->entityId));
            f.isStrip = o != nullptr && o->IsA(&SpikeStripPhysicsObject::kTypeToken);
            if (f.isStrip)
                f.extents = static_cast<const SpikeStripPhysicsObject*>(o)->currentExtents;
        }
    }
    f.entityHeld = run.stripEntity != SpikeStripWeapon::kNoEntity && app.vehicleWorld.simWorld.HasEntryId(run.stripEntity);
    if (run.hitAt == 0 && f.tyres != 0)
        run.hitAt = uint32_t(run.seen.size()) + 1;
    run.seen.push_back(f);
}

// The racer drives straight on; once it has rolled a little the cop's strip is asked for ahead of
// the racer's front left wheel, facing the way the racer drives.
void DriveOver(GameApplication& app, DriveOverRun& run)
{
    if (run.racer < 0)
        for (int32_t c = 0; c < 8; ++c)
            if (const Competitor* ai = app.gameLogic.competitors.GetActive(c);
                ai != nullptr && ai->type == kCompetitorAI && ai->isCop == 0)
                run.racer = c;
    if (Competitor* racer = app.gameLogic.competitors.GetActive(run.racer))
    {
        racer->controller = kControllerNetwork;
        racer->remoteControls[0] = kRacerThrottle;
        racer->remoteControls[1] = 0.0f;
        racer->remoteControls[2] = 0.0f;
        racer->remoteControls[3] = 0.0f;
        WeaponsManager* weapons = app.gameLogic.modes.weaponsManager;
        WeaponClassWorld::Wheels wheels;
        const WeaponClassWorld::Links& links = WeaponClassWorld::GetLinks();
        if (!run.requested && run.placedAt != 0 && run.eventFrames >= run.placedAt + kDeployAfter &&
            weapons != nullptr && links.carWheels != nullptr && links.carWheels(racer->car, wheels))
        {
            const RaceCarRecord* car = app.raceCar.GetCarRecord(racer->car);
            const KoMathVPU::Vector4 forward = car->worldMatrix.rows[2];
            // The wheel ahead of the others along the way the car drives, on its left.
            const WeaponClassWorld::Wheel* front = &wheels.wheels[0];
            for (const WeaponClassWorld::Wheel& w : wheels.wheels)
            {
                const float along = w.contact.x * forward.x + w.contact.z * forward.z;
                const float best = front->contact.x * forward.x + front->contact.z * forward.z;
                if (along > best + 0.1f || (std::fabs(along - best) <= 0.1f && w.contact.x < front->contact.x))
                    front = &w;
            }
            WeaponRequest request;
            request.Set(WeaponType::CopSpikeStrip, uint32_t(run.cop),
                        uint32_t(weapons->GetWeaponLevel(run.cop, WeaponType::CopSpikeStrip)));
            request.position = {front->contact.x + kStripAhead * forward.x, front->contact.y,
                                front->contact.z + kStripAhead * forward.z, 0.0f};
            request.direction = {forward.x, 0.0f, forward.z, 0.0f};
            weapons->RequestWeapon(request);
            run.requested = true;
            run.deployedAt = uint32_t(run.seen.size()) + 1;
            run.deployAt = request.position;
            run.deployDirection = request.direction;
        }
    }
}

void WatchDriveOver(GameApplication& app, void* context)
{
    DriveOverRun& run = *static_cast<DriveOverRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    switch (run.phase)
    {
    case DriveOverRun::Loading:
        if (GameLogicReady(app) && districtLoaded)
            run.phase = DriveOverRun::Starting;
        break;
    case DriveOverRun::Starting:
        GlobalLoadAllFlag = 1;
        if (!BindDrivingKeys(app))
            run.faults.push_back("the keyboard bindings do not fit");
        run.cop = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, true);
        if (run.cop < 0)
            run.faults.push_back("game logic took no competitors");
        MakeLocalPlayer(app, run.cop);
        // The cop alone against the event's AI racer.
        SetEventDrivers(app, 1, 0);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = DriveOverRun::Driving;
        break;
    case DriveOverRun::Driving:
        if (!run.requested && run.eventFrames == 0 && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(WorldData::kPursuitChallenge), 0, 1);
            app.gameLogic.cameraCommands.SetViewMode(0);
            run.eventFrames = 1;
        }
        if (run.eventFrames == 0)
            break;
        ++run.eventFrames;
        DriveOver(app, run);
        ObserveDriveOver(app, run);
        break;
    }
    const bool done = run.hitAt != 0 && run.seen.size() > run.hitAt + 90;
    if (done || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class SpikeStripDriveOver : public EventTest<DriveOverRun, WatchDriveOver>
{
protected:
    SpikeStripDriveOver() : EventTest("dovgame-spike-drive-over") {}
    void SetUp() override
    {
        EventTest::SetUp();
        std::string error;
        const std::string folder = std::filesystem::current_path().string();
        ASSERT_TRUE(WorldData::WriteWeaponData(folder, &error)) << error;
        // The world module runs once the audio data has given its voices a bank and its own
        // start-up data is in.
        ASSERT_TRUE(WorldData::WriteAudioData(folder, &error)) << error;
        ASSERT_TRUE(WorldData::WriteWorldStartData(folder, &error)) << error;
    }
};

// Skipped until the world module runs in the event's folder: there it stays in its start-up step that
// waits for the audio module to hold the world's voice set (id 23, "WorldEntity"), which never
// arrives, so the world takes no entity commands and never reports itself ready. The strip's
// entity request then stays unanswered.
TEST_F(SpikeStripDriveOver, TheRacerDrivingOverTheCopsStripLosesAllFourTyres)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const std::vector<DriveOverFrame>& f = run.seen;
    ASSERT_NE(run.placedAt, 0u) << "the cars were never placed in " << run.frames << " frames";
    ASSERT_TRUE(run.requested) << "the strip was never asked for";
    const uint32_t deployed = run.deployedAt - 1;
    ASSERT_LT(deployed + 1, f.size());
    uint32_t live = deployed;
    while (live < f.size() && !f[live].live)
        ++live;
    ASSERT_LT(live, f.size()) << "the weapons manager never made the strip";
    EXPECT_LE(live, deployed + 2) << "made in the manager's next update";
    uint32_t entity = live;
    while (entity < f.size() && f[entity].entityState != SpikeStripWeapon::kEntityPresent)
        ++entity;
    ASSERT_LT(entity, f.size()) << "the world never answered the strip's entity";
    uint32_t woke = entity;
    while (woke < f.size() && !f[woke].inVehicleWorld)
        ++woke;
    ASSERT_LT(woke, f.size()) << "the strip's body never reached the vehicle world";
    EXPECT_TRUE(f[woke].isStrip) << "the vehicle world holds it as a spike strip";
    const KoMathVPU::Vector4 collapsed = f[woke].extents;
    EXPECT_FLOAT_EQ(collapsed.x, 0.05f);
    EXPECT_FLOAT_EQ(collapsed.y, 0.4f);
    EXPECT_FLOAT_EQ(collapsed.z, 0.1f);

    // The tyres: none burst before the hit, all four after it, and the hit is the strip's.
    ASSERT_NE(run.hitAt, 0u) << "the racer's tyres never burst; racer at " << f.back().racer.x << ", "
                             << f.back().racer.z << ", strip at " << f.back().stripAt.x << ", " << f.back().stripAt.z;
    const uint32_t hit = run.hitAt - 1;
    for (uint32_t i = 0; i < hit; ++i)
    {
        EXPECT_EQ(f[i].tyres, 0u) << "frame " << i;
        EXPECT_EQ(f[i].damage, 0.0f) << "frame " << i;
    }
    for (uint32_t i = hit; i < f.size(); ++i)
        EXPECT_EQ(f[i].tyres, 0xFu) << "frame " << i << ": all four tyres burst";
    // The vehicle world takes the strip's hit: a weapon impact on the racer's car, its last hit a
    // strip's (kind 6).
    EXPECT_FALSE(f[hit - 1].weaponImpact);
    uint32_t impact = hit;
    while (impact < f.size() && !f[impact].weaponImpact)
        ++impact;
    ASSERT_LT(impact, f.size()) << "no weapon impact on the racer's car";
    EXPECT_LE(impact, hit + 1);
    EXPECT_EQ(f[impact].lastHitKind, 6u);
    // The race cars publish the damage the hit did.
    EXPECT_GT(f.back().damage, 0.0f) << "the racer's car took no damage";
    // The strip was armed before it hit, and the hit triggers its contraction.
    EXPECT_EQ(f[hit - 1].armed, 1u);
    EXPECT_EQ(f[hit - 1].triggered, 0u);
    EXPECT_EQ(f[hit].racerHit, 1u);
    EXPECT_EQ(f[hit].triggered, 1u);
    // The strip contracts over 0.75 s and is gone: out of the weapons manager and, its entity
    // destroyed, out of the vehicle world.
    uint32_t gone = hit;
    while (gone < f.size() && f[gone].live)
        ++gone;
    ASSERT_LT(gone, f.size()) << "the strip outlived its contraction";
    EXPECT_GE(gone, hit + 40);
    EXPECT_LE(gone, hit + 50);
    uint32_t released = gone;
    while (released < f.size() && f[released].entityHeld)
        ++released;
    EXPECT_LE(released, gone + 3) << "the vehicle world kept the strip's body";
    for (uint32_t i = released; i < f.size(); ++i)
        EXPECT_FALSE(f[i].entityHeld) << "frame " << i;
    // Where the racer was: at the strip, past the deploy point by the distance it lay ahead.
    const float dx = f[hit].racer.x - run.deployAt.x, dz = f[hit].racer.z - run.deployAt.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 4.0f) << "the hit came with the car over the strip";
}
} // namespace spike_strip_test
