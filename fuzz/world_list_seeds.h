#pragma once
// The seed lists of the car catalogue's harnesses, laid out as the data tool writes them.
#include <cstdint>
#include <cstring>
#include <string>

namespace dovfuzz
{
inline void PutWord(std::string& s, size_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

// Three vehicles (ids 10, 20, 30) and two manufacturers (5 and 6).
inline std::string VehicleListSeed()
{
    std::string list(32 + 3 * 96 + 2 * 16, '\0');
    PutWord(list, 4, 3);
    PutWord(list, 8, 2);
    PutWord(list, 12, 32);
    PutWord(list, 16, 32 + 3 * 96);
    for (uint32_t i = 0; i < 3; ++i)
        PutWord(list, 32 + 96 * i, 10 * (i + 1));
    PutWord(list, 32 + 3 * 96, 5);
    PutWord(list, 32 + 3 * 96 + 16, 6);
    return list;
}

// One 72-byte wheel.
inline std::string WheelListSeed()
{
    std::string list(16 + 72, '\0');
    PutWord(list, 0, 1);
    PutWord(list, 4, 16);
    return list;
}
} // namespace dovfuzz
