#pragma once
#include <cstdint>
#include <cstring>

#include "core/text/fixed_wide_string.h"

// The least of a UI feedback message: three texts of 96 characters, each a string over the
// record's own buffer, and the rest of the record. A record moves only through UIMessageCopy:
// a byte-wise copy would leave the strings pointing into the source record.
struct UIMessage
{
    static constexpr uint32_t kTextCapacity = 96;
    static constexpr uint32_t kFieldWords = 50; // kind, colours, timings: the UI managers' own

    UIMessage()
        : text(textBuffer, kTextCapacity), subText1(subText1Buffer, kTextCapacity),
          subText2(subText2Buffer, kTextCapacity)
    {
    }
    UIMessage(const UIMessage&) = delete;
    UIMessage& operator=(const UIMessage&) = delete;

    char16_t textBuffer[kTextCapacity] = {};
    char16_t subText1Buffer[kTextCapacity] = {};
    char16_t subText2Buffer[kTextCapacity] = {};
    FixedWideString text;
    FixedWideString subText1;
    FixedWideString subText2;
    uint32_t fields[kFieldWords] = {};
};

// Copies the texts through the strings' own copy, then the remaining fields.
inline UIMessage* UIMessageCopy(UIMessage* destination, const UIMessage* source)
{
    if (destination == source)
        return destination;
    destination->text.Assign(source->text);
    destination->subText1.Assign(source->subText1);
    destination->subText2.Assign(source->subText2);
    std::memcpy(destination->fields, source->fields, sizeof(destination->fields));
    return destination;
}
