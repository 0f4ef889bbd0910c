/*
 * Keeps a car's controllers in a packed array with a parallel mask of active bits, and runs them
 * each frame to produce the car's part matrices. Bit i belongs to slot i, so adding, starting,
 * stopping and removing must keep array, count and mask in step. The set owns the controllers it
 * holds until they are removed. The module's per-car loop at the end decides which cars get a full
 * pose and which only a controller update.
 */
#include "racecar/car_controllers.h"

#include "racecar/race_car_module.h"
#include "racecar/vehicle_light_controller.h"

using namespace KoMathVPU;

CarControllerSet::CarControllerSet()
{
    pose.Reset();
    for (CarPartMatrix& m : partMatrices)
        m = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
}

// False has three meanings: c was null, c was refused and released, or c was kept but not started.
// The result therefore does not tell the caller whether c still exists.
bool CarControllerSet::AddController(EntityController* c)
{
    if (c == nullptr)
        return false;
    if (controllerCount >= kMaxControllers)
    {
        if (registry != nullptr)
            registry->Release(c);
        return false;
    }
    controllers[controllerCount++] = c;
    // The type id is what makes the static_cast valid. If several controllers carry a lamp of the
    // fourth shape, the last one added is kept.
    if (c->typeId == VehicleLightController::kTypeId)
    {
        auto* lamps = static_cast<VehicleLightController*>(c);
        lightWeight += lamps->GetLampWeight();
        if (lamps->HasFourthShapeLamp())
            lightController = lamps;
    }
    if (c->startFlag == 0)
        return false;
    // The count has already grown, which StartController's range check requires.
    StartController(controllerCount - 1);
    return true;
}

void CarControllerSet::StartController(uint32_t i)
{
    if (i >= controllerCount || IsControllerActive(i))
        return;
    controllers[i]->Start();
    activeControllers |= uint64_t(1) << i;
}

bool CarControllerSet::StopController(uint32_t i)
{
    if (i >= controllerCount || !IsControllerActive(i))
        return false;
    const bool result = controllers[i]->Stop();
    activeControllers &= ~(uint64_t(1) << i);
    return result;
}

void CarControllerSet::StartAllControllers()
{
    for (uint32_t i = 0; i < controllerCount; ++i)
        StartController(i);
}

void CarControllerSet::StopAllControllers()
{
    for (uint32_t i = 0; i < controllerCount; ++i)
        StopController(i);
}

// Neither Stop nor Release is called; the caller owns the returned controller.
EntityController* CarControllerSet::RemoveController(uint32_t i)
{
    if (i >= controllerCount)
        return nullptr;
    EntityController* removed = controllers[i];
    if (removed->typeId == VehicleLightController::kTypeId)
    {
        lightWeight = 0;
        // The set no longer holds it, so nothing may reach it through the set.
        if (lightController == removed)
            lightController = nullptr;
    }
    const uint32_t last = controllerCount - 1;
    // The moved controller keeps its own state: its bit goes with it, and no bit is left
    // standing past the count.
    const uint64_t lastBit = (activeControllers >> last) & 1u;
    activeControllers &= ~(uint64_t(1) << i);
    activeControllers |= lastBit << i;
    // This must come after the bit is moved: when i is the last slot, the line above has just set
    // that same bit again. For mask 0b100 and i = 0 of three, the steps give 0b101, then 0b001.
    activeControllers &= ~(uint64_t(1) << last);
    controllers[i] = controllers[last];
    controllers[last] = nullptr;
    controllerCount = last;
    return removed;
}

bool CarControllerSet::UpdateControllers(float dt)
{
    if (activeControllers == 0 || controllerCount == 0)
        return false;
    bool any = false;
    // Update stands to the left of the ||, so a controller still runs after an earlier one has
    // returned true.
    for (uint32_t i = 0; i < controllerCount; ++i)
        if (IsControllerActive(i))
            any = controllers[i]->Update(dt) || any;
    return any;
}

void CarControllerSet::RemoveAllControllers()
{
    // Taking the last slot each time means no controller has to move.
    while (controllerCount > 0)
    {
        EntityController* c = RemoveController(controllerCount - 1);
        if (registry != nullptr)
            registry->Release(c);
    }
}

void CarControllerSet::UpdatePose(const CarPartTable* table, float dt, const void* parameters)
{
    pose.Bind(table);
    // The block is borrowed for the controllers' update only and cleared straight after, so no
    // pointer outlives the frame.
    poseParameters = parameters;
    UpdateControllers(dt);
    poseParameters = nullptr;
    pose.Finish();
    if (table == nullptr)
        return;
    const int32_t* bones = table->boneIndices.Get();
    uint32_t stored = 0;
    // Matrices are packed, so their index is not the part index: bone indices 0, -1, 2 put parts 0
    // and 2 in slots 0 and 1. Without a bone array no part is skipped.
    for (uint32_t part = 0; part < pose.partCount && stored < kPartMatrices; ++part)
    {
        if (bones != nullptr && bones[part] < 0)
            continue;
        Matrix44 m;
        pose.GetPivotedPartMatrix(m, part);
        CarPartMatrix& out = partMatrices[stored++];
        // Transposed: each stored row is one column of the 4x4, its fourth row dropped.
        out.rows[0] = {m.rows[0].x, m.rows[1].x, m.rows[2].x, m.rows[3].x};
        out.rows[1] = {m.rows[0].y, m.rows[1].y, m.rows[2].y, m.rows[3].y};
        out.rows[2] = {m.rows[0].z, m.rows[1].z, m.rows[2].z, m.rows[3].z};
    }
}

void RaceCarModule::UpdateCarPoses(const Vector4& dt, const void* parameters)
{
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarRecord& r = cars[car];
        if (!r.HasModel() || !r.IsActive())
            continue;
        const CarPartTable* table = IsCarInVehicleWorld(car) ? GetModelPartTable(r.model) : nullptr;
        // Without a table the controllers still advance, but the part matrices keep their last
        // values.
        if (table == nullptr)
            r.UpdateControllers(dt.x);
        else
            r.UpdatePose(table, dt.x, parameters);
    }
}

void RaceCarModule::RemoveAllControllers(RaceCarRecord& car)
{
    car.RemoveAllControllers();
}
