#pragma once
// The quantiser of one decoding context: q, the AC factor its tables were built for, the
// coefficient layout of the installed kernel set and the two dequantisation tables.
#include <cstdint>

namespace Vp6
{
extern const uint8_t AcDequant[64];
extern const uint8_t DcDequant[64];

struct Vp6Quantiser
{
    uint32_t q = 0;
    uint32_t acFactor = 0;
    // 0 after creation, so the first frame always builds the tables.
    uint32_t cachedAcFactor = 0;
    // Storage position of each zigzag index, and of each raster position.
    const uint32_t* zigzagToStorage = nullptr;
    uint8_t rasterToStorage[64] = {};
    alignas(32) int16_t lumaDequant[64] = {};
    alignas(32) int16_t chromaDequant[64] = {};
};

// Rebuilds the layout and both tables when AcDequant[q] differs from the cached factor.
void UpdateQuantiser(Vp6Quantiser& quantiser);
} // namespace Vp6
