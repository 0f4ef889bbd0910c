#pragma once
// Small matrix steps the car controllers share: rows are right, up, at and the position, and a
// point or a local matrix is carried into a parent frame by multiplying on the left.
#include <cstring>

#include "core/math/vpu.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

namespace CarControllerMaths
{
// The shared lane-by-lane helpers, so the car code rounds exactly as collision and physics do.
using ko::math::vpu::Cross;

inline float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v (x, y, z, w) times the rows: x right + y up + z at + w position.
inline KoMathVPU::Vector4 RowTimes(const KoMathVPU::Vector4& v, const KoMathVPU::Matrix44& m)
{
    KoMathVPU::Vector4 out;
    out.x = v.x * m.rows[0].x + v.y * m.rows[1].x + v.z * m.rows[2].x + v.w * m.rows[3].x;
    out.y = v.x * m.rows[0].y + v.y * m.rows[1].y + v.z * m.rows[2].y + v.w * m.rows[3].y;
    out.z = v.x * m.rows[0].z + v.y * m.rows[1].z + v.z * m.rows[2].z + v.w * m.rows[3].z;
    out.w = v.x * m.rows[0].w + v.y * m.rows[1].w + v.z * m.rows[2].w + v.w * m.rows[3].w;
    return out;
}

// a x b: a's frame placed in b's.
inline KoMathVPU::Matrix44 Multiply(const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b)
{
    KoMathVPU::Matrix44 out;
    for (int i = 0; i < 4; ++i)
        out.rows[i] = RowTimes(a.rows[i], b);
    return out;
}

// The rotation of a unit quaternion (the square-root-of-two form) with a translation row.
inline KoMathVPU::Matrix44 LocatorMatrix(const KoMathVPU::Vector4& rotation,
                                         const KoMathVPU::Vector4& position)
{
    KoMathVPU::Transform t;
    KoMathVPU::TransformIdentity(t);
    t.rotation = rotation;
    KoMathVPU::Matrix44 m;
    KoMathVPU::MatrixFromQuaternion(m, t);
    m.rows[3] = {position.x, position.y, position.z, 1.0f};
    return m;
}

// Reads of loaded data at byte offsets (records are not aligned for us).
inline uint32_t DataWord(const uint8_t* p, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
inline float DataFloat(const uint8_t* p, uint32_t at)
{
    float v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
inline DovResource::THandle DataHandle(const uint8_t* p)
{
    DovResource::THandle h;
    std::memcpy(&h, p, sizeof h);
    return h;
}
// Bytes of a handle's data up to the end of its block; 0 without data.
inline uint32_t DataBytes(const DovResource::THandle& h)
{
    if (h.GetData() == nullptr)
        return 0;
    const uint32_t size = h.entry->size[MAIN];
    return h.offset < size ? size - h.offset : 0;
}

inline KoMathVPU::Vector4 ReadVector(const float* lanes)
{
    KoMathVPU::Vector4 v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}
} // namespace CarControllerMaths
