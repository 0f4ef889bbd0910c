// The vehicle world's side of the network extrapolation: which cars are remote players', their
// vehicles, the separation hooks and the private physics step over the island manager.
#include "app/modules/module_directory.h"
#include "core/memory/linear_arena.h"
#include "gamelogic/game_logic_module.h"
#include "physics/island_builder.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/network_extrapolator.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/vehicle_world_step.h"

#include <algorithm>

using KoMathVPU::Vector4;

namespace
{
// Valid only for the pointer that MakeExtrapolationWorld stores as context. The hooks of the
// physics step get that same pointer through StepCars.
VehicleWorldModule& WorldOf(void* context)
{
    return *static_cast<VehicleWorldModule*>(context);
}

// Does not look at the owner, so a local or AI race car is returned too; IsRemoteCar is what tells
// them apart. The type check has to come before the cast, since a slot may hold another kind of
// vehicle.
RaceCarPhysicsObject* RemoteVehicle(void* context, int32_t slot)
{
    VehiclePhysicsObject* v = WorldOf(context).GetCarVehicle(slot);
    return v != nullptr && v->IsA(&RaceCarPhysicsObject::kTypeToken) ? static_cast<RaceCarPhysicsObject*>(v)
                                                                     : nullptr;
}

// Looked up afresh on every call, and null when the handle, its module or the record is absent, so
// callers need a single null check.
const RaceCarRecord* RemoteRecord(int32_t slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    return cars != nullptr ? cars->GetCarRecord(slot) : nullptr;
}

bool IsRemoteCar(void*, int32_t slot)
{
    const RaceCarRecord* record = RemoteRecord(slot);
    // An ownerless car is turned away first, because the owner is used below as a competitor
    // index.
    if (record == nullptr || record->owner == RaceCarRecord::kNoOwner)
        return false;
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    if (logic == nullptr)
        return false;
    // A running cutscene holds the cars it plays with.
    const DovViewModels::CutsceneManager* cutscene = logic->GetCutsceneManager();
    // While this holds, the car counts as not extrapolated, so Update drops its waiting states and
    // Correct leaves it alone.
    if (cutscene != nullptr && cutscene->PlaysCompetitor(int32_t(record->owner)))
        return false;
    return logic->GetCompetitorType(int32_t(record->owner)) == int32_t(kCompetitorRemotePlayer);
}

// --- Separation -----------------------------------------------------------------------------------

bool SeparationOwned(void* context, int32_t car)
{
    const RaceCarRecord* record = RemoteRecord(car);
    // Any owner will do here, unlike in IsRemoteCar, so the separation can also take in the cars
    // of local and AI competitors.
    return record != nullptr && record->owner != RaceCarRecord::kNoOwner &&
           RemoteVehicle(context, car) != nullptr;
}

bool SeparationCountdown(void* context, int32_t car)
{
    const RaceCarPhysicsObject* v = RemoteVehicle(context, car);
    return v != nullptr && v->countdownTimer > 0.0f;
}

Vector4 SeparationPosition(void* context, int32_t car)
{
    const RaceCarPhysicsObject* v = RemoteVehicle(context, car);
    const RigidBody* body = v != nullptr ? v->GetMainBody() : nullptr;
    // Without a body the answer is the origin, which cannot be told from a real position;
    // SeparationOwned already turns away a car without a vehicle.
    return body != nullptr ? body->position : Vector4{};
}

// Builds an oriented box from the car's local bounds: the axes come from the world matrix, the
// centre is the middle of the bounds carried into the world, and the extents are measured from
// that middle. A slot without a race car gives a box of zeros.
SeparationBox SeparationBoxOf(void* context, int32_t car)
{
    SeparationBox box{};
    const RaceCarPhysicsObject* v = RemoteVehicle(context, car);
    if (v == nullptr)
        return box;
    const KoMathVPU::Matrix44 m = v->GetWorldMatrix();
    // The bounds need not be even about the car's origin: from -2 to 3 along z the middle is 0.5
    // and the half extent 2.5.
    const Vector4 c{(v->localBoundsMin.x + v->localBoundsMax.x) * 0.5f,
                    (v->localBoundsMin.y + v->localBoundsMax.y) * 0.5f,
                    (v->localBoundsMin.z + v->localBoundsMax.z) * 0.5f, 0.0f};
    for (int32_t k = 0; k < 3; ++k)
        box.rows[k] = m.rows[k];
    // Row 3 is the position and rows 0 to 2 are the axes, so the local middle is added along each
    // axis. With unturned axes, a car at x = 10 and a middle of 0.5 along z has its centre at (10,
    // 0, 0.5).
    box.centre = Vector4{m.rows[3].x + c.x * m.rows[0].x + c.y * m.rows[1].x + c.z * m.rows[2].x,
                         m.rows[3].y + c.x * m.rows[0].y + c.y * m.rows[1].y + c.z * m.rows[2].y,
                         m.rows[3].z + c.x * m.rows[0].z + c.y * m.rows[1].z + c.z * m.rows[2].z, 0.0f};
    box.halfExtents =
        Vector4{v->localBoundsMax.x - c.x, v->localBoundsMax.y - c.y, v->localBoundsMax.z - c.z, 0.0f};
    return box;
}

// Shifts positions only; velocities and rotation stay, and the w of each position is kept as it
// was.
void SeparationMove(void* context, int32_t car, const Vector4& offset)
{
    RaceCarPhysicsObject* v = RemoteVehicle(context, car);
    if (v == nullptr)
        return;
    // Every body moves by the offset, so the world matrix's position shifts by it.
    for (int32_t b = 0; b < v->bodyCount; ++b)
        if (RigidBody* body = v->bodies[b])
            body->position = Vector4{body->position.x + offset.x, body->position.y + offset.y,
                                     body->position.z + offset.z, body->position.w};
}

// --- The private physics step ---------------------------------------------------------------------

IslandManager& IslandsOf(void* context)
{
    return WorldOf(context).islandManager;
}

void StepResetVolumes(void* context)
{
    WorldOf(context).collisionWorld.ClearListCounts();
}

// Zeroing the counts makes the sets of an earlier step disappear, since StepBuildIslands walks the
// arrays up to these counts. It must therefore run before StepBuildConstraints fills them again.
void StepResetGraph(void* context)
{
    IslandManager& islands = IslandsOf(context);
    islands.rowCount = islands.pairRowCount = islands.bodySetCount = islands.vehicleSetCount =
        islands.pairSetCount = islands.chassisSetCount = 0;
    if (islands.builder != nullptr)
        islands.builder->Reset();
}

// Without a builder this does nothing, as do the edge, constraint, island and solver hooks, so the
// step then passes without solving.
void StepUseNode(void* context, uint32_t body)
{
    if (IslandBuilder* builder = IslandsOf(context).builder)
        builder->MarkPresent(body);
}

void StepAddEdge(void* context, uint8_t kind, uint16_t joint, uint16_t a, uint16_t b)
{
    if (IslandBuilder* builder = IslandsOf(context).builder)
        builder->AddConstraint(kind, joint, a, b);
}

// The step's cars posed in their table slots and nothing else, then their hulls collided with
// the meshes attached to them and with one another.
void StepLaunchCollision(void* context, const StepVolume*, uint32_t, PhysicsObject* const* vehicles,
                         uint32_t vehicleCount, const Vector4& dt)
{
    VehicleWorldModule& module = WorldOf(context);
    PhysicsObject* posed[kPhysicsVehicleSlots] = {};
    for (uint32_t i = 0; i < vehicleCount; ++i)
    {
        PhysicsObject* v = vehicles[i];
        // The sign is checked before the cast to unsigned, which would turn a negative index into
        // a huge one. The comparison with the table makes sure that the slot still belongs to this
        // vehicle and not to another that took its entry.
        if (v != nullptr && v->entryIndex >= 0 && uint32_t(v->entryIndex) < kPhysicsVehicleSlots &&
            module.vehicles.objects[v->entryIndex] == v)
            posed[v->entryIndex] = v;
    }
    // The posed table is indexed by entry, with null for the vehicles left out, and the pair
    // collision below gets the same table, so both see the same cars.
    module.collisionWorld.BeginStep(posed, kPhysicsVehicleSlots);
    module.LaunchObjectCollision(dt);
    module.LaunchObjectPairCollision(posed, dt);
}

void StepFinishCollision(void* context)
{
    WorldOf(context).FinishObjectCollision();
}

void StepSortContacts(void* context, const Vector4&)
{
    VehicleWorldModule& module = WorldOf(context);
    module.SortObjectContacts(reinterpret_cast<const uint8_t*>(&module.simWorld.objectBytes),
                              &module.simWorld.exclusionPlanes);
}

// The contact sets of the cars' world contacts, their pair sets and the wheels' chassis sets, as
// the full step builds them.
void StepBuildConstraints(void* context, const Vector4& dt, const Vector4& invDt)
{
    IslandManager& islands = IslandsOf(context);
    if (islands.builder == nullptr)
        return;
    islands.BuildContactSetsInline(nullptr, dt, invDt);
    // Touching cars get their pair sets, whose references join their islands below.
    islands.BuildPairContactSets(dt, invDt);
    islands.BuildChassisSets();
}

// The order matters: the islands of the single vehicles are built first, then those of touching
// cars are joined, then the contact sets are added by body, and the layout comes last, when the
// islands have all their members. The number given with each set tells its array: 0 for body sets,
// 1 for chassis sets and 2 for vehicle sets.
void StepBuildIslands(void* context, PhysicsObject* const* vehicles, uint32_t count)
{
    IslandManager& islands = IslandsOf(context);
    if (IslandBuilder* builder = islands.builder)
    {
        builder->BuildPerObject(vehicles, count);
        builder->JoinByPairContacts();
        // Every set in its body's island, so the solver meets the cars' contacts.
        for (uint32_t i = 0; i < islands.vehicleSetCount; ++i)
            builder->AddContactSet(islands.vehicleSets[i].bodyIndex, 2, uint16_t(i));
        for (uint32_t i = 0; i < islands.bodySetCount; ++i)
            builder->AddContactSet(islands.bodySets[i].bodyIndex, 0, uint16_t(i));
        for (uint32_t i = 0; i < islands.chassisSetCount; ++i)
            builder->AddContactSet(islands.chassisSets[i].bodyIndex, 1, uint16_t(i));
        builder->LayOut();
    }
}

void StepSolve(void* context, const Vector4& dt, const Vector4& invDt)
{
    (void)invDt;
    IslandManager& islands = IslandsOf(context);
    if (islands.builder == nullptr)
        return;
    islands.LaunchSolver(dt);
    islands.SolveLargeIslands(dt);
    // Waits before returning because Extrapolate captures the vehicles' new motion straight after
    // the step.
    islands.WaitSolver();
}

// Binds the hooks above to one VehicleWorldStep call for the cars in the mask. Without the
// module's scratch buffer it returns at once and nothing is stepped.
void StepCars(void* context, uint8_t mask, const Vector4& dt, const Vector4& invDt)
{
    VehicleWorldModule& module = WorldOf(context);
    if (module.scratchBuffer == nullptr)
        return;
    VehicleStepCars cars;
    cars.context = context;
    // The same lookup as in the extrapolation, so the step works on the very vehicles that
    // Extrapolate has just posed and will capture.
    cars.vehicle = RemoteVehicle;
    VehicleStepPhysics physics;
    physics.context = context;
    physics.resetVolumes = StepResetVolumes;
    physics.launchCollision = StepLaunchCollision;
    physics.finishCollision = StepFinishCollision;
    physics.sortContacts = StepSortContacts;
    physics.buildConstraints = StepBuildConstraints;
    physics.resetGraph = StepResetGraph;
    physics.useNode = StepUseNode;
    physics.addEdge = StepAddEdge;
    physics.buildIslands = StepBuildIslands;
    physics.solve = StepSolve;
    LinearArena scratch;
    // The smaller of the two sizes is passed, so the arena stays within both the step's own limit
    // and the frame's scratch size.
    VehicleWorldStep(mask, cars, physics, scratch, module.scratchBuffer,
                     std::min<uint32_t>(VehicleStep::kScratchBytes, kPhysicsFrameScratchBytes), dt, invDt);
}
} // namespace

// The result holds a bare pointer to the module, so it must not be used after the module is gone.
// It keeps no other state, and one made anew for each update works like one that is kept.
ExtrapolationWorld MakeExtrapolationWorld(VehicleWorldModule& module)
{
    ExtrapolationWorld world;
    world.context = &module;
    world.isRemoteCar = IsRemoteCar;
    world.vehicle = RemoteVehicle;
    world.stepCars = StepCars;
    // The separation gets its own copy of the context because Update hands SeparateCars this part
    // alone.
    world.separation.context = &module;
    world.separation.isOwned = SeparationOwned;
    world.separation.hasCountdown = SeparationCountdown;
    world.separation.mainBodyPosition = SeparationPosition;
    world.separation.box = SeparationBoxOf;
    world.separation.move = SeparationMove;
    return world;
}
