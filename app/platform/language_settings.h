#pragma once
#include <cstdint>
#include <locale.h>

class ConfigFile;

// The locale object of the language the game uses (SkuConfig::GetLanguage), made once per
// language; null when the system lacks it, and comparisons then follow the global locale.
locale_t CreateLanguageLocale();

// The language and region as the system module keeps them.
struct LanguageSettings
{
    uint32_t language = 0;
    uint32_t unused = 0;
    uint32_t region = 0;

    // Stores the language the game uses and the SKU region; always true.
    bool Init(const ConfigFile* settings);
};
