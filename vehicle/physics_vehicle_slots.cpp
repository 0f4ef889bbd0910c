/*
 * Keeps the table of physical traffic vehicles and applies one update's commands to it.
 * HandleTrafficCommands clears the previous driver input and lists, walks the command buffer,
 * holds new vehicles back until removals have freed slots, creates them, and ends in SyncVehicles,
 * which moves vehicles towards the poses received for them. The occupancy bits, the slot records
 * and handleMap describe the same thing and have to change together, as they do in
 * CreateTrafficVehicle and RemoveSlot. Construct must run first, as it empties the table and
 * points sync at it.
 */
#include "vehicle/physics_vehicle_slots.h"

#include "app/modules/module_command_buffer.h"
#include "core/math/rotation_utilities.h"
#include "physics/pose_compose.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
KoMathVPU::Matrix44 IdentityMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = 1.0f;
    m.rows[1].y = 1.0f;
    m.rows[2].z = 1.0f;
    m.rows[3].w = 1.0f;
    return m;
}
} // namespace

// After a reset newData is 0, so SyncVehicles derives no target pose from this state until a
// network command fills it.
void VehicleNetState::Reset()
{
    transform = IdentityMatrix();
    linearVelocity = {};
    angularVelocity = {};
    age = 0.0f;
    quality = kNoQuality;
    newData = 0;
}

// Empties the slot record without touching the world, the occupancy bits or handleMap. The vehicle
// pointer is just forgotten, so a slot with a live vehicle goes through RemoveSlot instead.
void TrafficVehicleSlot::Free()
{
    index = -1;
    vehicle = nullptr;
    netState.Reset();
    updateByte = 0;
    key = -1;
    handle = -1;
    contactPartner = -1;
    removePending = 0;
    hold = 0;
    recyclable = 1;
    noContact = 0;
}

void PhysicsVehicleSlots::Construct(VehicleSimWorld* owner)
{
    world = owner;
    occupancy = 0;
    pendingCount = 0;
    evictedCount = 0;
    evictions = 0;
    for (int32_t i = 0; i < kSlots; ++i)
    {
        corrections[i] = IdentityMatrix();
        correctionCounters[i] = 0;
        slots[i].Free();
    }
    for (int32_t& slot : handleMap)
        slot = -1;
    // The sync view points into this very object, so the object must stay at its address after
    // Construct; a plain copy's view would go on using the original's arrays.
    sync.slots = this;
    sync.corrections = corrections;
    sync.counters = correctionCounters;
    sync.count = kSlots;
}

// On false the two outputs are left as they were. A held vehicle is reported as absent, which
// keeps SyncVehicles from moving it.
bool TrafficSyncState::GetVehicle(int32_t slot, TrafficPhysicsObject** vehicle, VehicleNetState** state) const
{
    if (slots == nullptr || slot < 0 || slot >= count || !slots->IsUsed(slot))
        return false;
    TrafficVehicleSlot& s = slots->slots[slot];
    if (s.vehicle == nullptr || s.hold != 0)
        return false;
    *vehicle = s.vehicle;
    *state = &s.netState;
    return true;
}

TrafficPhysicsObject* PhysicsVehicleSlots::Find(int32_t key) const
{
    const int32_t i = FindIndex(key);
    return i >= 0 ? slots[i].vehicle : nullptr;
}

int32_t PhysicsVehicleSlots::FindIndex(int32_t key) const
{
    // Visits the set bits from the lowest up; left & (left - 1) clears the one just seen.
    // Occupancy 0b1010 gives slot 1, then slot 3.
    for (uint64_t left = occupancy; left != 0; left &= left - 1)
    {
        const int32_t i = std::countr_zero(left);
        if (i >= kSlots)
            break;
        if (slots[i].key == key)
            return i;
    }
    return -1;
}

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

constexpr float kSlotsSameTransform = 1e-4f;

// The command at i of the list when it is at least as long as T; null for a short record.
template <class T> const T* SlotsCommandAt(const ModuleCommandBuffer& inbox, int32_t i)
{
    const RecordEntry& entry = inbox.GetEntry(i);
    return entry.data != nullptr && entry.size >= sizeof(T) ? static_cast<const T*>(entry.data) : nullptr;
}

bool SlotsFinite(const Vector4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

bool SlotsFinite(const Matrix44& m)
{
    return SlotsFinite(m.rows[0]) && SlotsFinite(m.rows[1]) && SlotsFinite(m.rows[2]) &&
           SlotsFinite(m.rows[3]);
}

// The inverse of a rigid transform: transposed rows, the position taken back through them.
Matrix44 SlotsInverseRigid(const Matrix44& m)
{
    const Vector4& x = m.rows[0];
    const Vector4& y = m.rows[1];
    const Vector4& z = m.rows[2];
    const Vector4& p = m.rows[3];
    Matrix44 out = {};
    out.rows[0] = Vector4{x.x, y.x, z.x, 0.0f};
    out.rows[1] = Vector4{x.y, y.y, z.y, 0.0f};
    out.rows[2] = Vector4{x.z, y.z, z.z, 0.0f};
    // Negated dot products of the position with the axes. The axes must be of unit length and at
    // right angles, as scale would not be undone. With identity axes, position (5, 0, 0) becomes
    // (-5, 0, 0).
    out.rows[3] = Vector4{-(p.x * x.x + p.y * x.y + p.z * x.z), -(p.x * y.x + p.y * y.y + p.z * y.z),
                          -(p.x * z.x + p.y * z.y + p.z * z.z), 1.0f};
    return out;
}

bool SlotsSameTransform(const Matrix44& a, const Matrix44& b)
{
    for (int r = 0; r < 4; ++r)
    {
        const Vector4& u = a.rows[r];
        const Vector4& v = b.rows[r];
        if (std::fabs(u.x - v.x) > kSlotsSameTransform || std::fabs(u.y - v.y) > kSlotsSameTransform ||
            std::fabs(u.z - v.z) > kSlotsSameTransform)
            return false;
    }
    return true;
}

// v (in the transform's own frame) in world coordinates.
Vector4 SlotsToWorld(const Matrix44& m, const Vector4& v)
{
    // The position row is left out because a velocity turns with the frame but does not shift.
    return Vector4{v.x * m.rows[0].x + v.y * m.rows[1].x + v.z * m.rows[2].x,
                   v.x * m.rows[0].y + v.y * m.rows[1].y + v.z * m.rows[2].y,
                   v.x * m.rows[0].z + v.y * m.rows[1].z + v.z * m.rows[2].z, 0.0f};
}
} // namespace

// Removals finish before the queued creates run, so an arriving vehicle can take a slot freed in
// the same update. The car positions matter just when the table is full and a slot has to be
// recycled.
void PhysicsVehicleSlots::HandleTrafficCommands(const ModuleCommandBuffer& inbox, uint64_t nowUs,
                                                const Vector4* carPositions, int32_t carCount)
{
    // 1.
    evictedCount = 0;
    // These lists cover one update, so evicted has to be read before the next call clears it.
    pendingCount = 0;
    evictions = 0;
    // 2. Driver input lasts one update unless sent again.
    for (int32_t i = 0; i < kSlots; ++i)
        if (IsUsed(i))
        {
            if (slots[i].vehicle != nullptr)
                slots[i].vehicle->ResetDriverInput();
            slots[i].updateByte = 0;
        }
    // 3.
    const auto usedSlot = [&](int32_t handle) -> TrafficVehicleSlot*
    {
        const int32_t slot = SlotOfHandle(handle);
        if (!IsUsed(slot))
        {
            ++droppedCommands;
            return nullptr;
        }
        return &slots[slot];
    };
    for (int32_t i = 0; i < inbox.GetCount(); ++i)
    {
        // The first four bytes name the command; each case then checks the size of its own type. A
        // record too short even for this is passed over without being counted.
        const auto* head = SlotsCommandAt<uint32_t>(inbox, i);
        if (head == nullptr)
            continue;
        switch (*head)
        {
        case Commands::kTrafficCreate:
        {
            const auto* c = SlotsCommandAt<Commands::VehicleCreateCommand>(inbox, i);
            // CreateTrafficVehicle writes handleMap[handle] with no check of its own, so the range
            // is enforced here. A NaN or infinity would spread from the pose into the simulation.
            if (c == nullptr || c->handle < 0 || c->handle >= kHandles || !SlotsFinite(c->transform) ||
                !SlotsFinite(c->linearVelocity) || !SlotsFinite(c->angularVelocity))
            {
                ++droppedCommands;
                break;
            }
            const int32_t slot = SlotOfHandle(c->handle);
            if (!IsUsed(slot))
            {
                // The queue keeps pointers to the commands, so the inbox must stay unchanged until
                // step 5 has read them. Creates beyond kPendingCreates are dropped and counted.
                if (pendingCount < kPendingCreates)
                    pending[pendingCount++] = c;
                else
                    ++droppedCommands;
                break;
            }
            // A create for a handle that already has a slot updates the vehicle in place.
            TrafficVehicleSlot& s = slots[slot];
            TrafficPhysicsObject* vehicle = s.vehicle;
            if (vehicle != nullptr)
            {
                // A parked body waiting for removal, or a proxy that touched nothing, is put
                // where the traffic car now is.
                if ((s.removePending != 0 || s.noContact != 0) && vehicle->parked != 0)
                {
                    s.removePending = 0;
                    s.noContact = 0;
                    Matrix44 pose = c->transform;
                    ko::math::vpu::Matrix33Orthonormalise(pose, pose);
                    vehicle->Reinitialise(false, pose, c->linearVelocity);
                    vehicle->SetAngularVelocity(c->angularVelocity);
                }
                vehicle->SetParked(c->simulate == 0);
            }
            s.hold = c->hold;
            break;
        }
        case Commands::kTrafficRemove:
            if (const auto* c = SlotsCommandAt<Commands::TrafficRemoveCommand>(inbox, i))
            {
                // Takes effect at once: a later drive or hold for this handle in the same buffer
                // finds no slot, and a later create is queued as new.
                if (usedSlot(c->handle) != nullptr)
                    RemoveSlot(SlotOfHandle(c->handle));
            }
            else
                ++droppedCommands;
            break;
        case Commands::kTrafficDrive:
            if (const auto* c = SlotsCommandAt<Commands::TrafficDriveCommand>(inbox, i))
            {
                if (TrafficVehicleSlot* s = usedSlot(c->handle); s != nullptr && s->vehicle != nullptr)
                    s->vehicle->SetDriverInput(c->controls);
            }
            else
                ++droppedCommands;
            break;
        case Commands::kTrafficNetState:
            if (const auto* c = SlotsCommandAt<Commands::TrafficNetStateCommand>(inbox, i))
            {
                TrafficVehicleSlot* s = usedSlot(c->handle);
                if (s == nullptr)
                    break;
                // A state from elsewhere reaches the vehicle's pose: it must be finite and rigid.
                if (!SlotsFinite(c->transform) || !SlotsFinite(c->linearVelocity) ||
                    !SlotsFinite(c->angularVelocity))
                {
                    ++droppedCommands;
                    break;
                }
                // The age is in seconds: a stamp 100000 microseconds old gives 0.1, and one from a
                // clock running ahead gives a small negative age, not a huge unsigned one.
                VehicleNetState& n = s->netState;
                ko::math::vpu::Matrix33Orthonormalise(n.transform, c->transform);
                n.linearVelocity = c->linearVelocity;
                n.angularVelocity = c->angularVelocity;
                // The stamps are compared by signed difference.
                n.age = float(double(int64_t(nowUs - c->timeUs)) / 1000000.0);
                n.quality = c->quality;
                n.newData = 1;
            }
            else
                ++droppedCommands;
            break;
        case Commands::kTrafficHold:
            if (const auto* c = SlotsCommandAt<Commands::TrafficHoldCommand>(inbox, i))
            {
                if (TrafficVehicleSlot* s = usedSlot(c->handle))
                    s->hold = c->hold;
            }
            else
                ++droppedCommands;
            break;
        default:
            break;
        }
    }
    // 4.
    for (int32_t i = 0; i < kSlots; ++i)
        if (IsUsed(i) && slots[i].removePending != 0)
            RemoveSlot(i);
    // 5.
    for (int32_t i = 0; i < pendingCount; ++i)
        CreateTrafficVehicle(*static_cast<const Commands::VehicleCreateCommand*>(pending[i]), carPositions,
                             carCount);
    // 6.
    SyncVehicles();
}

// Does nothing when the key is already in a slot, so once one of two queued creates with the same
// key has its slot, the other is ignored. Otherwise it takes the lowest free slot or recycles one.
void PhysicsVehicleSlots::CreateTrafficVehicle(const Commands::VehicleCreateCommand& command,
                                               const Vector4* carPositions, int32_t carCount)
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (IsUsed(i) && slots[i].key == command.key)
            return;
    int32_t slot = -1;
    for (int32_t i = 0; i < kSlots && slot < 0; ++i)
        if (!IsUsed(i))
            slot = i;
    if (slot < 0)
    {
        // The count runs over the whole update, so at most kMaxEvictions creates may look for a
        // slot to recycle; the rest are given up without going into droppedCommands.
        if (++evictions > kMaxEvictions)
            return;
        slot = ChooseSlotToRecycle(carPositions, carCount);
        if (slot < 0)
            return;
        // Copied before RemoveSlot clears the key and handle that tell which vehicle was pushed
        // out.
        if (evictedCount < kSlots)
            evicted[evictedCount++] = slots[slot];
        RemoveSlot(slot);
    }
    TrafficVehicleSlot& s = slots[slot];
    // The bit is set before the vehicle is built, since RemoveSlot ignores a slot not in use and
    // the failure path below depends on it. uint64_t(1) keeps the shift defined for slots above
    // 31.
    occupancy |= uint64_t(1) << slot;
    s.key = command.key;
    s.handle = command.handle;
    s.index = slot;
    s.removePending = 0;
    s.recyclable = 1;
    s.hold = command.hold;
    s.contactPartner = -1;
    s.noContact = 0;
    s.vehicle = world != nullptr ? world->CreateSimpleVehicle(command) : nullptr;
    if (s.vehicle != nullptr)
        s.vehicle->SetParked(command.simulate == 0);
    handleMap[command.handle] = slot;
    // A body the world cannot build leaves no slot: the vehicle goes on the dropped list, which
    // traffic despawns, rather than stay physical in traffic's books with nothing simulating it.
    if (s.vehicle == nullptr && world != nullptr)
    {
        if (evictedCount < kSlots)
            evicted[evictedCount++] = s;
        RemoveSlot(slot);
    }
}

void PhysicsVehicleSlots::RemoveSlot(int32_t slot)
{
    if (!IsUsed(slot))
        return;
    TrafficVehicleSlot& s = slots[slot];
    if (s.vehicle != nullptr && world != nullptr)
        world->RemoveObject(s.vehicle);
    occupancy &= ~(uint64_t(1) << slot);
    // Two creates queued in one update may share a handle under different keys; the second then
    // owns the map entry, and removing the first slot must not wipe it.
    if (s.handle >= 0 && s.handle < kHandles && handleMap[s.handle] == slot)
        handleMap[s.handle] = -1;
    s.vehicle = nullptr;
    s.key = -1;
    s.index = -1;
    s.removePending = 0;
    s.recyclable = 1;
    s.handle = -1;
    // At 0 the old correction matrix is not applied to the slot's next vehicle.
    correctionCounters[slot] = 0;
}

// Picks the recyclable slot farthest from its nearest car, as the score 1 / (d + 1) falls with
// distance: 9 units give 0.1 and 99 give 0.01, so the second is taken. Equal scores go to the
// lower slot, and -1 means that nothing may be recycled.
int32_t PhysicsVehicleSlots::ChooseSlotToRecycle(const Vector4* carPositions, int32_t carCount) const
{
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < kSlots; ++i)
    {
        if (!IsUsed(i) || slots[i].recyclable == 0)
            continue;
        // Without a vehicle or car positions d stays 0 and the score is 1, the highest possible,
        // so such a slot is the last choice.
        float d = 0.0f;
        if (slots[i].vehicle != nullptr && carPositions != nullptr && carCount > 0)
        {
            const Vector4 p = slots[i].vehicle->GetPosition();
            d = std::numeric_limits<float>::max();
            for (int32_t c = 0; c < carCount; ++c)
            {
                const Vector4& q = carPositions[c];
                const float dx = p.x - q.x;
                const float dy = p.y - q.y;
                const float dz = p.z - q.z;
                d = std::min(d, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
        const float score = 1.0f / (d + 1.0f);
        if (best < 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void PhysicsVehicleSlots::SyncVehicles()
{
    for (int32_t i = 0; i < sync.count; ++i)
    {
        TrafficPhysicsObject* vehicle = nullptr;
        VehicleNetState* state = nullptr;
        // 1.
        if (!sync.GetVehicle(i, &vehicle, &state) || state->quality >= kUnsyncedQuality)
        {
            // Drops a half-finished correction, so it does not resume once the hold ends or the
            // quality changes.
            sync.counters[i] = 0;
            continue;
        }
        const VehicleNetState& n = *state;
        // 2.
        if (n.newData != 0)
        {
            // The received linear velocity is in the vehicle's own frame and has to be turned into
            // world axes; the angular velocity is used as received.
            const Vector4 worldVelocity = SlotsToWorld(n.transform, n.linearVelocity);
            Matrix44 target = n.transform;
            // A recent state is carried forward by its age, an older one is taken as received. The
            // absolute value also lets in stamps slightly ahead, which move the pose back.
            if (std::fabs(n.age) < kExtrapolationAge)
            {
                RigidBody probe;
                probe.Reset();
                probe.SetPose(n.transform);
                probe.linearVelocity =
                    Vector4{worldVelocity.x, worldVelocity.y, worldVelocity.z, RigidBody::kLinearSpeedLimit};
                probe.angularVelocity = Vector4{n.angularVelocity.x, n.angularVelocity.y, n.angularVelocity.z,
                                                RigidBody::kAngularSpeedLimit};
                probe.IntegratePose(KoMathVPU::Vector4Splat(n.age));
                target = PhysicsPose::PoseOf(probe);
                target.rows[3].w = 1.0f;
            }
            const Matrix44 m = vehicle->GetWorldMatrix();
            const float dx = target.rows[3].x - m.rows[3].x;
            const float dy = target.rows[3].y - m.rows[3].y;
            const float dz = target.rows[3].z - m.rows[3].z;
            // Squares are compared below, which saves the root: with a snap distance of 2, an
            // offset of (1, 2, 0) gives 5 > 4 and the vehicle jumps, while (1, 1, 0) gives 2 and
            // is smoothed.
            const float snap = kSnapDistance[n.quality];
            if (SlotsSameTransform(target, m))
            {
                correctionCounters[i] = 0;
                corrections[i] = IdentityMatrix();
            }
            else if (dx * dx + dy * dy + dz * dz > snap * snap)
            {
                vehicle->Activate();
                vehicle->SetPose(target);
                correctionCounters[i] = 0;
                corrections[i] = IdentityMatrix();
            }
            else
            {
                // The offset goes in front of the current matrix, so composing it with m gives
                // target again. Step 3 has to keep this order.
                const Matrix44 relative = PhysicsPose::ComposeRows(target, SlotsInverseRigid(m));
                correctionCounters[i] = kSmoothingUpdates;
                ko::math::vpu::Matrix44Interpolate(corrections[i], relative, 1.0f / float(kSmoothingUpdates));
                // Blending can leave the axes out of square, and repeated composing would build
                // that error up.
                ko::math::vpu::Matrix33Orthonormalise(corrections[i], corrections[i]);
            }
            // Velocities are taken over in all three cases, even when the pose already matches,
            // and the wheels are then matched to the new motion.
            vehicle->SetLinearVelocity(worldVelocity);
            vehicle->SetAngularVelocity(n.angularVelocity);
            vehicle->MatchWheelsToChassisMotion(worldVelocity);
            vehicle->SyncGearAndRevs();
        }
        // 3.
        if (correctionCounters[i] > 0)
        {
            // Applied to the present pose and not a stored one, so motion the simulation added in
            // between is kept. The first step falls in the update that prepared it.
            vehicle->SetPose(PhysicsPose::ComposeRows(corrections[i], vehicle->GetWorldMatrix()));
            --correctionCounters[i];
        }
    }
}
