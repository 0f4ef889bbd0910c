/*
 * Plays a helicopter's looping set of voices from a sound bank and reads that bank out of a loaded
 * resource. ReadHelicopterSoundBank checks the resource and copies its voice records into the
 * caller's storage. Init picks the mixer buses, the first Update after it starts a voice for each
 * record, and later calls move those voices and set their level by distance. The voice ids, buses
 * and started flag are indexed by slot, so the bank passed to Update must keep its records in the
 * same order between calls.
 */
#include "gamelogic/pursuit/helicopter_sound_record.h"

#include "audio/voices/sound_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/module/mixer_data.h"
#include "core/text/crc.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"
#include "resource/vastrel_field_records.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Searches the global channel names for an exact match and returns the table entry at the same
// position, counted from kGlobalFirst. No table, no name or no match gives a default accessor.
MixChannelAccessor HelicopterSoundRecord::FindBus(const AudioMixerChannelTable* channels, const char* name)
{
    if (channels == nullptr || name == nullptr)
        return {};
    for (uint32_t i = 0; i < AudioMixerChannelTable::kGlobalCount; ++i)
        if (std::strcmp(AudioMixerChannelTable::kGlobalNames[i], name) == 0)
            return channels->entries[AudioMixerChannelTable::kGlobalFirst + i];
    return {};
}

// Forgets the voice ids without stopping the voices, so any still playing must go through StopAll
// first. Clearing the started flag makes the next Update start the set again.
void HelicopterSoundRecord::Init(const AudioMixerChannelTable* channels)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        voices[i] = 0;
        buses[i] = FindBus(channels, kBusNames[i]);
    }
    started = 0;
}

// Like Init, but leaves the slots without a bus; Init has to run again before voices are to play
// on their named channels.
void HelicopterSoundRecord::Reset()
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        voices[i] = 0;
        buses[i] = {};
    }
    started = 0;
}

// Gives 0 at the helicopter and rises in a straight line to 2 at the range and beyond; height is
// ignored. With a range of 400 and a distance of 100, g is 0.75 and the result 0.5. A range under
// 1 gives 2 at any distance, which also avoids dividing by zero.
float HelicopterSoundRecord::LevelControl(const Vector4& helicopter, const Vector4& listener, float range)
{
    const float dx = listener.x - helicopter.x;
    const float dz = listener.z - helicopter.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float g = std::max(range >= 1.0f ? 1.0f - d / range : 0.0f, 0.0f);
    return 2.0f * (1.0f - std::min(1.0f, g));
}

void HelicopterSoundRecord::Start(VoicePool& pool, uint32_t slot, const HelicopterVoiceRecord& record)
{
    voices[slot] = pool.Play(SoundHandleFromWords(record.wave[0], record.wave[1]), buses[slot]);
    pool.StartVoiceFadeIn(voices[slot], kFadeInSeconds);
}

void HelicopterSoundRecord::Update(VoicePool& pool, const HelicopterSoundBank& bank, const Matrix44& transform,
                                   const Vector4& velocity, const Vector4& listener)
{
    // The counts are cut to the slots kept for a list, so a longer list cannot write into the next
    // group's slots; a null list counts as empty.
    const uint32_t chops = bank.chops != nullptr ? std::min(bank.chopCount, kListSlots) : 0;
    const uint32_t rotors = bank.rotors != nullptr ? std::min(bank.rotorCount, kListSlots) : 0;
    if (started == 0)
    {
        // Set even if the bank holds no records, so a voice that appears in the bank later is not
        // started until Init or Reset.
        started = 1;
        for (uint32_t i = 0; i < chops; ++i)
            Start(pool, i, bank.chops[i]);
        for (uint32_t j = 0; j < rotors; ++j)
            Start(pool, kRotorFirst + j, bank.rotors[j]);
        if (bank.howl != nullptr)
            Start(pool, kHowlSlot, *bank.howl);
        if (bank.wash != nullptr)
            Start(pool, kWashSlot, *bank.wash);
        // The starting call sets no transform, velocity or level; the voices get these from the
        // next call on.
        return;
    }
    // A voice the pool no longer has is skipped, not restarted. The range is taken from the bank
    // on every call, not remembered from the start.
    auto follow = [&](uint32_t slot, const HelicopterVoiceRecord& record) {
        if (pool.FindVoice(voices[slot]) != nullptr)
            UpdateVoice(pool, voices[slot], transform, velocity, record.range, listener);
    };
    for (uint32_t i = 0; i < chops; ++i)
        follow(i, bank.chops[i]);
    for (uint32_t j = 0; j < rotors; ++j)
        follow(kRotorFirst + j, bank.rotors[j]);
    if (bank.howl != nullptr)
        follow(kHowlSlot, *bank.howl);
    if (bank.wash != nullptr)
        follow(kWashSlot, *bank.wash);
}

void HelicopterSoundRecord::UpdateVoice(VoicePool& pool, uint32_t voice, const Matrix44& transform,
                                        const Vector4& velocity, float range, const Vector4& listener)
{
    pool.SetVoiceTransform(voice, transform);
    pool.SetVoiceVector(voice, velocity);
    // Row 3 of the transform is the helicopter's position.
    pool.SetVoiceLevel(voice, LevelControl(transform.rows[3], listener, range));
}

// Leaves the ids and the started flag as they are, so Update does not start the set again until
// Init or Reset has run.
void HelicopterSoundRecord::StopAll(VoicePool& pool)
{
    for (uint32_t slot : kStopOrder)
        pool.Stop(voices[slot]);
}

namespace
{
// One voice record's "Wave" words and range, read from its own data instance; false unless the
// loader holds its definition and both values lie in the bank.
bool ReadVoiceRecord(const VastrelInstance& record, const VastrelBounds& within, HelicopterVoiceRecord& out)
{
    // Checked first, because the lines below follow the definition's handle into that entry.
    if (!IsHeldResourceEntry(record.definition.entry.Get(), ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp))
        return false;
    uint32_t size = 0;
    const VastrelDefinition* definition = record.GetDefinition(&size);
    const uint8_t* data = record.data.Get();
    // The handle's offset comes with the data: a definition not aligned as one is not read.
    if (definition == nullptr || data == nullptr ||
        reinterpret_cast<uintptr_t>(definition) % alignof(VastrelDefinition) != 0)
        return false;
    // Copies one plain field. Lists are refused, and so is a field smaller than the target: two
    // 4-byte elements give 8 bytes, enough for the two wave words. A count that is not positive is
    // taken as 1, and the 64-bit product cannot wrap round to pass the test.
    const auto value = [&](uint32_t hash, void* to, uint32_t bytes)
    {
        const VastrelFieldRecord* field = definition->FindField(hash, size);
        if (field == nullptr || (field->type & kVastrelListFlag) != 0 ||
            uint64_t(field->elementSize) * (field->count > 0 ? field->count : 1) < bytes)
            return false;
        const uint8_t* at = data + field->offset;
        // The offset comes from the resource, so the bytes must be shown to lie in the bank before
        // they are copied.
        if (!within.Holds(at, bytes))
            return false;
        std::memcpy(to, at, bytes);
        return true;
    };
    // Filled locally and handed over at the end, so a record that fails halfway leaves the
    // caller's untouched.
    HelicopterVoiceRecord r;
    // A range that is no distance would level the voice with NaN or the wrong way round.
    if (!value(StringCrc32(HelicopterSoundBank::kWaveName), r.wave, sizeof r.wave) ||
        !value(HelicopterSoundBank::kRangeHash, &r.range, sizeof r.range) || !std::isfinite(r.range) ||
        r.range < 0.0f)
        return false;
    out = r;
    return true;
}
} // namespace

// The bank's pointers lead into the same `out` object, so it must outlive their use, and a plain
// copy of it would still point at the original. False means that the bank's instance could not be
// read; a bank whose voices are missing or unreadable still returns true.
bool ReadHelicopterSoundBank(const DovResource::THandle& data, HelicopterSoundBankRecords& out)
{
    // Emptied first, so a failed read leaves no records from an earlier one.
    out.bank = HelicopterSoundBank{};
    const auto* bank = reinterpret_cast<const VastrelInstance*>(data.GetData());
    // The offset is compared before the subtraction, which is unsigned and would otherwise wrap to
    // a large size when the offset lies past the end.
    if (bank == nullptr || data.offset > data.entry->size[MAIN] ||
        data.entry->size[MAIN] - data.offset < sizeof(VastrelInstance))
        return false;
    const auto first = reinterpret_cast<uintptr_t>(data.entry->Main());
    const VastrelBounds within{first, uintptr_t(first + data.entry->size[MAIN]), 0};
    // The record a field's element points at: a data instance held in the bank, which the
    // loader's fix-up of the bank's instance fields resolved.
    const auto record = [&](uint32_t hash, uint32_t index, HelicopterVoiceRecord& to)
    {
        uint32_t pointer = 0;
        if (!bank->CopyFieldElement(hash, index, &pointer, uint32_t(sizeof pointer), within) || pointer == 0 ||
            pointer % alignof(VastrelInstance) != 0)
            return false;
        // The stored word is a full address, already tested for null and alignment; its whole
        // instance must lie in the bank before it is copied out.
        const auto* nested = reinterpret_cast<const VastrelInstance*>(uintptr_t(pointer));
        if (!within.Holds(nested, sizeof *nested))
            return false;
        VastrelInstance copy;
        std::memcpy(static_cast<void*>(&copy), nested, sizeof copy);
        return ReadVoiceRecord(copy, within, to);
    };
    // A list reads up to its first gap.
    const auto list = [&](uint32_t hash, HelicopterVoiceRecord* to, uint32_t& count)
    {
        // If records 0 and 1 can be read, 2 cannot and 3 can, the count is 2 and record 3 is left
        // out. The count also stops at the storage's capacity.
        count = 0;
        while (count < HelicopterSoundBankRecords::kListRecords && record(hash, count, to[count]))
            ++count;
    };
    list(HelicopterSoundBank::kChopListHash, out.chops, out.bank.chopCount);
    list(HelicopterSoundBank::kRotorListHash, out.rotors, out.bank.rotorCount);
    // An empty list becomes a null pointer, which Update treats as no voices.
    out.bank.chops = out.bank.chopCount > 0 ? out.chops : nullptr;
    out.bank.rotors = out.bank.rotorCount > 0 ? out.rotors : nullptr;
    out.bank.howl = record(HelicopterSoundBank::kHowlHash, 0, out.howl) ? &out.howl : nullptr;
    out.bank.wash = record(StringCrc32(HelicopterSoundBank::kWashName), 0, out.wash) ? &out.wash : nullptr;
    return true;
}
