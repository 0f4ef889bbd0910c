#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/entity.h"
#include "render/packets/render_camera.h"

// What every camera behaviour produces each frame: where the camera is and looks, its lens, its
// post-effect values and flags. Reset leaves it without the valid flag: a missing view.
struct alignas(16) CameraPose
{
    static constexpr uint64_t kValid = 0x2;

    KoMathVPU::Matrix44 matrix;          // rows right, up, forward, position
    KoMathVPU::Matrix44 alternateMatrix; // used instead of matrix while alternateOn
    float fieldOfView;                   // horizontal, degrees
    float aspect;
    float nearPlane;
    float farPlane;
    float blendWeight;
    // The nine effect reals, in the order the camera entity copies them.
    float blurIntensity;
    float farFocus;
    float blurFalloff;
    float worldMotionBlur;
    float vehicleMotionBlur;
    float exposureBias;
    float fisheyeWarp;
    float fisheyeScale;
    float fisheyePower;
    uint16_t renderTag;
    KoMathVPU::Vector4 clipVector;
    uint8_t renderFlag;
    uint8_t alternateOn;
    uint8_t spare;
    uint8_t fitToVerticalOn;
    uint64_t flags;
    uint64_t failureMask;
    uint64_t moreFlags;
    KoMathVPU::Vector4 velocity = {};     // kept over Reset
    KoMathVPU::Vector4 angularSpeed = {}; // kept over Reset

    CameraPose() { Reset(); }
    void Reset();
    void Copy(const CameraPose& from) { *this = from; }
    bool IsValid() const { return (flags & kValid) != 0; }
    // Rows right = normalise(up x forward), up = normalise(forward x right) in double precision,
    // forward as given; the position row and the flags stay.
    void SetOrientation(const KoMathVPU::Vector4& forward, const KoMathVPU::Vector4& up);
    // Position, and the orientation looking at the target (the direction in double precision).
    void SetLookAt(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& up,
                   const KoMathVPU::Vector4& target);
    // Linear velocity and per-row rotation speed against the previous pose over dt (all lanes
    // equal). A dt too small to divide by leaves both as they were.
    void ComputeVelocities(const CameraPose& previous, const KoMathVPU::Vector4& dt);
    // Whether a point is inside the view this pose's lens makes (from the alternate matrix while
    // it is on, cut by the clip vector then): what the cameras ask of the thing they frame.
    bool Sees(const KoMathVPU::Vector4& point) const;
};

// A camera as the rest of the program sees it: an entity (type 13) holding the render camera
// and the effect values of the pose last applied.
class CameraEntity : public EntityHead
{
public:
    static constexpr uint32_t kEntityType = 13;

    CameraEntity() = default;

    bool IsValid() override { return true; }
    void PostUpdate() override {}
    bool Reset() override { return true; }
    void Release() override {}
    KoMathVPU::Matrix44* GetWorldMatrix() override { return &renderCamera.cameraToWorld; }
    virtual void Initialise(uint32_t entityId);
    virtual float GetPointWeight() const { return pointWeight; }

    // fitToVertical is the game configuration's setting of that name.
    void ApplyPose(const CameraPose& pose, bool fitToVertical);

    RenderCamera renderCamera;
    uint16_t viewTag = 0xFFFF;
    uint8_t viewFlag = 1;
    float effects[9] = {};
    float pointWeight = 1.0f;
    float viewScale = 0.95f;
};
