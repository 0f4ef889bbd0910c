#include "vehicle/vehicle_sound_bank.h"

#include <initializer_list>

#include "vehicle/physics_object_classes.h"

namespace
{
// count entries of entryBytes from begin lie inside [base, base + bytes); none always do.
bool EntriesInside(const void* begin, uint32_t count, uint32_t entryBytes, const uint8_t* base,
                   uint32_t bytes)
{
    if (count == 0)
        return true;
    const uintptr_t at = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t first = reinterpret_cast<uintptr_t>(base);
    if (at < first || at - first > bytes)
        return false;
    return uint64_t(count) * entryBytes <= uint64_t(bytes - (at - first));
}
} // namespace

bool SampleListInside(const SoundSampleList& list, const uint8_t* base, uint32_t bytes)
{
    return EntriesInside(list.entries.Get(), list.count, sizeof(SoundSamplePair), base, bytes);
}

SoundDataRef SoundDataRefFromHandle(const DovResource::THandle& handle)
{
    if (handle.IsNull() || handle.entry->data[MAIN] == 0)
        return SoundDataRef{};
    const ResourceEntry& entry = *handle.entry;
    return SoundDataRef{entry.Main(), handle.offset, entry.size[MAIN]};
}

const VehicleSoundBank* ResolveVehicleSoundBank(const SoundDataRef& reference)
{
    if (reference.resource == nullptr || reference.offset > reference.bytes ||
        reference.bytes - reference.offset < sizeof(VehicleSoundBank) ||
        reinterpret_cast<uintptr_t>(reference.resource + reference.offset) % alignof(VehicleSoundBank) != 0)
        return nullptr;
    const auto* bank = reinterpret_cast<const VehicleSoundBank*>(reference.resource + reference.offset);
    const VehicleSoundData& engine = bank->engine;
    for (const SoundSampleList* list : {&engine.pops, &engine.crackles, &engine.limiter})
        if (!SampleListInside(*list, reference.resource, reference.bytes))
            return nullptr;
    const RaceCarSoundBank& cues = bank->cues;
    for (const RaceCarCueList* list :
         {&cues.pops, &cues.upshift, &cues.downshift, &cues.reengage, &cues.bumps})
        if (!EntriesInside(list->ids.Get(), list->count, sizeof(uint32_t), reference.resource,
                           reference.bytes))
            return nullptr;
    for (const RaceCarCueList* list : {&cues.forwardBands, &cues.reverseBands})
        if (!EntriesInside(list->ids.Get(), list->count, sizeof(RaceCarEngineBand), reference.resource,
                           reference.bytes))
            return nullptr;
    return bank;
}

void VehiclePhysicsObject::BindSoundData(const SoundDataRef& sound)
{
    soundRecord = sound;
    const VehicleSoundBank* bank = ResolveVehicleSoundBank(sound);
    soundData = bank != nullptr ? &bank->engine : nullptr;
    soundPlaySettings = static_cast<const SoundPlaySettings*>(GetCameraOrAudioObject());
    const EngineAttributes* engine = handling.drivetrain.engineRecord;
    engineSound = engine != nullptr ? engine->sound : nullptr;
}
