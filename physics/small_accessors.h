#pragma once
// Address arithmetic over arrays of fixed-size records and the centred extents of a size: small
// helpers of the vehicle dynamics. The byte stride is the one each name gives; an index given as
// a signed byte or word is widened with its sign.
#include <cstdint>

#include "core/math/vector.h"

namespace ko::physics
{
inline uint8_t* ArrayElement4(void* base, uint32_t i)
{
    return static_cast<uint8_t*>(base) + 4 * uintptr_t(i);
}
inline uint8_t* ArrayElement2(void* base, uint32_t i)
{
    return static_cast<uint8_t*>(base) + 2 * uintptr_t(i);
}
inline uint8_t* ArrayElement2FromSigned8(void* base, int8_t i)
{
    return static_cast<uint8_t*>(base) + 2 * intptr_t(i);
}
inline uint8_t* ArrayElement4FromSigned8(void* base, int8_t i)
{
    return static_cast<uint8_t*>(base) + 4 * intptr_t(i);
}
// The forms that read the array's address from where `holder` points.
inline uint8_t* StoredArrayElement2(const void* holder, uint32_t i)
{
    return *static_cast<uint8_t* const*>(holder) + 2 * uintptr_t(i);
}
// A 256-byte body of a world body array.
inline uint8_t* StoredArrayElement256(const void* holder, int16_t i)
{
    return *static_cast<uint8_t* const*>(holder) + 256 * intptr_t(i);
}
inline uint8_t* StoredArrayElement256(const void* holder, int8_t i)
{
    return *static_cast<uint8_t* const*>(holder) + 256 * intptr_t(i);
}
inline uint8_t* StoredArrayElement8(const void* holder, int16_t i)
{
    return *static_cast<uint8_t* const*>(holder) + 8 * intptr_t(i);
}
inline uint8_t* StoredArrayElement10(const void* holder, int16_t i)
{
    return *static_cast<uint8_t* const*>(holder) + 10 * intptr_t(i);
}

// Two words set together.
struct WordPair
{
    uint32_t first;
    uint32_t second;

    void Set(uint32_t a, uint32_t b)
    {
        first = a;
        second = b;
    }
};

// (-0.5 size, 0.5 size), lane by lane.
inline void MakeCentredExtents(KoMathVPU::Vector4 (&out)[2], const KoMathVPU::Vector4& size)
{
    out[0] = KoMathVPU::Vector4{-0.5f * size.x, -0.5f * size.y, -0.5f * size.z, -0.5f * size.w};
    out[1] = KoMathVPU::Vector4{0.5f * size.x, 0.5f * size.y, 0.5f * size.z, 0.5f * size.w};
}
} // namespace ko::physics
