// The audio module's sound data as it is loaded: any bytes, whose words the loader has turned from
// offsets into addresses (here every word below the data's size that a bit of the mask byte marks
// as a reference), read through a reference and a word that the first bytes pick. A float read is
// either 0 with nothing resolved, or the word of a record that lies whole inside the data, on a
// 32-bit word.
#include "audio/sound_tuning.h"
#include "fuzz/fuzz_harness.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kHead = 4;
constexpr size_t kSeedHead = kHead;

void Run(const uint8_t* data, size_t size)
{
    if (size < kHead)
        return;
    static dovfuzz::LowBlock block(4096);
    const uint8_t* body = data + kHead;
    block.Place(body, size - kHead);
    const uint32_t bytes = uint32_t(block.Used());
    // Byte 3 picks which words count as references: word i when bit (i % 8) is set.
    for (size_t at = 0; at + 4 <= bytes; at += 4)
    {
        uint32_t word;
        std::memcpy(&word, block.Base() + at, 4);
        if (word != 0 && word < bytes && (data[3] >> (at / 4 % 8) & 1) != 0)
            block.ResolveOffset(at);
    }
    if (bytes < sizeof(AudioSoundData))
        return;
    const auto* sound = reinterpret_cast<const AudioSoundData*>(block.Base());
    const AudioFieldReference reference{data[0] & 3u, data[1] & 7u};
    const uint32_t word = data[2] & 31u;
    const float* record = sound->Resolve(reference, bytes, word + 1);
    const float value = sound->ReadFloat(reference, word, bytes);
    if (record == nullptr)
    {
        if (value != 0.0f)
            std::abort();
        return;
    }
    const auto at = reinterpret_cast<const uint8_t*>(record);
    if (at < block.Base() || at + 4 * (word + 1) > block.Base() + bytes || (at - block.Base()) % 4 != 0)
        std::abort();
    if (std::memcmp(&value, record + word, 4) != 0)
        std::abort();
}

// One table with one direct entry whose field leads to a record of 16 words: word 15 of entry 0.
std::vector<std::string> Seeds()
{
    std::string seed(kSeedHead + 160, '\0');
    seed[2] = 15;
    seed[3] = char(0x11); // words 0, 4, 8 and 12 are references
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + kSeedHead + at, &value, 4); };
    put(0, 16);  // the tables
    put(4, 1);   // one table
    put(16, 32); // its entries
    put(20, 1);  // one entry
    put(32, 48); // the entry's field
    put(36, 0);  // direct
    put(48, 64); // the field names the record
    for (uint32_t i = 0; i < 16; ++i)
    {
        const float f = float(i) + 0.5f;
        std::memcpy(seed.data() + kSeedHead + 64 + 4 * i, &f, 4);
    }
    return {seed, seed.substr(0, kSeedHead + 120)};
}
} // namespace

DOV_FUZZ_HARNESS(audio_sound_data, Run, Seeds)
