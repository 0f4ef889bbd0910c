#pragma once
#include <cstdint>

#include "camera/camera_context.h"
#include "camera/camera_pose.h"

// What a behaviour reports for sound: the two listener words the car voices are started with.
// The audio module has no camera audio sets yet, so the camera keeps the exterior and interior
// ones (both with zero words) until it does.
struct CameraState
{
    uint32_t listenerWords[2] = {};

    // The second word of the record: the last listener word.
    bool IsOneOrTwo() const { return listenerWords[1] == 1 || listenerWords[1] == 2; }
};
inline CameraState g_exteriorCameraAudioSet;
inline CameraState g_interiorCameraAudioSet;
inline CameraState& GetExteriorCameraAudioSet()
{
    return g_exteriorCameraAudioSet;
}
inline CameraState& GetInteriorCameraAudioSet()
{
    return g_interiorCameraAudioSet;
}

// The base of every camera behaviour and of the player camera: a pose produced each frame, the
// shared context and a flag for a frame without a view. Ten operations, in lifecycle order.
class CameraBehaviour
{
public:
    CameraBehaviour() = default;
    CameraBehaviour(const CameraBehaviour&) = delete;
    CameraBehaviour& operator=(const CameraBehaviour&) = delete;

    virtual void Initialise(CameraContext* ctx)
    {
        pose.Reset();
        context = ctx;
        disabled = 0;
    }
    virtual bool Prepare() { return true; }
    virtual void Update()
    {
        pose.Reset();
        disabled = 0;
    }
    virtual void PostUpdate() {}
    virtual bool Shutdown() { return true; }
    virtual void Release() {}
    virtual void Enter() {}
    virtual void Exit() {}
    virtual bool Query() { return false; }
    virtual const CameraState* GetAudioSet() { return &GetExteriorCameraAudioSet(); }

    CameraPose* GetPose() { return &pose; }
    const CameraPose* GetPose() const { return &pose; }
    // The real in the record's tenth 32-bit word: with the pose aligned after the table pointer
    // that is lane y of the pose's up row.
    float ReadRealAt36() const { return pose.matrix.rows[1].y; }

    CameraPose pose;
    CameraContext* context = nullptr;
    uint8_t disabled = 0;

protected:
    ~CameraBehaviour() = default;
};

// The common base of the chase and in-car views; each stores its own kind of settings.
class DrivingCameraBehaviour : public CameraBehaviour
{
protected:
    ~DrivingCameraBehaviour() = default;
};
