/*
 * Turns a handle to a loaded resource into a checked engine bank and ties that bank to a vehicle.
 * The handle first becomes a reference of base, offset and size; the resolver then tests the
 * bank's own place, the records its handles name and last its lists, and gives null at the first
 * failure. The vehicle ends up with pointers into the resource, not copies, so the resource has to
 * outlive the binding.
 */
#include "vehicle/vehicle_sound_bank.h"

#include <initializer_list>

#include "core/math/byte_ranges.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_road_sound.h"

// SirenSoundChoice keeps its own constants for these sizes and offsets; a change on one side only
// stops the build.
static_assert(sizeof(VehicleSoundBank) == SirenSoundChoice::kEngineBankBytes);
// The race cars check a streamed record's engine sound records by this layout.
static_assert(sizeof(EngineSoundConfiguration) == 288 && offsetof(EngineSoundConfiguration, soundRecord) == 0 &&
              offsetof(EngineSoundConfiguration, tuning) + offsetof(EngineSoundTuning, distortionSettingRecord) == 16);
static_assert(sizeof(VehicleSoundRecord) == 36 && offsetof(VehicleSoundRecord, instance) == 12 &&
              offsetof(VehicleSoundRecord, instanceBytes) == 16 && offsetof(VehicleSoundRecord, sets) == 20 &&
              offsetof(VehicleSoundRecord, mix) == 28 && offsetof(VehicleSoundRecord, behaviour) == 32);
static_assert(sizeof(SoundDataSet) == 20 && sizeof(SoundMixRecord) == 8 && sizeof(SoundBehaviourRecord) == 12);
static_assert(sizeof(RoadSoundRecord) == SirenSoundChoice::kRoadRecordBytes);
static_assert(VehicleSoundBank::kDefaultRoadSoundOffset == SirenSoundChoice::kEngineBankRoadOffset);

namespace
{
// count entries of entryBytes from begin lie inside [base, base + bytes), aligned for entries of
// `alignment` and clear of the record [holder, holder + holderBytes) that names them; none
// always do.
bool EntriesInside(const void* begin, uint32_t count, uint32_t entryBytes, uint32_t alignment,
                   const uint8_t* base, uint32_t bytes, const void* holder, uint32_t holderBytes)
{
    // Passes before the pointer is looked at, so an empty list may have a null begin.
    if (count == 0)
        return true;
    const uintptr_t at = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t first = reinterpret_cast<uintptr_t>(base);
    // The difference is taken only once at is not below first, since it is unsigned and would
    // wrap.
    if (at < first || at - first > bytes || at % alignment != 0)
        return false;
    // The count comes from the data, so the product needs 64 bits: 0x20000000 entries of 8 bytes
    // would come to 0 in 32 bits and pass.
    const uint64_t length = uint64_t(count) * entryBytes;
    return length <= uint64_t(bytes - (at - first)) &&
           !ByteRangesOverlap(at, length, reinterpret_cast<uintptr_t>(holder), holderBytes);
}
} // namespace

bool SampleListInside(const SoundSampleList& list, const uint8_t* base, uint32_t bytes, const void* holder,
                      uint32_t holderBytes)
{
    return EntriesInside(list.entries.Get(), list.count, sizeof(SoundSamplePair), alignof(SoundSamplePair), base,
                         bytes, holder, holderBytes);
}

SoundDataRef SoundDataRefFromHandle(const DovResource::THandle& handle)
{
    // The null test comes first, so that entry is followed only for a handle that has one.
    if (handle.IsNull() || handle.entry->data[MAIN] == 0)
        return SoundDataRef{};
    const ResourceEntry& entry = *handle.entry;
    return SoundDataRef{entry.Main(), handle.offset, entry.size[MAIN], &entry};
}

const VehicleSoundBank* ResolveVehicleSoundBank(const SoundDataRef& reference)
{
    // The offset is compared with the size before the subtraction, which could otherwise wrap to a
    // huge remainder. At offset 64, 224 bytes leave exactly the 160 the bank needs.
    if (reference.resource == nullptr || reference.offset > reference.bytes ||
        reference.bytes - reference.offset < sizeof(VehicleSoundBank) ||
        reinterpret_cast<uintptr_t>(reference.resource + reference.offset) % alignof(VehicleSoundBank) != 0)
        return nullptr;
    const auto* bank = reinterpret_cast<const VehicleSoundBank*>(reference.resource + reference.offset);
    // Covers the records named by the road and siren handles, which the list checks below do not
    // look at.
    if (!SirenSoundChoice::BankRecordsApart(reinterpret_cast<const uint8_t*>(bank), reference.offset,
                                            reference.bytes, reference.entry))
        return nullptr;
    const VehicleSoundData& engine = bank->engine;
    // The bank is passed as the holder: lists may share entries with each other, but no bytes with
    // the bank.
    for (const SoundSampleList* list : {&engine.pops, &engine.crackles, &engine.limiter})
        if (!SampleListInside(*list, reference.resource, reference.bytes, bank, sizeof *bank))
            return nullptr;
    const RaceCarSoundBank& cues = bank->cues;
    for (const RaceCarCueList* list :
         {&cues.pops, &cues.upshift, &cues.downshift, &cues.reengage, &cues.bumps})
        if (!EntriesInside(list->ids.Get(), list->count, sizeof(uint32_t), alignof(uint32_t), reference.resource,
                           reference.bytes, bank, sizeof *bank))
            return nullptr;
    // Band lists also keep their address in ids but hold RaceCarEngineBand entries, so that type
    // sets the size and alignment.
    for (const RaceCarCueList* list : {&cues.forwardBands, &cues.reverseBands})
        if (!EntriesInside(list->ids.Get(), list->count, sizeof(RaceCarEngineBand), alignof(RaceCarEngineBand),
                           reference.resource, reference.bytes, bank, sizeof *bank))
            return nullptr;
    return bank;
}

void VehiclePhysicsObject::BindSoundData(const SoundDataRef& sound)
{
    soundRecord = sound;
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(sound);
    soundData = bank != nullptr ? &bank->engine : nullptr;
    soundPlaySettings = static_cast<const SoundPlaySettings*>(GetCameraOrAudioObject());
    // The tuning hangs on the engine record, not on the bank, so it is bound even when the bank is
    // refused. The engine record must be set before this call.
    const EngineAttributes* engine = handling.drivetrain.engineRecord;
    engineSound = engine != nullptr ? engine->sound : nullptr;
}
