/*
 * Fetches the game language's locale from a cache shared between callers.
 */
#include "app/platform/language_settings.h"

#include "app/platform/sku_config.h"
#include "core/text/language.h"

locale_t CreateLanguageLocale()
{
    return GetLanguageLocaleCache().Get(SkuConfig::GetLanguage());
}
