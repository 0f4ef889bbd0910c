#pragma once
#include <cstdint>

// Direct3D primitive types, and how many primitives a count of vertices or indices makes.
enum PrimitiveType : uint32_t
{
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

// {divisor, subtrahend} per primitive type; row 0 is (1, 0).
struct PrimitiveCountRule
{
    uint32_t divisor;
    uint32_t subtrahend;
};
extern const PrimitiveCountRule kPrimitiveCountRules[7];
// The fewest vertices a primitive type can be drawn with without the count wrapping.
uint32_t MinimumVertexCount(uint32_t primitiveType);
// (n - subtrahend) / divisor, 0 when n is below the subtrahend or the type is unknown.
uint32_t PrimitiveCountFor(uint32_t primitiveType, uint32_t n);
