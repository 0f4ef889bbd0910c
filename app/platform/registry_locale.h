#pragma once
#include <cstdint>

// The system language as the installer recorded it: the "Locale" value under the game's key.
// Language ids: 1 "en_us", 2 "en_uk", 3 "fr_fr", 4 "es", 5 "it", 6 "de", 7 "ru", 8 "pl", 9 "cs",
// 10 "hu", 11 "ja", 12 "zh_tw", 13 "nl".

// Where the value lives; the process entry sets it before anything asks for the language.
void SetLocaleRegistryPath(const char* keyPath, const char* valueName);
// The language of the recorded locale text, matched without regard to case; 1 when the value is
// missing or unknown. Read once per process; later calls return the first answer.
uint32_t GetLocaleLanguage();
// The language of one locale text (1 for anything unknown).
uint32_t LocaleTextToLanguage(const char* text);
// The locale text of a language id, or null for an id without one.
const char* LanguageLocaleText(uint32_t language);
// Forgets the cached answer; tests only.
void ResetLocaleLanguageForTests();
