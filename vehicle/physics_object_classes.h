#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "physics/physics_object.h"
#include "physics/tyre_records.h"
#include "vehicle/driveline.h"
#include "vehicle/handbrake_turn.h"
#include "vehicle/handling_definition.h"
#include "vehicle/models/helicopter_physics_object.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/nitrous_boost.h"
#include "vehicle/noise_generator.h"
#include "vehicle/race_car_drift.h"
#include "vehicle/race_car_engine_cues.h"
#include "vehicle/race_car_engine_sound.h"
#include "vehicle/race_car_sound_hooks.h"
#include "vehicle/traffic_commands.h"
#include "vehicle/vehicle_data_record.h"
#include "vehicle/vehicle_effect_emitter.h"
#include "vehicle/vehicle_engine_sound.h"
#include "vehicle/vehicle_road_sound.h"
#include "vehicle/vehicle_wheel.h"
#include "vehicle/wheel_solver_records.h"
#include "vehicle/wheel_surface_sounds.h"

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
class VehicleSimWorld;
struct VehiclePoolHandle;
class PhysicsWorld;
struct IslandManager;
struct PointJoint;
struct AxisJoint;
struct ChassisContactSet;

// The classes of the objects the vehicle world keeps in its pools, told apart by their type
// tokens. Each keeps the interface slot order of the family; what the driving models do inside
// their slots belongs to the driving code, which fills in the state kept here.

// The set-up record a vehicle's initialisation is filled from: two data words of the car, the
// loaded resource that holds its data record (a 32-bit address, as loaded data is mapped low) and
// the record's byte offset there. A first word of 0 names no record.
struct VehicleSetUpRecord
{
    uint32_t dataWords[2] = {};

    bool NamesData() const { return dataWords[0] != 0; }
    const uint8_t* GetDataResource() const
    {
        return reinterpret_cast<const uint8_t*>(uintptr_t(dataWords[0]));
    }
    uint32_t GetDataOffset() const { return dataWords[1]; }
};

// What the 10 m ray under the chassis found: valid only in updates whose probe hit ground.
struct VehicleGroundProbe
{
    KoMathVPU::Vector4 point{};
    KoMathVPU::Vector4 normal{};
    uint32_t value = 0;
    // Chassis position y less the hit point's.
    float height = 0.0f;
    uint8_t valid = 0;
};

// A physics prop created by the commands; the key orders the props by creation time.
class GenericPhysicsObject : public PhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kNominalBytes = 576;
    static constexpr float kAngularDamping = 0.02f;
    static constexpr float kLinearDamping = 0.05f;
    static constexpr float kPropGravityScale = 4.0f;

    GenericPhysicsObject() = default;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }
    // The free body's damping while its main body is active: angular, then linear.
    void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world) override;

    // A block of the generic pool, constructed and initialised; null when the pool is full.
    static GenericPhysicsObject* Create(const VehiclePoolHandle& pool);
    // The empty body set; lane y of stepParameters 1.
    void Init();
    // A prop from its model at pose, asleep: four times its body's gravity and twice its inertia;
    // a and b are the low and high words of its key.
    void SetUp(const uint8_t* modelResource, uint32_t offset, const KoMathVPU::Matrix44& pose, uint32_t a,
               uint32_t b);
    // The used block with the smallest key (the earliest created), in slot order; -1 when none.
    static int32_t FindVictim(const VehiclePoolHandle& pool);

    int64_t key = 0;
};

// One of a vehicle's four corner states: a leading word, five vectors and a trailing byte. The
// third and fourth vectors are the corner targets.
struct VehicleCornerState
{
    void ClearSubModelState112()
    {
        word = 0;
        for (KoMathVPU::Vector4& v : vectors)
            v = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        flag = 0;
    }
    void SetCornerTargets(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    {
        vectors[2] = a;
        vectors[3] = b;
    }

    uint32_t word = 0;
    KoMathVPU::Vector4 vectors[5] = {};
    uint8_t flag = 0;
};

// One suspension point of the static load settling: where and along which direction the chassis
// is held, its effective mass there, the load found, and the joint's descriptor and two bodies
// (body0, the chassis side, of the first record is the body settled).
struct StaticLoadRecord
{
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 point{};
    KoMathVPU::Vector4 wheelPoint{};
    KoMathVPU::Vector4 effectiveMass{};
    KoMathVPU::Vector4 load{};
    const void* descriptor = nullptr;
    RigidBody* body0 = nullptr;
    RigidBody* body1 = nullptr;
};

// The base state the vehicle constructors clear: targets, bounds, flags, a counter and the
// collision groups the vehicle takes part in (12 bits).
struct VehicleBaseState
{
    static constexpr uint16_t kAllGroups = 0xfff;

    KoMathVPU::Vector4 target{};
    KoMathVPU::Vector4 bound{};
    uint8_t flags = 0;
    uint16_t counter = 0;
    uint16_t groupMask = kAllGroups;
};

// The abstract vehicle: the handling record, the driving state both models share and the
// nineteen-slot interface. Its engine voices by role are the lists the vehicle world hands it.
class VehiclePhysicsObject : public PhysicsObject, public EngineVoiceLists
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kOwnVoices = 4;
    // Seconds of full brake gate that bring the brake ramp to 1.
    static constexpr float kBrakeRampTime = 0.1f;
    static constexpr float kNoIgnition = 3.4028235e38f;

    bool IsA(const void* token) const override { return token == &kTypeToken || PhysicsObject::IsA(token); }
    const char* GetTypeToken() const override { return kTypeToken; }
    // 6 and 7 of the vehicle world's interface are the vehicle's part and wheel queries.
    int32_t GetBodyForPart(int32_t part) const override { return PartIdToWheel(part); }
    int32_t GetElementIndex(int32_t part, int32_t n) const override { return WheelIndex(part, n); }
    // Wheel parts give their wheel number 1 to 4, every other part the chassis 0.
    int32_t PartIdToWheel(int32_t part) const;
    // A wheel's shape is its number less one, any other part's n-th shape n + 4.
    int32_t WheelIndex(int32_t part, int32_t n) const;

    // 8: the voices and pools of the set stored and bound to their samples; always true.
    virtual bool SetUpSound(const VehicleVoiceSet& set);
    // 9: the voices go back, after a fade of 0.5 s when fade is set; true once released (or when
    // nothing was attached), false while the fade runs.
    virtual bool ReleaseSound(float dt, bool fade);
    // The listener words the vehicle's sounds play with: the audio side's default listener, the
    // second one for traffic.
    virtual const uint32_t* GetSoundListener() const;
    // 10 (the race car's drift flag).
    virtual bool IsMotionOverrideActive() const { return false; }
    // 11 and 12 (the race car's handbrake-turn states).
    virtual bool IsControlEngaged() const = 0;
    virtual bool IsControlActive() const = 0;
    // 13.
    virtual void GetControlVector(KoMathVPU::Vector4* out) const = 0;
    // 14.
    virtual void GetExtraVector(KoMathVPU::Vector4* out) const
    {
        *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // 15.
    virtual bool GetTrafficFlag() const { return false; }
    // 16: the driving components restart, only when the handling data brought them.
    virtual void ResetComponents(uint32_t argument);
    // 17.
    virtual const void* GetCameraOrAudioObject() const = 0;
    // 18.
    virtual bool IsInternalCameraActive() const { return false; }

    // The reset run right after construction; ends with VehicleBaseClear.
    void ResetAfterConstruction();
    // Targets, bounds, flags and counter cleared; every collision group on.
    void VehicleBaseClear();
    // The powertrain straight into gear with the clutch closed.
    void EngageGear() { powertrain.ForceInGear(clutch); }
    // The driving state's initial values: the body set, the components, the timers and the sound
    // state, then the handling record's reset; true.
    bool InitDrivingState();
    // Initialisation from the car's physics data and its place: the creation arguments kept,
    // then, when the set-up record names a data record, the car built from it (its handling
    // definition from the record's attributes, then SetUpFromData). False when the named record
    // cannot make a car; the creator then gives the vehicle up.
    bool Initialise(const void* definition, uint32_t definitionIndex, const VehicleSetUpRecord& setUp,
                    SoundVoice* const reserved[kOwnVoices], const KoMathVPU::Matrix44& transform,
                    const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& angularVelocity,
                    int32_t car, bool localPlayer, void* module, PhysicsWorld* world);
    // The control block from the race car's controls: in1..in8 are control floats 1, 2, 4 and 6,
    // byte 49, float 3 above 0.1, byte 48 and byte 45.
    void SetDriverInputs(float in1, float in2, float in3, float in4, uint8_t in5, uint8_t in6, uint8_t in7,
                         uint8_t in8);
    void SaveRevsAndGear();
    uint32_t CountWheelsTouching() const;
    bool HasEngineVoicePool() const { return engineVoicePool != nullptr; }
    // Contacts of the last physics step; any chassis contact restarts the contact timer.
    void AddChassisContacts(int32_t active, int32_t flagged);
    void AddVehicleContacts(int32_t n) { vehicleContacts += uint32_t(n); }
    void ClearTimeSinceContact() { timeSinceContact = 0.0f; }
    // The wheels on the outside of the turn: (1, 3) turning one way or straight, (0, 2) the other.
    void GetOutsideWheelPair(int32_t pair[2]) const;
    // A 10 m ray straight down from the chassis.
    void GetGroundProbeRay(KoMathVPU::Vector4* start, KoMathVPU::Vector4* end) const;
    void SetGroundProbeHit(const KoMathVPU::Vector4& point, const KoMathVPU::Vector4& normal, uint32_t value);
    // Below this height a chassis lying on the ground is resting, not airborne: 0.5 m, plus the
    // chassis box's full height when upside down.
    float GetGroundHeightLimit() const;
    // Airborne: no wheel touching, faster than 1.8 m/s and not resting on the body.
    void UpdateAirborneTimer(float dt);
    // The wheel contact pre-step: each touching wheel's contact lifted by its surface offset along
    // the chassis up axis, and only ground facing up (normal y above 0.5) counts as touching.
    void UpdateWheelContacts(float dt);
    // The powertrain, the wheelspin demand and the throttle filters, once per physics step after
    // the controls are set, then the sound fade.
    void UpdateEngineAndSound(float dt);
    // The engine sub-step of the full model: signed speed, airborne timer, wheel contacts, engine
    // and sound, then the chassis accumulators integrated.
    void VehicleEngineStep(float dt);
    // The wheel ground probe against the triangle cache (meshShape, world coordinates): a segment
    // from each wheel's attachment point down the chassis' up axis, suspension travel + radius +
    // 0.2 long; the nearest front-face hit becomes the wheel's contact, no hit none. markReach
    // sets each wheel's probeFlag when its hit lies within travel + radius + 0.01. True when a
    // hit's surface word has bit 1. Nothing without a cache.
    bool ProbeWheelGround(bool markReach);
    // The 10 m ray under the chassis against the triangle cache: the probe cleared, then the
    // nearest hit stored (value 0). Without a cache the probe is left alone; false without a hit.
    bool ProbeChassisGround();
    // The steering model's step of dt seconds on the chassis motion, its rates (per second) times
    // rate: rear mask from the rear wheels' flags.
    void StepSteering(float input, float dt, float rate, uint8_t sensitivity, float sensitivitySign,
                      bool instant);
    // The end of the wheel step: every wheel with a body touching, the chassis integrated, the
    // signed speed and the recent-contact flag refreshed and the contact timer advanced.
    void VehicleWheelsStep(float dt);
    // Rolling start: the velocity, no spin, wheels turning at the forward speed.
    void StartRolling(const KoMathVPU::Vector4& velocity);
    // When the vehicle stops being driven: its sound released at once and the sound state back to
    // its start; true.
    bool ReleaseDrivingData();
    // The voices the vehicle plays through the engine voice pool stop and are forgotten.
    void StopPoolVoices();
    // The ignition voice stops when there is a pool to play it; forgotten in any case.
    void StopIgnitionVoice();
    // The player's car silences its second pool.
    void StopPlayerVoices();
    void ClearWheels() { wheelsCleared = 1; }
    // The base driving state back to its start: the steering model, the speed and revs vectors and
    // the wheel vectors cleared, the ignition voice stopped and forgotten and no limiter one-shot
    // held; true.
    bool ResetBase();
    // A vector kept for wheel i (0..3) for the wheel update; other indices are ignored.
    void SetWheelVector(int32_t i, const KoMathVPU::Vector4& v)
    {
        if (i >= 0 && i < 4)
            wheelVectors[i] = v;
    }

    // --- Set-up from data and the wheel joints ---
    // A particular car from its data record at offset in resource: suspension joints, wheel
    // wiring, inertia scale, the handling copy, the sound and driving state reset, pose, motion,
    // components and collision filters. False, with nothing placed, when the record or its model
    // does not describe a chassis with four wheels on bodies and shapes of the object.
    bool SetUpFromData(const uint8_t* resource, uint32_t offset, const HandlingRecord& handlingRecord,
                       const SoundDataRef& sound, const KoMathVPU::Matrix44& pose,
                       const KoMathVPU::Vector4& linear, const KoMathVPU::Vector4& angular, int32_t raceCar,
                       uint8_t isPlayer, PhysicsWorld* world);
    // One spring joint per descriptor from the chassis-side to the wheel-side body, carrying the
    // settled static load; the front pair and the rear pair share their loads. Descriptors past the
    // room of extraJoints, or naming a body the object lacks, are skipped. False when a joint
    // could not be made.
    bool BuildSuspensionJoints(IslandManager& islands, const SuspensionJointList& list,
                               const VehicleDataRecord& record);
    // Bodies, shapes and joints sorted into wheel order: body 0 the chassis, 1 to 4 the wheels,
    // shapes 0 to 3 the wheels'. False, and nothing changed, when the model's part ids do not name
    // bodies of the object or its last four shapes cannot be the wheels'.
    bool WireWheels(PhysicsWorld& world);
    // Each wheel component bound to its bodies, shape, axle definition, tyre and emitter record,
    // with the static load of its suspension joint.
    void BindWheels();
    // The steering angle into both front axle joints.
    void ApplySteeringToJoints();
    // Each wheel's spin about its axle moves into its axle joint; the body keeps the rest of its
    // angular velocity within its speed limit.
    void TransferWheelSpinToJoints();
    // The late update of the wheel joints for a car that drives, and for one that is wrecked or
    // disabled: marked objects meet the chassis shape of a driving car and the part shapes of a
    // wrecked one. world is the physics world the step hands over; nothing without one.
    void WheelJointUpdate(void* world);
    void WheelJointUpdateWrecked(void* world);
    CamberStrutJoint* GetWheelStrutJoint(int32_t wheel) const { return strutJoints[wheel]; }
    PointJoint* GetWheelSuspensionJoint(int32_t wheel) const { return suspensionJoints[wheel]; }
    // The effect emitter's step, only for a vehicle that plays sound through a pool.
    void UpdateEffectEmitter(const KoMathVPU::Vector4& dt, int32_t argument);
    // --- Engine sound (the models run from the engine step while engineVoicePool is set) ---
    void ConfigureSoundVoices();
    void StopLayerVoices();
    void StopOneShots();
    void GetSurfaceFactor(KoMathVPU::Vector4& out, const SoundTuning* tuning) const;
    void GetRevRatio(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& revs,
                     const KoMathVPU::Vector4& offset, const SoundTuning* tuning) const;
    void GetCubicFalloff(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& x) const;
    void GetLoadLevel(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                      const KoMathVPU::Vector4& x, const KoMathVPU::Vector4& m,
                      const SoundTuning* tuning) const;
    void GetDrivetrainHeadroom(KoMathVPU::Vector4& out) const;
    void UpdateEngineVoice(const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& dt,
                           const SoundTuning* tuning);
    KoMathVPU::Vector4& ComputeEngineLoad(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& revRatio) const;
    KoMathVPU::Vector4& ComputeEngineLevel(KoMathVPU::Vector4& out,
                                           const KoMathVPU::Vector4& clutchEngagement,
                                           const KoMathVPU::Vector4& revRatio, int32_t gear,
                                           const SoundTuning* tuning) const;
    KoMathVPU::Vector4& ComputeSoundRpm(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& ratio,
                                        const KoMathVPU::Vector4& low, const KoMathVPU::Vector4& high);
    void UpdateEqVoices(const KoMathVPU::Vector4& level1, const KoMathVPU::Vector4& level2,
                        const EngineSoundTuning& t);
    void UpdateDistortionVoices(const KoMathVPU::Vector4& level1, const KoMathVPU::Vector4& level2,
                                const KoMathVPU::Vector4& revRatio, const EngineSoundConfiguration& engine,
                                const EngineSoundTuning& t, const SoundTuning* tuning);
    void UpdateEngineOneShots(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& volumeScale,
                              const SoundDataSet* set, VoicePool* pool);
    void UpdateSharedEngineSound(const KoMathVPU::Vector4& dt, const SoundDataSet* set, VoicePool* pool);
    void UpdatePlayerEngineSound(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& volumeScale,
                                 const SoundDataSet* set, VoicePool* pool);
    KoMathVPU::Vector4& UpdateSpoolOscillator(KoMathVPU::Vector4& spool, const KoMathVPU::Vector4& dt,
                                              const KoMathVPU::Vector4& mask,
                                              const VehicleSoundRecord& definition);
    void ComputeLoadMix(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& revRatio,
                        const KoMathVPU::Vector4& mask, const VehicleSoundRecord& definition) const;
    void UpdatePlayerSubmix(const KoMathVPU::Matrix44& listenerPose, const KoMathVPU::Vector4& soundRpm,
                            const KoMathVPU::Vector4& speedFraction, const KoMathVPU::Vector4& velocity,
                            const EngineSoundTuning& t, const VehicleSoundRecord& definition);
    void UpdateDelayLineVoices();
    // The engine sound step: the data set for the listening position, the one-shots, then the
    // player's or the shared model.
    void UpdateEngineSoundModels(float dt);
    // The sound data from the set-up's sound reference, the play arguments from operation 17 and
    // the engine sound tuning from the handling's engine record. A reference that does not fit
    // its bytes leaves the vehicle without sound data, so its engine plays nothing.
    void BindSoundData(const SoundDataRef& sound);
    // The vehicle's sound record, null without engine sound data.
    const VehicleSoundRecord* GetSoundRecord() const
    {
        return engineSound != nullptr ? engineSound->soundRecord.Get() : nullptr;
    }

    bool IsDrivetrainState6() const { return powertrain.IsState6(); }
    // The signed forward speed in m/s.
    float GetSignedSpeed() const { return signedSpeedMph.x * VehicleWheel::kMphToMetresPerSecond; }
    // Every driving component bound to its block of the handling definition and to the wheels; a
    // running engine matched to the wheels. Always true.
    bool ConfigureComponents();
    // The drivetrain part of the physics step: masks, speeds, engine, clutch and drive torque.
    void StepDriveSimple(float dt, float invDt, float torqueScale, bool zeroBase);
    // The brakes before and after the wheels move, each followed by the chassis update.
    void StepBrakes(float dt, float invDt, bool lockAll);
    void FinishBrakes(float dt, float invDt);
    // Drag, downforce and the front-airborne kick on the chassis.
    void StepAerodynamics(float dt, float invDt);
    // signedSpeedMph from the chassis velocity: its length in mph, negative when reversing and 0
    // when moving exactly sideways.
    void UpdateSignedSpeed();
    // The engine matched to the wheels as they turn now: the gear revs from the gear held before
    // the new gear is chosen; at or above idle the car is in gear with the clutch closed, below it
    // idles with the clutch open.
    void SyncGearAndRevs();
    // The share of the chassis' weight each suspension point carries, found by up to 50 growing
    // corrections against gravity; the settled body's motion is cleared at the end. count >= 1.
    static void SettleStaticLoads(StaticLoadRecord* records, int32_t count);
    // The motion reset of every placement: the chassis velocities through their setters, the speed
    // refreshed, the wheels matched when the handling data brought driving components, the contact
    // timer at 0.4 s, the airborne, contact and brake bookkeeping cleared, the components reset and
    // the sound fade full or silent.
    void ResetMotion(const KoMathVPU::Vector4& linear, const KoMathVPU::Vector4& angular, bool soundOn);
    // Every wheel spun to roll at the chassis' speed along its own forward axis (the front pair's
    // turned by the steering angle) and moving with the chassis point it sits at; the chassis yaw
    // rate removed. The argument is not read.
    void MatchWheelsToChassisMotion(const KoMathVPU::Vector4& ignored = KoMathVPU::Vector4{});
    // Every body and shape moved to world; velocities zero; with keepWheelRoll each wheel keeps its
    // roll about its axle.
    void Teleport(const KoMathVPU::Matrix44& world, bool keepWheelRoll);
    // The chassis stopped through the motion reset; the wheels match it.
    void StopAndResetWheels();
    // As ResetMotion after waking the bodies, with every wheel rolling at the chassis' speed.
    void SetVelocitiesWithWheelSpin(const KoMathVPU::Vector4& linear, const KoMathVPU::Vector4& angular);

    HandlingDefinition handling;
    VehicleWheel wheels[4];
    DriveControls driverInputs;
    EngineSpeed engineSpeed;
    Gearbox gearbox;
    ClutchState clutch;
    PowertrainController powertrain;
    Driveline driveline;
    WheelBrake wheelBrakes[4];
    SteeringState steering;
    AeroModel aerodynamics;
    ThrottleResponse throttleResponse;
    WheelspinDemand wheelspinDemand;
    RigidBody* chassisBody = nullptr;
    // Per wheel its axle, strut and suspension joint; the steer joints are the front axle joints.
    AxisPairJoint* axleJoints[4] = {};
    CamberStrutJoint* strutJoints[4] = {};
    PointJoint* suspensionJoints[4] = {};
    AxisPairJoint* steerJoints[2] = {};
    // The data record the set-up read, and one word per part shape from it (kept, not read).
    const VehicleDataRecord* vehicleData = nullptr;
    uint32_t partShapeWords[kMaxShapes - 4] = {};
    // The vehicle's sound record as the set-up was handed it.
    SoundDataRef soundRecord;
    VehicleEffectEmitter effectEmitter;
    KoMathVPU::Vector4 signedSpeedMph{};
    // Rises by dt / 0.1 per unit of brake demand; scales the brake capacities.
    float brakeRamp = 0.0f;
    float frontAirTime = 0.0f;
    // Time with at least one wheel on the ground; 0 while all are in the air.
    float groundedTime = 0.0f;
    float dragScale = 0.0f;
    // Seconds without any wheel on the ground.
    float airborneTime = 0.0f;
    float timeSinceContact = 0.0f;
    // The time since the last world contact is below 0.4 s.
    uint8_t recentContact = 0;
    uint8_t impactDisabled[2] = {};
    uint8_t isAirborne = 0;
    uint8_t wasAirborne = 0;
    uint8_t allWheelsTouching = 0;
    uint8_t groundContact = 0;
    KoMathVPU::Vector4 groundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    // World contacts of the physics step, zeroed and counted by the vehicle world.
    uint32_t chassisContacts = 0;
    uint32_t flaggedChassisContacts = 0;
    uint32_t vehicleContacts = 0;
    VehicleGroundProbe groundProbe;
    KoMathVPU::Vector4 wheelVectors[4] = {};
    // Each wheel's suspension travel, from the car's suspension data.
    float suspensionTravel[4] = {};
    // Each wheel's surface offset, kept by the wheel surface model (0 on plain ground).
    float wheelSurfaceOffsets[4] = {};
    // Half extents of the chassis box.
    KoMathVPU::Vector4 chassisHalfExtents{};
    KoMathVPU::Vector4 previousRevs{};
    int32_t previousGear = 0;
    // 0..1: rises while the engine runs and falls while it is off, by 0.05 a call.
    float soundFade = 0.0f;
    // --- Engine sound ---
    // The pool that plays the engine's one-shots; no sound work without it.
    VoicePool* engineVoicePool = nullptr;
    VoicePool* secondVoicePool = nullptr;
    // Voices of the engine voice pool, null when none.
    SoundVoice* poolVoices[4] = {};
    // Handle of the ignition voice in the engine voice pool, 0 when none.
    uint32_t ignitionVoice = 0;
    // Handle of the last rev-limiter one-shot.
    uint32_t limiterVoice = 0;
    // Seconds since the ignition started; the largest float until the first ignition.
    KoMathVPU::Vector4 ignitionTime{kNoIgnition, kNoIgnition, kNoIgnition, kNoIgnition};
    // 1 detached, 2 attached, 3 releasing with the fade running, 4 final stop.
    uint32_t soundState = 1;
    float soundLevelRamp = 0.0f;
    float soundFadeTime = 0.0f;
    KoMathVPU::Vector4 smoothedSoundRpm{1000.0f, 1000.0f, 1000.0f, 1000.0f};
    KoMathVPU::Vector4 soundRpmEquivalent{};
    // x the engine rpm of the previous step, y the seconds since the last crackle.
    KoMathVPU::Vector4 previousRpm{};
    // The engine's pops, crackles and limiter still playing: at most two.
    static constexpr uint32_t kMaxOneShots = 2;
    uint32_t oneShotVoices[kMaxOneShots] = {};
    uint32_t oneShotCount = 0;
    uint32_t popSampleIndex = 0;
    uint32_t crackleSampleIndex = 0;
    uint8_t popPlayedThisStep = 0;
    uint8_t wasBoosting = 0;
    // Lane x the wandering value, y its offset.
    KoMathVPU::Vector4 wanderA{}, wanderB{}, wanderC{};
    // Value, centre and velocity.
    NoiseGenerator::RandomWalk spoolWalk{};
    OscillatorState spoolOscillator{};
    // Loaded sound records, set with the vehicle's data.
    const VehicleSoundData* soundData = nullptr;
    const SoundPlaySettings* soundPlaySettings = nullptr;
    // The sound part of the engine tuning block.
    const EngineSoundConfiguration* engineSound = nullptr;
    const SoundTuning* soundTuning = nullptr;
    const AudioDelaySettings* delaySettings = nullptr;
    WheelSurfaceSounds wheelSurfaceSound;
    // The tyre and road sounds, and the word pairs they play with per quality tier.
    VehicleRoadSound roadSound;
    RoadSoundSet roadSoundSet;
    VehicleCornerState corners[4];
    VehicleBaseState baseState;
    DrivingTuning tuning;
    int32_t raceCarIndex = -1;
    uint8_t isPlayerVehicle = 0;
    // Set while the vehicle holds voices of its own.
    uint8_t soundSetUp = 0;
    // Set when the vehicle drives a competitor engine channel.
    uint8_t drivesEngineSound = 0;
    uint8_t wheelsCleared = 0;
    uint8_t rolling = 0;
    uint32_t componentResets = 0;
    SoundVoice* ownVoices[kOwnVoices] = {};
    VoicePool* ownVoicePool = nullptr;
    const void* definition = nullptr;
    uint32_t definitionIndex = 0;
    VehicleSetUpRecord setUpRecord;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 linearVelocity = {};
    KoMathVPU::Vector4 angularVelocity = {};
    void* module = nullptr;

protected:
    VehiclePhysicsObject() = default;
    ~VehiclePhysicsObject() = default;
};

struct RaceCarControlCompanion
{
    uint32_t words[4] = {};
    void Reset()
    {
        for (uint32_t& w : words)
            w = 0;
    }
};

// What the driving update reads of the car's race-car record and of the collision analyser, set
// by the vehicle world before each step.
struct RaceCarFrameInputs
{
    float damageLevel = 0.0f;
    uint8_t vulnerableToWrecking = 0;
    uint8_t remoteOwner = 0;
    // 0 off, 1 ignition, 2 running, as the record holds it.
    uint32_t engineState = 0;
    // Burst tyre bits of the record's part bits.
    uint32_t burstTyreBits = 0;
    uint8_t insideSpecialZone = 0;
    KoMathVPU::Vector4 ownerValue{};
    // The car touched the static world in this update; the normal's w lane is the impact strength.
    uint8_t touchedWorld = 0;
    KoMathVPU::Vector4 worldContact{};
    // The third value of the car's entry in the physics world record.
    float worldEntryValue = 0.0f;
    // The world's environment query the drive factor reads.
    uint8_t environmentFlagActive = 0;
};

// The race-car record's damage level vector and its two damage scalars.
struct RaceCarDamageCopy
{
    KoMathVPU::Vector4 damageLevel{};
    float damageScalars[2] = {};
};

// The full driving model of the eight race cars.
class RaceCarPhysicsObject : public VehiclePhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kNominalBytes = 13056;
    static constexpr uint32_t kTyreRecords = 5;
    // The word pairs of each tyre state the constructor zeroes.
    static constexpr uint32_t kTyreZeroWords[11] = {0, 12, 24, 36, 48, 60, 72, 84, 96, 109, 121};

    RaceCarPhysicsObject();

    bool IsA(const void* token) const override
    {
        return token == &kTypeToken || VehiclePhysicsObject::IsA(token);
    }
    const char* GetTypeToken() const override { return kTypeToken; }
    // Slots 10 to 14 of the vehicle interface are the driving model's drift and handbrake-turn
    // queries below.
    bool IsMotionOverrideActive() const override { return IsDrifting(); }
    bool IsControlEngaged() const override { return IsHandbrakeTurnEngaged(); }
    bool IsControlActive() const override { return IsHandbrakeTurnActive(); }
    // The turn-side factor in every lane.
    void GetControlVector(KoMathVPU::Vector4* out) const override;
    void GetExtraVector(KoMathVPU::Vector4* out) const override { GetDriftAngle(out); }
    bool IsDrifting() const { return drift.driftActive != 0; }
    // The handbrake turn: pulled or turning; pulled, turning or finishing.
    bool IsHandbrakeTurnEngaged() const { return control.Engaged(); }
    bool IsHandbrakeTurnActive() const { return control.Suspended(); }
    // The drift angle in every lane.
    void GetDriftAngle(KoMathVPU::Vector4* out) const { *out = KoMathVPU::Vector4Splat(drift.driftAngle); }
    void ResetComponents(uint32_t argument) override;
    // 9: the pops and drivetrain cues stop first, then the base release.
    bool ReleaseSound(float dt, bool fade) override;
    // 8: the engine-sound object plays the bank's idle sound, then the base set-up.
    bool SetUpSound(const VehicleVoiceSet& set) override;
    // The engine-sound object and the layers stop, the layer sounds are forgotten.
    void StopEngineLayers();
    void StopPopVoices();
    // The first layer plays the bank's layer start sound, for the camera's car only.
    void PlayLayerStart();
    // 17: the first camera's listener for the camera's car, else the audio side's default.
    const uint32_t* GetSoundListener() const override;
    // 18: the camera's car seen from an in-car camera.
    bool IsViewedFromInside() const { return IsInternalCameraActive(); }
    // The engine layers of a car in the race, from the driving update.
    void UpdateEngineLayers(float dt);
    // A wheel about to reach the top or the bottom of its travel within the step thumps, one voice
    // a wheel at a time.
    void UpdateBumpCue(const KoMathVPU::Vector4& dt);
    RaceCarEngineSound raceEngineSound;
    // The player camera's object for the player's car, else a fixed object of the audio side.
    const void* GetCameraOrAudioObject() const override;
    // The player's car seen from an in-car camera.
    bool IsInternalCameraActive() const override;

    // A block of the race-car pool, constructed and reset; null when the pool is full.
    static RaceCarPhysicsObject* Create(const VehiclePoolHandle& pool);

    // On: the chassis' centre of mass becomes (0, h, 0, 0), h the float at byte 32 of the physics
    // definition record; off: exactly zero.
    void SetCentreOfMassOffset(bool on);
    // 2: the driving update of one physics step, from frameInputs and the control block.
    void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world) override;
    // Slots 3 and 4: the post-physics and late updates.
    void PostStep(void* world, const KoMathVPU::Vector4& dt) override { PostPhysicsUpdate(world, dt); }
    void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world) override
    {
        LateUpdate(dt, dtArgument, world);
    }
    // After the solve: the steering into the joints, the wheels' ground response, the drive factor
    // and the at-rest bytes.
    void PostPhysicsUpdate(void* world, const KoMathVPU::Vector4& dt);
    // The tyre effects and the brakes' second pass while awake, the shown steer, the runaway
    // guard, the wheel attitude and a pending placement.
    void LateUpdate(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world);
    // A parked car produces no slip and no load, then its tyre effects are evaluated.
    void EvaluateParkedTyres(float dt);
    // The tyre effects of every wheel with the given drift value, as the placement sets it while one
    // is pending.
    void EvaluateTyres(float dt, float driftValue);
    // The drift value and flag the tyre effects see: the placement's while one is pending.
    float TyreDriftValue(float driving) const;
    bool TyreDriftFlag() const;
    // The car's part of a new chassis set of one of its bodies: the tyre status and the wheel's
    // tyre state, and for a wheel (1..4) its suspension mount and its ground contact as the set's
    // row; the tyre model runs once the wheel's tyre has a radius.
    void LinkChassisSet(ChassisContactSet& set, uint8_t wheelNumber);
    // The solve's tyre contact of body wheelNumber (0..4); others are ignored.
    void StoreWheelResult(uint8_t wheelNumber, const TyreContactRecord& record);
    // The race-car initialisation's tyre records: the tyre states of wheels 1 to 4 reset, the
    // status cleared, the contact records of wheels 1 to 4 cleared, no angular share.
    void ResetTyreRecords();
    // The tyre states of wheels 1 to 4 from the tyre's curve data and each wheel's radius, so the
    // wheel-force solve drives them; false when the tyre has no whole curve data, the states then
    // cleared with no curves and no radius, so the simple wheel friction drives the car.
    bool LoadTyreStates();
    // Wheels 1 to 4: zero curves, scalar, limit record and vectors (the radius too), the word 5,
    // the flag bits and the byte after them clear.
    void ClearTyreStates();
    // The solver-side joint of the wheel with part id 1..4 set up from the chassis drive record and
    // that wheel's joint and output records; false, and the joint untouched, for any other id.
    bool BuildWheelJoint(WheelJointSetup& joint, int32_t partId);
    // Posts command 24 to the race cars when the state changes; the new state is kept only when
    // the command went out, so a full inbox gets the change posted again next time.
    bool SetDriveState(uint32_t state);
    // Each stores its byte and rewrites the car's entry of the hard-stop table (eight cars): 1
    // exactly when hard stops are allowed and not blocked.
    void SetHardStopBlocked(uint8_t* table, uint8_t value);
    void SetHardStopAllowed(uint8_t* table, uint8_t value);

    // After the solve: each wheel's ground response blended between its target (0.2, or -1.0 on
    // special ground) and 0.2 by how long the car has been in the air or back on the ground.
    void UpdateWheelGroundResponse();
    // The drive factor of the chassis drive record; environmentFlagActive is the world's
    // environment query.
    float ComputeDriveFactor(bool environmentFlagActive) const;
    // The at-rest bytes of the two axles for the next solve.
    void UpdateAxlesAtRest();
    // The chassis drive record, each wheel's joint record (its solver output partly cleared) and
    // the axles' at-rest bytes for the next solve; environmentFlagActive is the world's
    // environment query.
    void SetUpWheelJoints(bool environmentFlagActive);
    // What the last solve left for each wheel into the wheel: slip, load, speeds, the solver flag,
    // the drive reaction and the contact (its surface kept).
    void CopySolverOutputsToWheels();
    // The steer angle the front wheels show, closing 10 % of the way each late update.
    void UpdateDisplaySteerAngle();
    // Each wheel's display frame: the chassis axes turned by the shown steer (front pair only) and
    // rolled by the wheel's spin angle against the chassis, at the wheel body's position; lane x of
    // its geometry takes the suspension spring's present length.
    void UpdateWheelDisplayFrames();
    // Above 447.04 m/s every body of the vehicle stops.
    void ApplyRunawayGuard();
    // Puts the car at now at once and at later after the next physics step: horizontal position,
    // heading, horizontal velocity and yaw rate from the arguments; height, roll, pitch and the
    // vertical velocity kept; the roll and pitch rates added to.
    void Place(const KoMathVPU::Matrix44& now, const KoMathVPU::Matrix44& later,
               const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& angularVelocity,
               const KoMathVPU::Vector4& steerAngle);
    // Moves every body rigidly so that the car's heading and horizontal position are m's.
    void ApplyTransform(const KoMathVPU::Matrix44& m);
    // The second half of a placement.
    void ReapplyPlacement();

    // 0 off, 1 ignition on, 2 running.
    uint32_t GetEngineState() const;
    bool AreAllWheelsAirborne() const;
    // A wreck or either impact-disable flag.
    bool IsWreckedOrDisabled() const
    {
        return driveState != 0 || impactDisabled[0] != 0 || impactDisabled[1] != 0;
    }
    // Not wrecked, no first contact flag and neither knocked flag.
    bool IsInNormalState() const
    {
        return driveState == 0 && contactFlagA == 0 && knockedA == 0 && knockedB == 0;
    }
    // The first steps of the driving update: wreckable from the record's damage level and
    // vulnerability, the countdown towards 0.
    void UpdateWreckableAndCountdown(float dt, float damageLevel, bool vulnerableToWrecking);
    // A burst tyre pulls the steering trim 2 degrees to one side; none leaves the trim at 0.
    void ApplyBurstTyreTrim(uint32_t burstTyreBits);
    // A pinned chassis is held at pinnedTransform with its own height and z velocity.
    void ApplyPin();
    // Below 5 mph against an obstacle, full throttle and lock turn the car on the spot.
    void LowSpeedTurnAssist(float throttle, float steering, float dt, bool touchedWorld,
                            const KoMathVPU::Vector4& worldContactNormal);
    // Wrecked or disabled: speed-scaled damping, the roll latch and no drift.
    void WreckBehaviour(float dt);

    // The full model's own part of the set-up: the handbrake turn and the nitrous bound, the
    // siren flag with the corner targets, the hard-stop bytes and entry, the wreck flags clear and
    // the countdown at 1 s. cornerTargets: lanes 2 and 3 are the two targets.
    void SetUpModel(uint8_t siren, const KoMathVPU::Vector4& cornerTargets, uint8_t allowed, uint8_t blocked,
                    uint32_t recordDriveState, uint8_t* hardStopTable, const RaceCarDamageCopy& damage);
    // The front and the rear anti-roll joint, each between the chassis and its axle's first wheel
    // body with the stiffness of that axle's suspension definition, on the vehicle's joint list and
    // at rest when the active body is. No chassis, an axle without its wheel body, or a full pool
    // or list gets none.
    void CreateAntiRollJoints(IslandManager& islands);
    // The full model's own state back to its start: no drift, no placement or pin, 30 wake frames,
    // ground targets -1, run time 2 s, countdown 1 s.
    void ResetState();
    // Placement by a command: awake for 30 updates, the pose and velocities, the drift cleared.
    void ResetForPlacement(const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& linearVelocity,
                           const KoMathVPU::Vector4& angularVelocity, bool attach);
    // The drift step of the driving update: throttle, the larger of brake and handbrake (0..1),
    // steering (-1..1) and the step.
    void UpdateDrift(float throttle, float brakeOrHandbrake, float steering, float dt);
    void StartDrift(float direction, float referenceSpeed, float amount);
    void EndDrift();
    void ComputeDriftAngle();

    KoMathVPU::Vector4 angularShare = {};
    RaceCarFrameInputs frameInputs;
    // The record's damage as the set-up found it.
    RaceCarDamageCopy damageCopy;
    // The chassis drive factor for the next solve.
    float driveFactor = 1.0f;
    ChassisDriveRecord chassisDrive;
    WheelJointRecord wheelJoints[4];
    WheelSolverOutput wheelOutputs[4];
    WheelAttitude attitude;
    KoMathVPU::Vector4 ownerValueCopy{};
    TyreState tyres[kTyreRecords];
    TyreStatus tyreStatus;
    TyreContactRecord tyreContacts[kTyreRecords];
    HandbrakeTurn control;
    RaceCarControlCompanion companion;
    RaceCarDriftState drift;
    float wheelGroundTarget[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // Lane 3 of each wheel's contact parameters: its ground response for the solve.
    KoMathVPU::Vector4 wheelContactParameters[4] = {};
    float displaySteerAngle = 0.0f; // radians
    KoMathVPU::Matrix44 placementTransform = {};
    // Updates left during which the car cannot fall asleep.
    uint32_t wakeFrames = 0;
    float placementSteerAngle = 0.0f;
    uint8_t placementPending = 0;
    // Set by the wheel ground probe from surface bit 1.
    uint8_t specialGroundContact = 0;
    uint8_t insideSpecialZone = 0;
    // Lane 1 of the creation vector, used as a mask by the drive factor.
    uint8_t creationDriveMask = 0;
    uint8_t wreckRollActive = 0;
    uint8_t wreckRollArmed = 0;
    uint8_t wreckRollLatched = 0;
    uint8_t wreckable = 0;
    uint8_t pinned = 0;
    // Set while the chassis takes the definition's centre-of-mass height.
    uint8_t centreOfMassOffset = 0;
    KoMathVPU::Matrix44 pinnedTransform = {};
    KoMathVPU::Vector4 travelVelocity{};
    float countdownTimer = 0.0f;
    float steerEnableTime = 0.0f;
    float lowSpeedTurnRamp = 0.0f;
    float runTime = 0.0f;
    uint8_t frontAxleAtRest = 0;
    uint8_t rearAxleAtRest = 0;
    NitrousBoost nitrous;
    // Front, rear; the reset forgets them, the joint list keeps them.
    AxisJoint* antiRollJoints[2] = {};
    // Read as the nitrous boost's unlimited flag.
    uint8_t hasSiren = 0;
    uint8_t zeroBlock[32] = {};
    float extraFloat = 0.0f;
    // 0 while drivable, 1 to 6 the kind of wreck.
    uint32_t driveState = 0;
    uint8_t hardStopAllowed = 0;
    uint8_t hardStopBlocked = 0;
    uint8_t frozen = 0;
    // The body's transform when the car was frozen or unfrozen.
    KoMathVPU::Matrix44 frozenTransform = {};
    // The damage lanes the damage commands set, and the two extra damage values.
    KoMathVPU::Vector4 damageLevel{};
    KoMathVPU::Vector4 damageExtra{};
    uint8_t stateByte = 0;
    uint8_t damageSwitch = 0;
    uint8_t contactFlagA = 0;
    uint8_t contactFlagB = 0;
    uint8_t wreckPending = 0;
    uint8_t tumbling = 0;
    uint8_t impactFlags = 0;
    uint8_t soft = 0;
    uint8_t knockedA = 0;
    uint8_t knockedB = 0;
    // The drivetrain sound cues and the bank they play from.
    RaceCarEngineCues engineCues;
    const RaceCarSoundBank* soundBank = nullptr;
    // The car's sound object; null while the car has no sound.
    RaceCarSoundHooks* soundObject = nullptr;

private:
    // The full model's further driving state, which the driving code lays out, keeps the record
    // at its full size meanwhile.
    static constexpr size_t kUsed = sizeof(VehiclePhysicsObject) + kTyreRecords * (688 + 240);
    uint8_t m_drivingState[kNominalBytes > kUsed ? kNominalBytes - kUsed : 16] = {};
};

// The simple driving model of traffic.
class TrafficPhysicsObject : public VehiclePhysicsObject
{
public:
    static PhysicsTypeToken kTypeToken;
    static constexpr uint32_t kNominalBytes = 7584;

    TrafficPhysicsObject() { Init(); }

    bool IsA(const void* token) const override
    {
        return token == &kTypeToken || VehiclePhysicsObject::IsA(token);
    }
    const char* GetTypeToken() const override { return kTypeToken; }
    // Any active state of the simple handbrake turn.
    bool IsControlEngaged() const override { return control.Engaged(); }
    bool IsControlActive() const override { return control.Engaged(); }
    void GetControlVector(KoMathVPU::Vector4* out) const override;
    bool GetTrafficFlag() const override { return trafficFlag != 0; }
    void ResetComponents(uint32_t argument) override;
    const uint32_t* GetSoundListener() const override;
    const void* GetCameraOrAudioObject() const override;

    static TrafficPhysicsObject* Create(const VehiclePoolHandle& pool);

    // The owner's thirteen words of the drive command, copied as they are.
    void SetDriverInput(const TrafficControlBlock& input) { trafficControls = input; }
    // Index -1, scale 1, every other word and byte 0: an update without a drive command leaves
    // the car undriven.
    void ResetDriverInput() { trafficControls = TrafficControlBlock{}; }
    void SetParked(bool on) { parked = on ? 1 : 0; }
    // Its part of a new chassis set of wheel wheelNumber (1..4): the wheel's rest position as the
    // mount and, while the wheel touches, its ground contact as the set's row, so the wheels carry
    // the car; other numbers get nothing.
    void LinkChassisSet(ChassisContactSet& set, uint8_t wheelNumber) const;
    // The solve's result of body wheelNumber (0..4) into the car's per-wheel table; others are
    // ignored.
    void StoreWheelResult(uint8_t wheelNumber, const KoMathVPU::Vector4& result)
    {
        if (wheelNumber < kWheelResults)
            wheelResults[wheelNumber] = result;
    }
    bool IsMotionOverrideActive() const override { return IsDrifting(); }
    // Never set by the simple model: traffic does not drift.
    bool IsDrifting() const { return drifting != 0; }
    // The control block zeroed (no owner, scale 1) and the handbrake turn reset.
    void Init();
    // The traffic car set up again from its data, as no race car and no player: in gear, its
    // bodies' activation refreshed, the handbrake turn bound to the chassis, no longer wrecked.
    bool Recreate(const uint8_t* resource, uint32_t offset, const HandlingRecord& handlingRecord,
                  const SoundDataRef& sound, const KoMathVPU::Matrix44& pose,
                  const KoMathVPU::Vector4& linear, const KoMathVPU::Vector4& angular, PhysicsWorld* world);
    // After its set-up from data: in gear (the owner sends no ignition), its bodies' activation
    // refreshed, the handbrake turn bound to the chassis, no longer wrecked.
    void ReadyToDrive();
    // Back on the road at pose with the velocity and no spin: awake, moved (keeping the wheels'
    // roll with keepWheelRoll), in gear, no longer wrecked.
    void Reinitialise(bool keepWheelRoll, const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& linear);
    // With speedDrivenThrottle the throttle follows the car's own speed fraction.
    void UpdateSpeedDrivenThrottle();
    // Yaw damping 0.02 per 1/60 s and, while airborne, an extra 15 m/s2 downwards.
    void ApplyTrafficChassisForces(float dt);
    // The simple model's per-wheel slip values and tyre effects.
    void TrafficWheelUpdate(float dt);
    // 2: the simple driving update, from the control block the traffic owner wrote.
    void Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world) override;
    // Slot 4: the late update.
    void EndStep(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world) override
    {
        LateUpdate(dt, dtArgument, world);
    }
    // The wheel update and the brakes' second pass.
    void LateUpdate(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument, void* world);

    static constexpr uint32_t kWheelResults = 5;

    SimpleHandbrakeTurn control;
    TrafficControlBlock trafficControls;
    // Per body number (0 the chassis, 1..4 the wheels): the last solve's contact normal and load.
    KoMathVPU::Vector4 wheelResults[kWheelResults] = {};
    uint8_t parked = 0;
    uint8_t trafficFlag = 0;
    uint8_t tumble = 0;
    uint8_t drifting = 0;

private:
    // The simple model's driving state, which the driving code lays out, keeps the record at its
    // full size meanwhile.
    static constexpr size_t kUsed = sizeof(VehiclePhysicsObject) + 96;
    uint8_t m_drivingState[kNominalBytes > kUsed ? kNominalBytes - kUsed : 16] = {};
};

// The first wheel k (0..3) whose body index is either of the joint's two bodies; -1 for none.
int32_t WheelIndexOfJoint(int32_t body0, int32_t body1, int32_t body2, int32_t body3, int32_t jointBodyA,
                          int32_t jointBodyB);

// The two fixed objects of the audio side the vehicles hand out through operation 17.
const void* GetVehicleAudioObject(bool raceCar);

// The records fit their pool blocks, whose 32-bit sizes bound them from below.
static_assert(sizeof(RaceCarPhysicsObject) >= RaceCarPhysicsObject::kNominalBytes);
static_assert(sizeof(TrafficPhysicsObject) >= TrafficPhysicsObject::kNominalBytes);
static_assert(sizeof(GenericPhysicsObject) >= GenericPhysicsObject::kNominalBytes);
static_assert(sizeof(HelicopterPhysicsObject) >= HelicopterPhysicsObject::kNominalBytes);
static_assert(sizeof(SpikeStripPhysicsObject) >= SpikeStripPhysicsObject::kNominalBytes);
