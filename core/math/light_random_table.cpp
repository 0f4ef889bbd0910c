/*
 * Fills and refills the ring from the generator's state. A draw hands out the old entry and stores
 * a new one in its place, so a fresh value surfaces eight draws later.
 */
#include "core/math/light_random_table.h"

#include <bit>

#include "core/time/date_time.h"

namespace
{
LightRandomTable g_lightRandomTable;
} // namespace

float LightRandomTable::MakeFloat() const
{
    const uint32_t word = uint32_t(state >> 32);
    // The top 23 bits become the mantissa under the exponent of 1.0: word 0 gives 1.0 and
    // 0x80000000 gives 1.5.
    return std::bit_cast<float>((word >> 9) | 0x3F800000u);
}

void LightRandomTable::Seed(uint64_t seed)
{
    state = seed;
    Step();
    Step();
    for (uint32_t i = 0; i < kSize; ++i)
    {
        values[i] = MakeFloat();
        Step();
    }
    index = 0;
}

void LightRandomTable::SeedAndFill(uint64_t seed)
{
    state = seed;
    index = 0;
    for (uint32_t i = 0; i < kSize; ++i)
        TakeEntry();
}

float LightRandomTable::TakeEntry()
{
    const float x = values[index];
    values[index] = MakeFloat();
    Step();
    index = (index + 1) % kSize;
    return x;
}

LightRandomTable& GetLightRandomTable()
{
    return g_lightRandomTable;
}

void SeedLightRandomTable()
{
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    g_lightRandomTable.Seed(now.GetFileTime());
}
