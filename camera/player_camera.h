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
    // The photo camera is selected (camera command 11); settable until the camera module lands.
    bool photoOn = false;
    // Whether a behaviour is current, and its flag byte game logic reads.
    bool hasBehaviour = false;
    uint8_t behaviourFlag = 0;
    // The authored camera's take duration in seconds.
    float takTakeDuration = 0.0f;
};

inline PlayerCamera& GetPlayerCamera()
{
    static PlayerCamera camera;
    return camera;
}
