#pragma once
// One physics step for a chosen few race cars and nothing else, so that the extrapolated copies
// of remote cars collide with one another as they would in their owners' games.
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
class PhysicsObject;
class RaceCarPhysicsObject;

// One collision volume of the step's list: the vehicle's entry, the shape's index in the vehicle,
// the body it rides on and the race-car slot. An empty entry has all four at 0xFFFF.
struct StepVolume
{
    static constexpr uint16_t kEmpty = 0xFFFF;
    uint16_t entry;
    uint16_t shape;
    uint16_t body;
    uint16_t car;

    bool IsEmpty() const { return entry == kEmpty && shape == kEmpty && body == kEmpty && car == kEmpty; }
};
static_assert(sizeof(StepVolume) == 8);

// The physics stages the step drives, filled by the vehicle world from its physics world. Each
// launch is matched by its finish before the next stage that needs its results.
struct VehicleStepPhysics
{
    void* context = nullptr;
    // Update vols: the world's volume list and contact counters start again.
    void (*resetVolumes)(void* context) = nullptr;
    // World con gen start / end: the collision jobs over the step's volumes and vehicles.
    void (*launchCollision)(void* context, const StepVolume* volumes, uint32_t count,
                            PhysicsObject* const* vehicles, uint32_t vehicleCount,
                            const KoMathVPU::Vector4& dt) = nullptr;
    void (*finishCollision)(void* context) = nullptr;
    // Add to islands: the constraint graph emptied, a body's node used, one edge.
    void (*resetGraph)(void* context) = nullptr;
    void (*useNode)(void* context, uint32_t body) = nullptr;
    void (*addEdge)(void* context, uint8_t kind, uint16_t joint, uint16_t nodeA, uint16_t nodeB) = nullptr;
    // Sort contacts, build constraints, generate islands, solve.
    void (*sortContacts)(void* context, const KoMathVPU::Vector4& dt) = nullptr;
    void (*buildConstraints)(void* context, const KoMathVPU::Vector4& dt,
                             const KoMathVPU::Vector4& invDt) = nullptr;
    void (*buildIslands)(void* context, PhysicsObject* const* vehicles, uint32_t count) = nullptr;
    void (*solve)(void* context, const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt) = nullptr;
};

// The race car of a slot as the step sees it: its vehicle, null when the slot maps to none.
struct VehicleStepCars
{
    void* context = nullptr;
    RaceCarPhysicsObject* (*vehicle)(void* context, int32_t slot) = nullptr;
};

namespace VehicleStep
{
constexpr uint32_t kScratchBytes = 3072;
constexpr uint32_t kScratchAlignment = 128;
constexpr uint32_t kVolumeGroup = 8;
constexpr uint8_t kJointKindBase = 1;
constexpr uint8_t kConstraintKindBase = 17;
} // namespace VehicleStep

// The eleven stages for the cars of carMask (bit i = race-car slot i), temporary data only from
// the scratch arena over scratchBuffer, which is reset first and released at the end. A car that
// is asleep keeps its volumes and graph nodes but has no handling step.
void VehicleWorldStep(uint8_t carMask, const VehicleStepCars& cars, const VehicleStepPhysics& physics,
                      LinearArena& scratch, void* scratchBuffer, uint32_t scratchSize,
                      const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& invDt);
