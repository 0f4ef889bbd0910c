/*
 * Parses HTTP response headers held in memory, looks up single fields in a header text, and
 * decodes chunked bodies piece by piece. Both header functions locate a field with FindField and
 * read it with CopyValue; HttpParseResponseHead first needs the complete blank line and then
 * checks the status line and the lengths. Results go to the caller's struct or buffer, and nothing
 * is allocated. HttpChunkDecoder::Feed stands apart: it keeps its position in the framing in
 * members, so a body may be cut at any byte between calls.
 */
#include "netsdk/proto/http_reader.h"

#include <cstring>

char HttpLower(char c)
{
    // Only A to Z change, whatever the locale; bytes of 0x80 and above pass through.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool HttpEqualsNoCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (HttpLower(*a) != HttpLower(*b))
            return false;
    // At least one text has ended here, so this is true only when both have: "chunked" against
    // "chunke" compares 'd' with 0.
    return *a == *b;
}

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the header's blank line ends, or -1.
int32_t FindHeaderEnd(const char* data, int32_t size)
{
    for (int32_t i = 0; i + 3 < size; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
            return i + 4;
    return -1;
}

// The field's line start after "\r\n" whose name matches (case ignored) and is followed by ':'.
const char* FindField(const char* header, const char* end, const char* name)
{
    const size_t nameLength = std::strlen(name);
    // A name needs "\r\n" before it, so the first line of the text is never matched. That keeps a
    // status line from being taken for a field; HttpGetHeaderValue tests the first line itself.
    for (const char* p = header; p + 2 + nameLength < end; ++p)
    {
        if (p[0] != '\r' || p[1] != '\n')
            continue;
        const char* n = p + 2;
        size_t i = 0;
        while (i < nameLength && HttpLower(n[i]) == HttpLower(name[i]))
            ++i;
        if (i == nameLength && n + i < end && n[i] == ':')
            return n + i + 1;
    }
    return nullptr;
}

// Copies the value starting at p (up to end) into out (capacity bytes) with folded lines joined;
// the length written, or -1 when it does not fit. *stop gets the "\r\n" that ends it.
int32_t CopyValue(const char* p, const char* end, char* out, int32_t capacity, const char** stop)
{
    // '\r' is left out so that an empty value stops at its line end instead of running into the
    // next line. The cast keeps bytes of 0x80 and above from comparing as negative where char is
    // signed.
    while (p < end && uint8_t(*p) <= ' ' && *p != '\r')
        ++p;
    int32_t length = 0;
    bool fits = true;
    while (p < end)
    {
        if (p[0] == '\r' && p + 1 < end && p[1] == '\n')
        {
            // A line that begins with a blank continues the value. The line break and the blanks
            // are dropped with nothing put in their place, so "first\r\n  second" gives
            // "firstsecond".
            if (p + 2 < end && (p[2] == ' ' || p[2] == '\t'))
            {
                p += 2;
                while (p < end && (*p == ' ' || *p == '\t'))
                    ++p;
                continue;
            }
            break;
        }
        if (out != nullptr)
        {
            // One byte is kept for the terminator: a capacity of 3 takes "ab" but not "abc". After
            // an overflow the scan goes on, because *stop must still reach the value's end.
            if (length + 1 < capacity)
                out[length] = *p;
            else
                fits = false;
        }
        ++length;
        ++p;
    }
    if (stop != nullptr)
        *stop = p;
    if (out != nullptr)
    {
        if (!fits || capacity < 1)
        {
            if (capacity > 0)
                out[0] = 0;
            return -1;
        }
        out[length] = 0;
    }
    return length;
}

// A decimal below 2^31 that fills the whole text; -1 otherwise.
int32_t ParseLength(const char* text)
{
    if (*text == 0)
        return -1;
    int64_t value = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        if (!IsDigit(*p))
            return -1;
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value stays far below the int64_t limit however many digits
        // follow.
        if (value > 0x7fffffff)
            return -1;
    }
    return int32_t(value);
}
} // namespace

namespace
{
// "HTTP/" major '.' minor, one or more spaces, a three-digit code of 100 or more: the code, or -1.
int32_t StatusCode(const char* data, int32_t length)
{
    const char* end = data + length;
    const char* p = data;
    // The shortest accepted start, such as "HTTP/1.1 200", has 12 characters. The digit and space
    // loops below have no bound of their own: they rely on the header ending in "\r\n\r\n", which
    // stops them before end.
    if (length < 12 || std::strncmp(p, "HTTP/", 5) != 0)
        return -1;
    p += 5;
    if (!IsDigit(*p))
        return -1;
    while (IsDigit(*p))
        ++p;
    if (*p++ != '.' || !IsDigit(*p))
        return -1;
    while (IsDigit(*p))
        ++p;
    if (*p != ' ')
        return -1;
    while (*p == ' ')
        ++p;
    // The tests run left to right and stop at the first failure, so p[3] is read only after three
    // digits. It must not be a digit itself: "2000" is refused, not read as 200.
    if (!IsDigit(p[0]) || !IsDigit(p[1]) || !IsDigit(p[2]) || IsDigit(p[3]) || p + 3 >= end)
        return -1;
    const int32_t code = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    return code >= 100 ? code : -1;
}
} // namespace

int32_t HttpParseResponseHead(const char* data, int32_t size, HttpResponseHead& head, bool statusLine)
{
    head = HttpResponseHead{};
    if (data == nullptr || size <= 0)
        return -1;
    const int32_t length = FindHeaderEnd(data, size);
    if (length < 0)
        return -1;
    const char* end = data + length;
    head.code = StatusCode(data, length);
    if (head.code < 0)
    {
        if (statusLine)
            return -2;
        head.code = 200;
    }
    else
        head.http10 = std::strncmp(data, "HTTP/1.0", 8) == 0 ? 1 : 0;

    char value[128];
    // Every Content-Length field must give the same length.
    for (const char* field = FindField(data, end, "content-length"); field != nullptr;)
    {
        const char* stop = nullptr;
        if (CopyValue(field, end, value, sizeof value, &stop) < 0)
            return -2;
        const int32_t n = ParseLength(value);
        // contentLength is still -1 at the first field, so only later fields are compared with it:
        // 5 and 5 pass, 4 and 5 do not.
        if (n < 0 || (head.contentLength >= 0 && n != head.contentLength))
            return -2;
        head.contentLength = n;
        // stop is at the "\r\n" that ends this value, which FindField needs in front of the next
        // name.
        field = FindField(stop, end, "content-length");
    }
    if (const char* field = FindField(data, end, "transfer-encoding"))
        if (CopyValue(field, end, value, sizeof value, nullptr) >= 0 && HttpEqualsNoCase(value, "chunked"))
        {
            head.chunked = 1;
            // Chunked framing marks the body's end, so a length sent beside it is dropped; the
            // loop above has already refused a malformed one.
            head.contentLength = -1;
        }
    if (const char* field = FindField(data, end, "connection"))
        if (CopyValue(field, end, value, sizeof value, nullptr) >= 0 && HttpEqualsNoCase(value, "close"))
            head.connectionClose = 1;
    return length;
}

int32_t HttpGetHeaderValue(const char* header, const char* name, char* buffer, int32_t length,
                           const char** next)
{
    if (header == nullptr || name == nullptr)
        return -1;
    const char* end = header + std::strlen(header);
    // The first line may itself be a field when the text holds no status line.
    const char* field = nullptr;
    const size_t nameLength = std::strlen(name);
    if (std::strlen(header) > nameLength && header[nameLength] == ':')
    {
        size_t i = 0;
        while (i < nameLength && HttpLower(header[i]) == HttpLower(name[i]))
            ++i;
        if (i == nameLength)
            field = header + nameLength + 1;
    }
    if (field == nullptr)
        field = FindField(header, end, name);
    if (field == nullptr)
    {
        if (buffer != nullptr && length > 0)
            buffer[0] = 0;
        return -1;
    }
    const int32_t n = CopyValue(field, end, buffer, length, next);
    // Without a buffer CopyValue only counts and cannot fail, so a value of 11 characters gives
    // 12.
    if (buffer == nullptr)
        return n + 1;
    return n < 0 ? -1 : 0;
}

// A state machine over single bytes, except in kData, which moves whole runs. Once kDone or kBad
// is reached, further calls read nothing and return 0 until Reset. Data decoded before a malformed
// byte is still in the returned count, so a caller has to ask IsBad as well.
int32_t HttpChunkDecoder::Feed(const char* in, int32_t n, char* out)
{
    int32_t produced = 0;
    int32_t i = 0;
    while (i < n && m_phase != kDone && m_phase != kBad)
    {
        const char c = in[i];
        switch (m_phase)
        {
        case kSize:
            if (IsDigit(c) || (HttpLower(c) >= 'a' && HttpLower(c) <= 'f'))
            {
                const int32_t digit = IsDigit(c) ? c - '0' : HttpLower(c) - 'a' + 10;
                // For "1A" this gives 1, then 1 * 16 + 10 = 26.
                m_left = m_left * 16 + digit;
                // A chunk is never larger than what a length field could say.
                if (++m_digits > 8 || m_left > 0x7fffffff)
                    m_phase = kBad;
            }
            else if (m_digits == 0)
                m_phase = kBad;
            else if (c == ';' || c == ' ' || c == '\t')
                m_phase = kExtension;
            else if (c == '\r')
                m_phase = kSizeEnd;
            else
                m_phase = kBad;
            ++i;
            break;
        case kExtension:
            if (c == '\r')
                m_phase = kSizeEnd;
            else if (c == '\n' || (uint8_t(c) < ' ' && c != '\t'))
                m_phase = kBad;
            ++i;
            break;
        case kSizeEnd:
            if (c != '\n')
                m_phase = kBad;
            else if (m_left == 0)
            {
                m_phase = kTrailer;
                m_trailerEmpty = 1;
            }
            else
                m_phase = kData;
            m_lineLength = 0;
            ++i;
            continue;
        case kData:
        {
            int32_t take = n - i;
            if (take > m_left)
                take = int32_t(m_left);
            // memmove, because out may be the input itself and the ranges may overlap. produced
            // never passes i, so unread input is not overwritten.
            std::memmove(out + produced, in + i, size_t(take));
            produced += take;
            i += take;
            m_left -= take;
            if (m_left == 0)
                m_phase = kDataEnd;
            continue;
        }
        case kDataEnd:
            m_phase = c == '\r' ? kDataEndLf : kBad;
            ++i;
            continue;
        case kDataEndLf:
            m_phase = c == '\n' ? kSize : kBad;
            // With the count back at 0, a next size line that has no digits is refused.
            m_digits = 0;
            m_left = 0;
            m_lineLength = 0;
            ++i;
            continue;
        case kTrailer:
            if (c == '\r')
                m_phase = kTrailerEnd;
            else if (c == '\n')
                m_phase = kBad;
            else
                m_trailerEmpty = 0;
            ++i;
            break;
        case kTrailerEnd:
            // m_trailerEmpty tells which line just ended: an empty one ends the body, one with
            // content is followed by another trailer line.
            if (c != '\n')
                m_phase = kBad;
            else if (m_trailerEmpty)
                m_phase = kDone;
            else
            {
                m_phase = kTrailer;
                m_trailerEmpty = 1;
            }
            m_lineLength = 0;
            ++i;
            continue;
        case kDone:
        case kBad:
            break;
        }
        // Only the cases that leave the switch by break get here, one byte each, and the count
        // lasts across calls. Data bytes use continue, so a large chunk does not run into
        // kMaxLine.
        if (m_phase != kData && m_phase != kDone && m_phase != kBad && ++m_lineLength > kMaxLine)
            m_phase = kBad;
    }
    m_consumed = i;
    return produced;
}
