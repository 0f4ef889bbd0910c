#include "app/application/motion_seat_links.h"

#include <cstring>

#include "app/application/game_application.h"
#include "physics/rigid_body.h"
#include "player/peripherals/motion_seat_feed.h"

namespace
{
GameApplication& App(void* context)
{
    return *static_cast<GameApplication*>(context);
}

bool IsEventActive(void* context)
{
    return App(context).gameLogicHandle.IsChallengeActive();
}

bool IsRaceRunning(void* context)
{
    GameApplication& app = App(context);
    return app.gameLogicHandle.IsChallengeActive() && !app.gameLogic.challenges.IsChallengeOver();
}

// The UI system keeps no state word of its own: it never holds the screen from the feed.
uint32_t UiStateWord(void*)
{
    return 0;
}

bool IsInCutscene(void* context, uint32_t* cutsceneId)
{
    GameApplication& app = App(context);
    const DovViewModels::CutsceneManager& cutscenes = app.gameLogic.cutscenes;
    const DovViewModels::CutsceneScene* scene = cutscenes.IsPlaying() ? cutscenes.Playback().scene : nullptr;
    *cutsceneId = scene != nullptr ? scene->groupId : 0;
    return cutscenes.PlaysCompetitor(app.gameLogicHandle.GetLocalCompetitorIndex());
}

bool ReadCar(void* context, MotionSeatCar& out)
{
    GameApplication& app = App(context);
    const int32_t car = app.gameLogicHandle.GetLocalPlayerRaceCarIndex();
    const VehiclePhysicsObject* vehicle = car >= 0 ? app.vehicleWorld.GetCarVehicle(car) : nullptr;
    Entity* entity = car >= 0 ? app.raceCar.GetCarEntity(car) : nullptr;
    if (vehicle == nullptr || entity == nullptr)
        return false;
    out.modelAttached = entity->HasModel();
    out.world = *entity->GetWorldMatrix();
    out.entityPosition = out.world.rows[3];
    out.bodyPosition = out.world.rows[3];
    // The car's axes and position are its chassis body's where it has one.
    if (const RigidBody* body = vehicle->chassisBody)
    {
        out.world.rows[0] = body->axisX;
        out.world.rows[1] = body->axisY;
        out.world.rows[2] = body->axisZ;
        out.world.rows[3] = body->position;
        out.bodyPosition = body->position;
        out.bodyHidden = (body->flags & RigidBody::kFlagInactive) != 0;
    }
    app.vehicleWorld.GetCarVehicleVelocity(out.bodyVelocity, car);
    app.vehicleWorld.GetCarBodyVector(out.angularVelocity, car);
    // The engine: its speed now and at idle, the gear held and the ignition state.
    out.valueP = float(vehicle->gearbox.definition != nullptr ? vehicle->gearbox.definition->gearCount : 0);
    out.valueQ = vehicle->gearbox.definition != nullptr ? vehicle->gearbox.definition->peakTorque : 0.0f;
    out.valueR = 1.0f;
    KoMathVPU::Vector4 idle{};
    vehicle->powertrain.GetIdleRpmSplat(&idle);
    out.valueS = idle.x;
    out.valueT = vehicle->engineSpeed.rpm.x;
    out.valueU = 1.0f;
    out.valueV = 1.0f;
    out.gear = vehicle->gearbox.gear;
    out.driveRaw = uint32_t(vehicle->powertrain.state);
    // The contacts of the last solve: the normal with its strength in w.
    const VehicleContactRecord* contacts = app.vehicleWorld.contactLists.GetCarContacts(car);
    const uint32_t count = app.vehicleWorld.contactLists.GetCarContactCount(car);
    out.contactCount = 0;
    for (uint32_t i = 0; contacts != nullptr && i < count && out.contactCount < MotionSeatCar::kMaxContacts; ++i)
    {
        MotionSeatContact& c = out.contacts[out.contactCount++];
        c.normal = contacts[i].normals;
        c.normal.w = 0.0f;
        c.force = contacts[i].normals.w;
        c.firstEntityIsCar = contacts[i].ownEntityId == entity->id;
    }
    // A touch of the static world this update: its closing speed and normal.
    const CollisionAnalyzer& analyser = app.vehicleWorld.collisionAnalyzer;
    if (app.vehicleWorld.IsVehicleInSet(car) && analyser.carWorldContacts != nullptr)
    {
        const WorldContactRecord& hit = analyser.carWorldContacts[car];
        out.collisionFlagged = true;
        out.impactValue = hit.secondPoint.w;
        out.collisionVector = hit.normal;
        out.collisionVector.w = 0.0f;
    }
    // A running impact record: its type and how much of it remains.
    const VehicleDamageManager& damage = app.vehicleWorld.damageManager;
    if (damage.HasImpact(car))
    {
        const ImpactRecord& record = damage.impacts[car];
        out.secondSetFlagged = true;
        out.vehicleWord = record.type;
        out.ratioA = record.elapsed.x;
        out.ratioB = record.duration.x;
    }
    return true;
}
} // namespace

void InstallMotionSeatLinks(MotionSeatSources& sources, GameApplication& app)
{
    sources.isEventActive = IsEventActive;
    sources.isRaceRunning = IsRaceRunning;
    sources.uiStateWord = UiStateWord;
    sources.isInCutscene = IsInCutscene;
    sources.readCar = ReadCar;
    sources.context = &app;
}
