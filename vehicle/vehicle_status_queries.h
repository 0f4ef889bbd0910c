#pragma once
#include <cstdint>

#include "core/math/vector.h"

class VehicleWorldModule;

// What other code asks of a race car's vehicle through the vehicle world; a slot without a
// vehicle answers false.
namespace Vehicle
{
// The car's vehicle has a drive state other than 0 (a wreck).
bool IsWrecked(const VehicleWorldModule& world, int32_t car);
// One of the vehicle's two status bytes (the impact-disable flags) is set.
bool HasStatusFlag(const VehicleWorldModule& world, int32_t car);
// Every one of the four wheels has its probe flag (the second of its two flag bytes) set.
bool AllWheelFlagsSet(const VehicleWorldModule& world, int32_t car);
// The signed speed over the handling's top speed, each lane in [0, 1]: 0 when reversing, when
// the car has no vehicle or the vehicle no top speed.
KoMathVPU::Vector4 GetSpeedRatio(const VehicleWorldModule& world, int32_t car);
} // namespace Vehicle
