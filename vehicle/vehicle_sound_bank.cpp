#include "vehicle/vehicle_sound_bank.h"

#include <initializer_list>

#include "vehicle/physics_object_classes.h"

bool SampleListInside(const SoundSampleList& list, const uint8_t* base, uint32_t bytes)
{
    if (list.count == 0)
        return true;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(list.entries.Get());
    const uintptr_t first = reinterpret_cast<uintptr_t>(base);
    if (begin < first || begin - first > bytes)
        return false;
    const uint64_t room = bytes - (begin - first);
    return uint64_t(list.count) * sizeof(SoundSamplePair) <= room;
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
