#pragma once
// The race car's effect emitter as the vehicle drives it: started once, then stepped every
// driving sub-step with the vehicle's play settings. The effects it raises belong to the race-car
// side; here it keeps its timer and, past half a second, asks the vehicle which wheels are on the
// outside of the turn.
#include "core/math/vector.h"

#include <cstdint>

class VehiclePhysicsObject;

struct VehicleEffectEmitter
{
    static constexpr float kWheelPairTime = 0.5f;

    void Init();
    void Update(const void* playSettings, VehiclePhysicsObject* vehicle, const KoMathVPU::Vector4& dt,
                int32_t argument);

    float timer = 0.0f;
    uint32_t updates = 0;
    int32_t outsideWheels[2] = {-1, -1};
};
