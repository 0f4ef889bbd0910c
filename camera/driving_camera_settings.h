#pragma once
// The driving views' per-car tuning. Each car's data names a camera set, and the set one camera
// record per view; the player camera resets these settings to their built-in values when it is
// initialised and refills them from the followed car's records every frame. Camera records are
// loaded data read as 32-bit words.
#include <cstdint>

#include "camera/effects/camera_shake.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The bytes of words [0, count) of a loaded record, or null when the handle has no loaded block or the
// block ends before them.
const uint8_t* CameraRecordWords(const DovResource::THandle& record, uint32_t count);

// The camera set's handles, at words (block, offset) of the set.
enum CameraSetWord : uint32_t
{
    kCameraSetInternal1 = 8,
    kCameraSetInternal2 = 10,
    kCameraSetChase = 12,
    kCameraSetSecondView = 16,
};
// The car's data record holds its camera set's handle at words 12 and 13.
constexpr uint32_t kCarDataCameraSetWord = 12;

// The chase view's settings (behaviour 4). Members without a name of their own are named by the
// record word they come from or the value they keep.
struct ChaseCameraSettings
{
    uint32_t setMarker;
    CameraShakeParameters shakeA;
    CameraShakeParameters shakeB;
    CameraShakeParameters shakeC;
    KoMathVPU::Vector4 EyeOffset;
    KoMathVPU::Vector4 LookOffset;
    KoMathVPU::Vector4 TargetOffset;
    float PitchLimitDivisor;
    float RollLimitDivisor;
    float limitThird;
    float PitchSmoothingRest;
    float YawSmoothingReset;
    float smoothingThird = 0.0f; // not set by Reset
    float FovSlow;
    float FovFast;
    float constant60;
    float constant0;
    float YawSmoothingFast;
    float constantQuarter;
    float FovSpeedLow;
    float FovSpeedHigh;
    float word11;
    float word12;
    float word32;
    float word31;
    float FovSpeedBoost;
    DovResource::THandle record;
    uint8_t Loaded;

    void Reset();
    // From the chase record; false, the settings kept, when it cannot be read whole.
    bool Fill(const DovResource::THandle& chaseRecord);
};

// The second view's settings (behaviour 12).
struct SecondViewSettings
{
    KoMathVPU::Vector4 offset;
    KoMathVPU::Vector4 angle;
    // Field of view, aspect, near and far.
    float lens[4];
    // Pitch lean gain and rate, roll lean gain and rate.
    KoMathVPU::Vector4 lean[4] = {};
    uint8_t placed;
    uint8_t set;

    void Reset();
    // The lean vectors from the first in-car view's record.
    bool FillPlacement(const DovResource::THandle& internalRecord);
    // The offset and angle from the second view's record, the lens from the record it names at
    // its words 8 and 9. A lens record that cannot be read keeps the lens.
    bool FillLens(const DovResource::THandle& secondViewRecord);
};

// The in-car views' settings (behaviours 5 and 6). Angles are radians here, degrees in the
// records. Until the first fill only Loaded and the two shake blocks are set.
struct InternalCameraSettings
{
    KoMathVPU::Vector4 EyeOffset;
    KoMathVPU::Vector4 RearEyeOffset;
    float LookYawLeft;
    float LookYawRight;
    float furtherAngles[2];
    float LookSmoothing;
    float furtherValues[5];
    float FovSlow;
    float FovFast;
    float TiltPitchGain;
    float TiltPitchSmoothing;
    float TiltRollGain;
    float TiltRollSmoothing;
    float PitchOffset; // the first view only
    float FovSpeedLow;
    float FovSpeedHigh;
    uint8_t Loaded = 0;
    CameraShakeParameters ImpactShake;
    CameraShakeParameters SpeedShake;

    // Unloaded, with both shake blocks (0, 0, 3, 1).
    void Reset();
    // From the view's camera record: view 0 is behaviour 5 (the first in-car record), view 1
    // behaviour 6, which reads most words one earlier. False, the settings kept, when the record
    // cannot be read whole.
    bool Fill(const DovResource::THandle& record, uint32_t view);
};
