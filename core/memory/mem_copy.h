#pragma once
#include <cstdint>
#include <cstring>

namespace ko::core
{
// The engine core's copy: exactly the C library's.
inline void* MemCopy(void* destination, const void* source, uint32_t count)
{
    return std::memcpy(destination, source, count);
}
} // namespace ko::core
