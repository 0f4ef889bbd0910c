#pragma once
// The lift a behaviour keeps over the vehicles it must not sit in; the behaviours embed it by
// value, the camera collision steps it.
#include "core/math/vector.h"

// The current lift offset of a behaviour that lifts its camera over vehicles.
struct VehicleLiftState
{
    KoMathVPU::Vector4 lift = {};
};
