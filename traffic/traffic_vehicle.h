#pragma once
// The visible half of a traffic object, one per record index 0..408: what the traffic job steps
// and the physical traffic, the lamps, the sounds and the rendering read. The field order is
// kept because other modules read its state bytes.
#include <cstddef>
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "traffic/traffic_data.h"

struct TrafficDriver;
struct TrafficGroundProbe;

// What the traffic code keeps of one vehicle model: two vectors of its geometry block, the
// probe distances along its forward axis (rear third, front fourth), the probe vector and its
// variants.
struct TrafficVehicleModel
{
    static constexpr uint32_t kMaxVariants = 20;
    static constexpr float kRearProbe = -1.1f;
    static constexpr float kFrontProbe = 1.1f;
    static constexpr float kProbeReach = 2000.0f;
    static constexpr float kProbeValue = 0.65f;
    // Where model resource B keeps the model's local offset matrix (rows right, up, forward,
    // position).
    static constexpr uint32_t kLocalMatrixAt = 0;

    KoMathVPU::Vector4 bounds[2];
    KoMathVPU::Vector4 probes;
    KoMathVPU::Vector4 probeVector;
    uint8_t variants[kMaxVariants];
    uint8_t variantCount;
    uint8_t spare[43];
};
static_assert(sizeof(TrafficVehicleModel) == 128);


struct TrafficVehicle
{
    static constexpr uint8_t kNoModel = 0xFF;
    static constexpr uint8_t kNotBound = 0xFF;
    static constexpr uint8_t kNotPhysical = 0xFF;
    // flags.
    static constexpr uint8_t kInUse = 0x02;
    static constexpr uint8_t kDriven = 0x04;
    static constexpr uint8_t kPhysical = 0x10;
    static constexpr uint8_t kOrphaned = 0x40;
    // Cleared when a cutscene object is released.
    static constexpr uint8_t kReleaseClearedFlags = 0x02 | 0x40;
    // kindFlags: set while the vehicle is 150 m or more from the frame's reference position.
    static constexpr uint8_t kFar = 0x80;
    // lampFlags. The word is 16 bits wide so that the horn has a bit of its own.
    static constexpr uint16_t kLampRequest = 0x02;
    static constexpr uint16_t kLampBreakable = 0x04;
    static constexpr uint16_t kIndicatorPhase = 0x08;
    static constexpr uint16_t kSecondPhase = 0x10;
    static constexpr uint16_t kLampAOff = 0x20;
    static constexpr uint16_t kHazard = 0x40;
    static constexpr uint16_t kIndicator = 0x80;
    static constexpr uint16_t kHorn = 0x200;
    static constexpr uint8_t kNoHornPattern = 3;
    static constexpr uint32_t kHornPatterns = 3;
    static constexpr uint32_t kHornSteps = 9;
    // Seconds per horn step, sounding on even steps; -1 ends a pattern.
    static const float kHornTable[kHornPatterns][kHornSteps];

    uint8_t bindingMode;
    uint8_t kindFlags;
    uint8_t flags;
    uint8_t physicsSlot;
    uint16_t lampFlags;
    uint8_t model;
    uint8_t physicsCreateByte;
    float swerveTimer;
    uint8_t lampA;
    uint8_t lampB;
    uint8_t hornPattern;
    uint8_t hornStep;
    // (speed m/s, lateral preference, swerve demand, spare).
    KoMathVPU::Vector4 speedVector;
    // (pitch, roll, steering, wheel angle).
    KoMathVPU::Vector4 bodyPose;
    float hornTime;
    float blinkTime;
    int8_t brakeCounter;
    uint8_t physicalDrivingMode;
    uint8_t behaviourState;
    uint8_t behaviourSubState;
    float variant;
    uint16_t modeParameter;
    uint8_t spare1[2];
    float timeSinceBinding;
    uint32_t stuntStage;
    float stuntTimer;
    KoMathVPU::Vector4 velocity;
    float behaviourTimer;
    // The vehicle description the vehicle was built from.
    DovResource::THandle dataReference;
    float stillTimer;
    KoMathVPU::Vector4 laneTarget;

    // A record nobody uses: nothing bound, no model, not physical.
    void Reset();
    // The speed takes the vector's first component; the lateral preference after it stays.
    static void SetSpeed(TrafficVehicle& vehicle, const KoMathVPU::Vector4& speed) { vehicle.speedVector.x = speed.x; }
    static void SetSwerveDemand(TrafficVehicle& vehicle, float demand) { vehicle.speedVector.z = demand; }
    // The brake counter follows the brake lights a frame at a time, jumping to 6 once above 0
    // and to -6 once below it.
    static void DebounceBrakeLights(TrafficVehicle& vehicle, bool on);
    // One frame of the lamps: the hazard, state-3 or indicator blink, the horn's steps, then
    // both intensities moved by step towards their targets, landing exactly on 0 or 255.
    void UpdateLamps(float dt, int32_t step, ShakeRandom& random);
    // Only a change of the indicator bit does anything, so a running blink keeps its timer.
    void SetIndicator(bool on);
    // With want set: a fresh pattern from one step of the state, from its first step, lamp A on.
    void StartHorn(bool want, ShakeRandom& random);
    // With want set: the second phase bit, and 0.2 s on the blink timer.
    void StartSecondBlink(bool want);
    // One frame of the horn pattern; true while it plays.
    bool StepHorn(float dt);
    // The world matrix from the two probe samples (forward from rear to front, up from their
    // normals leaning on the hint) and the velocity along it.
    static void BuildMatrixFromProbes(TrafficVehicle& vehicle, const TrafficGroundProbe& probe, KoMathVPU::Matrix44& out,
                                      const TrafficVehicleModel* model, const KoMathVPU::Vector4& up);
    // A new vehicle at the route frame's position facing its direction: its probes on the road
    // section the driver passed last, its matrix, lamps, speed and variant.
    static void Initialise(TrafficVehicle& vehicle, TrafficGroundProbe& probe, KoMathVPU::Matrix44& out,
                           TrafficDriver& driver, float variantRandom, const TrafficData& data,
                           const DovResource::THandle& dataReference, uint8_t modelIndex,
                           const TrafficVehicleModel& model, float offsetRandom, float speed,
                           const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, uint32_t index,
                           uint64_t* alive);
};
static_assert(sizeof(TrafficVehicle) == 128);
static_assert(offsetof(TrafficVehicle, flags) == 2 && offsetof(TrafficVehicle, lampFlags) == 4 &&
              offsetof(TrafficVehicle, model) == 6 &&
              offsetof(TrafficVehicle, swerveTimer) == 8 && offsetof(TrafficVehicle, lampA) == 12 &&
              offsetof(TrafficVehicle, speedVector) == 16 && offsetof(TrafficVehicle, bodyPose) == 32 &&
              offsetof(TrafficVehicle, hornTime) == 48 && offsetof(TrafficVehicle, brakeCounter) == 56 &&
              offsetof(TrafficVehicle, physicalDrivingMode) == 57 && offsetof(TrafficVehicle, variant) == 60 &&
              offsetof(TrafficVehicle, modeParameter) == 64 && offsetof(TrafficVehicle, timeSinceBinding) == 68 &&
              offsetof(TrafficVehicle, velocity) == 80 && offsetof(TrafficVehicle, behaviourTimer) == 96 &&
              offsetof(TrafficVehicle, dataReference) == 100 && offsetof(TrafficVehicle, stillTimer) == 108 &&
              offsetof(TrafficVehicle, laneTarget) == 112);
