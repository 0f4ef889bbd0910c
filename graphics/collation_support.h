#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct ReflectionRayList;
struct ReflectionProbeRay;
namespace VX::Scene
{
class SceneQueryBuffer;
}

// ---- Detail levels ------------------------------------------------------------------------------

constexpr uint32_t kLowestDetailLevel = 4;
constexpr uint32_t kDetailSlots = 8;
// World units before the caller's offset and scale.
constexpr float kCarDetailThresholds[4] = {15.0f, 30.0f, 60.0f, 150.0f};

// One detail level per car, 4 (the lowest) until assigned.
struct DetailLevelSlots
{
    uint32_t levels[kDetailSlots] = {4, 4, 4, 4, 4, 4, 4, 4};
    uint32_t count = kDetailSlots;
};

// What decides level 0 and the forced level: the local player's car, whether the game shows
// the player's car view, and the forced-detail switch (-1: clear).
struct DetailLevelRules
{
    int32_t localPlayerCar = 0;
    uint8_t playerCarView = 0;
    int32_t forcedLevel = -1;
};

// The first i in 0..3 whose threshold (t_i - offset) x scale exceeds the distance, else 4.
uint32_t DetailLevelForDistance(float distance, float scale, float offset);

// Levels for the cars at `positions` (null: the slot keeps level 4). Level 0 only for the local
// player's car, or for every car in the player's car view; the forced level overrides.
void AssignDetailLevels(const KoMathVPU::Vector4& camera, float scale, float offset,
                        const KoMathVPU::Vector4* const positions[kDetailSlots],
                        const DetailLevelRules& rules, DetailLevelSlots& out);

// Positions by id of the race cars or of the characters, as the detail levels and light values
// read them (the least version of those modules' tables; an id not present has no position).
struct EntityPositionTable
{
    static constexpr uint32_t kEntries = kDetailSlots;

    KoMathVPU::Vector4 positions[kEntries] = {};
    uint8_t present[kEntries] = {};

    const KoMathVPU::Vector4* Find(uint32_t id) const
    {
        return id < kEntries && present[id] != 0 ? &positions[id] : nullptr;
    }
};

// An entity of a view's request list, with what decides whether its request is posted.
struct EntityRequestSource
{
    uint32_t id;
    uint8_t active;
    uint8_t hasModel;
};

// The render interface's per-slot request table (least version): the entities whose requests
// were posted for each view slot this frame, and the slot's own frame requests. Bit 3 of the
// flags is held while the graphics module writes.
struct EntityRequestSlots
{
    static constexpr uint8_t kBusy = 0x08;
    static constexpr uint32_t kSlots = 2; // 0 main view, 1 mirror
    static constexpr uint32_t kEntities = 128;

    uint8_t flags = 0;
    uint32_t entities[kSlots][kEntities] = {};
    uint32_t counts[kSlots] = {};
    uint32_t frameRequests[kSlots] = {};
};

// ---- Light override tables ----------------------------------------------------------------------

// A message of the frame's stream: the kind, three bytes (the third is the tag), the target index,
// the value count and the values; each record takes 16-byte units.
struct OverrideMessageHeader
{
    uint32_t kind;
    uint8_t bytes[4];
    uint16_t index;
    uint16_t count;
    // u16 values follow
};
static_assert(sizeof(OverrideMessageHeader) == 12);
constexpr uint8_t kLightOverrideTag = 240;
// Bytes of a record with `count` values.
constexpr uint32_t OverrideMessageBytes(uint32_t count)
{
    return (uint32_t(sizeof(OverrideMessageHeader)) + 2 * count + 15) & ~15u;
}

struct LightOverrideRecord
{
    uint16_t values[8];
    uint32_t count;
};

struct RangeOverrideRecord
{
    uint16_t values[32];
    uint32_t count;
};

struct LightOverrideTables
{
    static constexpr uint32_t kLightRecords = 409;
    static constexpr uint32_t kFirstRangeId = 14;
    static constexpr uint32_t kRangeRecords = 64;

    LightOverrideRecord light[kLightRecords] = {};
    RangeOverrideRecord range[kRangeRecords] = {};
    // Message ids kFirstRangeId .. kFirstRangeId + rangeCount - 1 are the registered range.
    uint32_t rangeCount = 0;

    void ClearCounts();
    // Kind-0 messages tagged 240: up to 8 values into the record at the message's index. A
    // message whose index lies past the 409 records is dropped.
    void ReadLightOverrideMessages(const uint8_t* stream, uint32_t bytes);
    // Messages whose kind lies in the registered range: up to 32 values into record
    // (kind - 14); any other kind is dropped.
    void ReadRangeOverrideMessages(const uint8_t* stream, uint32_t bytes);
};

// ---- Ground probes and material vectors ---------------------------------------------------------

// Appends one ray from 0.1 above the entity's position to 5 below that; false (nothing
// appended) when the list is full.
bool PostGroundProbe(const KoMathVPU::Matrix44& world, uint16_t groupMask, ReflectionRayList& rays);
// The same ray into the scene module's nearest-hit list; false when that list is full.
bool PostGroundProbe(const KoMathVPU::Matrix44& world, uint16_t groupMask,
                     VX::Scene::SceneQueryBuffer& queries);
ReflectionProbeRay GroundProbeRay(const KoMathVPU::Matrix44& world, uint16_t groupMask);

// A vehicle's shadow parameters as its material carries them.
struct ShadowParameterBlock
{
    float x;
    float y;
    uint32_t words[2];
};
// a = (x + y, -(x - y), the two words), b = x in every lane.
void GetMaterialVectors(const ShadowParameterBlock& block, KoMathVPU::Vector4& a, KoMathVPU::Vector4& b);
