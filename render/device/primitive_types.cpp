/*
 * Reads one {divisor, subtrahend} row per primitive type to answer both questions.
 */
#include "render/device/primitive_types.h"

const PrimitiveCountRule kPrimitiveCountRules[7] = {
    {1, 0}, {1, 0}, {2, 0}, {1, 1}, {3, 0}, {1, 2}, {1, 2},
};

uint32_t MinimumVertexCount(uint32_t primitiveType)
{
    return primitiveType < 7 ? kPrimitiveCountRules[primitiveType].subtrahend : 0;
}

uint32_t PrimitiveCountFor(uint32_t primitiveType, uint32_t n)
{
    if (primitiveType == 0 || primitiveType >= 7)
        return 0;
    const PrimitiveCountRule rule = kPrimitiveCountRules[primitiveType];
    // A triangle strip of 5 vertices gives (5 - 2) / 1 = 3 triangles.
    return n < rule.subtrahend ? 0 : (n - rule.subtrahend) / rule.divisor;
}
