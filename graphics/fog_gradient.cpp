/*
 * Tabulates the fog colour and alpha across the view and uploads them to the current texture of a
 * ring. EvaluateFogGradient is plain arithmetic on top of the folded sine series, while the
 * GraphicsRenderer methods own the textures and share the ring's index and count.
 * CreateGradientRing has to succeed before BuildFogGradient can write anything. Building leaves
 * the index alone, so AdvanceGradientRing must be called between frames to move on to the next
 * slot.
 */
#include "graphics/fog_gradient.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "core/memory/allocator.h"
#include "graphics/device_binding.h"
#include "graphics/graphics_renderer.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

// The estimate refined by one Newton step.
float ReciprocalSquareRoot(float x)
{
    const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return y * (1.5f - 0.5f * x * y * y);
}

// (x, z) of v, normalised; zero stays zero.
void FlatNormalised(const Vector4& v, float& x, float& z)
{
    const float lengthSquared = v.x * v.x + v.z * v.z;
    // The estimate for zero is infinite and would turn into NaN in the Newton step. The negated
    // test sends a NaN length here too.
    if (!(lengthSquared > 0.0f))
    {
        x = z = 0.0f;
        return;
    }
    const float r = ReciprocalSquareRoot(lengthSquared);
    x = v.x * r;
    z = v.z * r;
}

float ClampUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

float FogTurnSine(float turns)
{
    const float x = kTwoPi * turns;
    const float x2 = x * x;
    // Ten terms, x^1 .. x^19.
    float term = x;
    float sum = x;
    for (int k = 1; k < 10; ++k)
    {
        // Each term comes from the one before: k = 1 multiplies x by -x2 / 6, giving -x^3 / 6. The
        // series is only accurate for small turns, which is why FogCosine folds its angle first.
        term *= -x2 / float((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

float FogCosine(float radians)
{
    // Whole turns are removed by the rounding, leaving an argument between -0.25 and 0.75 turns
    // whose sine is the wanted cosine. For pi / 2, x is -0.25 and rounds to 0, so the series gets
    // 0 and returns 0.
    const float x = -std::fabs(radians) / kTwoPi;
    return FogTurnSine(std::fabs(std::round(x) - x - 0.5f) - 0.25f);
}

float FogSine(float radians)
{
    return FogCosine(radians - kHalfPi);
}

void EvaluateFogGradient(const Vector4& toward, const Vector4& away, const Vector4& keyLight,
                         const Matrix44& camera, float fieldOfView, float towardAlpha, float awayAlpha,
                         float angleOffset, float out[kFogGradientTexels][4])
{
    // 1. The two edge directions on the ground plane.
    const float h = fieldOfView * 0.5f;
    const Vector4& s = camera.rows[0];
    const Vector4& f = camera.rows[2];
    const float sinH = FogSine(h), cosH = FogCosine(h);
    const float sinMinusH = FogSine(-h), cosMinusH = FogCosine(-h);
    float e0x, e0z, e1x, e1z;
    // Height is dropped before normalising, so a pitched camera still gives unit directions on the
    // ground. Edge 0 lies on the positive side of the camera's row 0.
    FlatNormalised(Vector4{s.x * sinH + f.x * cosH, 0, s.z * sinH + f.z * cosH, 0}, e0x, e0z);
    FlatNormalised(Vector4{s.x * sinMinusH + f.x * cosMinusH, 0, s.z * sinMinusH + f.z * cosMinusH, 0}, e1x,
                   e1z);
    // 2. The key light, flattened.
    float lx, lz;
    FlatNormalised(keyLight, lx, lz);
    // 3. The entries.
    for (uint32_t i = 0; i < kFogGradientTexels; ++i)
    {
        // Dividing by 64 rather than 63 makes the last entry t = 63/64, just short of edge 1.
        const float t = float(i) / float(kFogGradientTexels);
        float dx, dz;
        // Blending two unit vectors shortens them, to about 0.707 midway across a quarter-turn
        // view, so the result is normalised again before the dot product.
        FlatNormalised(Vector4{e0x + (e1x - e0x) * t, 0, e0z + (e1z - e0z) * t, 0}, dx, dz);
        // The cosine from -1 to 1 is mapped to 0 to 1 before the offset is taken off. A zero light
        // direction therefore gives 0.5 less the offset in every entry.
        const float c = ClampUnit((dx * lx + dz * lz + 1.0f) * 0.5f - angleOffset);
        out[i][0] = away.x + (toward.x - away.x) * c;
        out[i][1] = away.y + (toward.y - away.y) * c;
        out[i][2] = away.z + (toward.z - away.z) * c;
        out[i][3] = awayAlpha + (towardAlpha - awayAlpha) * c;
    }
}

bool GraphicsRenderer::CreateGradientRing(FogGradientRing& ring, IAllocator* allocator, uint32_t texels,
                                          uint32_t count, uint32_t format)
{
    // Must come before the allocator is replaced below, because the old textures go back to the
    // allocator they came from.
    ReleaseGradientRing(ring);
    ring.index = 0;
    ring.rounds = 0;
    if (allocator == nullptr || count > kFogGradientSlots)
        return false;
    ring.allocator = allocator;
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* record =
            static_cast<KoRaster*>(allocator->Allocate(sizeof(KoRaster), "Fog gradient", 0, 16, 0));
        if (record == nullptr)
        {
            // The slot stays null and the loop goes on. The count still includes it, so Current()
            // can return null after a failed creation.
            ok = false;
            continue;
        }
        RasterCreationDesc d{};
        d.type = kRasterLine;
        d.width = texels;
        d.height = 1;
        d.depth = 1;
        d.levels = 1;
        d.pool = 1;
        d.format = format;
        ring.textures[i] = KoRaster::Initialize(record, d);
        // ReleaseGradientRing skips null slots, so this memory has to be returned here.
        if (ring.textures[i] == nullptr)
            allocator->Free(record, sizeof(KoRaster));
        ok = ok && ring.textures[i] != nullptr && ring.textures[i]->texture;
    }
    ring.count = count;
    return ok;
}

void GraphicsRenderer::ReleaseGradientRing(FogGradientRing& ring)
{
    // Walks every slot rather than the first count, which also cleans up a partly created ring.
    // Nulling each pointer makes a second call harmless.
    for (KoRaster*& texture : ring.textures)
    {
        if (texture == nullptr)
            continue;
        texture->Release();
        if (ring.allocator != nullptr)
            ring.allocator->Free(texture, sizeof(KoRaster));
        texture = nullptr;
    }
    ring.count = 0;
    ring.index = 0;
}

uint32_t GraphicsRenderer::AdvanceGradientRing()
{
    FogGradientRing& ring = fogGradient;
    // An empty ring still steps through five positions, avoiding a modulo by zero.
    const uint32_t n = ring.count != 0 ? ring.count : kFogGradientSlots;
    ring.index = (ring.index + 1) % n;
    if (ring.index == 0)
        ++ring.rounds;
    return ring.rounds;
}

bool GraphicsRenderer::BuildFogGradient(const Vector4& toward, const Vector4& away, const Vector4& keyLight,
                                        const Matrix44& camera, float fieldOfView, float towardAlpha,
                                        float awayAlpha, float angleOffset)
{
    KoRaster* texture = fogGradient.Current();
    if (texture == nullptr)
        return false;
    float entries[kFogGradientTexels][4];
    EvaluateFogGradient(toward, away, keyLight, camera, fieldOfView, towardAlpha, awayAlpha, angleOffset,
                        entries);
    uint16_t halves[kFogGradientTexels * 4];
    FloatToHalfArray(halves, &entries[0][0], kFogGradientTexels * 4);
    LockedLevel locked{};
    if (!texture->Lock(2 | 4, 0, 0, &locked) || locked.data == nullptr)
        return false;
    // One row of 64 x 4 halves is 512 bytes, so no row pitch is needed. The ring must have been
    // created with that width and a format of four halves.
    std::memcpy(locked.data, halves, sizeof halves);
    texture->Unlock(locked);
    return true;
}
