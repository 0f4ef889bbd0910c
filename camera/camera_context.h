#pragma once
#include <cstdint>

#include "camera/camera_pose.h"
#include "core/math/shake_random.h"

namespace ko::collision
{
struct TriangleBatch4;
}

// The camera controllers' per-player state. Least version until the controllers land: it only
// counts the refreshes it was given.
struct CameraControllerState
{
    uint32_t refreshes = 0;

    void Reset() { refreshes = 0; }
};

// The scene's camera collision set as one player's behaviours test against it.
struct CameraCollisionView
{
    const ko::collision::TriangleBatch4* firstBatch = nullptr;
    uint32_t batchCount = 0;
};

// What the camera module shares with every behaviour. Each per-player array has one element:
// the active player is always 0.
struct CameraContext
{
    static constexpr uint32_t kPlayers = 1;

    // The shake's random ring, its generator state and next slot.
    ShakeRandom random;
    int32_t targetCompetitor = -1;
    int32_t targetCar = -1;
    float renderValue = 0.0f;
    uint8_t targetStationary = 1;
    uint8_t flagBytes[3] = {};
    int32_t activePlayer = -1;
    uint8_t cameraChanged[kPlayers] = {};
    CameraControllerState effects[kPlayers];
    CameraPose storedPose[kPlayers];
    CameraCollisionView collisionView[kPlayers];

    void Construct()
    {
        random.Reset();
        targetCompetitor = targetCar = activePlayer = -1;
        flagBytes[0] = flagBytes[1] = flagBytes[2] = 0;
        cameraChanged[0] = 0;
        renderValue = 0.0f;
        storedPose[0].Reset();
        effects[0].Reset();
    }
};
