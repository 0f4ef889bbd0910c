#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the renderer's list of the frame's dynamic lights: what the effects runtime
// hands over between Begin and End.
struct DynamicPointLight
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    float intensity;
    float radius;
    uint8_t flags[2];
};

// The projected headlight of the local car: a light cast through a texture from a camera at the
// lamp.
struct DynamicProjectedLight
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    float intensity;
    KoMathVPU::Matrix44 viewProjection;
    // Field of view per axis in degrees.
    KoMathVPU::Vector4 fieldOfView;
    uint64_t texture;
    KoMathVPU::Vector4 attenuation;
    float range;
};

struct DynamicSpotLight
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 colour;
    float intensity;
    float coneDegrees;
    KoMathVPU::Vector4 direction;
    float radius;
    uint8_t flags;
};

class DynamicLightList
{
public:
    static constexpr uint32_t kCapacity = 256;
    static constexpr float kDefaultRadius = 10.0f;
    static constexpr float kDefaultLightBufferScale = 8.0f;

    // The frame's "deferred_common": (1 / scale, scale, 0, 0).
    void BeginFrame()
    {
        deferredCommon = KoMathVPU::Vector4{1.0f / lightBufferScale, lightBufferScale, 0.0f, 0.0f};
    }
    // The colour over its luminance (0.02 added to every lane first), drawn towards white by the
    // blend factor.
    KoMathVPU::Vector4 ComputeSpecularChrominance(const KoMathVPU::Vector4& c) const
    {
        const float t[4] = {c.x + 0.02f, c.y + 0.02f, c.z + 0.02f, c.w + 0.02f};
        const float l = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
        float n[4];
        for (int i = 0; i < 4; ++i)
        {
            n[i] = t[i] / l;
            n[i] = n[i] + (1.0f - n[i]) * specularChrominanceBlend;
        }
        return KoMathVPU::Vector4{n[0], n[1], n[2], n[3]};
    }

    static constexpr uint32_t kSecondaryCapacity = 64;
    static constexpr float kSecondaryDefaultRadius = 5.0f;
    static constexpr uint32_t kProjectedCapacity = 4;

    void Begin(uint32_t, const KoMathVPU::Vector4& cameraPosition)
    {
        open = 1;
        camera = cameraPosition;
    }
    // A radius below 0.001 takes the default; dropped (false) when the list is closed or full.
    bool AddPointLight(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour, float intensity,
                       float radius, uint8_t flag0, uint8_t flag1)
    {
        if (open == 0 || count >= kCapacity)
            return false;
        lights[count++] = DynamicPointLight{
            position, colour, intensity, radius < 0.001f ? kDefaultRadius : radius, {flag0, flag1}};
        return true;
    }
    // The same in the second point list, whose default radius is its own.
    bool AddSecondaryPointLight(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour,
                                float intensity, float radius, uint8_t flag0, uint8_t flag1)
    {
        if (open == 0 || secondaryCount >= kSecondaryCapacity)
            return false;
        secondary[secondaryCount++] = DynamicPointLight{
            position, colour, intensity, radius < 0.001f ? kSecondaryDefaultRadius : radius, {flag0, flag1}};
        return true;
    }
    // Dropped (false) when the list is closed or full.
    bool AddSpotLight(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour, float intensity,
                      float coneDegrees, const KoMathVPU::Vector4& direction, float radius, uint8_t flags)
    {
        if (open == 0 || spotCount >= kCapacity)
            return false;
        spots[spotCount++] =
            DynamicSpotLight{position, colour, intensity, coneDegrees, direction, radius, flags};
        return true;
    }
    bool AddProjectedLight(const DynamicProjectedLight& light)
    {
        if (open == 0 || projectedCount >= kProjectedCapacity)
            return false;
        projected[projectedCount++] = light;
        return true;
    }
    void End(uint32_t) { open = 0; }
    void Clear() { count = spotCount = secondaryCount = projectedCount = 0; }

    DynamicPointLight lights[kCapacity];
    uint32_t count = 0;
    DynamicSpotLight spots[kCapacity];
    uint32_t spotCount = 0;
    DynamicPointLight secondary[kSecondaryCapacity];
    uint32_t secondaryCount = 0;
    DynamicProjectedLight projected[kProjectedCapacity];
    uint32_t projectedCount = 0;
    uint8_t open = 0;
    KoMathVPU::Vector4 camera{};
    float lightBufferScale = kDefaultLightBufferScale;
    float specularChrominanceBlend = 0.0f;
    KoMathVPU::Vector4 deferredCommon{1.0f / kDefaultLightBufferScale, kDefaultLightBufferScale, 0.0f, 0.0f};
};
