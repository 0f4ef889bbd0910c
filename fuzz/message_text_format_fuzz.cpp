// Localised strings come from the language bundles: format any text with one parameter of every
// kind, through the language manager's own number and time formats, into a message-sized and a
// one-unit output.
#include "fuzz/fuzz_harness.h"
#include "player/players/language_manager.h"
#include "ui/managers/localised_text_formatter.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Answers string lookups with the input's own text, so the formatter meets it as if it were a
// localised string. Run widens the bytes to 16-bit units, hands them to the language object as
// string 500, and formats that string three times with parameters whose values come from the same
// leading bytes. Seeds does the reverse widening, turning plain texts into byte pairs that Run
// joins again.
class FuzzLanguage : public LanguageManager
{
public:
    // Id 90 serves both the "where" parameter and the list, which is given it along with its
    // items; other ids find nothing.
    const char16_t* LookUpString(uint32_t stringId) override
    {
        if (stringId == 500)
            return text;
        return stringId == 90 ? u", " : nullptr;
    }
    // Borrowed, not owned: Run points it at a new buffer before it formats, as the language object
    // outlives each run's buffer.
    const char16_t* text = u"";
};

void Run(const uint8_t* data, size_t size)
{
    // An odd last byte is left out of the text: 5 bytes make 2 units, though the fifth still sets
    // the time below.
    static FuzzLanguage language;
    // Two bytes per unit, in a buffer of exactly that many units and the terminator.
    const size_t units = size / 2;
    std::unique_ptr<char16_t[]> text(new char16_t[units + 1]);
    // Low byte first, whatever the host's byte order: 0x41 0x00 becomes the letter A.
    for (size_t i = 0; i < units; ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    text[units] = 0;
    language.text = text.get();

    // A text starting with "Y" (89) gives a score of about 32.93.
    const float value = size > 0 ? float(int8_t(data[0])) * 0.37f : 0.0f;
    NumberMessageParameter number, integer;
    number.Set("score", value, 0);
    integer.SetInteger("rank", size > 1 ? int32_t(int8_t(data[1])) : 0, size > 2 ? data[2] & 1 : 0);
    TextMessageParameter name;
    name.Set("name", u"Ace");
    StringIdMessageParameter id;
    id.Set("where", 90);
    LanguageNameMessageParameter lang;
    lang.Set("lang", size > 3 ? int32_t(data[3] % 10) : 1);
    TimeMessageParameter time;
    time.Set("time", size > 4 ? uint64_t(data[4]) * 1234567u : 0);
    GamerTagMessageParameter tag;
    tag.Set("player", 3, 1);
    // The list refers to parameters that are also passed on their own, so they must stay alive
    // until the last Format.
    UIMessageParameter* items[2] = {&name, &number};
    ListMessageParameter list;
    list.Set("players", items, 2, 90);
    UIMessageParameter* all[8] = {&number, &integer, &name, &id, &lang, &time, &tag, &list};

    LocalisedTextFormatter formatter;
    formatter.Initialise(&language, nullptr, nullptr);
    FixedWideStringN<96> out;
    formatter.Format(out, 500, all, 8);
    FixedWideStringN<1> tiny;
    formatter.Format(tiny, 500, all, 8);
    // With a count of 0 the same text is formatted with no parameters to match its names.
    formatter.Format(out, 500, all, 0);
}

std::vector<std::string> Seeds()
{
    const char* texts[] = {"You scored {score} points", "{ score }/{rank(ADD:1)} {name}",
                           "{time(TIME:SECS)} {time} {lang} {where}", "{players} and {player}",
                           "{sc(SPEED)ore} {nosuch} { unclosed", "{{{{(((())))}}}}"};
    std::vector<std::string> seeds;
    for (const char* t : texts)
    {
        std::string s;
        // The terminator is left out because Run adds its own.
        for (const char* p = t; *p != 0; ++p)
        {
            s.push_back(*p);
            s.push_back('\0');
        }
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(message_text_format, Run, Seeds)
