#pragma once
// A vehicle's engine bank as it is loaded: the sample lists of its engine sound, the handle of
// its default road-sound record and the handle of its siren sound. The vehicle keeps a pointer
// into the loaded bank, so every list is checked to lie inside the bank's bytes before use.
#include <cstddef>
#include <cstdint>

#include "racecar/siren_sound_choice.h"
#include "resource/loader/resource_handle.h"
#include "vehicle/race_car_engine_cues.h"
#include "vehicle/vehicle_data_record.h"
#include "vehicle/vehicle_engine_sound.h"

struct VehicleSoundBank
{
    static constexpr uint32_t kDefaultRoadSoundOffset = 72;
    static constexpr uint32_t kSirenSoundOffset = SirenSoundChoice::kEngineBankSirenOffset;

    VehicleSoundData engine;
    // The road sounds used where a surface has none of its own.
    DovResource::THandle defaultRoadSound;
    // The race car's drivetrain cues: pops, shift and re-engage sounds.
    RaceCarSoundBank cues;
    uint8_t reserved[kSirenSoundOffset - kDefaultRoadSoundOffset - sizeof(DovResource::THandle) -
                     sizeof(RaceCarSoundBank)] = {};
    // The siren sound record of a car with siren equipment.
    DovResource::THandle sirenSound;
};
static_assert(offsetof(VehicleSoundBank, defaultRoadSound) == VehicleSoundBank::kDefaultRoadSoundOffset);
static_assert(offsetof(VehicleSoundBank, sirenSound) == VehicleSoundBank::kSirenSoundOffset);
static_assert(offsetof(VehicleSoundBank, cues) == 80);
static_assert(sizeof(VehicleSoundBank) == 160);

// A list lies inside [base, base + bytes), aligned for its entries and clear of the record
// [holder, holder + holderBytes) that names it; an empty list always does.
bool SampleListInside(const SoundSampleList& list, const uint8_t* base, uint32_t bytes, const void* holder,
                      uint32_t holderBytes);

// The reference of a loaded resource's MAIN block at the handle's offset; the null reference for
// the null handle or a resource without a MAIN block.
SoundDataRef SoundDataRefFromHandle(const DovResource::THandle& handle);

// The bank the reference names, or null when it does not fit the referenced bytes or one of its
// sample or cue lists reaches outside them.
const VehicleSoundBank* ResolveVehicleSoundBank(const SoundDataRef& reference);
