// The first step of a traffic frame: the frame's time step and the three layers of a traffic
// vehicle kept in step with the simulation: its scene sphere, its scene body near the race cars
// and its physics slot in the vehicle world.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "effects/skid_trails.h"
#include "graphics/render_interface_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_system.h"
#include "vehicle/physics_vehicle_slots.h"
#include "vehicle/traffic_commands.h"
#include "vehicle/vehicle_world_module.h"

using namespace TrafficLimits;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kSphereValue = 1160;
constexpr uint32_t kMotionGroup = 2;
constexpr uint8_t kMotionFlags = 4;
constexpr uint8_t kMotionFromPromotion = 2;
constexpr uint8_t kMotionFromPhysical = 1;
// These are compared with squared distances, which saves the square root: within 80 m a vehicle is
// near, within 50 m it can have a scene body.
constexpr float kNearSq = 6400.0f;
constexpr float kBodySq = 2500.0f;
constexpr float kAheadLimit = 200.0f;
constexpr float kBehindLimit = 100.0f;
constexpr float kAwaySq = 200.0f * 200.0f;
constexpr float kPaddingPosition = 3.4028235e38f;
// Vehicle flags of this layer.
constexpr uint8_t kSphere = 0x04;
constexpr uint8_t kBody = 0x08;
// The second bit is also kKeepsOwnBody, so once ReleasePhysics clears these two,
// UpdateSceneRegistrations moves the vehicle's body again.
constexpr uint8_t kPhysicalStates = 0x10 | 0x20;
// Flags bit of a vehicle whose scene body is left where it is.
constexpr uint8_t kKeepsOwnBody = 0x20;

VX::Scene::SceneCommandBuffer* SceneBuffer()
{
    return static_cast<VX::Scene::SceneCommandBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands));
}

// A command that does not fit is dropped for the frame.
template <class Command> void PostScene(const Command& command)
{
    VX::Scene::SceneCommandBuffer* scene = SceneBuffer();
    if (scene == nullptr)
        return;
    InboxPostingMark busy(&scene->flags);
    if (void* at = scene->AllocateSceneCommand(sizeof command))
        std::memcpy(at, &command, sizeof command);
}

VehicleWorldModule* VehicleWorld()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

const RaceCarModule* RaceCarsOf()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

float DistanceSq(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
} // namespace

// Turns the simulation clock into the frame's dt and decides whether the frame is a slow tick.
// slowTickTime gathers dt between slow ticks; a slow tick sets it to 0.1 times the scale, and the
// next frame starts again from zero. At 60 steps a second and scale 1, five frames bring it to
// 0.083 and the sixth sets 0.1. While waiting to spawn, every frame gets the slow tick's time.
// Without a clock, step, scale and dt are 0.
void TrafficSystem::UpdateTimeStep()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* clockOwner = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    const GameClock* clock = clockOwner != nullptr ? clockOwner->GetSimClock() : nullptr;
    const float step = clock != nullptr ? clock->step : 0.0f;
    const float scale = clock != nullptr ? clock->scale : 0.0f;
    // 1.
    if (phase == kWaitingToSpawn || slowTick != 0)
        slowTickTime = 0.0f;
    // 2.
    dt = step * scale;
    timeScale = scale;
    dtBroadcast = {dt, dt, dt, dt};
    const float squared = dt * dt * 360.0f;
    dtSquaredBroadcast = {squared, squared, squared, squared};
    // 3. The step is compared exactly: 50 steps a second tick every fifth frame.
    ++slowTickCounter;
    // Step 1 still needs the flag of the frame before, so it is cleared only here.
    slowTick = 0;
    // 5 x 0.02 s and 6 / 60 s both make 0.1 s; a step of any other length also counts six frames.
    const uint8_t every = step == 0.02f ? 5 : 6;
    if (slowTickCounter >= every)
    {
        slowTick = 1;
        slowTickCounter = 0;
    }
    // 4.
    slowTickTime += dt;
    if (phase == kWaitingToSpawn || slowTick != 0)
        slowTickTime = scale * 0.1f;
}

// Takes down the records that are no longer alive but still have a sphere, a body or a physics
// slot. The set is worked out before the loop because RetireVehicle clears bits in the three sets
// it is made from.
void TrafficSystem::RetireVehicles()
{
    allClear = alive.IsEmpty() ? 1 : 0;
    TrafficRecordSet retiring;
    for (uint32_t w = 0; w < TrafficRecordSet::kWords; ++w)
        retiring.words[w] = (physical.words[w] | bodyCreated.words[w] | sphereRegistered.words[w]) & ~alive.words[w];
    for (uint32_t i = retiring.FindNext(0); i < kRecords; i = retiring.FindNext(i + 1))
        RetireVehicle(i);
    allClear = alive.IsEmpty() ? 1 : 0;
}

void TrafficSystem::RetireVehicle(uint32_t i)
{
    TrafficVehicle& v = vehicles[i];
    // 1.
    if (physical.Test(i))
    {
        // ReleasePhysics pushes the vehicle onto this list below, so an earlier entry is taken out
        // first and it does not stand there twice. The others move down in place, as kept never
        // passes k.
        uint32_t kept = 0;
        for (uint32_t k = 0; k < releasedPhysical.count; ++k)
            if (releasedPhysical.items[k] != i)
                releasedPhysical.items[kept++] = releasedPhysical.items[k];
        releasedPhysical.count = kept;
        const int32_t key = int32_t(firstEntityId + i);
        // If the vehicle is found nowhere this stays -1, which as an unsigned number is past the
        // effect slots, so ReleasePhysics leaves the effect records alone.
        int32_t slot = -1;
        if (VehicleWorldModule* world = VehicleWorld())
        {
            PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
            slot = slots.FindIndex(key);
            // A creation still pending: its place in the pending list stands for the slot.
            for (int32_t k = 0; slot < 0 && k < slots.pendingCount && k < PhysicsVehicleSlots::kPendingCreates; ++k)
            {
                const auto* create = static_cast<const VehicleWorldCommands::VehicleCreateCommand*>(slots.pending[k]);
                if (create != nullptr && create->key == key)
                    slot = k;
            }
        }
        ReleasePhysics(i, uint32_t(slot), false);
    }
    // 2.
    if (bodyCreated.Test(i))
    {
        const uint16_t object = uint16_t(firstSceneInstanceId + i);
        // The object leaves the broad phase before it is removed, the reverse of its creation. The
        // flag and the set change together because CreateSceneBodies asks the flag and
        // UpdatePromotion the set.
        VX::Scene::RemoveFromBroadPhaseCommand out;
        out.object = object;
        PostScene(out);
        VX::Scene::RemoveObjectCommand remove;
        remove.object = object;
        PostScene(remove);
        v.flags &= ~kBody;
        bodyCreated.Reset(i);
    }
    // 3.
    if (sphereRegistered.Test(i))
    {
        VX::Scene::RemoveEntityCommand remove;
        remove.entity = uint16_t(firstEntityId + i);
        remove.removeObjects = 1;
        PostScene(remove);
        v.flags &= ~kSphere;
        sphereRegistered.Reset(i);
    }
}

// slot belongs to the vehicle world and is used only for the effect records; v.physicsSlot is the
// traffic system's own and frees a place in physicsSlots. silent skips the released list and the
// command to the vehicle world, while the rest is undone either way. The vehicle's fields are
// reset last because the earlier steps still read physicsSlot and bindingMode.
void TrafficSystem::ReleasePhysics(uint32_t i, uint32_t slot, bool silent)
{
    TrafficVehicle& v = vehicles[i];
    // 1.
    if (!silent)
    {
        releasedPhysical.Push(uint16_t(i));
        if (ModuleCommandBuffer* world = GetModuleDirectory().GetInbox(InboxSlot::VehicleWorld))
        {
            VehicleWorldCommands::TrafficRemoveCommand remove;
            // The handle is the record index, not the entity id by which RetireVehicle looks up
            // the slot.
            remove.handle = int32_t(i);
            if (void* at = world->AllocateVehicleWorldCommand(sizeof remove))
                std::memcpy(at, &remove, sizeof remove);
        }
    }
    // 2.
    NoteRelease(i);
    // 3.
    if (v.physicsSlot < kPhysicsSlots)
    {
        physicsSlotMask &= ~(uint64_t(1) << v.physicsSlot);
        physicsSlots[v.physicsSlot].vehicle = PhysicalTrafficSlot::kFree;
    }
    // 4. Only the vehicle world's slots have effect records; a slot found nowhere has none.
    if (slot < kEffectSlots)
    {
        auto* render =
            static_cast<RenderInterfaceState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceState));
        if (render != nullptr)
            render->flags = uint8_t(render->flags | ModuleHandle::kBusy);
        // Nothing else would stop this slot's smoke or end its marks once the handles are gone.
        for (uint32_t w = 0; w < 4; ++w)
        {
            if (render != nullptr)
            {
                if (render->emitters.IsEmitting(effectRecords[slot][w]))
                    render->emitters.Stop(effectRecords[slot][w]);
                if (render->trailCommands != nullptr && SkidTrails::IsHandleValid(render->trailHandles, skidTrails[slot][w]))
                    SkidTrails::Release(&render->trailHandles, render->trailCommands, skidTrails[slot][w]);
            }
            // The handles are forgotten even without a render interface, so the slot's next
            // vehicle does not inherit them.
            effectRecords[slot][w] = kNoEffect;
            skidTrails[slot][w] = kNoEffect;
        }
        if (render != nullptr)
            render->flags = uint8_t(render->flags & ~ModuleHandle::kBusy);
    }
    // 5.
    v.flags &= ~kPhysicalStates;
    physical.Reset(i);
    for (TrafficRecordSet& set : purpose)
        set.Reset(i);
    owners[i] = -1;
    v.physicsSlot = TrafficVehicle::kNotBound;
    v.physicalDrivingMode = TrafficVehicle::kNotPhysical;
    v.bindingMode = TrafficVehicle::kNotBound;
}

// Each mark is cleared as it is noted, so a second call for the same vehicle adds nothing.
// ReleasePhysics has to call this before it resets bindingMode, or the second list would miss the
// vehicle.
void TrafficSystem::NoteRelease(uint32_t i)
{
    if (i >= kRecords)
        return;
    if (taken.Test(i))
    {
        taken.Reset(i);
        frameReleases[0].Push(uint16_t(i));
    }
    if (vehicles[i].bindingMode == 2)
    {
        frameReleases[1].Push(uint16_t(i));
        vehicles[i].bindingMode = TrafficVehicle::kNotBound;
    }
}

// The record index picks the source: drivers first, then the parked, placed and cutscene pools. i
// must be below kRecords, as anything past the placed range is read as a cutscene request. Drivers
// and requests keep the answer under different flags.
bool TrafficSystem::IsBeingReleased(uint32_t i) const
{
    if (i < kDrivers)
        return (drivers[i].releaseFlags & TrafficDriver::kReleasedNearRacerA) != 0;
    const TrafficObjectRequest* request = nullptr;
    if (i < kPlacedFirst)
        request = &parkedPool.requests[i - kParkedFirst];
    else if (i < kCutsceneFirst)
        request = &placedPool.requests[i - kPlacedFirst];
    else
        request = &cutscenePool.requests[i - kCutsceneFirst];
    return (request->flags & TrafficObjectRequest::kHeldElsewhere) != 0;
}

// Live vehicles that already have a sphere are skipped, so none is added twice. One that is being
// released is passed over too, and looked at again on the next call.
void TrafficSystem::RegisterSceneSpheres()
{
    for (uint32_t i = alive.FindNext(0); i < kRecords; i = alive.FindNext(i + 1))
    {
        if (sphereRegistered.Test(i) || IsBeingReleased(i))
            continue;
        TrafficVehicle& v = vehicles[i];
        // The radius is the length of the half extents: 1, 2 and 2 give 3. That holds a box of
        // this size however the vehicle turns, so later moves change only the centre. A model out
        // of range gets radius 0.
        const Vector4 half = v.model < kModels ? models[v.model].bounds[1] : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const float radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
        KoMathVPU::Matrix44 m;
        GetVehicleMatrix(&m, i);
        spheres[i] = {m.rows[3].x, m.rows[3].y, m.rows[3].z, radius};
        VX::Scene::AddEntityCommand add;
        add.bounds = spheres[i];
        add.entity = uint16_t(firstEntityId + i);
        add.value = kSphereValue;
        PostScene(add);
        v.flags |= kSphere;
        sphereRegistered.Set(i);
    }
}

namespace
{
// A block holds four movers side by side: rows 0 to 2 are the x, y and z of their positions, rows
// 3 to 5 those of their velocities, and the lane is the mover. The fifth mover goes to lane 0 of
// the second block. A full block that finds no room is dropped, but the lane restarts all the same
// and stays below 4.
void AddMover(TrafficSystem& s, const Vector4& position, const Vector4& velocity)
{
    TrafficSystem::MoverBlock& b = s.moverBuilding;
    const uint32_t lane = s.moverLane;
    const float p[3] = {position.x, position.y, position.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    for (uint32_t r = 0; r < 3; ++r)
    {
        (&b.rows[r].x)[lane] = p[r];
        (&b.rows[3 + r].x)[lane] = v[r];
    }
    if (++s.moverLane == 4)
    {
        if (s.moverBlockCount < TrafficSystem::kMoverBlocks)
            s.moverBlocks[s.moverBlockCount++] = b;
        s.moverLane = 0;
        b = {};
    }
}
} // namespace

// Collects the race cars and the physical traffic as points of interest, then measures the
// vehicles that have a sphere against them to decide which are near and which need a scene body.
// Vehicles without a registered sphere are not looked at, so RegisterSceneSpheres has to come
// first for a new one. The race cars and the near vehicles also fill the mover blocks.
void TrafficSystem::UpdatePromotion()
{
    // 1.
    interestCount = 0;
    moverBlockCount = 0;
    moverLane = 0;
    moverBuilding = {};
    interestMean = {0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    auto addInterest = [&](const Vector4& p) {
        interestPoints[interestCount++] = p;
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z, 0.0f};
    };
    // 2.
    const RaceCarModule* cars = RaceCarsOf();
    const VehicleWorldModule* world = VehicleWorld();
    const bool local = cars != nullptr && localRaceCar >= 0 && cars->IsCarActive(localRaceCar);
    Vector4 localPosition = {}, localForward = {};
    if (local)
    {
        cars->GetCarPosition(localPosition, localRaceCar);
        cars->GetCarForwardAxis(localForward, localRaceCar);
    }
    for (int32_t car = 0; cars != nullptr && car < int32_t(kRaceCars); ++car)
    {
        if (!cars->IsCarActive(car) || world == nullptr || world->GetCarVehicle(car) == nullptr)
            continue;
        Vector4 p;
        if (!cars->GetCarPosition(p, car))
            continue;
        if (local)
        {
            const Vector4 d = {p.x - localPosition.x, p.y - localPosition.y, p.z - localPosition.z, 0.0f};
            // This is the distance ahead of the local car, negative behind it. A car 150 m behind
            // is left out, while one 150 m ahead or to the side counts. The local car itself, at
            // 0, passes.
            const float along = d.x * localForward.x + d.y * localForward.y + d.z * localForward.z;
            if (along > kAheadLimit || along < -kBehindLimit || DistanceSq(p, localPosition) > kAwaySq)
                continue;
        }
        Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
        world->GetCarVehicleVelocity(velocity, car);
        addInterest(p);
        AddMover(*this, p, velocity);
    }
    // 3.
    for (uint32_t i = physical.FindNext(0); i < kRecords; i = physical.FindNext(i + 1))
        if (alive.Test(i))
            addInterest(worldMatrices[i].rows[3]);
    if (interestCount != 0)
    {
        const float n = float(interestCount);
        interestMean = {sum.x / n, sum.y / n, sum.z / n, 0.0f};
    }
    // 4. - 6.
    for (uint32_t i = sphereRegistered.FindNext(0); i < kRecords; i = sphereRegistered.FindNext(i + 1))
    {
        if (!alive.Test(i))
            continue;
        const bool isPhysical = physical.Test(i);
        const bool candidate = eligible.Test(i) || isPhysical;
        bool wantsBody = false;
        if (!candidate)
            nearSet.Reset(i);
        else
        {
            bool near = false;
            if (interestCount != 0)
            {
                // A live physical vehicle is itself one of the points, so it is near and wants a
                // body whatever its model.
                if (isPhysical)
                    near = wantsBody = true;
                else
                {
                    float best = FLT_MAX;
                    for (uint32_t k = 0; k < interestCount; ++k)
                        best = std::min(best, DistanceSq(worldMatrices[i].rows[3], interestPoints[k]));
                    near = best < kNearSq;
                    const uint8_t m = vehicles[i].model;
                    // One limit serves both ways: at 49 m a body is created, at 51 m it is removed
                    // again. A vehicle whose model has no body word can be near but gets no body.
                    wantsBody = near && best < kBodySq && m < kModels && modelBodyWords[m] != 0;
                }
            }
            if (near)
            {
                nearSet.Set(i);
                AddMover(*this, worldMatrices[i].rows[3], vehicles[i].velocity);
            }
            else
                nearSet.Reset(i);
        }
        // 5.
        if (noPhysics != 0)
            wantsBody = false;
        // A vehicle that is neither eligible nor physical keeps the body it has; only with
        // noPhysics set does it go on, to have that body taken away.
        if (!candidate && noPhysics == 0)
            continue;
        // 6.
        if (wantsBody == bodyCreated.Test(i))
            continue;
        const uint16_t object = uint16_t(firstSceneInstanceId + i);
        if (!wantsBody)
        {
            VX::Scene::RemoveFromBroadPhaseCommand out;
            out.object = object;
            PostScene(out);
            VX::Scene::RemoveObjectCommand remove;
            remove.object = object;
            PostScene(remove);
            vehicles[i].flags &= ~kBody;
            bodyCreated.Reset(i);
            continue;
        }
        // The object is created before the broad phase is told of it under the same id. Its motion
        // there is the distance covered in this frame, dt times the velocity.
        VX::Scene::CreateObjectCommand create;
        GetVehicleBodyMatrix(&create.transform, i);
        create.object = object;
        create.handle = uint16_t(firstSceneModelId + vehicles[i].model);
        create.entity = uint16_t(firstEntityId + i);
        PostScene(create);
        const Vector4& velocity = vehicles[i].velocity;
        VX::Scene::AddToBroadPhaseCommand motion;
        motion.motion = {dt * velocity.x, dt * velocity.y, dt * velocity.z, 0.0f};
        motion.object = object;
        motion.group = kMotionGroup;
        motion.flags = kMotionFlags;
        motion.extra = kMotionFromPromotion;
        PostScene(motion);
        vehicles[i].flags |= kBody;
        bodyCreated.Set(i);
    }
    // 7.
    if (moverLane != 0)
    {
        // With six movers, lanes 2 and 3 of the second block are padding: standing still at the
        // largest float, they are far from any real position.
        for (uint32_t lane = moverLane; lane < 4; ++lane)
            for (uint32_t r = 0; r < 3; ++r)
            {
                (&moverBuilding.rows[r].x)[lane] = kPaddingPosition;
                (&moverBuilding.rows[3 + r].x)[lane] = 0.0f;
            }
        if (moverBlockCount < kMoverBlocks)
            moverBlocks[moverBlockCount++] = moverBuilding;
        moverLane = 0;
    }
}

// Gives a body to the vehicles listed as newly physical. One that already has the body flag is
// skipped, so UpdatePromotion and this method do not both create it. The list is emptied at the
// end, including the entries that were passed over.
void TrafficSystem::CreateSceneBodies()
{
    constexpr uint8_t kActive = 0x01;
    constexpr uint8_t kReleaseBits = 0x0E;
    const uint32_t count = std::min(newlyPhysicalCount, kNewlyPhysical);
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t i = newlyPhysical[k].vehicle;
        if (i >= kRecords || !alive.Test(i) || (vehicles[i].flags & kBody) != 0)
            continue;
        uint8_t state = 0;
        if (i < kDrivers)
            state = drivers[i].releaseFlags;
        else if (i < kPlacedFirst)
            state = parkedPool.requests[i - kParkedFirst].flags;
        else if (i < kCutsceneFirst)
            state = placedPool.requests[i - kPlacedFirst].flags;
        else
            state = cutscenePool.requests[i - kCutsceneFirst].flags;
        // Driver and request flags are read alike here: bit 0x01 must be set and 0x02, 0x04 and
        // 0x08 must be clear.
        if ((state & kActive) == 0 || (state & kReleaseBits) != 0)
            continue;
        const uint16_t object = uint16_t(firstSceneInstanceId + i);
        VX::Scene::CreateObjectCommand create;
        GetVehicleBodyMatrix(&create.transform, i);
        create.object = object;
        create.handle = uint16_t(firstSceneModelId + vehicles[i].model);
        create.entity = uint16_t(firstEntityId + i);
        PostScene(create);
        const Vector4& forward = worldMatrices[i].rows[2];
        // The motion is taken along the vehicle's forward axis from speedVector.x, not from the
        // velocity that UpdatePromotion uses.
        const float move = vehicles[i].speedVector.x * dt;
        VX::Scene::AddToBroadPhaseCommand motion;
        motion.motion = {move * forward.x, move * forward.y, move * forward.z, 0.0f};
        motion.object = object;
        motion.group = kMotionGroup;
        motion.flags = kMotionFlags;
        motion.extra = kMotionFromPhysical;
        PostScene(motion);
        vehicles[i].flags |= kBody;
        bodyCreated.Set(i);
    }
    newlyPhysicalCount = 0;
}

// Sends the current positions of the registered vehicles to the scene. The buffer is marked busy
// once for the whole batch, so the commands go through a local lambda and not through PostScene,
// which would mark it for each one. Without a buffer the stored spheres are not moved either.
void TrafficSystem::UpdateSceneRegistrations()
{
    VX::Scene::SceneCommandBuffer* scene = SceneBuffer();
    if (scene == nullptr)
        return;
    InboxPostingMark busy(&scene->flags);
    const auto post = [scene](const auto& command) {
        if (void* at = scene->AllocateSceneCommand(sizeof command))
            std::memcpy(at, &command, sizeof command);
    };
    // 1. Spheres alone first, then the bodies.
    TrafficRecordSet spheresOnly, bodies;
    for (uint32_t w = 0; w < TrafficRecordSet::kWords; ++w)
    {
        const uint64_t registered = alive.words[w] & sphereRegistered.words[w];
        bodies.words[w] = registered & bodyCreated.words[w];
        spheresOnly.words[w] = registered & ~bodyCreated.words[w];
    }
    const auto move = [&](uint32_t i) {
        KoMathVPU::Matrix44 m;
        GetVehicleMatrix(&m, i);
        VX::Scene::MoveEntityCommand command;
        command.value = m.rows[3];
        command.entity = uint16_t(firstEntityId + i);
        post(command);
        // The sphere's radius stays.
        spheres[i] = {m.rows[3].x, m.rows[3].y, m.rows[3].z, spheres[i].w};
    };
    // 2.
    for (uint32_t i = spheresOnly.FindNext(0); i < kRecords; i = spheresOnly.FindNext(i + 1))
        move(i);
    // 3. The motion is the velocity over the frame's step.
    for (uint32_t i = bodies.FindNext(0); i < kRecords; i = bodies.FindNext(i + 1))
    {
        move(i);
        // Only the sphere of such a vehicle follows; its body gets no transform or motion from
        // here.
        if ((vehicles[i].flags & kKeepsOwnBody) != 0)
            continue;
        const uint16_t object = uint16_t(firstSceneInstanceId + i);
        VX::Scene::SetObjectTransformCommand transform;
        transform.object = object;
        GetVehicleBodyMatrix(&transform.transform, i);
        post(transform);
        VX::Scene::SetObjectMotionCommand motion;
        motion.object = object;
        const Vector4& v = vehicles[i].velocity;
        // dtBroadcast is the frame's dt in four lanes, so UpdateTimeStep has to run earlier in the
        // frame.
        motion.motion = {v.x * dtBroadcast.x, v.y * dtBroadcast.y, v.z * dtBroadcast.z, v.w * dtBroadcast.w};
        post(motion);
    }
}
