#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/entity_table.h"
#include "core/math/vector.h"

// One view's visible entities sorted into buckets by entity kind ("Filtered Entity Data").
struct FilteredEntityData
{
    static constexpr uint32_t kWorldObjects = 5120;
    static constexpr uint32_t kLights = 1024;
    static constexpr uint32_t kRaceCars = 8;
    static constexpr uint32_t kCharacters = 8;
    static constexpr uint32_t kTraffic = 409;

    uint32_t unused;
    uint32_t worldObjects[kWorldObjects];
    uint32_t worldObjectCount;
    uint32_t firstLights[kLights];
    uint32_t firstLightCount;
    uint32_t secondLights[kLights];
    uint32_t secondLightCount;
    uint32_t raceCars[kRaceCars];
    uint32_t raceCarCount;
    uint32_t characters[kCharacters];
    uint32_t characterCount;
    uint32_t traffic[kTraffic];
    uint32_t trafficCount;
    float trafficDistances[kTraffic];
    uint32_t trafficDistanceCount;
};
static_assert(sizeof(FilteredEntityData) == 32040);
static_assert(offsetof(FilteredEntityData, worldObjectCount) == 20484);
static_assert(offsetof(FilteredEntityData, traffic) == 28760);

// Entity kinds of the program-wide kind table that the buckets take.
enum VisibleEntityKind : uint8_t
{
    kVisibleWorldObject = 0,
    kVisibleFirstLight = 4,
    kVisibleSecondLight = 5,
    kVisibleRaceCar = 6,
    kVisibleTraffic = kTrafficEntityType,
    kVisibleCharacter = 9,
};

// A view's result entry: u32 not read, u32 count n, u32 not read, then n u16 ids.
struct VisibleEntityEntry
{
    const uint16_t* ids;
    uint32_t count;
};

// Reads a view's result payload of `payloadBytes`; the count is cut to the ids the payload holds.
VisibleEntityEntry ReadVisibleEntityEntry(const uint8_t* payload, uint32_t payloadBytes);

// Buckets the entry's ids by kind (others are dropped), each list stopping at its capacity, then
// appends the first-light ids to the world objects as room allows. With sortTraffic the traffic is
// ordered by squared distance to the view position (an exchange sort, as the game has always
// ordered it). `position` gives an entity's position; null leaves the traffic unsorted.
void BucketVisibleEntities(const VisibleEntityEntry* entry, FilteredEntityData& out,
                           const KoMathVPU::Vector4& viewPosition, bool sortTraffic,
                           bool (*position)(uint32_t id, KoMathVPU::Vector4& out) = nullptr);

// The position of an entity of the program's entity table: the fourth row of its world matrix.
bool EntityTablePosition(uint32_t id, KoMathVPU::Vector4& out);
