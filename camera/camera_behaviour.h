#pragma once
#include <cstdint>

#include "audio/camera_audio_sets.h"
#include "camera/camera_context.h"
#include "camera/camera_pose.h"

// The audio module's camera audio sets, reached through its handle; a pair of the camera's own
// (both with zero words) while no audio module is published.
CameraAudioSets& GetCameraAudioSets();
inline CameraState& GetExteriorCameraAudioSet()
{
    return GetCameraAudioSets().exterior;
}
inline CameraState& GetInteriorCameraAudioSet()
{
    return GetCameraAudioSets().interior;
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
