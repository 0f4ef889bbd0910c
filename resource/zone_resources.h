#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/groundcover_data.h"
#include "resource/loader/resource_handle.h"

// The payloads a world zone's bundle delivers, as the world reads them once they are fixed up.
// References are 32-bit fields; the handles are filled by the resource manager.

constexpr uint32_t ZoneHeaderTypeId = 0x206;
constexpr uint32_t DynamicInstanceListTypeId = 0x204;
constexpr uint32_t LightInstanceListTypeId = 0x213;
constexpr uint32_t WorldObjectTypeId = 0x205;
constexpr uint32_t SurfaceSoundsTypeId = 0x20B;
constexpr uint32_t GroundcoverCollectionTypeId = 0x20F;
constexpr uint32_t GroundcoverInstancesTypeId = 0x214;

struct ZoneHeader
{
    uint32_t word0;
    DovResource::THandle instanceList; // the renderer's InstanceList
    DovResource::THandle dynamicInstances;
    DovResource::THandle lights;
    DovResource::THandle groundcover;
    uint32_t currentZoneGroundcoverCount;
    // Collections registered only while this zone is the current one.
    Ptr32<DovResource::THandle> currentZoneGroundcover;
};
static_assert(sizeof(ZoneHeader) == 44 && offsetof(ZoneHeader, instanceList) == 4 &&
              offsetof(ZoneHeader, dynamicInstances) == 12 && offsetof(ZoneHeader, lights) == 20 &&
              offsetof(ZoneHeader, groundcover) == 28 &&
              offsetof(ZoneHeader, currentZoneGroundcoverCount) == 36 &&
              offsetof(ZoneHeader, currentZoneGroundcover) == 40);

// One placed world object of a zone.
struct DynamicInstance
{
    uint8_t fields[64];
    // The instance's WorldObject data while the zone is loaded; 0 in the file.
    Ptr32<uint8_t> worldObject;
    uint32_t word68;
    uint32_t key;
    uint32_t word76;
};
static_assert(sizeof(DynamicInstance) == 80 && offsetof(DynamicInstance, worldObject) == 64 &&
              offsetof(DynamicInstance, key) == 72);

struct DynamicInstanceList
{
    uint32_t word0;
    Ptr32<DynamicInstance> instances; // optional
    int32_t count;
};
static_assert(sizeof(DynamicInstanceList) == 12);

// One light of a zone: its placement (the transform, then at byte 64 the handle of the light's
// definition record), then the key at byte 84.
struct ZoneLightRecord
{
    float transform[16]; // rows; loaded data is only 4-aligned
    DovResource::THandle definition;
    uint8_t fields[12];
    uint32_t key;
    uint32_t words[2];
};
static_assert(sizeof(ZoneLightRecord) == 96 && offsetof(ZoneLightRecord, definition) == 64 &&
              offsetof(ZoneLightRecord, key) == 84);

struct LightInstanceList
{
    uint32_t word0;
    Ptr32<ZoneLightRecord> lights; // optional
    int32_t count;
};
static_assert(sizeof(LightInstanceList) == 12);

// Placements of one drawn element: a rotation quaternion and a position.
struct KeyedPlacement
{
    float rotation[4];
    float position[4];
};
static_assert(sizeof(KeyedPlacement) == 32);

struct KeyedRecord
{
    uint32_t itemCount;
    Ptr32<KeyedPlacement> placements; // optional
    Ptr32<uint32_t> values;           // optional, one per placement; 0 is none
};
static_assert(sizeof(KeyedRecord) == 12);

// Records looked up by the 32-bit id of an element; keys[i] belongs to records[i].
struct KeyedRecordList
{
    uint32_t count;
    Ptr32<uint32_t> keys;       // optional
    Ptr32<KeyedRecord> records; // optional

    // The first record with the key; with none, the record array itself (record 0 as the
    // default, or null when there is no array).
    const KeyedRecord* Find(uint32_t key) const;
    bool Contains(uint32_t key) const;
};
static_assert(sizeof(KeyedRecordList) == 12);

struct WorldObject
{
    uint32_t words[4];
    uint32_t reference; // plain
    KeyedRecordList records;
};
static_assert(sizeof(WorldObject) == 32 && offsetof(WorldObject, reference) == 16 &&
              offsetof(WorldObject, records) == 20);

struct SurfaceSounds
{
    uint32_t words0[2];
    uint32_t reference8; // plain
    uint32_t words12[5];
    uint32_t reference32; // plain
    uint32_t word36;
    uint32_t reference40; // optional
    uint32_t word44;
    uint32_t reference48; // plain
};
static_assert(sizeof(SurfaceSounds) == 52 && offsetof(SurfaceSounds, reference32) == 32 &&
              offsetof(SurfaceSounds, reference40) == 40 && offsetof(SurfaceSounds, reference48) == 48);
