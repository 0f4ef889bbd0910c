#pragma once
// The camera table of script functions: cinematic takes, timed transitions to a location and
// back to gameplay, the field of view, the competitor the camera follows, the overhead and
// finish-line cameras and two vector calculations for placing cameras.
#include <cstdint>

#include "core/math/vector.h"
#include "flow/script/script_host.h"

namespace CameraScripts
{
void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
// "Cut" 0, "Linear" 1, "LinearSine" 2, "Cubic" 3, "CubicSine" 4 in any letter case; 1 otherwise.
uint32_t InterpolationOf(const char* name);
// The position lerped; the direction lerped and normalised when the two lie within 5 degrees,
// else turned along the great circle between them.
void Interpolate(const KoMathVPU::Vector4& p1, const KoMathVPU::Vector4& d1, const KoMathVPU::Vector4& p2,
                 const KoMathVPU::Vector4& d2, float t, KoMathVPU::Vector4& position, KoMathVPU::Vector4& direction);
} // namespace CameraScripts
