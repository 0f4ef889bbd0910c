// Shader bytecode from a bundle: the program's size and its embedded constant table are read
// with every offset bounded by the bytes given, and a shader program made from it as a shader
// resource makes one (on the software device) fits the size its descriptor asked for.
#include "fuzz/fuzz_harness.h"
#include "platform/shader_constant_table.h"
#include "platform/software_graphics.h"
#include "render/device/device.h"
#include "render/device/shader_program.h"

#include <cstring>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // In a block of exactly its size, so a read past it is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint32_t bytes = uint32_t(size);
    DOV_FUZZ_CHECK(platform::ShaderBytecodeSize(copy.data(), bytes) <= bytes);
    platform::ShaderConstantTable* table = nullptr;
    platform::ReadShaderConstantTable(copy.data(), bytes, platform::kConstantTableLargeAddressAware, &table);
    DOV_FUZZ_CHECK(table != nullptr);
    for (uint32_t i = 0; i < table->ConstantCount(); ++i)
    {
        platform::ShaderConstantInfo info{};
        uint32_t n = 1;
        table->GetConstantDesc(table->GetConstant(0, i), &info, &n);
        DOV_FUZZ_CHECK(n <= 1 && (n == 0 || info.name != nullptr));
        if (n == 1)
            (void)std::strlen(info.name);
    }
    DOV_FUZZ_CHECK(table->GetConstant(0, table->ConstantCount()) == 0);
    table->Release();

    // One device for the whole run: making it per input would drown the bytecode in set-up.
    static const bool deviceReady = [] {
        PresentSettings settings{};
        InitPresentSettings(&settings, 4);
        return InitDeviceLayer() && CreateDevice(&settings);
    }();
    DOV_FUZZ_CHECK(deviceReady);
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        const ShaderProgramSource source{copy.data(), nullptr, kind, bytes};
        ko::core::MemoryRequirements needs{};
        ShaderProgram::GetResourceDescriptor(&needs, source);
        const uint32_t programBytes = needs.kinds[0].size;
        DOV_FUZZ_CHECK(programBytes >= sizeof(ShaderProgram));
        // Exactly the size asked for, so a program written past it is caught.
        std::vector<uint8_t> memory(programBytes);
        ShaderProgram* program = ShaderProgram::CreateFromBytecode(memory.data(), source);
        DOV_FUZZ_CHECK(20u + 8u * program->constantCount + program->nameBytes == programBytes);
        const char* base = reinterpret_cast<const char*>(program);
        for (uint32_t i = 0; i < program->constantCount; ++i)
        {
            ShaderConstantLocation location{};
            DOV_FUZZ_CHECK(program->FindConstant(base + program->Entries()[i].nameOffset, &location));
        }
        program->Release();
    }
    platform::ClearGraphicsCallLog();
}

// A pixel shader whose comment block holds a table of two constants, as the compiler embeds it.
std::vector<std::string> Seeds()
{
    struct Constant
    {
        const char* name;
        uint16_t set, index, count;
    };
    const Constant constants[2] = {{"fog", 2, 7, 1}, {"diffuse", 3, 0, 1}};
    std::string table(28 + 20 * 2, '\0');
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&table[at], &v, 2); };
    put(0, 28);
    put(12, 2);
    put(16, 28);
    for (size_t i = 0; i < 2; ++i)
    {
        const size_t e = 28 + 20 * i;
        put(e, uint32_t(table.size()));
        put16(e + 4, constants[i].set);
        put16(e + 6, constants[i].index);
        put16(e + 8, constants[i].count);
        table += constants[i].name;
        table.push_back('\0');
    }
    put(24, uint32_t(table.size()));
    table += "ps_3_0";
    table.push_back('\0');
    while (table.size() % 4 != 0)
        table.push_back('\0');
    std::string seed;
    dovfuzz::PutU32(seed, 0xFFFF0300u);
    dovfuzz::PutU32(seed, 0xFFFEu | uint32_t(1 + table.size() / 4) << 16);
    dovfuzz::PutU32(seed, 0x42415443u); // "CTAB"
    seed += table;
    dovfuzz::PutU32(seed, 0x02000001u); // mov oC0, c0
    dovfuzz::PutU32(seed, 0x800F0800u);
    dovfuzz::PutU32(seed, 0xA0E40000u);
    dovfuzz::PutU32(seed, 0x0000FFFFu); // the end token
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(shader_constant_table, Run, Seeds)
