#include "app/platform/language_settings.h"

#include "app/platform/sku_config.h"
#include "core/text/language.h"

locale_t CreateLanguageLocale()
{
    return GetLanguageLocaleCache().Get(SkuConfig::GetLanguage());
}

bool LanguageSettings::Init(const ConfigFile* settings)
{
    (void)settings;
    language = SkuConfig::GetLanguage();
    region = uint32_t(SkuConfig::GetRegion());
    return true;
}
