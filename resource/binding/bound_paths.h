#pragma once
// A value the camera reads through an optional binding path each frame: an unset or empty path
// leaves the value as it was.
#include "core/math/vector.h"
#include "resource/binding/binding_path.h"

namespace DovBinding
{
class BindingManager;

// {real value, parsed path or null}.
struct BoundFloatPath
{
    float value = 0.0f;
    BindingPath* path = nullptr;

    // The bound real, its numeric modifiers applied, into value.
    void Read(const BindingManager& manager);
};

struct BoundMatrixPath
{
    BindingPath* path = nullptr;

    // The bound matrix into out.
    void Read(const BindingManager& manager, KoMathVPU::Matrix44& out) const;
};
} // namespace DovBinding
