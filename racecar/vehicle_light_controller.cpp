/*
 * Switches a vehicle's lamp effects on and off and keeps them attached to the moving body, driven
 * by definition tables in resource data. Create counts the emitter slots the definitions need and
 * allocates the controller with its handle array directly behind it. Update then picks SwitchOff
 * or Sync. Sync turns the vehicle's state into a bit mask, walks the emitter definitions in table
 * order, and creates, refreshes or stops the emitter in a slot. Slots are matched to lamps purely
 * by that walk order, and the mask is kept so that the next Sync can tell when flag D has just
 * come on.
 */
#include "racecar/vehicle_light_controller.h"

#include <cstring>
#include <new>

#include "effects/effect_emitter_table.h"
#include "racecar/car_controller_maths.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_queries.h"
#include "racecar/vehicle_controller_services.h"

using namespace KoMathVPU;
using namespace CarControllerMaths;

namespace
{

// The index is checked against both the count stored in the data and kMaxDefinitions, so a larger
// stored count cannot widen the range. A null result covers no instance, an index out of range and
// an empty table entry alike, which is why the loops skip null and carry on.
const uint8_t* DefinitionAt(const uint8_t* instance, uint32_t tableAt, uint32_t countAt, uint32_t i)
{
    if (instance == nullptr || i >= DataWord(instance, countAt) ||
        i >= VehicleLightController::kMaxDefinitions)
        return nullptr;
    // The table reference is a 32-bit value inside raw bytes; memcpy reads it without assuming
    // alignment or an object type at that address.
    Ptr32<const uint8_t> table;
    std::memcpy(&table, instance + tableAt, sizeof table);
    return PointerTableEntry(table.Get(), i);
}

// Clamps to the same limit DefinitionAt enforces, so an index below this count is never refused
// for its range, though the entry itself may still be null.
uint32_t DefinitionCount(const uint8_t* instance, uint32_t countAt)
{
    if (instance == nullptr)
        return 0;
    const uint32_t n = DataWord(instance, countAt);
    return n < VehicleLightController::kMaxDefinitions ? n : VehicleLightController::kMaxDefinitions;
}

// Sums locators over the emitter definitions, doubling the mirrored ones: 2 mirrored locators plus
// 3 plain ones need 2 * 2 + 3 = 7 slots. A definition whose key finds no record adds nothing.
uint32_t CountEmitters(const uint8_t* instance, const DovResource::THandle& model)
{
    // A 64-bit sum keeps large item counts from wrapping before the clamp to kMaxEmitters, which
    // also bounds the allocation size in Create.
    uint64_t n = 0;
    const uint32_t definitions = DefinitionCount(instance, VehicleLightInstance::kEmitterDefinitionCountAt);
    for (uint32_t d = 0; d < definitions; ++d)
    {
        const uint8_t* def = DefinitionAt(instance, VehicleLightInstance::kEmitterDefinitionsAt,
                                          VehicleLightInstance::kEmitterDefinitionCountAt, d);
        if (def == nullptr)
            continue;
        const KeyedRecord* locators =
            FindModelKeyedRecord(model, DataWord(def, LampEmitterDefinition::kLocatorKeyAt));
        if (locators == nullptr)
            continue;
        const uint64_t passes = def[LampEmitterDefinition::kMirroredAt] != 0 ? 2 : 1;
        n += uint64_t(locators->itemCount) * passes;
    }
    return n < VehicleLightController::kMaxEmitters ? uint32_t(n) : VehicleLightController::kMaxEmitters;
}
} // namespace

// Entries are 32-bit references, so entry 3 is read from byte 12. There is no bound on i here; the
// caller has to check it first, as DefinitionAt does.
const uint8_t* PointerTableEntry(const uint8_t* table, uint32_t i)
{
    if (table == nullptr)
        return nullptr;
    Ptr32<const uint8_t> entry;
    std::memcpy(&entry, table + uint64_t(i) * sizeof(uint32_t), sizeof entry);
    return entry.Get();
}

// Goes through one indirection: the record begins with a handle to a descriptor, and the type id
// is the word at byte 4 of that descriptor. Zero stands for a null record or a descriptor without
// data.
uint32_t DefinitionRecordTypeId(const uint8_t* record)
{
    if (record == nullptr)
        return 0;
    DovResource::THandle descriptor;
    std::memcpy(&descriptor, record, sizeof descriptor);
    const uint8_t* data = descriptor.GetData();
    return data != nullptr ? DataWord(data, 4) : 0;
}

// Must be constructed in memory with room for count 32-bit handles after the object, as Create
// arranges. Constructing it on the stack or with plain new would make the loop below write past
// the end.
VehicleLightController::VehicleLightController(const ControllerInstanceRef& ref, Entity* owner,
                                               uint32_t count)
    : instance(ref.instance), vehicle(owner), emitterCount(count)
{
    typeId = kTypeId;
    controllerId = ref.controllerId;
    const uint8_t* data = ref.GetInstance(VehicleLightInstance::kBytes);
    startFlag = data != nullptr ? data[VehicleLightInstance::kStartFlagAt] : 0;
    if (owner != nullptr)
        ownerModel = owner->model;
    // The array lives in the same allocation, so a bytewise copy of the controller would still
    // point at the handles of the original.
    handles = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + sizeof(VehicleLightController));
    // The trailing memory is raw, so the slots need a defined value before Sync or SwitchOff
    // passes them to the emitter table.
    for (uint32_t i = 0; i < emitterCount; ++i)
        handles[i] = kNoEmitter;
}

// Returns null when the instance data is unavailable or the heap has no room. The slot count is
// fixed here for the controller's lifetime.
EntityController* VehicleLightController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                 Entity* owner)
{
    const uint8_t* data = ref.GetInstance(VehicleLightInstance::kBytes);
    if (data == nullptr)
        return nullptr;
    const uint32_t n = CountEmitters(data, VehicleControllers::ModelData(owner));
    void* memory = heap.Allocate(uint32_t(sizeof(VehicleLightController) + n * sizeof(uint32_t)),
                                 ControllerTypeRegistry::kControllerAlignment);
    return memory != nullptr ? new (memory) VehicleLightController(ref, owner, n) : nullptr;
}

uint32_t VehicleLightController::GetLightDefinitionCount() const
{
    return DefinitionCount(instance.GetData(), VehicleLightInstance::kLightDefinitionCountAt);
}

const uint8_t* VehicleLightController::GetLightDefinition(uint32_t i) const
{
    return DefinitionAt(instance.GetData(), VehicleLightInstance::kLightDefinitionsAt,
                        VehicleLightInstance::kLightDefinitionCountAt, i);
}

uint32_t VehicleLightController::GetEmitterDefinitionCount() const
{
    return DefinitionCount(instance.GetData(), VehicleLightInstance::kEmitterDefinitionCountAt);
}

const uint8_t* VehicleLightController::GetEmitterDefinition(uint32_t i) const
{
    return DefinitionAt(instance.GetData(), VehicleLightInstance::kEmitterDefinitionsAt,
                        VehicleLightInstance::kEmitterDefinitionCountAt, i);
}

const KeyedRecordList* VehicleLightController::GetOwnerKeyedRecords() const
{
    return GetModelKeyedRecords(ModelRecordView::Of(ownerModel));
}

const KeyedRecord* VehicleLightController::FindLocators(uint32_t key) const
{
    return FindModelKeyedRecord(ownerModel, key);
}

void* VehicleLightController::GetOwnerPose() const
{
    return vehicle != nullptr ? vehicle->GetPose() : nullptr;
}

// For each light definition, copies out the embedded shape handle, resolves it and compares the
// type id of the record it leads to. Stops at the first match.
bool VehicleLightController::HasFourthShapeLamp() const
{
    for (uint32_t i = 0; i < GetLightDefinitionCount(); ++i)
    {
        const uint8_t* def = GetLightDefinition(i);
        if (def == nullptr)
            continue;
        DovResource::THandle shape;
        std::memcpy(&shape, def + LampLightDefinition::kShapeAt, sizeof shape);
        if (DefinitionRecordTypeId(shape.GetData()) == kFourthLampShape)
            return true;
    }
    return false;
}

// Builds the bit set that lamp conditions index into. A vehicle that is not a race car gets 0, so
// none of its conditions hold. previousMask matters only for the first-frame bit.
VehicleStateMask VehicleLightController::ComputeStateMask(Entity* owner, VehicleStateMask previousMask)
{
    RaceCarRecord* car = VehicleControllers::AsRaceCar(owner);
    if (car == nullptr)
        return 0;
    uint32_t mask = 0;
    VehicleControllerView view;
    if (VehicleControllers::GetVehicle(owner, view))
    {
        if (view.flagD != 0)
        {
            mask |= 1u << VehicleStateBits::kFlagD;
            // Edge detection: if the bit was clear last time, both flag D bits are set; passing
            // that result back in while the flag stays up yields kFlagD alone.
            if ((previousMask & (1u << VehicleStateBits::kFlagD)) == 0)
                mask |= 1u << VehicleStateBits::kFlagDFirstFrame;
        }
        if (view.driveState != 0)
            mask |= 1u << VehicleStateBits::kWrecking;
    }
    if (car->owner != RaceCarRecord::kNoOwner)
    {
        const VehicleControllerServices& s = GetVehicleControllerServices();
        // Both competitor services are optional, and a missing one simply leaves its bit clear.
        if (s.getCompetitorValue != nullptr)
        {
            const Vector4 v = s.getCompetitorValue(car->owner);
            if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || v.w != 0.0f)
                mask |= 1u << VehicleStateBits::kCompetitorValue;
        }
        if (s.isCompetitorListedForLocalPlayer != nullptr && s.isCompetitorListedForLocalPlayer(car->owner))
            mask |= 1u << VehicleStateBits::kListedForLocalPlayer;
        const int32_t index = VehicleControllers::RaceCarIndex(owner);
        if (index >= 0)
            if (const RaceCarRenderState* state = car->module->GetCarRenderState(index))
                mask |= state->lampFlags;
    }
    return mask;
}

bool VehicleLightController::Stop()
{
    SwitchOff();
    return false;
}

// Ends spawning but keeps the handles and lastMask. A later Sync therefore finds emitters that are
// still live in their slots, and compares flag D with its state at the last Sync.
void VehicleLightController::SwitchOff()
{
    EffectEmitterTable* table = VehicleControllers::GetEmitters();
    if (table == nullptr)
        return;
    // Set only after the table check, so the early return cannot leave the busy flag raised.
    VehicleControllers::SetEmittersBusy(true);
    for (uint32_t i = 0; i < emitterCount; ++i)
        VehicleControllers::StopSpawning(*table, handles[i]);
    VehicleControllers::SetEmittersBusy(false);
}

bool VehicleLightController::Update(float dt)
{
    (void)dt;
    if (!VehicleControllers::IsClockPaused() || emitterCount == 0 || vehicle == nullptr ||
        vehicle->GetType() == kTrafficEntityType)
        return false;
    // This lookup decides whether Sync may run: Sync repeats it without testing the result and
    // then uses the view's angular velocity and centre of mass.
    VehicleControllerView view;
    if (!VehicleControllers::GetVehicle(vehicle, view))
        SwitchOff();
    else
        Sync();
    return false;
}

// Needs a non-null vehicle with a controller view, both established by Update. There is no exit
// between raising and clearing the busy flag; a new early return in between would have to clear
// it.
void VehicleLightController::Sync()
{
    EffectEmitterTable* table = VehicleControllers::GetEmitters();
    if (table == nullptr)
        return;
    VehicleControllers::SetEmittersBusy(true);
    const uint32_t mask = ComputeStateMask(vehicle, lastMask);
    constexpr uint32_t kStopBits = (1u << VehicleStateBits::kFlagD) |
                                   (1u << VehicleStateBits::kFlagDFirstFrame) |
                                   (1u << VehicleStateBits::kWrecking);
    // Outright stopping is allowed only when all three bits are clear. If flag D drops while the
    // wrecking bit is still set, stopSet is 0 and a flag D lamp merely ceases spawning.
    const uint32_t stopSet = (mask & kStopBits) == 0 ? kStopBits : 0u;

    VehicleControllerView view;
    VehicleControllers::GetVehicle(vehicle, view);
    const Matrix44 world = vehicle->worldMatrix;
    const Vector4 velocity = vehicle->velocity;
    const Vector4 paint = vehicle->paint[0];
    // These zeros are what the emitters receive when the vehicle is no race car or has no render
    // state.
    float fade = 0.0f;
    Vector4 tint = {};
    Vector4 groundPlane = {};
    if (RaceCarRecord* car = VehicleControllers::AsRaceCar(vehicle))
    {
        const int32_t index = VehicleControllers::RaceCarIndex(vehicle);
        if (index >= 0)
            if (const RaceCarRenderState* state = car->module->GetCarRenderState(index))
            {
                fade = GetFadeFactor(state->flickerTime);
                tint = state->surfaceTint;
            }
        groundPlane = car->groundPlane;
    }

    const CarPartPose* pose = VehicleControllers::CopyToScratchPose(vehicle);
    const bool partsUsed = pose != nullptr && GetModelPartTable(ownerModel) != nullptr;
    // Despite its name, this holds the night classes at night. It is a bit set: a definition of
    // time class 2 passes when bit 2 is set.
    const uint32_t day = VehicleControllers::IsNight() ? kNightClasses : kDayClasses;

    // Running slot index across definitions, passes and locators. With 2 mirrored locators in the
    // first definition, it owns slots 0 to 3 and the next one starts at 4. Changing the loop
    // nesting would hand live emitters to different lamps.
    uint32_t next = 0;
    const uint32_t definitions = GetEmitterDefinitionCount();
    for (uint32_t d = 0; d < definitions && next < emitterCount; ++d)
    {
        const uint8_t* def = GetEmitterDefinition(d);
        if (def == nullptr)
            continue;
        const KeyedRecord* locators = FindLocators(DataWord(def, LampEmitterDefinition::kLocatorKeyAt));
        if (locators == nullptr || !locators->placements)
            continue;
        const uint32_t timeClass = DataWord(def, LampEmitterDefinition::kTimeClassAt);
        const uint32_t condition = DataWord(def, LampEmitterDefinition::kConditionAt);
        // The range tests come before the shifts because shifting a 32-bit value by 32 or more is
        // undefined; such a class or condition leaves the lamp unlit.
        const bool cond = timeClass < 32 && ((day >> timeClass) & 1u) != 0 && condition < 32 &&
                          ((mask >> condition) & 1u) != 0;
        const bool stoppable = condition < 32 && ((stopSet >> condition) & 1u) != 0;
        const float intensity = condition == VehicleStateBits::kFlicker ? fade : 1.0f;
        DovResource::THandle effect;
        // The effect handle is rebuilt from two separate words, the raw entry and the offset.
        effect.entry.SetRaw(DataWord(def, LampEmitterDefinition::kFirstEffectAt));
        effect.offset = DataWord(def, LampEmitterDefinition::kSecondEffectAt);
        const uint32_t passes = def[LampEmitterDefinition::kMirroredAt] != 0 ? 2 : 1;
        for (uint32_t pass = 0; pass < passes; ++pass)
        {
            Matrix44 owner = world;
            // Negating the first row reflects the lamp across the body's x = 0 plane: a locator at
            // x = 0.8 lands at -0.8 along that axis. Part movement is applied before this, so the
            // mirrored lamp follows the reflected motion of the same part.
            if (pass == 1)
                owner.rows[0] = owner.rows[0] * -1.0f;
            const KeyedPlacement* placements = locators->placements.Get();
            const uint32_t* partIds = locators->values ? locators->values.Get() : nullptr;
            // The handles were counted when the controller was made; a later model with more
            // locators lights only as many as there are handles.
            for (uint32_t k = 0; k < locators->itemCount && next < emitterCount; ++k)
            {
                // The slot is consumed before any skip, so an unlit lamp keeps its place and later
                // lamps keep theirs. It is a reference because CreateVehicle writes the new handle
                // through it.
                uint32_t& handle = handles[next++];
                const bool live = table->IsEmitting(handle);
                if (!cond && !live)
                    continue;
                Matrix44 local =
                    LocatorMatrix(ReadVector(placements[k].rotation), ReadVector(placements[k].position));
                // A part id of 0 means the locator is fixed to the body.
                if (partsUsed && partIds != nullptr && partIds[k] != 0)
                {
                    // A part the pose does not know leaves the locator on the body.
                    const int32_t part = pose->FindPart(partIds[k]);
                    Matrix44 partMatrix;
                    if (part >= 0 && pose->GetPivotedPartMatrix(partMatrix, uint32_t(part)))
                    {
                        // The pose keeps positions as offsets (w 0); as a frame its origin counts.
                        partMatrix.rows[3].w = 1.0f;
                        local = Multiply(local, partMatrix);
                    }
                }
                const Matrix44 placed = Multiply(local, owner);
                const Vector4 p = placed.rows[3];
                // Rigid-body velocity at the lamp: linear velocity plus spin crossed with the arm
                // from the centre of mass. A spin of (0, 2, 0) and an arm of (1, 0, 0) add (0, 0,
                // -2).
                Vector4 pointVelocity =
                    velocity + CarControllerMaths::Cross(view.angularVelocity, p - view.centreOfMass);
                pointVelocity.w = 0.0f;
                if (live && !cond && stoppable)
                    table->Stop(handle);
                else if (live)
                {
                    // The record is refreshed even when the condition has just failed, so an
                    // emitter that is only ceasing to spawn still follows the vehicle.
                    EffectEmitterRecord* record = table->GetRecord(handle);
                    record->body.moving.transform = placed;
                    record->body.moving.velocity = pointVelocity;
                    record->body.moving.intensity = intensity;
                    // The order of ground plane, paint and tint has to match the params array used
                    // on creation below.
                    record->body.moving.vehicleParams[0] = groundPlane;
                    record->body.moving.vehicleParams[1] = paint;
                    record->body.moving.vehicleParams[2] = tint;
                    VehicleControllers::SetSpawning(*table, handle, cond);
                }
                else
                {
                    const Vector4 params[3] = {groundPlane, paint, tint};
                    table->CreateVehicle(&handle, placed, pointVelocity, params, effect, 0);
                    // Creation may not produce a live emitter, so the handle is tested before its
                    // record is touched. A slot left dead is tried again on the next Sync while
                    // its condition holds.
                    if (table->IsEmitting(handle))
                        table->GetRecord(handle)->body.moving.intensity = intensity;
                }
            }
        }
    }
    // Stored only after a full pass; the early return for a missing table leaves it alone, so the
    // first frame of flag D is not used up there.
    lastMask = mask;
    VehicleControllers::SetEmittersBusy(false);
}
