/*
 * Pins down the id registries for constants, samplers and technique names, and the per-writer sets
 * that turn reservations into the changed lists packets carry. The registries answer lookups and
 * give each id its reservation size. The sets take room of that size from the command buffer's
 * frame memory, note the address under the id and list the id as changed. Writing a list pairs the
 * listed ids with their addresses and empties it. The constant and sampler registries are
 * process-wide, so the tests depend on the fixture to put them back.
 */
#include "render/packets/shader_constant_registry.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/math/vector.h"
#include "platform/virtual_memory.h"

namespace
{
// Both registries are reset before and after each test, because a name left behind would change
// Count() and the next free id that later expectations rely on.
class RegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetShaderConstantRegistry().Reset();
        GetSamplerRegistry().Reset();
        // The sets store addresses in 32-bit values, so the memory behind the reservations has to
        // come from low addresses.
        region = static_cast<uint8_t*>(platform::AllocateLow(1 << 20));
        // The address in the first field lies 4,096 bytes into the region, while the second field
        // points at the region's first word, so reservations start clear of that word.
        memory =
            FrameMemory{uint32_t(uintptr_t(region + 4096)), reinterpret_cast<uint32_t*>(region), 60000, 0};
        commands = RenderCommandBuffer{};
        commands.memory = memory;
    }
    void TearDown() override
    {
        GetShaderConstantRegistry().Reset();
        GetSamplerRegistry().Reset();
        platform::Release(region, 1 << 20);
    }
    uint8_t* region = nullptr;
    FrameMemory memory{};
    RenderCommandBuffer commands{};
};
} // namespace

TEST_F(RegistryTest, BuiltInConstantsAndLookups)
{
    ShaderConstantRegistry& r = GetShaderConstantRegistry();
    struct Row
    {
        uint32_t id;
        const char* name;
        uint32_t elementSize, count, units;
    };
    // Units are elementSize x count / 16: five 64-byte matrices make 320 bytes or 20 units, five
    // 16-byte vectors make 5.
    const Row rows[] = {
        {0, "world", 64, 1, 4},
        {1, "view", 64, 1, 4},
        {2, "projection", 64, 1, 4},
        {3, "viewProjection", 64, 1, 4},
        {4, "worldViewProj", 64, 1, 4},
        {5, "worldViewProjectionInverse", 64, 1, 4},
        {6, "InstancingMatrixArray", 64, 5, 20},
        {7, "InstancingIndexArray", 16, 5, 5},
    };
    for (const Row& row : rows)
    {
        EXPECT_STREQ(r.Name(row.id), row.name);
        EXPECT_EQ(r.Entry(row.id).elementSize, row.elementSize);
        EXPECT_EQ(r.Entry(row.id).elementCount, row.count);
        EXPECT_EQ(r.ReservationUnits(row.id), row.units);
        EXPECT_EQ(r.FindByName(row.name), row.id);
    }
    EXPECT_EQ(r.Count(), 8u);
    // FindByName gives 0 here and also for the real "world", so 0 alone cannot tell a miss from id
    // 0. Find answers -1 and can.
    EXPECT_EQ(r.FindByName("World"), 0u) << "exact case; unknown gives 0";
    EXPECT_EQ(r.FindByName("fog"), 0u);
    EXPECT_EQ(r.Find("fog"), -1);
    // An id far past the count of registered names is still found by its name.
    ASSERT_TRUE(r.Register(140, "TonemapExposureConstants", 16));
    // Count() follows the number of registered names, not the highest id: it goes from 8 to 9
    // although the new id is 140.
    EXPECT_EQ(r.Count(), 9u);
    EXPECT_EQ(r.Find("TonemapExposureConstants"), 140);
    EXPECT_EQ(r.FindByName("TonemapExposureConstants"), 140u);
    // Unit sizes round down, reservations up.
    ASSERT_TRUE(r.RegisterArray(8, "odd", 12, 3));
    // 12 x 3 = 36 bytes: 36 / 16 rounds down to 2 units, while the reservation takes 3 units (48
    // bytes) so that the whole value fits.
    EXPECT_EQ(r.Entry(8).units, 2u);
    EXPECT_EQ(r.ReservationUnits(8), 3u);
    EXPECT_FALSE(r.Register(160, "past", 16));
    // 64 x 200 = 12,800 bytes. The limit exists because an id without default data reads from the
    // zero block, which must cover its whole size.
    EXPECT_FALSE(r.RegisterArray(9, "huge", 64, 200)) << "larger than the 8,192-byte zero block";
    EXPECT_EQ(r.DefaultData(8), ShaderConstantRegistry::ZeroBlock());

    SamplerRegistry& s = GetSamplerRegistry();
    // Nothing is registered yet, so this 0 means unknown. After the next line the same answer is a
    // real match.
    EXPECT_EQ(s.FindByName("DiffuseSampler"), 0u);
    ASSERT_TRUE(s.Register(0, "DiffuseSampler"));
    ASSERT_TRUE(s.Register(1, "NormalSampler"));
    EXPECT_FALSE(s.Register(48, "past"));
    EXPECT_EQ(s.FindByName("NormalSampler"), 1u);
    EXPECT_EQ(s.Find("NormalSampler"), 1);
    EXPECT_EQ(s.Find("normalsampler"), -1) << "exact case; unknown gives -1";
    // A sampler registered far past the count of names is found by its name too.
    ASSERT_TRUE(s.Register(40, "LightBufferSampler"));
    EXPECT_EQ(s.Find("LightBufferSampler"), 40);
    EXPECT_EQ(s.FindByName("LightBufferSampler"), 40u);
    ASSERT_TRUE(s.RegisterExtra(0, "Sky", 3));
    ASSERT_TRUE(s.RegisterExtra(1, "Noise", 5));
    EXPECT_FALSE(s.RegisterExtra(16, "past", 0));
    // The answer is the slot, 1, and not the stage, 5, that was registered with it.
    EXPECT_EQ(s.FindExtraByName("Noise"), 1u);
    EXPECT_EQ(s.FindExtraByName("Nope"), 0u);

    // A local table, so the process-wide one is not touched and needs no reset in the fixture.
    TechniqueNameTable t;
    EXPECT_TRUE(t.SetNames(5, "GBufferWet,GBuffer"));
    EXPECT_FALSE(t.SetNames(48, "x"));
    // "GBuffer" is also the start of the first entry, "GBufferWet". A prefix match would answer 0
    // instead of 1.
    EXPECT_EQ(t.Position(5, "GBuffer"), 1);
    EXPECT_EQ(t.Position(5, "GBufferW"), -1) << "whole entries only";
    EXPECT_EQ(t.Position(6, "GBuffer"), -1);
}

TEST_F(RegistryTest, SetsListChangesAndWriteThemInPacketLayout)
{
    EXPECT_EQ(ChangedListUnits(0), 0u);
    EXPECT_EQ(ChangedListUnits(1), 1u);
    // Five entries take 8 bytes of padded ids and 20 bytes of pointers, 28 in all, which round up
    // to two 16-byte units.
    EXPECT_EQ(ChangedListUnits(5), 2u);

    ShaderConstantSet set{};
    set.Clear();
    set.commands = &commands;
    // Reserving an id again hands out fresh room instead of reusing the old, so data an earlier
    // packet points at is not overwritten.
    uint8_t* first = set.Reserve(0);
    uint8_t* second = set.Reserve(0);
    uint8_t* third = set.Reserve(6);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 64);
    EXPECT_EQ(third, second + 64);
    EXPECT_NE(set.ReserveUntracked(1), nullptr);
    EXPECT_EQ(set.changedCount, 3u) << "the same id twice is listed twice; untracked is not listed";
    alignas(16) uint8_t out[256] = {};
    uint8_t count = 0;
    uint8_t* end = set.WriteChangedList(out, &count);
    EXPECT_EQ(count, 3u);
    // Three ids padded to 4 bytes plus three 4-byte pointers fill exactly one 16-byte unit, so the
    // pointers start at out + 4.
    EXPECT_EQ(end, out + 16 * ChangedListUnits(3));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 6u);
    uint32_t pointers[3];
    std::memcpy(pointers, out + 4, sizeof pointers);
    // The list records ids alone, and the address is looked up per id when the list is written.
    // That is why an earlier entry shows the newest address.
    EXPECT_EQ(pointers[0], uint32_t(uintptr_t(second))) << "both entries carry the later pointer";
    EXPECT_EQ(pointers[1], uint32_t(uintptr_t(second)));
    EXPECT_EQ(pointers[2], uint32_t(uintptr_t(third)));
    EXPECT_EQ(set.changedCount, 0u);
    EXPECT_EQ(set.WriteChangedList(out, &count), out) << "no changes take no room";
    set.MarkAllChanged();
    // Every registered id is listed, here the eight built-ins, including those this set never
    // reserved.
    EXPECT_EQ(set.changedCount, 8u);

    SamplerBindingSet samplers{};
    samplers.Clear();
    samplers.commands = &commands;
    uint8_t* slot = samplers.Reserve(3);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(samplers.Reserve(4), slot + 16);
    EXPECT_EQ(samplers.Reserve(48), nullptr);
    // Two entries need 4 + 8 = 12 bytes, rounded up to one unit.
    EXPECT_EQ(samplers.WriteChangedList(out, &count), out + 16);
    EXPECT_EQ(count, 2u);

    // More changes than a u8 list holds: the next list carries every registered id once.
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_NE(set.Reserve(i % 8), nullptr);
    // The eight ids from MarkAllChanged and the 300 reservations pass the 255-entry capacity. Even
    // a full list of 255 would need 256 + 1,020 bytes, padded to 1,280, so this buffer has room
    // either way.
    alignas(16) uint8_t big[2048];
    set.WriteChangedList(big, &count);
    EXPECT_EQ(count, 8u);
}

TEST_F(RegistryTest, ProgramConstantsRegisterAndMoveWorldToTheFront)
{
    ShaderConstantRegistry& r = GetShaderConstantRegistry();
    const float fogDefault[4] = {1, 2, 3, 4};
    const ProgramConstantInfo info[] = {{"fog", 1, fogDefault},
                                        {"InstancingMatrixArray", 20, nullptr},
                                        {"world", 4, nullptr},
                                        {"tint", 2, nullptr}};
    uint8_t ids[4] = {};
    uint8_t positions[4] = {10, 11, 12, 13};
    uint32_t pointers[4] = {100, 101, 102, 103};
    ASSERT_TRUE(RegisterProgramConstants(ids, positions, pointers, info, 4));
    // fog took id 8 and tint 9; InstancingMatrixArray went to 0, then world took its place.
    EXPECT_EQ(ids[0], 0u);
    // The moves are swaps. The ids start as 8, 6, 0, 9, become 6, 8, 0, 9 and end as 0, 8, 6, 9,
    // with positions and pointers following. Shifting the entries along would have put 6 second.
    EXPECT_EQ(positions[0], 12u);
    EXPECT_EQ(pointers[0], 102u);
    EXPECT_EQ(ids[1], 8u);
    EXPECT_EQ(positions[1], 10u);
    EXPECT_EQ(ids[2], 6u);
    EXPECT_EQ(positions[2], 11u);
    EXPECT_EQ(ids[3], 9u);
    // The size comes from the register count: 2 registers x 16 bytes.
    EXPECT_EQ(r.Entry(9).elementSize, 32u);
    float stored[4];
    std::memcpy(stored, r.DefaultData(8), sizeof stored);
    EXPECT_EQ(stored[3], 4.0f);
    // A null default reads as zeros up to the last of the 32 bytes.
    EXPECT_EQ(r.DefaultData(9)[31], 0u);

    // Ids 0 to 9 are taken without gaps, so Count() is also the first free id, and the loop fills
    // 10 to 159.
    for (uint32_t id = r.Count(); id < kShaderConstantIds; ++id)
        ASSERT_TRUE(r.Register(id, ("c" + std::to_string(id)).c_str(), 16));
    const ProgramConstantInfo late[] = {{"oneTooMany", 1, nullptr}};
    // Starts at a value other than 0 so that the id written on failure can be seen.
    uint8_t lateId = 99;
    EXPECT_FALSE(RegisterProgramConstants(&lateId, nullptr, nullptr, late, 1)) << "no id past 159";
    EXPECT_EQ(lateId, 0u);
    EXPECT_EQ(r.Count(), 160u);
}

TEST_F(RegistryTest, UploadCachesClearForEveryRegisteredId)
{
    ShaderConstantRegistry& r = GetShaderConstantRegistry();
    // Ids 0 and 7 are the two ends of the registered range, one per shader stage, so a clear that
    // missed an end or a stage would show.
    r.Entry(0).vertexUpload = 0x1000;
    r.Entry(7).pixelUpload = 0x2000;
    r.ResetUploadCache();
    EXPECT_EQ(r.Entry(0).vertexUpload, 0u);
    EXPECT_EQ(r.Entry(7).pixelUpload, 0u);
}

TEST_F(RegistryTest, MatrixAndBindingWritesReserveAndFillTheirSlots)
{
    ShaderConstantSet set{};
    set.Clear();
    set.commands = &commands;
    KoMathVPU::Matrix44 matrix;
    float* lanes = reinterpret_cast<float*>(&matrix);
    for (int i = 0; i < 16; ++i)
        lanes[i] = float(i + 1);
    ASSERT_TRUE(set.SetMatrix(kConstantViewProjection, matrix));
    EXPECT_EQ(set.changedCount, 1u);
    EXPECT_EQ(set.changed[0], kConstantViewProjection);
    const uint8_t* stored = reinterpret_cast<const uint8_t*>(uintptr_t(set.values[kConstantViewProjection]));
    EXPECT_EQ(std::memcmp(stored, &matrix, sizeof matrix), 0);
    EXPECT_FALSE(set.SetMatrix(kShaderConstantIds, matrix));

    // A one-vector constant takes its 16 bytes only; the next reservation stays untouched.
    ASSERT_TRUE(GetShaderConstantRegistry().Register(20, "small", 16));
    ASSERT_TRUE(set.SetMatrix(20, matrix));
    uint8_t* next = set.Reserve(0);
    ASSERT_NE(next, nullptr);
    // Fills the room after id 20's 16 bytes. If the two overlapped, the comparison of the small
    // constant below would fail.
    std::memset(next, 0xAB, 64);
    const uint8_t* small = reinterpret_cast<const uint8_t*>(uintptr_t(set.values[20]));
    EXPECT_EQ(std::memcmp(small, &matrix, 16), 0);
    EXPECT_EQ(next[0], 0xAB);

    SamplerBindingSet samplers{};
    samplers.Clear();
    samplers.commands = &commands;
    // Made-up addresses will do, since the slot takes the pointer values and not what they point
    // at.
    const auto* state = reinterpret_cast<const SamplerState*>(uintptr_t(0x1111));
    const auto* texture = reinterpret_cast<const KoRaster*>(uintptr_t(0x2222));
    ASSERT_TRUE(samplers.SetBinding(3, state, texture));
    // Two 32-bit words, texture first, then the rest of the slot zero.
    uint32_t words[4];
    std::memcpy(words, reinterpret_cast<const void*>(uintptr_t(samplers.values[3])), sizeof words);
    EXPECT_EQ(words[0], 0x2222u);
    EXPECT_EQ(words[1], 0x1111u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(samplers.changedCount, 1u);
    EXPECT_FALSE(samplers.SetBinding(kSamplerIds, state, texture));
}
