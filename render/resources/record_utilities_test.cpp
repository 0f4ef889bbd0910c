/*
 * Checks the record routines on hand-made records, where pointers are plain numbers if nothing
 * follows them and real addresses if the code reads through them. Those real addresses come from
 * platform::AllocateLow, because a record keeps a pointer in a 32-bit word. The copy tests place
 * source and copy 4096 bytes apart in one region, so an expected pointer is the old one plus 4096.
 * Colour conversions are compared with a small tolerance.
 */
#include "render/resources/record_utilities.h"

#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/virtual_memory.h"

TEST(RecordUtilitiesTest, RelocationKeepsNullsAndEmptyBlocks)
{
    // The addresses 8, 12, 16 and 20 are never followed, since the count of 0 returns first.
    ShaderConstantBlock empty{{8, 12, 16}, 0, 0, {}, 20};
    RelocateConstantBlock(&empty, 100);
    EXPECT_EQ(empty.lists[0], 8u) << "a block of count 0 is not touched";
    EXPECT_EQ(empty.array, 20u);

    uint32_t* region = static_cast<uint32_t*>(platform::AllocateLow(4096));
    const uint32_t base = uint32_t(uintptr_t(region));
    region[0] = base + 64;
    region[1] = 0;
    // Count 2 with the table at base. After the move by 16 bytes the table word leads to
    // region[4], so the entries visited are region[4] and region[5], not the two set above.
    ShaderConstantBlock block{{base, base + 4, 0}, 0, 2, {}, base};
    RelocateConstantBlock(&block, 16);
    EXPECT_EQ(block.lists[0], base + 16);
    EXPECT_EQ(block.lists[2], 0u);
    EXPECT_EQ(block.optional, 0u);
    EXPECT_EQ(block.array, base + 16);
    // The entry at the new place is null and has to remain null, not become 16.
    EXPECT_EQ(region[4], 0u) << "entries are moved where the array now is";

    Material m{};
    // The list holds 40 although the count is 0, which shows that the count decides and not the
    // word.
    m.constantCount = 0;
    m.constantLists[0] = 40;
    m.textureCount = 1;
    m.textureLists[1] = 80;
    RelocateMaterialLists(&m, 8);
    EXPECT_EQ(m.constantLists[0], 40u);
    EXPECT_EQ(m.textureLists[1], 88u);
    EXPECT_EQ(m.textureLists[0], 0u);

    ShaderPass pass{};
    pass.name = 500;
    pass.entries[1] = 10;
    // Deltas may be negative: 500 becomes 496 and 10 becomes 6, while the null entry does not turn
    // into -4.
    RelocatePassRecord(&pass, -4);
    EXPECT_EQ(pass.name, 496u);
    EXPECT_EQ(pass.entries[1], 6u);
    EXPECT_EQ(pass.entries[0], 0u);

    const ko::core::MemoryRequirements r = PrimitiveRecordRequirements(2);
    // (2 * 4 + 79) is 87, rounded down to a multiple of 16: 80. Three streams give 91 and the same
    // 80.
    EXPECT_EQ(r.kinds[0].size, 80u);
    EXPECT_EQ(r.kinds[0].alignment, 16u);
    EXPECT_EQ(r.kinds[1].alignment, 1u);
    EXPECT_EQ(PrimitiveRecordRequirements(3).kinds[0].size, 80u);
    // 130 / 13 = 10, and 10 % 8 = 2. The shader cache has four slots: 7 % 4 = 3.
    EXPECT_EQ(MaterialCacheSlot(130), 2u);
    EXPECT_EQ(ShaderCacheSlot(13 * 7), 3u);
    platform::Release(region, 4096);
}

TEST(RecordUtilitiesTest, ShaderCopiesStayWithinTheirCapacity)
{
    uint8_t* region = static_cast<uint8_t*>(platform::AllocateLow(8192));
    auto* shader = reinterpret_cast<Shader*>(region);
    std::memset(region, 0, 8192);
    const uint32_t base = uint32_t(uintptr_t(region));
    // Not a multiple of 16, so the copy needs 304 bytes. The pass table at 256 and the place its
    // entry names, 272, both fall inside that.
    shader->storedSize = 300;
    shader->passCount = 1;
    shader->passes = base + 256;
    *reinterpret_cast<uint32_t*>(region + 256) = base + 272;
    shader->cachedState[0] = 7;
    EXPECT_EQ(CopyShaderToScratch(region + 4096, 300, shader), nullptr) << "304 bytes do not fit 300";
    // A capacity of exactly the rounded size is enough.
    Shader* copy = CopyShaderToScratch(region + 4096, 304, shader);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->passes, base + 4096 + 256);
    // Two levels have moved: the table pointer above and the entry inside the copied table.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(region + 4096 + 256), base + 4096 + 272);
    // The 7 set in the source must not come along into the copy.
    EXPECT_EQ(copy->cachedState[0], 0u);
    platform::Release(region, 8192);
}

TEST(RecordUtilitiesTest, HsvAndRgb)
{
    struct Case
    {
        float h, s, v, r, g, b;
    };
    // Covers zero saturation, the three primaries, the wrap at hue 1 and one partly saturated
    // colour. In the last row p = 0.8 * (1 - 0.5) = 0.4.
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f},     {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {1.0f / 3, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {2.0f / 3, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, // hue 1 is hue 0
        {0.5f, 0.5f, 0.8f, 0.4f, 0.8f, 0.8f},
    };
    for (const Case& c : cases)
    {
        const ColourRgb rgb = HsvToRgb(c.h, c.s, c.v);
        // A hue such as 1/3 sits on a sector border, where rounding could choose either side.
        // Neighbouring sectors meet in the same colour there, so the tolerance is enough.
        EXPECT_NEAR(rgb.r, c.r, 1e-6f) << c.h;
        EXPECT_NEAR(rgb.g, c.g, 1e-6f) << c.h;
        EXPECT_NEAR(rgb.b, c.b, 1e-6f) << c.h;
    }
    // The way back for the last row: green is tested before blue, so the tie gives 2 + 0.4 / 0.4 =
    // 3, and 3 / 6 = 0.5.
    const ColourHsv hsv = RgbToHsv(0.4f, 0.8f, 0.8f);
    EXPECT_NEAR(hsv.h, 0.5f, 1e-6f);
    EXPECT_NEAR(hsv.s, 0.5f, 1e-6f);
    EXPECT_NEAR(hsv.v, 0.8f, 1e-6f);
    // Black has a maximum of 0, and the saturation must be 0 and not the result of 0 / 0.
    EXPECT_EQ(RgbToHsv(0, 0, 0).s, 0.0f);
    // Red is the maximum and blue exceeds green, so the raw hue is -0.5 and wraps to 5.5 sixths.
    EXPECT_NEAR(RgbToHsv(1.0f, 0.0f, 0.5f).h, (6.0f - 0.5f) / 6.0f, 1e-6f);
}

TEST(RecordUtilitiesTest, PassAndMaterialCopies)
{
    uint8_t* region = static_cast<uint8_t*>(platform::AllocateLow(8192));
    std::memset(region, 0, 8192);
    const uint32_t base = uint32_t(uintptr_t(region));
    auto* pass = reinterpret_cast<ShaderPass*>(region);
    pass->storedSize = 160;
    // Every list inside the stored bytes follows the copy, each from its own place.
    uint32_t* const inside[] = {&pass->entries[0],   &pass->entries[1], &pass->ids[0],        &pass->ids[1],
                                &pass->registers[0], &pass->registers[1], &pass->textureStages, &pass->samplerIds};
    // Offsets 100 to 128, a different one per list, so a word rebased into the wrong field would
    // be noticed. All lie below the stored size of 160.
    for (uint32_t i = 0; i < std::size(inside); ++i)
        *inside[i] = base + 100 + 4 * i;
    pass->name = base + 6000; // outside: left as it is
    // A length of 0 means at least 128 bytes, but the stored size of 160 is larger and decides, so
    // a capacity of 128 is refused.
    EXPECT_EQ(CopyPassToScratch(region + 4096, 128, pass, 0), nullptr);
    ShaderPass* copy = CopyPassToScratch(region + 4096, 160, pass, 0);
    ASSERT_NE(copy, nullptr);
    const uint32_t* const moved[] = {&copy->entries[0],   &copy->entries[1],   &copy->ids[0],        &copy->ids[1],
                                     &copy->registers[0], &copy->registers[1], &copy->textureStages, &copy->samplerIds};
    for (uint32_t i = 0; i < std::size(moved); ++i)
        EXPECT_EQ(*moved[i], base + 4096 + 100 + 4 * i) << "list " << i;
    EXPECT_EQ(copy->name, base + 6000);

    auto* material = reinterpret_cast<Material*>(region + 512);
    material->sortValue = 77;
    // No shader is built at this address; the test compares the pointer and never follows it.
    material->shader.SetRaw(base + 1024);
    MaterialScratch scratch{};
    CopyMaterialToScratch(&scratch, material);
    EXPECT_EQ(scratch.copy.sortValue, 77u);
    EXPECT_EQ(scratch.source, material);
    // The scratch keeps the source's shader address as it was, with no rebase.
    EXPECT_EQ(uint32_t(uintptr_t(scratch.shader)), base + 1024);
    platform::Release(region, 8192);
}

// A model's binding block moves with its name lists and moves back to the same words; a block
// without constants leaves the constant words alone.
TEST(RecordUtilitiesTest, BindingBlockRelocatesBothListsAndUndoesExactly)
{
    uint32_t* region = static_cast<uint32_t*>(platform::AllocateLow(4096));
    std::memset(region, 0, 4096);
    const uint32_t base = uint32_t(uintptr_t(region));
    const int32_t delta = 0x140;
    // The name lists already sit where the block's pointers will point after the move.
    uint32_t* constantNames = region + 16;
    uint32_t* samplerNames = region + 24;
    // Name addresses are just compared, so no strings are needed. The uneven gaps keep one entry
    // from passing for another.
    const uint32_t constantValues[3] = {base + 0x300, base + 0x310, base + 0x324};
    const uint32_t samplerValues[2] = {base + 0x400, base + 0x41C};
    std::memcpy(constantNames, constantValues, sizeof(constantValues));
    std::memcpy(samplerNames, samplerValues, sizeof(samplerValues));

    ModelBindingBlock block{};
    block.constantCount = 3;
    block.samplerCount = 2;
    block.constantNames = uint32_t(uintptr_t(constantNames)) - uint32_t(delta);
    block.constantIds = base + 0x200;
    block.constantWord = base + 0x208;
    block.samplerNames = uint32_t(uintptr_t(samplerNames)) - uint32_t(delta);
    block.samplerIds = base + 0x210;
    block.samplerWords[0] = base + 0x214;
    block.samplerWords[1] = base + 0x218;
    // Kept as the reference for both directions: moved words are compared with stored plus delta,
    // undone words with stored itself.
    const ModelBindingBlock stored = block;

    RelocateBindingBlock(&block, delta);
    EXPECT_EQ(block.constantNames, uint32_t(uintptr_t(constantNames)));
    EXPECT_EQ(block.constantIds, stored.constantIds + delta);
    EXPECT_EQ(block.constantWord, stored.constantWord + delta);
    EXPECT_EQ(block.samplerNames, uint32_t(uintptr_t(samplerNames)));
    EXPECT_EQ(block.samplerIds, stored.samplerIds + delta);
    EXPECT_EQ(block.samplerWords[0], stored.samplerWords[0] + delta);
    EXPECT_EQ(block.samplerWords[1], stored.samplerWords[1] + delta);
    // The entries were changed in place, in the lists at their final address.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(constantNames[i], constantValues[i] + delta) << "constant name " << i;
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(samplerNames[i], samplerValues[i] + delta) << "sampler name " << i;

    UnrelocateBindingBlock(&block, delta);
    // Compares the whole block, so the counts are covered along with the pointer words.
    EXPECT_EQ(std::memcmp(&block, &stored, sizeof(block)), 0) << "every word back as stored";
    EXPECT_EQ(std::memcmp(constantNames, constantValues, sizeof(constantValues)), 0);
    EXPECT_EQ(std::memcmp(samplerNames, samplerValues, sizeof(samplerValues)), 0);

    ModelBindingBlock samplersOnly = stored;
    // The constant words keep their non-null values, so it is the count alone that holds them back
    // while the sampler group still moves.
    samplersOnly.constantCount = 0;
    RelocateBindingBlock(&samplersOnly, delta);
    EXPECT_EQ(samplersOnly.constantIds, stored.constantIds);
    EXPECT_EQ(samplersOnly.constantWord, stored.constantWord);
    EXPECT_EQ(samplersOnly.samplerIds, stored.samplerIds + delta);
    platform::Release(region, 4096);
}
