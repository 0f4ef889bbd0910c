#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The uniform-constant table a compiled shader carries in its own bytecode (a comment block
// tagged "CTAB"), read the way the renderer asks for it: a count, a handle per constant and the
// constant's description. The bytecode comes from bundles, so every offset and count is checked
// against the bytes given; a table that does not fit gives no constants at all.
namespace platform
{
constexpr uint32_t kConstantTableLargeAddressAware = 0x20000;

struct ShaderConstantInfo
{
    const char* name;
    uint32_t registerSet; // 0 bool, 1 int4, 2 float4, 3 sampler
    uint32_t registerIndex;
    uint32_t registerCount;
};

class ShaderConstantTable
{
public:
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release();
    uint32_t ConstantCount() const { return uint32_t(m_constants.size()); }
    // Handle of top-level constant `index` (parent 0), or 0 when there is none.
    uintptr_t GetConstant(uintptr_t parent, uint32_t index) const;
    // Fills at most *count descriptions of the constant and sets *count to how many it has
    // (0 for an unknown handle).
    int32_t GetConstantDesc(uintptr_t handle, ShaderConstantInfo* out, uint32_t* count) const;

private:
    struct Constant
    {
        std::string name;
        uint32_t registerSet, registerIndex, registerCount;
    };
    uint32_t m_refs = 1;
    std::vector<Constant> m_constants;
    friend int32_t ReadShaderConstantTable(const void*, uint32_t, uint32_t, ShaderConstantTable**);
};

// Bytes of the program up to and including its end token, or 0 when no end token lies within
// maxBytes (comment blocks are skipped by their stated length, which must fit too).
uint32_t ShaderBytecodeSize(const void* bytecode, uint32_t maxBytes);

// Always hands out a table: the embedded one, or an empty one (with kGraphicsFail) when the
// bytecode has no table or a table that does not fit.
int32_t ReadShaderConstantTable(const void* bytecode, uint32_t bytes, uint32_t flags,
                                ShaderConstantTable** out);
} // namespace platform
