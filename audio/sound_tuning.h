#pragma once
#include <cstdint>

#include "platform/ptr32.h"

// The engine sound settings of the audio module, one record for all vehicles. The vehicle sound
// models read these float words of it.
struct SoundTuning
{
    static constexpr uint32_t kWords = 32;
    static constexpr uint32_t kSubmixParameterA = 13;
    static constexpr uint32_t kSubmixParameterB = 14;
    static constexpr uint32_t kShiftBumpDepth = 15;
    static constexpr uint32_t kShiftBumpTime = 16;
    static constexpr uint32_t kLevelBase = 23;
    static constexpr uint32_t kDistortionGearExponent = 24;
    static constexpr uint32_t kGearLevelExponent = 25;
    static constexpr uint32_t kSurfaceBase = 30;

    float Word(uint32_t word) const { return word < kWords ? words[word] : 0.0f; }

    float words[kWords] = {};
};

// Play arguments per voice kind, and the reference to the high-speed voice's gain.
struct SoundPlaySettings
{
    uint32_t oneShot[2] = {};
    uint32_t ignition[2] = {};
    uint32_t layer[2] = {};
    uint32_t chainA[2] = {};
    uint32_t chainB[2] = {};
    uint32_t highSpeedGainTable = 0;
    uint32_t highSpeedGainEntry = 0;
};
static_assert(sizeof(SoundPlaySettings) == 48);

// The play arguments the vehicles' delay-line voices take from the current configuration.
struct AudioDelaySettings
{
    uint32_t words[2] = {};
};

// A field of the audio module's sound data, named by (table, entry). The entry holds the field
// itself, or with kIndirect a pointer to where the field lies. The field is a reference to a
// record of floats.
struct AudioFieldReference
{
    static constexpr uint32_t kIndirect = 0x1000;

    uint32_t table = 0;
    uint32_t entry = 0;
};
static_assert(sizeof(AudioFieldReference) == 8);

// One entry of a sound data table, as loaded.
struct AudioFieldEntry
{
    Ptr32<const uint8_t> value;
    uint32_t flags;
};
static_assert(sizeof(AudioFieldEntry) == 8);

struct AudioFieldTable
{
    Ptr32<const AudioFieldEntry> entries;
    uint32_t count;
};
static_assert(sizeof(AudioFieldTable) == 8);

// The sound data the module holds: its tables. Loaded data, so every reference is 32-bit.
struct AudioSoundData
{
    Ptr32<const AudioFieldTable> tables;
    uint32_t tableCount;

    // The float record a reference names; null when the table, the entry or either pointer is
    // missing.
    const float* Resolve(const AudioFieldReference& reference) const
    {
        if (!tables || reference.table >= tableCount)
            return nullptr;
        const AudioFieldTable& table = tables.Get()[reference.table];
        if (!table.entries || reference.entry >= table.count)
            return nullptr;
        const AudioFieldEntry& entry = table.entries.Get()[reference.entry];
        const uint8_t* field = entry.value.Get();
        if (field == nullptr)
            return nullptr;
        if ((entry.flags & AudioFieldReference::kIndirect) != 0)
            field = reinterpret_cast<const Ptr32<const uint8_t>*>(field)->Get();
        if (field == nullptr)
            return nullptr;
        return reinterpret_cast<const Ptr32<const float>*>(field)->Get();
    }
    // Float word `word` of the record a reference names; 0 when it cannot be reached.
    float ReadFloat(const AudioFieldReference& reference, uint32_t word) const
    {
        const float* record = Resolve(reference);
        return record != nullptr ? record[word] : 0.0f;
    }
};
static_assert(sizeof(AudioSoundData) == 8);

// The siren's impact wobble: its rate (Hz) and how long it lasts after the hit (s).
struct SirenTuning
{
    float rate = 0.0f;
    float wobbleTime = 0.0f;
};
