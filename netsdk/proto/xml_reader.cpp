#include "netsdk/proto/xml_reader.h"

#include "netsdk/base/net_time.h"

#include <cstring>
#include <ctime>

namespace
{
bool IsBlank(char c)
{
    return c != 0 && uint8_t(c) <= ' ';
}

bool EndsName(char c)
{
    return c == 0 || IsBlank(c) || c == '>' || c == '/';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// Past the first occurrence of the terminator, or null when the text ends first.
const char* SkipPast(const char* p, const char* terminator)
{
    const char* found = std::strstr(p, terminator);
    return found != nullptr ? found + std::strlen(terminator) : nullptr;
}

// Past a section opened by "<!": a comment to its "-->", CDATA to its "]]>", anything else to the
// '>' that balances the '<' met on the way.
const char* SkipBangSection(const char* p)
{
    if (std::strncmp(p, "<!--", 4) == 0)
        return SkipPast(p + 4, "-->");
    if (std::strncmp(p, "<![CDATA[", 9) == 0)
        return SkipPast(p + 9, "]]>");
    int32_t depth = 0;
    for (; *p != 0; ++p)
    {
        if (*p == '<')
            ++depth;
        else if (*p == '>' && --depth == 0)
            return p + 1;
    }
    return nullptr;
}

// The '>' ending the tag at p (quoted attribute values passed over whole), or null.
const char* TagEnd(const char* p)
{
    char quote = 0;
    for (++p; *p != 0; ++p)
    {
        if (quote != 0)
        {
            if (*p == quote)
                quote = 0;
        }
        else if (*p == '"' || *p == '\'')
            quote = *p;
        else if (*p == '>')
            return p;
    }
    return nullptr;
}

bool SelfClosing(const char* tagEnd)
{
    return tagEnd[-1] == '/';
}

// Past the element, declaration or section at p (which is a '<'), or null when the text ends first.
const char* SkipRaw(const char* p)
{
    if (p[1] == '?')
        return SkipPast(p + 2, "?>");
    if (p[1] == '!')
        return SkipBangSection(p);
    int32_t depth = 0;
    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (p[1] == '!')
            p = SkipBangSection(p);
        else if (p[1] == '?')
            p = SkipPast(p + 2, "?>");
        else if (p[1] == '/')
        {
            p = std::strchr(p, '>');
            if (p == nullptr)
                return nullptr;
            ++p;
            if (--depth <= 0)
                return p;
        }
        else
        {
            const char* end = TagEnd(p);
            if (end == nullptr)
                return nullptr;
            p = end + 1;
            if (!SelfClosing(end))
                ++depth;
            else if (depth == 0)
                return p;
        }
        if (p == nullptr)
            return nullptr;
    }
    return nullptr;
}

// Matches one path name (up to '.' or the path's end) against the tag name at name; on a match
// the path position after the name.
const char* MatchName(const char* name, const char* path)
{
    while (*path != 0 && *path != '.')
    {
        if (path[0] == '%' && path[1] == '*')
        {
            path += 2;
            const char next = *path;
            if (next == 0 || next == '.')
            {
                while (!EndsName(*name))
                    ++name;
            }
            else
            {
                while (!EndsName(*name) && *name != next)
                    ++name;
            }
            continue;
        }
        if (EndsName(*name) || *name != *path)
            return nullptr;
        ++name;
        ++path;
    }
    return EndsName(*name) ? path : nullptr;
}

// The content of an element: after the '>' of its start tag, or null when it is self-closing or
// cut. A pointer that is no start tag already is a content position.
const char* ContentOf(const char* element)
{
    if (element == nullptr)
        return nullptr;
    if (element[0] != '<' || std::strncmp(element, "<![CDATA[", 9) == 0)
        return element;
    const char* end = TagEnd(element);
    if (end == nullptr || SelfClosing(end))
        return nullptr;
    return end + 1;
}

// Decodes the entity after an '&' at p into out; the position after it.
const char* DecodeEntity(const char* p, char* out, const char** text, int32_t* textLength)
{
    struct Named
    {
        const char* name;
        char value;
        bool semicolonOptional;
    };
    static const Named kNamed[] = {{"amp", '&', true}, {"apos", '\'', true}, {"quot", '"', false},
                                   {"lt", '<', false},  {"gt", '>', false}};
    *text = nullptr;
    *textLength = 0;
    ++p;
    if (*p == '#')
    {
        uint32_t value = 0;
        if (p[1] == 'x' || p[1] == 'X')
        {
            for (p += 2;; ++p)
            {
                const char c = *p;
                if (c >= '0' && c <= '9')
                    value = value * 16 + uint32_t(c - '0');
                else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    value = value * 16 + uint32_t((c | 0x20) - 'a' + 10);
                else
                    break;
            }
        }
        else
        {
            for (++p; *p >= '0' && *p <= '9'; ++p)
                value = value * 10 + uint32_t(*p - '0');
        }
        *out = char(value & 0xFF);
        return *p == ';' ? p + 1 : p;
    }
    for (const Named& named : kNamed)
    {
        const size_t length = std::strlen(named.name);
        if (std::strncmp(p, named.name, length) == 0 && (p[length] == ';' || named.semicolonOptional))
        {
            *out = named.value;
            p += length;
            return *p == ';' ? p + 1 : p;
        }
    }
    // Not known: a marker, then the name as plain text.
    *out = '~';
    const char* start = p;
    while (*p != 0 && *p != ';' && *p != '<' && !IsBlank(*p))
        ++p;
    *text = start;
    *textLength = int32_t(p - start);
    return *p == ';' ? p + 1 : p;
}

struct Output
{
    char* buffer;
    int32_t size;
    int32_t length = 0;

    void Put(char c)
    {
        if (length < size - 1)
            buffer[length++] = c;
    }
};

// Copies text up to stop (or the end), entities decoded; trailing blanks removed.
void CopyDecoded(const char* p, char stop1, char stop2, Output& out)
{
    while (*p != 0 && *p != stop1 && *p != stop2)
    {
        if (*p != '&')
        {
            out.Put(*p++);
            continue;
        }
        char decoded = 0;
        const char* text = nullptr;
        int32_t textLength = 0;
        p = DecodeEntity(p, &decoded, &text, &textLength);
        // A reference to character 0 would cut the text short: it is dropped.
        if (decoded != 0)
            out.Put(decoded);
        for (int32_t i = 0; i < textLength; ++i)
            out.Put(text[i]);
    }
    while (out.length > 0 && uint8_t(out.buffer[out.length - 1]) <= ' ')
        --out.length;
    out.buffer[out.length] = 0;
}

int32_t CopyDefault(char* buffer, int32_t size, const char* defaultText)
{
    if (defaultText == nullptr)
        return -1;
    Output out{buffer, size};
    for (const char* p = defaultText; *p != 0; ++p)
        out.Put(*p);
    out.buffer[out.length] = 0;
    return out.length;
}

// The value of the named attribute of the start tag at element; null when absent. quote is the
// value's closing quote, or 0 for an unquoted value.
const char* FindAttrib(const char* element, const char* name, char* quote)
{
    if (element == nullptr || name == nullptr || element[0] != '<' || element[1] == '/' || element[1] == '!' ||
        element[1] == '?')
        return nullptr;
    const char* p = element + 1;
    while (!EndsName(*p))
        ++p;
    const size_t nameLength = std::strlen(name);
    for (;;)
    {
        p = SkipBlanks(p);
        if (*p == 0 || *p == '>' || *p == '/')
            return nullptr;
        const char* attrib = p;
        while (*p != 0 && !IsBlank(*p) && *p != '=' && *p != '>' && *p != '/')
            ++p;
        const size_t length = size_t(p - attrib);
        p = SkipBlanks(p);
        if (*p != '=')
            return nullptr;
        p = SkipBlanks(p + 1);
        char q = 0;
        if (*p == '"' || *p == '\'')
            q = *p++;
        const char* value = p;
        if (q != 0)
        {
            while (*p != 0 && *p != q)
                ++p;
        }
        else
        {
            while (*p != 0 && !IsBlank(*p) && *p != '>')
                ++p;
        }
        if (length == nameLength && std::strncmp(attrib, name, length) == 0)
        {
            *quote = q;
            return value;
        }
        if (*p == 0)
            return nullptr;
        if (q != 0)
            ++p;
    }
}

uint32_t PackToken(const char* p, char stop1, char stop2)
{
    uint32_t token = 0x20202020u;
    for (; *p != 0 && !IsBlank(*p) && *p != stop1 && *p != stop2; ++p)
        token = (token << 8) | uint8_t(*p);
    return token;
}

// A run of decimal digits into value (0 when none, saturated well above any valid field).
const char* ReadNumber(const char* p, int32_t* value)
{
    int32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v < 100000 ? v * 10 + (*p - '0') : v;
    *value = v;
    return p;
}

bool ParseDate(const char* p, uint32_t* seconds)
{
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    p = ReadNumber(p, &year);
    if (*p == '.' || *p == '-')
        ++p;
    p = ReadNumber(p, &month);
    if (*p == '.' || *p == '-')
        ++p;
    p = ReadNumber(p, &day);
    if (*p == ' ' || *p == 'T')
        ++p;
    p = ReadNumber(p, &hour);
    if (*p == ':')
        ++p;
    p = ReadNumber(p, &minute);
    if (*p == ':')
        ++p;
    ReadNumber(p, &second);
    if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 61)
        return false;
    // The leap seconds 60 and 61 have no broken-down match, so the second is added afterwards.
    struct tm fields
    {
    };
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    const uint32_t base = NetSecondsFromTime(&fields);
    if (base == 0 && (year != 1970 || month != 1 || day != 1 || hour != 0 || minute != 0))
        return false; // a day the month does not have
    *seconds = base + uint32_t(second);
    return true;
}

int32_t ParseInteger(const char* p)
{
    p = SkipBlanks(p);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + uint32_t(*p - '0');
    return negative ? int32_t(0u - value) : int32_t(value);
}

// The content at element with its blanks skipped, or null when missing or empty.
const char* FilledContent(const char* element)
{
    const char* content = ContentOf(element);
    if (content == nullptr)
        return nullptr;
    content = SkipBlanks(content);
    return (*content == 0 || (*content == '<' && std::strncmp(content, "<![CDATA[", 9) != 0)) ? nullptr : content;
}
} // namespace

const char* XmlSkipElement(const char* element)
{
    if (element == nullptr || element[0] != '<')
        return nullptr;
    const char* p = SkipRaw(element);
    if (p == nullptr)
        return nullptr;
    p = SkipBlanks(p);
    return *p != 0 ? p : nullptr;
}

const char* XmlFindElement(const char* text, const char* path)
{
    if (text == nullptr || path == nullptr)
        return nullptr;
    const char* p = text;
    if (*path == '.')
    {
        ++path;
        if (*p == '<')
        {
            p = ContentOf(p);
            if (p == nullptr)
                return nullptr;
        }
    }
    for (;;)
    {
        while (*p != 0 && *p != '<')
            ++p;
        if (*p == 0 || p[1] == '/')
            return nullptr;
        if (p[1] == '?' || p[1] == '!')
        {
            p = SkipRaw(p);
            if (p == nullptr)
                return nullptr;
            continue;
        }
        const char* rest = MatchName(p + 1, path);
        if (rest != nullptr && *rest == 0)
            return p;
        if (rest != nullptr)
        {
            const char* end = TagEnd(p);
            if (end == nullptr)
                return nullptr;
            if (!SelfClosing(end))
            {
                path = rest + 1;
                p = end + 1;
                if (*path == 0)
                    return p;
                continue;
            }
        }
        p = SkipRaw(p);
        if (p == nullptr)
            return nullptr;
    }
}

const char* XmlNextElement(const char* element)
{
    if (element == nullptr || element[0] != '<')
        return nullptr;
    const char* name = element + 1;
    size_t nameLength = 0;
    while (!EndsName(name[nameLength]))
        ++nameLength;
    const char* p = SkipRaw(element);
    while (p != nullptr)
    {
        while (*p != 0 && *p != '<')
            ++p;
        if (*p == 0 || p[1] == '/')
            return nullptr;
        if (p[1] != '?' && p[1] != '!' && std::strncmp(p + 1, name, nameLength) == 0 && EndsName(p[1 + nameLength]))
            return p;
        p = SkipRaw(p);
    }
    return nullptr;
}

int32_t XmlContentText(const char* element, char* buffer, int32_t size, const char* defaultText)
{
    if (buffer == nullptr || size < 1)
        return -1;
    const char* content = FilledContent(element);
    if (content == nullptr)
        return CopyDefault(buffer, size, defaultText);
    Output out{buffer, size};
    if (std::strncmp(content, "<![CDATA[", 9) == 0)
    {
        for (const char* p = SkipBlanks(content + 9); *p != 0 && std::strncmp(p, "]]>", 3) != 0; ++p)
            out.Put(*p);
        while (out.length > 0 && uint8_t(out.buffer[out.length - 1]) <= ' ')
            --out.length;
        out.buffer[out.length] = 0;
    }
    else
        CopyDecoded(content, '<', '<', out);
    if (out.length == 0 && defaultText != nullptr)
        return CopyDefault(buffer, size, defaultText);
    return out.length;
}

int32_t XmlContentInteger(const char* element, int32_t defaultValue)
{
    const char* content = FilledContent(element);
    return content != nullptr ? ParseInteger(content) : defaultValue;
}

uint32_t XmlContentToken(const char* element, uint32_t defaultValue)
{
    if (element == nullptr)
        return defaultValue;
    const char* content = ContentOf(element);
    return content != nullptr ? PackToken(SkipBlanks(content), '<', '<') : 0x20202020u;
}

uint32_t XmlContentDate(const char* element, uint32_t defaultValue)
{
    const char* content = FilledContent(element);
    uint32_t seconds = 0;
    return content != nullptr && ParseDate(content, &seconds) ? seconds : defaultValue;
}

uint32_t XmlContentAddress(const char* element, uint32_t defaultValue)
{
    const char* p = FilledContent(element);
    if (p == nullptr)
        return defaultValue;
    uint32_t address = 0;
    for (int32_t part = 0; part < 4; ++part)
    {
        if (part > 0 && *p++ != '.')
            return defaultValue;
        if (*p < '0' || *p > '9')
            return defaultValue;
        int32_t value = 0;
        p = ReadNumber(p, &value);
        if (value > 255)
            return defaultValue;
        address = (address << 8) | uint32_t(value);
    }
    return address;
}

int32_t XmlContentBytes(const char* element, uint8_t* buffer, int32_t size)
{
    if (size < 0)
        return -1;
    const char* p = FilledContent(element);
    if (p == nullptr)
        return 0;
    auto nibble = [](char c) -> int32_t {
        if (c >= '0' && c <= '9')
            return c - '0';
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            return (c | 0x20) - 'a' + 10;
        return -1;
    };
    int32_t count = 0;
    for (; nibble(p[0]) >= 0 && nibble(p[1]) >= 0; p += 2)
    {
        if (buffer != nullptr)
        {
            if (count >= size)
                break;
            buffer[count] = uint8_t(nibble(p[0]) * 16 + nibble(p[1]));
        }
        ++count;
    }
    return count;
}

int32_t XmlAttribText(const char* element, const char* name, char* buffer, int32_t size, const char* defaultText)
{
    if (buffer == nullptr || size < 1)
        return -1;
    char quote = 0;
    const char* value = FindAttrib(element, name, &quote);
    if (value == nullptr)
        return CopyDefault(buffer, size, defaultText);
    Output out{buffer, size};
    if (quote != 0)
        CopyDecoded(value, quote, quote, out);
    else
    {
        // An unquoted value runs to the next blank or the tag's end.
        const char* end = value;
        while (*end != 0 && !IsBlank(*end) && *end != '>')
            ++end;
        for (const char* p = value; p < end; ++p)
            out.Put(*p);
        out.buffer[out.length] = 0;
    }
    return out.length;
}

int32_t XmlAttribInteger(const char* element, const char* name, int32_t defaultValue)
{
    char quote = 0;
    const char* value = FindAttrib(element, name, &quote);
    if (value == nullptr)
        return defaultValue;
    auto isWord = [&](const char* word, size_t length) {
        if (strncasecmp(value, word, length) != 0)
            return false;
        const char after = value[length];
        return after == quote || after == 0 || IsBlank(after) || after == '>';
    };
    if (isWord("true", 4))
        return 1;
    if (isWord("false", 5))
        return 0;
    return ParseInteger(value);
}

uint32_t XmlAttribToken(const char* element, const char* name, uint32_t defaultValue)
{
    char quote = 0;
    const char* value = FindAttrib(element, name, &quote);
    if (value == nullptr)
        return defaultValue;
    return PackToken(SkipBlanks(value), quote != 0 ? quote : '>', '>');
}

uint32_t XmlAttribDate(const char* element, const char* name, uint32_t defaultValue)
{
    char quote = 0;
    const char* value = FindAttrib(element, name, &quote);
    uint32_t seconds = 0;
    return value != nullptr && ParseDate(SkipBlanks(value), &seconds) ? seconds : defaultValue;
}

int32_t XmlDateFields(uint32_t seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                      int32_t* minute, int32_t* second)
{
    struct tm fields
    {
    };
    if (NetTimeFromSeconds(&fields, seconds) == nullptr)
        return -1;
    if (year != nullptr)
        *year = fields.tm_year + 1900;
    if (month != nullptr)
        *month = fields.tm_mon + 1;
    if (day != nullptr)
        *day = fields.tm_mday;
    if (hour != nullptr)
        *hour = fields.tm_hour;
    if (minute != nullptr)
        *minute = fields.tm_min;
    if (second != nullptr)
        *second = fields.tm_sec;
    return 0;
}
