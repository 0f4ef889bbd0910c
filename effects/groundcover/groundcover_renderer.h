#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Least version of the groundcover renderer: off until its owner switches it on; each view
// handed to it is kept whole (its three matrices and frustum planes) so the frame's callers can
// be checked, and its frame steps are counted.
struct GroundcoverRenderer
{
    static constexpr uint32_t kViews = 4;

    uint8_t enabled = 0;
    uint32_t frameResets = 0;
    uint32_t rotations = 0;
    uint32_t viewCount = 0;
    // Per view submitted this frame: view, projection and view-projection, and the eight planes.
    KoMathVPU::Matrix44 matrices[kViews][3] = {};
    KoMathVPU::Vector4 planes[kViews][8] = {};

    void ResetFrame()
    {
        ++frameResets;
        viewCount = 0;
    }
    // False when this frame already holds as many views as the renderer keeps.
    bool SubmitView(const KoMathVPU::Matrix44 viewMatrices[3], const KoMathVPU::Vector4 frustumPlanes[8])
    {
        if (viewCount >= kViews)
            return false;
        for (uint32_t i = 0; i < 3; ++i)
            matrices[viewCount][i] = viewMatrices[i];
        for (uint32_t i = 0; i < 8; ++i)
            planes[viewCount][i] = frustumPlanes[i];
        ++viewCount;
        return true;
    }
    void Rotate() { ++rotations; }
};
