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

// Play arguments per voice kind, and the reference to the high-speed voice's gain. The race cars
// and traffic each take a fixed one of the audio module; the local player's car takes the audio
// set of the camera view it is seen through, whose first two words are the listener words the
// car's sounds start with (the one-shot voices' play arguments).
struct SoundPlaySettings
{
    uint32_t listenerWords[2] = {};
    uint32_t ignition[2] = {};
    uint32_t layer[2] = {};
    uint32_t chainA[2] = {};
    uint32_t chainB[2] = {};
    uint32_t highSpeedGainTable = 0;
    uint32_t highSpeedGainEntry = 0;

    // The second listener word is 1 or 2.
    bool IsOneOrTwo() const { return listenerWords[1] == 1 || listenerWords[1] == 2; }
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

// The sound data the module holds: its tables. Loaded data, so every reference is 32-bit. The
// data lies at the start of a block of `bytes` bytes; every table, entry, field and record a
// reference passes through must lie inside that block, on a 32-bit word.
struct AudioSoundData
{
    Ptr32<const AudioFieldTable> tables;
    uint32_t tableCount;

    // The float record a reference names, with at least `words` words of it inside the block;
    // null when the table, the entry or either pointer is missing or leads outside the block.
    const float* Resolve(const AudioFieldReference& reference, uint32_t bytes, uint32_t words = 1) const
    {
        if (!tables || reference.table >= tableCount)
            return nullptr;
        const AudioFieldTable* table = Inside(tables.Get() + reference.table, sizeof(AudioFieldTable), bytes);
        if (table == nullptr || !table->entries || reference.entry >= table->count)
            return nullptr;
        const AudioFieldEntry* entry = Inside(table->entries.Get() + reference.entry, sizeof(AudioFieldEntry), bytes);
        if (entry == nullptr)
            return nullptr;
        const uint8_t* field = Inside(entry->value.Get(), 4, bytes);
        if (field != nullptr && (entry->flags & AudioFieldReference::kIndirect) != 0)
            field = Inside(reinterpret_cast<const Ptr32<const uint8_t>*>(field)->Get(), 4, bytes);
        if (field == nullptr)
            return nullptr;
        return Inside(reinterpret_cast<const Ptr32<const float>*>(field)->Get(), uint64_t(words) * 4, bytes);
    }
    // Float word `word` of the record a reference names; 0 when it cannot be reached or the
    // record ends before that word.
    float ReadFloat(const AudioFieldReference& reference, uint32_t word, uint32_t bytes) const
    {
        const float* record = Resolve(reference, bytes, word + 1);
        return record != nullptr ? record[word] : 0.0f;
    }

private:
    // The pointer when `size` bytes from it lie inside the block and it is on a 32-bit word (every
    // step is read as words), else null.
    template <class T> const T* Inside(const T* p, uint64_t size, uint32_t bytes) const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(this);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (p == nullptr || at % 4 != 0 || at < begin || at - begin > bytes || size > bytes - (at - begin))
            return nullptr;
        return p;
    }
};
static_assert(sizeof(AudioSoundData) == 8);

// The siren's impact wobble: its rate (Hz) and how long it lasts after the hit (s).
struct SirenTuning
{
    float rate = 0.0f;
    float wobbleTime = 0.0f;
};
