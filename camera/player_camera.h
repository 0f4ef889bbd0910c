#pragma once
// Least version of the player camera, as the sound code asks it: which behaviour the camera runs
// (5 and 6 are the in-car views) and the listener words of the first camera. The camera code
// sets them; until it does, the camera is outside the car with the default listener.
#include <cstdint>

struct PlayerCamera
{
    bool IsInternalDrivingCam() const { return behaviour == 5 || behaviour == 6; }

    uint32_t behaviour = 0;
    uint32_t listenerWords[2] = {};
};

inline PlayerCamera& GetPlayerCamera()
{
    static PlayerCamera camera;
    return camera;
}
