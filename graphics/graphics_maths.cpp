/*
 * Holds the multisample lookup, the capped light list and the overlay blend, all of which work
 * only from their arguments and their own fields.
 */
#include "graphics/graphics_maths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

uint32_t MultisampleTypeForQuality(uint32_t quality)
{
    static constexpr uint32_t kTypes[5] = {0x80000000u, 1, 2, 4, 8};
    return quality < 5 ? kTypes[quality] : 0;
}

bool LimitedLightList::Add(const Vector4& position, const Vector4& direction, const Vector4& colour,
                           const Vector4& intensity, float key)
{
    // Tested before the cut-off, so a full list refuses even a light that the cut-off would have
    // skipped.
    if (count >= kCapacity)
        return false;
    // A key equal to the cut-off is still stored.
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
    // One active flag is enough: from here on both weights count, even that of an inactive
    // overlay.
    if (overlays[0].active == 0 && overlays[1].active == 0)
        return false;
    const float w1 = overlays[0].weight, w2 = overlays[1].weight, w = w1 + w2;
    const float* o1 = &overlays[0].value.x;
    const float* o2 = &overlays[1].value.x;
    const float* b = &base.x;
    float* r = &out.x;
    for (int i = 0; i < 4; ++i)
    {
        // With W = 0 the division is skipped and the base passes through unchanged. Weights 0.25
        // and 0.75 give W = 1, which leaves nothing of the base.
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
