/*
 * Copies four matrices and frame times into the block, negating x in the copied rows so the
 * history itself stays unchanged.
 */
#include "graphics/effect_camera_history.h"

#include "effects/postfx/motion_blur_state.h"
#include "effects/quon_context.h"

void EffectCameraHistory(const MotionBlurState& history, QuonCameraBlock& out)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        out.matrices[i] = history.viewProjection[i];
        for (KoMathVPU::Vector4& row : out.matrices[i].rows)
            row.x = -row.x;
        out.values[i] = history.frameTimes[i];
    }
}
