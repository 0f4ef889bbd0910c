#pragma once
// Photo mode: the photo camera on and off, the photo settings reset, the photo buttons listened
// for, every photo reported to the telemetry service, the photo request started and waited for;
// and the profile picture's pass-through state.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

namespace FlowPhoto
{
// The telemetry kinds of photo mode entered and of a photo taken.
inline constexpr uint32_t kPhotoModeTelemetry = 22;
inline constexpr uint32_t kSnapTelemetry = 23;
// The photo types: the free photo-mode camera, a car photo; any other value is a snapshot.
inline constexpr uint32_t kLumivistaPhoto = 1;
inline constexpr uint32_t kCarPhoto = 2;
// The photo request manager's state once the last request is complete.
inline constexpr uint32_t kRequestComplete = 1;
// Photo mode's reason bit in control group 0.
inline constexpr uint32_t kPhotoControlGroup = 0;
inline constexpr uint32_t kPhotoReason = 4;
// "x.y.z", each coordinate truncated toward zero (and held to the integer range).
void FormatPosition(const float* xyz, char* out, uint32_t capacity);
} // namespace FlowPhoto

// PHOTO_INPUT: photo mode itself, until Cancel.
class HSMBehaviourPhotoInput : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnFinish() override;
};

// PHOTO_LISTEN: one photo button press.
class HSMBehaviourPhotoListen : public HSMBehaviour
{
public:
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override;
};

// PHOTO_COMPL: waits for the photo request to complete.
class HSMBehaviourPhotoComplete : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
};

// TAKEPHOTO: starts the photo request.
class HSMBehaviourTakePhoto : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
};

// TAKEPPIC: passes straight through and drops the profile picture's bound object.
class HSMBehaviourTakeProfilePic : public HSMBehaviour
{
public:
    uint32_t ChooseExit() override;
    void OnFinish() override;
};
