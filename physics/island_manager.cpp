// The island manager's frame: constraints and contact sets gathered, islands built and solved.
#include <cmath>
#include <cstring>

#include "physics/joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
constexpr uint16_t kIslandNoBody = 0xFFFF;

bool IslandEmptyRecord(const ContactRecord& r)
{
    return r.tag1First == kIslandNoBody && r.tag1Second == kIslandNoBody;
}
} // namespace

void IslandManager::Frame(const uint8_t* objectBytes, const Vector4& dt, const Vector4& dtArgument)
{
    ++frames;
    if (bodies == nullptr || builder == nullptr)
        return;
    // 1-3: the present bodies and every joint of both pools as a reference.
    builder->Reset();
    rowCount = pairRowCount = bodySetCount = vehicleSetCount = pairSetCount = 0;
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
            builder->AddConstraint(uint8_t(pool.GetSlotKind(slot) + (p == 0 ? 1 : 17)), uint16_t(slot),
                                   uint16_t(joint->bodyA), uint16_t(joint->bodyB));
        }
    }
    // 4-7: the world's contact sets, the pair sets, the islands.
    BuildContactSetsInline(objectBytes, dt, dtArgument);
    BuildPairContactSets(dt, dtArgument);
    builder->Build();
    // 9-10: every set in its body's island, then the lists.
    for (uint32_t i = 0; i < vehicleSetCount; ++i)
        builder->AddContactSet(vehicleSets[i].bodyIndex, 2, uint16_t(i));
    for (uint32_t i = 0; i < bodySetCount; ++i)
        builder->AddContactSet(bodySets[i].bodyIndex, 0, uint16_t(i));
    builder->LayOut();
    // 11-13.
    SolveIslands(dt);
    // 14: each race car's vehicle set memory for the next step.
    for (uint32_t i = 0; i < vehicleSetCount; ++i)
        vehicleSets[i].Save(&surfaceRecords[vehicleSetCar[i]]);
}

void IslandManager::BuildContactSetsInline(const uint8_t* objectBytes, const Vector4& dt, const Vector4&)
{
    if (world == nullptr)
        return;
    const CollisionWorld& cw = world->collisionWorld;
    const auto* classes = reinterpret_cast<const PhysicsObjectBytes*>(objectBytes);
    for (uint32_t r = 0; r < cw.runCount && cw.runTable != nullptr; ++r)
    {
        const ContactRunTableEntry& run = cw.runTable[r];
        RigidBody* body = GetBody(run.body);
        if (run.valid == 0 || body == nullptr || body->IsInactive() || run.first < 0 || run.count <= 0 ||
            uint32_t(run.first) + uint32_t(run.count) > cw.countQ)
            continue;
        const uint32_t b = uint32_t(run.body);
        const uint8_t kind = classes != nullptr ? classes->kind[b] : 0;
        const uint8_t slot = classes != nullptr ? classes->vehicleSlot[b] : 0xFF;
        const uint8_t contactIndex = classes != nullptr && slot < kPhysicsVehicleSlots
                                         ? classes->contactIndex[slot]
                                         : PhysicsObjectBytes::kNoContactIndex;
        // Rows go out in pairs (128-byte units); a set that does not fit is dropped.
        const uint32_t rows =
            uint32_t(run.count) < BodyContactSet::kMaxRows ? uint32_t(run.count) : BodyContactSet::kMaxRows;
        const uint32_t units = (rows + 1) / 2;
        if (rowCount + 2 * units > kRowCapacity)
            continue;
        const bool vehicle = (kind == 1 || kind == 2) && contactIndex < kVehicleSetCapacity;
        BodyContactSet* set = nullptr;
        VehicleContactSet* vehicleSet = nullptr;
        if (vehicle)
        {
            if (vehicleSetCount >= kVehicleSetCapacity)
                continue;
            vehicleSet = &vehicleSets[vehicleSetCount];
            vehicleSet->Init(rowArea + rowCount, b, vehicleContactTuning, classes->contactValue[contactIndex],
                             kind == 2);
            vehicleSet->Restore(surfaceRecords[contactIndex]);
            set = vehicleSet;
        }
        else
        {
            if (bodySetCount >= kBodySetCapacity)
                continue;
            const float friction = kind == 3 ? kRoughFriction : kDefaultFriction;
            set = &bodySets[bodySetCount];
            set->InitHeader(rowArea + rowCount, b, Vector4Splat(0.0f), Vector4Splat(friction),
                            Vector4Splat(friction));
        }
        for (int32_t i = 0; i < run.count; ++i)
        {
            const ContactRecord& record = cw.listQ[run.first + i];
            if (IslandEmptyRecord(record))
                continue;
            set->AddRow(*body, record.normal, record.point2, body->WorldToLocalPoint(record.point1),
                        record.point2);
        }
        if (vehicleSet != nullptr)
        {
            vehicleSet->UpdateMode(*body, dt);
            vehicleSetCar[vehicleSetCount++] = contactIndex;
        }
        else
            ++bodySetCount;
        rowCount += 2 * units;
    }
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
        if (IslandEmptyRecord(head))
        {
            ++i;
            continue;
        }
        // The run of records between the same two bodies (the list is sorted by them).
        uint32_t end = i + 1;
        while (end < cw.countP && cw.listP[end].tag1First == head.tag1First &&
               cw.listP[end].tag1Second == head.tag1Second)
            ++end;
        RigidBody* a = GetBody(int16_t(head.tag1First));
        RigidBody* b = GetBody(int16_t(head.tag1Second));
        const uint32_t n = end - i;
        if (a != nullptr && b != nullptr && a != b && pairSetCount < kPairSetCapacity &&
            pairRowCount + n <= kPairRowCapacity)
        {
            // Every pair takes the default parameters: shares 1, the pair sources 0, no lift
            // cap, no ram.
            PairContactSet& set = pairSets[pairSetCount];
            set.Init(pairRowArea + pairRowCount, head.tag1First, head.tag1Second, Vector4Splat(0.0f),
                     Vector4Splat(0.0f), Vector4Splat(0.0f));
            set.liftCapBody = 2;
            for (uint32_t r = i; r < end; ++r)
            {
                const ContactRecord& record = cw.listP[r];
                if (set.AddRow(*a, *b, record.normal, a->WorldToLocalPoint(record.point1),
                               b->WorldToLocalPoint(record.point2)))
                    ++pairRowCount;
            }
            set.ClassifyRam(*a, *b, dt, Vector4Splat(1.0f), Vector4Splat(0.0f), false, false, 0.0f);
            builder->AddConstraint(0, uint16_t(pairSetCount), head.tag1First, head.tag1Second);
            ++pairSetCount;
        }
        i = end;
    }
}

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

void IslandManager::SolveIslands(const Vector4& dt)
{
    const SolverContext context = MakeSolverContext(dt);
    Vector4 linear[kPhysicsBodySlots];
    Vector4 angular[kPhysicsBodySlots];
    for (uint32_t i = 0; i < builder->GetIslandCount(); ++i)
        context.SolveIsland(builder->GetIsland(i), linear, angular, kPhysicsBodySlots);
}
