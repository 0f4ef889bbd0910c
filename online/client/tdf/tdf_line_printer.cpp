#include "online/client/tdf/tdf_line_printer.h"

#include "online/client/tdf/heat2_format.h"
#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_string.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_wire_type.h"
#include "online/client/tdf/time_value.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace Fenra
{
namespace
{
constexpr const char* kContainerNames[] = {".struct=\n", ".vector=\n", ".map=\n", ".union=\n"};
} // namespace

TdfLinePrinter::TdfLinePrinter(char* text, uint32_t size) : m_text(text), m_size(size)
{
    if (m_text != nullptr && m_size > 0)
        m_text[0] = 0;
}

void TdfLinePrinter::append(const char* text)
{
    appendFormat("%s", text);
}

void TdfLinePrinter::appendFormat(const char* format, ...)
{
    if (m_text == nullptr || m_position + 1 >= m_size)
    {
        m_truncated = true;
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(m_text + m_position, m_size - m_position, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    if (uint32_t(length) >= m_size - m_position)
    {
        m_truncated = true;
        m_position = m_size - 1;
        return;
    }
    m_position += uint32_t(length);
}

void TdfLinePrinter::beginLine(uint32_t tag)
{
    const Frame* frame = top();
    if (frame == nullptr || frame->kind != kMap || !frame->valueNext)
        for (uint32_t i = 0; i < m_level; ++i)
            append("  ");
    // Every field of the tag as its character; an empty field shows as a space.
    appendFormat("%c%c%c%c", char((tag >> 26 & 63) + 32), char((tag >> 20 & 63) + 32),
                 char((tag >> 14 & 63) + 32), char((tag >> 8 & 63) + 32));
}

void TdfLinePrinter::endLine(const char* afterValue)
{
    Frame* frame = top();
    if (frame != nullptr && frame->kind == kMap)
    {
        frame->valueNext = !frame->valueNext;
        append(frame->valueNext ? " = " : afterValue);
        return;
    }
    append(afterValue);
}

void TdfLinePrinter::printValue(uint32_t tag, const char* typeName, const char* valueText)
{
    beginLine(tag);
    appendFormat(".%s=%s", typeName, valueText);
    endLine("\n");
}

void TdfLinePrinter::open(uint32_t tag, Container kind)
{
    beginLine(tag);
    append(kContainerNames[kind]);
    for (uint32_t i = 0; i < m_level; ++i)
        append("  ");
    append("{\n");
    if (m_level < kMaxFrames)
        m_frames[m_level++] = Frame{kind, false};
}

void TdfLinePrinter::close()
{
    if (m_level > 0)
        --m_level;
    for (uint32_t i = 0; i < m_level; ++i)
        append("  ");
    append("}");
    Frame* frame = top();
    if (frame != nullptr && frame->kind == kMap && !frame->valueNext)
    {
        frame->valueNext = true;
        append(" ");
        return;
    }
    if (frame != nullptr && frame->kind == kMap)
        frame->valueNext = false;
    append("\n");
}

void TdfLinePrinter::printInteger(uint32_t tag, int64_t value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%" PRId64 " (0x%" PRIx64 ")", value, uint64_t(value));
    printValue(tag, "int", text);
}

bool TdfLinePrinter::visit(Tdf& value, const Tdf& reference)
{
    TdfDescendingVisitor::visit(value, reference);
    return !m_truncated;
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, TimeValue& value, const TimeValue&, const TimeValue&)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%" PRId64 " (0x%" PRIx64 ")", value.getMicroSeconds(),
                  uint64_t(value.getMicroSeconds()));
    printValue(tag, "TimeValue", text);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId& value, const FenraObjectId&)
{
    char text[64];
    value.toString(text, sizeof(text));
    printValue(tag, "FenraObjectId", text);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType& value, const FenraObjectType&)
{
    char text[32];
    value.toString(text, sizeof(text));
    printValue(tag, "FenraObjectType", text);
}

void TdfLinePrinter::visit(Tdf& root, Tdf&, uint32_t tag, TdfUnion& value, const TdfUnion&)
{
    open(tag, kUnion);
    value.visit(*this, root, value);
    close();
}

void TdfLinePrinter::visit(Tdf& root, Tdf&, uint32_t tag, Tdf& value, const Tdf&)
{
    open(tag, kStruct);
    value.visit(*this, root, value);
    close();
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, const TdfEnumMap&, int32_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&)
{
    beginLine(tag);
    append(".blob=");
    for (uint32_t i = 0; i < value.getSize(); ++i)
        appendFormat("%02x", value.getData()[i]);
    endLine("\n");
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, TdfString& value, const TdfString&, const char*,
                           uint32_t)
{
    beginLine(tag);
    appendFormat(".string=\"%s\"", value.c_str());
    endLine("\n");
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&)
{
    printInteger(tag, value.getBits());
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, float& value, float, float)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    printValue(tag, "float", text);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t)
{
    printInteger(tag, int64_t(value));
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t)
{
    printInteger(tag, value);
}

void TdfLinePrinter::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool)
{
    printInteger(tag, value ? 1 : 0);
}

void TdfLinePrinter::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&)
{
    open(tag, kMap);
    value.visitMembers(*this, root, parent, tag, value);
    close();
}

void TdfLinePrinter::visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&)
{
    open(tag, kVector);
    value.visitMembers(*this, root, parent, tag, value);
    close();
}

// The payload walker: a small recursive reader of the wire form with the decoder's limits.
namespace
{
constexpr uint32_t kWalkMaxDepth = 64;

class PayloadWalker
{
public:
    PayloadWalker(const uint8_t* data, uint32_t size, TdfLinePrinter& printer)
        : m_at(data), m_end(data + size), m_printer(printer)
    {
    }

    // Members with headers up to a 0 (consumed when closed is set) or the end.
    bool members(uint32_t depth, bool closed)
    {
        while (m_at < m_end)
        {
            if (*m_at == 0)
            {
                ++m_at;
                return closed;
            }
            if (!member(depth))
                return false;
        }
        return !closed;
    }

private:
    uint32_t left() const { return uint32_t(m_end - m_at); }
    bool varInt(int64_t& value) { return heat2ReadVarInt(m_at, m_end, value); }

    bool member(uint32_t depth)
    {
        if (left() < kHeat2HeaderBytes)
            return false;
        const uint32_t tag = heat2HeaderTag(m_at);
        const uint8_t type = m_at[3];
        m_at += kHeat2HeaderBytes;
        return value(tag, type, depth, true);
    }

    bool count(int64_t& n) { return varInt(n) && n >= 0 && n <= int64_t(left()); }

    bool value(uint32_t tag, uint8_t type, uint32_t depth, bool headers)
    {
        if (depth >= kWalkMaxDepth)
            return false;
        char text[96];
        int64_t a = 0, b = 0, c = 0;
        switch (type)
        {
        case kTdfWireInteger:
            if (!varInt(a))
                return false;
            std::snprintf(text, sizeof(text), "%" PRId64 " (0x%" PRIx64 ")", a, uint64_t(a));
            m_printer.printValue(tag, "int", text);
            return true;
        case kTdfWireString:
        case kTdfWireBlob:
            return bytes(tag, type == kTdfWireString);
        case kTdfWireStruct:
            m_printer.open(tag, TdfLinePrinter::kStruct);
            if (!members(depth + 1, true))
                return false;
            m_printer.close();
            return true;
        case kTdfWireList:
        case kTdfWireMap:
            return collection(tag, type, depth);
        case kTdfWireUnion:
            if (left() < 1 || !headers)
                return false;
            m_printer.open(tag, TdfLinePrinter::kUnion);
            if (*m_at++ != kHeat2UnionUnset && !member(depth + 1))
                return false;
            m_printer.close();
            return true;
        case kTdfWireVariable:
            if (left() < 1)
                return false;
            if (*m_at++ == 0)
                return true;
            // The id, the object (with its header where headers are written) and the closing 0.
            if (!varInt(a))
                return false;
            if (headers ? !member(depth + 1) : !value(tag, kTdfWireStruct, depth + 1, false))
                return false;
            return left() >= 1 && *m_at++ == 0;
        case kTdfWireObjectType:
            if (!varInt(a) || !varInt(b))
                return false;
            FenraObjectType{uint16_t(a), uint16_t(b)}.toString(text, sizeof(text));
            m_printer.printValue(tag, "FenraObjectType", text);
            return true;
        case kTdfWireObjectId:
            if (!varInt(a) || !varInt(b) || !varInt(c))
                return false;
            FenraObjectId{c, {uint16_t(a), uint16_t(b)}}.toString(text, sizeof(text));
            m_printer.printValue(tag, "FenraObjectId", text);
            return true;
        case kTdfWireFloat:
        {
            if (left() < 4)
                return false;
            const uint32_t bits =
                uint32_t(m_at[0]) << 24 | uint32_t(m_at[1]) << 16 | uint32_t(m_at[2]) << 8 | m_at[3];
            m_at += 4;
            float f = 0;
            std::memcpy(&f, &bits, sizeof(f));
            std::snprintf(text, sizeof(text), "%f", double(f));
            m_printer.printValue(tag, "float", text);
            return true;
        }
        default:
            return false;
        }
    }

    bool bytes(uint32_t tag, bool isString)
    {
        int64_t n = 0;
        if (!count(n))
            return false;
        const uint8_t* start = m_at;
        m_at += n;
        if (isString)
        {
            // A text must end with its terminator within its count.
            if (n == 0 || start[n - 1] != 0)
                return false;
            std::string value = "\"";
            value.append(reinterpret_cast<const char*>(start));
            value += '"';
            m_printer.printValue(tag, "string", value.c_str());
            return true;
        }
        std::string hex;
        for (int64_t i = 0; i < n; ++i)
        {
            char pair[3];
            std::snprintf(pair, sizeof(pair), "%02x", start[i]);
            hex += pair;
        }
        m_printer.printValue(tag, "blob", hex.c_str());
        return true;
    }

    bool collection(uint32_t tag, uint8_t type, uint32_t depth)
    {
        const uint32_t typeBytes = type == kTdfWireList ? 1 : 2;
        if (left() < typeBytes)
            return false;
        const uint8_t first = m_at[0];
        const uint8_t second = m_at[typeBytes - 1];
        m_at += typeBytes;
        int64_t n = 0;
        if (!count(n))
            return false;
        m_printer.open(tag, type == kTdfWireList ? TdfLinePrinter::kVector : TdfLinePrinter::kMap);
        for (int64_t i = 0; i < n; ++i)
        {
            if (!value(tag, first, depth + 1, false))
                return false;
            if (type == kTdfWireMap && !value(tag, second, depth + 1, false))
                return false;
        }
        m_printer.close();
        return true;
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
    TdfLinePrinter& m_printer;
};
} // namespace

bool heat2PrintPayload(const uint8_t* data, uint32_t size, TdfLinePrinter& printer)
{
    if (data == nullptr)
        return size == 0;
    PayloadWalker walker(data, size, printer);
    return walker.members(0, false);
}
} // namespace Fenra
