#pragma once
// Small builders shared by the narrow-phase tests.
#include <cstdint>
#include <cstring>

#include "collision/narrowphase/contact_point.h"
#include "collision/primitives/lane_test_support.h"
#include "physics/physics_shape.h"

namespace ko::collision::test
{
inline uint32_t W(const Vector4& v)
{
    uint32_t bits;
    std::memcpy(&bits, &v.w, 4);
    return bits;
}

inline bool BytesEqual(const ContactPoint& a, const ContactPoint& b)
{
    return std::memcmp(&a, &b, sizeof(ContactPoint)) == 0;
}

inline bool BytesEqualVector(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, sizeof(Vector4)) == 0;
}

// A record with every field distinct, and a not-a-number word in point 2's lane w.
inline ContactPoint DistinctRecord()
{
    ContactPoint r;
    r.point1 = {1, 2, 3, 0.5f};
    r.point2 = {4, 5, 6, 0};
    const uint32_t word = 0xFFC01234u;
    std::memcpy(&r.point2.w, &word, 4);
    r.normal = {0.0f, -0.6f, 0.8f, 7.0f};
    r.tag1First = 11;
    r.tag1Second = 12;
    r.subIndexFirst = 13;
    r.subIndexSecond = 14;
    r.tag2First = 15;
    r.tag2Second = 16;
    r.kindFirst = 2;
    r.kindSecond = 5;
    r.reserved = 0;
    r.flag = 1;
    return r;
}

// A box view: unit axes as rows (w 0 unless given), centre (w 1), (half extents, rounding radius).
inline ShapeInstance BoxView(const Vector4& centre, const Vector4& dims, const Vector4& x = {1, 0, 0, 0},
                             const Vector4& y = {0, 1, 0, 0}, const Vector4& z = {0, 0, 1, 0})
{
    ShapeInstance view;
    view.transform.rows[0] = x;
    view.transform.rows[1] = y;
    view.transform.rows[2] = z;
    view.transform.rows[3] = Vector4{centre.x, centre.y, centre.z, 1.0f};
    view.dimensions = dims;
    return view;
}

// A cylinder view: axis the Z row, dimensions (radius, half-height, 0, 0).
inline ShapeInstance CylinderView(const Vector4& centre, float radius, float halfHeight,
                                  const Vector4& x = {1, 0, 0, 0}, const Vector4& y = {0, 1, 0, 0},
                                  const Vector4& z = {0, 0, 1, 0})
{
    return BoxView(centre, Vector4{radius, halfHeight, 0, 0}, x, y, z);
}

// A capsule in the tests' segment form: centre, radius, unit axis, inner half-length.
inline CapsuleSegmentForm CapsuleView(const Vector4& centre, float radius, const Vector4& axis,
                                      float halfLength)
{
    return CapsuleSegmentForm{Vector4{centre.x, centre.y, centre.z, radius},
                              Vector4{axis.x, axis.y, axis.z, halfLength}};
}

// A mesh batch with every triangle enabled, and an output of distinct records to see what a test
// leaves untouched.
struct MeshBatchFixture
{
    TriangleBatch4 batch{};
    uint64_t mask[3] = {~0ull, ~0ull, ~0ull};
    ContactPoint out[24];
    int32_t counter = 5;

    MeshBatchFixture()
    {
        for (ContactPoint& r : out)
            r = DistinctRecord();
    }
};

// Triangle a, b, c into lane `lane` of a batch, present (presence 1), with its word and edge values.
inline void PutBatchTriangle(TriangleBatch4& batch, int lane, const Vector4& a, const Vector4& b,
                             const Vector4& c, uint32_t word = 0, float e0 = -1, float e1 = -1, float e2 = -1)
{
    const float values[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    for (int i = 0; i < 9; ++i)
        (&batch.coordinates[i].x)[lane] = values[i];
    (&batch.presence.x)[lane] = 1.0f;
    batch.words[lane] = word;
    (&batch.edgeValues[0].x)[lane] = e0;
    (&batch.edgeValues[1].x)[lane] = e1;
    (&batch.edgeValues[2].x)[lane] = e2;
}
} // namespace ko::collision::test
