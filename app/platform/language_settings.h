#pragma once
#include <cstdint>
#include <locale.h>

// The locale object of the language the game uses (SkuConfig::GetLanguage), made once per
// language; null when the system lacks it, and comparisons then follow the global locale.
locale_t CreateLanguageLocale();
