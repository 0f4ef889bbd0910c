#include "audio/sound_tuning.h"

#include <gtest/gtest.h>

#include "platform/ptr32.h"
#include "platform/virtual_memory.h"

namespace
{
// Sound data laid out in low memory as it is loaded: table 0 holds a direct and an indirect
// entry, both leading to one float record.
TEST(AudioSoundData, ResolvesDirectAndIndirectFieldsAndRefusesMissingOnes)
{
    auto* base = static_cast<uint8_t*>(platform::AllocateLow(4096));
    ASSERT_NE(base, nullptr);
    auto* record = reinterpret_cast<float*>(base + 256);
    for (int i = 0; i < 16; ++i)
        record[i] = float(i) * 0.5f;
    auto* field = reinterpret_cast<Ptr32<const float>*>(base + 128);
    *field = record;
    auto* pointerToField = reinterpret_cast<Ptr32<const uint8_t>*>(base + 136);
    *pointerToField = reinterpret_cast<const uint8_t*>(field);
    auto* entries = reinterpret_cast<AudioFieldEntry*>(base + 64);
    entries[0] = {reinterpret_cast<const uint8_t*>(field), 0};
    entries[1] = {reinterpret_cast<const uint8_t*>(pointerToField), AudioFieldReference::kIndirect};
    entries[2] = {nullptr, 0};
    auto* table = reinterpret_cast<AudioFieldTable*>(base + 32);
    *table = {entries, 3};
    auto* data = reinterpret_cast<AudioSoundData*>(base);
    *data = {table, 1};

    EXPECT_EQ(data->ReadFloat({0, 0}, 15), 7.5f);
    EXPECT_EQ(data->ReadFloat({0, 1}, 15), 7.5f);
    EXPECT_EQ(data->Resolve({0, 2}), nullptr);
    EXPECT_EQ(data->Resolve({0, 3}), nullptr);
    EXPECT_EQ(data->Resolve({1, 0}), nullptr);
    EXPECT_EQ(data->ReadFloat({1, 0}, 15), 0.0f);
    platform::Release(base, 4096);
}
} // namespace
