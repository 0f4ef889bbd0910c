#include "platform/shader_constant_table.h"

#include <cstring>

#include "platform/software_graphics.h"

namespace platform
{
namespace
{
constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCommentToken = 0xFFFEu;
constexpr uint32_t kTableTag = FourCC('C', 'T', 'A', 'B');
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

// The table's bytes (after its tag) inside the program, or null.
const uint8_t* FindTable(const uint8_t* code, uint32_t bytes, uint32_t* tableBytes)
{
    const uint32_t words = bytes / 4;
    if (words < 2)
        return nullptr;
    for (uint32_t i = 1; i < words;)
    {
        const uint32_t token = Word(code + 4 * i);
        if (token == kEndToken)
            return nullptr;
        if ((token & 0xFFFFu) != kCommentToken)
        {
            ++i;
            continue;
        }
        const uint32_t length = (token >> 16) & 0x7FFFu;
        if (uint64_t(i) + 1 + length > words)
            return nullptr;
        if (length >= 1 && Word(code + 4 * (i + 1)) == kTableTag)
        {
            *tableBytes = (length - 1) * 4;
            return code + 4 * (i + 2);
        }
        i += 1 + length;
    }
    return nullptr;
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
    if (*count >= 1 && out != nullptr)
        *out = ShaderConstantInfo{c.name.c_str(), c.registerSet, c.registerIndex, c.registerCount};
    *count = 1;
    return kGraphicsOk;
}

uint32_t ShaderBytecodeSize(const void* bytecode, uint32_t maxBytes)
{
    if (bytecode == nullptr)
        return 0;
    const auto* code = static_cast<const uint8_t*>(bytecode);
    const uint32_t words = maxBytes / 4;
    for (uint32_t i = 1; i < words;)
    {
        const uint32_t token = Word(code + 4 * i);
        if (token == kEndToken)
            return (i + 1) * 4;
        if ((token & 0xFFFFu) == kCommentToken)
            i += 1 + ((token >> 16) & 0x7FFFu);
        else
            ++i;
    }
    return 0;
}

int32_t ReadShaderConstantTable(const void* bytecode, uint32_t bytes, uint32_t flags,
                                ShaderConstantTable** out)
{
    (void)flags; // offsets are read as 32-bit values either way
    auto* table = new ShaderConstantTable();
    *out = table;
    uint32_t size = 0;
    const uint8_t* t =
        bytecode != nullptr ? FindTable(static_cast<const uint8_t*>(bytecode), bytes, &size) : nullptr;
    if (t == nullptr || size < kHeaderBytes || Word(t) != kHeaderBytes)
        return kGraphicsFail;
    const uint32_t count = Word(t + 12);
    const uint32_t info = Word(t + 16);
    if (info > size || uint64_t(count) * kEntryBytes > size - info)
        return kGraphicsFail;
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
