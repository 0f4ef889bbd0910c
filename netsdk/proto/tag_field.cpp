#include "netsdk/proto/tag_field.h"

#include "netsdk/base/net_time.h"
#include "netsdk/crypto/base64.h"
#include "netsdk/proto/xml_reader.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
char g_tagDivider = '\n';
constexpr const char* kTagFlagLetters = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ0123-";
constexpr const char* kTagHexDigits = "0123456789abcdef";

enum TagEscape
{
    kTagEscapeString,
    kTagEscapeToken,
    kTagEscapeStructure,
};

bool TagEscapes(uint8_t c, TagEscape kind)
{
    switch (kind)
    {
    case kTagEscapeString:
        return c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F;
    case kTagEscapeToken:
        return c <= 0x20 || c == '"' || c == '%' || c == '=' || c >= 0x7F;
    case kTagEscapeStructure:
        return c <= 0x2F || c == '=' || c == 0x7F;
    }
    return false;
}

char TagFold(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

int32_t TagHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Collects the bytes of a value: counts them, or writes them once there is room.
struct TagSink
{
    char* out = nullptr;
    int32_t count = 0;
    void Put(char c)
    {
        if (out != nullptr)
            out[count] = c;
        ++count;
    }
    void Text(const char* text)
    {
        while (*text != 0)
            Put(*text++);
    }
    void Escaped(uint8_t c, TagEscape kind)
    {
        if (TagEscapes(c, kind))
        {
            Put('%');
            Put(kTagHexDigits[c >> 4]);
            Put(kTagHexDigits[c & 15]);
        }
        else
        {
            Put(char(c));
        }
    }
};

// The end of a value: the first character below '!' outside double quotes.
const char* TagValueEnd(const char* value)
{
    bool quoted = false;
    for (; *value != 0; ++value)
    {
        if (*value == '"')
            quoted = !quoted;
        else if (uint8_t(*value) < '!' && !quoted)
            break;
    }
    return value;
}

bool TagIsNameChar(char c)
{
    return uint8_t(c) > ' ' && c != '=';
}

// Where the field whose value starts at value gives way to the next one.
const char* TagFieldSpanEnd(const char* value)
{
    const char* at = TagValueEnd(value);
    for (;;)
    {
        bool control = false;
        while (*at != 0 && uint8_t(*at) <= ' ')
            control |= uint8_t(*at++) < ' ';
        if (*at == 0 || control)
            return at;
        const char* word = at;
        while (TagIsNameChar(*word))
            ++word;
        if (*word == '=')
            return at;
        at = TagValueEnd(word);
    }
}

int32_t TagRecordLength(const char* record, int32_t size)
{
    int32_t length = 0;
    while (length < size && record[length] != 0)
        ++length;
    return length;
}

const char* TagFindField(const char* record, const char* name, int32_t nameLength)
{
    if (record == nullptr || name == nullptr || nameLength <= 0)
        return nullptr;
    for (const char* at = record; *at != 0; ++at)
    {
        if (at != record && uint8_t(at[-1]) > ' ')
            continue;
        int32_t i = 0;
        while (i < nameLength && at[i] != 0 && TagFold(at[i]) == TagFold(name[i]))
            ++i;
        if (i == nameLength && at[i] == '=')
            return at + i + 1;
    }
    return nullptr;
}

bool TagNewlineMode(const char* name)
{
    return name != nullptr && g_tagDivider == '\n';
}

// Makes room for a field: removes the old one of that name, writes the divider, the name and '='.
// The offset where the value goes, or -1 when the field would not fit (the record unchanged).
int32_t TagFieldSetupAppend(char* record, int32_t size, const char* name, int32_t valueLength)
{
    if (record == nullptr || size <= 0 || (name != nullptr && name[0] == '='))
        return -1;
    int32_t length = TagRecordLength(record, size);
    if (length >= size)
        return -1;
    const int32_t nameLength = name != nullptr ? int32_t(std::strlen(name)) : 0;
    const char* old = TagFindField(record, name, nameLength);
    int32_t oldStart = 0;
    int32_t oldLength = 0;
    if (old != nullptr)
    {
        oldStart = int32_t(old - record) - nameLength - 1;
        oldLength = int32_t(TagFieldSpanEnd(old) - record) - oldStart;
    }
    const int32_t kept = length - oldLength;
    char last = 0;
    if (kept > 0)
        last = oldStart + oldLength == length && old != nullptr ? (oldStart > 0 ? record[oldStart - 1] : 0)
                                                                : record[length - 1];
    const bool divider = kept > 0 && last != g_tagDivider && uint8_t(last) >= ' ';
    const int64_t needed = int64_t(TagNewlineMode(name) ? 1 : 0) + (divider ? 1 : 0) + nameLength + valueLength + 2;
    if (int64_t(kept) + needed > size)
        return -1;
    if (old != nullptr)
    {
        std::memmove(record + oldStart, record + oldStart + oldLength, size_t(length - oldStart - oldLength + 1));
        length = kept;
    }
    if (divider)
        record[length++] = g_tagDivider;
    if (name != nullptr)
    {
        std::memcpy(record + length, name, size_t(nameLength));
        length += nameLength;
        record[length++] = '=';
    }
    record[length] = 0;
    return length;
}

// Writes a field whose value the emitter produces (called once to count, once to write).
template <class Emit>
int32_t TagFieldPut(char* record, int32_t size, const char* name, Emit&& emit)
{
    TagSink counter;
    emit(counter);
    const int32_t at = TagFieldSetupAppend(record, size, name, counter.count);
    if (at < 0)
        return -1;
    TagSink writer{record + at, 0};
    emit(writer);
    int32_t length = at + writer.count;
    if (TagNewlineMode(name))
        record[length++] = '\n';
    record[length] = 0;
    return length;
}

void TagEmitUnsigned(TagSink& sink, uint64_t value, int32_t base)
{
    char digits[24];
    int32_t count = 0;
    do
    {
        digits[count++] = kTagHexDigits[value % uint64_t(base)];
        value /= uint64_t(base);
    } while (value != 0);
    while (count > 0)
        sink.Put(digits[--count]);
}

void TagEmitSigned(TagSink& sink, int64_t value)
{
    if (value < 0)
    {
        sink.Put('-');
        TagEmitUnsigned(sink, uint64_t(0) - uint64_t(value), 10);
    }
    else
    {
        TagEmitUnsigned(sink, uint64_t(value), 10);
    }
}

void TagEmitAddress(TagSink& sink, uint32_t address)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8)
    {
        TagEmitUnsigned(sink, (address >> shift) & 0xFF, 10);
        if (shift != 0)
            sink.Put('.');
    }
}

void TagEmitFlags(TagSink& sink, uint32_t flags)
{
    for (int32_t bit = 0; bit < 32; ++bit)
        if ((flags >> bit & 1) != 0)
            sink.Put(kTagFlagLetters[bit]);
}

void TagEmitToken(TagSink& sink, uint32_t token)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        sink.Escaped(uint8_t(token >> shift), kTagEscapeToken);
}

void TagEmitString(TagSink& sink, const char* text)
{
    const bool quote = std::strpbrk(text, " ,") != nullptr;
    if (quote)
        sink.Put('"');
    for (const char* at = text; *at != 0; ++at)
        sink.Escaped(uint8_t(*at), kTagEscapeString);
    if (quote)
        sink.Put('"');
}

void TagEmitDate(TagSink& sink, uint32_t seconds)
{
    if (seconds == 0)
        seconds = NetTimeNow();
    struct tm fields
    {
    };
    NetTimeFromSeconds(&fields, seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d-%d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                  fields.tm_hour, fields.tm_min, fields.tm_sec);
    sink.Text(text);
}

// Reads optional '-' or '+' and then decimal or '$' hex digits; false when there are no digits.
bool TagReadInteger(const char*& at, int64_t& value)
{
    bool negative = false;
    if (*at == '-' || *at == '+')
        negative = *at++ == '-';
    uint64_t magnitude = 0;
    bool digits = false;
    if (*at == '$')
    {
        ++at;
        for (int32_t digit; (digit = TagHexValue(*at)) >= 0; ++at, digits = true)
            magnitude = magnitude << 4 | uint64_t(digit);
    }
    else
    {
        for (; *at >= '0' && *at <= '9'; ++at, digits = true)
            magnitude = magnitude * 10 + uint64_t(*at - '0');
    }
    value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return digits;
}

// Copies a plain or quoted text up to end, decoding escapes: the decoded length. The copy stops
// at size - 1 bytes and is terminated.
int32_t TagDecodeText(const char* at, const char* end, char* buffer, int32_t size)
{
    int32_t length = 0;
    while (at < end)
    {
        char c = *at++;
        if (c == '%' && at < end && *at == '%')
        {
            ++at;
        }
        else if (c == '%' && end - at >= 2 && TagHexValue(at[0]) >= 0 && TagHexValue(at[1]) >= 0)
        {
            c = char(TagHexValue(at[0]) << 4 | TagHexValue(at[1]));
            at += 2;
        }
        if (buffer != nullptr && length < size - 1)
            buffer[length] = c;
        ++length;
    }
    if (buffer != nullptr && size > 0)
        buffer[length < size - 1 ? length : size - 1] = 0;
    return buffer != nullptr && size > 0 && length > size - 1 ? size - 1 : length;
}

// A value's text without its quotes: [start, end).
void TagValueText(const char* value, const char*& start, const char*& end)
{
    end = TagValueEnd(value);
    start = value;
    if (*start == '"')
    {
        ++start;
        const char* close = start;
        while (close < end && *close != '"')
            ++close;
        end = close;
    }
}

int32_t TagCopyDefault(const char* text, char* buffer, int32_t size)
{
    if (text == nullptr)
        text = "";
    const int32_t length = int32_t(std::strlen(text));
    if (buffer == nullptr || size <= 0)
        return length;
    const int32_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, size_t(copied));
    buffer[copied] = 0;
    return copied;
}

// The structure format: an optional "#name=" label is skipped; then letters with counts.
const char* TagSkipFormatLabel(const char* format)
{
    if (*format != '#')
        return format;
    const char* equals = std::strchr(format, '=');
    return equals != nullptr ? equals + 1 : format + std::strlen(format);
}

struct TagFormatItem
{
    char letter = 0;
    int32_t count = 0;
    bool counted = false;
};

// The next letter of a structure format; '*' repeats the one before until the data ends.
bool TagNextFormatItem(const char*& format, TagFormatItem& item, bool& repeat)
{
    if (repeat)
        return true;
    item.count = 0;
    item.counted = false;
    while (*format >= '0' && *format <= '9')
    {
        item.count = item.count * 10 + (*format++ - '0');
        item.counted = true;
        if (item.count > 0xFFFFF)
            return false;
    }
    if (*format == 0)
        return false;
    const char letter = *format++;
    if (letter == '*')
    {
        if (item.letter == 0)
            return false;
        repeat = true;
        return true;
    }
    item.letter = letter;
    return true;
}

int32_t TagItemWidth(char letter)
{
    return letter == 'b' ? 1 : letter == 'w' ? 2 : letter == 'l' ? 4 : 0;
}

uint32_t TagLoadWidth(const uint8_t* at, int32_t width)
{
    uint32_t value = 0;
    std::memcpy(&value, at, size_t(width));
    return value;
}

void TagStoreWidth(uint8_t* at, int32_t width, uint32_t value)
{
    std::memcpy(at, &value, size_t(width));
}

// Items end in ','; the commas after the last item with text are left out.
struct TagStructureSink
{
    TagSink& sink;
    int32_t pendingCommas = 0;
    void Put(char c)
    {
        for (; pendingCommas > 0; --pendingCommas)
            sink.Put(',');
        sink.Put(c);
    }
    void Escaped(uint8_t c)
    {
        for (; pendingCommas > 0; --pendingCommas)
            sink.Put(',');
        sink.Escaped(c, kTagEscapeStructure);
    }
    void EndItem() { ++pendingCommas; }
};

void TagEmitStructure(TagSink& sink, const char* format, const uint8_t* data, int32_t dataSize)
{
    format = TagSkipFormatLabel(format);
    TagStructureSink out{sink};
    TagFormatItem item;
    bool repeat = false;
    int32_t offset = 0;
    while (offset < dataSize && TagNextFormatItem(format, item, repeat))
    {
        const int32_t count = item.counted ? item.count : 1;
        if (item.letter == 'a')
        {
            offset += count;
            continue;
        }
        if (item.letter == 's')
        {
            const int32_t length = item.counted ? item.count : dataSize - offset;
            for (int32_t i = 0; i < length && offset + i < dataSize && data[offset + i] != 0; ++i)
                out.Escaped(data[offset + i]);
            offset += length;
            out.EndItem();
            continue;
        }
        const int32_t width = TagItemWidth(item.letter);
        if (width == 0 || offset + width > dataSize)
            break;
        for (int32_t i = 0; i < count && offset + width <= dataSize; ++i, offset += width)
        {
            uint32_t value = TagLoadWidth(data + offset, width);
            if (width == 4 && value > 0xFFFF0000u)
            {
                out.Put('-');
                value = uint32_t(0) - value;
            }
            char digits[12];
            std::snprintf(digits, sizeof digits, "%x", unsigned(value));
            for (const char* at = digits; *at != 0; ++at)
                out.Put(*at);
            out.EndItem();
        }
    }
}
} // namespace

char TagFieldDivider(char divider)
{
    const char old = g_tagDivider;
    g_tagDivider = divider;
    return old;
}

int32_t TagFieldSetRaw(char* record, int32_t size, const char* name, const char* value)
{
    if (value == nullptr)
    {
        TagFieldDelete(record, name);
        return TagRecordLength(record, size);
    }
    const char* end = TagValueEnd(value);
    return TagFieldPut(record, size, name, [&](TagSink& sink) {
        for (const char* at = value; at < end; ++at)
            sink.Put(*at);
    });
}

int32_t TagFieldSetString(char* record, int32_t size, const char* name, const char* value)
{
    if (value == nullptr)
    {
        TagFieldDelete(record, name);
        return TagRecordLength(record, size);
    }
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitString(sink, value); });
}

int32_t TagFieldSetNumber(char* record, int32_t size, const char* name, int32_t value)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitSigned(sink, value); });
}

int32_t TagFieldSetNumber64(char* record, int32_t size, const char* name, int64_t value)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) {
        if (value >= -9999 && value <= 9999)
        {
            TagEmitSigned(sink, value);
            return;
        }
        if (value < 0)
            sink.Put('-');
        sink.Put('$');
        TagEmitUnsigned(sink, value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value), 16);
    });
}

int32_t TagFieldSetFlags(char* record, int32_t size, const char* name, uint32_t flags)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitFlags(sink, flags); });
}

int32_t TagFieldSetAddress(char* record, int32_t size, const char* name, uint32_t address)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitAddress(sink, address); });
}

int32_t TagFieldSetToken(char* record, int32_t size, const char* name, uint32_t token)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitToken(sink, token); });
}

int32_t TagFieldSetBinary(char* record, int32_t size, const char* name, const uint8_t* data, int32_t length)
{
    if (data == nullptr || length < 0)
        return -1;
    return TagFieldPut(record, size, name, [&](TagSink& sink) {
        sink.Put('$');
        for (int32_t i = 0; i < length; ++i)
        {
            sink.Put(kTagHexDigits[data[i] >> 4]);
            sink.Put(kTagHexDigits[data[i] & 15]);
        }
    });
}

int32_t TagFieldSetBinary7(char* record, int32_t size, const char* name, const uint8_t* data, int32_t length)
{
    if (data == nullptr || length < 0 || length > (1 << 24))
        return -1;
    const int32_t characters = int32_t((int64_t(length) * 8 + 6) / 7);
    const int32_t at = TagFieldSetupAppend(record, size, name, characters + 1);
    if (at < 0)
        return -1;
    record[at] = '^';
    char* end = Binary7Encode(record + at + 1, characters + 1, data, length, 1);
    int32_t total = int32_t(end - record);
    if (TagNewlineMode(name))
        record[total++] = '\n';
    record[total] = 0;
    return total;
}

int32_t TagFieldSetFloat(char* record, int32_t size, const char* name, float value)
{
    return TagFieldPut(record, size, name, [&](TagSink& sink) {
        double magnitude = std::fabs(double(value));
        if (!std::isfinite(magnitude) || magnitude > 9.2e14)
            magnitude = 0;
        const uint64_t scaled = uint64_t(std::llround(magnitude * 10000.0));
        if (value < 0 && scaled != 0)
            sink.Put('-');
        TagEmitUnsigned(sink, scaled / 10000, 10);
        sink.Put('.');
        const uint32_t fraction = uint32_t(scaled % 10000);
        char text[4] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10), char('0' + fraction / 10 % 10),
                        char('0' + fraction % 10)};
        int32_t digits = 4;
        while (digits > 1 && text[digits - 1] == '0')
            --digits;
        for (int32_t i = 0; i < digits; ++i)
            sink.Put(text[i]);
    });
}

int32_t TagFieldSetDate(char* record, int32_t size, const char* name, uint32_t seconds)
{
    if (seconds == 0)
        seconds = NetTimeNow();
    return TagFieldPut(record, size, name, [&](TagSink& sink) { TagEmitDate(sink, seconds); });
}

int32_t TagFieldSetDateParts(char* record, int32_t size, const char* name, int32_t year, int32_t month, int32_t day,
                             int32_t hour, int32_t minute, int32_t second, int32_t minusSeconds)
{
    struct tm fields
    {
    };
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const uint32_t seconds = NetSecondsFromTime(&fields);
    if (seconds == 0)
        return -1;
    return TagFieldSetDate(record, size, name, seconds - uint32_t(minusSeconds));
}

int32_t TagFieldSetStructure(char* record, int32_t size, const char* name, const char* format, const void* data,
                             int32_t dataSize)
{
    if (format == nullptr || data == nullptr || dataSize < 0)
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    TagSink counter;
    TagEmitStructure(counter, format, bytes, dataSize);
    const int32_t at = TagFieldSetupAppend(record, size, name, counter.count);
    if (at < 0)
        return -1;
    TagSink writer{record + at, 0};
    TagEmitStructure(writer, format, bytes, dataSize);
    int32_t length = at + writer.count;
    if (TagNewlineMode(name))
        record[length++] = '\n';
    record[length] = 0;
    return length;
}

const char* TagFieldFind(const char* record, const char* name)
{
    return TagFindField(record, name, name != nullptr ? int32_t(std::strlen(name)) : 0);
}

const char* TagFieldFind2(const char* record, const char* prefix, const char* name)
{
    char full[256];
    std::snprintf(full, sizeof full, "%s%s", prefix != nullptr ? prefix : "", name != nullptr ? name : "");
    return TagFieldFind(record, full);
}

const char* TagFieldFindIdx(const char* record, const char* name, int32_t index)
{
    char full[256];
    std::snprintf(full, sizeof full, "%s%d", name != nullptr ? name : "", int(index));
    return TagFieldFind(record, full);
}

const char* TagFieldFindNext(const char* text, char* name, int32_t size)
{
    if (text == nullptr)
        return nullptr;
    const char* at = text;
    while (*at != 0)
    {
        while (*at != 0 && uint8_t(*at) <= ' ')
            ++at;
        const char* word = at;
        while (TagIsNameChar(*word))
            ++word;
        if (*word == '=' && word > at)
        {
            if (name != nullptr && size > 0)
            {
                const int32_t length = int32_t(word - at) < size - 1 ? int32_t(word - at) : size - 1;
                std::memcpy(name, at, size_t(length));
                name[length] = 0;
            }
            return word + 1;
        }
        at = TagValueEnd(word);
    }
    return nullptr;
}

int32_t TagFieldDelete(char* record, const char* name)
{
    const int32_t nameLength = name != nullptr ? int32_t(std::strlen(name)) : 0;
    const char* value = TagFindField(record, name, nameLength);
    if (value == nullptr)
        return 0;
    char* start = record + (value - record) - nameLength - 1;
    char* end = record + (TagFieldSpanEnd(value) - record);
    std::memmove(start, end, std::strlen(end) + 1);
    // The last field gone: the blanks that divided it go too.
    if (*start == 0)
        while (start > record && (start[-1] == ' ' || start[-1] == '\t'))
            *--start = 0;
    return 1;
}

int32_t TagFieldRename(char* record, int32_t size, const char* oldName, const char* newName)
{
    if (newName == nullptr || newName[0] == 0 || std::strchr(newName, '=') != nullptr)
        return -1;
    const int32_t oldLength = oldName != nullptr ? int32_t(std::strlen(oldName)) : 0;
    const char* value = TagFindField(record, oldName, oldLength);
    if (value == nullptr)
        return 0;
    const int32_t newLength = int32_t(std::strlen(newName));
    const int32_t length = TagRecordLength(record, size);
    if (length - oldLength + newLength + 1 > size)
        return -1;
    char* start = record + (value - record) - oldLength - 1;
    std::memmove(start + newLength, start + oldLength, size_t(record + length + 1 - (start + oldLength)));
    std::memcpy(start, newName, size_t(newLength));
    return 1;
}

int32_t TagFieldDeleteList(char* record, const char* names)
{
    if (record == nullptr || names == nullptr)
        return 0;
    int32_t removed = 0;
    const char* at = names;
    while (*at != 0)
    {
        while (*at == ',' || uint8_t(*at) <= ' ')
        {
            if (*at == 0)
                return removed;
            ++at;
        }
        const char* end = at;
        while (*end != 0 && *end != ',' && uint8_t(*end) > ' ')
            ++end;
        char name[256];
        const int32_t length = int32_t(end - at) < 255 ? int32_t(end - at) : 255;
        std::memcpy(name, at, size_t(length));
        name[length] = 0;
        while (TagFieldDelete(record, name) != 0)
            ++removed;
        at = end;
    }
    return removed;
}

int32_t TagFieldNormalize(char* record, char divider)
{
    if (record == nullptr)
        return 0;
    char* out = record;
    const char* at = record;
    while (*at != 0)
    {
        if (uint8_t(*at) < ' ')
        {
            while (*at != 0 && uint8_t(*at) < ' ')
                ++at;
            if (*at != 0)
                *out++ = divider;
            else if (divider == '\n')
                *out++ = '\n';
            continue;
        }
        *out++ = *at++;
    }
    *out = 0;
    return int32_t(out - record);
}

int32_t TagFieldFormat(char* record, int32_t size, const char* format, ...)
{
    if (record == nullptr || size <= 0 || format == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    int32_t length = 0;
    if (*format == '~')
    {
        ++format;
        length = TagRecordLength(record, size);
        if (length >= size)
            length = size - 1;
        if (length > 0 && record[length - 1] != g_tagDivider && uint8_t(record[length - 1]) >= ' ' &&
            length < size - 1)
            record[length++] = g_tagDivider;
    }
    else if (*format == ',')
    {
        ++format;
        length = TagRecordLength(record, size);
        if (length >= size)
            length = size - 1;
        while (length > 0 && uint8_t(record[length - 1]) <= ' ')
            --length;
        if (length > 0 && record[length - 1] != '=' && length < size - 1)
            record[length++] = ',';
    }
    const int32_t start = length;
    bool full = false;
    const char* input = nullptr;
    auto put = [&](TagSink& sink) {
        if (full)
            return;
        if (length + sink.count >= size)
        {
            full = true;
            return;
        }
        std::memcpy(record + length, sink.out, size_t(sink.count));
        length += sink.count;
    };
    char scratch[1100];
    while (*format != 0 && !full)
    {
        const char c = *format++;
        TagSink sink{scratch, 0};
        if (c == '#')
        {
            TagEmitSigned(sink, va_arg(args, int));
        }
        else if (c == '%' && *format != 0)
        {
            const char letter = *format++;
            switch (letter)
            {
            case 's': {
                const char* text = va_arg(args, const char*);
                TagSink counter;
                TagEmitString(counter, text != nullptr ? text : "");
                if (counter.count > int32_t(sizeof scratch))
                {
                    full = true;
                    continue;
                }
                TagEmitString(sink, text != nullptr ? text : "");
                break;
            }
            case 'd':
                TagEmitSigned(sink, va_arg(args, int));
                break;
            case 't':
                TagEmitToken(sink, va_arg(args, uint32_t));
                break;
            case 'a':
                TagEmitAddress(sink, va_arg(args, uint32_t));
                break;
            case 'f':
                TagEmitFlags(sink, va_arg(args, uint32_t));
                break;
            case 'e':
                TagEmitDate(sink, va_arg(args, uint32_t));
                break;
            case 'i':
                input = va_arg(args, const char*);
                continue;
            case 'x': {
                const char* value = TagFieldFind(input, va_arg(args, const char*));
                if (value != nullptr)
                {
                    const char* end = TagValueEnd(value);
                    if (end - value > int32_t(sizeof scratch))
                    {
                        full = true;
                        continue;
                    }
                    for (const char* at = value; at < end; ++at)
                        sink.Put(*at);
                }
                break;
            }
            case 'r': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr)
                    break;
                const int32_t textLength = int32_t(std::strlen(text));
                if (length + textLength >= size)
                {
                    full = true;
                    continue;
                }
                std::memcpy(record + length, text, size_t(textLength));
                length += textLength;
                continue;
            }
            default:
                sink.Put(letter);
                break;
            }
        }
        else if (uint8_t(c) <= ' ')
        {
            while (*format != 0 && uint8_t(*format) <= ' ')
                ++format;
            sink.Put(g_tagDivider);
        }
        else
        {
            sink.Put(c);
        }
        put(sink);
    }
    va_end(args);
    if (full)
    {
        // The field that did not fit goes: back to the last control character.
        while (length > start && uint8_t(record[length - 1]) >= ' ')
            --length;
    }
    else if (g_tagDivider == '\n' && length > start && record[length - 1] != '\n' && length < size - 1)
    {
        record[length++] = '\n';
    }
    record[length] = 0;
    return length - start;
}

int32_t TagFieldGetRaw(const char* value, char* buffer, int32_t size, const char* defaultText)
{
    if (value == nullptr)
        return TagCopyDefault(defaultText, buffer, size);
    const int32_t length = int32_t(TagValueEnd(value) - value);
    if (buffer == nullptr || size <= 0)
        return length;
    const int32_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, value, size_t(copied));
    buffer[copied] = 0;
    return copied;
}

int32_t TagFieldGetString(const char* value, char* buffer, int32_t size, const char* defaultText)
{
    if (value == nullptr)
        return TagCopyDefault(defaultText, buffer, size);
    const char* start = nullptr;
    const char* end = nullptr;
    TagValueText(value, start, end);
    return TagDecodeText(start, end, buffer, size);
}

int32_t TagFieldGetNumber(const char* value, int32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    int64_t number = 0;
    if (!TagReadInteger(value, number))
        return 0;
    return int32_t(uint32_t(uint64_t(number)));
}

uint32_t TagFieldGetFlags(const char* value, uint32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    uint32_t flags = 0;
    for (; *value != 0; ++value)
    {
        const char* letter = std::strchr(kTagFlagLetters, *value);
        if (letter == nullptr)
            break;
        flags |= 1u << (letter - kTagFlagLetters);
    }
    return flags;
}

uint32_t TagFieldGetAddress(const char* value, uint32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    uint32_t address = 0;
    for (int32_t part = 0; part < 4; ++part)
    {
        uint32_t number = 0;
        while (*value >= '0' && *value <= '9')
        {
            number = number * 10 + uint32_t(*value++ - '0');
            if (number > 255)
                number = 256;
        }
        address = address << 8 | (number & 0xFF);
        if (part < 3 && *value == '.')
            ++value;
    }
    return address;
}

uint32_t TagFieldGetToken(const char* value, uint32_t defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    char text[8];
    const char* end = TagValueEnd(value);
    const int32_t length = TagDecodeText(value, end, text, 5);
    uint32_t token = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        const uint8_t c = i < length ? uint8_t(text[i]) : uint8_t(' ');
        token = token << 8 | (c < ' ' ? uint8_t(' ') : c);
    }
    return token;
}

int32_t TagFieldGetBinary(const char* value, uint8_t* buffer, int32_t size)
{
    if (value == nullptr)
        return 0;
    if (*value == '$')
    {
        int32_t count = 0;
        for (const char* at = value + 1; TagHexValue(at[0]) >= 0 && TagHexValue(at[1]) >= 0; at += 2)
        {
            if (buffer != nullptr)
            {
                if (count >= size)
                    break;
                buffer[count] = uint8_t(TagHexValue(at[0]) << 4 | TagHexValue(at[1]));
            }
            ++count;
        }
        return count;
    }
    if (*value == '^')
    {
        int32_t characters = 0;
        while ((uint8_t(value[1 + characters]) & 0x80) != 0)
            ++characters;
        const int32_t count = int32_t(int64_t(characters) * 7 / 8);
        if (buffer == nullptr)
            return count;
        const int32_t taken = count < size ? count : size;
        Binary7Decode(buffer, taken, value + 1);
        return taken;
    }
    return 0;
}

float TagFieldGetFloat(const char* value, float defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    bool negative = false;
    if (*value == '-' || *value == '+')
        negative = *value++ == '-';
    double number = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
        number = number * 10 + (*value - '0');
    if (*value == '.')
    {
        double scale = 0.1;
        for (++value; *value >= '0' && *value <= '9'; ++value, scale /= 10)
            number += (*value - '0') * scale;
    }
    return float(negative ? -number : number);
}

uint32_t TagFieldGetDate(const char* value, uint32_t defaultValue)
{
    if (defaultValue == 0)
        defaultValue = NetTimeNow();
    if (value == nullptr)
        return defaultValue;
    uint32_t seconds = 0;
    if (*value == '$')
    {
        int64_t number = 0;
        TagReadInteger(value, number);
        seconds = uint32_t(uint64_t(number));
    }
    else
    {
        const char* at = value;
        while (*at >= '0' && *at <= '9')
            ++at;
        if (at > value && uint8_t(*at) > ' ')
        {
            int32_t parts[6] = {};
            at = value;
            for (int32_t i = 0; i < 6; ++i)
            {
                if (!(*at >= '0' && *at <= '9'))
                    return defaultValue;
                int32_t number = 0;
                while (*at >= '0' && *at <= '9' && number < 100000)
                    number = number * 10 + (*at++ - '0');
                parts[i] = number;
                if (i < 5)
                {
                    if (uint8_t(*at) <= ' ' || (*at >= '0' && *at <= '9'))
                        return defaultValue;
                    ++at;
                }
            }
            if (parts[0] < 1970 || parts[0] > 2107 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 ||
                parts[3] > 23 || parts[4] > 59 || parts[5] > 61)
                return defaultValue;
            struct tm fields
            {
            };
            fields.tm_year = parts[0] - 1900;
            fields.tm_mon = parts[1] - 1;
            fields.tm_mday = parts[2];
            fields.tm_hour = parts[3];
            fields.tm_min = parts[4];
            fields.tm_sec = parts[5] > 59 ? 59 : parts[5];
            seconds = NetSecondsFromTime(&fields);
            if (seconds != 0)
                seconds += uint32_t(parts[5] > 59 ? parts[5] - 59 : 0);
        }
        else
        {
            uint64_t number = 0;
            for (at = value; *at >= '0' && *at <= '9'; ++at)
                number = number * 10 + uint64_t(*at - '0');
            seconds = uint32_t(number);
        }
    }
    return seconds != 0 ? seconds : defaultValue;
}

int32_t TagFieldGetDateParts(const char* value, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t plusSeconds)
{
    // A default that no real date gives tells "no time" apart.
    constexpr uint32_t kNoTime = 0xFFFFFFFFu;
    uint32_t seconds = TagFieldGetDate(value, kNoTime);
    if (seconds == kNoTime)
        return -1;
    return XmlDateFields(seconds + uint32_t(plusSeconds), year, month, day, hour, minute, second);
}

int32_t TagFieldGetStructure(const char* value, const char* format, void* data, int32_t dataSize)
{
    if (format == nullptr || data == nullptr || dataSize <= 0)
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    std::memset(bytes, 0, size_t(dataSize));
    if (value == nullptr)
        return 0;
    format = TagSkipFormatLabel(format);
    const char* end = TagValueEnd(value);
    const char* at = value;
    TagFormatItem item;
    bool repeat = false;
    int32_t offset = 0;
    int32_t items = 0;
    while (offset < dataSize && at < end && TagNextFormatItem(format, item, repeat))
    {
        const int32_t count = item.counted ? item.count : 1;
        if (item.letter == 'a')
        {
            offset += count;
            continue;
        }
        if (item.letter == 's')
        {
            const int32_t length = item.counted ? item.count : dataSize - offset;
            const char* stop = at;
            while (stop < end && *stop != ',')
                ++stop;
            char text[1024];
            const int32_t decoded = TagDecodeText(at, stop, text, sizeof text);
            for (int32_t i = 0; i < decoded && i < length - 1 && offset + i < dataSize; ++i)
                bytes[offset + i] = uint8_t(text[i]);
            offset += length;
            at = stop < end ? stop + 1 : stop;
            ++items;
            continue;
        }
        const int32_t width = TagItemWidth(item.letter);
        if (width == 0)
            break;
        for (int32_t i = 0; i < count && offset + width <= dataSize && at < end; ++i, offset += width)
        {
            bool negative = false;
            if (*at == '-')
                negative = *at++ == '-';
            uint32_t number = 0;
            for (int32_t digit; at < end && (digit = TagHexValue(*at)) >= 0; ++at)
                number = number << 4 | uint32_t(digit);
            TagStoreWidth(bytes + offset, width, negative ? uint32_t(0) - number : number);
            while (at < end && *at != ',')
                ++at;
            if (at < end)
                ++at;
            ++items;
        }
        if (offset + width > dataSize)
            break;
    }
    return items;
}

int32_t TagFieldGetDelim(const char* value, char* buffer, int32_t size, int32_t index, char delimiter,
                         const char* defaultText)
{
    if (value == nullptr || index < 0)
        return TagCopyDefault(defaultText, buffer, size);
    const char* end = TagValueEnd(value);
    const char* at = value;
    for (int32_t item = 0; at <= end; ++item)
    {
        const char* stop = at;
        bool quoted = false;
        while (stop < end && (quoted || *stop != delimiter))
        {
            if (*stop == '"')
                quoted = !quoted;
            ++stop;
        }
        if (item == index)
        {
            const char* start = at;
            const char* finish = stop;
            if (finish - start >= 2 && *start == '"' && finish[-1] == '"')
            {
                ++start;
                --finish;
            }
            return TagDecodeText(start, finish, buffer, size);
        }
        if (stop >= end)
            break;
        at = stop + 1;
    }
    return TagCopyDefault(defaultText, buffer, size);
}
