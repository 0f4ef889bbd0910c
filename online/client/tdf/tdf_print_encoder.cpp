#include "online/client/tdf/tdf_print_encoder.h"

#include "online/client/tdf/heat2_format.h"
#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_enum_map.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/time_value.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Fenra
{
namespace
{
// Room of each piece of text (the formatted print's terminator included).
constexpr uint32_t kOpeningRoom = 6;
constexpr uint32_t kClosingRoom = 3;
constexpr uint32_t kUnionLineRoom = 20;
constexpr uint32_t kHexLineRoom = 68;
constexpr uint32_t kHexBytesPerLine = 16;
constexpr uint32_t kObjectTextRoom = 256;
} // namespace

void TdfPrintEncoder::setBuffer(RawBuffer* buffer)
{
    m_buffer = buffer;
    m_failed = false;
    m_memberInfo = nullptr;
}

void TdfPrintEncoder::handOver()
{
    if (m_sink == nullptr || m_buffer->datasize() == 0)
        return;
    m_sink(reinterpret_cast<const char*>(m_buffer->data()), m_buffer->datasize(), m_sinkContext);
    m_buffer->reset();
}

bool TdfPrintEncoder::write(const char* text, uint32_t length, uint32_t room)
{
    if (m_failed)
        return false;
    uint8_t* at = m_buffer != nullptr ? m_buffer->acquire(room) : nullptr;
    if (at == nullptr)
    {
        m_failed = true;
        return false;
    }
    if (length > 0)
        std::memcpy(at, text, length);
    m_buffer->put(length);
    handOver();
    return true;
}

bool TdfPrintEncoder::write(const char* text)
{
    const uint32_t length = uint32_t(std::strlen(text));
    return write(text, length, length + 1);
}

bool TdfPrintEncoder::indent()
{
    static const char kSpaces[] = "                                                                ";
    const int32_t steps = m_depth + m_extraIndent;
    const uint32_t count = steps > 0 ? uint32_t(steps) * 2 : 0;
    if (m_failed)
        return false;
    uint8_t* at = m_buffer != nullptr ? m_buffer->acquire(count + 1) : nullptr;
    if (at == nullptr)
    {
        m_failed = true;
        return false;
    }
    for (uint32_t written = 0; written < count;)
    {
        const uint32_t piece = count - written < 64 ? count - written : 64;
        std::memcpy(at + written, kSpaces, piece);
        written += piece;
    }
    m_buffer->put(count);
    handOver();
    return true;
}

bool TdfPrintEncoder::memberName(uint32_t tag)
{
    const TdfMemberInfo::Entry* entry = findMemberInfoByTag(m_memberInfo, tag);
    if (entry != nullptr && entry->name != nullptr)
        return write(entry->name);
    char text[5];
    heat2TagToText(tag, text, sizeof(text));
    return write(text);
}

void TdfPrintEncoder::prefix(uint32_t tag)
{
    switch (m_frame.kind)
    {
    case kListFrame:
    {
        char text[32];
        std::snprintf(text, sizeof(text), "[%" PRIu32 "] = ", m_frame.index);
        indent() && write(text);
        break;
    }
    case kMapFrame:
        if (!m_frame.toggle)
            indent() && write("(");
        break;
    default:
        indent() && memberName(tag) && write(" = ");
        break;
    }
}

void TdfPrintEncoder::suffix()
{
    switch (m_frame.kind)
    {
    case kListFrame:
        write("\n");
        ++m_frame.index;
        break;
    case kMapFrame:
        write(m_frame.toggle ? ")\n" : ", ");
        m_frame.toggle = !m_frame.toggle;
        break;
    default:
        write("\n");
        break;
    }
}

void TdfPrintEncoder::scalar(uint32_t tag, uint32_t room, const char* format, ...)
{
    if (m_failed)
        return;
    prefix(tag);
    uint8_t* at =
        !m_failed && m_buffer != nullptr && room < UINT32_MAX ? m_buffer->acquire(room + 1) : nullptr;
    if (at == nullptr)
    {
        m_failed = true;
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(reinterpret_cast<char*>(at), size_t(room) + 1, format, arguments);
    va_end(arguments);
    // A value longer than its room shows as empty text.
    m_buffer->put(length >= 0 && uint32_t(length) <= room ? uint32_t(length) : 0);
    handOver();
    suffix();
}

void TdfPrintEncoder::hexLine(const uint8_t* bytes, uint32_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    char line[kHexLineRoom];
    std::memset(line, ' ', kHexBytesPerLine * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        line[i * 3] = kDigits[bytes[i] >> 4];
        line[i * 3 + 1] = kDigits[bytes[i] & 15];
        line[kHexBytesPerLine * 3 + i] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
    }
    line[kHexBytesPerLine * 4] = '\n';
    write(line, kHexBytesPerLine * 4 + 1, kHexLineRoom);
}

bool TdfPrintEncoder::visit(Tdf& value, const Tdf&)
{
    const char* name = value.getClassName();
    m_className = name;
    if (name != nullptr && indent())
    {
        const uint32_t length = uint32_t(std::strlen(name));
        if (uint8_t* at = m_failed ? nullptr : m_buffer->acquire(length + 6))
        {
            std::memcpy(at, name, length);
            std::memcpy(at + length, " = {\n", 5);
            m_buffer->put(length + 5);
            handOver();
        }
        else
        {
            m_failed = true;
        }
        ++m_depth;
        const TdfMemberInfo* info = m_memberInfo;
        m_memberInfo = value.getMemberInfo();
        if (!m_failed)
            value.visit(*this, value, value);
        m_memberInfo = info;
        --m_depth;
        indent() && write("}\n", 2, kClosingRoom);
    }
    if (!m_failed)
        return true;
    ++m_errorCount;
    return false;
}

bool TdfPrintEncoder::visit(TdfUnion& value, const TdfUnion& reference)
{
    return visit(static_cast<Tdf&>(value), static_cast<const Tdf&>(reference));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, TimeValue& value, const TimeValue&, const TimeValue&)
{
    const int64_t count = value.getMicroSeconds();
    scalar(tag, 42, "%" PRId64 " (0x%016" PRIX64 ")", count, uint64_t(count));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId& value, const FenraObjectId&)
{
    char text[kObjectTextRoom];
    value.toString(text, sizeof(text));
    scalar(tag, kObjectTextRoom, "%s", text);
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType& value, const FenraObjectType&)
{
    char text[kObjectTextRoom];
    value.toString(text, sizeof(text));
    scalar(tag, kObjectTextRoom, "%s", text);
}

void TdfPrintEncoder::visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf&)
{
    if (Tdf* object = value.get())
        visit(root, parent, tag, *object, *object);
}

void TdfPrintEncoder::visit(Tdf& root, Tdf&, uint32_t tag, TdfUnion& value, const TdfUnion&)
{
    if (m_failed || !indent() || !memberName(tag))
        return;
    char text[kUnionLineRoom + 8];
    const int length =
        std::snprintf(text, sizeof(text), " (union : %" PRIu32 ") = {\n", value.getActiveMemberIndex());
    if (!write(text, uint32_t(length), kUnionLineRoom))
        return;
    ++m_extraIndent;
    const Frame frame = m_frame;
    m_frame = Frame{kUnionFrame, false, 0};
    value.visit(*this, root, value);
    m_frame = frame;
    --m_extraIndent;
    indent() && write("}\n", 2, kClosingRoom);
}

void TdfPrintEncoder::visit(Tdf& root, Tdf&, uint32_t tag, Tdf& value, const Tdf&)
{
    if (m_failed)
        return;
    const bool inContainer = m_frame.kind == kListFrame || m_frame.kind == kMapFrame;
    if (inContainer)
    {
        prefix(tag);
        write("{\n", 2, kOpeningRoom);
    }
    else
    {
        indent() && memberName(tag) && write(" = {\n", 5, kOpeningRoom);
    }
    ++m_extraIndent;
    const Frame frame = m_frame;
    const TdfMemberInfo* info = m_memberInfo;
    m_frame = Frame{};
    m_memberInfo = value.getMemberInfo();
    if (!m_failed)
        value.visit(*this, root, value);
    m_frame = frame;
    m_memberInfo = info;
    --m_extraIndent;
    if (!indent() || !write("}", 1, kClosingRoom))
        return;
    if (inContainer)
        suffix();
    else
        write("\n");
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, const TdfEnumMap& enumMap,
                            int32_t)
{
    const char* name = nullptr;
    enumMap.findByValue(value, &name);
    scalar(tag, uint32_t(std::strlen(name)) + 32, "%s (%" PRId32 ") (0x%08" PRIX32 ")", name, value,
           uint32_t(value));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&)
{
    if (m_failed)
        return;
    const bool inStruct = m_frame.kind == kStructFrame;
    if (inStruct)
        indent() && memberName(tag) && write(" = {\n", 5, kOpeningRoom);
    ++m_extraIndent;
    const uint32_t size = value.getSize();
    for (uint32_t at = 0; at < size && !m_failed; at += kHexBytesPerLine)
    {
        if (indent())
            hexLine(value.getData() + at, size - at < kHexBytesPerLine ? size - at : kHexBytesPerLine);
    }
    --m_extraIndent;
    if (inStruct)
        indent() && write("}\n", 2, kClosingRoom);
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfString& value, const TdfString&, const char*,
                            uint32_t)
{
    scalar(tag, value.length() + 2, "\"%s\"", value.c_str());
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&)
{
    scalar(tag, 24, "%" PRIu32 " (0x%08" PRIX32 ")", value.getBits(), value.getBits());
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, float& value, float, float)
{
    // The room is the whole text, however long.
    const int length = std::snprintf(nullptr, 0, "%.8f", double(value));
    scalar(tag, length > 0 ? uint32_t(length) : 0, "%.8f", double(value));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t)
{
    scalar(tag, 42, "%" PRIu64 " (0x%016" PRIX64 ")", value, value);
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t)
{
    scalar(tag, 42, "%" PRId64 " (0x%016" PRIX64 ")", value, uint64_t(value));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t)
{
    scalar(tag, 24, "%" PRIu32 " (0x%08" PRIX32 ")", value, value);
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t)
{
    scalar(tag, 25, "%" PRId32 " (0x%08" PRIX32 ")", value, uint32_t(value));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t)
{
    scalar(tag, 15, "%u (0x%04X)", unsigned(value), unsigned(value));
}

// The hexadecimal shows the value's own bits: -32768 is 0x8000, -128 is 0x80.
void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t)
{
    scalar(tag, 16, "%d (0x%04X)", int(value), unsigned(uint16_t(value)));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t)
{
    scalar(tag, 11, "%u (0x%02X)", unsigned(value), unsigned(value));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t)
{
    scalar(tag, 12, "%d (0x%02X)", int(value), unsigned(uint8_t(value)));
}

void TdfPrintEncoder::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool)
{
    scalar(tag, 16, "%s", value ? "true" : "false");
}

void TdfPrintEncoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&)
{
    if (m_failed || !indent() || !memberName(tag) || !write(" = [\n", 5, kOpeningRoom))
        return;
    ++m_extraIndent;
    const Frame frame = m_frame;
    m_frame = Frame{kMapFrame, false, 0};
    value.visitMembers(*this, root, parent, tag, value);
    m_frame = frame;
    --m_extraIndent;
    indent() && write("]\n", 2, kClosingRoom);
}

void TdfPrintEncoder::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&)
{
    if (m_failed || !indent() || !memberName(tag) || !write(" = [\n", 5, kOpeningRoom))
        return;
    ++m_extraIndent;
    const Frame frame = m_frame;
    m_frame = Frame{kListFrame, false, 0};
    value.visitMembers(*this, root, parent, tag, value);
    m_frame = frame;
    --m_extraIndent;
    indent() && write("]\n", 2, kClosingRoom);
}
} // namespace Fenra
