#pragma once
// The controller inputs the free cameras read, named by the action each carries in the
// peripherals module's controller record. The record keeps its player index, device id and device
// instance (two entries' worth) before the actions, so what the camera tuning counts as input n of
// the record is action n - 2.
#include <cstdint>

#include "core/math/vpu.h"
#include "player/peripherals/peripherals_module.h"

namespace CameraInputs
{
enum : uint32_t
{
    // The overhead view's stick.
    kRotateLeft = 7,
    kRotateRight = 8,
    kRotateUp = 9,
    kRotateDown = 10,
    // The photo and car-select cameras.
    kLookUp = 51,
    kLookDown = 52,
    kLookLeft = 53,
    kLookRight = 54,
    kTiltLeft = 55,
    kTiltRight = 56,
    kMoveUp = 57,
    kMoveDown = 58,
    kMoveLeft = 59,
    kMoveRight = 60,
    kRaiseUp = 61,
    kLowerDown = 62,
    kIncreaseFov = 63,
    kDecreaseFov = 64,
};

// The action's value; 0 without a record.
inline float Value(const ControllerState* c, uint32_t action)
{
    return c != nullptr && action < kActionCount ? c->actions[action].value : 0.0f;
}
// The action's state (0 up, 1 held, 2 pressed, 3 released); 0 without a record.
inline uint32_t State(const ControllerState* c, uint32_t action)
{
    return c != nullptr && action < kActionCount ? c->actions[action].state : 0u;
}
inline bool IsHeldOrPressed(const ControllerState* c, uint32_t action)
{
    const uint32_t s = State(c, action);
    return s == ActionHeld || s == ActionPressed;
}
// sign(v) v^2 of v = value(a) - value(b).
inline float Shaped(const ControllerState* c, uint32_t a, uint32_t b)
{
    const float v = Value(c, a) - Value(c, b);
    KoMathVPU::Vector4 out;
    ko::math::vpu::SignedSquare(out, KoMathVPU::Vector4{v, v, v, v});
    return out.x;
}
} // namespace CameraInputs
