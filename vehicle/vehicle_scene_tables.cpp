// The vehicle world's side of the physics step's contact work: each object's cache of the world
// triangles near it, and the tables that tell the contact code what each body belongs to.
#include <cstring>

#include "app/modules/module_directory.h"
#include "collision/queries/scene_module.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_physics_hooks.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
// Gives the physics step its per-object view of the vehicle world, in two passes over the entry
// table. FillTriangleCaches points a physics vehicle's mesh shape at the scene triangles cached
// for its entry, then FilterTriangles switches off those that KeepsTriangle rejects for the car's
// condition and driver. BuildClassificationTables resets the body, contact and exclusion tables
// and fills them again from the objects in use. Both passes judge a race car with
// IsWreckedOrKnocked, so its triangles and its body class follow the same rule.
constexpr uint32_t kFlagNotHealthyA = 4;
constexpr uint32_t kFlagHealthy = 8;
constexpr uint32_t kFlagNotHealthyB = 16;
constexpr uint32_t kFlagLocalDriver = 64;
// Competitor type of the local player.
constexpr uint32_t kLocalCompetitor = 0;
// Shapes 0 to 3 of a vehicle are its wheels; its volumes start after them.
constexpr int32_t kFirstVolumeShape = 4;

// Null when the scene handle or its module is missing; the caller then goes on as if no object had
// cached triangles. The pointer leads into the module, which keeps ownership.
const CachedTriangleList* FindSceneTriangleCache()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Scene);
    auto* scene = handle != nullptr ? handle->Module<VX::Scene::SceneModule>() : nullptr;
    return scene != nullptr ? &scene->triangleCache : nullptr;
}

bool IsWreckedOrKnocked(const RaceCarPhysicsObject& car)
{
    return car.driveState != 0 || car.knockedA != 0 || car.knockedB != 0;
}

// Class and owning slot for every body of the object the contact code may name.
void ClassifyBodies(PhysicsObjectBytes& bytes, const PhysicsObject& object, uint8_t code, int32_t entry)
{
    for (int32_t i = 0; i < object.bodyCount && i < PhysicsObject::kMaxBodies; ++i)
    {
        const RigidBody* body = object.bodies[i];
        // The index comes from the body, not from this loop, so it is checked against the table
        // before both writes.
        if (body == nullptr || body->index >= sizeof bytes.kind)
            continue;
        bytes.kind[body->index] = code;
        bytes.vehicleSlot[body->index] = uint8_t(entry);
    }
}

// The vehicle's volumes after the wheels' go into the exclusion table. The physics shapes carry
// no sub-shape list of their own, so each volume registers an empty list for now.
void RegisterVolumes(ExclusionPlaneTable& table, const PhysicsObject& object)
{
    // An object with four shapes or fewer registers nothing. A negative ownerEntry has to be
    // skipped because the cast to unsigned would turn it into a huge index.
    for (int32_t i = kFirstVolumeShape; i < object.shapeCount && i < PhysicsObject::kMaxShapes; ++i)
        if (const PhysicsShape* shape = object.shapes[i])
            if (shape->ownerEntry >= 0)
                table.RegisterVolume(uint32_t(shape->ownerEntry), nullptr, 0);
}
} // namespace

// The first matching bit decides and later bits are not looked at. Flags 12 (4 + 8) on a healthy
// race car give false through bit 4, although bit 8 alone would keep the triangle. Flags with none
// of the four bits keep it for everyone.
bool VehicleSimWorld::KeepsTriangle(uint32_t surfaceFlags, bool healthyRaceCar, bool localDriver)
{
    if ((surfaceFlags & kFlagNotHealthyA) != 0)
        return !healthyRaceCar;
    if ((surfaceFlags & kFlagHealthy) != 0)
        return healthyRaceCar;
    if ((surfaceFlags & kFlagNotHealthyB) != 0)
        return !healthyRaceCar;
    if ((surfaceFlags & kFlagLocalDriver) != 0)
        return localDriver;
    return true;
}

void VehicleSimWorld::FillTriangleCaches()
{
    if (entries == nullptr || module == nullptr)
        return;
    CollisionWorld& world = module->collisionWorld;
    const CachedTriangleList* cache = FindSceneTriangleCache();
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
    {
        if (sceneRegistered[entry] == 0)
            continue;
        auto* object =
            entries[entry].inUse != 0 ? static_cast<PhysicsObject*>(entries[entry].object) : nullptr;
        // Zero means no handle yet. This stands before the object test, so a registered entry gets
        // its handle even while it holds no object, and later fills reuse it.
        if (sceneHandles[entry] == 0)
            sceneHandles[entry] = world.AllocateSceneHandle(entry);
        PhysicsShape* mesh = world.GetSceneShape(sceneHandles[entry]);
        if (object == nullptr || !HasPhysicsVehicle(entry))
            continue;
        // Stored even when null, so the object does not hold on to a mesh pointer from an earlier
        // fill.
        object->meshShape = mesh;
        if (mesh == nullptr)
            continue;
        const CachedObjectSlot* slot = cache != nullptr ? cache->GetSlot(uint32_t(entry)) : nullptr;
        // Must come before FilterTriangles, which works on whatever batches the mesh holds. An
        // entry without a cache slot passes null and a count of 0.
        world.ResetSceneCache(sceneHandles[entry],
                              slot != nullptr ? cache->GetSlotBatches(uint32_t(entry)) : nullptr,
                              slot != nullptr ? slot->batchCount : 0);
        // Objects that are not race cars keep both values false: they lose triangles decided by
        // bits 8 and 64 and keep those decided by bits 4 and 16.
        bool healthy = false;
        bool localDriver = false;
        if (object->IsA(&RaceCarPhysicsObject::kTypeToken))
        {
            const auto& car = *static_cast<const RaceCarPhysicsObject*>(object);
            healthy = !IsWreckedOrKnocked(car);
            localDriver = Vehicle::IsDrivenByPlayer(car, kLocalCompetitor);
        }
        FilterTriangles(*mesh, healthy, localDriver);
    }
}

void VehicleSimWorld::FilterTriangles(PhysicsShape& mesh, bool healthyRaceCar, bool localDriver)
{
    if (mesh.area.mesh.batches == nullptr)
        return;
    uint64_t* mask = mesh.area.mesh.enableMask;
    for (int32_t b = 0; b < mesh.area.mesh.batchCount; ++b)
    {
        const TriangleBatch4& batch = mesh.area.mesh.batches[b];
        const float* presence = &batch.presence.x;
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            uint32_t present = 0;
            // The lane is tested by its bits, not as a number, so a pattern that compares equal to
            // 0.0f, such as minus zero, still counts as present.
            std::memcpy(&present, presence + lane, sizeof present);
            if (present == 0 || KeepsTriangle(batch.words[lane], healthyRaceCar, localDriver))
                continue;
            const uint32_t bit = uint32_t(b) * 4 + uint32_t(lane);
            // One bit per triangle, four per batch: batch 17, lane 2 is bit 70, which is bit 6 of
            // word 1. Bits are only cleared here, never set.
            mask[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
        }
    }
}

void VehicleSimWorld::BuildClassificationTables()
{
    // The tables are reset before the entries test, so a world without entries ends with empty
    // tables rather than those of the last build.
    exclusionPlanes.Clear();
    std::memset(objectBytes.kind, kNoClass, sizeof objectBytes.kind);
    std::memset(objectBytes.vehicleSlot, kNoClass, sizeof objectBytes.vehicleSlot);
    std::memset(objectBytes.contactIndex, PhysicsObjectBytes::kNoContactIndex,
                sizeof objectBytes.contactIndex);
    if (entries == nullptr)
        return;
    for (int32_t entry = 0; entry < kEntryCount; ++entry)
    {
        const auto* object =
            entries[entry].inUse != 0 ? static_cast<const PhysicsObject*>(entries[entry].object) : nullptr;
        if (object == nullptr)
            continue;
        if (object->IsA(&TrafficPhysicsObject::kTypeToken))
        {
            ClassifyBodies(objectBytes, *object, kClassTraffic, entry);
            RegisterVolumes(exclusionPlanes, *object);
        }
        else if (object->IsA(&RaceCarPhysicsObject::kTypeToken))
        {
            const auto& car = *static_cast<const RaceCarPhysicsObject*>(object);
            ClassifyBodies(objectBytes, car, IsWreckedOrKnocked(car) ? kClassWreckedRaceCar : kClassRaceCar,
                           entry);
            if (car.raceCarIndex >= 0 && car.raceCarIndex < kRaceCars)
            {
                // Two steps lead to the value: entry 9 holding race car 2 sets contactIndex[9] = 2
                // and contactValue[2]. A car whose index is out of range keeps kNoContactIndex.
                // contactValue is not reset above, so only values reached through contactIndex
                // belong to this build.
                objectBytes.contactIndex[entry] = uint8_t(car.raceCarIndex);
                objectBytes.contactValue[car.raceCarIndex] = car.extraFloat;
            }
            RegisterVolumes(exclusionPlanes, car);
        }
        else if (object->IsA(&SpikeStripPhysicsObject::kTypeToken))
            ClassifyBodies(objectBytes, *object, kClassSpikeStrip, entry);
        else if (object->IsA(&GenericPhysicsObject::kTypeToken))
            ClassifyBodies(objectBytes, *object, kClassGenericProp, entry);
    }
}
