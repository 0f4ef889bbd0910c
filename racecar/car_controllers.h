#pragma once
// A race car's controllers: up to 32, with one active bit each.
#include <cstdint>

#include "racecar/car_part_pose.h"
#include "racecar/entity_controller.h"

class VehicleLightController;

// A part matrix as rendering reads it: the 4x4 transposed into three rows of four floats.
struct CarPartMatrix
{
    KoMathVPU::Vector4 rows[3];
};

class CarControllerSet
{
public:
    static constexpr uint32_t kMaxControllers = 32;
    static constexpr uint32_t kPartMatrices = 24;

    CarControllerSet();

    // The registry whose heap takes back controllers the set refuses or removes.
    void SetControllerRegistry(const ControllerTypeRegistry* owner) { registry = owner; }

    // Appends c and starts it at once when its start flag is set (then true). A lamp controller
    // adds its lamps to lightWeight (and becomes lightController when it carries a lamp of the
    // fourth shape). A set that is full gives the controller back to the registry's heap and
    // returns false; c is gone then.
    bool AddController(EntityController* c);
    void StartController(uint32_t i);
    // Stop's result when controller i was active; false otherwise.
    bool StopController(uint32_t i);
    void StartAllControllers();
    void StopAllControllers();
    // Takes controller i out; the last one moves into its slot, with its active bit. Null for a
    // slot past the count. The caller stops a controller before removing it. Removing a lamp
    // controller clears lightWeight (and lightController when it was that one).
    EntityController* RemoveController(uint32_t i);
    // Every active controller's Update; the OR of their results, false with none active.
    bool UpdateControllers(float dt);
    // Removes from the end while any remain, giving each back to the registry's heap.
    void RemoveAllControllers();

    uint32_t GetControllerCount() const { return controllerCount; }
    EntityController* GetController(uint32_t i) const
    {
        return i < controllerCount ? controllers[i] : nullptr;
    }
    uint64_t GetActiveControllers() const { return activeControllers; }
    bool IsControllerActive(uint32_t i) const { return i < kMaxControllers && (activeControllers >> i) & 1u; }
    VehicleLightController* GetLightController() const { return lightController; }
    uint32_t GetLightWeight() const { return lightWeight; }

    // The pose step of one car whose model has a part table: the pose is bound to the table and
    // put at rest, the controllers write it (with the frame's parameter block reachable), it is
    // finished, and the first 24 parts that have a bone index give the part matrices.
    void UpdatePose(const CarPartTable* table, float dt, const void* parameters);
    // The matrices of that step: identity until the first one.
    const CarPartMatrix* GetPartMatrices() const { return partMatrices; }
    const void* GetPoseParameters() const { return poseParameters; }

    CarPartPose pose;

private:
    EntityController* controllers[kMaxControllers] = {};
    uint32_t controllerCount = 0;
    uint64_t activeControllers = 0;
    const ControllerTypeRegistry* registry = nullptr;
    VehicleLightController* lightController = nullptr;
    uint32_t lightWeight = 0;
    const void* poseParameters = nullptr;
    CarPartMatrix partMatrices[kPartMatrices];
};
