/*
 * Builds ids from text names and writes ids as hexadecimal text.
 */
#include "resource/loader/resource_id.h"

#include "core/text/crc.h"
#include "core/text/fixed_string.h"

ResourceId ResourceId::FromName(const char* name)
{
    ResourceId id;
    id.low = name != nullptr ? Crc32NoCase(name) : 0;
    return id;
}

void ResourceId::ToText(FixedString& out) const
{
    char text[17];
    static const char digits[] = "0123456789abcdef";
    const uint64_t value = Value();
    // The shift falls from 60 to 0, so the first digit is the high word's top four bits.
    for (int i = 0; i < 16; ++i)
        text[i] = digits[(value >> (60 - 4 * i)) & 0xF];
    text[16] = 0;
    out.Append(text);
}
