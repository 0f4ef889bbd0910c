// The traffic job's dispatch on the main thread and the creation pass that gives new drivers
// their vehicles.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "core/jobs/global_job_managers.h"
#include "core/memory/bit_set.h"
#include "racecar/race_car_module.h"
#include "resource/vastrel_definition.h"
#include "traffic/traffic_system.h"
#include "vehicle/vehicle_world_module.h"

using KoMathVPU::Vector4;

namespace
{
// Compared with a squared distance, so the radius is 80 units and no square root is needed.
constexpr float kCullSquared = 6400.0f;
// The sideways offset is (draw - 1) * 1.4 - 0.7: a draw of 1.0 gives -0.7, one of 1.5 gives 0.
constexpr float kOffsetSpread = 1.4f;
constexpr float kOffsetLeast = -0.7f;
constexpr uint8_t kLampsFromModel = 0x04;
constexpr const char* kVehicleComponent = "VehicleComponent";

const RaceCarModule* RaceCars()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

const VehicleWorldModule* SnapshotVehicleWorld()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    return handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
}

// The AI's bound road graph (the data of its AIData reference, once checked); null before.
const AIData* SnapshotRoadGraph()
{
    const auto* handle = static_cast<const ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
    const AIModule* module = handle != nullptr ? handle->Module<AIModule>() : nullptr;
    return module != nullptr ? module->GetAIData() : nullptr;
}

// The float machine epsilon, 2 to the power -23.
constexpr float kStandingEpsilon = 1.1920929e-07f;

// Compares component by component rather than by length, limits included. The w lane is ignored,
// which matters because Append passes vectors that carry the velocity's w.
bool WithinEpsilon(const Vector4& v)
{
    return std::fabs(v.x) <= kStandingEpsilon && std::fabs(v.y) <= kStandingEpsilon &&
           std::fabs(v.z) <= kStandingEpsilon;
}

// x, y and z times the refined reciprocal square root of their sum of squares.
Vector4 SnapshotUnit(const Vector4& v)
{
    // There is no test for a zero length here. A caller whose vector may vanish has to check it
    // first, as Append and GetPlayerRoadHeading do with WithinEpsilon.
    const __m128 r = KoMathVPU::Load(v);
    Vector4 out;
    KoMathVPU::Store(out, _mm_mul_ps(r, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(r, r))));
    return out;
}

// Where a present car slot stands: its entity's matrix, or the car record's before the entity
// exists.
bool CarMatrix(const RaceCarModule& cars, int32_t car, KoMathVPU::Matrix44& out)
{
    if (Entity* entity = cars.GetCarEntity(car))
    {
        out = *entity->GetWorldMatrix();
        return true;
    }
    // This path fills just the position and forward rows and leaves rows 0 and 1 as the caller had
    // them, so code after a CarMatrix call may rely on rows 2 and 3 alone.
    return cars.GetCarPosition(out.rows[3], car) && cars.GetCarForwardAxis(out.rows[2], car);
}

bool CarHasVehicle(const VehicleWorldModule* world, int32_t car)
{
    // A null world gives false, so a caller that gets true may dereference the world without
    // testing it again.
    return world != nullptr && car >= 0 && car < int32_t(TrafficLimits::kRaceCars) &&
           world->simWorld.raceCarSlots[car] >= 0;
}

// Reads of a model's data A that stay inside the model's resource.
struct ModelDataA : TrafficModelData
{

    const uint8_t* data = nullptr;
    uint32_t bytes = 0;

    explicit ModelDataA(const DovResource::THandle& handle) : data(handle.GetData()), bytes(handle.GetBytes()) {}
    // The sum is taken in 64 bits so that a large offset cannot wrap: at 0xFFFFFFFC with n 8 would
    // come to 4 in 32 bits and pass the test.
    bool Holds(uint32_t at, uint32_t n) const { return data != nullptr && uint64_t(at) + n <= bytes; }
    template <class T> bool Read(uint32_t at, T& out) const
    {
        // On failure the output is left untouched. Callers therefore start their variables at 0
        // and can use them without looking at the result.
        if (!Holds(at, sizeof out))
            return false;
        // Copied bytewise, because the offset need not be aligned for T.
        std::memcpy(&out, data + at, sizeof out);
        return true;
    }
};
} // namespace

namespace
{
// The paint list's entry `k`; null past the list or outside the model's resource.
const TrafficPaint* PaintAt(const ModelDataA& model, uint32_t list, uint32_t k)
{
    // The list holds absolute 32-bit addresses rather than offsets, so both the entry and the
    // record it names are checked against the model's own byte range. Entries are 8 bytes apart
    // with the address in the first four: entry 3 is read 24 bytes into the list.
    const uint8_t* begin = model.data;
    const uint8_t* end = begin + model.bytes;
    const auto* entry = reinterpret_cast<const uint8_t*>(uintptr_t(list)) + 8ull * k;
    if (entry < begin || entry + 4 > end)
        return nullptr;
    uint32_t address = 0;
    std::memcpy(&address, entry, sizeof address);
    const auto* paint = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    // The whole record has to fit and be aligned, since the caller receives a typed pointer
    // straight into the resource.
    if (paint < begin || paint + sizeof(TrafficPaint) > end || uintptr_t(paint) % alignof(TrafficPaint) != 0)
        return nullptr;
    return reinterpret_cast<const TrafficPaint*>(paint);
}

// One shared white paint with id 0, used when a model offers no match. Being static, it outlives
// the references handed out.
const TrafficPaint& DefaultPaint()
{
    static const TrafficPaint paint = {0, {}, {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}, {}};
    return paint;
}
} // namespace

// Looks the id up in the model's paint list by linear search, the first match winning, and falls
// back to the default paint. An unknown id is not an error: the result is true either way, and the
// entity keeps the requested id as its colour id even when it is painted white.
bool TrafficVehicleEntity::SetPaint(TrafficVehicleEntity& entity, uint32_t paintId,
                                    const DovResource::THandle& modelData)
{
    const ModelDataA model(modelData);
    entity.paintStatus = 0;
    model.Read(ModelDataA::kVectorAt, entity.modelBounds);
    entity.SetColourId(paintId);
    const TrafficPaint* paint = nullptr;
    uint32_t count = 0, list = 0;
    if (model.Read(ModelDataA::kPaintCountAt, count) && model.Read(ModelDataA::kPaintListAt, list))
        for (uint32_t k = 0; k < count && paint == nullptr; ++k)
        {
            const TrafficPaint* candidate = PaintAt(model, list, k);
            // An unreadable entry ends the search instead of being skipped, which also bounds the
            // loop when the stored count is larger than the list.
            if (candidate == nullptr)
                break;
            if (candidate->id == paintId)
                paint = candidate;
        }
    if (paint == nullptr)
        paint = &DefaultPaint();
    // Two colours fill four places: even entries take the first, odd entries the second.
    entity.paint[0] = entity.paint[2] = paint->colours[0];
    entity.paint[1] = entity.paint[3] = paint->colours[1];
    entity.SetMaterial(paint->material);
    entity.wheelBase.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    entity.wheelBase.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    entity.wheelBase.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    entity.wheelBase.rows[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    entity.wheelPose = {};
    return true;
}

bool TrafficSystem::DescriptionModelNumber(const DovResource::THandle& description, uint32_t& number) const
{
    // The size is tested before the cast so that no header field is read from a resource too short
    // to hold one. The null that results is carried down to the single failure test below.
    const auto* instance = description.GetBytes() >= sizeof(VastrelInstance)
                               ? reinterpret_cast<const VastrelInstance*>(description.GetData())
                               : nullptr;
    const VastrelFieldRecord* field = instance != nullptr ? instance->FindField(kVehicleComponent) : nullptr;
    if (field == nullptr || !instance->data)
        return false;
    // The field's first word, inline or behind the pointer the instance keeps for it.
    const uint8_t* at = instance->data.Get() + field->offset;
    if ((field->type & kVastrelListFlag) != 0)
    {
        uint32_t pointer = 0;
        std::memcpy(&pointer, at, sizeof pointer);
        if (pointer == 0)
            return false;
        at = reinterpret_cast<const uint8_t*>(uintptr_t(pointer));
    }
    std::memcpy(&number, at, sizeof number);
    return true;
}

// Returns the index of the first loaded model whose id matches the description's number.
// modelCount stands for "not found", so callers test m >= modelCount before using the index.
uint32_t TrafficSystem::FindDescriptionModel(const DovResource::THandle& description) const
{
    uint32_t id = 0;
    if (!DescriptionModelNumber(description, id))
        return modelCount;
    // The smaller of the two counts is used, so the search stays within both the data's list and
    // the loaded models. Without data the loop does not run.
    const uint32_t models = data != nullptr ? std::min<uint32_t>(data->modelCount, modelCount) : 0;
    for (uint32_t m = 0; m < models; ++m)
    {
        uint32_t modelId = 0;
        if (ModelDataA(modelA[m]).Read(ModelDataA::kIdAt, modelId) && modelId == id)
            return m;
    }
    return modelCount;
}

// Gives a vehicle record and an entity to active drivers that have none yet. It first gathers the
// race cars' positions if a cull was asked for, then picks the candidates, and for each one either
// releases the driver or builds its vehicle. An early return leaves nearRacerCull set, so a
// requested cull waits for the next pass that really runs.
void TrafficSystem::CreatePendingVehicles()
{
    // 1.
    if (streamerSettling != 0 || data == nullptr)
        return;
    // 2.
    Vector4 cars[TrafficLimits::kRaceCars];
    // The count moves on only when a position was obtained, so a failed read leaves its place to
    // be overwritten by the next car and the array stays packed.
    uint32_t carCount = 0;
    if (nearRacerCull != 0)
        if (const RaceCarModule* raceCars = RaceCars())
            for (int32_t c = 0; c < int32_t(TrafficLimits::kRaceCars); ++c)
                if (raceCars->IsCarActive(c) && raceCars->GetCarPosition(cars[carCount], c))
                    ++carCount;
    // 3.
    TrafficRecordSet candidates;
    // A candidate is active, not already being released, and has no trace of a vehicle in any of
    // the four sets. With active 1011, forced release 0010 and alive 0001, only 1000 remains. The
    // result is a copy, so setting forcedRelease inside the loop below does not disturb the
    // iteration.
    for (uint32_t w = 0; w < TrafficRecordSet::kWords; ++w)
        candidates.words[w] = activeDrivers.words[w] & ~forcedRelease.words[w] &
                              ~(alive.words[w] | sphereRegistered.words[w] | bodyCreated.words[w] | physical.words[w]);
    // 4.
    for (uint32_t k = candidates.FindNext(0); k < TrafficLimits::kDrivers; k = candidates.FindNext(k + 1))
    {
        TrafficDriver& d = drivers[k];
        const Vector4 p = motionStates[k].rows[3];
        const Vector4 direction = motionStates[k].rows[1];
        bool near = false;
        for (uint32_t c = 0; c < carCount && !near; ++c)
        {
            const float dx = cars[c].x - p.x, dy = cars[c].y - p.y, dz = cars[c].z - p.z;
            // Strictly less, so a car exactly 80 units away does not cull: offsets 48, 0, 64 give
            // 2304 + 4096 = 6400 and the driver stays.
            near = dx * dx + dy * dy + dz * dz < kCullSquared;
        }
        if (near)
        {
            d.releaseFlags |= TrafficDriver::kReleasedNearRacerA | TrafficDriver::kReleasedNearRacerB;
            // Also keeps the driver out of the candidates if another pass runs before its release.
            // The continue comes before any draw, so a culled driver does not advance randomB.
            forcedRelease.Set(k);
            continue;
        }
        // The first of two draws for a driver. It is taken before the model is known, so a driver
        // rejected below has still used one number; moving it would change the values later
        // drivers get.
        const float offset = (randomB.NextFloat() - 1.0f) * kOffsetSpread + kOffsetLeast;
        const auto* entry = reinterpret_cast<const TrafficVehicleMixEntry*>(uintptr_t(d.mixEntry.words[0]));
        // The entry's type reference is the description's {resource, offset}.
        DovResource::THandle description;
        if (entry != nullptr)
            description = entry->type.Handle();
        // A missing mix entry is turned into "not found" and takes the same way out as an unknown
        // model. Past the test below, entry is therefore known to be non-null, which the later
        // read of entry->value relies on.
        const uint32_t m = entry != nullptr ? FindDescriptionModel(description) : modelCount;
        // A description naming no loaded model, or a model whose records were refused, cannot be
        // built: its driver goes.
        if (m >= modelCount || m >= TrafficLimits::kModels || IsModelRefused(m))
        {
            // Just the flag is raised here; forcedRelease is not set as it is for a culled driver.
            d.releaseFlags |= TrafficDriver::kReleaseRequested;
            continue;
        }
        const float variant = randomB.NextFloat() - 1.0f;
        KoMathVPU::Matrix44 local;
        TrafficVehicle& v = vehicles[k];
        TrafficVehicle::Initialise(v, groundProbes[k], local, d, variant, *data, description, uint8_t(m), models[m],
                                   offset, d.speed, p, direction, k, alive.words);
        // Starting from 0 means a model too short to hold the byte counts as one without the flag,
        // and the bit is then cleared.
        uint8_t lamps = 0;
        ModelDataA(modelA[m]).Read(ModelDataA::kLampFlagAt, lamps);
        v.lampFlags = uint16_t(lamps != 0 ? v.lampFlags | kLampsFromModel : v.lampFlags & ~kLampsFromModel);
        worldMatrices[k] = local;
        TrafficVehicleEntity& entity = entities[k];
        entity.wheelPose = {};
        // The entity id is the first id plus the record index, so the two convert by a plain
        // addition. ActivateObject numbers its entities the same way.
        entity.Construct(kTrafficEntityType, firstEntityId + k);
        entity.graphicsData = modelB[m];
        KoMathVPU::Matrix44 render;
        GetVehicleMatrix(&render, k);
        entity.worldMatrix = render;
        entity.Refresh();
        // A value of 0 in the mix entry leaves the choice open. The paint is then spread over the
        // list by driver index: driver 13 with 5 paints takes entry 3. The count is tested for 0
        // before the modulo.
        uint32_t paint = entry->value;
        if (paint == 0)
        {
            const ModelDataA model(modelA[m]);
            uint32_t count = 0, list = 0;
            const TrafficPaint* chosen = nullptr;
            if (model.Read(ModelDataA::kPaintCountAt, count) && count != 0 && model.Read(ModelDataA::kPaintListAt, list))
                chosen = PaintAt(model, list, k % count);
            // No paint list: the default paint.
            paint = chosen != nullptr ? chosen->id : 0;
        }
        TrafficVehicleEntity::SetPaint(entity, paint, modelA[m]);
        entity.SetActive();
    }
    // 5.
    nearRacerCull = 0;
}

void TrafficRacerSnapshot::Clear()
{
    // The packed vectors keep their old contents; the zero counts mark them as unused. The state
    // and entry tables are indexed by slot or entry directly, so they are reset in full.
    positionCount = velocityCount = speedCount = directionCount = 0;
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        slotState[i] = kNoCar;
        entryState[i] = kNoCar;
        slotEntry[i] = -1;
    }
}

void TrafficRacerSnapshot::Append(uint32_t slot, int32_t state, const Vector4& position, const Vector4& velocity,
                                  const Vector4& forward)
{
    // positionCount stands for all four lists, which grow together by one per call. Cars in slots
    // 0 and 3 become entries 0 and 1, and slotEntry[3] is then 1.
    if (slot >= kSlots || positionCount >= kSlots)
        return;
    slotState[slot] = state;
    slotPosition[slot] = position;
    const uint32_t entry = positionCount;
    slotEntry[slot] = int8_t(entry);
    entryState[entry] = state;
    positions[positionCount++] = position;
    velocities[velocityCount++] = velocity;
    // Height is dropped, so a car falling straight down counts as standing.
    const Vector4 h{velocity.x, 0.0f, velocity.z, velocity.w};
    Vector4 direction, speed;
    if (WithinEpsilon(h))
    {
        // Standing: the way the car faces, flat.
        const Vector4 f{forward.x, 0.0f, forward.z, forward.w};
        // A car pointing straight up or down has no flat direction. Its forward axis is then taken
        // as it is, which avoids normalising a zero vector.
        direction = WithinEpsilon(f) ? forward : SnapshotUnit(f);
        speed = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    else
    {
        direction = SnapshotUnit(h);
        // A velocity of (3, 7, 4) has the flat square 9 + 16 = 25: the speed is 5 in each lane and
        // the direction (0.6, 0, 0.8).
        const float squared = h.x * h.x + h.y * h.y + h.z * h.z;
        const float length = squared == 0.0f ? 0.0f : std::sqrt(squared);
        speed = {length, length, length, length};
    }
    directions[directionCount++] = direction;
    speeds[speedCount++] = speed;
}

void TrafficSystem::CaptureRacerSnapshot()
{
    // Slot states and the lists start over; the slot positions of empty slots stay.
    racers.Clear();
    // Without the race car module the loop does not run and the snapshot stays empty, which the
    // batches see as no racers.
    const RaceCarModule* cars = RaceCars();
    const VehicleWorldModule* world = SnapshotVehicleWorld();
    for (int32_t i = 0; cars != nullptr && i < int32_t(TrafficRacerSnapshot::kSlots); ++i)
    {
        KoMathVPU::Matrix44 m;
        // Three conditions in a row: the slot is active, the vehicle world holds a vehicle for it,
        // and its position and forward axis could be read. The second also rules out a null world,
        // which the velocity call below depends on.
        if (!cars->IsCarActive(i) || !CarHasVehicle(world, i) || !CarMatrix(*cars, i, m))
            continue;
        // Zero while the body is frozen.
        Vector4 velocity;
        world->GetCarVehicleVelocity(velocity, i);
        // Slots are visited in ascending order, which is what makes the packed lists follow slot
        // order.
        racers.Append(uint32_t(i), i == localRaceCar ? TrafficRacerSnapshot::kLocalCar : TrafficRacerSnapshot::kOtherCar,
                      m.rows[3], velocity, m.rows[2]);
    }
}

// Starts from the node nearest to the position. If that node lies behind, its best neighbour along
// the forward direction is taken instead. The index is optional and is not written when no nearest
// node is found.
const AIRoadNode* TrafficSystem::FindRoadNodeAhead(uint16_t* index, const AIData& graph, const Vector4& position,
                                                   const Vector4& forward)
{
    uint16_t n = AINoNode;
    graph.FindNearestNode(&n, position.x, position.y, position.z, nullptr, false, false, nullptr);
    const AIRoadNode* node = n < graph.nodeCount ? graph.Node(n) : nullptr;
    if (node == nullptr)
        return nullptr;
    const Vector4 along = SnapshotUnit(forward);
    // The dot product with the unit forward vector is the signed distance to the node along the
    // heading. A node 5 units behind gives -5 and sends the search on to a neighbour; one level
    // with the position gives 0 and is accepted.
    const float ahead =
        (node->x - position.x) * along.x + (node->y - position.y) * along.y + (node->z - position.z) * along.z;
    if (ahead >= 0.0f)
    {
        if (index != nullptr)
            *index = n;
        return node;
    }
    return AIRoadNode::FindBestNeighbour(graph.nodes.Get(), graph.nodeCount, *node, along, index);
}

void TrafficSystem::GetPlayerRoadHeading(Vector4& out) const
{
    // Written first, so the early returns below all leave a valid unit heading.
    out = {1.0f, 0.0f, 0.0f, 0.0f};
    const RaceCarModule* cars = RaceCars();
    const AIData* graph = SnapshotRoadGraph();
    KoMathVPU::Matrix44 m;
    // The test for -1 comes first, before the value is used as a car index.
    if (localRaceCar == -1 || cars == nullptr || graph == nullptr || !cars->IsCarActive(localRaceCar) ||
        !CarHasVehicle(SnapshotVehicleWorld(), localRaceCar) || !cars->GetCarPosition(m.rows[3], localRaceCar) ||
        !cars->GetCarForwardAxis(m.rows[2], localRaceCar))
        return;
    // No road node, or none onwards: the default heading rather than an undefined one.
    const AIRoadNode* a = FindRoadNodeAhead(nullptr, *graph, m.rows[3], m.rows[2]);
    const AIRoadNode* b = a != nullptr ? AIRoadNode::FindBestNeighbour(graph->nodes.Get(), graph->nodeCount, *a,
                                                                       SnapshotUnit(m.rows[2]), nullptr)
                                       : nullptr;
    if (b == nullptr)
        return;
    // The heading runs from the node ahead to the one after it, so it follows the road rather than
    // the car's own facing. The height difference is kept: a sloping road gives a sloping heading.
    const Vector4 d{b->x - a->x, b->y - a->y, b->z - a->z, 0.0f};
    if (WithinEpsilon(d))
        return;
    out = SnapshotUnit(d);
}

// Runs one traffic step from start to finish. New vehicles are created and the racers copied
// before the first launch, because the batches work on those arrays through pointers. The function
// returns after the last batch has been waited for.
void TrafficSystem::DispatchTrafficJob(bool fullUpdate)
{
    // 1. and 2.
    if (phase == kWaitingToSpawn || fullUpdate)
        CreatePendingVehicles();
    CaptureRacerSnapshot();
    if (data == nullptr)
        return;
    Ot::Jobs::JobManager& manager = jobManager != nullptr ? *jobManager : Ot::Jobs::GetMainJobManager();
    // At least one batch and at most as many as there are slots, which also keeps the division
    // below from dividing by zero.
    const uint32_t batches = std::min<uint32_t>(std::max<uint32_t>(batchCount, 1), TrafficLimits::kBatches);
    // Rounded down; the last batch takes the remainder. With 100 drivers and 3 batches the ranges
    // would be 0 to 33, 33 to 66 and 66 to 100, ends excluded.
    const uint32_t per = TrafficLimits::kDrivers / batches;
    const RaceCarModule* raceCars = RaceCars();
    const bool limits = HasRacerZoneLimits() && localRaceCar != -1 && raceCars != nullptr &&
                        raceCars->IsCarActive(localRaceCar);
    for (uint32_t b = 0; b < batches; ++b)
    {
        // 1. and 2.
        float ahead = -1.0f, behind = -1.0f;
        Vector4 heading = {1.0f, 0.0f, 0.0f, 0.0f};
        if (limits)
        {
            ahead = racerZoneDistances[0] * racerZoneDistances[0];
            behind = racerZoneDistances[1] * racerZoneDistances[1];
            GetPlayerRoadHeading(localRoadHeading);
            heading = localRoadHeading;
        }
        // 3.
        TrafficJobParams block;
        // The block lives on this stack frame, so the slot has to keep its own copy for the
        // worker. Several neighbouring arguments are plain bytes or floats; two swapped ones would
        // still compile.
        block.Set(uint16_t(b * per), uint16_t(b + 1 == batches ? TrafficLimits::kDrivers : (b + 1) * per),
                  data->zones.Get(), data->zoneCount, drivers, motionStates, vehicles, worldMatrices, groundProbes,
                  models, &racers, dt, sinceFullUpdate, randomB, int8_t(localRaceCar), nearestRacerEnabled,
                  speedSetSelect, oncomingRacerEnabled, 0, cameraMatrix.rows[3], 0.0f, ahead, behind, horizon, heading,
                  0);
        batchSlots[b].Launch(block, manager);
        // Each batch draws from the state stepped once more; the ring is shared.
        randomB.Step();
    }
    // Waiting in a second loop lets the batches overlap; waiting right after each launch would run
    // them one after another.
    for (uint32_t b = 0; b < batches; ++b)
        batchSlots[b].Wait(manager);
}

// Turns a record into a placed object instead of a driven vehicle. No driver is involved: the
// transform comes from the caller, and an unknown model falls back to model 0 where the creation
// pass would reject it. The result is the chosen variant number, and also 0 for an index out of
// range.
uint8_t TrafficSystem::ActivateObject(uint32_t index, const KoMathVPU::Matrix44& transform,
                                      TrafficObjectRequest& request, const TrafficResourceReference* type,
                                      bool placedByScript, bool placedNearPlayer, uint32_t variant)
{
    if (index >= TrafficLimits::kRecords)
        return 0;
    // 1. A model the data does not list is model 0.
    DovResource::THandle description;
    if (type != nullptr)
        description = type->Handle();
    uint32_t m = type != nullptr ? FindDescriptionModel(description) : modelCount;
    if (m >= modelCount || m >= TrafficLimits::kModels)
        m = 0;
    // 2.
    const float u = randomB.NextFloat() - 1.0f;
    // 3.
    TrafficVehicle& v = vehicles[index];
    // The record may hold an earlier vehicle, so it is reset before the new fields are written.
    v.Reset();
    v.flags = TrafficVehicle::kInUse;
    v.kindFlags = 1;
    v.model = uint8_t(m);
    v.physicsCreateByte = placedByScript ? 1 : 0;
    v.variant = u;
    v.dataReference = description;
    worldMatrices[index] = transform;
    // With this bit set, CreatePendingVehicles no longer takes the index as a candidate and cannot
    // build over the object.
    alive.Set(index);
    request.flags |= 0x20;
    // 4. A breakable model breaks only where a script or a cutscene put it.
    uint8_t breakable = 0;
    ModelDataA(modelA[m]).Read(ModelDataA::kLampFlagAt, breakable);
    v.lampFlags = uint16_t(breakable != 0 && (placedByScript || placedNearPlayer) ? v.lampFlags | kLampsFromModel
                                                                                 : v.lampFlags & ~kLampsFromModel);
    // 5.
    TrafficVehicleEntity& entity = entities[index];
    entity.wheelPose = {};
    entity.Construct(kTrafficEntityType, firstEntityId + index);
    // A refused type's object is never given the records that failed (nor its streamed model).
    entity.graphicsData = IsModelRefused(m) ? DovResource::THandle() : modelB[m];
    KoMathVPU::Matrix44 render;
    GetVehicleMatrix(&render, index);
    entity.worldMatrix = render;
    entity.Refresh();
    // 6. Without variants, variant 0.
    uint32_t chosen = variant;
    const ModelDataA model(modelA[m]);
    // Both start at 0 because a failed read leaves them alone. The count can be valid while the
    // list is not, hence the separate hasList.
    uint32_t count = 0, list = 0;
    const bool hasList = model.Read(ModelDataA::kPaintCountAt, count) && model.Read(ModelDataA::kPaintListAt, list);
    // Variant 0 means "no preference" and is replaced by one derived from the index, so
    // neighbouring records differ: index 12 with 5 paints gives 2.
    if (chosen == 0)
        chosen = count != 0 ? index % count : 0;
    // A variant past the list wraps round: 7 with 5 paints uses entry 2.
    const TrafficPaint* paint = hasList && count != 0 ? PaintAt(model, list, chosen % count) : nullptr;
    TrafficVehicleEntity::SetPaint(entity, paint != nullptr ? paint->id : 0, modelA[m]);
    entity.SetActive();
    // The number is returned as it was before wrapping, cut to 8 bits: variant 7 with 5 paints
    // returns 7, not 2.
    return uint8_t(chosen);
}
