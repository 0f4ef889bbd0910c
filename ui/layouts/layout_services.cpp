/*
 * Answers layout queries from a LayoutServices record, testing the pointers it depends on first,
 * so that a partly filled record yields zero time, the colour 0xFFFF00FF or false.
 */
#include "ui/layouts/layout_services.h"

#include "core/text/crc.h"
#include "core/time/game_clock.h"

namespace UILayouts
{
uint64_t LayoutTimeValue(const LayoutServices& services)
{
    if (services.gameLogicState == LayoutServices::kGameLogicRunning)
        return uint64_t(double(services.graphicsElapsedUs));
    if (services.gameClock == nullptr)
        return 0;
    const double us = double(services.gameClock->step) * double(services.gameClock->scale) * 1000000.0;
    // A negative or broken step moves nothing.
    if (!(us > 0.0))
        return 0;
    // The limit is 2^64, the first double too large for uint64_t; converting it would be undefined
    // behaviour, so large products saturate.
    if (us >= 1.8446744073709552e19)
        return UINT64_MAX;
    return uint64_t(us);
}

uint32_t FindPaletteColour(const LayoutServices* services, const char* name)
{
    if (services == nullptr || services->findColour == nullptr || name == nullptr)
        return 0xFFFF00FFu;
    return services->findColour(services->palette, StringCrc32(name));
}

bool FindDrawnObject(const LayoutServices* services, uint32_t itemIndex, DrawnObjectInfo& out)
{
    // When this guard fails, out keeps whatever the caller had in it.
    if (services == nullptr || services->findDrawnObject == nullptr || !IsElementId(itemIndex))
        return false;
    return services->findDrawnObject(services->drawnObjects, itemIndex, out);
}
} // namespace UILayouts
