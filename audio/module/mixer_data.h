#pragma once
// The mixer data as the module reads it: the root record with its per-bus channel lists, the
// snapshot sets, and the table of channel accessors built from the default set's outside
// snapshot. Every field read from loaded data is checked against the record it lies in.
#include <cstdint>

#include "audio/module/mix_snapshot.h"
#include "resource/loader/resource_handle.h"

// Offsets of the root record.
namespace MixerRootField
{
inline constexpr uint32_t DefaultSet = 0x30;
inline constexpr uint32_t AcceptSound = 0xd8;
inline constexpr uint32_t BackSound = 0xe0;
inline constexpr uint32_t GlobalSettings = 0x114;
inline constexpr uint32_t DelayRecord = 0x188;
// The bytes up to and including the delay record's pointer.
inline constexpr uint32_t Bytes = 0x18c;
} // namespace MixerRootField

// The bytes read of a global-settings record (its last float is at 0x44) and of the delay record
// (its float at 0x40).
inline constexpr uint32_t kGlobalSettingsBytes = 0x48;
inline constexpr uint32_t kDelayRecordBytes = 0x44;
inline constexpr uint32_t kDelayTimeOffset = 0x40;

// A channel list of the root: 8-byte entries whose first word names a channel record's block.
struct MixerChannelListView
{
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

// The root's fields, with every pointer checked: null (and a list empty) when the field is 0 or
// the record it names does not lie whole inside the root's resource.
struct MixerRootRecord
{
    static constexpr uint32_t kMaxListEntries = 8;
    // By bus number 0..13; the sub-buses (10-13) have no list.
    static constexpr uint32_t kListBuses = 14;

    bool valid = false;
    DovResource::THandle defaultSet;
    uint32_t acceptSound = 0;
    uint32_t backSound = 0;
    const uint8_t* globalSettings = nullptr;
    const uint8_t* delayRecord = nullptr;
    MixerChannelListView lists[kListBuses];

    // The delay time of buses 6 and 7; 0 without a delay record.
    float DelayTime() const { return delayRecord != nullptr ? MixFloat(delayRecord, kDelayTimeOffset) : 0.0f; }
};

// The root's list field of each bus that has one: {bus, offset of the pointer; the count follows}.
extern const uint32_t kMixerRootLists[10][2];

// The root in the handle's data; an invalid view (everything absent) for a null handle or a record
// shorter than its fields. Lists longer than eight entries keep their first eight.
MixerRootRecord ReadMixerRoot(const DovResource::THandle& root);
// The same over bytes at data; pointers must lie in [data, data + bytes).
MixerRootRecord ReadMixerRoot(const uint8_t* data, uint32_t bytes);

// A snapshot set: the snapshots of the in-car and every other view and the blend time.
struct MixSnapshotSet
{
    static constexpr uint32_t kInCar = 0x20;
    static constexpr uint32_t kOutside = 0x30;
    static constexpr uint32_t kBlendTime = 0x40;
    static constexpr uint32_t kBytes = 0x44;

    DovResource::THandle inCar;
    DovResource::THandle outside;
    float blendTime = 0.0f;
};
// False (and the view empty) for a null handle or a record shorter than its fields.
bool ReadMixSnapshotSet(const DovResource::THandle& set, MixSnapshotSet* out);

// The snapshot's field values (its instance's data), where the channel accessors point; null
// for a null handle or an instance without data.
const uint8_t* SnapshotData(const DovResource::THandle& snapshot);

// The accessors of every mixer channel: four vehicle sets of 68 entries (66 accessors and a
// 4-float value each), then the global channels.
struct AudioMixerChannelTable
{
    static constexpr uint32_t kEntries = 303;
    static constexpr uint32_t kSetEntries = 68;
    static constexpr uint32_t kSetAccessors = 66;
    static constexpr uint32_t kVehicleSets = 4;
    static constexpr uint32_t kGlobalFirst = 272;
    static constexpr uint32_t kGlobalCount = kEntries - kGlobalFirst;

    // Set 0's names, by entry; an empty name (entry 52) has no channel in set 0.
    static const char* const kPlayerNames[kSetAccessors];
    // The entries of set 2 and set 3 that take other names, {first entry, last entry, name}.
    struct Override
    {
        uint32_t first;
        uint32_t last;
        const char* name;
    };
    static const Override kCompetitorNames[];
    static const uint32_t kCompetitorNameCount;
    static const Override kTrafficNames[];
    static const uint32_t kTrafficNameCount;
    static const char* const kGlobalNames[kGlobalCount];

    // From the snapshot's definition; every accessor null without one.
    void Build(const DovResource::THandle& outsideSnapshot);
    // The accessor of a name in the snapshot; the null accessor for an unknown name or a field
    // that does not hold a handle.
    static MixChannelAccessor Lookup(const DovResource::THandle& snapshot, const char* name);
    // The 4-float value at the end of vehicle set `set`.
    const float* SetValue(uint32_t set) const
    {
        return reinterpret_cast<const float*>(&entries[set * kSetEntries + kSetAccessors]);
    }

    MixChannelAccessor entries[kEntries] = {};
};
static_assert(sizeof(AudioMixerChannelTable) == 303 * 8);
