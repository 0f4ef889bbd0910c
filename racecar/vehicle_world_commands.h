#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

// The commands the race cars post into the vehicle world's inbox, each headed by its id and a
// zero word. Defined here, beside their only poster, because the vehicle world sits above the
// race cars; the vehicle world reads them from this header.
namespace VehicleWorldCommands
{
enum Id : uint32_t
{
    kSetCarPoseFromSamples = 0,
    kRepairCar = 11,
    kSetDamageLevel = 12,
    kSetProtection = 16,
    kSetHardStopAllowed = 17,
};

struct RepairCarCommand
{
    uint32_t id = kRepairCar;
    uint32_t zero = 0;
    int32_t car = 0;
};
static_assert(sizeof(RepairCarCommand) == 12 && offsetof(RepairCarCommand, car) == 8);

struct SetDamageLevelCommand
{
    uint32_t id = kSetDamageLevel;
    uint32_t zero = 0;
    int32_t car = 0;
    float level = 0.0f;
    uint8_t spread = 0;
};
static_assert(sizeof(SetDamageLevelCommand) == 20 && offsetof(SetDamageLevelCommand, level) == 12 &&
              offsetof(SetDamageLevelCommand, spread) == 16);

struct SetProtectionCommand
{
    uint32_t id = kSetProtection;
    uint32_t zero = 0;
    uint8_t protection = 0;
    int32_t slot = 0;
};
static_assert(sizeof(SetProtectionCommand) == 16 && offsetof(SetProtectionCommand, slot) == 12);

struct SetHardStopAllowedCommand
{
    uint32_t id = kSetHardStopAllowed;
    uint32_t zero = 0;
    uint8_t value = 0;
    int32_t car = 0;
};
static_assert(sizeof(SetHardStopAllowedCommand) == 16 && offsetof(SetHardStopAllowedCommand, car) == 12);

struct alignas(16) SetCarPoseFromSamplesCommand
{
    uint32_t id = kSetCarPoseFromSamples;
    uint32_t zero = 0;
    int32_t car = 0;
    KoMathVPU::Matrix44 earlier = {};
    KoMathVPU::Matrix44 later = {};
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    KoMathVPU::Vector4 passed = {};
};
static_assert(sizeof(SetCarPoseFromSamplesCommand) == 192 &&
              offsetof(SetCarPoseFromSamplesCommand, car) == 8 &&
              offsetof(SetCarPoseFromSamplesCommand, earlier) == 16 &&
              offsetof(SetCarPoseFromSamplesCommand, later) == 80 &&
              offsetof(SetCarPoseFromSamplesCommand, linearVelocity) == 144 &&
              offsetof(SetCarPoseFromSamplesCommand, angularVelocity) == 160 &&
              offsetof(SetCarPoseFromSamplesCommand, passed) == 176);
} // namespace VehicleWorldCommands
