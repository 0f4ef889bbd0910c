#pragma once
// Turns the playing take into a camera each frame: the eye and look point placed in their camera
// spaces (the followed car, a scene avatar, the world, the timeline source, or a blend of two),
// lag, roll, field of view and time scale, recorded or procedural shake, and the world's
// avoidance, then the camera matrix handed to the output.
#include <cstdint>

#include "camera/cinematic/tak_math.h"
#include "camera/cinematic/tak_memory.h"
#include "camera/cinematic/tak_take.h"

namespace TAK
{
// The followed object; the world's up axis is z.
class TAKTargetInterface : public HostObject
{
public:
    // Rows forward, left, up, position.
    virtual Matrix44 GetWorldMatrix() { return Identity(); }
    virtual Vector4 GetPosition() { return Vec(0, 0, 0); }
    virtual Vector4 GetVelocity() { return Vec(0, 0, 0); }
    virtual Vector4 GetAcceleration() { return Vec(0, 0, 0); }
};

// Angles are 16-bit (65536 a turn).
class TAKCameraOutput : public HostObject
{
public:
    // Back to 90 degrees.
    virtual void ResetFieldOfView() {}
    virtual void SetTimeScale(float) {}
    virtual void SetFieldOfView(uint16_t) {}
    virtual uint16_t GetFieldOfView() { return 16384; }
    virtual void ApplyCamera(const Matrix44&, float) {}
    virtual void OnUnused0() {}
    virtual void OnUnused1() {}
    virtual void SetFocusDistance(float) {}
};

constexpr uint32_t kShakeSlotCount = 14;

class TAKCameraMover : public HostObject
{
public:
    TAKCameraMover(TAKTargetInterface* target, TAKTake* take, TAKCameraOutput* output);
    ~TAKCameraMover() override;

    void Reset();
    void ResetAll();
    void AttachShakeTakes();
    void Update(float dt);
    void PreUpdate(float dt);
    void ComputeCamera(float dt);

    void SetTake(TAKTake* playing) { take = playing; }
    void SetHold(bool on) { hold = on ? 1 : 0; }
    void SetPlaybackSpeed(float speed) { playbackSpeed = speed; }
    uint32_t ShakeFrameCount(uint32_t slot) const;
    float ShakeValueAt(uint32_t slot, uint32_t element, uint32_t index) const;

    // Camera pieces, public for the game side's tools.
    Matrix44 BuildSpace(uint32_t space, uint32_t avatar, bool noRoll, bool lag, bool bungee, float t);
    Vector4 LagOffset(float dt);
    Matrix44 BuildCameraMatrix(const Vector4& eye, const Vector4& look, uint16_t roll, bool sceneUp,
                               bool locked);
    Matrix44 Shake();

    TAKTargetInterface* target = nullptr;
    Cubic3D* lagFollower = nullptr;
    Cubic3D* headingFollower = nullptr;
    TAKTake* take = nullptr;
    TAKTake* shakeTakes[kShakeSlotCount] = {};
    Vector4 bungeePosition{};
    Vector4 bungeeForward{};
    int32_t lastMainKey = -1;
    float playbackSpeed = 1.0f;
    float pendingTime = 0.0f;
    uint8_t lockedToRenderObject = 0;
    uint8_t hold = 0;
    TAKCameraOutput* output = nullptr;
    Vector4 lookPoint{};

private:
    bool Paused();
    Matrix44 PlaceInSpaces(Vector4& point, uint32_t space, uint32_t avatar, uint32_t space2, uint32_t avatar2,
                           float blend, float t);
};
} // namespace TAK
