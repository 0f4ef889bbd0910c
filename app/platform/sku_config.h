#pragma once
#include <cstdint>

// The sales region of the installation, from "SKUCONFIG.INI" in the program folder, and the
// language the game uses, which the region allows or overrides.
class SkuConfig
{
public:
    static constexpr int32_t kNoRegion = -1;
    static constexpr uint32_t kMaxFileBytes = 511;

    // Reads "<program folder>SKUCONFIG.INI" (the name matched without regard to case). Returns the
    // region, which stays as it was when the file, the key or a known region is missing.
    static int32_t Load();
    // The same for a given folder (ending in a separator).
    static int32_t LoadFrom(const char* folder);
    // The region of the text of a SKU file, or kNoRegion.
    static int32_t ParseRegion(const char* text);

    static int32_t GetRegion();
    // "WW", "NA", "EU1", "EU2", "JP", "TW", or "INVALID" without a region.
    static const char* GetRegionName();
    static const char* RegionName(int32_t region);
    static uint32_t GetLanguage();
    // The language region allows for the system language locale.
    static uint32_t LanguageForRegion(int32_t region, uint32_t locale);

    static void SetRegionForTests(int32_t region);
};
