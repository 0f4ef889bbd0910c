/*
 * Maps a stored locale text to a language id and remembers the answer in one state object for the
 * whole process. The registry path has to be set before the first query, since setting it later
 * does not discard a remembered answer.
 */
#include "app/platform/registry_locale.h"

#include <cstring>
#include <strings.h>

#include "platform/user_folders.h"

namespace
{
constexpr uint32_t kValueBuffer = 64;

// Position gives the id, index plus one: "de" at index 5 is language 6. Reordering the table
// changes the ids.
const char* const kLocaleTexts[] = {"en_us", "en_uk", "fr_fr", "es", "it",    "de", "ru",
                                    "pl",    "cs",    "hu",    "ja", "zh_tw", "nl"};

struct LocaleState
{
    char keyPath[260] = {};
    char valueName[64] = {};
    bool read = false;
    uint32_t language = 1;
};

LocaleState& State()
{
    static LocaleState state;
    return state;
}

void CopyCut(char* out, size_t size, const char* text)
{
    std::strncpy(out, text != nullptr ? text : "", size - 1);
    // strncpy writes no terminator when the text fills the space it is given.
    out[size - 1] = 0;
}
} // namespace

void SetLocaleRegistryPath(const char* keyPath, const char* valueName)
{
    LocaleState& s = State();
    CopyCut(s.keyPath, sizeof s.keyPath, keyPath);
    CopyCut(s.valueName, sizeof s.valueName, valueName);
}

uint32_t LocaleTextToLanguage(const char* text)
{
    if (text == nullptr)
        return 1;
    for (uint32_t i = 0; i < sizeof kLocaleTexts / sizeof kLocaleTexts[0]; ++i)
        if (strcasecmp(text, kLocaleTexts[i]) == 0)
            return i + 1;
    return 1;
}

const char* LanguageLocaleText(uint32_t language)
{
    return language >= 1 && language <= sizeof kLocaleTexts / sizeof kLocaleTexts[0] ? kLocaleTexts[language - 1]
                                                                                       : nullptr;
}

uint32_t GetLocaleLanguage()
{
    LocaleState& s = State();
    if (s.read)
        return s.language;
    // Set before the read, so a missing value is remembered as 1 and not looked up again.
    s.read = true;
    s.language = 1;
    char value[kValueBuffer] = {};
    if (platform::ReadRegistryValue(s.keyPath, s.valueName, value, sizeof value))
    {
        value[kValueBuffer - 1] = 0;
        s.language = LocaleTextToLanguage(value);
    }
    return s.language;
}

void ResetLocaleLanguageForTests()
{
    LocaleState& s = State();
    s.read = false;
    s.language = 1;
}
