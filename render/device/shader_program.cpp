/*
 * Builds a shader record in memory the caller provides: a 20-byte header, 8-byte constant entries,
 * then the constants' names. GetResourceDescriptor works out the size and CreateFromBytecode fills
 * the block, so both must be given the same source and pick its constants by the same rule.
 * Lookups then read the record alone, without the constant table. Releasing gives up the device
 * shader, not the block.
 */
#include "render/device/shader_program.h"

#include <cstring>

#include "render/device/device.h"
#include "render/device/device_constants.h"

namespace
{
// A generous bound for bytecode whose size the caller does not know: no shader program of the
// game comes near it.
constexpr uint32_t kUnknownBytecodeBound = 1u << 20;

uint32_t BytecodeBound(const ShaderProgramSource& source)
{
    return source.bytecodeBytes != 0 ? source.bytecodeBytes : kUnknownBytecodeBound;
}

// The source's table with a reference added, or the one embedded in the bytecode (bounded by
// the program's own size).
platform::ShaderConstantTable* ObtainTable(const ShaderProgramSource& source, uint32_t bytecodeSize)
{
    if (source.constantTable != nullptr)
    {
        // Both paths hand the caller one reference, so it can release the table without knowing
        // where it came from.
        source.constantTable->AddRef();
        return source.constantTable;
    }
    platform::ShaderConstantTable* table = nullptr;
    // The result is not checked: for a program too short to hold a table the reader reports
    // failure but still hands back an empty one, which the callers walk as having no constants.
    platform::ReadShaderConstantTable(source.bytecode, bytecodeSize,
                                      platform::kConstantTableLargeAddressAware, &table);
    return table;
}

bool Describe(platform::ShaderConstantTable* table, uint32_t index, platform::ShaderConstantInfo* info)
{
    // Goes in as room for one description and comes back as the number written; zero means the
    // constant could not be described.
    uint32_t n = 1;
    table->GetConstantDesc(table->GetConstant(0, index), info, &n);
    return n > 0;
}
} // namespace

void ShaderProgram::GetResourceDescriptor(ko::core::MemoryRequirements* out,
                                          const ShaderProgramSource& source)
{
    const uint32_t size = platform::ShaderBytecodeSize(source.bytecode, BytecodeBound(source));
    platform::ShaderConstantTable* table = ObtainTable(source, size);
    uint32_t count = 0, names = 0;
    for (uint32_t i = 0; i < table->ConstantCount(); ++i)
    {
        platform::ShaderConstantInfo info{};
        if (!Describe(table, i, &info))
            continue;
        ++count;
        names += uint32_t(std::strlen(info.name)) + 1;
    }
    table->Release();
    // Constants "colour" and "tex0" need 20 + 2 x 8 + 7 + 5 = 48 bytes, terminators included.
    SetMainRequirement(out, 20 + 8 * count + names, kShaderProgramAlignment);
}

ShaderProgram* ShaderProgram::CreateFromBytecode(void* memory, const ShaderProgramSource& source)
{
    auto* p = static_cast<ShaderProgram*>(memory);
    *p = {};
    p->kind = int32_t(source.kind);
    const uint32_t bound = BytecodeBound(source);
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsShader* shader = nullptr;
    // Without a device or bytecode, or when creation fails, the shader stays null and the record
    // is still filled in, so its constants can be looked up.
    if (device != nullptr && source.bytecode != nullptr)
    {
        const auto* tokens = static_cast<const uint32_t*>(source.bytecode);
        if (source.kind == 0)
            device->CreateVertexShader(tokens, bound, &shader);
        else
            device->CreatePixelShader(tokens, bound, &shader);
    }
    p->shader = shader;
    uint32_t size = 0;
    if (shader != nullptr)
        shader->GetFunction(nullptr, &size);
    else
        size = platform::ShaderBytecodeSize(source.bytecode, bound);
    p->bytecodeWords = uint16_t(size / 4);

    platform::ShaderConstantTable* table = ObtainTable(source, size);
    const uint32_t total = table->ConstantCount();
    uint32_t count = 0;
    // Counting comes first because the names start right behind the last entry: with two entries,
    // at 20 + 2 x 8 = 36.
    for (uint32_t i = 0; i < total; ++i)
    {
        platform::ShaderConstantInfo info{};
        count += Describe(table, i, &info) ? 1 : 0;
    }
    p->constantCount = uint16_t(count);
    auto* base = reinterpret_cast<uint8_t*>(p);
    uint32_t nameOffset = 20 + 8 * count;
    const uint32_t namesStart = nameOffset;
    ShaderConstantEntry* entry = p->Entries();
    for (uint32_t i = 0; i < total; ++i)
    {
        platform::ShaderConstantInfo info{};
        if (!Describe(table, i, &info))
            continue;
        // Register index, set and count are cut to 8 bits below: index 300 is stored as 44.
        const uint32_t length = uint32_t(std::strlen(info.name)) + 1;
        *entry++ = ShaderConstantEntry{nameOffset, uint8_t(info.registerIndex), uint8_t(info.registerSet),
                                       uint8_t(info.registerCount), 0};
        std::memcpy(base + nameOffset, info.name, length);
        nameOffset += length;
    }
    p->nameBytes = nameOffset - namesStart;
    table->Release();
    return p;
}

bool ShaderProgram::FindConstant(const char* name, ShaderConstantLocation* out) const
{
    const auto* base = reinterpret_cast<const char*>(this);
    for (uint32_t i = 0; i < constantCount; ++i)
    {
        const ShaderConstantEntry& e = Entries()[i];
        if (std::strcmp(base + e.nameOffset, name) == 0)
        {
            *out = ShaderConstantLocation{e.registerIndex, e.registerSet, uint8_t(kind), e.registerCount};
            return true;
        }
    }
    // A miss is marked by the zero count; the other fields keep what the caller had in them.
    out->registerCount = 0;
    return false;
}

void ShaderProgram::ReleaseShader()
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device != nullptr)
    {
        // Unbinds before the release, so the device is not left with a shader that may be gone.
        // Whatever shader of this kind is bound goes, even if it is another one.
        if (kind == 0)
            device->SetVertexShader(nullptr);
        else
            device->SetPixelShader(nullptr);
    }
    if (shader)
        shader->Release();
    shader = nullptr;
}

void ShaderProgram::Release()
{
    // Runs before kind is overwritten, because it reads kind to choose the vertex or pixel slot.
    ReleaseShader();
    kind = -1;
}

void ShaderProgram::GetDeviceHandle(ShaderDeviceHandle* out) const
{
    out->kind = kind;
    // A plain 32-bit address with no reference added, good while the record keeps its shader.
    out->shader = shader.Raw();
}
