/*
 * Turns bound values into 8-bit text in three styles: a diagnostic text that shows failures, a
 * bounded character buffer, and an append to existing text. In each reader, Read makes the output
 * available and starts the evaluation, and the On... handlers format the value they are given.
 * Handlers check for a missing output before writing, so an evaluation without one still settles
 * the failure status. The raster size query is the one piece of state shared by all readers.
 */
#include "resource/binding/text_binding_readers.h"

#include <cstdarg>
#include <cstring>

#include "core/text/bounded_print.h"
#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/utf8.h"
#include "resource/binding/binding_operators.h"

namespace DovBinding
{
namespace
{
RasterSizeQuery g_rasterSize = nullptr;

// "%.2f" prints the value in single precision.
double Single(double value) { return double(float(value)); }
} // namespace

void SetRasterSizeQuery(RasterSizeQuery query) { g_rasterSize = query; }

// ---- value text ---------------------------------------------------------------------------

void ValueTextBindingReader::Read(FixedString& out)
{
    out.Truncate(0);
    EvaluateInto(&out);
}
// Appends, so a handler can build its text from several calls, as OnMatrix44 does.
void ValueTextBindingReader::Print(const char* format, ...)
{
    if (Out() == nullptr)
        return;
    va_list args;
    va_start(args, format);
    Out()->AppendFormatV(format, args);
    va_end(args);
}
// Clears partial text first so that the marker stands alone. The reader is marked failed even when
// there is no output to write to.
void ValueTextBindingReader::Failure(const char* text)
{
    if (Out() != nullptr)
    {
        Out()->Truncate(0);
        Out()->Append(text);
    }
    Fail();
}
void ValueTextBindingReader::OnFloat(float value) { Print("%.2f", double(value)); }
// Narrowing first can change the rounding: 0.125000001 becomes exactly 0.125 as a float.
void ValueTextBindingReader::OnDouble(double value) { Print("%.2f", Single(value)); }
void ValueTextBindingReader::OnInt32(int32_t value) { Print("%d", value); }
void ValueTextBindingReader::OnUInt32(uint32_t value) { Print("%u", value); }
void ValueTextBindingReader::OnInt64(int64_t value) { Print("%lld", static_cast<long long>(value)); }
void ValueTextBindingReader::OnBool(uint8_t value) { Print("%s", value != 0 ? "TRUE" : "FALSE"); }
// The id prints as a signed number, so 0xFFFFFFFF comes out as -1.
void ValueTextBindingReader::OnStringId(uint32_t value) { Print("%d", int32_t(value)); }
// Microseconds print as seconds: 90500000 gives 90.50.
void ValueTextBindingReader::OnTimeMicroseconds(int64_t value) { Print("%.2f", Single(double(value) / 1000000.0)); }
void ValueTextBindingReader::OnText(const char* value)
{
    if (Out() == nullptr)
        return;
    // A null text leaves the output empty and is not a failure.
    if (value != nullptr)
        Out()->Append(value);
    if (HasModifier(Modifiers(), ModifierHash::Uppercase))
        Out()->MakeUpper();
    if (HasModifier(Modifiers(), ModifierHash::Postfix))
        Out()->Append(":POSTFIX");
}
void ValueTextBindingReader::OnWideText(const FixedWideString* value)
{
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    if (Out() != nullptr)
        Out()->AssignWide(*value);
}
// Red sits in the lowest byte and alpha in the highest: 0x80FF4020 prints as Red:32 Green:64
// Blue:255 Alpha:128.
void ValueTextBindingReader::OnColour(uint32_t value)
{
    Print("Red:%d Green:%d Blue:%d Alpha:%d", int(value & 0xFF), int((value >> 8) & 0xFF),
          int((value >> 16) & 0xFF), int(value >> 24));
}
void ValueTextBindingReader::OnTexture(const KoRaster* value)
{
    // Unlike a null wide text, a null texture is an ordinary value here: it gets its own wording
    // and does not mark the reader failed.
    if (value == nullptr)
    {
        Print("NULL Texture Pointer");
        return;
    }
    uint32_t width = 0, height = 0;
    if (g_rasterSize != nullptr)
        g_rasterSize(value, &width, &height);
    Print("Texture %ux%u", width, height);
}
// The value arrives in a four-lane vector, of which only x and y are read.
void ValueTextBindingReader::OnVector2(const KoMathVPU::Vector4* v)
{
    Print("(%.2f, %.2f)", double(v->x), double(v->y));
}
void ValueTextBindingReader::OnVector3(const KoMathVPU::Vector3* v)
{
    Print("(%.2f, %.2f, %.2f)", double(v->x), double(v->y), double(v->z));
}
void ValueTextBindingReader::OnVector4(const KoMathVPU::Vector4* v)
{
    Print("(%.2f, %.2f, %.2f, %.2f)", double(v->x), double(v->y), double(v->z), double(v->w));
}
void ValueTextBindingReader::OnMatrix44(const KoMathVPU::Matrix44* m)
{
    // The leading line break puts the first row on a line of its own. The w of each row is left
    // out, so a row of 1, 2, 3, 4 prints three numbers.
    Print("\n");
    for (const KoMathVPU::Vector4& row : m->rows)
        Print("(%.2f, %.2f, %.2f)\n", double(row.x), double(row.y), double(row.z));
}
void ValueTextBindingReader::OnDateTime(::DateTime value)
{
    Print("%d/%d/%d", int(value.GetDay()), int(value.GetMonth()), int(value.GetYear()));
}

// ---- buffer text --------------------------------------------------------------------------

void BufferTextBindingReader::Read(char* buffer, uint32_t capacity)
{
    // Buffer and capacity are members because the handlers run inside Evaluate and take no output
    // argument. They are valid only during this call.
    m_buffer = buffer;
    m_capacity = capacity;
    m_output = buffer;
    // Terminating up front leaves a valid empty string when no handler writes anything.
    if (buffer != nullptr && capacity > 0)
        buffer[0] = 0;
    Evaluate();
    // Drops the caller's buffer, so a handler called after Read finds nothing to write to.
    m_output = nullptr;
    m_buffer = nullptr;
    m_capacity = 0;
}
// Formats from the start of the buffer, so a second call would overwrite the first. The capacity
// includes the terminator: "true" in 4 bytes becomes "tru".
void BufferTextBindingReader::Print(const char* format, ...)
{
    if (m_buffer == nullptr || m_capacity == 0)
        return;
    va_list args;
    va_start(args, format);
    FormatToBufferV(m_buffer, m_capacity, format, args);
    va_end(args);
}
// Shared by the null, index and type failures. The caller sees an empty string in each case and
// needs the failure status to tell it from an empty value.
void BufferTextBindingReader::Failure()
{
    if (m_buffer != nullptr && m_capacity > 0)
        m_buffer[0] = 0;
    Fail();
}
void BufferTextBindingReader::OnFloat(float value) { Print("%.2f", double(value)); }
void BufferTextBindingReader::OnDouble(double value) { Print("%.2f", Single(value)); }
void BufferTextBindingReader::OnInt32(int32_t value) { Print("%d", value); }
void BufferTextBindingReader::OnUInt32(uint32_t value) { Print("%u", value); }
void BufferTextBindingReader::OnInt64(int64_t value) { Print("%lld", static_cast<long long>(value)); }
void BufferTextBindingReader::OnBool(uint8_t value) { Print("%s", value != 0 ? "true" : "false"); }
void BufferTextBindingReader::OnStringId(uint32_t value) { Print("%d", int32_t(value)); }
void BufferTextBindingReader::OnTimeMicroseconds(int64_t value) { Print("%.2f", Single(double(value) / 1000000.0)); }
void BufferTextBindingReader::OnText(const char* value)
{
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    // Going through "%s" keeps percent signs in the value from being read as format directives.
    Print("%s", value);
}
void BufferTextBindingReader::OnUtf8Text(const char* value)
{
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    // Must come before the length is computed, since a capacity of 0 minus 1 would wrap to a huge
    // unsigned limit.
    if (m_buffer == nullptr || m_capacity == 0)
        return;
    // Cut at the capacity, then step back over a character the cut split.
    size_t length = strnlen(value, m_capacity - 1);
    // A non-zero byte here means the text was cut. For "caf\xc3\xa9" with capacity 5 the length is
    // 4 and value[4] is the continuation byte 0xA9, so start moves back to 3 and "caf" remains.
    if (value[length] != 0)
    {
        size_t start = length;
        while (start > 0 && (uint8_t(value[start]) & 0xC0) == 0x80)
            --start;
        length = start;
    }
    std::memcpy(m_buffer, value, length);
    m_buffer[length] = 0;
}
void BufferTextBindingReader::OnWideText(const FixedWideString* value)
{
    if (value == nullptr)
    {
        OnNull();
        return;
    }
    // A string object without text is treated as empty, not as a failure; only a null object
    // fails.
    if (m_buffer != nullptr && m_capacity > 0)
        Utf16ToUtf8(value->GetText() != nullptr ? value->GetText() : u"", m_buffer, m_capacity);
}

// ---- argument text ------------------------------------------------------------------------

void ArgumentTextBindingReader::Read(FixedString& out)
{
    // There is no truncation here, so the value lands after whatever out already holds.
    EvaluateInto(&out);
}
void ArgumentTextBindingReader::Failure()
{
    if (Out() != nullptr)
        Out()->Truncate(0);
    Fail();
}
void ArgumentTextBindingReader::OnFloat(float value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%.2f", double(value));
}
void ArgumentTextBindingReader::OnDouble(double value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%.2f", Single(value));
}
void ArgumentTextBindingReader::OnInt32(int32_t value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%d", value);
}
void ArgumentTextBindingReader::OnInt64(int64_t value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%lld", static_cast<long long>(value));
}
void ArgumentTextBindingReader::OnBool(uint8_t value)
{
    if (Out() != nullptr)
        Out()->Append(value != 0 ? "true" : "false");
}
void ArgumentTextBindingReader::OnStringId(uint32_t value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%d", int32_t(value));
}
void ArgumentTextBindingReader::OnTimeMicroseconds(int64_t value)
{
    if (Out() != nullptr)
        Out()->AppendFormat("%.2f", Single(double(value) / 1000000.0));
}
// A null text adds nothing and keeps the earlier output, without counting as a failure.
void ArgumentTextBindingReader::OnText(const char* value)
{
    if (Out() != nullptr && value != nullptr)
        Out()->Append(value);
}
} // namespace DovBinding
