/*
 * Forwards both SKU queries to SkuConfig, casting the region to uint32_t.
 */
#include "player/sku_selection.h"

#include "app/platform/sku_config.h"

uint32_t GetSkuLanguage()
{
    return SkuConfig::GetLanguage();
}

uint32_t GetSkuRegion()
{
    return uint32_t(SkuConfig::GetRegion());
}
