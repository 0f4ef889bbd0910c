/*
 * Builds a telemetry query in fixed-size storage and turns it into one line of URL query text.
 * Init must come first on a reused query, since the parameter adders append at the current count.
 * The formatter reads the query without changing it, and delivers either the whole line or an
 * empty string.
 */
#include "gamelogic/telemetry_query.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "network/network_request_pool.h"

namespace
{
constexpr uint32_t kHeadChars = 1024;
constexpr uint32_t kEncodedValueChars = 128;

void CopyCut(char* out, uint32_t room, const char* text)
{
    // Stops one short of the room, so a ten-byte name keeps nine characters and a terminator. Null
    // text leaves the field all zeros.
    uint32_t n = 0;
    while (text != nullptr && n + 1 < room && text[n] != 0)
    {
        out[n] = text[n];
        ++n;
    }
    std::memset(out + n, 0, room - n);
}

char CodeChar(uint32_t code, uint32_t shift)
{
    return char((code >> shift) & 0xFF);
}
} // namespace

void TelemetryQuery::Init(uint32_t queryCode)
{
    std::memset(values, 0, sizeof values);
    std::memset(names, 0, sizeof names);
    count = 0;
    code = queryCode;
    timestamp = uint32_t(std::time(nullptr));
    flushNow = 0;
}

void TelemetryQuery::Init(const char (&text)[5])
{
    // Going through uint8_t stops a negative char from sign-extending over the higher bytes.
    // "ABCD" becomes 0x41424344.
    Init(uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3])));
}

bool TelemetryQuery::AddParameter(const char* name, const char* value)
{
    // Only the name is required: a null value is stored as an empty one.
    if (count >= kParameters || name == nullptr || name[0] == 0)
        return false;
    CopyCut(names[count], kNameChars, name);
    CopyCut(values[count], kValueChars, value);
    ++count;
    return true;
}

bool TelemetryQuery::AddIntParameter(const char* name, int32_t value)
{
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return AddParameter(name, digits);
}

int32_t TelemetryQuery::FindParameter(const char* name) const
{
    for (uint32_t i = 0; name != nullptr && i < count && i < kParameters; ++i)
        if (std::strncmp(names[i], name, kNameChars) == 0)
            return int32_t(i);
    return -1;
}

uint32_t FormatTelemetryLine(const TelemetryQuery& query, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    out[0] = 0;
    char head[kHeadChars + 1];
    std::snprintf(head, sizeof head, "?code=%c%c%c%c&timestamp=%u", CodeChar(query.code, 24),
                  CodeChar(query.code, 16), CodeChar(query.code, 8), CodeChar(query.code, 0), query.timestamp);
    size_t length = std::strlen(head);
    if (length + 1 > capacity)
        return 0;
    std::memcpy(out, head, length + 1);
    for (uint32_t p = 0; p < query.count && p < TelemetryQuery::kParameters; ++p)
    {
        // The extra zero byte terminates even a name that fills all ten characters.
        char name[TelemetryQuery::kNameChars + 1] = {};
        std::memcpy(name, query.names[p], TelemetryQuery::kNameChars);
        char field[TelemetryQuery::kNameChars + 4 + kEncodedValueChars + 1];
        std::snprintf(field, sizeof field, "&%s=", name);
        // The value encoded character by character, as far as its 128 characters reach.
        const uint32_t room = uint32_t(std::strlen(field)) + kEncodedValueChars + 1;
        // "&lap=" is 5 characters, giving a room of 134. The longest prefix is 12, giving 141,
        // still inside the 143-byte field.
        for (uint32_t i = 0; i < TelemetryQuery::kValueChars && query.values[p][i] != 0; ++i)
        {
            const char one[2] = {query.values[p][i], 0};
            if (!UrlAppendEncoded(field, room, "", one))
                break;
        }
        const size_t n = std::strlen(field);
        if (length + n + 1 > capacity)
        {
            // Earlier parameters may already be in the buffer, so it is emptied rather than left
            // holding a partial line.
            out[0] = 0;
            return 0;
        }
        std::memcpy(out + length, field, n + 1);
        length += n;
    }
    return uint32_t(length);
}
