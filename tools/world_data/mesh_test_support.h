#pragma once
// Checks of the meshes the world data writes, for the tools' tests.
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mesh_test
{
inline uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0xDEADBEEF;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

inline float Float(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// A DEC3N code's component: 10 bits, signed, 511 a unit.
inline float Dec3nComponent(uint32_t word, uint32_t k)
{
    const int32_t code = int32_t((word >> (10 * k)) & 0x3FFu);
    return float(code >= 512 ? code - 1024 : code) / 511.0f;
}

// Every triangle of the renderable (indices from 0, vertices from the next 16 bytes, `stride`
// bytes each, starting with a float3 position and a DEC3N normal) turns counter-clockwise about
// its first corner's normal, a unit to within the code's step.
inline void ExpectOutwardTriangles(const WorldData::Resource& object, uint32_t vertices, uint32_t indices,
                                   bool aboutTheCube, uint32_t stride = 16)
{
    const uint32_t base = (2 * indices + 15) / 16 * 16;
    ASSERT_EQ(object.disposable.size(), base + stride * vertices);
    for (uint32_t i = 0; i < indices; i += 3)
    {
        float p[3][3];
        for (uint32_t c = 0; c < 3; ++c)
        {
            uint16_t v = 0;
            std::memcpy(&v, object.disposable.data() + 2 * (i + c), 2);
            ASSERT_LT(v, vertices) << i;
            for (uint32_t k = 0; k < 3; ++k)
                p[c][k] = Float(object.disposable, base + stride * v + 4 * k);
        }
        uint16_t first = 0;
        std::memcpy(&first, object.disposable.data() + 2 * i, 2);
        const uint32_t n = Word(object.disposable, base + stride * first + 12);
        float normal[3], length = 0;
        for (uint32_t k = 0; k < 3; ++k)
        {
            normal[k] = Dec3nComponent(n, k);
            length += normal[k] * normal[k];
        }
        EXPECT_NEAR(length, 1.0f, 4.0f / 511.0f) << object.name << " triangle " << i / 3;
        const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        EXPECT_GT(cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2], 0.0f)
            << object.name << " triangle " << i / 3;
        // With `aboutTheCube`, the normal points away from the cube's centre (for a mesh of one box).
        if (!aboutTheCube)
            continue;
        float away = 0;
        for (uint32_t k = 0; k < 3; ++k)
            away += normal[k] * (p[0][k] - Float(object.main, 4 * k));
        EXPECT_GT(away, 0.0f) << object.name << " triangle " << i / 3;
    }
}
} // namespace mesh_test
