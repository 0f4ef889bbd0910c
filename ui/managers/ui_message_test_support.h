/*
 * Gives tests predictable text and competitor data, so an expected message can be spelled out
 * exactly. A test stores strings under the hash StringCrc32Of returns, and the formatters write
 * their tag and raw number into the caller's buffer. Competitors are filled through Add and read
 * back through the callbacks in links.
 */
#pragma once
// Stand-ins for the feedback messages' tests: a language whose strings a test sets and whose
// number and time formats write a tag with the format code, and a table of competitors.
#include <cstdint>
#include <map>
#include <string>

#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "player/players/language_manager.h"
#include "ui/managers/localised_text_formatter.h"

inline uint32_t StringCrc32Of(const char* name)
{
    return StringCrc32(name);
}

class MessageTestLanguage : public LanguageManager
{
public:
    static constexpr NumberFormat kPlain{0, 0, 0, 0};

    // An id the test did not set answers null. The pointer leads into the map's own string, so
    // changing or erasing that entry ends its use.
    const char16_t* LookUpString(uint32_t stringId) override
    {
        auto it = strings.find(stringId);
        return it != strings.end() ? it->second.c_str() : nullptr;
    }
    void FormatFloatValue(FixedWideString& out, float value, uint32_t code) override
    {
        // Counts the float and integer formats only; the three time formats leave it alone.
        ++formatCalls;
        FixedWideStringN<32> number;
        number.SetFloat(value, 2, false, 0, 0);
        Tag(out, u"F", code);
        out.AppendText(number);
    }
    void FormatIntegerValue(FixedWideString& out, int32_t value, uint32_t code) override
    {
        ++formatCalls;
        // Tag comes first because it replaces what the buffer holds: value 42 with code 7 gives
        // "I7:42".
        Tag(out, u"I", code);
        out.AppendInt(value);
    }
    void FormatRaceTime(FixedWideString& out, int64_t microseconds, bool withSign) override
    {
        out.Assign(withSign ? u"R+:" : u"R:");
        out.AppendInt64(microseconds, kPlain);
    }
    void FormatSeconds(FixedWideString& out, int64_t microseconds) override
    {
        out.Assign(u"S:");
        out.AppendInt64(microseconds, kPlain);
    }
    void FormatDefaultTime(FixedWideString& out, int64_t microseconds) override
    {
        out.Assign(u"T3:");
        out.AppendInt64(microseconds, kPlain);
    }

    std::map<uint32_t, std::u16string> strings;
    uint32_t formatCalls = 0;

private:
    static void Tag(FixedWideString& out, const char16_t* kind, uint32_t code)
    {
        out.Assign(kind);
        out.AppendInt(int32_t(code));
        out.AppendChar(u':');
    }
};

struct MessageTestCompetitors
{
    static constexpr int32_t kSlots = 8;
    struct Slot
    {
        bool active = false;
        bool cop = false;
        FixedWideStringN<32> name;
    };

    MessageTestCompetitors()
    {
        // The callbacks reach the slots through this address, so a copied table would still read
        // the original's slots.
        links.context = this;
        links.isActive = [](const void* c, int32_t i) { return Get(c, i) != nullptr && Get(c, i)->active; };
        links.isCop = [](const void* c, int32_t i) { return Get(c, i) != nullptr && Get(c, i)->cop; };
        links.getName = [](const void* c, int32_t i) -> const FixedWideString* {
            return Get(c, i) != nullptr ? &Get(c, i)->name : nullptr;
        };
    }
    // The index is not checked here and must be 0 to 7.
    void Add(int32_t index, const char16_t* name, bool cop)
    {
        slots[index].active = true;
        slots[index].cop = cop;
        slots[index].name.Assign(name);
    }
    static const Slot* Get(const void* c, int32_t i)
    {
        // Index -1 or 8 gives null, which the callbacks turn into false or a null name.
        return i >= 0 && i < kSlots ? &static_cast<const MessageTestCompetitors*>(c)->slots[i] : nullptr;
    }

    Slot slots[kSlots];
    UIMessageCompetitors links;
};
