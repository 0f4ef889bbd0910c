/*
 * Writes ranged numbers and entity references to a bit stream or reads them back, the stream's
 * mode deciding which. Each function derives its field width from its arguments alone, so writer
 * and reader must pass the same range.
 */
#include "network/bit_stream.h"
#include "network/quantised_transfer.h"

namespace
{
const NetworkIdMap* g_idMap = nullptr;

// Counts the shifts until v is zero: 0 gives 0, 10 (binary 1010) gives 4.
int32_t BitLength(uint32_t v)
{
    int32_t bits = 0;
    while (v != 0)
    {
        ++bits;
        v >>= 1;
    }
    return bits;
}
} // namespace

void InstallNetworkIdMap(const NetworkIdMap* map)
{
    g_idMap = map;
}

const NetworkIdMap* GetNetworkIdMap()
{
    return g_idMap;
}

void BitStream::SerialiseRangedFloat(float& value, float minimum, float maximum, float precision)
{
    if (IsWriting())
        KoMathVPU::QuantisedFloatWrite(*this, value, minimum, maximum, precision);
    else
        value = KoMathVPU::QuantisedFloatRead(*this, minimum, maximum, precision);
}

void BitStream::SerialiseRangedInt(int32_t& value, int32_t minimum, int32_t maximum)
{
    // The subtraction is done in 64 bits because the full int32_t span, 4294967295, overflows a
    // signed 32-bit result.
    const int32_t bits = BitLength(uint32_t(int64_t(maximum) - int64_t(minimum)));
    if (IsWriting())
    {
        WriteBits(uint64_t(uint32_t(int64_t(value) - int64_t(minimum))), bits);
        return;
    }
    uint64_t q = 0;
    if (ReadBits(q, bits))
        value = int32_t(int64_t(minimum) + int64_t(q));
}

void BitStream::SerialiseRangedUInt8(uint8_t& value, uint8_t minimum, uint8_t maximum)
{
    const int32_t bits = BitLength(uint8_t(maximum - minimum));
    if (IsWriting())
    {
        WriteBits(uint8_t(value - minimum), bits);
        return;
    }
    uint64_t q = 0;
    if (ReadBits(q, bits))
        value = uint8_t(minimum + q);
}

void BitStream::SerialiseEntityReference(int32_t& value)
{
    if (IsWriting())
    {
        // Without a map the 32 bits are zero-extended, so -1 travels as 0xFFFFFFFF and the read
        // casts it back to -1.
        const uint64_t id = g_idMap != nullptr ? g_idMap->LocalToId(value) : uint64_t(uint32_t(value));
        WriteBits(id, 64);
        return;
    }
    uint64_t id = 0;
    if (ReadBits(id, 64))
        value = g_idMap != nullptr ? g_idMap->IdToLocal(id) : int32_t(uint32_t(id));
}
