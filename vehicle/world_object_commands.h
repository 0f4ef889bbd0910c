#pragma once
// The commands other modules post into the vehicle world's inbox for the world's own objects
// (props, helicopters, spike strips) and for pushes and contact switches, each headed by its id
// and a zero word. In-process records shared with their posters.
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

#include <cstddef>
#include <cstdint>

namespace VehicleWorldCommands
{
constexpr uint32_t kCreateObject = 6;
constexpr uint32_t kPlaceObject = 7;
constexpr uint32_t kRemoveObject = 8;
constexpr uint32_t kSetEffect = 9;
constexpr uint32_t kFadeEffect = 10;
constexpr uint32_t kEnableCollision = 13;
constexpr uint32_t kNotActedOn = 18;
constexpr uint32_t kPushTraffic = 22;
constexpr uint32_t kPushObject = 23;
constexpr uint32_t kLastCommand = 23;

// The object types command 6 creates.
constexpr uint32_t kObjectGeneric = 1;
constexpr uint32_t kObjectHelicopter = 2;
constexpr uint32_t kObjectSpikeStrip = 3;

// Command 6, posted by the world's body set for each body that wakes: the vehicle world takes the
// body over as a physics object of the given type. The world posts its scene body id as the model
// number, the entity index as the entry id, the entity's velocity as the vector, its model handle
// as the definition (the resource and the offset into it) and the body's collision kind as the type.
struct alignas(16) CreateObjectCommand
{
    uint32_t id = kCreateObject;
    uint32_t zero = 0;
    uint16_t modelNumber = 0;
    uint16_t entryId = 0;
    uint8_t unused0[4] = {};
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 vector = {};
    DovResource::THandle definition;
    uint32_t type = 0;
    uint8_t unused1[4] = {};
};
static_assert(sizeof(CreateObjectCommand) == 112 && offsetof(CreateObjectCommand, modelNumber) == 8 &&
              offsetof(CreateObjectCommand, entryId) == 10 && offsetof(CreateObjectCommand, transform) == 16 &&
              offsetof(CreateObjectCommand, vector) == 80 && offsetof(CreateObjectCommand, definition) == 96 &&
              offsetof(CreateObjectCommand, definition.offset) == 100 && offsetof(CreateObjectCommand, type) == 104);

// Command 7: the entry's object placed at the transform, at rest.
struct alignas(16) PlaceObjectCommand
{
    uint32_t id = kPlaceObject;
    uint32_t zero = 0;
    uint16_t entryId = 0;
    uint8_t unused[6] = {};
    KoMathVPU::Matrix44 transform = {};
};
static_assert(sizeof(PlaceObjectCommand) == 80 && offsetof(PlaceObjectCommand, entryId) == 8 &&
              offsetof(PlaceObjectCommand, transform) == 16);

// Command 8: the entry's object removed. The world posts its scene body id in the spare half.
struct RemoveObjectCommand
{
    uint32_t id = kRemoveObject;
    uint32_t zero = 0;
    uint16_t spare = 0;
    uint16_t entryId = 0;
};
static_assert(sizeof(RemoveObjectCommand) == 12 && offsetof(RemoveObjectCommand, entryId) == 10);

struct alignas(16) SetEffectCommand
{
    uint32_t id = kSetEffect;
    uint32_t zero = 0;
    KoMathVPU::Vector4 colour = {};
    uint16_t entryId = 0;
    float strength = 0.0f;
};

struct FadeEffectCommand
{
    uint32_t id = kFadeEffect;
    uint32_t zero = 0;
    uint16_t entryId = 0;
    float strength = 0.0f;
};
static_assert(sizeof(FadeEffectCommand) == 16 && offsetof(FadeEffectCommand, strength) == 12);

struct EnableCollisionCommand
{
    uint32_t id = kEnableCollision;
    uint32_t zero = 0;
    int32_t car = 0;
    uint8_t enable = 0;
};
static_assert(sizeof(EnableCollisionCommand) == 16 && offsetof(EnableCollisionCommand, enable) == 12);

// s x (x, y, z) is added to the velocity.
struct alignas(16) PushTrafficCommand
{
    uint32_t id = kPushTraffic;
    uint32_t zero = 0;
    KoMathVPU::Vector4 push = {};
    int32_t handle = -1;
};

struct alignas(16) PushObjectCommand
{
    uint32_t id = kPushObject;
    uint32_t zero = 0;
    KoMathVPU::Vector4 push = {};
    uint16_t entryId = 0;
};
} // namespace VehicleWorldCommands
