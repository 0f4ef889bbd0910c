#pragma once
// A vehicle's data record as its loaded resource holds it (32-bit fields): where its physics
// model sits in the same resource, which model parts carry the four wheels, the suspension joint
// descriptors, one word per part shape and the chassis inertia scale. Every field is read through
// the checks of the set-up: the record comes from data.
#include "platform/ptr32.h"

#include <cstddef>
#include <cstdint>

struct VehicleAttributes;
struct ResourceEntry;

#pragma pack(push, 4)
// One suspension point: the wheel-side and chassis-side part numbers, the anchor in world
// coordinates at rest, the two damping factors and the spring's extension.
struct SuspensionJointDescriptor
{
    int32_t wheelPart;
    int32_t chassisPart;
    float anchor[3];
    float factorA;
    float factorB;
    float extension;
};

struct SuspensionJointList
{
    uint32_t count;
    Ptr32<const Ptr32<const SuspensionJointDescriptor>> descriptors;
};

struct VehicleDataRecord
{
    // Byte offset of the physics model's record in the resource (the model handle's offset).
    uint32_t modelOffset;
    // Model part numbers of wheels 1 to 4.
    int32_t wheelParts[4];
    SuspensionJointList joints;
    // One word per collision shape after the four wheel shapes.
    Ptr32<const uint32_t> shapeWords;
    // The chassis' local inverse inertia is divided by this, lane by lane.
    float inertiaScale[4];
    // The top attribute record the handling definition is built from; null builds the
    // definition's defaults.
    Ptr32<const VehicleAttributes> attributes;
};
#pragma pack(pop)

static_assert(sizeof(SuspensionJointDescriptor) == 32);
static_assert(offsetof(SuspensionJointDescriptor, anchor) == 8);
static_assert(offsetof(SuspensionJointDescriptor, extension) == 28);
static_assert(sizeof(SuspensionJointList) == 8);
static_assert(offsetof(VehicleDataRecord, wheelParts) == 4);
static_assert(offsetof(VehicleDataRecord, joints) == 20);
static_assert(offsetof(VehicleDataRecord, shapeWords) == 28);
static_assert(offsetof(VehicleDataRecord, inertiaScale) == 32);
static_assert(offsetof(VehicleDataRecord, attributes) == 48);
static_assert(sizeof(VehicleDataRecord) == 52);

// The vehicle sound record's reference: its resource, its byte offset there and the resource's
// size, so the record and its lists can be checked against the bytes that were loaded; and the
// resource's entry, which the record's own handles must name.
struct SoundDataRef
{
    const uint8_t* resource = nullptr;
    uint32_t offset = 0;
    uint32_t bytes = 0;
    const ResourceEntry* entry = nullptr;
};
