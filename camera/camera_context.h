#pragma once
#include <cstdint>

#include "camera/camera_pose.h"
#include "camera/effects/camera_controllers.h"
#include "core/math/shake_random.h"

namespace ko::collision
{
struct TriangleBatch4;
}

// The impulse magnitudes of one car's contacts of this step, as the in-car shake weighs them.
struct CameraCarImpacts
{
    static constexpr uint32_t kMost = 16;

    // The race-car contacts (every one counts).
    float extended[kMost] = {};
    uint32_t extendedCount = 0;
    // The other vehicles' contacts, each with the other entity's type.
    float contacts[kMost] = {};
    uint8_t contactEntityType[kMost] = {};
    uint32_t contactCount = 0;
    // The car touched the static world: that collision record's impulse.
    uint8_t worldCollision = 0;
    float worldImpulse = 0.0f;
};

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

    // What the in-car views read besides. The simulation clock's step times its scale while it
    // runs; false while it is stopped.
    bool (*simulationStep)(float* dt) = nullptr;
    // The race-car module's view of the car: its entity is active, and its entity id (-1 none).
    bool (*carActive)(int32_t car) = nullptr;
    int32_t (*carEntityId)(int32_t car) = nullptr;
    // The car of local player 0's competitor, -1 none.
    int32_t (*localPlayerCar)() = nullptr;
    // The car's boost control value: positive while boost is held.
    float (*boostControl)(int32_t car) = nullptr;
    // Its vehicle's body tilt vector (x roll source, y pitch source); false without one.
    bool (*bodyTilt)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The suspension displacement of one of its vehicle's four wheels.
    float (*wheelSuspension)(int32_t car, int32_t wheel) = nullptr;
    // The impulses of its contacts of this step.
    void (*carImpacts)(int32_t car, CameraCarImpacts* out) = nullptr;
    // The scrape event the vehicle world flags for the car: its kind (3: none to report) and
    // strength (0..1); false without one.
    bool (*scrapeEvent)(int32_t car, uint32_t* kind, float* strength) = nullptr;
    // The local player's look stick: the right, left, up and down axes (0..1) in x, y, z, w.
    bool (*lookAxes)(KoMathVPU::Vector4* out) = nullptr;

    // What the chase view reads besides. Whether a cutscene plays; false when the game runs no
    // cutscenes.
    bool (*cutscenePlaying)(bool* playing) = nullptr;
    // The simulation clock's time, microseconds; false without a clock.
    bool (*simulationTime)(uint64_t* us) = nullptr;
    // The vehicle's scalar the hand-held wobble divides the speed by (null: 1).
    float (*carVehicleScalar)(int32_t car) = nullptr;
    // The vehicle's body vector (its angular velocity), motion vector and model vector; each
    // reads as zero when null.
    void (*carBodyVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    void (*carMotionVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    void (*carModelVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The travel direction stored for the car's vehicle: 1 forward, -1 backward, 0 at rest.
    int32_t (*travelDirection)(int32_t car) = nullptr;
    // The vehicle's two extent vectors (lanes x and z: its box's sides); false without them.
    bool (*carExtents)(int32_t car, KoMathVPU::Vector4* first, KoMathVPU::Vector4* second) = nullptr;
    // The further vehicle vector the look-ahead scales its rate by (lane x); zero when null.
    void (*carFurtherVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // Wheel 0..3 touches the ground (null: every wheel does).
    bool (*wheelGroundContact)(int32_t car, int32_t wheel) = nullptr;
    // Wheel 0..3's two rumble values; false (no rumble) without them.
    bool (*wheelRumble)(int32_t car, int32_t wheel, float* first, float* second) = nullptr;
    // The vehicle's airborne test value: positive while it may count as airborne (null: 0).
    float (*airborneTest)(int32_t car) = nullptr;
    // The motion summary's flag byte and scalar; false without a summary.
    bool (*motionSummary)(int32_t car, uint8_t* flag, float* scalar) = nullptr;

    // What the photo, car-select and second views read besides. The vehicle's reference vector
    // (lane y: the height the cameras centre on above the car's origin); zero when null.
    void (*carReferenceVector)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The vehicle's sub-model value of that number; 0 when null.
    float (*carSubModelValue)(int32_t car, int32_t index) = nullptr;

    // The car's world matrix when the car is one (not -1) and active, or active and in the
    // vehicle world; null otherwise.
    const KoMathVPU::Matrix44* ActiveCarMatrix(int32_t car) const
    {
        return car != -1 && carActive != nullptr && carActive(car) && carWorldMatrix != nullptr
                   ? carWorldMatrix(car)
                   : nullptr;
    }
    const KoMathVPU::Matrix44* VehicleWorldCarMatrix(int32_t car) const
    {
        return car != -1 && carInVehicleWorld != nullptr && carInVehicleWorld(car) &&
                       carWorldMatrix != nullptr
                   ? carWorldMatrix(car)
                   : nullptr;
    }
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
    // The boost effect value the render step reads: the driving views set it from their boost ramp.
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
