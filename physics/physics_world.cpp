#include "physics/physics_world.h"

#include <cmath>
#include <cstring>

#include "physics/physics_job_set.h"
#include "physics/physics_object.h"
#include "physics/rigid_body.h"

bool IsEmptyStep(const KoMathVPU::Vector4& dt)
{
    return std::fabs(dt.x) <= KoMathVPU::kEpsilon && std::fabs(dt.y) <= KoMathVPU::kEpsilon &&
           std::fabs(dt.z) <= KoMathVPU::kEpsilon && std::fabs(dt.w) <= KoMathVPU::kEpsilon;
}

void CollisionWorld::Construct()
{
    simWorld = nullptr;
    vehicleWorldState = nullptr;
}

void VehicleTable::Construct()
{
    for (PhysicsObject*& object : objects)
        object = nullptr;
    std::memset(bodyToSlot, 0xFF, sizeof bodyToSlot);
    state = nullptr;
}

void VehicleTable::PostStep(const KoMathVPU::Vector4& dt)
{
    for (PhysicsObject* object : objects)
        if (object != nullptr)
            object->PostStep(state, dt);
}

bool VehicleTable::Register(PhysicsObject* object)
{
    if (object == nullptr || object->entryIndex < 0 || uint32_t(object->entryIndex) >= kPhysicsVehicleSlots)
        return false;
    objects[object->entryIndex] = object;
    return true;
}

PhysicsObject* VehicleTable::GetObjectOfBody(const RigidBody& body) const
{
    const uint32_t index = body.GetIndex();
    return index < kPhysicsBodySlots ? Get(bodyToSlot[index]) : nullptr;
}

void PhysicsWorld::Construct(void* sideRecordAddress)
{
    sideRecord = sideRecordAddress;
    islandManager.Construct();
    collisionWorld.Construct();
    vehicles.Construct();
    vehicles.state = this;
    collisionWorld.vehicleWorldState = this;
    jobSet = nullptr;
}

bool PhysicsWorld::Start(LinearArena* arena, PhysicsJobSet* jobs)
{
    if (arena == nullptr || !islandManager.Start(arena) || !collisionWorld.Start(arena))
        return false;
    for (PhysicsObject*& object : vehicles.objects)
        object = nullptr;
    jobSet = jobs;
    return true;
}

void PhysicsWorld::Step(const uint8_t* objectBytes, const void* exclusionPlanes, const KoMathVPU::Vector4& dt,
                        uint32_t stepArgument)
{
    (void)objectBytes;
    (void)exclusionPlanes;
    if (IsEmptyStep(dt))
        return;
    for (PhysicsObject* object : vehicles.objects)
        if (object != nullptr)
            object->RefreshShapes(vehicles.state);
    for (PhysicsObject* object : vehicles.objects)
        if (object != nullptr)
            object->Update(dt, stepArgument, vehicles.state);
}

void PhysicsWorld::SolveFrame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& dtArgument)
{
    islandManager.Frame(objectBytes, dt, dtArgument);
    for (PhysicsObject* object : vehicles.objects)
        if (object != nullptr)
            object->EndStep(dt, dtArgument, vehicles.state);
}

void PhysicsWorld::Reset()
{
    islandManager.Clear();
    for (PhysicsObject*& object : vehicles.objects)
        object = nullptr;
    collisionWorld.Clear();
}

bool PhysicsWorld::AddVehicle(PhysicsObject* object, int32_t slot, const void* description, uint32_t flag)
{
    (void)description;
    (void)flag;
    if (object == nullptr || slot < 0 || uint32_t(slot) >= kPhysicsVehicleSlots || vehicles.objects[slot] != nullptr)
        return false;
    vehicles.objects[slot] = object;
    return true;
}

void PhysicsWorld::RemoveVehicle(const PhysicsObject* object)
{
    if (object == nullptr)
        return;
    for (PhysicsObject*& slot : vehicles.objects)
        if (slot == object)
            slot = nullptr;
}
