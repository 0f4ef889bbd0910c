#pragma once
// The projected headlight as the frame draws it: what the headlight pass's projection is given
// for one of the main view's projected lights (the local car's lamps), and the cone image the
// lamp throws. Render thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "render/device/raster.h"

struct ProjectedLightRecord;

struct HeadlightProjection
{
    // Its rows dotted with the camera's clip position (n.x, n.y, stored depth, 1) give the
    // position in the headlight's clip space.
    KoMathVPU::Matrix44 clipToHeadlight;
    // x caps the distance term (1 at the lamp's near plane, 0 at its reach).
    KoMathVPU::Vector4 headlightConstants;
    // w scales the light: how far the night's lamps are switched on.
    KoMathVPU::Vector4 depthConversion;
};

// The distance term is taken whole.
constexpr float kHeadlightDistanceCap = 1.0f;

// From the camera's view-projection (stored depth 0 at its near plane, 1 at its far plane) and
// the environment's light-switch factor. False when there is nothing to draw: lamps switched off
// (a factor of 0 or below, as by day), a light without reach, or a camera matrix without inverse.
bool BuildHeadlightProjection(const ProjectedLightRecord& record, const KoMathVPU::Matrix44& cameraViewProjection,
                              float lightSwitchFactor, HeadlightProjection& out);

// The cone image: 64 x 64 texels of A8R8G8B8 (bytes blue, green, red, alpha), white, its alpha
// (1 - r^2)^2 over the circle of radius 1 about the centre (r from texel centres), 0 outside.
constexpr uint32_t kHeadlightConeEdge = 64;
void FillHeadlightCone(uint8_t (&texels)[kHeadlightConeEdge * kHeadlightConeEdge * 4]);

struct HeadlightCone
{
    KoRaster storage{};
    // Null until made, and when the device could not make it.
    const KoRaster* texture = nullptr;

    bool Create();
    void Release();
};
