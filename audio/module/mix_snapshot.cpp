/*
 * Finds mixer records through handles stored in other records, and prepares the weights
 * SnapshotBlend::Blend uses. Channel and compressor lookups both pass through MixRecordData, so a
 * record too short for its fields ends as null or false rather than being read.
 */
#include "audio/module/mix_snapshot.h"

#include <algorithm>

#include "core/text/crc.h"
#include "resource/vastrel_definition.h"

const uint8_t* GetChannelRecordData(const MixChannelAccessor& accessor, const uint8_t* snapshot)
{
    if (accessor.IsNull() || snapshot == nullptr)
        return nullptr;
    return MixRecordData(MixHandle(snapshot, accessor.offset), kChannelRecordBytes);
}

namespace
{
// A 4-byte field by its name hash; 0 when the instance lacks it or its elements are another size.
template <class T> T InstanceWord(const VastrelInstance& instance, uint32_t hash)
{
    T value{};
    const VastrelFieldRecord* field = instance.FindField(hash);
    // The size is checked before the copy because value has room for just sizeof(T) bytes.
    if (field == nullptr || field->elementSize != sizeof(T) || !instance.CopyFieldElement(hash, 0, &value))
        return T{};
    return value;
}
float InstanceFloat(const VastrelInstance& instance, uint32_t hash) { return InstanceWord<float>(instance, hash); }
} // namespace

bool ReadCompressorSettings(const uint8_t* busRecord, MixCompressorSettings* out)
{
    if (busRecord == nullptr)
        return false;
    const uint8_t* data = MixRecordData(MixHandle(busRecord, 0x20), sizeof(VastrelInstance));
    // Leaves out untouched, so callers must check the result before using the settings.
    if (data == nullptr)
        return false;
    const VastrelInstance& instance = *reinterpret_cast<const VastrelInstance*>(data);
    out->ratio = InstanceFloat(instance, StringCrc32("Ratio"));
    out->threshold = InstanceFloat(instance, StringCrc32("Threshold"));
    out->attack = InstanceFloat(instance, StringCrc32("Attack"));
    out->release = InstanceFloat(instance, StringCrc32("Release"));
    out->gain = InstanceFloat(instance, kCompressorGainHash);
    out->mode = InstanceWord<uint32_t>(instance, StringCrc32("Mode"));
    return true;
}

void SnapshotBlend::Set(const uint8_t* current, float elapsedSeconds, float durationSeconds, float extraValue)
{
    snapshot = current;
    // At 0.5 s of 2 s, r is 0.25, rise 0.0625 and fall 0.4375. The cap keeps both at 1 once the
    // duration has passed, so Blend cannot overshoot its target.
    const float r = durationSeconds > 0.0f ? std::min(elapsedSeconds / durationSeconds, 1.0f) : 1.0f;
    for (int lane = 0; lane < 4; ++lane)
    {
        elapsed[lane] = elapsedSeconds;
        duration[lane] = durationSeconds;
        rise[lane] = r * r;
        fall[lane] = 2.0f * r - r * r;
        extra[lane] = extraValue;
    }
}
