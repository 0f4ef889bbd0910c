/*
 * Turns language numbers into codes and locale names by table lookup, and compares UTF-16 text in
 * a language's sort order. LanguageLocaleCache::Get goes from the number to the game's locale
 * name, from there to the system's name, and then creates the locale object. CompareWideByLocale
 * takes such an object, converts both texts to wchar_t and leaves the ordering to the C library.
 */
#include "core/text/language.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace
{
struct LanguageCode
{
    const char* code;
    uint32_t number;
};

// The number of each pair equals its index.
const LanguageCode kCodes[kLanguageCount] = {
    {"", 0},   {"EN_US", 1}, {"EN_UK", 2}, {"FR", 3},  {"ES", 4},  {"IT", 5},  {"DE", 6},
    {"RU", 7}, {"PL", 8},    {"CS", 9},    {"HU", 10}, {"JA", 11}, {"ZH", 12}, {"NL", 13},
};

// Indexed by language number, so the order must match kCodes. The size is fixed by kLanguageCount:
// a list that is too short still compiles and leaves null pointers at the end.
const char* const kLocaleNames[kLanguageCount] = {
    "english-us",
    "english-us",
    "english_uk",
    "french",
    "spanish",
    "italian",
    "german",
    "russian",
    "polish",
    "czech",
    "hungarian",
    "japanese",
    "chinese-traditional",
    "dutch",
};

struct LocaleMapping
{
    const char* game;
    const char* system;
};

// The game names locales the way its first platform did; these are the names ours knows.
const LocaleMapping kSystemNames[] = {
    {"english-us", "en_US.UTF-8"}, {"english_uk", "en_GB.UTF-8"}, {"french", "fr_FR.UTF-8"},
    {"spanish", "es_ES.UTF-8"},    {"italian", "it_IT.UTF-8"},    {"german", "de_DE.UTF-8"},
    {"russian", "ru_RU.UTF-8"},    {"polish", "pl_PL.UTF-8"},     {"czech", "cs_CZ.UTF-8"},
    {"hungarian", "hu_HU.UTF-8"},  {"japanese", "ja_JP.UTF-8"},   {"chinese-traditional", "zh_TW.UTF-8"},
    {"dutch", "nl_NL.UTF-8"},
};

// UTF-16 to the system's wide text (UTF-32), pairing surrogates; a lone surrogate stays as it is.
void ToWide(const char16_t* text, std::vector<wchar_t>& out)
{
    out.clear();
    if (text != nullptr)
        for (size_t i = 0; text[i] != 0; ++i)
        {
            const char32_t unit = text[i];
            // Reading text[i + 1] stays inside the text: text[i] is not the terminator, so the
            // next unit is at worst the 0.
            if (unit >= 0xD800 && unit < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            {
                // For example D83D DE00: 0x3D << 10 is 0xF400, plus 0x10000 is 0x1F400, plus 0x200
                // gives U+1F600.
                out.push_back(wchar_t(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
                ++i;
            }
            else
                out.push_back(wchar_t(unit));
        }
    // Added for a null text too, so data() is a valid empty string.
    out.push_back(0);
}
} // namespace

const char* LanguageCodeText(uint32_t number)
{
    return number < kLanguageCount ? kCodes[number].code : "";
}

uint32_t LanguageFromCode(const char* code)
{
    if (code == nullptr)
        return 0;
    for (const LanguageCode& entry : kCodes)
        if (std::strcmp(entry.code, code) == 0)
            return entry.number;
    // 0 is also a slot number, so callers can't tell an unknown code from that slot by the result.
    return 0;
}

const char* LanguageLocaleName(uint32_t number)
{
    return kLocaleNames[number < kLanguageCount ? number : 0];
}

const char* SystemLocaleName(const char* localeName)
{
    if (localeName == nullptr)
        return nullptr;
    for (const LocaleMapping& m : kSystemNames)
        if (std::strcmp(m.game, localeName) == 0)
            return m.system;
    return nullptr;
}

LanguageLocaleCache::~LanguageLocaleCache()
{
    if (m_locale != nullptr)
        freelocale(m_locale);
}

// Returns a locale that the cache owns. Asking for another language frees it, so callers must not
// keep the result across such a call or free it themselves.
locale_t LanguageLocaleCache::Get(uint32_t language)
{
    if (language == m_language)
        return m_locale;
    if (m_locale != nullptr)
        freelocale(m_locale);
    m_locale = nullptr;
    // Stored before the creation is tried, so a failure is remembered as well: asking again for
    // the same language returns null without another attempt.
    m_language = language;
    ++m_creates;
    if (const char* name = SystemLocaleName(LanguageLocaleName(language)))
        m_locale = newlocale(LC_ALL_MASK, name, locale_t(0));
    return m_locale;
}

LanguageLocaleCache& GetLanguageLocaleCache()
{
    static LanguageLocaleCache cache;
    return cache;
}

int CompareWideByLocale(const char16_t* a, const char16_t* b, locale_t locale)
{
    // Sorting calls this from the main thread only; the buffers are reused between calls.
    thread_local std::vector<wchar_t> wideA;
    // Each text needs its own buffer, because both must stay converted until the comparison.
    thread_local std::vector<wchar_t> wideB;
    ToWide(a, wideA);
    ToWide(b, wideB);
    // wcscoll_l needs a valid locale object, so a null one has to go to wcscoll.
    return locale != nullptr ? wcscoll_l(wideA.data(), wideB.data(), locale)
                             : wcscoll(wideA.data(), wideB.data());
}
