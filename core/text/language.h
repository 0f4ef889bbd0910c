#pragma once
#include <cstdint>
#include <locale.h>

// The fourteen language slots (0 to 13): the code used in localised data paths, the locale the
// sorted lists collate with, and the reverse lookup from a code.
constexpr uint32_t kLanguageCount = 14;

// The code of a slot ("" for 0 and for numbers outside the table).
const char* LanguageCodeText(uint32_t number);
// The slot whose code equals the text exactly (case matters), or 0.
uint32_t LanguageFromCode(const char* code);
// The game's locale name of a slot ("english-us" ... "dutch"; "english-us" outside the table).
const char* LanguageLocaleName(uint32_t number);
// The system's name for one of the game's locale names, or null for a name it does not map.
const char* SystemLocaleName(const char* localeName);

// One locale object for all categories, made for a language the first time it is asked for and
// kept until another language is asked for. Null when the system does not have the locale.
class LanguageLocaleCache
{
public:
    LanguageLocaleCache() = default;
    ~LanguageLocaleCache();
    LanguageLocaleCache(const LanguageLocaleCache&) = delete;
    LanguageLocaleCache& operator=(const LanguageLocaleCache&) = delete;

    locale_t Get(uint32_t language);
    // How many times a locale object was asked of the system.
    uint32_t GetCreateCount() const { return m_creates; }

private:
    locale_t m_locale = nullptr;
    uint32_t m_language = 0xFFFFFFFFu;
    uint32_t m_creates = 0;
};

// The process's cache, behind which CreateLanguageLocale keeps its object.
LanguageLocaleCache& GetLanguageLocaleCache();

// Collates two UTF-16 texts by the locale (negative, 0 or positive); a null locale uses the
// current global one. Null texts count as empty.
int CompareWideByLocale(const char16_t* a, const char16_t* b, locale_t locale);
