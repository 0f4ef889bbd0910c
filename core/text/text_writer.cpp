/*
 * Converts numbers and 16-bit text to 8-bit text in a stack buffer and passes it to the virtual
 * Write, which the buffered writer implements as a bounded append. The mode persists between calls
 * and picks the number format.
 */
#include "core/text/text_writer.h"

#include <cstdio>
#include <cstring>

char* TextWriter::Reset()
{
    mode = ModeDecimal;
    return nullptr;
}

void TextWriter::Print(const char* format, uint32_t argument)
{
    char buffer[kPrintCharacters];
    std::snprintf(buffer, sizeof(buffer), format, argument);
    Write(buffer);
}

void TextWriter::WriteWide(const char16_t* text)
{
    char buffer[kPrintCharacters];
    uint32_t n = 0;
    // Stops one short to leave room for the terminator.
    for (; n < kPrintCharacters - 1 && text[n] != 0; ++n)
        buffer[n] = text[n] < 128 ? char(text[n]) : '?';
    buffer[n] = 0;
    Write(buffer);
}

// Call once per number, since it uses up the one-shot mode. ModeHex stays set; values such as 3
// fall back to decimal.
const char* TextWriter::NumberFormat(const char* decimal)
{
    if (mode == ModeHex)
        return "0x%X";
    if (mode == ModeHexOnce)
    {
        mode = ModeDecimal;
        return "0x%X";
    }
    mode = ModeDecimal;
    return decimal;
}

void TextWriter::WriteSigned(int32_t value)
{
    // The cast keeps the bits, so "%d" still shows -5, while hex shows 0xFFFFFFFB.
    Print(NumberFormat("%d"), uint32_t(value));
}

void TextWriter::WriteUnsigned(uint32_t value)
{
    Print(NumberFormat("%u"), value);
}

BufferTextWriter::BufferTextWriter(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity)
{
    if (m_buffer != nullptr && m_capacity != 0)
        m_buffer[0] = 0;
}

char* BufferTextWriter::Reset()
{
    mode = ModeDecimal;
    if (m_buffer != nullptr && m_capacity != 0)
        m_buffer[0] = 0;
    return m_buffer;
}

void BufferTextWriter::Write(const char* text)
{
    if (m_buffer == nullptr || m_capacity == 0)
        return;
    // The end is found anew on each call. With capacity 8 and "abc42" inside, room is 2.
    const size_t used = strnlen(m_buffer, m_capacity - 1);
    const size_t room = m_capacity - 1 - used;
    const size_t n = strnlen(text, room);
    std::memcpy(m_buffer + used, text, n);
    m_buffer[used + n] = 0;
}

BufferTextWriter& GetGlobalTextWriter()
{
    static char buffer[TextWriter::kPrintCharacters];
    static BufferTextWriter writer(buffer, sizeof(buffer));
    return writer;
}

bool TextContainsChar(const char* text, char c)
{
    // Looking for the character 0 gives false, as the terminator ends the loop first.
    for (; *text != 0; ++text)
        if (*text == c)
            return true;
    return false;
}
