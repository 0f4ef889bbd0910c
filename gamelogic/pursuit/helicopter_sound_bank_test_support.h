#pragma once
// A helicopter sound bank as a bundle brings it: one resource with the bank's data instance at its
// start, the bank's fields, the lists' arrays of record addresses and the voice records' own
// instances and data, beside the game's two definitions (the bank's and a voice record's). The image is written
// with marked words that a fix-up resolves as the loader does: a word 0xA0nnnnnn becomes the
// block's address plus nnnnnn, the word kVoiceDefinitionMark the voice definition's entry.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/pursuit/helicopter_sound_record.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace helicopter_bank_test
{
constexpr uint32_t kOffsetMark = 0xA0000000u;
constexpr uint32_t kOffsetMask = 0x00FFFFFFu;
constexpr uint32_t kVoiceDefinitionMark = 0xDEF00001u;
// Where the bank's fields lie in its data: the two list headers, then the howl's and the wash's
// record addresses. The lists' arrays of record addresses lie from 64 on.
constexpr uint32_t kChopsAt = 0, kRotorsAt = 16, kHowlAt = 32, kWashAt = 48;
constexpr uint32_t kDataAt = 16;
constexpr uint32_t kPointersAt = 72;

struct Voice
{
    uint32_t wave[2];
    float range;
};

// The bank resource image: the voice records' instances from 128 on, 12 bytes apart, in list
// order (chops, rotors, howl, wash), the records' data from 1024 on.
inline std::string BankImage(const std::vector<Voice>& chops, const std::vector<Voice>& rotors,
                             const Voice* howl, const Voice* wash)
{
    std::string image(2048, '\0');
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
    put(8, kOffsetMark | kDataAt);
    uint32_t nextPointer = kPointersAt, nextRecord = 128, nextData = 1024;
    // A voice record instance, its data (wave words, range) placed after the others; its offset.
    const auto record = [&](const Voice& v)
    {
        const uint32_t at = nextRecord;
        nextRecord += uint32_t(sizeof(VastrelInstance));
        put(at, kVoiceDefinitionMark);
        put(at + 8, kOffsetMark | nextData);
        put(nextData, v.wave[0]);
        put(nextData + 4, v.wave[1]);
        uint32_t range = 0;
        std::memcpy(&range, &v.range, 4);
        put(nextData + 8, range);
        nextData += 16;
        return at;
    };
    const auto list = [&](uint32_t field, const std::vector<Voice>& voices)
    {
        put(kDataAt + field, kOffsetMark | nextPointer);
        put(kDataAt + field + 4, uint32_t(voices.size()));
        put(kDataAt + field + 8, 4);
        for (const Voice& v : voices)
        {
            put(nextPointer, kOffsetMark | record(v));
            nextPointer += 4;
        }
    };
    list(kChopsAt, chops);
    list(kRotorsAt, rotors);
    if (howl != nullptr)
        put(kDataAt + kHowlAt, kOffsetMark | record(*howl));
    if (wash != nullptr)
        put(kDataAt + kWashAt, kOffsetMark | record(*wash));
    return image;
}

// The marked words of the block resolved in place.
inline void Resolve(uint8_t* block, size_t size, const ResourceEntry* voiceDefinition)
{
    const auto base = uint32_t(reinterpret_cast<uintptr_t>(block));
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        uint32_t w = 0;
        std::memcpy(&w, block + at, 4);
        if (w == kVoiceDefinitionMark)
            w = uint32_t(reinterpret_cast<uintptr_t>(voiceDefinition));
        else if ((w & ~kOffsetMask) == kOffsetMark && (w & kOffsetMask) < size)
            w = base + (w & kOffsetMask);
        else
            continue;
        std::memcpy(block + at, &w, 4);
    }
}

// The game's two definitions, written into low memory of at least 512 bytes: the bank's four
// fields and the voice record's "Wave" pair and range. Then the entries of the definitions and of
// the bank's block; `entries` holds three.
inline void Definitions(uint8_t* memory, ResourceEntry* entries, uint8_t* bank, uint32_t bankBytes)
{
    std::memset(memory, 0, 512);
    const auto define = [](uint8_t* at, const std::vector<VastrelFieldRecord>& fields)
    {
        auto* d = reinterpret_cast<VastrelDefinition*>(at);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(at + sizeof(VastrelDefinition));
        for (size_t i = 0; i < fields.size(); ++i)
            records[i] = fields[i];
        d->fields.SetRaw(uint32_t(reinterpret_cast<uintptr_t>(records)));
        d->fieldCount = int32_t(fields.size());
        return uint32_t(sizeof(VastrelDefinition) + fields.size() * sizeof(VastrelFieldRecord));
    };
    // The records are fields of instance addresses (type 8), 4 bytes each.
    const uint32_t bankDefinition =
        define(memory, {{HelicopterSoundBank::kChopListHash, kVastrelListFlag | 8, 1, kChopsAt, 4},
                        {HelicopterSoundBank::kRotorListHash, kVastrelListFlag | 8, 1, kRotorsAt, 4},
                        {HelicopterSoundBank::kHowlHash, 8, 1, kHowlAt, 4},
                        {StringCrc32(HelicopterSoundBank::kWashName), 8, 1, kWashAt, 4}});
    const uint32_t voiceDefinition = define(memory + 256, {{StringCrc32(HelicopterSoundBank::kWaveName), 0, 2, 0, 4},
                                                           {HelicopterSoundBank::kRangeHash, 1, 1, 8, 4}});
    const auto entry = [](ResourceEntry& e, const uint8_t* data, uint32_t bytes)
    {
        e = ResourceEntry{};
        e.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        e.size[MAIN] = bytes;
    };
    entry(entries[0], memory, bankDefinition);
    entry(entries[1], memory + 256, voiceDefinition);
    entry(entries[2], bank, bankBytes);
    auto* record = reinterpret_cast<VastrelInstance*>(bank);
    record->definition.entry = &entries[0];
    record->definition.offset = 0;
}
} // namespace helicopter_bank_test
