/*
 * Turns an extras item's text, either plain TYPE:number or a PC{...} block within a longer string,
 * into a type and a number. It narrows the text to one range, splits that at the first colon, then
 * looks up the name and reads the number. Anything not found keeps the default from
 * ExtrasItemValue.
 */
#include "ui/viewmodels/extras_item_value.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/text/crc.h"

namespace DovViewModels
{
ExtrasItemValue ParseExtrasItemValue(const char* text)
{
    ExtrasItemValue out;
    if (text == nullptr)
        return out;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // Braced text without a PC block yields the defaults; a missing closing brace lets the range
    // run to the end of the text.
    if (std::strchr(text, '{') != nullptr)
    {
        const char* pc = std::strstr(text, "PC{");
        if (pc == nullptr)
            return out;
        begin = pc + 3;
        const char* close = std::strchr(begin, '}');
        if (close != nullptr)
            end = close;
    }
    // Bounded by end, so a colon after the closing brace is not picked up.
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', size_t(end - begin)));
    const char* nameEnd = colon != nullptr ? colon : end;
    // No type name is longer than this; a longer one is no type.
    char name[16];
    const size_t nameLength = size_t(nameEnd - begin);
    if (nameLength >= sizeof name)
        return out;
    std::memcpy(name, begin, nameLength);
    name[nameLength] = 0;
    static const struct
    {
        const char* name;
        int32_t type;
    } kTypes[] = {{"CREDITS", ExtrasItemValue::kCredits},
                  {"TUTORIAL", ExtrasItemValue::kTutorial},
                  {"WEAPON", ExtrasItemValue::kWeapon},
                  {"TRAILER", ExtrasItemValue::kTrailer}};
    const uint32_t crc = StringCrc32(name);
    // An unknown name leaves the type at its default, yet the number is still read.
    for (const auto& t : kTypes)
    {
        if (StringCrc32(t.name) == crc)
            out.type = t.type;
    }
    if (colon != nullptr)
    {
        // The number as atoi reads it, from a bounded copy.
        char digits[24];
        const size_t length = size_t(end - (colon + 1));
        const size_t kept = length < sizeof digits - 1 ? length : sizeof digits - 1;
        std::memcpy(digits, colon + 1, kept);
        digits[kept] = 0;
        const long number = std::strtol(digits, nullptr, 10);
        // Clamping matters where long is 64 bits: 3000000000 becomes INT32_MAX instead of
        // wrapping.
        out.number = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : int32_t(number);
    }
    return out;
}
} // namespace DovViewModels
