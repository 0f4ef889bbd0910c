/*
 * Reduces each light to the colour it delivers at one point and a direction towards it, then
 * appends both to a fixed list with a running sum. Point and spot lights share an inverse-square
 * falloff, while directional and fill lights are stored as passed. Clear must precede each new
 * set, or the count and sum carry on from the last.
 */
#include "effects/dynamic_lighting_setup.h"

#include <cmath>

using KoMathVPU::Vector4;

namespace
{
// The colour at the point and the direction to the light; false at the light itself.
bool Falloff(const DynamicLightingSource& light, const Vector4& scale, const Vector4& point, Vector4& colour,
             Vector4& direction)
{
    const Vector4 d = {light.position.x - point.x, light.position.y - point.y, light.position.z - point.z,
                       0.0f};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // The negated test also refuses a NaN distance, which d2 <= 1e-12f would let through.
    if (!(d2 > 1e-12f))
        return false;
    // For an offset of (0, 3, 4), d2 is 25: the colour is scaled by 0.04 and the direction is (0,
    // 0.6, 0.8).
    const float inv = 1.0f / d2;
    colour = {light.colour.x * scale.x * inv, light.colour.y * scale.y * inv, light.colour.z * scale.z * inv,
              light.colour.w * scale.w * inv};
    const float len = std::sqrt(d2);
    direction = {d.x / len, d.y / len, d.z / len, 0.0f};
    return true;
}
} // namespace

void DynamicLightingSetup::Clear()
{
    count = dropped = 0;
    total = {};
    finished = 0;
}

void DynamicLightingSetup::Add(Kind kind, const Vector4& colour, const Vector4& direction, uint8_t flag)
{
    // Summed ahead of the capacity test, so a light that finds the list full still counts in
    // total.
    total = {total.x + colour.x, total.y + colour.y, total.z + colour.z, total.w + colour.w};
    if (count >= kCapacity)
    {
        ++dropped;
        return;
    }
    entries[count++] = Entry{kind, flag, colour, direction};
}

void DynamicLightingSetup::AddPointLight(const DynamicLightingSource& light, const Vector4& scale,
                                         const Vector4& point)
{
    Vector4 colour, direction;
    if (Falloff(light, scale, point, colour, direction))
        Add(kPoint, colour, direction, 0);
}

void DynamicLightingSetup::AddDirectionalLight(const Vector4& colour, const Vector4& direction)
{
    Add(kDirectional, colour, direction, 0);
}

void DynamicLightingSetup::AddSpotLight(const DynamicLightingSource& light, const Vector4& scale,
                                        const Vector4& point, uint8_t flag)
{
    Vector4 colour, direction;
    if (Falloff(light, scale, point, colour, direction))
        Add(kSpot, colour, direction, flag);
}

void DynamicLightingSetup::AddFillLight(const Vector4& colour, const Vector4& direction)
{
    if (globalSwitch == 0)
        Add(kFill, colour, direction, 0);
}
