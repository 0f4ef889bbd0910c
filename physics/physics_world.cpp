#include "physics/physics_world.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/math/rotation_utilities.h"
#include "core/memory/linear_arena.h"
#include "physics/collide_jobs.h"
#include "physics/contact_process_jobs.h"
#include "physics/contact_set_job.h"
#include "physics/joints.h"
#include "physics/physics_definition.h"
#include "physics/physics_job_set.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "physics/solver_job.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kBodyGravity = -9.81f;
// Collision-object flags of a body's shapes: 44, or 12 without flag 32 when the body asks.
constexpr uint32_t kBodyShapeFlags = 44;
constexpr uint32_t kBodyShapeFlagsNoGroup = 12;
constexpr uint32_t kChassisShapeFlags = 32;
constexpr float kChassisDrop = 0.3f;
constexpr float kChassisHeight = 0.7f;

// The inverse of a rigid pose: rotation transposed, translation -p R^T.
Matrix44 InversePose(const Matrix44& pose)
{
    const Vector4* r = pose.rows;
    const Vector4& p = pose.rows[3];
    Matrix44 out;
    out.rows[0] = Vector4{r[0].x, r[1].x, r[2].x, 0.0f};
    out.rows[1] = Vector4{r[0].y, r[1].y, r[2].y, 0.0f};
    out.rows[2] = Vector4{r[0].z, r[1].z, r[2].z, 0.0f};
    const auto dot = [&p](const Vector4& v) { return p.x * v.x + p.y * v.y + p.z * v.z; };
    out.rows[3] = Vector4{-dot(r[0]), -dot(r[1]), -dot(r[2]), 1.0f};
    return out;
}
} // namespace

bool IsEmptyStep(const KoMathVPU::Vector4& dt)
{
    return std::fabs(dt.x) <= KoMathVPU::kEpsilon && std::fabs(dt.y) <= KoMathVPU::kEpsilon &&
           std::fabs(dt.z) <= KoMathVPU::kEpsilon && std::fabs(dt.w) <= KoMathVPU::kEpsilon;
}

void IslandManager::Construct()
{
    std::memcpy(vehicleContactTuning, kVehicleContactTuning, sizeof vehicleContactTuning);
    rowCount = pairRowCount = bodySetCount = vehicleSetCount = pairSetCount = 0;
    for (VehicleContactMemory& memory : surfaceRecords)
        memory = VehicleContactMemory{};
    frames = 0;
    solverSlot = contactSetSlot = -1;
    bodies = nullptr;
    std::memset(bodyGroups, 0xFF, sizeof bodyGroups);
}

bool IslandManager::Start(LinearArena* arena)
{
    if (arena == nullptr)
        return false;
    if (bodies != nullptr)
        return true;
    static_assert(sizeof(RigidBody) == ko::physics::RecordPool::kRecordBytes);
    const uint32_t saved = arena->GetAlignment();
    if (!ko::physics::RecordPool::InitFromArena(bodyPool, *arena, kPhysicsBodySlots))
        return false;
    // The joint pools, each over a block of its own at 128-byte alignment.
    struct PoolShape
    {
        uint32_t bytes;
        ko::physics::TypedPool::Slot* slots;
        uint32_t slotCount;
        const JointKindRange* ranges;
        uint32_t rangeCount;
    };
    const PoolShape pools[2] = {{kJointPoolABytes, jointSlotsA, kJointPoolASlots, kJointRangesA, 8},
                                {kJointPoolBBytes, jointSlotsB, kJointPoolBSlots, kJointRangesB, 3}};
    void* blocks[2] = {};
    arena->SetAlignment(128);
    for (uint32_t p = 0; p < 2; ++p)
        blocks[p] = arena->Allocate(pools[p].bytes);
    arena->SetAlignment(saved);
    for (uint32_t p = 0; p < 2; ++p)
    {
        if (blocks[p] == nullptr)
            return false;
        jointArenas[p].Init(blocks[p], pools[p].bytes);
        jointArenas[p].SetAlignment(128);
        jointPools[p].Init(&jointArenas[p], pools[p].slots, pools[p].slotCount);
        for (uint32_t r = 0; r < pools[p].rangeCount; ++r)
        {
            const JointKindRange& range = pools[p].ranges[r];
            if (!jointRanges[p * 8 + r].Init(jointPools[p], range.kind, range.recordSize, range.recordCount))
                return false;
        }
        jointPools[p].ClearAllSlots();
    }
    // The contact rows and sets of a frame and the island builder.
    arena->SetAlignment(16);
    void* builderBlock = arena->Allocate(sizeof(IslandBuilder));
    rowArea = ko::physics::ArrayAlloc<ContactRow>(*arena, kRowCapacity);
    pairRowArea = ko::physics::ArrayAlloc<PairContactRow>(*arena, kPairRowCapacity);
    bodySets = ko::physics::ArrayAlloc<BodyContactSet>(*arena, kBodySetCapacity);
    vehicleSets = ko::physics::ArrayAlloc<VehicleContactSet>(*arena, kVehicleSetCapacity);
    pairSets = ko::physics::ArrayAlloc<PairContactSet>(*arena, kPairSetCapacity);
    chassisSets = ko::physics::ArrayAlloc<ChassisContactSet>(*arena, kChassisSetCapacity);
    arena->SetAlignment(saved);
    if (builderBlock == nullptr || rowArea == nullptr || pairRowArea == nullptr || bodySets == nullptr ||
        vehicleSets == nullptr || pairSets == nullptr || chassisSets == nullptr)
        return false;
    builder = new (builderBlock) IslandBuilder();
    builder->Reset();
    // The records follow the pool's used bytes: body i is bodies[i].
    bodies = static_cast<RigidBody*>(bodyPool.GetRecordBase());
    std::memset(bodyGroups, 0xFF, sizeof bodyGroups);
    return true;
}

Joint* IslandManager::CreateJoint(uint32_t pool, uint32_t kind)
{
    if (bodies == nullptr || pool >= 2)
        return nullptr;
    void* record = nullptr;
    int32_t slot = -1;
    if (!jointPools[pool].Acquire(kind, &record, &slot))
        return nullptr;
    auto* joint = static_cast<Joint*>(record);
    joint->flags = 0;
    joint->Reset();
    return joint;
}

namespace
{
Joint* CreateHeaderJoint(IslandManager& m, uint32_t kind, const RigidBody& a, const RigidBody& b, int16_t id)
{
    Joint* joint = m.CreateJoint(0, kind);
    if (joint != nullptr)
        joint->SetBodies(int32_t(a.GetIndex()), int32_t(b.GetIndex()), id);
    return joint;
}
} // namespace

Joint* IslandManager::CreateJointA0(const RigidBody& a, const RigidBody& b, int16_t id)
{
    return CreateHeaderJoint(*this, 0, a, b, id);
}

Joint* IslandManager::CreateJointA2(const RigidBody& a, const RigidBody& b, int16_t id)
{
    return CreateHeaderJoint(*this, 2, a, b, id);
}

Joint* IslandManager::CreateJointA6(const RigidBody& a, const RigidBody& b, int16_t id)
{
    return CreateHeaderJoint(*this, 6, a, b, id);
}

PointPairJoint* IslandManager::CreateJointA1(const RigidBody& a, const RigidBody& b, const Vector4& point1,
                                             const Vector4& point2, int16_t id)
{
    auto* joint = reinterpret_cast<PointPairJoint*>(CreateJoint(0, Joint::kTypePointPair));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(a, int32_t(a.GetIndex()), int32_t(b.GetIndex()), point1, point2, id);
    return joint;
}

AngleJoint* IslandManager::CreateJointA4(const RigidBody& a, const RigidBody& b, int16_t id)
{
    auto* joint = reinterpret_cast<AngleJoint*>(CreateJoint(0, Joint::kTypeAngle));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(int32_t(a.GetIndex()), int32_t(b.GetIndex()), id);
    return joint;
}

AxisPairJoint* IslandManager::CreateJointA5(const RigidBody& a, const RigidBody& b, const Vector4& direction1,
                                            const Vector4& direction2, int16_t id)
{
    auto* joint = reinterpret_cast<AxisPairJoint*>(CreateJoint(0, Joint::kTypeAxisPair));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(a, int32_t(a.GetIndex()), int32_t(b.GetIndex()), direction1, direction2, id);
    return joint;
}

AnchorAxisJoint* IslandManager::CreateJointA8(const RigidBody& a, const RigidBody& b, const Vector4& anchor,
                                              const Vector4& axis, int16_t id)
{
    auto* joint = reinterpret_cast<AnchorAxisJoint*>(CreateJoint(0, Joint::kTypeAnchorAxis));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(a, b, int32_t(a.GetIndex()), int32_t(b.GetIndex()), anchor, axis, Vector4{}, Vector4{},
               Vector4{}, Vector4{}, Vector4{}, id);
    return joint;
}

PointJoint* IslandManager::CreatePointJoint(const RigidBody& a, const RigidBody& b, const Vector4& anchorA,
                                            const Vector4& anchorB, const Vector4& springParameters,
                                            float closingDamping, const Vector4& axis, int16_t id)
{
    auto* joint = reinterpret_cast<PointJoint*>(CreateJoint(1, PointJoint::kPoolKind));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(a, b, int32_t(a.GetIndex()), int32_t(b.GetIndex()), anchorA, anchorB, springParameters,
               closingDamping, axis, id);
    return joint;
}

AxisJoint* IslandManager::CreateAxisJoint(const RigidBody& a, const RigidBody& b, const Vector4& direction,
                                          const Vector4& first, const Vector4& second, int16_t id)
{
    auto* joint = reinterpret_cast<AxisJoint*>(CreateJoint(1, AxisJoint::kPoolKind));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(a, int32_t(a.GetIndex()), int32_t(b.GetIndex()), direction, first, second, id);
    return joint;
}

AxisJoint* IslandManager::CreateAntiRollJoint(const RigidBody& a, const RigidBody& b, float stiffness,
                                              int16_t id)
{
    return CreateAxisJoint(a, b, Vector4{}, Vector4{stiffness, stiffness, stiffness, stiffness}, Vector4{},
                           id);
}

ThreeBodyJoint* IslandManager::CreateThreeBodyJoint(const RigidBody& a, const RigidBody& b,
                                                    const RigidBody& c, const Vector4& lowerRadians,
                                                    const Vector4& upperRadians, int16_t id)
{
    auto* joint = reinterpret_cast<ThreeBodyJoint*>(CreateJoint(1, ThreeBodyJoint::kPoolKind));
    if (joint == nullptr)
        return nullptr;
    joint->Init();
    joint->Set(int32_t(a.GetIndex()), int32_t(b.GetIndex()), int32_t(c.GetIndex()), lowerRadians,
               upperRadians, id);
    return joint;
}

bool IslandManager::FreeJoint(const Joint* joint)
{
    for (ko::physics::TypedPool& pool : jointPools)
        if (pool.Free(joint) >= 0)
            return true;
    return false;
}

void IslandManager::Clear()
{
    if (bodies != nullptr)
    {
        bodyPool.ClearAll();
        for (ko::physics::TypedPool& pool : jointPools)
            pool.ClearAllSlots();
    }
    rowCount = pairRowCount = bodySetCount = vehicleSetCount = pairSetCount = chassisSetCount = 0;
    if (builder != nullptr)
        builder->Reset();
    std::memset(bodyGroups, 0xFF, sizeof bodyGroups);
}

RigidBody* IslandManager::CreateBody(const Matrix44& pose, const Vector4& localInverseInertia,
                                     const Vector4& centreOfMass, const Vector4& mass, const Vector4& gravity)
{
    if (bodies == nullptr)
        return nullptr;
    void* record = nullptr;
    int32_t slot = -1;
    if (!bodyPool.Acquire(&record, &slot))
        return nullptr;
    auto* body = static_cast<RigidBody*>(record);
    body->Reset();
    body->SetCentreOfMass(centreOfMass);
    body->Init(uint32_t(slot), pose, localInverseInertia, mass, gravity);
    SetGroup(slot, kNoGroup);
    return body;
}

void IslandManager::FreeBody(const RigidBody* body)
{
    if (body == nullptr || bodies == nullptr)
        return;
    const int32_t slot = bodyPool.IndexOf(body);
    if (slot >= 0 && uint32_t(slot) < kPhysicsBodySlots && bodyPool.IsUsed(body))
    {
        bodyPool.Free(slot);
        SetGroup(slot, kNoGroup);
    }
}

RigidBody* IslandManager::GetBody(int32_t index) const
{
    if (bodies == nullptr || index < 0 || uint32_t(index) >= kPhysicsBodySlots)
        return nullptr;
    return static_cast<RigidBody*>(bodyPool.GetUsedRecord(index));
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

void VehicleTable::UpdateVehicles(const Vector4& dt, uint32_t stepArgument)
{
    for (PhysicsObject* object : objects)
        if (object != nullptr)
            object->RefreshShapes(state);
    for (uint32_t slot = 0; slot < kPhysicsVehicleSlots; ++slot)
        if (PhysicsObject* object = objects[slot])
        {
            object->Update(dt, stepArgument, state);
            matrices[slot] = object->GetWorldMatrix();
        }
}

void VehicleTable::PostSolve(const Vector4& dt, const Vector4& dtArgument)
{
    for (PhysicsObject* object : objects)
        if (object != nullptr)
            object->EndStep(dt, dtArgument, state);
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
    collisionWorld.islands = &islandManager;
    islandManager.world = this;
    vehicles.Construct();
    vehicles.state = this;
    collisionWorld.vehicleWorldState = this;
    jobSet = nullptr;
}

bool PhysicsWorld::Start(LinearArena* arena, PhysicsJobSet* jobs)
{
    if (arena == nullptr || !islandManager.Start(arena))
        return false;
    if (!collisionWorld.IsStarted() && !collisionWorld.Start(arena))
        return false;
    collisionWorld.islands = &islandManager;
    for (PhysicsObject*& object : vehicles.objects)
        object = nullptr;
    jobSet = jobs;
    InstallCollideJobBodies();
    InstallContactProcessJobBodies();
    InstallContactSetJobBody();
    InstallSolverJobBody();
    return true;
}

namespace
{
CollideParameters MakeCollideParameters(CollisionWorld& cw, const Vector4& dt)
{
    CollideParameters p;
    p.stepLength = KoMathVPU::Vector4Splat(dt.x);
    p.contactMargin = cw.contactMargin;
    p.objectRecords = cw.objectRecords;
    p.shapeSlots = cw.shapeSlots;
    p.slotCount = kCollisionShapeSlots;
    p.outP = &cw.outP;
    p.outQ = &cw.outQ;
    p.outR = &cw.outR;
    p.dispatch = cw.collideDispatch;
    return p;
}

// Two launches over one item list: each takes its own half of the groups, so no item is tested
// twice. Without a job set (or room for the block) the items run here, in order.
template <class Context>
void RunInline(const CollideParameters& parameters, uint8_t* items, uint32_t count, uint32_t itemSize,
               void (*setUp)(Context&, const CollideParameters&),
               void (*handle)(void*, const void*, uint32_t), void (*finish)(void*))
{
    // The step runs on the main thread only, so one context serves every inline run.
    static Context context;
    setUp(context, parameters);
    for (uint32_t i = 0; i < count; ++i)
        handle(&context, items + uint64_t(i) * itemSize, i);
    finish(&context);
}

// Two launches over one item list: each takes its own half of the groups, so no item is tested
// twice. A half that finds no job set, no room for its block or no free slot runs here instead;
// the lists come out the same either way.
template <class Context>
void LaunchHalves(PhysicsJobSet* jobs, const CollideParameters& parameters, void* items, uint32_t count,
                  uint32_t itemSize, uint32_t itemsPerGroup, int32_t firstJob, int32_t* slots,
                  void (*setUp)(Context&, const CollideParameters&),
                  void (*handle)(void*, const void*, uint32_t), void (*finish)(void*))
{
    const uint32_t groups = count / itemsPerGroup;
    const uint32_t firstHalf = (groups + 1) / 2 * itemsPerGroup;
    uint8_t* const bytes = static_cast<uint8_t*>(items);
    uint8_t* const starts[2] = {bytes, bytes + uint64_t(firstHalf) * itemSize};
    const uint32_t counts[2] = {firstHalf, count - firstHalf};
    const bool pushed = jobs != nullptr && jobs->PushParameterBlock(&parameters, sizeof parameters, true);
    for (int32_t half = 0; half < 2; ++half)
    {
        slots[half] = -1;
        if (pushed)
        {
            jobs->SetWorkItems(starts[half], int32_t(counts[half]), int32_t(itemSize));
            slots[half] = jobs->Launch(firstJob + half);
        }
        if (slots[half] < 0)
            RunInline<Context>(parameters, starts[half], counts[half], itemSize, setUp, handle, finish);
    }
    if (pushed)
        jobs->PopParameterBlock();
}
} // namespace

bool PhysicsWorld::LaunchMeshCollide(const Vector4& dt)
{
    CollisionWorld& cw = collisionWorld;
    cw.outQ.Init(cw.listQ, kContactListQCapacity * sizeof(ContactRecord), kContactUnitBytes, nullptr, 0);
    cw.outR.Init(cw.listR, kContactRunBlockCapacity * sizeof(ContactRunBlock), sizeof(ContactRunBlock),
                 nullptr, 0);
    cw.outQ.Reset();
    cw.outR.Reset();
    const CollideParameters parameters = MakeCollideParameters(cw, dt);
    LaunchHalves<MeshCollideContext>(jobSet, parameters, cw.vehiclePairs, cw.vehiclePairCount,
                                     sizeof(VehiclePairItem), 8, 2, &cw.launchSlots[2], &SetUpMeshCollide,
                                     &CollideMeshItem, &FlushContactRuns);
    return true;
}

bool PhysicsWorld::LaunchPairCollide(const Vector4& dt)
{
    CollisionWorld& cw = collisionWorld;
    cw.outP.Init(cw.listP, kContactListPCapacity * sizeof(ContactRecord), kContactUnitBytes, nullptr, 0);
    cw.outP.Reset();
    const CollideParameters parameters = MakeCollideParameters(cw, dt);
    LaunchHalves<PairCollideContext>(jobSet, parameters, cw.broadPhase.pairs, cw.broadPhase.pairCount,
                                     sizeof(ko::physics::BroadPhasePair), 16, 0, &cw.launchSlots[0],
                                     &SetUpPairCollide, &CollidePairItem, &FinishPairContacts);
    return true;
}

void PhysicsWorld::FinishMeshCollide()
{
    CollisionWorld& cw = collisionWorld;
    if (jobSet != nullptr)
        for (int32_t k : {2, 3})
        {
            jobSet->Wait(cw.launchSlots[k]);
            cw.launchSlots[k] = -1;
        }
    cw.countR += cw.outR.BeginRead();
    cw.countQ += 2 * cw.outQ.BeginRead();
}

void PhysicsWorld::FinishPairCollide()
{
    CollisionWorld& cw = collisionWorld;
    if (jobSet != nullptr)
        for (int32_t k : {0, 1})
        {
            jobSet->Wait(cw.launchSlots[k]);
            cw.launchSlots[k] = -1;
        }
    cw.countP += 2 * cw.outP.BeginRead();
}

void PhysicsWorld::WakeTouchedObjects()
{
    while (collisionWorld.WakePass())
    {
    }
}

void PhysicsWorld::Step(const uint8_t* objectBytes, const void* exclusionPlanes, const KoMathVPU::Vector4& dt,
                        uint32_t stepArgument)
{
    (void)objectBytes;
    (void)exclusionPlanes;
    if (IsEmptyStep(dt))
        return;
    CollisionWorld& cw = collisionWorld;
    const bool started = cw.IsStarted();
    // 1-2: shapes posed, vehicle pair items filled up, list counts cleared.
    if (started)
    {
        cw.BeginStep(vehicles.objects, kPhysicsVehicleSlots);
        cw.ClearListCounts();
    }
    // 3: the mesh collide jobs.
    const bool meshLaunched = started && LaunchMeshCollide(dt);
    // 4-5: the overlap pairs, and the objects they wake.
    bool pairsLaunched = false;
    if (started)
    {
        ko::physics::VehiclePairSource source = cw.vehiclePairSource;
        source.objects = vehicles.objects;
        source.vehicleCount = kPhysicsVehicleSlots;
        cw.broadPhase.BeginStep(source, dt);
        WakeTouchedObjects();
        // 6: the pair collide jobs when there are pairs.
        if (cw.broadPhase.pairCount != 0)
            pairsLaunched = LaunchPairCollide(dt);
    }
    // 7: the objects on this thread while the jobs run.
    vehicles.UpdateVehicles(dt, stepArgument);
    // 8-9: the waits, and the units the jobs reserved added to the lists.
    if (meshLaunched)
        FinishMeshCollide();
    if (pairsLaunched)
        FinishPairCollide();
    if (!started)
        return;
    // 10: the contact checks of Q and P; 11: the run merge of Q.
    CheckContacts(objectBytes, exclusionPlanes);
    const int32_t mergeSlot = LaunchRunMerge();
    // 12: the impact summaries on this thread while the merge runs.
    int32_t raceCars[kPhysicsVehicleSlots];
    for (uint32_t slot = 0; slot < kPhysicsVehicleSlots; ++slot)
    {
        const PhysicsObject* object = vehicles.objects[slot];
        raceCars[slot] = object != nullptr && raceCarNumberOf != nullptr ? raceCarNumberOf(*object) : -1;
    }
    cw.BuildImpactSummaries(dt, raceCars);
    // 13.
    if (jobSet != nullptr && mergeSlot >= 0)
        jobSet->Wait(mergeSlot);
    cw.launchSlots[5] = -1;
}

void PhysicsWorld::CheckContacts(const uint8_t* objectBytes, const void* exclusionPlanes)
{
    CollisionWorld& cw = collisionWorld;
    ContactCheckParameters q = {cw.listQ, objectBytes, vehicles.matrices, exclusionPlanes};
    ContactCheckParameters p = {cw.listP, objectBytes, vehicles.matrices, exclusionPlanes};
    int32_t slots[2] = {-1, -1};
    bool launched = false;
    if (jobSet != nullptr && jobSet->PushParameterBlock(&q, sizeof q, true))
    {
        jobSet->SetWorkItems(cw.listQ, int32_t(cw.countQ), int32_t(sizeof(ContactRecord)));
        slots[0] = jobSet->Launch(5);
        jobSet->PopParameterBlock();
        if (jobSet->PushParameterBlock(&p, sizeof p, true))
        {
            jobSet->SetWorkItems(cw.listP, int32_t(cw.countP), int32_t(sizeof(ContactRecord)));
            slots[1] = jobSet->Launch(6);
            jobSet->PopParameterBlock();
        }
        launched = slots[0] >= 0 && slots[1] >= 0;
        cw.launchSlots[3] = slots[0];
        cw.launchSlots[4] = slots[1];
        jobSet->Wait(slots[0]);
        jobSet->Wait(slots[1]);
        cw.launchSlots[3] = cw.launchSlots[4] = -1;
    }
    if (launched)
        return;
    // Checked here instead; a check run twice gives the same result.
    static ContactCheckTables tables;
    tables.Load(cw.listQ, objectBytes, vehicles.matrices, exclusionPlanes);
    for (uint32_t i = 0; i < cw.countQ; ++i)
        ContactCheckOneSidedItem(&tables, &cw.listQ[i], i);
    tables.list = cw.listP;
    for (uint32_t i = 0; i < cw.countP; ++i)
        ContactCheckTwoSidedItem(&tables, &cw.listP[i], i);
}

int32_t PhysicsWorld::LaunchRunMerge()
{
    CollisionWorld& cw = collisionWorld;
    std::memset(&m_runMergeItem, 0, sizeof m_runMergeItem);
    m_runMergeItem.runBlocks = cw.listR;
    m_runMergeItem.countQ = &cw.countQ;
    m_runMergeItem.runBlockCount = cw.countR;
    m_runMergeItem.listQ = cw.listQ;
    m_runMergeItem.runTable = cw.runTable;
    m_runMergeItem.runCount = &cw.runCount;
    if (jobSet != nullptr)
    {
        jobSet->SetWorkItems(&m_runMergeItem, 1, int32_t(sizeof m_runMergeItem));
        const int32_t slot = jobSet->Launch(7);
        cw.launchSlots[5] = slot;
        if (slot >= 0)
            return slot;
    }
    static RunMergeContext context;
    MergeContactRuns(&context, &m_runMergeItem, 0);
    return -1;
}

PairContactSubject PhysicsWorld::DescribeContactSubject(const RigidBody& body) const
{
    PairContactSubject subject;
    if (const PhysicsObject* object = vehicles.GetObjectOfBody(body))
    {
        subject.TakeBodyFrom(*object);
        if (describeContactSubject != nullptr)
            describeContactSubject(*object, &subject);
    }
    return subject;
}

void PhysicsWorld::SolveFrame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
                              const KoMathVPU::Vector4& dtArgument)
{
    islandManager.Frame(objectBytes, dt, dtArgument);
    vehicles.PostSolve(dt, dtArgument);
}

void PhysicsWorld::Reset()
{
    islandManager.Clear();
    for (PhysicsObject*& object : vehicles.objects)
        object = nullptr;
    collisionWorld.Clear();
}

PhysicsWorld::AddStatus PhysicsWorld::AddObject(PhysicsObject* object, int32_t slot,
                                                const PhysicsDefinition* definition, bool withChassis)
{
    if (object == nullptr || slot < 0 || uint32_t(slot) >= kPhysicsVehicleSlots ||
        vehicles.objects[slot] != nullptr)
        return AddStatus::Failed;
    vehicles.objects[slot] = object;
    if (definition == nullptr)
        return AddStatus::Added;
    bool truncated = false;
    if (!CreateBodies(*object, slot, *definition, &truncated))
    {
        // Everything taken goes back, and the object keeps no address of it.
        RemoveObject(object);
        for (PhysicsShape*& shape : object->shapes)
            shape = nullptr;
        for (RigidBody*& body : object->bodies)
            body = nullptr;
        object->shapeCount = object->bodyCount = 0;
        object->mainBodyIndex = -1;
        return AddStatus::Failed;
    }
    CreateJoints(*object, *definition, &truncated);
    const Vector4& c = definition->boundsCentre;
    const Vector4& h = definition->boundsHalfSize;
    object->SetBounds(Vector4{c.x - h.x, c.y - h.y, c.z - h.z, 0.0f},
                      Vector4{c.x + h.x, c.y + h.y, c.z + h.z, 0.0f});
    if (withChassis)
    {
        RigidBody* main = object->GetMainBody();
        const Vector4& e = definition->chassisExtent;
        const Vector4& centre = definition->chassisCentre;
        Matrix44 local = {{{1, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1, 0},
                           {centre.x, centre.y - kChassisDrop * e.y, centre.z, 1}}};
        PhysicsShape* chassis =
            main != nullptr
                ? collisionWorld.AddBoxShape(*main, local, Vector4{e.x, kChassisHeight * e.y, e.z, 0.0f},
                                             0.0f, kChassisShapeFlags)
                : nullptr;
        object->chassisShape = chassis;
        if (chassis != nullptr)
            object->chassisShapeOffset = local;
        else
            truncated = true;
    }
    return truncated ? AddStatus::Truncated : AddStatus::Added;
}

namespace
{
template <class J> Joint* JointHeaderOf(J* joint)
{
    return joint != nullptr ? &joint->header : nullptr;
}
} // namespace

Joint* PhysicsWorld::CreateDefinedJoint(uint32_t pool, const PhysicsJointDefinition& d, const RigidBody& a,
                                        const RigidBody& b)
{
    IslandManager& m = islandManager;
    const int16_t id = int16_t(d.id);
    if (pool != 0)
    {
        Joint* joint = m.CreateJoint(pool, d.kind);
        if (joint != nullptr)
            joint->SetBodies(int32_t(a.GetIndex()), int32_t(b.GetIndex()), id);
        return joint;
    }
    switch (d.kind)
    {
    case 0:
        return m.CreateJointA0(a, b, id);
    case Joint::kTypePointPair:
        return JointHeaderOf(m.CreateJointA1(a, b, d.first, d.second, id));
    case 2:
        return m.CreateJointA2(a, b, id);
    case Joint::kTypeAngle:
        return JointHeaderOf(m.CreateJointA4(a, b, id));
    case Joint::kTypeAxisPair:
        return JointHeaderOf(m.CreateJointA5(a, b, d.first, d.second, id));
    case 6:
        return m.CreateJointA6(a, b, id);
    case Joint::kTypeCamberStrut:
    {
        // The one kind without a creator of its own.
        auto* joint = reinterpret_cast<CamberStrutJoint*>(m.CreateJoint(0, d.kind));
        if (joint != nullptr)
        {
            joint->Init();
            joint->Set(a, int32_t(a.GetIndex()), int32_t(b.GetIndex()), d.first, d.second, id);
        }
        return JointHeaderOf(joint);
    }
    case Joint::kTypeAnchorAxis:
        return JointHeaderOf(m.CreateJointA8(a, b, d.first, d.second, id));
    default:
        return nullptr;
    }
}

void PhysicsWorld::CreateJoints(PhysicsObject& object, const PhysicsDefinition& definition, bool* truncated)
{
    for (uint32_t pool = 0; pool < 2; ++pool)
    {
        const PhysicsJointDefinitionList& list = definition.joints[pool];
        for (uint32_t i = 0; i < list.count && list.entries != nullptr; ++i)
        {
            const PhysicsJointDefinition& d = list.entries[i];
            RigidBody* a = d.bodyA < uint32_t(object.bodyCount) ? object.bodies[d.bodyA] : nullptr;
            RigidBody* b = d.bodyB < uint32_t(object.bodyCount) ? object.bodies[d.bodyB] : nullptr;
            Joint* joint = nullptr;
            if (a != nullptr && b != nullptr)
                joint = CreateDefinedJoint(pool, d, *a, *b);
            if (joint == nullptr)
            {
                *truncated = true;
                continue;
            }
            // The joint of an inactive object starts inactive with it.
            if (!object.AddJoint(joint))
            {
                islandManager.FreeJoint(joint);
                *truncated = true;
            }
        }
    }
}

bool PhysicsWorld::CreateBodies(PhysicsObject& object, int32_t slot, const PhysicsDefinition& definition,
                                bool* truncated)
{
    uint32_t count = definition.bodies != nullptr ? definition.bodyCount : 0;
    if (count > uint32_t(PhysicsObject::kMaxBodies))
    {
        count = uint32_t(PhysicsObject::kMaxBodies);
        *truncated = true;
    }
    if (definition.mainBody >= count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsBodyDefinition& d = definition.bodies[i];
        RigidBody* body =
            islandManager.CreateBody(d.pose, d.localInverseInertia, Vector4{0.0f, 0.0f, 0.0f, 0.0f},
                                     KoMathVPU::Vector4Splat(d.mass), KoMathVPU::Vector4Splat(kBodyGravity));
        if (body == nullptr)
        {
            // The main body is needed: without it the object has no place and no motion.
            if (i == definition.mainBody)
                return false;
            *truncated = true;
            continue;
        }
        vehicles.SetBodySlot(body->GetIndex(), slot);
        const int32_t listIndex = object.bodyCount;
        object.AddBody(body);
        if (i == definition.mainBody)
            object.mainBodyIndex = listIndex;
        if (!CreateBodyShapes(object, *body, d))
            *truncated = true;
    }
    const RigidBody* main = object.GetMainBody();
    if (main == nullptr)
        return false;
    const Matrix44 pose = {{main->axisX, main->axisY, main->axisZ, main->position}};
    ko::math::vpu::Matrix33Orthonormalise(object.offsetMatrix, InversePose(pose));
    return true;
}

bool PhysicsWorld::CreateBodyShapes(PhysicsObject& object, RigidBody& body,
                                    const PhysicsBodyDefinition& definition)
{
    const uint32_t flags = definition.noGroupCollision != 0 ? kBodyShapeFlagsNoGroup : kBodyShapeFlags;
    bool complete = true;
    CollisionWorld& cw = collisionWorld;
    const auto add = [&](const PhysicsShapeDefinitionList& list, auto&& make)
    {
        for (uint32_t i = 0; list.entries != nullptr && i < list.count; ++i)
        {
            if (object.shapeCount >= PhysicsObject::kMaxShapes)
            {
                complete = false;
                return;
            }
            if (PhysicsShape* shape = make(list.entries[i]))
                object.AddShape(shape);
        }
    };
    add(definition.boxes, [&](const PhysicsShapeDefinition& s)
        { return cw.AddBoxShape(body, s.local, s.dimensions, s.extraMargin, flags); });
    add(definition.cylinders, [&](const PhysicsShapeDefinition& s)
        { return cw.AddCylinderShape(body, s.local, s.dimensions.x, s.dimensions.y, s.extraMargin, flags); });
    add(definition.capsules, [&](const PhysicsShapeDefinition& s)
        { return cw.AddCapsuleShape(body, s.local, s.dimensions.x, s.dimensions.y, s.extraMargin, flags); });
    add(definition.spheres, [&](const PhysicsShapeDefinition& s)
        { return cw.AddSphereShape(body, s.local, s.dimensions.x, s.extraMargin, flags); });
    add(definition.hulls, [&](const PhysicsShapeDefinition& s)
        { return cw.AddHullShape(body, s.local, s.hull, s.extraMargin, flags); });
    cw.FinishBodyShapes(body);
    return complete;
}

void PhysicsWorld::RemoveObject(PhysicsObject* object)
{
    if (object == nullptr)
        return;
    for (int32_t i = 0; i < object->jointCount && i < PhysicsObject::kMaxJoints; ++i)
        islandManager.FreeJoint(object->joints[i]);
    // The springs a vehicle's set-up adds go too, or every car built and removed would keep four
    // records of the second pool until no new car could get its suspension.
    for (int32_t i = 0; i < object->extraJointCount && i < PhysicsObject::kMaxExtraJoints; ++i)
        islandManager.FreeJoint(object->extraJoints[i]);
    for (int32_t i = 0; i < object->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
        collisionWorld.FreeShape(object->shapes[i]);
    collisionWorld.FreeShape(object->chassisShape);
    for (int32_t i = 0; i < object->bodyCount && i < PhysicsObject::kMaxBodies; ++i)
    {
        const RigidBody* body = object->bodies[i];
        // Only bodies of this world's pool go back to it.
        if (body != nullptr && islandManager.GetBody(int32_t(body->GetIndex())) == body)
        {
            vehicles.SetBodySlot(body->GetIndex(), -1);
            islandManager.FreeBody(body);
        }
    }
    for (PhysicsObject*& slot : vehicles.objects)
        if (slot == object)
            slot = nullptr;
}
