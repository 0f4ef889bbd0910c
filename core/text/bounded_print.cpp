#include "core/text/bounded_print.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Finds the first "I64" size inside a conversion, or null. Only conversions are looked at, so a
// literal "I64" in the text stays as it is.
const char* FindI64Size(const char* format)
{
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while ((*p >= '0' && *p <= '9') || *p == '*')
            ++p;
        if (*p == '.')
        {
            ++p;
            while ((*p >= '0' && *p <= '9') || *p == '*')
                ++p;
        }
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
            return p;
        if (*p == 0)
            break;
    }
    return nullptr;
}

// Copies format to out with every "I64" conversion size written as "ll"; out holds
// strlen(format) + 1 characters, which is enough because each rewrite shortens the text.
void RewriteI64(const char* format, char* out)
{
    const char* from = format;
    while (const char* at = FindI64Size(from))
    {
        const size_t head = size_t(at - from);
        std::memcpy(out, from, head);
        out += head;
        *out++ = 'l';
        *out++ = 'l';
        from = at + 3;
    }
    std::strcpy(out, from);
}
} // namespace

int PlatformBoundedPrintV(char* buffer, size_t count, const char* format, va_list args)
{
    if (buffer == nullptr || format == nullptr)
        return -1;
    char local[512];
    std::unique_ptr<char[]> large;
    // Most formats hold no 'I' at all; only those are parsed for the size.
    if (std::strchr(format, 'I') != nullptr && FindI64Size(format) != nullptr)
    {
        const size_t length = std::strlen(format);
        char* rewritten = local;
        if (length >= sizeof(local))
        {
            // Only formats of hundreds of characters get here.
            large.reset(new char[length + 1]);
            rewritten = large.get();
        }
        RewriteI64(format, rewritten);
        format = rewritten;
    }
    const int length = std::vsnprintf(buffer, count + 1, format, args);
    if (length < 0)
    {
        buffer[0] = 0;
        return -1;
    }
    return size_t(length) <= count ? length : -1;
}

int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const int result = PlatformBoundedPrintV(buffer, size - 1, format, args);
    if (result < 0 || size_t(result) >= size)
    {
        buffer[size - 1] = 0;
        return int(size - 1);
    }
    return result;
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatToBufferV(buffer, size, format, args);
    va_end(args);
    return result;
}
