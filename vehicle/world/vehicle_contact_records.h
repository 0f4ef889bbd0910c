#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

// One vehicle's record of one other vehicle it touches in the step: the summed points and
// normals of their contacts, the closing speed, the impact strength and the contact patch.
struct alignas(16) VehicleContactRecord
{
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t ownEntry = kNone;
    uint32_t otherEntry = kNone;
    // Points on the owner summed; w the sum of their w.
    KoMathVPU::Vector4 ownPoints = {};
    // Points on the other vehicle summed; w the signed closing speed of the last contact added.
    KoMathVPU::Vector4 otherPoints = {};
    // Normals from the owner summed; w the impact strength.
    KoMathVPU::Vector4 normals = {};
    // Tangent axes of the contact patch, each with its half extent in w.
    KoMathVPU::Vector4 patchAxis1 = {};
    KoMathVPU::Vector4 patchAxis2 = {};
    uint32_t ownEntityId = 0;
    uint32_t otherEntityId = 0;
    uint8_t contactFlags = 0;
    uint32_t severity = 0;

    float ClosingSpeed() const { return otherPoints.w; }
};
static_assert(offsetof(VehicleContactRecord, ownPoints) == 16 &&
              offsetof(VehicleContactRecord, normals) == 48);
static_assert(offsetof(VehicleContactRecord, ownEntityId) == 96 &&
              offsetof(VehicleContactRecord, otherEntityId) == 100);
static_assert(offsetof(VehicleContactRecord, severity) == 108 && sizeof(VehicleContactRecord) == 112);

// A record between two race cars, with what the classification made of it.
struct alignas(16) RaceCarContactRecord
{
    enum ImpactType : uint32_t
    {
        kUnclassified = 0,
        kRearEnd = 1,
        kSideSwipe = 2,
        kSideImpact = 3,
        kHeadOn = 4,
        kSideNudge = 5,
    };

    VehicleContactRecord contact;
    uint32_t impactType = kUnclassified;
    int32_t aggressor = -1;
    uint8_t decisive = 0;
};
