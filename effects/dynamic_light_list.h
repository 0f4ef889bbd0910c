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

    void Begin(uint32_t, const KoMathVPU::Vector4& cameraPosition)
    {
        open = 1;
        camera = cameraPosition;
    }
    // A radius below 0.001 takes the default; dropped when the list is closed or full.
    void AddPointLight(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour, float intensity,
                       float radius, uint8_t flag0, uint8_t flag1)
    {
        if (open == 0 || count >= kCapacity)
            return;
        lights[count++] = DynamicPointLight{
            position, colour, intensity, radius < 0.001f ? kDefaultRadius : radius, {flag0, flag1}};
    }
    // Dropped when the list is closed or full.
    void AddSpotLight(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& colour, float intensity,
                      float coneDegrees, const KoMathVPU::Vector4& direction, float radius, uint8_t flags)
    {
        if (open == 0 || spotCount >= kCapacity)
            return;
        spots[spotCount++] =
            DynamicSpotLight{position, colour, intensity, coneDegrees, direction, radius, flags};
    }
    void End(uint32_t) { open = 0; }
    void Clear() { count = spotCount = 0; }

    DynamicPointLight lights[kCapacity];
    uint32_t count = 0;
    DynamicSpotLight spots[kCapacity];
    uint32_t spotCount = 0;
    uint8_t open = 0;
    KoMathVPU::Vector4 camera{};
};
