#pragma once
// The commands the traffic side posts into the vehicle world's inbox (ids 1 to 5), and the
// 52-byte drive block that command 3 carries and the traffic vehicle keeps as its control block.
// Each command is headed by its id and a zero word.
#include "core/math/vector.h"

#include <cstddef>
#include <cstdint>

// What the traffic owner writes to drive its car, in the layout of the drive command: the owner's
// index, the four controls, spare values, the control scale and the state bytes. An update starts
// from the reset values (index -1, scale 1, everything else 0).
struct TrafficControlBlock
{
    int32_t trafficIndex = -1;
    float throttle = 0.0f;
    float brake = 0.0f;
    float handbrake = 0.0f;
    float steering = 0.0f;
    float extra[2] = {};
    uint16_t spareHalf = 0;
    uint8_t spareByte = 0;
    uint8_t spareByte2 = 0;
    float controlScale = 1.0f;
    uint32_t spareWords[2] = {};
    uint8_t ignition = 0;
    uint8_t speedDrivenThrottle = 0;
    // Selects the wrecked form of the wheel-joint update.
    uint8_t wrecked = 0;
    uint8_t stateBytes[3] = {};
    uint8_t padding[2] = {};
};
static_assert(sizeof(TrafficControlBlock) == 52);
static_assert(offsetof(TrafficControlBlock, handbrake) == 12 &&
              offsetof(TrafficControlBlock, steering) == 16);
static_assert(offsetof(TrafficControlBlock, spareHalf) == 28 &&
              offsetof(TrafficControlBlock, controlScale) == 32);
static_assert(offsetof(TrafficControlBlock, ignition) == 44 &&
              offsetof(TrafficControlBlock, stateBytes) == 47);

namespace VehicleWorldCommands
{
constexpr uint32_t kTrafficCreate = 1;
constexpr uint32_t kTrafficRemove = 2;
constexpr uint32_t kTrafficDrive = 3;
constexpr uint32_t kTrafficNetState = 4;
constexpr uint32_t kTrafficHold = 5;

// Create a traffic vehicle for the key, or refresh the one the handle has: the scene instance id
// (modelNumber), the entity id (key), the traffic index (handle), the data the body is built from,
// the render matrix, the velocities, the mode (simulate: 0 a kinematic proxy), the local byte
// (hold) and the variant byte (lastFlag).
struct alignas(16) VehicleCreateCommand
{
    uint32_t id = kTrafficCreate;
    uint32_t zero = 0;
    uint16_t modelNumber = 0;
    int32_t key = -1;
    int32_t handle = -1;
    uint32_t dataWords[2] = {};
    const void* definition = nullptr;
    uint32_t definitionIndex = 0;
    uint32_t words[2] = {};
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    // 0: the vehicle is parked, not simulated.
    uint32_t simulate = 0;
    uint8_t hold = 0;
    uint8_t lastFlag = 0;
};

struct TrafficRemoveCommand
{
    uint32_t id = kTrafficRemove;
    uint32_t zero = 0;
    int32_t handle = -1;
};
static_assert(sizeof(TrafficRemoveCommand) == 12);

struct TrafficDriveCommand
{
    uint32_t id = kTrafficDrive;
    uint32_t zero = 0;
    TrafficControlBlock controls;
    int32_t handle = -1;
};
static_assert(sizeof(TrafficDriveCommand) == 64 && offsetof(TrafficDriveCommand, handle) == 60);

struct alignas(16) TrafficNetStateCommand
{
    uint32_t id = kTrafficNetState;
    uint32_t zero = 0;
    int32_t handle = -1;
    uint64_t timeUs = 0;
    KoMathVPU::Matrix44 transform = {};
    // In the vehicle's own frame.
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    uint32_t quality = 0;
};
static_assert(sizeof(TrafficNetStateCommand) == 144 && offsetof(TrafficNetStateCommand, timeUs) == 16 &&
              offsetof(TrafficNetStateCommand, transform) == 32 &&
              offsetof(TrafficNetStateCommand, quality) == 128);

struct TrafficHoldCommand
{
    uint32_t id = kTrafficHold;
    uint32_t zero = 0;
    int32_t handle = -1;
    uint8_t hold = 0;
};
static_assert(sizeof(TrafficHoldCommand) == 16);
} // namespace VehicleWorldCommands
