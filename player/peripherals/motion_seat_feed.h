#pragma once
// The motion-seat feed: initialises and opens the seat maker's kit once, tells it when the
// simulation pauses and resumes, and in every frame of a race posts the local player's car: a
// description when the race starts, the engine switching on and off, boosts, impacts with their
// direction and strength, cutscenes and a 160-byte motion record. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

namespace platform::motion
{
class MotionKit;
}

// One contact of the car this frame.
struct MotionSeatContact
{
    KoMathVPU::Vector4 normal;
    float force;
    bool firstEntityIsCar;
};

// The local player's car as the race cars and the vehicle world give it for one frame. The
// values named P to W are the vehicle quantities the kit's fields carry (the application maps
// them); the matrix rows are right, up, forward and the position.
struct MotionSeatCar
{
    static constexpr uint32_t kWheels = 4;
    static constexpr uint32_t kMaxContacts = 16;

    bool modelAttached = false;
    bool entityHidden = false;
    bool bodyHidden = false;
    KoMathVPU::Matrix44 world = {};
    KoMathVPU::Vector4 entityPosition = {};
    KoMathVPU::Vector4 bodyPosition = {};
    KoMathVPU::Vector4 bodyVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    // The car point of the description, in the car's frame.
    KoMathVPU::Vector4 carPoint = {};
    float valueP = 0, valueQ = 0, valueR = 0, valueS = 0;
    float valueT = 0, valueU = 0, valueV = 0, valueW = 0;
    int32_t gear = 0;
    // The first value of each row of the gear table (rows gear + 3 are read); null or short: 0.
    const float* gearRowFirst = nullptr;
    uint32_t gearRows = 0;
    float wheelSpan[kWheels] = {};
    // Per wheel: two quantities whose ratio is sent, two sent as they are, two whose difference
    // is sent, and the contact value.
    float wheelA[kWheels] = {}, wheelB[kWheels] = {}, wheelC[kWheels] = {}, wheelD[kWheels] = {};
    float wheelE[kWheels] = {}, wheelF[kWheels] = {}, wheelContact[kWheels] = {};
    float effectValues[4] = {};
    float effectSingle = 0.0f;
    uint32_t driveRaw = 0;
    bool collisionFlagged = false;
    float impactValue = 0.0f;
    KoMathVPU::Vector4 collisionVector = {};
    MotionSeatContact contacts[kMaxContacts] = {};
    uint32_t contactCount = 0;
    bool secondSetFlagged = false;
    uint32_t vehicleWord = 0;
    float ratioA = 0.0f, ratioB = 0.0f;
};

// What the feed asks of the modules above the player library; the application installs them.
struct MotionSeatSources
{
    bool (*isEventActive)(void* context) = nullptr;
    bool (*isRaceRunning)(void* context) = nullptr;
    uint32_t (*uiStateWord)(void* context) = nullptr;
    // The local player's competitor in a cutscene, and the current cutscene's id (0 none).
    bool (*isInCutscene)(void* context, uint32_t* cutsceneId) = nullptr;
    // False when the local player has no race car or the car no vehicle.
    bool (*readCar)(void* context, MotionSeatCar& out) = nullptr;
    void* context = nullptr;
};

// The kit's events and the kinds they are registered with.
enum MotionSeatEvent : uint32_t
{
    kMotionCarDescription = 1000,
    kMotionRecord = 1001,
    kMotionDriveOn = 2000,
    kMotionDriveOff = 2001,
    kMotionEffectStarted = 2002,
    kMotionEffectEnded = 2003,
    kMotionImpact = 2004,
    kMotionCutsceneStarted = 2005,
    kMotionCutsceneEnded = 2006,
    kMotionVehicleRatio = 2007,
};

#pragma pack(push, 4)
struct MotionCarDescription
{
    int32_t valueP;
    int32_t valueQ;
    float angularRate;
    float valueS;
    float point[3];
    float wheelSpans[4];
};

struct MotionRecord
{
    int32_t valueT;
    float rate;
    float product;
    int32_t gear;
    int32_t gearRatio;
    float wheelRatio[4];
    float wheelC[4];
    float wheelD[4];
    float wheelDifference[4];
    float wheelContact[4];
    float velocity[3];
    float position[3];
    float bodyVelocity[3];
    float angular[3];
    float angle2;
    float angle1;
    float angle3;
};
#pragma pack(pop)
static_assert(sizeof(MotionCarDescription) == 44);
static_assert(offsetof(MotionCarDescription, point) == 16);
static_assert(offsetof(MotionCarDescription, wheelSpans) == 28);
static_assert(sizeof(MotionRecord) == 160);
static_assert(offsetof(MotionRecord, wheelRatio) == 20);
static_assert(offsetof(MotionRecord, wheelContact) == 84);
static_assert(offsetof(MotionRecord, velocity) == 100);
static_assert(offsetof(MotionRecord, angular) == 136);
static_assert(offsetof(MotionRecord, angle2) == 148);

class MotionSeatFeed
{
public:
    static constexpr const char* kApplicationId = "ParvaneBlitzhunt";
    static constexpr uint32_t kOpenMode = 1;

    // Initialises the kit (none: the feed stays off for the run) and registers the events.
    void Register();
    // Once a frame, after the module update sub-steps. The clock is the simulation clock: its
    // running flag and its step times its scale.
    void Step(bool clockRunning, float dt);
    // Closes the kit and ends its use.
    void Shutdown();

    // The angle of a vector in the car's horizontal plane, 0 to 2π; 0 for no number.
    static float DirectionAngle(const KoMathVPU::Matrix44& world, const KoMathVPU::Vector4& v);

    KoMathVPU::Vector4 lastPosition = {};
    bool enabled = true;
    bool driveOn = false;
    bool effectActive = false;
    bool paused = false;
    bool raceDescribed = false;
    bool inCutscene = false;
    bool cutsceneEnded = false;

    MotionSeatSources sources;

private:
    void Describe(const MotionSeatCar& car);
    void PostRecord(const MotionSeatCar& car, float dt);
    void PostImpacts(const MotionSeatCar& car);

    platform::motion::MotionKit* m_kit = nullptr;
    // The car's velocity in its own axes as last worked out.
    float m_lastVelocity[3] = {};
};
