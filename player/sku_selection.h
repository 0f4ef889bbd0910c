#pragma once
#include <cstdint>

// The language and region the system module asked for and the ones in force. A request takes
// effect when the system module commits at the end of its update.
struct SkuSelection
{
    static constexpr uint32_t kNoLanguage = 14;
    static constexpr uint32_t kNoRegion = 6;

    uint32_t requestedLanguage;
    uint32_t currentLanguage;
    uint32_t requestedRegion;
    uint32_t currentRegion;

    // Nothing set. The requests start at 0 as in a zeroed module record, so they are defined
    // when the first commit copies them.
    void Init()
    {
        requestedLanguage = 0;
        currentLanguage = kNoLanguage;
        requestedRegion = 0;
        currentRegion = kNoRegion;
    }
    void RequestLanguage(uint32_t language) { requestedLanguage = language; }
    void RequestRegion(uint32_t region) { requestedRegion = region; }
    void Commit()
    {
        if (requestedLanguage != currentLanguage)
            currentLanguage = requestedLanguage;
        if (requestedRegion != currentRegion)
            currentRegion = requestedRegion;
    }
};
static_assert(sizeof(SkuSelection) == 16);

// The installation's SKU as the SKU configuration reads it.
uint32_t GetSkuLanguage();
uint32_t GetSkuRegion();
