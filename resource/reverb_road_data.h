#pragma once
#include <cstddef>
#include <cstdint>

#include "core/text/unique_id.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// The road reverb table the sound code reads, and the flow graph's fixed identifiers. The
// loader checks the table's references and counts (see world_payload_types).

struct ReverbRoadEntry // 12 bytes
{
    uint32_t key;
    Ptr32<uint8_t> reference; // optional
    uint32_t value;
};
static_assert(sizeof(ReverbRoadEntry) == 12);

// A {low, high, value} entry of a range list.
struct ReverbRangeEntry
{
    uint32_t low;
    uint32_t high;
    uint32_t value;
};
static_assert(sizeof(ReverbRangeEntry) == 12);

struct ReverbRoad // 60 bytes
{
    // First-lanes, middle and last-lanes variants by day (0, 1, 4) and by night (2, 3, 5);
    // filled at run time.
    DovResource::THandle variants[6];
    uint32_t roadId; // a road network road
    Ptr32<ReverbRoadEntry> entries;
    int32_t entryCount;

    static void Init(ReverbRoad& road, uint32_t roadId);
    const ReverbRoadEntry* FindEntry(uint32_t key) const;
};
static_assert(sizeof(ReverbRoad) == 60);
static_assert(offsetof(ReverbRoad, roadId) == 48);

struct ReverbRoadData
{
    uint8_t unused0[48];
    Ptr32<ReverbRoad> roads;
    int32_t roadCount;

    const ReverbRoad* FindRoad(uint32_t roadId) const;
};
static_assert(sizeof(ReverbRoadData) == 56);

void InitReverbRoadEntry(ReverbRoadEntry& entry, uint32_t key);
// The first entry with low <= value < high; null when none.
const ReverbRangeEntry* FindReverbRangeEntry(const ReverbRangeEntry* entries, int32_t count, uint32_t value);

// The flow graph's identifiers.
namespace FlowGraphIds
{
inline constexpr DovCore::UniqueId BehaviourInvalid = DovCore::UniqueId::FromString("BEHAVINVALID");
inline constexpr DovCore::UniqueId EntryInvalid = DovCore::UniqueId::FromString("ENTRYINVALID");
inline constexpr DovCore::UniqueId ExitInvalid = DovCore::UniqueId::FromString("EXITINVALID");
inline constexpr DovCore::UniqueId ParameterInvalid = DovCore::UniqueId::FromString("PRM_INVALID");
inline constexpr DovCore::UniqueId Enter = DovCore::UniqueId::FromString("ENTER");
inline constexpr DovCore::UniqueId Exit = DovCore::UniqueId::FromString("EXIT");
inline constexpr DovCore::UniqueId Reset = DovCore::UniqueId::FromString("RESET");
inline constexpr DovCore::UniqueId True = DovCore::UniqueId::FromString("TRUE");
inline constexpr DovCore::UniqueId False = DovCore::UniqueId::FromString("FALSE");
inline constexpr DovCore::UniqueId Bundle = DovCore::UniqueId::FromString("Bundle");
inline constexpr DovCore::UniqueId IsShader = DovCore::UniqueId::FromString("IsShader");
inline constexpr DovCore::UniqueId EnterTime = DovCore::UniqueId::FromString("EnterTime");
inline constexpr DovCore::UniqueId UpdateTime = DovCore::UniqueId::FromString("UpdateTime");
inline constexpr DovCore::UniqueId LeaveTime = DovCore::UniqueId::FromString("LeaveTime");
inline constexpr DovCore::UniqueId Active = DovCore::UniqueId::FromString("ACTIVE");
inline constexpr DovCore::UniqueId NoneActive = DovCore::UniqueId::FromString("NONE_ACTIVE");
} // namespace FlowGraphIds
