#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"
#include "platform/shader_constant_table.h"
#include "platform/software_graphics.h"

// A compiled vertex or pixel shader with a compact table of its constants, sized exactly for
// them: 20 + 8 x count + name bytes, aligned to 16. Shader resources keep it in bundle memory.

struct ShaderConstantEntry
{
    uint32_t nameOffset; // from the start of the program record
    uint8_t registerIndex;
    uint8_t registerSet; // 0 bool, 1 int4, 2 float4, 3 sampler
    uint8_t registerCount;
    uint8_t zero;
};
static_assert(sizeof(ShaderConstantEntry) == 8);

struct ShaderProgramSource
{
    const void* bytecode;
    platform::ShaderConstantTable* constantTable; // null: read from the bytecode
    uint32_t kind;                                // 0 vertex, 1 pixel
    // Bytes the bytecode may occupy; 0 when the caller does not know (the program's own end
    // token bounds it then).
    uint32_t bytecodeBytes;
};

struct ShaderConstantLocation
{
    uint8_t registerIndex;
    uint8_t registerSet;
    uint8_t kind;
    uint8_t registerCount;
};
static_assert(sizeof(ShaderConstantLocation) == 4);

struct ShaderDeviceHandle
{
    int32_t kind;
    uint32_t shader;
};

constexpr uint32_t kShaderProgramAlignment = 16;

struct ShaderProgram
{
    int32_t kind; // 0 vertex, 1 pixel, -1 released
    Ptr32<platform::GraphicsShader> shader;
    uint32_t nameBytes;
    uint16_t constantCount;
    uint16_t bytecodeWords;
    uint32_t reserved;

    ShaderConstantEntry* Entries() { return reinterpret_cast<ShaderConstantEntry*>(this + 1); }
    const ShaderConstantEntry* Entries() const
    {
        return reinterpret_cast<const ShaderConstantEntry*>(this + 1);
    }

    static void GetResourceDescriptor(ko::core::MemoryRequirements* out, const ShaderProgramSource& source);
    static ShaderProgram* CreateFromBytecode(void* memory, const ShaderProgramSource& source);
    bool FindConstant(const char* name, ShaderConstantLocation* out) const;
    void Release();
    void ReleaseShader();
    void GetDeviceHandle(ShaderDeviceHandle* out) const;
};
static_assert(sizeof(ShaderProgram) == 20);
