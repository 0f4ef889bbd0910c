#pragma once
// Three small controllers the camera behaviours embed by value and step once a frame: stick-driven
// free look around the car, an automatic zoom that keeps a target of fixed size in frame, and the
// followed car's last eight frames. Angles in degrees, rates in degrees per second.
#include <cstdint>

#include "core/math/vector.h"

struct CameraContext;

// One axis of the free look: the pitch.
struct FreeLookAxis
{
    float returnFactor;
    float velocity;
    float position;
};

struct FreeLookController
{
    float upperLimit;
    float lowerLimit;
    float edgeZone;
    float axisSpeed;
    float deadZone;
    float approachBlend;
    float velocityBlend;
    float returnTarget;
    float returnRate;
    uint8_t freeMode;
    uint8_t pitchEnabled;
    FreeLookAxis pitch;
    KoMathVPU::Vector4 lastInput;
    float yaw;
    float yawRate;
    float unusedA;
    float idleTime;
    float unusedB;
    float yawStep;
    float savedYaw;
    uint8_t flag;
    uint8_t previousFlag;
    uint8_t yawMoving;
    uint8_t held;
    uint8_t heldStarted;

    void Initialise();
    // One step. In held mode the yaw stays where it is (the rate still follows the stick);
    // released, it drifts back toward 0.
    void Update(float dt, const KoMathVPU::Vector4& stick, bool invertX, bool invertY, uint8_t flagValue,
                bool heldValue, float lower, float upper);
    // The caller's flag went on (off) in the last update.
    bool FlagRose() const { return flag != 0 && previousFlag == 0; }
    bool FlagFell() const { return flag == 0 && previousFlag != 0; }
    // The pitch axis alone, in the variant the last update left (free or held).
    void StepPitch(float dt, float y);

private:
    void StepPitchFree(float dt, float y);
    void StepPitchHeld(float dt, float y);
};

struct AutoZoomParameters
{
    float targetRadius;
    float minFov;
    float maxFov;
    float gain;
    float minRate;
    float maxRate;
    float rateScale;
    float velocitySmoothing;
    float retargetThreshold;
    float arriveThreshold;
    uint8_t snap;
};

struct AutoZoomController
{
    AutoZoomParameters parameters;
    float goal;
    float lastFraming;
    float framingVelocity;
    float rate;
    float holdTimer;
    uint8_t holding;
    uint8_t retarget;
    uint8_t first;

    static constexpr float kHoldSeconds = 0.2f;

    // 10, 10, 90, 1.1, 10, 50, 2.0, 0.5, 5.0, 0.5, no snap.
    static void SetDefaultParameters(AutoZoomParameters& out);
    void Initialise(const AutoZoomParameters& block);
    // The field of view to use this frame for the camera and the target sphere's centre.
    float Update(const KoMathVPU::Matrix44& camera, const KoMathVPU::Vector4& target, float dt,
                 float currentFov);
};

// What the camera module records of the followed car every frame it moves.
struct FollowSample
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 bodyVelocity;
    float carValue;
    float frameStep;
};

// The followed car's last eight frames: four rings, the newest entry at the head and older ones
// at head + 1, head + 2, ... (mod 8).
struct FollowHistory
{
    static constexpr int32_t kEntries = 8;

    struct VectorRing
    {
        KoMathVPU::Vector4 entries[kEntries];
        int32_t head;
        int32_t count;

        const KoMathVPU::Vector4& At(int32_t k) const { return entries[(head + k) & (kEntries - 1)]; }
        void Push(const KoMathVPU::Vector4& v);
        void Fill(const KoMathVPU::Vector4& v);
    };
    struct FloatRing
    {
        float entries[kEntries];
        int32_t head;
        int32_t count;

        float At(int32_t k) const { return entries[(head + k) & (kEntries - 1)]; }
        void Push(float v);
        void Fill(float v);
    };

    VectorRing positions;
    VectorRing bodyVelocities;
    FloatRing carValues;
    FloatRing frameSteps;
    int32_t followedCar;

    void Reset();
    // Records the car the context follows: a new car fills every entry with its present values,
    // the same car pushes one entry. Nothing without a followed car or a way to read it.
    void Update(const CameraContext& context);
    void Record(int32_t car, const FollowSample& sample);
    // The followed car's position timeOffset seconds from the newest entry (negative: the past,
    // between two entries on the segment joining them; positive: predicted from the velocity).
    KoMathVPU::Vector4& GetPositionAt(KoMathVPU::Vector4& out, float timeOffset) const;
    // The body's acceleration over the newest frame; zero with at most one entry, right after a
    // fill, or for a frame step of at most 2^-23 (a clock running at time scale 0).
    KoMathVPU::Vector4& GetAcceleration(KoMathVPU::Vector4& out) const;
};
