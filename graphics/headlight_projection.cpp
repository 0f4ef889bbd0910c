/*
 * Turns a projected light and the camera's view-projection into the constants the headlight pass
 * reads, and makes the cone texture the lamp throws. The two halves share no state:
 * BuildHeadlightProjection works from its arguments alone, while HeadlightCone owns a raster that
 * Create fills from FillHeadlightCone and Release gives back. Its texture pointer is set only once
 * the upload has succeeded.
 */
#include "graphics/headlight_projection.h"

#include <cmath>
#include <cstring>

#include "effects/lighting/light_records.h"
#include "effects/lighting/light_volumes.h"
#include "render/device/render_maths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kConeFormat = 21; // A8R8G8B8
constexpr uint32_t kConeLockWrite = 0;

bool Finite(const Matrix44& m)
{
    for (const Vector4& r : m.rows)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w))
            return false;
    return true;
}
} // namespace

bool BuildHeadlightProjection(const ProjectedLightRecord& record, const Matrix44& cameraViewProjection,
                              float lightSwitchFactor, HeadlightProjection& out)
{
    // Written as a negated comparison so that a NaN factor is turned away along with zero and
    // negative ones.
    if (!(lightSwitchFactor > 0.0f))
        return false;
    Matrix44 headlight;
    if (!ProjectedLightViewProjection(record, headlight))
        return false;
    Matrix44 clipToWorld;
    // An all-zero camera matrix gives determinant 0. The Finite test also catches an inverse whose
    // elements overflowed although the determinant itself was usable.
    const double determinant = InvertMatrix(clipToWorld, cameraViewProjection);
    if (determinant == 0.0 || !std::isfinite(determinant) || !Finite(clipToWorld))
        return false;
    // Row vectors: camera clip x clip-to-world x the headlight's view-projection. The pass dots
    // its rows with the clip position, so it takes the transpose.
    Matrix44 chain;
    MultiplyMatrix(chain, clipToWorld, headlight);
    // Element [r][c] takes chain's [c][r]; the indexing relies on x, y, z and w being four
    // consecutive floats.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            (&out.clipToHeadlight.rows[r].x)[c] = (&chain.rows[c].x)[r];
    out.headlightConstants = Vector4{kHeadlightDistanceCap, 0.0f, 0.0f, 0.0f};
    const float lit = lightSwitchFactor < 1.0f ? lightSwitchFactor : 1.0f;
    out.depthConversion = Vector4{0.0f, 0.0f, 0.0f, lit};
    // By now out has been written, so its contents count only when the result is true.
    return Finite(out.clipToHeadlight);
}

void FillHeadlightCone(uint8_t (&texels)[kHeadlightConeEdge * kHeadlightConeEdge * 4])
{
    const float half = 0.5f * float(kHeadlightConeEdge);
    for (uint32_t y = 0; y < kHeadlightConeEdge; ++y)
        for (uint32_t x = 0; x < kHeadlightConeEdge; ++x)
        {
            // Half is 32, and the added 0.5 moves to the texel's centre. Texel (16, 32) has u =
            // -0.484 and v = 0.016, so r2 = 0.235 and the alpha is 0.765 squared times 255,
            // rounded to 149.
            const float u = (float(x) + 0.5f - half) / half;
            const float v = (float(y) + 0.5f - half) / half;
            const float r2 = u * u + v * v;
            const float a = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
            uint8_t* t = texels + 4 * (size_t(y) * kHeadlightConeEdge + x);
            t[0] = t[1] = t[2] = 255;
            t[3] = uint8_t(std::lround(a * 255.0f));
        }
}

bool HeadlightCone::Create()
{
    // Calling Create again first gives back the raster already held.
    Release();
    if (KoRaster::Initialize(&storage, RasterCreationDesc{kRasterFlat, 0, kHeadlightConeEdge, kHeadlightConeEdge, 0,
                                                          1, 1, 1, kConeFormat}) == nullptr ||
        !storage.texture)
        return false;
    static uint8_t texels[kHeadlightConeEdge * kHeadlightConeEdge * 4];
    FillHeadlightCone(texels);
    LockedLevel locked{};
    if (!storage.Lock(kConeLockWrite, 0, 0, &locked) || locked.data == nullptr)
    {
        storage.Release();
        return false;
    }
    // Copied row by row because the locked surface's rowPitch may be larger than the 256 bytes of
    // an image row.
    for (uint32_t y = 0; y < kHeadlightConeEdge; ++y)
        std::memcpy(locked.data + size_t(y) * locked.rowPitch, texels + size_t(y) * kHeadlightConeEdge * 4,
                    kHeadlightConeEdge * 4);
    storage.Unlock(locked);
    // Points into this same object, so a copied HeadlightCone would still refer to the original's
    // storage.
    texture = &storage;
    return true;
}

void HeadlightCone::Release()
{
    if (storage.texture)
        storage.Release();
    texture = nullptr;
}
