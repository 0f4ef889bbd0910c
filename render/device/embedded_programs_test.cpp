/*
 * Checks the path from assembly text to tokens to a program record, using one small pixel program
 * throughout. The plain tests cover the variant word, sources that fail and the identity of cached
 * tokens, and need no device. The fixture test makes a real record and looks up its constants.
 */
#include "render/device/embedded_programs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/default_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/shader_program.h"

namespace embedded_programs_tests
{
// The constants sit in c2 and s1 rather than register 0, so a lookup that left its zeroed result
// untouched would not pass.
const char kSource[] = "ps_3_0\n"
                       ".constant gTint float4 c2 1\n"
                       ".constant DiffuseSampler sampler s1 1\n"
                       "dcl_texcoord v0.xy\n"
                       "dcl_2d s1\n"
                       "texld r0, v0, s1\n"
                       "mul oC0, r0, c2\n";

TEST(EmbeddedProgramsTest, TheVariantReadsBackAsBuilt)
{
    // Zero is among the variants because it must read back as 0, distinct from the -1 that means
    // none.
    for (uint32_t variant : {0u, 1u, 2u, 7u})
    {
        const std::vector<uint32_t> tokens = BuildEmbeddedProgram(kSource, variant);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(EmbeddedProgramVariant(tokens.data(), uint32_t(tokens.size() * 4)), int32_t(variant));
        // Cut before the variant's word: none.
        EXPECT_EQ(EmbeddedProgramVariant(tokens.data(), 4 * 2), -1);
    }
    // The forms of one program differ only in that word.
    const std::vector<uint32_t> one = BuildEmbeddedProgram(kSource, 1), two = BuildEmbeddedProgram(kSource, 2);
    // Equal sizes are required first, since the loop below indexes both lists by the length of
    // one.
    ASSERT_EQ(one.size(), two.size());
    uint32_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
        differing += one[i] != two[i] ? 1 : 0;
    EXPECT_EQ(differing, 1u);
    // A pixel version word followed directly by the end word: a complete stream with no comment
    // block to find.
    const uint32_t plain[] = {0xFFFF0300u, 0x0000FFFFu};
    EXPECT_EQ(EmbeddedProgramVariant(plain, sizeof plain), -1);
}

TEST(EmbeddedProgramsTest, ASourceThatDoesNotAssembleGivesNoTokens)
{
    // This text reads v0 and s0 without the dcl lines that kSource has.
    EXPECT_TRUE(BuildEmbeddedProgram("ps_3_0\ntexld r0, v0, s0\n", 1).empty());
    // A source with a variant of its own clashes with the one added.
    EXPECT_TRUE(BuildEmbeddedProgram("vs_3_0\n.variant 4\n", 0).empty());
}

TEST(EmbeddedProgramsTest, EachSourceAndVariantIsBuiltOnce)
{
    const std::vector<uint32_t>& first = EmbeddedProgramTokens(kSource, 2);
    const std::vector<uint32_t>& again = EmbeddedProgramTokens(kSource, 2);
    // Addresses are compared, not contents: a second build would give equal words in another
    // vector and must fail here.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first, BuildEmbeddedProgram(kSource, 2));
    const std::vector<uint32_t>& other = EmbeddedProgramTokens(kSource, 1);
    // The first reference is still used after another entry went into the cache, which relies on
    // entries staying where they are.
    EXPECT_NE(&other, &first);
    // Reading 1 here shows that the entry was built for its own variant and not copied from the
    // variant 2 entry.
    EXPECT_EQ(EmbeddedProgramVariant(other.data(), uint32_t(other.size() * 4)), 1);
}

// Making a record needs a shader from the device, hence the device fixture.
class EmbeddedProgramRecordTest : public DeviceTest
{
};

TEST_F(EmbeddedProgramRecordTest, TheRecordFindsTheDeclaredConstants)
{
    CoreAllocator* allocator = ko::core::GetDefaultAllocator();
    const std::vector<uint32_t> tokens = BuildEmbeddedProgram(kSource, 1);
    ko::core::MemoryBlocks blocks{};
    ShaderProgram* program = CreateEmbeddedProgram(tokens, true, allocator, &blocks, "Test");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->kind, 1);
    EXPECT_EQ(program->bytecodeWords, tokens.size());
    // One for gTint and one for DiffuseSampler; the two dcl lines in the source add none.
    EXPECT_EQ(program->constantCount, 2u);
    ShaderConstantLocation tint{}, sampler{};
    ASSERT_TRUE(program->FindConstant("gTint", &tint));
    EXPECT_EQ(tint.registerIndex, 2);
    // The set tells register files apart: 2 for the float4 constant, 3 for the sampler. That it
    // equals the index from c2 is a coincidence.
    EXPECT_EQ(tint.registerSet, 2);
    EXPECT_EQ(tint.registerCount, 1);
    ASSERT_TRUE(program->FindConstant("DiffuseSampler", &sampler));
    EXPECT_EQ(sampler.registerIndex, 1);
    EXPECT_EQ(sampler.registerSet, 3);
    EXPECT_EQ(sampler.kind, 1);
    ReleaseEmbeddedProgram(&program, allocator, &blocks);
    EXPECT_EQ(program, nullptr);
    // No tokens: no record.
    EXPECT_EQ(CreateEmbeddedProgram({}, true, allocator, &blocks, "Test"), nullptr);
}
} // namespace embedded_programs_tests
