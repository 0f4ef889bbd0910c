#include "graphics/graphics_maths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
float& At(Matrix44& m, int r, int c)
{
    return (&m.rows[r].x)[c];
}

float At(const Matrix44& m, int r, int c)
{
    return (&m.rows[r].x)[c];
}

// The determinant of m with row r and column c struck out.
float Minor(const Matrix44& m, int r, int c)
{
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != r)
            rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != c)
            cols[n++] = i;
    auto e = [&](int i, int j) { return At(m, rows[i], cols[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}
} // namespace

void MatrixInverse(Matrix44& out, Vector4& determinant, const Matrix44& m)
{
    Matrix44 cofactors;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            At(cofactors, r, c) = ((r + c) & 1 ? -1.0f : 1.0f) * Minor(m, r, c);
    float det = 0.0f;
    for (int c = 0; c < 4; ++c)
        det += At(m, 0, c) * At(cofactors, 0, c);
    const float inv = 1.0f / det;
    Matrix44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            At(result, r, c) = At(cofactors, c, r) * inv;
    out = result;
    determinant = Vector4{det, det, det, det};
}

void MatrixInverse(Matrix44& out, const Matrix44& m)
{
    Vector4 determinant;
    MatrixInverse(out, determinant, m);
}

void MatrixProduct(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    Matrix44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += At(a, r, k) * At(b, k, c);
            At(result, r, c) = sum;
        }
    out = result;
}

uint32_t MultisampleTypeForQuality(uint32_t quality)
{
    static constexpr uint32_t kTypes[5] = {0x80000000u, 1, 2, 4, 8};
    return quality < 5 ? kTypes[quality] : 0;
}

bool LimitedLightList::Add(const Vector4& position, const Vector4& direction, const Vector4& colour,
                           const Vector4& intensity, float key)
{
    if (count >= kCapacity)
        return false;
    if (key > cutOff)
        return true;
    LimitedLight& light = lights[count];
    light.position = Vector4{position.x + worldOffset.x, position.y + worldOffset.y,
                             position.z + worldOffset.z, position.w + worldOffset.w};
    light.direction = direction;
    light.colour = Vector4{colour.x * intensity.x, colour.y * intensity.y, colour.z * intensity.z,
                           colour.w * intensity.w};
    light.key = key;
    ++count;
    return true;
}

bool EnvironmentBlend::Blend(Vector4& out) const
{
    if (overlays[0].active == 0 && overlays[1].active == 0)
        return false;
    const float w1 = overlays[0].weight, w2 = overlays[1].weight, w = w1 + w2;
    const float* o1 = &overlays[0].value.x;
    const float* o2 = &overlays[1].value.x;
    const float* b = &base.x;
    float* r = &out.x;
    for (int i = 0; i < 4; ++i)
    {
        const float mix = w != 0.0f ? o1[i] * (w1 / w) + o2[i] * (w2 / w) : 0.0f;
        r[i] = b[i] * (1.0f - w) + mix * w;
    }
    return true;
}

bool EnvironmentBlend::Weights(uint32_t ids[3], float weights[3]) const
{
    if (overlays[0].active == 0 && overlays[1].active == 0)
        return false;
    ids[0] = baseId;
    ids[1] = overlays[0].id;
    ids[2] = overlays[1].id;
    weights[0] = 1.0f - overlays[0].weight - overlays[1].weight;
    weights[1] = overlays[0].weight;
    weights[2] = overlays[1].weight;
    return true;
}
