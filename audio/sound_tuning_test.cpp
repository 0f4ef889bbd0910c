#include "audio/sound_tuning.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ptr32.h"
#include "platform/virtual_memory.h"

namespace
{
// Sound data laid out in low memory as it is loaded: table 0 holds a direct and an indirect
// entry, both leading to one float record of 16 words at 256, and an empty entry.
struct LoadedSoundData
{
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kRecordAt = 256;
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));

    LoadedSoundData()
    {
        auto* record = reinterpret_cast<float*>(base + kRecordAt);
        for (int i = 0; i < 16; ++i)
            record[i] = float(i) * 0.5f + 0.25f;
        *Field(128) = record;
        *reinterpret_cast<Ptr32<const uint8_t>*>(base + 136) = base + 128;
        auto* entries = reinterpret_cast<AudioFieldEntry*>(base + 64);
        entries[0] = {base + 128, 0};
        entries[1] = {base + 136, AudioFieldReference::kIndirect};
        entries[2] = {nullptr, 0};
        *reinterpret_cast<AudioFieldTable*>(base + 32) = {entries, 3};
        *Data() = {reinterpret_cast<const AudioFieldTable*>(base + 32), 1};
    }
    ~LoadedSoundData() { platform::Release(base, kBytes); }
    AudioSoundData* Data() { return reinterpret_cast<AudioSoundData*>(base); }
    Ptr32<const float>* Field(uint32_t at) { return reinterpret_cast<Ptr32<const float>*>(base + at); }
};

TEST(AudioSoundData, ResolvesDirectAndIndirectFieldsAndRefusesMissingOnes)
{
    LoadedSoundData loaded;
    ASSERT_NE(loaded.base, nullptr);
    const AudioSoundData* data = loaded.Data();
    const uint32_t bytes = LoadedSoundData::kBytes;
    EXPECT_EQ(data->ReadFloat({0, 0}, 15, bytes), 7.75f);
    EXPECT_EQ(data->ReadFloat({0, 1}, 15, bytes), 7.75f);
    EXPECT_EQ(data->ReadFloat({0, 1}, 3, bytes), 1.75f) << "another word of the same record";
    EXPECT_EQ(data->Resolve({0, 0}, bytes), reinterpret_cast<const float*>(loaded.base + 256));
    EXPECT_EQ(data->Resolve({0, 2}, bytes), nullptr) << "an entry without a field";
    EXPECT_EQ(data->Resolve({0, 3}, bytes), nullptr) << "past the table's entries";
    EXPECT_EQ(data->Resolve({1, 0}, bytes), nullptr) << "past the tables";
    EXPECT_EQ(data->ReadFloat({1, 0}, 15, bytes), 0.0f);
}

// A record, or a step on the way to it, that does not lie in the block is refused, and a read
// past the block's end never happens: word 15 needs the record's 64 bytes.
TEST(AudioSoundData, ARecordOrAReferenceOutsideTheBlockIsRefused)
{
    struct Case
    {
        const char* what;
        uint32_t bytes;
        float direct;
        float indirect;
    };
    const Case cases[] = {
        {"the whole record inside", 256 + 64, 7.75f, 7.75f},
        {"the record cut before word 15", 256 + 63, 0.0f, 0.0f},
        {"the record past the end", 256, 0.0f, 0.0f},
        {"the record's field past the end", 136, 0.0f, 0.0f},
        {"the table's entries past the end", 70, 0.0f, 0.0f},
        {"the table past the end", 36, 0.0f, 0.0f},
        {"no block", 0, 0.0f, 0.0f},
    };
    LoadedSoundData loaded;
    ASSERT_NE(loaded.base, nullptr);
    for (const Case& c : cases)
    {
        EXPECT_EQ(loaded.Data()->ReadFloat({0, 0}, 15, c.bytes), c.direct) << c.what;
        EXPECT_EQ(loaded.Data()->ReadFloat({0, 1}, 15, c.bytes), c.indirect) << c.what;
    }
    // The indirect field's own pointer needs only the 4 bytes at 136; the record still reads.
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 1}, 0, 256 + 4), 0.25f);

    // Pointers before the block or wrapping past its end.
    *loaded.Field(128) = reinterpret_cast<const float*>(loaded.base - 64);
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 0}, 0, LoadedSoundData::kBytes), 0.0f) << "a record before the block";
    *loaded.Field(128) = reinterpret_cast<const float*>(loaded.base + LoadedSoundData::kBytes - 8);
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 0}, 1, LoadedSoundData::kBytes), 0.0f) << "its last two words read";
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 0}, 2, LoadedSoundData::kBytes), 0.0f) << "a third word past the end";
    *loaded.Field(128) = reinterpret_cast<const float*>(loaded.base + 258);
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 0}, 0, LoadedSoundData::kBytes), 0.0f) << "a record off its words";
    *reinterpret_cast<Ptr32<const uint8_t>*>(loaded.base + 136) = loaded.base + 129;
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 1}, 0, LoadedSoundData::kBytes), 0.0f) << "a field off its words";
    std::memset(loaded.base + LoadedSoundData::kBytes - 8, 0, 8);
    *reinterpret_cast<Ptr32<const uint8_t>*>(loaded.base + 136) = loaded.base + LoadedSoundData::kBytes;
    EXPECT_EQ(loaded.Data()->ReadFloat({0, 1}, 0, LoadedSoundData::kBytes), 0.0f) << "a field at the end";
}
} // namespace
