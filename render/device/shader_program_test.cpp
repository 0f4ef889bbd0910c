/*
 * Checks shader records from creation to release, using token streams built in memory. The
 * fixture's Create follows the order the code needs: ask for the size, provide an aligned block,
 * then build the record in it. The fixture's vectors keep bytecode and blocks alive until
 * tear-down, when the shaders are released ahead of the device. The last test leaves records aside
 * and calls the bytecode reader directly.
 */
#include "render/device/shader_program.h"

#include <cstring>
#include <string>
#include <vector>

#include "render/device/device_test_support.h"
#include "render/device/shader_bytecode_test_support.h"

namespace
{
using Constant = TestShaderConstant;

std::vector<uint32_t> BuildShader(bool pixel, const std::vector<Constant>& constants, bool withTable = true)
{
    return BuildTestShaderTokens(pixel, constants, withTable);
}

class ShaderProgramTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // Records a test has already released come through here again; their shader is null by
        // then, so nothing is released twice.
        for (ShaderProgram* p : made)
            p->ReleaseShader();
        DeviceTest::TearDown();
    }
    ShaderProgram* Create(const std::vector<uint32_t>& tokens, uint32_t kind, uint32_t* size = nullptr)
    {
        // The bytecode in its own exact-size block, so a read past it is caught.
        bytecode.push_back(std::vector<uint32_t>(tokens));
        // Growing the outer vector moves the inner ones but not their heap blocks, so pointers
        // from earlier calls stay valid.
        const ShaderProgramSource source{bytecode.back().data(), nullptr, kind, uint32_t(tokens.size() * 4)};
        ko::core::MemoryRequirements req{};
        ShaderProgram::GetResourceDescriptor(&req, source);
        if (size != nullptr)
            *size = req.kinds[0].size;
        EXPECT_EQ(req.kinds[0].alignment, 16u);
        // Rounding up to 16 can move the start by as many as 15 bytes; the 16 extra bytes leave
        // room for that.
        memory.push_back(std::vector<uint8_t>(req.kinds[0].size + 16));
        auto* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.back().data()) + 15) &
                                           ~uintptr_t(15));
        ShaderProgram* p = ShaderProgram::CreateFromBytecode(at, source);
        made.push_back(p);
        return p;
    }
    const char* Name(const ShaderProgram* p, uint32_t i)
    {
        return reinterpret_cast<const char*>(p) + p->Entries()[i].nameOffset;
    }
    std::vector<std::vector<uint32_t>> bytecode;
    std::vector<std::vector<uint8_t>> memory;
    // Points into the blocks above and owns nothing.
    std::vector<ShaderProgram*> made;
};
} // namespace

TEST_F(ShaderProgramTest, ConstantsAndNamesAreLaidOutAsGiven)
{
    const auto tokens = BuildShader(true, {{"colour", 2, 0, 4}, {"tex0", 3, 0, 1}});
    uint32_t size = 0;
    ShaderProgram* p = Create(tokens, 1, &size);
    EXPECT_EQ(size, 48u); // 20 + 2 x 8 + 7 + 5
    EXPECT_EQ(p->kind, 1);
    ASSERT_TRUE(p->shader);
    EXPECT_TRUE(p->shader->IsPixelShader());
    EXPECT_TRUE(platform::FitsPtr32(p->shader.Get()));
    EXPECT_EQ(p->constantCount, 2);
    EXPECT_EQ(p->nameBytes, 12u);
    EXPECT_EQ(p->bytecodeWords, tokens.size());
    EXPECT_EQ(p->reserved, 0u);
    // Names begin at 20 + 2 x 8 = 36; "colour" takes 7 bytes with its terminator, so the next one
    // starts at 43.
    EXPECT_EQ(p->Entries()[0].nameOffset, 36u);
    EXPECT_EQ(p->Entries()[1].nameOffset, 43u);
    EXPECT_STREQ(Name(p, 0), "colour");
    EXPECT_STREQ(Name(p, 1), "tex0");
    EXPECT_EQ(p->Entries()[0].registerSet, 2);
    EXPECT_EQ(p->Entries()[0].registerCount, 4);
    EXPECT_EQ(p->Entries()[1].zero, 0);

    ShaderConstantLocation where{};
    ASSERT_TRUE(p->FindConstant("tex0", &where));
    EXPECT_EQ(where.registerIndex, 0);
    EXPECT_EQ(where.registerSet, 3);
    EXPECT_EQ(where.kind, 1);
    EXPECT_EQ(where.registerCount, 1);
    where.registerCount = 9;
    // The 9 stored just before shows that a miss really writes the zero.
    EXPECT_FALSE(p->FindConstant("TEX0", &where)); // exact and case-sensitive
    EXPECT_EQ(where.registerCount, 0);
    // The stored "tex0" must match neither a shorter name it begins with nor a longer one that
    // begins like it.
    EXPECT_FALSE(p->FindConstant("tex", &where));
    EXPECT_FALSE(p->FindConstant("tex00", &where));
}

TEST_F(ShaderProgramTest, RegistersKeepEightBitsAndVertexShadersKindZero)
{
    ShaderProgram* p = Create(BuildShader(false, {{"world", 2, 300, 260}}), 0);
    EXPECT_EQ(p->kind, 0);
    EXPECT_FALSE(p->shader->IsPixelShader());
    ShaderConstantLocation where{};
    ASSERT_TRUE(p->FindConstant("world", &where));
    // 300 keeps its low byte, 44, and 260 keeps 4.
    EXPECT_EQ(where.registerIndex, 300 & 0xFF);
    EXPECT_EQ(where.registerCount, 260 & 0xFF);
    EXPECT_EQ(where.kind, 0);
}

TEST_F(ShaderProgramTest, AShaderWithoutConstants)
{
    uint32_t size = 0;
    ShaderProgram* p = Create(BuildShader(true, {}, false), 1, &size);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(p->constantCount, 0);
    EXPECT_EQ(p->nameBytes, 0u);
    // The first shader had no table at all, this one has a table without entries; both come down
    // to the bare 20-byte header.
    Create(BuildShader(true, {}), 1, &size);
    EXPECT_EQ(size, 20u);
}

TEST_F(ShaderProgramTest, AFailedCreationStillReadsTheTable)
{
    Config().failingCalls.insert("CreatePixelShader");
    const auto tokens = BuildShader(true, {{"fog", 2, 7, 1}});
    ShaderProgram* p = Create(tokens, 1);
    EXPECT_FALSE(p->shader);
    EXPECT_EQ(p->constantCount, 1);
    // With no shader to ask, the word count comes from scanning the bytecode for its end token.
    EXPECT_EQ(p->bytecodeWords, tokens.size());
}

TEST_F(ShaderProgramTest, ReleaseUnbindsAndMarksTheRecord)
{
    ShaderProgram* p = Create(BuildShader(true, {}), 1);
    // Taken while the shader is still there, since Release clears the pointer.
    const std::string label = Label(p->shader.Get());
    ShaderDeviceHandle handle{};
    p->GetDeviceHandle(&handle);
    EXPECT_EQ(handle.kind, 1);
    EXPECT_EQ(handle.shader, p->shader.Raw());
    Mark();
    p->Release();
    EXPECT_EQ(Since(), (Calls{"SetPixelShader null", label + ".Release"}));
    EXPECT_EQ(p->kind, -1);
    EXPECT_FALSE(p->shader);

    ShaderProgram* v = Create(BuildShader(false, {}), 0);
    Mark();
    // ReleaseShader alone keeps the kind; Release is what sets it to -1.
    v->ReleaseShader();
    EXPECT_EQ(Since().front(), "SetVertexShader null");
    EXPECT_EQ(v->kind, 0);
}

TEST_F(ShaderProgramTest, AGivenTableIsUsedAndKeepsItsReference)
{
    const auto other = BuildShader(true, {{"given", 0, 1, 1}});
    platform::ShaderConstantTable* table = nullptr;
    platform::ReadShaderConstantTable(other.data(), uint32_t(other.size() * 4), 0, &table);
    bytecode.push_back(BuildShader(true, {{"ignored", 2, 0, 1}}));
    const ShaderProgramSource source{bytecode.back().data(), table, 1, uint32_t(bytecode.back().size() * 4)};
    // Enough for one constant: 20 + 8 + 6 = 34 bytes. This record is not in the fixture's list, so
    // the test releases it itself.
    alignas(16) uint8_t block[64];
    ShaderProgram* p = ShaderProgram::CreateFromBytecode(block, source);
    ShaderConstantLocation where{};
    EXPECT_TRUE(p->FindConstant("given", &where));
    EXPECT_FALSE(p->FindConstant("ignored", &where));
    p->Release();
    EXPECT_EQ(table->Release(), 0u); // only the caller's reference was left
}

TEST_F(ShaderProgramTest, BadTablesGiveNoConstantsAndNoReadPastTheEnd)
{
    // The padded table is 88 bytes long: a 28-byte header, two 20-byte entries and the strings
    // from byte 68. Each case below puts one field out of bounds; for instance 27 is one less than
    // the header, 40 entries would need 800 bytes, and a name at 5000 lies far past the end.
    const auto good = BuildShader(true, {{"colour", 2, 0, 4}, {"tex0", 3, 0, 1}});
    // Word 2 is the tag; the table starts at word 3.
    const struct
    {
        const char* what;
        size_t word;
        uint32_t value;
    } cases[] = {
        {"header size", 3, 27},
        {"constant count", 3 + 3, 0x10000000u},
        {"entries past the table", 3 + 3, 40},
        {"entry offset", 3 + 4, 0xFFFFFFF0u},
        {"name offset", 3 + 7, 5000},
        {"comment length", 1, 0xFFFEu | 0x7FFFu << 16},
    };
    for (const auto& c : cases)
    {
        auto tokens = good;
        tokens[c.word] = c.value;
        ShaderProgram* p = Create(tokens, 1);
        // The name offset case damages just the first entry, yet the second is dropped with it: no
        // partial list is kept.
        EXPECT_EQ(p->constantCount, 0) << c.what;
    }
    // A name that runs to the end of the table without its terminator.
    auto tokens = good;
    // The comment's length sits in bits 16 to 30 and is 23 words here. The strings begin at word 3
    // + 17 = 20 and the comment ends with word 24, so the loop fills strings and padding with
    // non-zero bytes and leaves the instruction and end token intact.
    const uint32_t words = (tokens[1] >> 16) & 0x7FFF;
    for (size_t i = 3 + 7 + 10; i < 2 + words; ++i)
        tokens[i] = 0x41414141u;
    EXPECT_EQ(Create(tokens, 1)->constantCount, 0);
    // Bytecode cut inside its table.
    tokens = good;
    // Eight words keep the version, the comment token, the tag and five words of the table, fewer
    // than its seven-word header.
    tokens.resize(8);
    EXPECT_EQ(Create(tokens, 1)->constantCount, 0);
    EXPECT_FALSE(made.back()->shader); // no end token within the bytes: the device refuses it too
}

TEST(ShaderConstantTableTest, BytecodeSizeStopsAtTheEndToken)
{
    const auto tokens = BuildShader(true, {{"a", 2, 0, 1}});
    const uint32_t bytes = uint32_t(tokens.size() * 4);
    EXPECT_EQ(platform::ShaderBytecodeSize(tokens.data(), bytes), bytes);
    EXPECT_EQ(platform::ShaderBytecodeSize(tokens.data(), bytes + 64), bytes);
    // One word short, the end token is out of bounds and the answer is 0, not a partial size.
    EXPECT_EQ(platform::ShaderBytecodeSize(tokens.data(), bytes - 4), 0u);
    EXPECT_EQ(platform::ShaderBytecodeSize(nullptr, 64), 0u);
    platform::ShaderConstantTable* table = nullptr;
    // Three bytes cannot hold one token. The call fails but still gives a table, which the caller
    // has to release.
    EXPECT_EQ(platform::ReadShaderConstantTable(tokens.data(), 3, 0, &table), platform::kGraphicsFail);
    EXPECT_EQ(table->ConstantCount(), 0u);
    uint32_t n = 1;
    platform::ShaderConstantInfo info{};
    EXPECT_NE(table->GetConstantDesc(1, &info, &n), platform::kGraphicsOk);
    // Describing a constant that does not exist sets the count to 0, which is what the record
    // builder tests for.
    EXPECT_EQ(n, 0u);
    table->Release();
}
