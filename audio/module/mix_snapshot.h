#pragma once
// The mix snapshot as the buses and voices read it: where a channel's record lies in a snapshot,
// the per-frame blend context, and the fields of the channel, compressor, band and distance
// records at their offsets in the mixer data.
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_handle.h"

// Where a channel's 8-byte record handle lies in a snapshot's data. Snapshots of one game share
// one definition, so one accessor locates the channel in every snapshot; the null accessor names
// no channel.
struct MixChannelAccessor
{
    uint32_t offset = 0;
    uint32_t valid = 0;

    static MixChannelAccessor At(uint32_t offset) { return {offset, 1}; }
    bool IsNull() const { return valid == 0; }
};
static_assert(sizeof(MixChannelAccessor) == 8);

// The bytes read of a channel record (bus or sound) and of a distance record: up to the byte at 0x58.
inline constexpr uint32_t kChannelRecordBytes = 0x5c;

// The data a handle names when at least `bytes` of it lie in its block; null otherwise, so a
// short record counts as absent.
inline const uint8_t* MixRecordData(const DovResource::THandle& handle, uint32_t bytes)
{
    return handle.GetBytes() >= bytes ? handle.GetData() : nullptr;
}

// The record data of the channel in the snapshot; null for the null accessor, no snapshot, or a
// null handle or a record too short for its fields.
const uint8_t* GetChannelRecordData(const MixChannelAccessor& accessor, const uint8_t* snapshot);

template <class T> inline T ReadMixField(const uint8_t* data, uint32_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}
inline float MixFloat(const uint8_t* data, uint32_t offset) { return ReadMixField<float>(data, offset); }
inline DovResource::THandle MixHandle(const uint8_t* data, uint32_t offset)
{
    return ReadMixField<DovResource::THandle>(data, offset);
}
// The record a 32-bit pointer field names; null when the field is 0.
inline const uint8_t* MixPointer(const uint8_t* data, uint32_t offset)
{
    return reinterpret_cast<const uint8_t*>(uintptr_t(ReadMixField<uint32_t>(data, offset)));
}

// Offsets of a sound channel's record.
namespace MixChannelField
{
inline constexpr uint32_t DistanceRecord = 0x20;
inline constexpr uint32_t Bus = 0x28;
inline constexpr uint32_t DopplerMode = 0x30;
inline constexpr uint32_t EmitterDirectivity = 0x34;
inline constexpr uint32_t ListenerDirectivity = 0x38;
inline constexpr uint32_t ValueA = 0x3c;
inline constexpr uint32_t ValueB = 0x40;
inline constexpr uint32_t FixedX = 0x44;
inline constexpr uint32_t FixedFilter = 0x48;
inline constexpr uint32_t FixedZ = 0x4c;
inline constexpr uint32_t ValueCLow = 0x50;
inline constexpr uint32_t ValueCHigh = 0x54;
inline constexpr uint32_t FixedDirection = 0x58;
} // namespace MixChannelField

// The compressor of a bus channel, read from its data-definition instance by field name.
struct MixCompressorSettings
{
    float ratio;
    float threshold;
    float attack;
    float release;
    float gain;
    uint32_t mode;
};
// The name hash of the compressor's gain field (its text is not in the data).
inline constexpr uint32_t kCompressorGainHash = 0xDD357E8Bu;
// False when the bus record's compressor handle (0x20) has no data; fields the instance lacks
// read 0.
bool ReadCompressorSettings(const uint8_t* busRecord, MixCompressorSettings* out);

// The per-frame blend towards the current snapshot. Four equal lanes throughout.
struct SnapshotBlend
{
    const uint8_t* snapshot = nullptr;
    float elapsed[4] = {};
    float duration[4] = {};
    float rise[4] = {}; // r²
    float fall[4] = {}; // 2r − r²
    float extra[4] = {};

    // r = min(elapsed / duration, 1), and 1 where the duration is not above 0.
    void Set(const uint8_t* current, float elapsedSeconds, float durationSeconds, float extraValue);
    // A blend starts when every lane of the elapsed time is 0.
    bool IsStarting() const
    {
        return elapsed[0] == 0.0f && elapsed[1] == 0.0f && elapsed[2] == 0.0f && elapsed[3] == 0.0f;
    }
    // Rises start slowly (r²), falls quickly (2r − r²); both reach the target at r = 1.
    float Blend(float start, float target) const
    {
        const float c = target >= start ? rise[0] : fall[0];
        return start + (target - start) * c;
    }
};
