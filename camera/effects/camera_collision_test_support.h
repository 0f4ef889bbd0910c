#pragma once
// Camera collision triangles for tests: batches filled lane by lane, and square walls.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collision/queries/triangle_batch4.h"
#include "core/math/vpu.h"

namespace camera_collision_test
{
using ko::collision::TriangleBatch4;
using KoMathVPU::Vector4;

inline Vector4 V(float x, float y, float z, float w = 0.0f)
{
    return Vector4{x, y, z, w};
}

// Batches filled lane by lane; empty lanes stay absent.
struct Batches
{
    std::vector<TriangleBatch4> list;

    void Add(const Vector4& a, const Vector4& b, const Vector4& c, uint32_t flags = 0)
    {
        if (list.empty() || count % 4 == 0)
        {
            TriangleBatch4 batch;
            std::memset(&batch, 0, sizeof batch);
            list.push_back(batch);
        }
        TriangleBatch4& t = list.back();
        const int k = count % 4;
        const float v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
        for (int i = 0; i < 9; ++i)
            (&t.coordinates[i].x)[k] = v[i];
        (&t.presence.x)[k] = std::bit_cast<float>(0xFFFFFFFFu);
        t.words[k] = flags;
        (&t.edgeValues[0].x)[k] = (&t.edgeValues[1].x)[k] = (&t.edgeValues[2].x)[k] = -1.0f;
        ++count;
    }
    // A square wall across z = z0 spanning +-s in x and y, facing -z (toward a viewer at smaller z)
    // as two triangles.
    void WallFacingMinusZ(float z0, float s, uint32_t flags = 0)
    {
        Add(V(-s, -s, z0), V(-s, s, z0), V(s, -s, z0), flags);
        Add(V(s, s, z0), V(s, -s, z0), V(-s, s, z0), flags);
    }
    const TriangleBatch4* Data() const { return list.empty() ? nullptr : list.data(); }
    int32_t Count() const { return int32_t(list.size()); }
    int count = 0;
};
} // namespace camera_collision_test
