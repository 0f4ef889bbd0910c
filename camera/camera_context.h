#pragma once
#include <cstdint>

#include "camera/camera_pose.h"
#include "camera/effects/camera_controllers.h"
#include "core/math/shake_random.h"

namespace ko::collision
{
struct TriangleBatch4;
}

// How the cameras read the race cars, the vehicle world and the traffic they follow and keep
// clear of. The camera module fills it; a null entry reads as no such car or vehicle.
struct CameraVehicleLinks
{
    // The race car's vehicle's world matrix, null when it is not in the vehicle world.
    const KoMathVPU::Matrix44* (*carWorldMatrix)(int32_t car) = nullptr;
    // Its active body's linear velocity (zero while hidden) and the first lane of its vehicle
    // vector.
    void (*carVelocity)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    void (*carVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The frame's time step: time scale times frame time.
    float (*frameStep)() = nullptr;
    // The car exists and is visible (the lift), or is active and in the vehicle world (the push).
    bool (*carVisible)(int32_t car) = nullptr;
    bool (*carInVehicleWorld)(int32_t car) = nullptr;
    // Half the car's model box; false without a model.
    bool (*carHalfExtents)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The traffic system's active set, seven words of 409 bits (null: no traffic), and one
    // vehicle's world matrix and box half extents.
    const uint64_t* (*activeTraffic)() = nullptr;
    bool (*trafficVehicle)(int32_t index, KoMathVPU::Matrix44* matrix,
                           KoMathVPU::Vector4* halfExtents) = nullptr;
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
    FollowHistory effects[kPlayers];
    CameraPose storedPose[kPlayers];
    CameraCollisionView collisionView[kPlayers];
    CameraVehicleLinks vehicles;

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
