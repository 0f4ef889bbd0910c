#pragma once
#include <cstdint>
#include <cstring>

// A 16-byte device identity as stored in controller configurations: product and instance
// identifiers of input devices. Kept in the usual four-part form so fixed values read as written.
struct DeviceGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(DeviceGuid) == 16);

// True when all 16 bytes are equal; compared as four 32-bit words, the first differing one ends it.
inline bool GuidEquals(const DeviceGuid& a, const DeviceGuid& b)
{
    uint32_t wa[4];
    uint32_t wb[4];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    for (int i = 0; i < 4; ++i)
    {
        if (wa[i] != wb[i])
            return false;
    }
    return true;
}

// True when all 16 bytes are 0 (an identity that names nothing).
inline bool GuidIsNull(const DeviceGuid& g)
{
    static constexpr DeviceGuid kNull = {};
    return GuidEquals(g, kNull);
}

// Null pointers count as the null identity; callers pass "no filter" that way.
inline bool GuidIsNull(const DeviceGuid* g)
{
    return g == nullptr || GuidIsNull(*g);
}
