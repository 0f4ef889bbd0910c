#include "core/text/text_readers.h"

#include <cstring>

namespace
{
bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == 0;
}

bool InSet(char c, const char* set, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (set[i] == c)
            return true;
    return false;
}

constexpr uint32_t kTokenBuffer = 256;
} // namespace

char* BoundedAppend(char* destination, const char* source, uint32_t limit, uint32_t capacity)
{
    if (destination == nullptr)
        return nullptr;
    if (source == nullptr)
        source = "<null>";
    uint32_t length = uint32_t(std::strlen(destination));
    if (capacity == 0)
        return destination + length;
    uint32_t copied = 0;
    while (length + 1 < capacity && copied < limit && source[copied])
        destination[length++] = source[copied++];
    if (length < capacity)
        destination[length] = 0;
    return destination + length;
}

void CopyString(const char* source, char* destination)
{
    std::strcpy(destination, source);
}

StringBuilder::StringBuilder(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity)
{
    if (m_buffer != nullptr && m_capacity != 0)
        m_buffer[0] = 0;
}

void StringBuilder::Append(const char* text)
{
    BoundedAppend(m_buffer, text, m_capacity, m_capacity);
}

void StringBuilder::AppendN(const char* text, uint32_t count)
{
    BoundedAppend(m_buffer, text, count, m_capacity);
}

TextLineReader::TextLineReader(const char* text, uint32_t size) : m_start(text), m_cursor(text), m_size(size)
{
}

const char* TextLineReader::NextLine()
{
    const char* const end = m_start + m_size;
    for (;;)
    {
        const char* line = m_cursor;
        const char* p = line;
        while (p < end && !IsLineEnd(*p))
            ++p;
        // The line end is consumed, but never the text's own end, so repeated calls at the end
        // keep returning the terminator instead of walking past it.
        m_cursor = (p < end && *p != 0) ? p + 1 : p;
        const bool empty = p == line;
        const bool comment = p - line >= 2 && line[0] == '/' && line[1] == '/';
        if (p >= end || *p == 0)
        {
            if (empty || comment)
                return p;
            return line;
        }
        if (!empty && !comment)
            return line;
    }
}

const char* TextLineReader::SplitToken(const char* text, const char** next, const char* delimiters)
{
    while (*text && std::strchr(delimiters, *text))
        ++text;
    const char* end = text;
    while (*end && !std::strchr(delimiters, *end))
        ++end;
    while (*end && std::strchr(delimiters, *end))
        ++end;
    if (next)
        *next = end;
    return text;
}

void TokenReader::Init(uint8_t dropWhitespace)
{
    m_text = nullptr;
    m_separators = nullptr;
    m_separatorCount = 0;
    m_dropped = nullptr;
    m_droppedCount = 0;
    m_cursor = nullptr;
    m_dropWhitespace = dropWhitespace;
}

void TokenReader::SetText(const char* text)
{
    SetText(text, "=\n", nullptr);
}

void TokenReader::SetText(const char* text, const char* separators, const char* dropped)
{
    m_text = text;
    m_cursor = text;
    m_separators = separators;
    m_separatorCount = separators ? uint8_t(std::strlen(separators)) : 0;
    if (m_dropWhitespace)
        dropped = " \t\r";
    m_dropped = dropped;
    m_droppedCount = dropped ? uint8_t(std::strlen(dropped)) : 0;
}

bool TokenReader::IsSeparator(char c) const
{
    return InSet(c, m_separators, m_separatorCount);
}

bool TokenReader::IsDropped(char c) const
{
    return InSet(c, m_dropped, m_droppedCount);
}

void TokenReader::Clear()
{
    Init(m_dropWhitespace);
}

bool TokenReader::ReadToken(char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    if (m_cursor == nullptr)
        return false;
    const char* p = m_cursor;
    while (*p && (IsDropped(*p) || IsSeparator(*p)))
        ++p;
    uint32_t copied = 0;
    while (*p && copied + 1 < size)
    {
        const char c = *p;
        if (IsDropped(c))
        {
            ++p;
            continue;
        }
        ++p;
        if (IsSeparator(c))
            break;
        out[copied++] = c;
    }
    out[copied] = 0;
    m_cursor = p;
    return *p != 0;
}

bool TokenReader::FindKey(const char* key)
{
    if (key == nullptr || !IsValid())
        return false;
    Rewind();
    const size_t keyLength = std::strlen(key);
    char token[kTokenBuffer];
    while (ReadToken(token, sizeof token))
    {
        if (std::strncmp(token, key, keyLength) == 0)
            return true;
    }
    return false;
}

bool TokenReader::GetValue(const char* key, char* out, uint32_t size)
{
    if (out == nullptr || size == 0 || !FindKey(key))
        return false;
    char token[kTokenBuffer];
    ReadToken(token, sizeof token);
    // Cut to the caller's size and always terminate, whatever the value's length.
    std::strncpy(out, token, size - 1);
    out[size - 1] = 0;
    return true;
}
