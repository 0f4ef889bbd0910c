// The island manager's frame: constraints and contact sets gathered, islands built and solved.
#include <cmath>
#include <cstring>

#include "physics/contact_set_job.h"
#include "physics/joints.h"
#include "physics/physics_job_set.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/solver_job.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

// Runs one step in an order the later stages depend on. Sets are stored by index and the builder
// is given only those indices, so a set must keep its place until the solve and the result steps
// are over.
void IslandManager::Frame(const uint8_t* objectBytes, const Vector4& dt, const Vector4& dtArgument)
{
    ++frames;
    if (bodies == nullptr || builder == nullptr)
        return;
    // 1-3: the present bodies and every joint of both pools as a reference.
    builder->Reset();
    rowCount = pairRowCount = bodySetCount = vehicleSetCount = pairSetCount = chassisSetCount = 0;
    for (int32_t i = 0; i < int32_t(kPhysicsBodySlots); ++i)
        if (GetBody(i) != nullptr)
            builder->MarkPresent(uint32_t(i));
    for (uint32_t p = 0; p < 2; ++p)
    {
        const ko::physics::TypedPool& pool = jointPools[p];
        for (int32_t slot = 0; slot < pool.GetNextSlot(); ++slot)
        {
            if (!pool.IsSlotUsed(slot))
                continue;
            const auto* joint = static_cast<const Joint*>(pool.GetSlotRecord(slot));
            // The tag tells the two pools apart: kind 2 becomes 3 in the first pool and 19 in the
            // second. 0 stays free for the pair sets, which BuildPairContactSets adds.
            builder->AddConstraint(uint8_t(pool.GetSlotKind(slot) + (p == 0 ? 1 : 17)), uint16_t(slot),
                                   uint16_t(joint->bodyA), uint16_t(joint->bodyB));
        }
    }
    // 4-7: the world's contact sets on the job while the pair sets and the islands are built here.
    LaunchContactSets(objectBytes, dt, dtArgument);
    BuildPairContactSets(dt, dtArgument);
    // Pair sets join two bodies, so they must be added before the islands are built. The other
    // sets belong to one body each and can be sorted in afterwards.
    builder->Build();
    // The wait must end before BuildChassisSets: the wheels' rows start at rowCount, and only here
    // does that count take in the rows the job has written.
    FinishContactSets();
    // 8: the wheels' chassis sets.
    BuildChassisSets();
    // 9-10: every set in its body's island, then the lists.
    for (uint32_t i = 0; i < vehicleSetCount; ++i)
        builder->AddContactSet(vehicleSets[i].bodyIndex, 2, uint16_t(i));
    for (uint32_t i = 0; i < bodySetCount; ++i)
        builder->AddContactSet(bodySets[i].bodyIndex, 0, uint16_t(i));
    for (uint32_t i = 0; i < chassisSetCount; ++i)
        builder->AddContactSet(chassisSets[i].bodyIndex, 1, uint16_t(i));
    builder->LayOut();
    // 11-13: the small islands on the job, the large ones here meanwhile.
    LaunchSolver(dt);
    SolveLargeIslands(dt);
    // Results are read from the sets only once the workers have stopped writing to them.
    WaitSolver();
    // 14-15: what the sets leave for the vehicles.
    StoreSurfaceResults();
    StoreChassisResults();
}

// These records go into the next frame's contact set parameters. They start cleared, so a vehicle
// without a set in this step carries nothing over.
void IslandManager::StoreSurfaceResults()
{
    for (VehicleContactMemory& memory : surfaceRecords)
        memory = VehicleContactMemory{};
    // A set without an update is passed over, and so is a contact index outside the table. If two
    // sets name the same index, the later one stays.
    for (uint32_t i = 0; i < vehicleSetCount; ++i)
        if (vehicleSets[i].updateCount != 0 && vehicleSets[i].contactIndex < kVehicleSetCapacity)
            vehicleSets[i].Save(&surfaceRecords[vehicleSets[i].contactIndex]);
}

// Returns null, with no count changed, when there is no main body or set storage, when sets or
// rows are used up, or when the body is neither main body nor wheel. The wheel argument may be the
// main body itself.
ChassisContactSet* IslandManager::CreateChassisSet(PhysicsObject& object, RigidBody& wheel, bool raceCar)
{
    RigidBody* chassis = object.GetMainBody();
    if (chassis == nullptr || chassisSets == nullptr || chassisSetCount >= kChassisSetCapacity ||
        rowCount >= kRowCapacity)
        return nullptr;
    uint8_t number = ChassisContactSet::kOtherWheel;
    if (&wheel == chassis)
        number = ChassisContactSet::kMainBodyWheel;
    // This search comes second, so a main body that is also a wheel gets its wheel number.
    for (int32_t w = 1; w <= 4; ++w)
        if (object.GetWheelBody(w) == &wheel)
            number = uint8_t(w);
    // Only the main body and the four wheels have a record to take the result.
    if (number >= ChassisContactSet::kWheelRecords)
        return nullptr;
    ChassisContactSet& set = chassisSets[chassisSetCount];
    set.Init(rowArea + rowCount, wheel.GetIndex(), Vector4Splat(kChassisRestitution),
             Vector4Splat(kDefaultFriction), Vector4Splat(kDefaultFriction), number, kRowCapacity - rowCount);
    set.chassisBodyIndex = int16_t(chassis->GetIndex());
    // The car fills its part: a race car its mount, tyre records and wheel rows, a traffic car its
    // mount and the ground contact of its wheel probe, without which its wheels would hold
    // nothing up.
    if (chassisLinks.linkVehicle != nullptr)
        chassisLinks.linkVehicle(object, set);
    // Rounded up to whole pairs: 0 stays 0, 1 becomes 2, 3 becomes 4. An even rowCount suits
    // LaunchContactSets, which hands out the rest in units of two rows.
    rowCount += 2 * ((uint32_t(set.rowCount) + 1) / 2);
    // These two arrays run parallel to chassisSets; StoreChassisResults uses them to find the
    // object and the right callback.
    chassisSetObjects[chassisSetCount] = &object;
    chassisSetIsRaceCar[chassisSetCount] = raceCar ? 1 : 0;
    ++chassisSetCount;
    return &set;
}

void IslandManager::BuildChassisSets()
{
    chassisSetCount = 0;
    if (world == nullptr || chassisLinks.wheelBodies == nullptr)
        return;
    for (PhysicsObject* object : world->vehicles.objects)
    {
        RigidBody* main = object != nullptr ? object->GetMainBody() : nullptr;
        if (main == nullptr || main->IsInactive())
            continue;
        const uint8_t family = world->DescribeContactSubject(*main).family;
        if (family != PairContactSubject::kRaceCar && family != PairContactSubject::kTraffic)
            continue;
        const uint32_t marked = chassisLinks.wheelBodies(*object);
        // The mask has 32 bits, so a body past index 31 can't be marked, and shifting that far
        // would be undefined. A body that CreateChassisSet refuses is simply left out.
        for (int32_t b = 0; b < object->bodyCount && b < 32; ++b)
            if ((marked & (1u << b)) != 0 && object->bodies[b] != nullptr)
                CreateChassisSet(*object, *object->bodies[b], family == PairContactSubject::kRaceCar);
    }
}

// Calls back once for each set: a race car receives its tyre record, a traffic car the result
// vector. Either callback may be null, and its results are then dropped.
void IslandManager::StoreChassisResults()
{
    for (uint32_t i = 0; i < chassisSetCount; ++i)
    {
        const ChassisContactSet& set = chassisSets[i];
        PhysicsObject* object = chassisSetObjects[i];
        if (object == nullptr || set.wheelNumber >= ChassisContactSet::kWheelRecords)
            continue;
        if (chassisSetIsRaceCar[i] != 0)
        {
            if (chassisLinks.storeRaceCarResult != nullptr)
                chassisLinks.storeRaceCarResult(*object, set.wheelNumber, set.tyreContact);
        }
        else if (chassisLinks.storeTrafficResult != nullptr)
            chassisLinks.storeTrafficResult(*object, set.wheelNumber, set.result);
    }
}

PhysicsJobSet* IslandManager::GetJobSet() const
{
    return world != nullptr ? world->jobSet : nullptr;
}

namespace
{
// A job can only take the work when the set has workers to start.
bool IslandJobsCanRun(const PhysicsJobSet* jobs)
{
    return jobs != nullptr && jobs->GetJobCount() != 0;
}

ContactSetJobParameters MakeContactSetParameters(const IslandManager& m, const uint8_t* objectBytes,
                                                 const Vector4& dt, const Vector4& dtArgument)
{
    ContactSetJobParameters p;
    // The block is handed to the job set as raw bytes, so padding gets a defined value too.
    std::memset(&p, 0, sizeof p);
    const CollisionWorld* cw = m.world != nullptr ? &m.world->collisionWorld : nullptr;
    p.listQ = cw != nullptr ? cw->listQ : nullptr;
    p.countQ = cw != nullptr ? cw->countQ : 0;
    p.bodyPool = &m.bodyPool;
    p.objectBytes = reinterpret_cast<const PhysicsObjectBytes*>(objectBytes);
    // Tuning and the last step's surface records go in by value, so the block doesn't refer back
    // to the manager's tables.
    std::memcpy(p.tuning, m.vehicleContactTuning, sizeof p.tuning);
    static_assert(sizeof p.surfaceRecords == sizeof m.surfaceRecords);
    std::memcpy(p.surfaceRecords, m.surfaceRecords, sizeof p.surfaceRecords);
    p.dt = dt;
    p.dtArgument = dtArgument;
    // The job appends through these pointers into the manager's own outputs, which must not be set
    // up again before FinishContactSets has waited.
    p.rows = const_cast<AtomicAppendArray*>(&m.outRows);
    p.vehicleSets = const_cast<AtomicAppendArray*>(&m.outVehicleSets);
    p.bodySets = const_cast<AtomicAppendArray*>(&m.outBodySets);
    p.rowBase = m.rowArea + m.rowCount;
    p.defaultRestitution = 0.0f;
    p.defaultFriction = IslandManager::kDefaultFriction;
    p.roughFriction = IslandManager::kRoughFriction;
    return p;
}
} // namespace

// Starts the contact set work, or does all of it before returning when no job takes it.
// FinishContactSets must follow in both cases, since the counts don't change here.
void IslandManager::LaunchContactSets(const uint8_t* objectBytes, const Vector4& dt,
                                      const Vector4& dtArgument, bool onJob)
{
    contactSetSlot = -1;
    if (world == nullptr || rowArea == nullptr)
        return;
    // The three outputs over what the frame has not used yet; the counts are added after the wait.
    outRows.Init(rowArea + rowCount, (kRowCapacity - rowCount) / 2 * 128, 128, nullptr, 0);
    // Sizes are in bytes, and each output starts behind the entries already in use. Row space
    // comes in units of 128 bytes, two rows each: with 6 rows free, three units fit.
    outVehicleSets.Init(vehicleSets + vehicleSetCount,
                        (kVehicleSetCapacity - vehicleSetCount) * uint32_t(sizeof(VehicleContactSet)),
                        uint32_t(sizeof(VehicleContactSet)), nullptr, 0);
    outBodySets.Init(bodySets + bodySetCount,
                     (kBodySetCapacity - bodySetCount) * uint32_t(sizeof(BodyContactSet)),
                     uint32_t(sizeof(BodyContactSet)), nullptr, 0);
    outRows.Reset();
    outVehicleSets.Reset();
    outBodySets.Reset();
    const ContactSetJobParameters parameters = MakeContactSetParameters(*this, objectBytes, dt, dtArgument);
    CollisionWorld& cw = world->collisionWorld;
    PhysicsJobSet* jobs = GetJobSet();
    // The push is the last condition, so a block exists only when the branch is entered, and the
    // pop below matches it even if the launch fails.
    if (onJob && IslandJobsCanRun(jobs) && cw.runTable != nullptr &&
        jobs->PushParameterBlock(&parameters, sizeof parameters, true))
    {
        jobs->SetWorkItems(cw.runTable, int32_t(cw.runCount), int32_t(sizeof(ContactRunTableEntry)));
        contactSetSlot = jobs->Launch(8);
        jobs->PopParameterBlock();
        if (contactSetSlot >= 0)
            return;
    }
    // The same work here, over the same outputs.
    static ContactSetJobContext context;
    context.parameters = parameters;
    for (uint32_t r = 0; r < cw.runCount && cw.runTable != nullptr; ++r)
        BuildContactSet(&context, &cw.runTable[r], r);
}

void IslandManager::FinishContactSets()
{
    // Without this wait the counts below could miss sets that workers are still appending.
    if (PhysicsJobSet* jobs = GetJobSet(); jobs != nullptr && contactSetSlot >= 0)
        jobs->Wait(contactSetSlot);
    contactSetSlot = -1;
    bodySetCount += outBodySets.BeginRead();
    vehicleSetCount += outVehicleSets.BeginRead();
    // Units become rows: 19 units add 38.
    rowCount += 2 * outRows.BeginRead();
}

// With onJob false the work is complete when the launch returns, so FinishContactSets has nothing
// to wait for and just adds the counts.
void IslandManager::BuildContactSetsInline(const uint8_t* objectBytes, const Vector4& dt,
                                           const Vector4& dtArgument)
{
    if (world == nullptr || rowArea == nullptr)
        return;
    LaunchContactSets(objectBytes, dt, dtArgument, false);
    FinishContactSets();
}

void IslandManager::BuildPairContactSets(const Vector4& dt, const Vector4&)
{
    if (world == nullptr)
        return;
    const CollisionWorld& cw = world->collisionWorld;
    uint32_t i = 0;
    while (cw.listP != nullptr && i < cw.countP)
    {
        const ContactRecord& head = cw.listP[i];
        if (IsEmptyContact(head))
        {
            ++i;
            continue;
        }
        // The run of records between the same two bodies (the list is sorted by them).
        uint32_t end = i + 1;
        // This relies on the sorted order: a pair whose records were split by another pair would
        // get two sets. Records a-b, a-b, a-c give runs of 2 and 1.
        while (end < cw.countP && cw.listP[end].tag1First == head.tag1First &&
               cw.listP[end].tag1Second == head.tag1Second)
            ++end;
        RigidBody* a = GetBody(int16_t(head.tag1First));
        RigidBody* b = GetBody(int16_t(head.tag1Second));
        const uint32_t n = end - i;
        // A run is taken whole or not at all. The check uses n, the most rows the run can need,
        // although AddRow may accept fewer.
        if (a != nullptr && b != nullptr && a != b && pairSetCount < kPairSetCapacity &&
            pairRowCount + n <= kPairRowCapacity)
        {
            // The parameters by the two objects' contact classes.
            const PairContactParams params = PairContactParams::Select(world->DescribeContactSubject(*a),
                                                                       world->DescribeContactSubject(*b));
            PairContactSet& set = pairSets[pairSetCount];
            set.Init(pairRowArea + pairRowCount, head.tag1First, head.tag1Second, params.restitutionSource,
                     params.kineticSource, params.staticSource);
            set.shares = Vector4{params.linearShareA.x, params.linearShareB.x, params.angularShareA.x,
                                 params.angularShareB.x};
            set.liftCapBody = uint8_t(params.liftCap);
            for (uint32_t r = i; r < end; ++r)
            {
                // The points are stored in each body's own space. pairRowCount rises only for a
                // row that AddRow accepts, so the next set starts right behind the last one.
                const ContactRecord& record = cw.listP[r];
                if (set.AddRow(*a, *b, record.normal, a->WorldToLocalPoint(record.point1),
                               b->WorldToLocalPoint(record.point2)))
                    ++pairRowCount;
            }
            set.ClassifyRam(*a, *b, dt, params.ramHalfExtents, params.ramBoxCentre, params.ramSubjectIsA != 0,
                            params.ramEnabled != 0, params.ramWidthScale);
            // The index is the count before it rises, and tag 0 marks a pair set. This link puts
            // both bodies in one island.
            builder->AddConstraint(0, uint16_t(pairSetCount), head.tag1First, head.tag1Second);
            ++pairSetCount;
        }
        // Moves on even when the run was skipped, or the loop would come back to it forever.
        i = end;
    }
}

// Copies the counts as they stand, so it must be called after the step's sets are gathered.
// bodyCount is the number of slots, not of bodies present.
SolverContext IslandManager::MakeSolverContext(const Vector4& dt) const
{
    SolverContext context;
    context.bodies = bodies;
    context.bodyCount = kPhysicsBodySlots;
    context.bodySets = bodySets;
    context.bodySetCount = bodySetCount;
    context.vehicleSets = vehicleSets;
    context.vehicleSetCount = vehicleSetCount;
    context.pairSets = pairSets;
    context.pairSetCount = pairSetCount;
    context.chassisSets = chassisSets;
    context.chassisSetCount = chassisSetCount;
    context.jointsA = &jointPools[0];
    context.jointsB = &jointPools[1];
    context.velocityPasses = velocityPasses;
    context.restitutionSubSteps = restitutionSubSteps;
    context.runVelocityPasses = 1;
    context.dt = dt;
    context.invDt = KoMathVPU::ToVector4(KoMathVPU::ReciprocalRefined(KoMathVPU::Load(dt)));
    context.restTime = Vector4Splat(restTime);
    context.linearRestSpeed = Vector4Splat(linearRestSpeed);
    context.angularRestSpeed = Vector4Splat(angularRestSpeed);
    return context;
}

void IslandManager::LaunchSolver(const Vector4& dt)
{
    solverSlot = -1;
    if (builder == nullptr || builder->GetIslandCount() == 0)
        return;
    const SolverContext context = MakeSolverContext(dt);
    PhysicsJobSet* jobs = GetJobSet();
    if (IslandJobsCanRun(jobs) && jobs->PushParameterBlock(&context, sizeof context, true))
    {
        // All islands are offered, the large ones too; SolveIslandItem leaves those for
        // SolveLargeIslands.
        jobs->SetWorkItems(const_cast<IslandRecord*>(&builder->GetIsland(0)),
                           int32_t(builder->GetIslandCount()), int32_t(sizeof(IslandRecord)));
        solverSlot = jobs->Launch(4);
        jobs->PopParameterBlock();
        if (solverSlot >= 0)
            return;
    }
    // No job: the small islands here, with the job's 15 saved velocities.
    static SolverJobContext local;
    // local is static and lives on after the call, while this copy doesn't, so the pointer to it
    // is cleared at the end.
    SolverContext solver = context;
    local.solver = &solver;
    for (uint32_t i = 0; i < builder->GetIslandCount(); ++i)
        SolveIslandItem(&local, &builder->GetIsland(i), i);
    local.solver = nullptr;
}

void IslandManager::SolveLargeIslands(const Vector4& dt)
{
    if (builder == nullptr)
        return;
    const SolverContext context = MakeSolverContext(dt);
    Vector4 linear[kPhysicsBodySlots];
    Vector4 angular[kPhysicsBodySlots];
    for (uint32_t i = 0; i < builder->GetIslandCount(); ++i)
    {
        const IslandRecord& island = builder->GetIsland(i);
        // The exact complement of the job's limit: an island of 15 goes to the job and one of 16
        // is solved here, so none is solved twice or missed.
        if (island.bodyCount > int16_t(SolverContext::kJobIslandBodies))
            context.SolveIsland(island, linear, angular, kPhysicsBodySlots);
    }
}

void IslandManager::WaitSolver()
{
    // The slot is -1 when the islands were solved inline or there were none, and the wait is then
    // skipped.
    if (PhysicsJobSet* jobs = GetJobSet(); jobs != nullptr && solverSlot >= 0)
        jobs->Wait(solverSlot);
    solverSlot = -1;
}
