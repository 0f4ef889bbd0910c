/*
 * Parses the tagged comment block in shader bytecode into a reference-counted list of constants
 * that callers browse by handle. ReadShaderConstantTable fills the list once, and the lookup
 * methods only read it afterwards. The table starts with one reference, so the caller must Release
 * it even after a failed read.
 */
#include "platform/shader_constant_table.h"

#include <cstring>

#include "platform/shader_tokens.h"
#include "platform/software_graphics.h"

namespace platform
{
namespace
{
constexpr uint32_t kHeaderBytes = 28;
constexpr uint32_t kEntryBytes = 20;

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Half(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
} // namespace

uint32_t ShaderConstantTable::Release()
{
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

uintptr_t ShaderConstantTable::GetConstant(uintptr_t parent, uint32_t index) const
{
    // Handles are index plus one, keeping 0 free for "none": index 2 gives handle 3, which
    // GetConstantDesc turns back into element 2.
    return parent == 0 && index < m_constants.size() ? uintptr_t(index) + 1 : 0;
}

int32_t ShaderConstantTable::GetConstantDesc(uintptr_t handle, ShaderConstantInfo* out, uint32_t* count) const
{
    if (handle == 0 || handle > m_constants.size())
    {
        *count = 0;
        return kGraphicsInvalidCall;
    }
    const Constant& c = m_constants[handle - 1];
    // The name pointer borrows the table's string, so it must not outlive the table.
    if (*count >= 1 && out != nullptr)
        *out = ShaderConstantInfo{c.name.c_str(), c.registerSet, c.registerIndex, c.registerCount};
    *count = 1;
    return kGraphicsOk;
}

uint32_t ShaderBytecodeSize(const void* bytecode, uint32_t maxBytes)
{
    return shader::ShaderTokenWords(bytecode, maxBytes) * 4;
}

int32_t ReadShaderConstantTable(const void* bytecode, uint32_t bytes, uint32_t flags,
                                ShaderConstantTable** out)
{
    (void)flags; // offsets are read as 32-bit values either way
    auto* table = new ShaderConstantTable();
    *out = table;
    uint32_t size = 0;
    const uint8_t* t =
        shader::FindCommentBlock(bytecode, bytes, shader::kConstantTableTag, &size);
    if (t == nullptr || size < kHeaderBytes || Word(t) != kHeaderBytes)
        return kGraphicsFail;
    const uint32_t count = Word(t + 12);
    const uint32_t info = Word(t + 16);
    // Testing info first keeps size - info from wrapping, and the 64-bit product cannot overflow.
    // With size 100 and info 28, 72 bytes remain: three entries (60) fit, four (80) do not.
    if (info > size || uint64_t(count) * kEntryBytes > size - info)
        return kGraphicsFail;
    // Collected aside so that a bad name offset halfway through leaves the table empty.
    std::vector<ShaderConstantTable::Constant> constants;
    constants.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* e = t + info + i * kEntryBytes;
        const uint32_t nameOffset = Word(e);
        if (nameOffset >= size)
            return kGraphicsFail;
        const void* end = std::memchr(t + nameOffset, 0, size - nameOffset);
        if (end == nullptr)
            return kGraphicsFail;
        constants.push_back({std::string(reinterpret_cast<const char*>(t + nameOffset)), Half(e + 4),
                             Half(e + 6), Half(e + 8)});
    }
    table->m_constants = std::move(constants);
    return kGraphicsOk;
}
} // namespace platform
