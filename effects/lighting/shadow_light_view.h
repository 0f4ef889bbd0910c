#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/packets/render_camera.h"

// Least version of the renderer's light-view object: made at once; each frame's update is kept
// whole so that its callers can be checked and the shadow passes can read the view it saw.
struct ShadowLightView
{
    RenderCamera camera{};
    KoMathVPU::Matrix44 viewMatrix{};
    float frameSeconds = 0.0f;
    uint8_t followMotion = 0;
    uint8_t secondFlag = 0;
    uint8_t cameraConfiguration = 0;
    uint32_t updates = 0;

    void Update(const RenderCamera& viewCamera, const KoMathVPU::Matrix44& view, float seconds, uint8_t flag,
                uint8_t flag2, uint8_t configuration)
    {
        camera = viewCamera;
        viewMatrix = view;
        frameSeconds = seconds;
        followMotion = flag;
        secondFlag = flag2;
        cameraConfiguration = configuration;
        ++updates;
    }
};
