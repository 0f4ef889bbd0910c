/*
 * Builds, configures, steps and releases the physics objects of props, race cars and traffic.
 * Create takes an object from a pool and brings it to a blank state; for vehicles, Initialise then
 * stores the placement and passes loaded data to SetUpFromData. ConfigureComponents ties the
 * driving parts to the definitions in handling, and ResetComponents returns them to their start
 * without rebinding. While driving, demand.x feeds the engine in StepDriveSimple and demand.y the
 * brakes, whose work is split between StepBrakes and FinishBrakes. Most vehicle methods tolerate a
 * missing chassis body by returning early or leaving out the chassis part.
 */
#include "vehicle/physics_object_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_module.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/vehicle_pool_build.h"
#include "vehicle/vehicle_sim_world.h"

PhysicsTypeToken GenericPhysicsObject::kTypeToken = "GenericPhysicsObject";
PhysicsTypeToken VehiclePhysicsObject::kTypeToken = "VehiclePhysicsObject";
PhysicsTypeToken RaceCarPhysicsObject::kTypeToken = "RaceCarPhysicsObject";
PhysicsTypeToken TrafficPhysicsObject::kTypeToken = "TrafficPhysicsObject";

namespace
{
// Stand in for the audio module's records while it is not published: silent play arguments.
const SoundPlaySettings g_raceCarPlaySettings{};
const SoundPlaySettings g_trafficPlaySettings{};
} // namespace

const void* GetVehicleAudioObject(bool raceCar)
{
    // The module is looked up on each call, so its own record is used as soon as it is published.
    // Until then the caller gets a record with static lifetime.
    if (ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio))
        if (const AudioModule* audio = handle->Module<AudioModule>())
            return audio->GetVehiclePlaySettings(raceCar);
    return raceCar ? &g_raceCarPlaySettings : &g_trafficPlaySettings;
}

// ---- generic props ----------------------------------------------------------------------------

void GenericPhysicsObject::Update(const KoMathVPU::Vector4& dt, uint32_t stepArgument, void* world)
{
    (void)stepArgument;
    (void)world;
    RigidBody* main = GetMainBody();
    // Resting props get no damping. SetUp leaves a prop deactivated, so damping starts once
    // something has woken it.
    if (main == nullptr || main->IsInactive())
        return;
    main->DampAngularVelocityUniform(KoMathVPU::Vector4Splat(kAngularDamping), dt);
    main->DampLinearVelocity(KoMathVPU::Vector4Splat(kLinearDamping), dt);
}

GenericPhysicsObject* GenericPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    GenericPhysicsObject* object = BuildInVehiclePool<GenericPhysicsObject>(pool);
    // A failed build is passed on as null, so the caller has to check the result.
    if (object != nullptr)
        object->Init();
    return object;
}

void GenericPhysicsObject::Init()
{
    InitBase();
    stepParameters.y = 1.0f;
}

void GenericPhysicsObject::SetUp(const uint8_t* modelResource, uint32_t offset,
                                 const KoMathVPU::Matrix44& pose, uint32_t a, uint32_t b)
{
    // The model is set before the main body is asked for, so the changes below go to the body of
    // the new model.
    SetModel(modelResource, offset);
    if (RigidBody* main = GetMainBody())
    {
        // Props fall harder and turn more slowly than their bodies' data says, so they settle fast.
        main->linearImpulse.w *= kPropGravityScale;
        const KoMathVPU::Vector4& i = main->localInverseInertia;
        // Halving the inverse inertia makes the prop twice as hard to turn: the same torque gives
        // half the angular acceleration.
        main->SetLocalInverseInertia(KoMathVPU::Vector4{i.x * 0.5f, i.y * 0.5f, i.z * 0.5f, i.w * 0.5f});
        // The world-space inverse inertia is derived from the local one, so it would still hold
        // the old value without this call.
        main->UpdateWorldInverseInertia();
    }
    SetPose(pose);
    Deactivate();
    // b fills the upper 32 bits and a the lower, so keys compare by b first and by a only when b
    // is equal: a = 5 and b = 2 give 0x200000005. FindVictim picks the smallest key.
    key = int64_t(uint64_t(a) | (uint64_t(b) << 32));
}

// Scans the pool's blocks for the one in use with the smallest key and returns its number within
// the pool, not its index in the world's entries. Keys 7, 3, 3 give block 1, because the strict
// comparison keeps the first of equals. The result is -1 when there is no owner, the pools are not
// there or no block is in use.
int32_t GenericPhysicsObject::FindVictim(const VehiclePoolHandle& pool)
{
    if (pool.owner == nullptr || !pool.owner->HasPools())
        return -1;
    const VehicleSimWorld& world = *pool.owner;
    const VehiclePoolDescriptor& d = world.pools[pool.kind];
    int64_t best = std::numeric_limits<int64_t>::max();
    int32_t victim = -1;
    for (uint32_t i = 0; i < d.blockCount; ++i)
    {
        const VehicleEntry& e = world.entries[d.firstEntry + int32_t(i)];
        if (e.inUse == 0)
            continue;
        // The pool must be one of generic props, since its objects are taken for that type without
        // a check.
        const int64_t key = static_cast<const GenericPhysicsObject*>(e.object)->key;
        if (key < best)
        {
            best = key;
            victim = int32_t(i);
        }
    }
    return victim;
}

// ---- vehicles ---------------------------------------------------------------------------------

int32_t VehiclePhysicsObject::PartIdToWheel(int32_t part) const
{
    // Wheels are numbered from 1 here, which leaves 0 to mean either a part that is no wheel or a
    // vehicle without a model.
    const PhysicsModelRecord* record = model.Get();
    if (record == nullptr)
        return 0;
    for (int32_t wheel = 0; wheel < 4; ++wheel)
        if (record->wheelPartIds[wheel] == part)
            return wheel + 1;
    return 0;
}

// Wheels take the indexes 0 to 3 and other parts n + 4, so with n from 0 upwards the two never
// overlap. The part stored in wheelPartIds[2] gives 2, and a part that is no wheel gives 5 for n =
// 1.
int32_t VehiclePhysicsObject::WheelIndex(int32_t part, int32_t n) const
{
    const int32_t body = PartIdToWheel(part);
    return body >= 1 && body <= 4 ? body - 1 : n + 4;
}

void VehiclePhysicsObject::ResetComponents(uint32_t argument)
{
    if (!handling.IsBuilt())
        return;
    // Calls made before handling was built have already returned, so they are not counted.
    ++componentResets;
    // A placement or respawn with its sound on hands 1: the engine comes back idling, not off.
    powertrain.Reset(argument != 0);
    driveline.Reset();
    gearbox.Reset();
    clutch.Reset();
    engineSpeed.Reset();
    for (WheelBrake& brake : wheelBrakes)
    {
        // The wheel pointer is carried across the reset, so the brake stays tied to its wheel
        // without a new Bind.
        VehicleWheel* wheel = brake.wheel;
        brake.Reset();
        brake.wheel = wheel;
    }
    wheelspinDemand.Reset();
    throttleResponse.Reset();
    steering.Reset();
}

bool VehiclePhysicsObject::ConfigureComponents()
{
    const DrivetrainDefinition* drivetrain = &handling.drivetrain;
    // The bind puts the powertrain back to off; whether the engine runs is what the reset before
    // the configuration left (a placement with its sound on leaves it idling).
    const bool running = DriveControls::MaskSet(powertrain.IsStateRunningMask());
    powertrain.BindDefinition(drivetrain);
    // The driveline, gearbox, clutch and engine speed are all bound before SyncGearAndRevs, which
    // works on the four of them. It also chooses the gear from signedSpeedMph, so that value
    // should be current when this method runs.
    driveline.Bind(drivetrain, &wheels[0], &wheels[1], &wheels[2], &wheels[3]);
    gearbox.Bind(drivetrain);
    clutch.Bind(drivetrain);
    engineSpeed.Bind(drivetrain);
    // A running engine is matched to the wheels as they turn; one off or on ignition stays off.
    if (running)
        SyncGearAndRevs();
    // Wheels 0 and 1 take brakeTuning.x, and 2 and 3 take y, the same split StepBrakes makes
    // between front and rear.
    for (int i : {0, 1, 3, 2})
        wheelBrakes[i].Bind(&wheels[i], i < 2 ? handling.top.brakeTuning.x : handling.top.brakeTuning.y);
    aerodynamics.Bind(&handling.aero);
    wheelspinDemand.Bind(&handling.wheelspin);
    throttleResponse.Bind(&handling.throttleResponse, 0.0f);
    steering.Bind(&handling.steering, &handling.response);
    return true;
}

void VehiclePhysicsObject::UpdateSignedSpeed()
{
    // Without a chassis the last speed is kept, not set to zero.
    if (chassisBody == nullptr)
        return;
    const KoMathVPU::Vector4& v = chassisBody->linearVelocity;
    const KoMathVPU::Vector4& f = chassisBody->axisZ;
    const float mph = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * VehicleWheel::kMetresPerSecondToMph;
    const float d = v.x * f.x + v.y * f.y + v.z * f.z;
    // The size is the whole speed in three dimensions and only the sign comes from the forward
    // axis. A car sliding almost sideways at 30 mph reads -30 if it drifts slightly backwards, and
    // 0 if it moves exactly at right angles to its nose.
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    signedSpeedMph = KoMathVPU::Vector4Splat(mph * sign);
}

void VehiclePhysicsObject::SyncGearAndRevs()
{
    driveline.Update();
    // The revs come from the gear held so far; a new gear shows at the next call.
    const float gearRevs = driveline.speed * gearbox.Ratio();
    gearbox.inputSpeed = KoMathVPU::Vector4Splat(gearRevs);
    gearbox.gear = gearbox.GearForSpeed(signedSpeedMph.x);
    const float idle = handling.drivetrain.idleRpm;
    // The engine is not matched to wheels turning too slowly to keep it at idle. With an idle of
    // 900, gear revs of 2000 set the engine to 2000 in gear, while 600 sets it to 900 and the
    // powertrain to idle.
    if (gearRevs >= idle)
    {
        engineSpeed.rpm = gearbox.inputSpeed;
        powertrain.ForceInGear(clutch);
    }
    else
    {
        engineSpeed.rpm = KoMathVPU::Vector4Splat(idle);
        powertrain.ForceIdle(clutch);
    }
}

void VehiclePhysicsObject::SetVelocitiesWithWheelSpin(const KoMathVPU::Vector4& linear,
                                                      const KoMathVPU::Vector4& angular)
{
    if (chassisBody == nullptr)
        return;
    // Chassis and wheels are woken together, so no part stays inactive while the others take on
    // the new motion.
    chassisBody->SetInactive(false);
    for (VehicleWheel& wheel : wheels)
        if (wheel.body != nullptr)
            wheel.body->SetInactive(false);
    ResetMotion(linear, angular, true);
    // Also without driving components the wheels roll with the chassis.
    MatchWheelsToChassisMotion(linear);
    RefreshAttachments();
}

// Runs the drivetrain once from the wheels to the engine and back. The driveline speed gives the
// gearbox input, the engine integrates its demand, the clutch couples the two sides, and the
// resulting torque goes out to the wheels. Each stage uses what the one before it left, so the
// order matters.
void VehiclePhysicsObject::StepDriveSimple(float dt, float invDt, float torqueScale, bool zeroBase)
{
    driveline.SetMasks(powertrain.IsState6(), IsControlEngaged());
    driveline.Update();
    gearbox.inputSpeed = KoMathVPU::Vector4Splat(driveline.speed * gearbox.Ratio());
    const bool upshift = DriveControls::MaskSet(powertrain.IsStates8To10Mask());
    const bool downshift = DriveControls::MaskSet(powertrain.IsStates12To14Mask());
    engineSpeed.Integrate(dt, invDt, powertrain.demand.x, clutch.Engagement(), zeroBase, upshift, downshift,
                          torqueScale);
    clutch.Couple(dt, invDt, engineSpeed, gearbox, driveline);
    driveline.ApplyDriveTorque(dt, invDt, gearbox);
    // Worked out a second time so that readers after this step see the driveline speed as the
    // clutch and the drive torque left it.
    gearbox.inputSpeed = KoMathVPU::Vector4Splat(driveline.speed * gearbox.Ratio());
}

void VehiclePhysicsObject::StepBrakes(float dt, float invDt, bool lockAll)
{
    const float d = powertrain.demand.y;
    float demands[4] = {d, d, d, d};
    bool locks[4] = {false, false, false, false};
    const bool handbrake = IsControlEngaged();
    // The handbrake replaces the pedal: the front wheels lose their demand, and the rear ones get
    // full demand and are locked.
    if (handbrake)
    {
        demands[0] = demands[1] = 0.0f;
        demands[2] = demands[3] = 1.0f;
        locks[2] = locks[3] = true;
    }
    if (lockAll)
        for (int i = 0; i < 4; ++i)
        {
            // This comes after the handbrake and overrides it: with both active the rear demand
            // falls from 1 to 0, but the rear wheels stay locked.
            demands[i] = 0.0f;
            locks[i] = true;
        }
    // Only locks are added here. The demands stay as the cases above left them.
    if (powertrain.drivetrainOpen != 0)
        locks[0] = locks[1] = true;
    // The application ramp builds over 0.1 s at full demand; a light touch (0.1 or less) lets it
    // drop at once.
    const float gate = handbrake || lockAll ? 0.0f : d;
    // At 60 steps a second a demand of 0.5 adds 0.5 / 60 / 0.1, about 0.083 a step, so the ramp is
    // full after 12 steps or 0.2 s. The handbrake and lockAll force the gate to 0, which drops the
    // ramp at once and makes the pedal build up again afterwards.
    brakeRamp = gate > kBrakeRampTime ? std::min(brakeRamp + dt * gate / kBrakeRampTime, 1.0f) : 0.0f;
    const float front = handling.top.brakeTuning.x * brakeRamp;
    // In drivetrain state 6 the rear brakes get no capacity, however far the ramp has built up.
    const float rear = IsDrivetrainState6() ? 0.0f : handling.top.brakeTuning.y * brakeRamp;
    for (int i = 0; i < 4; ++i)
    {
        // The capacity is written before the pass, so that the pass works with this step's ramp.
        wheelBrakes[i].capacity = i < 2 ? front : rear;
        wheelBrakes[i].FirstPass(dt, invDt, demands[i], locks[i]);
    }
    if (chassisBody != nullptr)
        chassisBody->IntegrateAccumulators(KoMathVPU::Vector4Splat(dt));
}

void VehiclePhysicsObject::FinishBrakes(float dt, float invDt)
{
    // Completes what StepBrakes began and belongs after it in the same step. The chassis
    // accumulators were integrated between the two passes, and they are integrated again below so
    // that anything the second pass adds is not left waiting.
    for (WheelBrake& brake : wheelBrakes)
        brake.SecondPass(dt, invDt);
    if (chassisBody != nullptr)
        chassisBody->IntegrateAccumulators(KoMathVPU::Vector4Splat(dt));
}

void VehiclePhysicsObject::StepAerodynamics(float dt, float invDt)
{
    if (chassisBody == nullptr)
        return;
    aerodynamics.ApplyDrag(dt, invDt, dragScale, 1.0f, *this);
    // One wheel off the ground is enough for this flag, whereas the kick below needs both front
    // wheels in the air.
    const bool anyAirborne =
        !wheels[0].touching || !wheels[1].touching || !wheels[2].touching || !wheels[3].touching;
    aerodynamics.ApplyDownforce(dt, invDt, *chassisBody, anyAirborne);
    if (!wheels[0].touching && !wheels[1].touching)
    {
        // The kick is given the air time before this step is added: with dt = 0.02 the first three
        // airborne steps pass 0, 0.02 and 0.04. A single front wheel touching down sets the timer
        // back to 0.
        aerodynamics.FrontAirborneKick(dt, invDt, frontAirTime, *chassisBody);
        frontAirTime += dt;
    }
    else
        frontAirTime = 0.0f;
}

void VehiclePhysicsObject::ResetAfterConstruction()
{
    raceCarIndex = -1;
    isPlayerVehicle = 0;
    soundSetUp = 0;
    drivesEngineSound = 0;
    wheelsCleared = 0;
    rolling = 0;
    // The pointers are dropped without stopping anything, so this suits only an object that holds
    // no voices yet.
    for (SoundVoice*& voice : ownVoices)
        voice = nullptr;
    ownVoicePool = nullptr;
    VehicleBaseClear();
}

void VehiclePhysicsObject::VehicleBaseClear()
{
    baseState.target = baseState.bound = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    baseState.flags = 0;
    baseState.counter = 0;
    baseState.groupMask = VehicleBaseState::kAllGroups;
}

bool VehiclePhysicsObject::InitDrivingState()
{
    InitBase();
    stepParameters.x = 0.05f;
    frontAirTime = 0.0f;
    driverInputs.Reset();
    powertrain.Reset(false);
    engineSpeed.Reset();
    clutch.Reset();
    gearbox.Reset();
    driveline.Reset();
    aerodynamics.Reset();
    wheelspinDemand.Reset();
    throttleResponse.Reset();
    steering.Reset();
    for (int i : {0, 1, 3, 2})
    {
        // As in ResetComponents, the brake keeps the wheel it was tied to.
        VehicleWheel* wheel = wheelBrakes[i].wheel;
        wheelBrakes[i].Reset();
        wheelBrakes[i].wheel = wheel;
    }
    SetModel(nullptr, 0);
    ignitionTime = KoMathVPU::Vector4Splat(kNoIgnition);
    ignitionVoice = 0;
    limiterVoice = 0;
    // Without these pools StopIgnitionVoice only clears its handle and StopPlayerVoices does
    // nothing.
    engineVoicePool = secondVoicePool = nullptr;
    wanderA = wanderB = wanderC = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    spoolWalk = NoiseGenerator::RandomWalk{};
    spoolOscillator = OscillatorState{};
    previousRpm = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    oneShotCount = 0;
    soundData = nullptr;
    soundPlaySettings = nullptr;
    layerVoiceCount = distortionVoiceCount = eqVoiceCount = delayLineVoiceCount = 0;
    submixVoice = nullptr;
    popSampleIndex = crackleSampleIndex = 0;
    popPlayedThisStep = wasBoosting = 0;
    soundLevelRamp = soundFadeTime = 0.0f;
    soundRpmEquivalent = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    brakeRamp = 0.0f;
    // From here until a chassis is set, the speed update, the aerodynamics and the traffic forces
    // return without doing anything.
    chassisBody = nullptr;
    for (int32_t i = 0; i < 4; ++i)
    {
        axleJoints[i] = nullptr;
        strutJoints[i] = nullptr;
        suspensionJoints[i] = nullptr;
    }
    steerJoints[0] = steerJoints[1] = nullptr;
    effectEmitter.Init();
    for (VehicleWheel& wheel : wheels)
        wheel.Reset();
    chassisHalfExtents = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    groundProbe = VehicleGroundProbe{};
    raceCarIndex = -1;
    soundState = 1;
    timeSinceContact = groundedTime = airborneTime = soundFade = 0.0f;
    previousRevs = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    smoothedSoundRpm = KoMathVPU::Vector4Splat(1000.0f);
    componentResets = 0;
    // With handling cleared, ResetComponents leaves the driving parts alone until a new record has
    // been built.
    handling.Reset();
    return true;
}

bool VehiclePhysicsObject::ReleaseDrivingData()
{
    // The sound is released first, while the handles and pointers cleared below still name what is
    // playing.
    ReleaseSound(0.0f, false);
    wanderA = wanderB = wanderC = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    spoolWalk = NoiseGenerator::RandomWalk{};
    spoolOscillator = OscillatorState{};
    previousRpm = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    soundData = nullptr;
    ignitionVoice = 0;
    limiterVoice = 0;
    ignitionTime = KoMathVPU::Vector4Splat(kNoIgnition);
    soundPlaySettings = nullptr;
    return true;
}

void VehiclePhysicsObject::StopPoolVoices()
{
    // Each slot is taken by reference so that clearing it changes the array itself. A second call
    // then finds only nulls and stops nothing twice.
    for (SoundVoice*& voice : poolVoices)
        if (voice != nullptr)
        {
            voice->Stop();
            voice = nullptr;
        }
}

void VehiclePhysicsObject::StopIgnitionVoice()
{
    if (engineVoicePool != nullptr)
        engineVoicePool->Stop(ignitionVoice);
    // The handle returns to 0 even without a pool, so an old number is not used on a pool set
    // later.
    ignitionVoice = 0;
}

void VehiclePhysicsObject::StopPlayerVoices()
{
    // StopAll acts on the whole pool, not on one handle, and this check keeps other vehicles from
    // doing that.
    if (isPlayerVehicle != 0 && secondVoicePool != nullptr)
        secondVoicePool->StopAll();
}

// The placement, owner and voice fields are written before any check, so they hold the new values
// even when the result is false. True means either that setUp names no data or that SetUpFromData
// succeeded.
bool VehiclePhysicsObject::Initialise(const void* definitionAddress, uint32_t index,
                                      const VehicleSetUpRecord& setUp, SoundVoice* const reserved[kOwnVoices],
                                      const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& velocity,
                                      const KoMathVPU::Vector4& spin, int32_t car, bool localPlayer,
                                      void* owner, PhysicsWorld* world)
{
    definition = definitionAddress;
    definitionIndex = index;
    setUpRecord = setUp;
    // A null array is allowed and leaves the vehicle without reserved voices.
    for (uint32_t i = 0; i < kOwnVoices; ++i)
        ownVoices[i] = reserved != nullptr ? reserved[i] : nullptr;
    transform = pose;
    linearVelocity = velocity;
    angularVelocity = spin;
    raceCarIndex = car;
    isPlayerVehicle = localPlayer ? 1 : 0;
    module = owner;
    // Having no data is not a failure: the vehicle keeps its placement, and no handling is built
    // for it here.
    if (!setUp.NamesData())
        return true;
    const uint8_t* resource = setUp.GetDataResource();
    // Loaded records sit on 4-byte boundaries; any other offset names no record.
    if (setUp.GetDataOffset() % alignof(VehicleDataRecord) != 0)
        return false;
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(resource + setUp.GetDataOffset());
    // The handling is put together in a local record and handed over complete, so this method does
    // not leave the member half built.
    HandlingRecord built;
    built.Reset();
    built.Build(record->attributes.Get(), resource);
    return SetUpFromData(resource, setUp.GetDataOffset(), built, SoundDataRef{}, pose, velocity, spin, car,
                         isPlayerVehicle, world);
}

void VehiclePhysicsObject::StartRolling(const KoMathVPU::Vector4& velocity)
{
    // Only the object's own fields change here. No body is given the velocity in this method.
    linearVelocity = velocity;
    angularVelocity = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    rolling = 1;
}

// ---- race cars and traffic --------------------------------------------------------------------

RaceCarPhysicsObject::RaceCarPhysicsObject()
{
    // Word pairs of each record by their 32-bit word numbers.
    for (TyreState& tyre : tyres)
        for (uint32_t word : kTyreZeroWords)
            std::memset(reinterpret_cast<uint8_t*>(&tyre) + 4 * word, 0, 8);
}

void RaceCarPhysicsObject::ResetComponents(uint32_t argument)
{
    VehiclePhysicsObject::ResetComponents(argument);
    // The base class returns early by itself, but that does not end this method. The check is
    // repeated so that the parts below also wait for built handling.
    if (!handling.IsBuilt())
        return;
    control.Reset();
    companion.Reset();
    nitrous.Reset();
}

bool RaceCarPhysicsObject::SetDriveState(uint32_t state)
{
    // Asking for the current state succeeds without posting a second command.
    if (driveState == state)
        return true;
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return false;
    // The mark is a local that lives until the method returns, so it covers both the allocation
    // and the copy, and it also ends when the allocation fails.
    InboxPostingMark posting(&inbox->flags);
    void* memory =
        inbox->AllocateCommand(sizeof(RaceCarCommands::SetDriveStateCommand), ModuleCommandBuffer::kNoTag);
    if (memory == nullptr)
        return false;
    RaceCarCommands::SetDriveStateCommand command{};
    command.head.id = RaceCarCommands::kSetDriveState;
    command.car = raceCarIndex;
    command.value = state;
    std::memcpy(memory, &command, sizeof(command));
    // The state is remembered only once the command is in the inbox. After a false result the old
    // value still stands, so the next call with the same state tries again.
    driveState = state;
    return true;
}

namespace
{
void WriteHardStop(uint8_t* table, int32_t car, uint8_t allowed, uint8_t blocked)
{
    // The table has one byte for each of 8 cars, and a vehicle still at index -1 writes nothing.
    // Blocking wins over permission: allowed 1 with blocked 1 stores 0.
    if (table != nullptr && car >= 0 && car < 8)
        table[car] = allowed != 0 && blocked == 0 ? 1 : 0;
}
} // namespace

void RaceCarPhysicsObject::SetHardStopBlocked(uint8_t* table, uint8_t value)
{
    // The flag is kept even when the table cannot be written. Both setters work out the entry from
    // the two flags together, so the order in which they are called does not change the final
    // result.
    hardStopBlocked = value;
    WriteHardStop(table, raceCarIndex, hardStopAllowed, hardStopBlocked);
}

void RaceCarPhysicsObject::SetHardStopAllowed(uint8_t* table, uint8_t value)
{
    hardStopAllowed = value;
    WriteHardStop(table, raceCarIndex, hardStopAllowed, hardStopBlocked);
}

void RaceCarPhysicsObject::GetControlVector(KoMathVPU::Vector4* out) const
{
    *out = KoMathVPU::Vector4Splat(control.GetTurnSideFactor());
}

bool RaceCarPhysicsObject::IsInternalCameraActive() const
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    // A missing handle or module counts as no interior camera, so callers get false and not an
    // error.
    const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
    return isPlayerVehicle != 0 && cars != nullptr && cars->IsCameraInterior();
}

const void* RaceCarPhysicsObject::GetCameraOrAudioObject() const
{
    // The player's car sounds through the audio set of the view the player camera shows.
    if (isPlayerVehicle != 0)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
        const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
        // Each gap in the chain, be it the handle, the module, the callback or the set it returns,
        // falls through to the general race car settings at the end.
        if (cars != nullptr && cars->links.cameraAudioSet != nullptr)
            if (const void* set = cars->links.cameraAudioSet())
                return set;
    }
    return GetVehicleAudioObject(true);
}

RaceCarPhysicsObject* RaceCarPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    RaceCarPhysicsObject* object = BuildInVehiclePool<RaceCarPhysicsObject>(pool);
    if (object == nullptr)
        return nullptr;
    // Both calls are needed. The first clears the player flag, the rolling flag and the reserved
    // voices, and the second clears the driving parts, joints and wheels. Either way raceCarIndex
    // ends at -1 until Initialise sets it.
    object->ResetAfterConstruction();
    object->InitDrivingState();
    return object;
}

void TrafficPhysicsObject::ResetComponents(uint32_t argument)
{
    VehiclePhysicsObject::ResetComponents(argument);
    if (handling.IsBuilt())
        control.Reset();
}

void TrafficPhysicsObject::Init()
{
    trafficControls = TrafficControlBlock{};
    control.Reset();
}

void TrafficPhysicsObject::UpdateSpeedDrivenThrottle()
{
    // The divisor is the speed at which the throttle is full: with 40, a speed of 10 gives 0.25,
    // 40 or more gives 1, and reversing gives 0. With the flag off, the throttle keeps its value.
    if (trafficControls.speedDrivenThrottle != 0)
        trafficControls.throttle = std::clamp(signedSpeedMph.x / tuning.yawDampingFullSpeed, 0.0f, 1.0f);
}

void TrafficPhysicsObject::ApplyTrafficChassisForces(float dt)
{
    if (chassisBody == nullptr)
        return;
    RigidBody& body = *chassisBody;
    // World-space damping, the same per 1/60 s whatever the step.
    const float k = float(std::pow(double(1.0f - 0.02f), double(60.0f * dt)));
    body.SetAngularVelocity(KoMathVPU::Vector4{body.angularVelocity.x * k, body.angularVelocity.y * k,
                                               body.angularVelocity.z * k, 0.0f});
    // A car in the air is pulled down harder by an extra force proportional to force.w, on top of
    // the forces already gathered.
    if (isAirborne != 0)
        body.SetForce(
            KoMathVPU::Vector4{body.force.x, body.force.y - 15.0f * body.force.w, body.force.z, 0.0f});
}

void TrafficPhysicsObject::TrafficWheelUpdate(float dt)
{
    if (chassisBody == nullptr)
        return;
    const auto sgn = [](float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); };
    const auto dot = [](const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float brake = powertrain.demand.y;
    for (uint32_t i = 0; i < 4; ++i)
    {
        VehicleWheel& wheel = wheels[i];
        // These results are cleared before the contact test, so a wheel that has left the ground
        // does not keep the values of its last contact.
        wheel.solverFlag = 0;
        wheel.driveReaction = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        // Each wheel is given a fixed quarter of the chassis value, however the car is leaning.
        wheel.slipState.x = chassisBody->force.w * 0.25f;
        if (wheel.touching == 0 || wheel.body == nullptr || wheel.shape == nullptr)
            continue;
        const RigidBody& body = *wheel.body;
        const KoMathVPU::Vector4 v = body.GetPointVelocity(wheel.contactPosition);
        const KoMathVPU::Vector4& axle = body.axisX;
        const KoMathVPU::Vector4& up = chassisBody->axisY;
        // The cross product of the chassis's up axis and the axle gives the direction in which the
        // wheel rolls, at right angles to both.
        KoMathVPU::Vector4 d{up.y * axle.z - up.z * axle.y, up.z * axle.x - up.x * axle.z,
                             up.x * axle.y - up.y * axle.x, 0.0f};
        const float length = std::sqrt(dot(d, d));
        // A leaning wheel makes the product shorter than 1, so it is normalised. If the axle is
        // parallel to the up axis the length is 0, and the test avoids the division.
        if (length > 0.0f)
            d = KoMathVPU::Vector4{d.x / length, d.y / length, d.z / length, 0.0f};
        const float rim = dot(body.angularVelocity, axle) * Vehicle::GetShapeRadius(wheel).x;
        const float u = dot(v, d);
        const float l = dot(v, axle);
        // Slip is positive when the rim outruns the ground and negative when it lags: rim 12 with
        // u 10 gives 0.2, and a locked wheel at u 10 gives -1. The 0.005 term lends a rim speed of
        // 0 the sign of u, without which that locked wheel would come out as 0. Dividing by at
        // least 1 keeps the ratio from growing without bound near standstill.
        const float kappa = sgn(std::fabs(rim) - std::max(sgn(rim + 0.005f * sgn(u)) * u, 0.0f)) *
                            std::fabs(rim - u) / std::max(std::fabs(u), 1.0f);
        // Slip angle in degrees: l = 1 with u = 10 gives about -5.7. The tiny lower bound avoids a
        // division by zero, so a purely sideways slide comes out close to 90 degrees either way.
        const float alpha = std::atan(-l / std::max(std::fabs(u), 1.1920929e-07f)) * 57.29578f;
        wheel.geometry = KoMathVPU::Vector4{wheel.geometry.x, rim, u, l};
        wheel.slipState.z = kappa;
        wheel.slipState.w = alpha;
        // The speeds and slip values are stored just above, so the tyre evaluation finds those of
        // this step on the wheel.
        wheel.EvaluateTyreContact(dt, KoMathVPU::Vector4Splat(brake), KoMathVPU::Vector4Splat(control.fade),
                                  KoMathVPU::Vector4{}, IsControlEngaged(), false, false, i);
        if (brake != 0.0f)
        {
            wheel.inContact = 1;
            wheel.smokeEnabled = 1;
            // Taking the larger value means braking can only raise an effect: a level of 0.7 stays
            // at 0.7 under a brake of 0.4, and 0.2 rises to 0.4.
            wheel.effectLevels.z = std::max(wheel.effectLevels.z, brake);
            wheel.effectLevels.w = std::max(wheel.effectLevels.w, brake);
        }
    }
}

void TrafficPhysicsObject::GetControlVector(KoMathVPU::Vector4* out) const
{
    *out = KoMathVPU::Vector4Splat(control.GetTurnSideFactor());
}

const void* TrafficPhysicsObject::GetCameraOrAudioObject() const
{
    // Unlike the race car, traffic does not take the camera's view into account.
    return GetVehicleAudioObject(false);
}

TrafficPhysicsObject* TrafficPhysicsObject::Create(const VehiclePoolHandle& pool)
{
    TrafficPhysicsObject* object = BuildInVehiclePool<TrafficPhysicsObject>(pool);
    if (object == nullptr)
        return nullptr;
    // The same two calls in the same order as for a race car. Both start the object as no player's
    // vehicle and without a chassis.
    object->ResetAfterConstruction();
    object->InitDrivingState();
    return object;
}
