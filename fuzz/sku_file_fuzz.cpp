// The installation's region file: the whole input is "SKUCONFIG.INI", read from its folder.
#include "app/platform/registry_locale.h"
#include "app/platform/sku_config.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::ScratchFolder& folder = dovfuzz::ScratchFolder::Get();
    folder.Empty();
    // The name is matched without regard to case.
    folder.Write(size % 2 ? "SkuConfig.ini" : "SKUCONFIG.INI", data, size);
    SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
    const int32_t region = SkuConfig::LoadFrom((folder.Path() + "/").c_str());
    DOV_FUZZ_CHECK(region == SkuConfig::kNoRegion || SkuConfig::RegionName(region) != nullptr);
    DOV_FUZZ_CHECK(SkuConfig::GetRegionName() != nullptr);
    (void)SkuConfig::GetLanguage();
    // The text itself, terminated, as the reader sees it when it is shorter than the file limit.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)SkuConfig::ParseRegion(text.c_str());
    SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
    ResetLocaleLanguageForTests(); // the language asked for the system locale once
    folder.Empty();
}

std::vector<std::string> Seeds()
{
    return {"SKU = EU1\r\n", "sku=jp\n", "SKU=\n", "# nothing\nSKU = WW", std::string(600, 'S') + "=NA\n"};
}
} // namespace

DOV_FUZZ_HARNESS(sku_file, Run, Seeds)
