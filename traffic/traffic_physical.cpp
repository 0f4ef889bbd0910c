// Physical traffic: asking the vehicle world for bodies, binding the vehicles that became physical
// to the traffic's 15 physical slots, copying the bodies' poses back, handing vehicles back to
// their lanes, and who simulates a vehicle in an online game.
#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_queries.h"
#include "gamelogic/game_logic_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_module.h"

using namespace TrafficLimits;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

namespace
{
constexpr uint64_t PhyskSlotBits = (uint64_t(1) << kPhysicsSlots) - 1;
constexpr float PhyskProxyRangeSq = 40000.0f;
constexpr float PhyskLowestY = -500.0f;
constexpr float PhyskFarFromCameraSq = 1000000.0f;
constexpr int32_t PhyskWokenProxy = 2;

int32_t PhysLowestFreeSlot(uint64_t mask)
{
    const uint64_t free = ~mask & PhyskSlotBits;
    if (free == 0)
        return -1;
    int32_t slot = 0;
    while (((free >> slot) & 1u) == 0)
        ++slot;
    return slot;
}

float PhysDistanceSq(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

float PhysDot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The rows of a 3x3 inverse of m's orientation rows; identity when m's orientation is singular.
void PhysInvertOrientation(const Matrix44& m, Vector4 out[3])
{
    const Vector4& a = m.rows[0];
    const Vector4& b = m.rows[1];
    const Vector4& c = m.rows[2];
    const float c00 = b.y * c.z - b.z * c.y, c01 = b.z * c.x - b.x * c.z, c02 = b.x * c.y - b.y * c.x;
    const float det = a.x * c00 + a.y * c01 + a.z * c02;
    if (det == 0.0f)
    {
        out[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        out[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        out[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        return;
    }
    const float r = 1.0f / det;
    out[0] = {c00 * r, (a.z * c.y - a.y * c.z) * r, (a.y * b.z - a.z * b.y) * r, 0.0f};
    out[1] = {c01 * r, (a.x * c.z - a.z * c.x) * r, (a.z * b.x - a.x * b.z) * r, 0.0f};
    out[2] = {c02 * r, (a.y * c.x - a.x * c.y) * r, (a.x * b.y - a.y * b.x) * r, 0.0f};
}

// v (x, y, z) times the rows r0..r2.
Vector4 PhysTimesRows(float x, float y, float z, const Vector4& r0, const Vector4& r1, const Vector4& r2)
{
    return {x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z, 0.0f};
}
} // namespace

bool CommandBatch::AppendTo(RecordList& target) const
{
    const RecordList& list = storage.list;
    if (list.count == 0)
        return true;
    if (target.base == nullptr || target.entries == nullptr || target.count < 0 || target.used < 0)
        return false;
    const uint64_t aligned =
        (uint64_t(target.used) + RecordList::kRecordAlignment - 1) & ~uint64_t(RecordList::kRecordAlignment - 1);
    if (int64_t(target.count) + list.count > int64_t(target.capacity) ||
        aligned + uint64_t(list.used) > uint64_t(target.byteCapacity < 0 ? 0 : target.byteCapacity))
        return false;
    uint8_t* destination = target.base + aligned;
    std::memcpy(destination, list.base, size_t(list.used));
    for (int32_t k = 0; k < list.count; ++k)
    {
        const RecordEntry& entry = list.entries[k];
        const ptrdiff_t offset = static_cast<const uint8_t*>(entry.data) - list.base;
        target.entries[target.count + k] = {destination + offset, entry.size};
        if (target.tags != nullptr)
            target.tags[target.count + k] = list.tags != nullptr ? list.tags[k] : ModuleCommandBuffer::kNoTag;
    }
    target.count += list.count;
    target.used = int32_t(aligned + uint64_t(list.used));
    return true;
}

bool TrafficSystem::PostVehicleWorld(const void* command, uint32_t size)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::VehicleWorld);
    if (inbox == nullptr)
        return false;
    InboxPostingMark posting(&inbox->flags);
    void* at = inbox->AllocateVehicleWorldCommand(size);
    if (at == nullptr)
        return false;
    std::memcpy(at, command, size);
    return true;
}

void TrafficSystem::UpdateVehicleWorldSide()
{
    CommandBatch batch;
    batch.Initialise();
    TrafficRecordSet requested;
    requested.Clear();
    RequestPhysicsProxies(requested, batch);
    DrivePhysicalVehicles();
    ProcessJobPhysicalRequests(requested, batch);
    ProcessNetworkPhysicalRequests(requested, batch);
    ProcessLocalPhysicalRequests(requested, batch);
    // A batch the inbox cannot take whole waits for nothing: its vehicles are asked again.
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::VehicleWorld))
        batch.AppendTo(inbox->list);
}

void TrafficSystem::RequestPhysicsProxies(TrafficRecordSet& requested, CommandBatch& batch)
{
    // 1.
    if (sceneOutput != nullptr)
    {
        const auto& pairs = sceneOutput->pairs;
        const uint32_t count = pairs.count < pairs.capacity ? pairs.count : pairs.capacity;
        for (uint32_t k = 0; k < count; ++k)
            for (const uint16_t id : {pairs.entries[k].a, pairs.entries[k].b})
            {
                const int64_t index = int64_t(id) - int64_t(firstSceneInstanceId);
                if (index >= 0 && index < int64_t(kRecords))
                    RequestPhysicsProxy(firstEntityId + uint32_t(index), requested, batch);
            }
    }
    // 2.
    const GameLogicModuleState* logic = TrafficPeers::Logic();
    const RaceCarModule* cars = TrafficPeers::RaceCars();
    const int32_t car = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    Vector4 position;
    if (cars == nullptr || !cars->IsCarActive(car) || !cars->GetCarPosition(position, car))
        return;
    TrafficRecordSet candidates;
    for (uint32_t w = 0; w < TrafficRecordSet::kWords; ++w)
        candidates.words[w] = bodyCreated.words[w] & ~physical.words[w];
    uint32_t best = kRecords;
    float bestSq = 0.0f;
    for (uint32_t i = candidates.FindNext(0); i < kRecords; i = candidates.FindNext(i + 1))
    {
        Matrix44 m;
        GetVehicleMatrix(&m, i);
        const float d = PhysDistanceSq(position, m.rows[3]);
        if (best == kRecords || d < bestSq)
        {
            best = i;
            bestSq = d;
        }
    }
    if (best < kRecords && bestSq < PhyskProxyRangeSq)
        RequestPhysicsProxy(firstEntityId + best, requested, batch);
}

void TrafficSystem::RequestPhysicsProxy(uint32_t entityId, TrafficRecordSet& requested, CommandBatch& batch)
{
    const uint32_t i = entityId - firstEntityId;
    if (i >= kRecords)
        return;
    const TrafficVehicle& v = vehicles[i];
    if ((v.flags & TrafficVehicle::kInUse) == 0 || (v.flags & TrafficVehicle::kPhysical) != 0)
        return;
    Commands::VehicleCreateCommand command;
    BuildCreateCommand(command, i, 0, true);
    MergeCreateCommand(command, requested, batch);
}

void TrafficSystem::BuildCreateCommand(Commands::VehicleCreateCommand& out, uint32_t i, uint32_t mode,
                                       bool local) const
{
    const TrafficVehicle& v = vehicles[i];
    out = Commands::VehicleCreateCommand();
    out.modelNumber = uint16_t(firstSceneInstanceId + i);
    out.key = int32_t(firstEntityId + i);
    out.handle = int32_t(i);
    // The body is built from the physics its model's data A holds; a model with none sends no
    // data, and the vehicle world gives it no bodies.
    if (v.model < kModels && modelPhysicsRecords[v.model] != 0)
    {
        DovResource::THandle record = modelA[v.model];
        record.offset += modelPhysicsRecords[v.model];
        static_assert(sizeof record == sizeof(out.dataWords));
        std::memcpy(out.dataWords, &record, sizeof out.dataWords);
        out.definition = modelPhysicsDefinitions[v.model];
        out.definitionIndex = modelDefinitionIndices[v.model];
    }
    GetVehicleMatrix(&out.transform, i);
    const Vector4& forward = worldMatrices[i].rows[2];
    const float speed = v.speedVector.x;
    out.linearVelocity = {speed * forward.x, speed * forward.y, speed * forward.z, 0.0f};
    out.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    out.simulate = mode;
    out.hold = local ? 1 : 0;
    out.lastFlag = v.physicsCreateByte;
}

bool TrafficSystem::MergeCreateCommand(const Commands::VehicleCreateCommand& command, TrafficRecordSet& requested,
                                       CommandBatch& batch)
{
    const uint32_t i = uint32_t(command.handle);
    if (requested.Test(i))
    {
        const RecordList& list = batch.List();
        for (int32_t k = 0; k < list.count; ++k)
        {
            auto* earlier = static_cast<Commands::VehicleCreateCommand*>(list.entries[k].data);
            if (list.entries[k].size == sizeof command && earlier->handle == command.handle)
            {
                *earlier = command;
                break;
            }
        }
        return true;
    }
    void* at = batch.Allocate(sizeof command);
    if (at == nullptr)
        return false;
    new (at) Commands::VehicleCreateCommand(command);
    requested.Set(i);
    return true;
}

void TrafficSystem::MakeVehiclePhysical(uint32_t i, uint8_t mode, uint16_t parameter, int32_t check, int32_t binding,
                                        TrafficRecordSet& requested, CommandBatch& batch, int32_t owner)
{
    if (i >= kRecords || noPhysics != 0)
        return;
    TrafficVehicle& v = vehicles[i];
    // 1.
    if ((v.flags & TrafficVehicle::kInUse) == 0 || (v.flags & TrafficVehicle::kDriven) == 0 ||
        (v.flags & TrafficVehicle::kPhysical) != 0 || v.physicalDrivingMode != TrafficVehicle::kNotPhysical)
        return;
    // 2.
    if (PhysLowestFreeSlot(physicsSlotMask) < 0)
        return;
    // 3.
    if (!TryMakePhysical(i, requested, batch, parameter, check, binding, owner))
        return;
    // 4.
    v.physicalDrivingMode = mode;
    if (mode == 3)
    {
        constexpr uint32_t kStageDraw = 101;
        constexpr uint32_t kStageSplit = 50;
        v.modeParameter = parameter;
        v.stuntTimer = 0.0f;
        v.stuntStage = randomB.Step() % kStageDraw < kStageSplit ? 2u : 1u;
    }
}

bool TrafficSystem::TryMakePhysical(uint32_t i, TrafficRecordSet& requested, CommandBatch& batch, uint16_t parameter,
                                    int32_t check, int32_t binding, int32_t owner)
{
    if (!RequestPhysicsVehicle(i, check, requested, batch, owner == TrafficPeers::LocalPlayerId()))
        return false;
    BindPhysicalSlot(i, i, parameter, binding, 0.0f, 0.0f, owner);
    return true;
}

bool TrafficSystem::RequestPhysicsVehicle(uint32_t i, int32_t check, TrafficRecordSet& requested, CommandBatch& batch,
                                          bool local)
{
    if (i >= kRecords)
        return false;
    const int32_t owner = owners[i];
    if (check != 0 && local && owner >= 0 && owner != TrafficPeers::LocalPlayerId())
        return false;
    Commands::VehicleCreateCommand command;
    BuildCreateCommand(command, i, uint32_t(check), local);
    return MergeCreateCommand(command, requested, batch);
}

void TrafficSystem::BindPhysicalSlot(uint32_t i, uint32_t again, uint16_t parameter, int32_t binding, float a,
                                     float b, int32_t owner)
{
    (void)again;
    if (i >= kRecords)
        return;
    TrafficVehicle& v = vehicles[i];
    const bool isPhysical = (v.flags & TrafficVehicle::kPhysical) != 0;
    const int32_t slot = isPhysical ? -1 : PhysLowestFreeSlot(physicsSlotMask);
    if (!isPhysical && slot < 0)
        return;
    // 1.
    if (!(isPhysical && v.bindingMode != PhyskWokenProxy) && newlyPhysicalCount < kNewlyPhysical)
        newlyPhysical[newlyPhysicalCount++] = {uint16_t(i), parameter, uint32_t(binding),
                                               uint8_t(binding != PhyskWokenProxy ? 1 : 0)};
    // 2.
    if (isPhysical)
    {
        v.bindingMode = uint8_t(binding);
        v.timeSinceBinding = 0.0f;
        return;
    }
    // 3.
    physicsSlotMask |= uint64_t(1) << slot;
    PhysicalTrafficSlot& s = physicsSlots[slot];
    std::memset(&s, 0, sizeof s);
    s.vehicle = uint16_t(i);
    s.parameters[0] = a;
    s.parameters[1] = b;
    v.flags |= TrafficVehicle::kPhysical;
    physical.Set(i);
    owners[i] = owner;
    v.physicsSlot = uint8_t(slot);
    v.bindingMode = uint8_t(binding);
    v.timeSinceBinding = 0.0f;
}

void TrafficSystem::ProcessJobPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch)
{
    const int32_t local = TrafficPeers::LocalPlayerId();
    for (TrafficJobBatchSlot& slot : batchSlots)
    {
        TrafficJobOutput& out = slot.output;
        const uint32_t count = out.count < TrafficJobOutput::kRequests ? out.count : TrafficJobOutput::kRequests;
        for (uint32_t k = 0; k < count; ++k)
            MakeVehiclePhysical(out.requests[k].vehicle, out.requests[k].mode, out.requests[k].parameter, 2, 1,
                                requested, batch, local);
        out.count = 0;
    }
    const uint32_t count = sensingRequestCount < kSensingRequests ? sensingRequestCount : kSensingRequests;
    for (uint32_t k = 0; k < count; ++k)
        MakeVehiclePhysical(sensingRequests[k].vehicle, sensingRequests[k].mode, uint16_t(local), 2, 1, requested,
                            batch, local);
    sensingRequestCount = 0;
}

void TrafficSystem::ProcessNetworkPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch)
{
    const uint32_t count = networkRequested.count < kPhysicalList ? networkRequested.count : kPhysicalList;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t i = networkRequested.items[k];
        if (i < kRecords)
            MakeVehiclePhysical(i, 0, uint16_t(localRaceCar), 1, 0, requested, batch, owners[i]);
    }
    networkRequested.count = 0;
}

void TrafficSystem::ProcessLocalPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch)
{
    const int32_t local = TrafficPeers::LocalPlayerId();
    const uint32_t count = localTakes.count < kPhysicalList ? localTakes.count : kPhysicalList;
    for (uint32_t k = 0; k < count; ++k)
        MakeVehiclePhysical(localTakes.items[k], 0, uint16_t(localRaceCar), 1, 0, requested, batch, local);
    localTakes.count = 0;
}

void TrafficSystem::SyncFromVehicleWorld()
{
    VehicleWorldModule* world = TrafficPeers::VehicleWorld();
    if (world == nullptr)
        return;
    const PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
    for (int32_t s = 0; s < PhysicsVehicleSlots::kSlots; ++s)
    {
        const TrafficVehicleSlot& slot = slots.slots[s];
        if (!slots.IsUsed(s) || slot.vehicle == nullptr || slot.vehicle->parked != 0)
            continue;
        // 1.
        const uint32_t i = uint32_t(slot.key) - firstEntityId;
        if (i >= kRecords || (vehicles[i].flags & TrafficVehicle::kInUse) == 0)
            continue;
        TrafficVehicle& v = vehicles[i];
        // 2.
        if ((v.flags & TrafficVehicle::kPhysical) == 0)
        {
            const int32_t local = TrafficPeers::LocalPlayerId();
            const int32_t owner = owners[i];
            if (owner >= 0 && owner != local && TrafficPeers::IsPlayerPresent(owner) &&
                TrafficPeers::SlotNumber(local) <= TrafficPeers::SlotNumber(owner))
            {
                Commands::TrafficHoldCommand yield;
                yield.handle = int32_t(i);
                yield.hold = 0;
                PostVehicleWorld(&yield, sizeof yield);
            }
            else
                BindPhysicalSlot(i, i, 0, PhyskWokenProxy, 0.0f, 0.0f, local);
        }
        // 3. The body's matrix is the model's offset times the traffic world matrix.
        const Matrix44 body = slot.vehicle->GetWorldMatrix();
        Matrix44 offset;
        offset.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        offset.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        offset.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        offset.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The same offset the render matrix takes.
        if (v.model < modelCount && v.model < kModels)
            offset = modelLocalMatrices[v.model];
        Vector4 inverse[3];
        PhysInvertOrientation(offset, inverse);
        Matrix44& w = worldMatrices[i];
        for (int r = 0; r < 3; ++r)
            w.rows[r] = PhysTimesRows(inverse[r].x, inverse[r].y, inverse[r].z, body.rows[0], body.rows[1], body.rows[2]);
        const Vector4 moved =
            PhysTimesRows(offset.rows[3].x, offset.rows[3].y, offset.rows[3].z, w.rows[0], w.rows[1], w.rows[2]);
        w.rows[3] = {body.rows[3].x - moved.x, body.rows[3].y - moved.y, body.rows[3].z - moved.z, 1.0f};
        const RigidBody* main = slot.vehicle->GetMainBody();
        const Vector4 velocity =
            main != nullptr && !main->IsInactive() ? main->linearVelocity : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        v.velocity = {velocity.x, velocity.y, velocity.z, 0.0f};
        v.speedVector.x = PhysDot3(velocity, body.rows[2]);
    }
}

void TrafficSystem::ReturnToTraffic(uint32_t i)
{
    if (i >= kRecords)
        return;
    TrafficVehicle& v = vehicles[i];
    const Matrix44& w = worldMatrices[i];
    // 1.
    if (i < kDrivers && v.model < modelCount && v.model < kModels)
    {
        const TrafficVehicleModel& model = models[v.model];
        const float offsets[2] = {model.probes.w, model.probes.z};
        for (uint32_t k = 0; k < 2; ++k)
        {
            TrafficGroundProbe::Sample& sample = groundProbes[i].samples[k];
            const float d = offsets[k];
            sample.point = {w.rows[3].x + d * w.rows[2].x, w.rows[3].y + d * w.rows[2].y,
                            w.rows[3].z + d * w.rows[2].z, model.probeVector.y};
            sample.direction = w.rows[1];
        }
    }
    // 2.
    int32_t slot = -1;
    if (const VehicleWorldModule* world = TrafficPeers::VehicleWorld())
        slot = world->simWorld.trafficSlots.FindIndex(int32_t(firstEntityId + i));
    ReleasePhysics(i, uint32_t(slot), false);
    if (i >= kDrivers)
        return;
    // 3.
    constexpr uint8_t kFromPhysics = 2;
    constexpr uint8_t kRejoined = 6;
    if (drivers[i].controlMode == kFromPhysics)
        drivers[i].controlMode = kRejoined;
    // 4.
    if ((drivers[i].releaseFlags & TrafficDriver::kActive) == 0)
        DespawnVehicle(i);
}

bool TrafficSystem::DespawnIfFar(uint32_t i)
{
    if (i >= kRecords)
        return false;
    const Vector4& p = worldMatrices[i].rows[3];
    if (p.y < PhyskLowestY || PhysDistanceSq(p, cameraMatrix.rows[3]) > PhyskFarFromCameraSq)
    {
        DespawnVehicle(i);
        return true;
    }
    return false;
}

void TrafficSystem::ReleasePlayerVehicles(int32_t player)
{
    for (uint32_t i = 0; i < kRecords; ++i)
        if (owners[i] == player && (vehicles[i].flags & TrafficVehicle::kInUse) != 0)
        {
            DespawnVehicle(i);
            taken.Reset(i);
        }
}

void TrafficSystem::EndStunt(uint32_t i)
{
    if (i >= kRecords)
        return;
    TrafficVehicle& v = vehicles[i];
    v.physicalDrivingMode = 0;
    if (v.bindingMode == PhyskWokenProxy)
        BindPhysicalSlot(i, i, 0, 0, 0.0f, 0.0f, TrafficPeers::LocalPlayerId());
    v.bindingMode = 0;
}

void TrafficSystem::ApplyCrashItem(uint32_t i, int64_t time, const Matrix44& matrix, const Vector4& vectorA,
                                   const Vector4& vectorB, int32_t band, int32_t sender)
{
    // 1.
    if (i >= kRecords || !alive.Test(i))
        return;
    TrafficVehicle& v = vehicles[i];
    // 2.
    if ((v.flags & TrafficVehicle::kPhysical) == 0)
    {
        networkRequested.Push(uint16_t(i));
        owners[i] = sender;
    }
    // 3.
    else if (owners[i] != sender)
    {
        const int32_t current = owners[i];
        if (TrafficPeers::IsPlayerPresent(current))
        {
            if (TrafficPeers::SlotNumber(sender) > TrafficPeers::SlotNumber(current))
            {
                owners[i] = sender;
                if (current == TrafficPeers::LocalPlayerId())
                {
                    Commands::TrafficHoldCommand yield;
                    yield.handle = int32_t(i);
                    yield.hold = 0;
                    PostVehicleWorld(&yield, sizeof yield);
                }
            }
        }
        else
            owners[i] = sender;
    }
    // 4.
    if (owners[i] != sender)
        return;
    Commands::TrafficNetStateCommand state;
    state.handle = int32_t(i);
    state.timeUs = uint64_t(time);
    state.transform = matrix;
    state.linearVelocity = vectorA;
    state.angularVelocity = vectorB;
    state.quality = uint32_t(band);
    PostVehicleWorld(&state, sizeof state);
}
