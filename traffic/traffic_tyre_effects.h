#pragma once
// Skid marks and tyre smoke of the physically driven traffic vehicles: once a frame each wheel of
// a body in the vehicle world feeds the render interface's skid trails and effect emitters.
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_emitter_table.h"
#include "effects/skid_trails.h"

// One wheel of a traffic body as its tyre effects read it.
struct TyreEffectWheel
{
    // The wheel body's rows (right along the axle, up, at, position).
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 linearVelocity = {};
    // Spin about the axle (rad/s), the shape's radius and its width (the smoke size).
    float spin = 0.0f;
    float radius = 0.0f;
    float smokeSize = 0.0f;
    KoMathVPU::Vector4 contactPoint = {};
    KoMathVPU::Vector4 contactNormal = {};
    // Bits 8..14 the surface index, bit 1 the surface flag.
    uint32_t contactSurface = 0;
    // Set by the vehicle simulation while the tyre drags on the ground, and while it smokes.
    uint8_t skidding = 0;
    uint8_t smoking = 0;
};

// Where one body's tyre effects go. A null table or list skips what would go there.
struct TyreEffectTargets
{
    EffectEmitterTable* emitters = nullptr;
    SkidTrailHandles* trailHandles = nullptr;
    TrailCommandList* trailCommands = nullptr;
    // The model library's definition of a surface index, or null.
    const uint8_t* (*selectSurface)(uint32_t surface) = nullptr;
};

namespace TyreEffects
{
// Surface definition offsets: the skid-mark material and the smoke effect laid by vehicles other
// than the local car, each an 8-byte reference (null: the surface has none).
constexpr uint32_t kSkidMaterial = 0x48;
constexpr uint32_t kSmokeEffect = 0x60;

// How hard a vehicle brakes for its marks: the larger of its brake and handbrake.
float Braking(float brake, float handbrake);

// The unit direction the wheel rolls in: its axle crossed with the ground normal (the wheel's
// at row when the two are parallel).
KoMathVPU::Vector4 RollDirection(const TyreEffectWheel& wheel);

// The four wheels of one body in order. smokeHandles and trailHandles are the body slot's four
// words each (4095 none); braking is the larger of the brake and handbrake it last received.
void UpdateBody(uint32_t smokeHandles[4], uint32_t trailHandles[4], const TyreEffectWheel wheels[4], float braking,
                const TyreEffectTargets& targets);
} // namespace TyreEffects

namespace SkidMarks
{
// One segment of a wheel's mark: continues the wheel's trail while its handle is current, else
// starts one of that width; list 1 takes the marks of flagged surfaces.
void AddSegment(const TyreEffectTargets& targets, uint32_t& trail, const KoMathVPU::Vector4& contact,
                const KoMathVPU::Vector4& normal, float width, float value, uint32_t list);
// Ends the wheel's trail, if it has one.
void End(const TyreEffectTargets& targets, uint32_t& trail);
} // namespace SkidMarks
