#pragma once
// Conversions of a double to an integer that are defined for every input: the value is clamped
// to the target's range before the conversion (out-of-range conversions are undefined in C++),
// and a value that is not a number gives 0.
#include <cmath>
#include <cstdint>

// Toward zero.
inline int32_t TruncateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}
