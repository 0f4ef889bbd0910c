#pragma once
#include <cmath>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/vector.h"
#include "physics/physics_job_set.h"
#include "physics/physics_world.h"
#include "physics/vehicle_pair_candidates.h"
#include "racecar/race_car_links.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "vehicle/frame_budget_regulator.h"
#include "vehicle/vehicle_damage_manager.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/vehicle_world_services.h"
#include "vehicle/world/collision_analyzer.h"
#include "vehicle/world/vehicle_contact_lists.h"
#include "vehicle/world/vehicle_contact_source.h"
#include "vehicle/world_object_commands.h"

// A race car's reset as its request entry carries it.
struct alignas(16) RaceCarResetRequest
{
    KoMathVPU::Matrix44 transform;
    KoMathVPU::Vector4 linearVelocity;
    KoMathVPU::Vector4 angularVelocity;
    uint8_t flags[2];
};
static_assert(sizeof(RaceCarResetRequest) == 112);

// One race car's entry of the request table.
struct RaceCarRequestEntry
{
    static constexpr uint32_t kFreezeNone = 0;
    static constexpr uint32_t kFreeze = 1;
    static constexpr uint32_t kUnfreeze = 2;

    uint8_t recreate = 0;
    uint32_t freezeMode = 0;
    RaceCarResetRequest request;

    // Recreate 0, freeze 0, identity pose, zero velocities, both flag bytes 1.
    void Reset();
};

// The vehicle world's inbox: its main command list first (posters reach it as a
// ModuleCommandBuffer), then the vehicle-state list and one request entry per race car.
struct VehicleWorldInbox : ModuleCommandBufferStorage<1024, 32768>
{
    static constexpr int32_t kRaceCars = 8;

    void Construct();
    // Both lists empty and the request table reset; the end of every running update.
    void Clear();
    // A remote car's received state for the extrapolation; false when the list is full.
    bool PostRemoteCarState(int32_t car, const struct RaceCarPhysicsState& state);

    ModuleCommandBufferStorage<16, 4096> vehicleStates;
    RaceCarRequestEntry raceCarRequests[kRaceCars];
};

// The record the physics world keeps in its first word.
struct alignas(16) VehicleWorldSideRecord
{
    KoMathVPU::Vector4 vectors[3];
    uint8_t flags[2];
    VehicleWorldModule* module;
    VehicleSimWorld* simWorld;

    void Clear();
};

// The vehicle world's fourteen voice pools, in member order.
enum class VehicleVoicePool : uint32_t
{
    Engines,
    Distortion,
    PlayerEngineSubmix,
    CompetitorEngineSubmix,
    PlayerDelayLine,
    EngineEq,
    PlayerVehiclePhysics,
    PlayerVehicleLoops,
    PlayerVehicleBumps,
    CompetitorVehiclePhysics,
    PlayerSkids,
    PlayerSkidLoops,
    CompetitorSkids,
    Passbys,
    Count
};

// One voice-set registration with the audio module.
struct VehicleVoiceSetRegistration
{
    const char* name;
    uint32_t voiceType;
    uint32_t playerFlag;
    VehicleVoicePool pool;
};

// The pools with their voices and voice pointers, and the bank and voice count of each.
struct VehicleVoicePools
{
    static constexpr uint32_t kPools = uint32_t(VehicleVoicePool::Count);
    static constexpr uint32_t kVoices = 74;

    static uint32_t GetBank(VehicleVoicePool pool);
    static uint32_t GetVoiceCount(VehicleVoicePool pool);
    // The registrations in the order they are posted.
    static const VehicleVoiceSetRegistration* GetRegistrations();

    // Every pool for its bank, every voice made for its pool's voice type and pointed at.
    void Construct();
    VehicleVoicePools() = default;
    VehicleVoicePools(const VehicleVoicePools&) = delete;
    VehicleVoicePools& operator=(const VehicleVoicePools&) = delete;
    ~VehicleVoicePools() { DestroyVoices(); }
    VoicePool& Pool(VehicleVoicePool pool) { return pools[uint32_t(pool)]; }
    SoundVoice** Voices(VehicleVoicePool pool) { return &voicePointers[m_first[uint32_t(pool)]]; }
    SoundVoice& Voice(VehicleVoicePool pool, uint32_t i) { return *Voices(pool)[i]; }
    // True when every voice of the pool, a submix pool, has its submix input: the mixer side has
    // given it its core voice and started it.
    bool AllHoldSoundObjects(VehicleVoicePool pool);
    void StartAll(VehicleVoicePool pool);

    VoicePool pools[kPools];
    SoundVoice* voicePointers[kVoices] = {};

private:
    // Room for the largest voice class a vehicle pool uses.
    static constexpr size_t kVoiceBytes =
        sizeof(EngineVoice) > sizeof(SubmixVoice)
            ? (sizeof(EngineVoice) > sizeof(SampleVoice) ? sizeof(EngineVoice) : sizeof(SampleVoice))
            : (sizeof(SubmixVoice) > sizeof(SampleVoice) ? sizeof(SubmixVoice) : sizeof(SampleVoice));
    struct alignas(16) VoiceStorage
    {
        unsigned char bytes[kVoiceBytes];
    };
    void DestroyVoices();

    VoiceStorage m_storage[kVoices];
private:
    uint32_t m_first[kPools] = {};
};

// The module that owns the per-race vehicle simulation. Its record begins with the physics
// world, so the module is handed wherever the physics world is expected. The runner builds it,
// prepares it every frame until it runs (state 11) and updates it once per sub-step; other
// modules reach it through its handle and its inbox. Main thread only.
// What a race car's ground probe found, as other modules read it.
class OnPlayerSetDamageBarMessage;

struct alignas(16) CarMotionInfo
{
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 normal;
    // Corrected by the vertical offset between the body origin and the vehicle matrix origin.
    float height;
    uint8_t valid;
    uint8_t pad[3];
    uint32_t value;
};

class VehicleWorldModule : public PhysicsWorld
{
public:
    static constexpr uint32_t kRunning = 11;
    static constexpr uint32_t kPassbyBundleNumber = 265156;
    static constexpr uint32_t kSoundBundleTable = 6;
    static constexpr uint32_t kPhysicsEntityType = 5;
    static constexpr uint8_t kPhysicsChannelMessages = 1;
    static constexpr int16_t kPhysicsChannelIncoming = 4;
    static constexpr uint32_t kPhysicsChannelBytes = 512;

    void Construct();
    bool Prepare();
    void Update();
    bool Shutdown();
    void Release();

    bool IsRunning() const { return state == kRunning; }
    VehicleWorldModule* GetModule() { return this; }
    PhysicsWorld& GetPhysicsWorld() { return *this; }
    // The vehicle of a race car, or null.
    VehiclePhysicsObject* GetCarVehicle(int32_t car) const { return simWorld.GetCarVehicle(car); }
    // The linear velocity of the vehicle's current (main) body; zero while that body is held
    // still, and when no entry has the id or its entry holds no object.
    void GetVehicleVelocity(KoMathVPU::Vector4* out, uint16_t vehicleId) const;
    // The same for a race car's vehicle: zero, not its last velocity, while its body is hidden.
    void GetCarVehicleVelocity(KoMathVPU::Vector4& out, int32_t car) const;
    // The vector the active body keeps after its velocity, its angular velocity (the chase view
    // takes the yaw rate from it): zero while that body is hidden, and for a car without a
    // vehicle or body.
    void GetCarBodyVector(KoMathVPU::Vector4& out, int32_t car) const;
    // The car's bit of the collision analyser's world set: it touched the static world in this
    // update. False for an index outside the set.
    bool IsVehicleInSet(int32_t index) const
    {
        return index >= 0 && index < 64 && ((collisionAnalyzer.carWorldMask >> uint32_t(index)) & 1u) != 0;
    }
    // A race car crashes into the static world when it touched it in this update with a contact
    // impulse whose x is above this; the controller's crash rumble uses the same rule.
    static constexpr float kCrashImpulse = RumbleVehicleView::kCrashImpulse;
    // The car's contact impulse with the static world in this update, per unit of its mass: x
    // the speed its world contact took out of the car along the contact normal (the contact's
    // closing speed). Zero when it touched no world.
    KoMathVPU::Vector4 GetCarContactImpulse(int32_t car) const;
    // The car touched the static world in this update hard enough to crash.
    bool IsCrashImpact(int32_t car) const { return std::fabs(GetCarContactImpulse(car).x) > kCrashImpulse; }
    // The car's crash bit: set for the update in which it crashed; false outside 0..7.
    bool IsCrashBitSet(int32_t car) const
    {
        return car >= 0 && car < 8 && ((crashBits >> uint32_t(car)) & 1u) != 0;
    }
    // The vehicle's world matrix; the identity when no entry has the id or holds no object.
    void GetVehicleMatrix(KoMathVPU::Matrix44* out, uint16_t vehicleId) const;
    // Update step 8: the main command list in posting order under the scene's posting bit and the
    // inbox's drain bit (the traffic commands wait for the traffic step), then the race-car
    // requests. A malformed command is dropped and counted.
    void HandleInputs();
    // Update step 9: every race-car state of the vehicle-state list to the extrapolator.
    void HandleNetworkMessages();
    // Update step 19: each race car's chassis ray against its triangle cache, then the race cars'
    // contact counters cleared and counted again from the last solve.
    void ProbeGround();
    // The contact counters of every race car from the last solve: its chassis' vehicle contact
    // set (count and flagged count) and every pair set it is a side of.
    void CountVehicleContacts();
    // Update step 14, part d: the physics step's candidate vehicle pairs, named by entry id. Until
    // the scene hands over the pairs whose coarse bounds meet, every two entries holding an
    // object are candidates and the broad phase's spheres decide.
    void ListVehiclePairs();
    // Update step 17, after the contact lists: a traffic proxy (a parked body) that touches a
    // vehicle becomes a simulated body and keeps that vehicle's entity id as its partner, unless
    // the vehicle is a remote player's race car or a traffic body another machine simulates; a
    // proxy that touches nothing is marked to be placed again by its next create.
    void WakeTrafficProxies();
    // A state 9 that could not take its memory; reported once.
    bool HasMemoryFailure() const { return m_memoryFailureReported != 0; }

    // Read-only queries between update steps; absent vehicles give neutral values.
    // The other race car touching the car (its 112-byte record first, then its 128-byte one), -1.
    int32_t FindCarInContact(int32_t car, const VehicleContactRecord** contact = nullptr,
                             const RaceCarContactRecord** extended = nullptr) const;
    bool IsCarInContactWithCar(int32_t car) const { return FindCarInContact(car) != -1; }
    // Zeroed first; left zero for a car without a vehicle.
    void GetCarMotionInfo(CarMotionInfo* out, int32_t car) const;
    bool HasCarEngineVoicePool(int32_t car) const;
    // Zero for an absent key or an inactive body.
    KoMathVPU::Vector4 GetTrafficLocalVelocity(int32_t key) const;
    KoMathVPU::Vector4 GetTrafficAngularVelocity(int32_t key) const;
    KoMathVPU::Vector4 GetTrafficWheelSpin(int32_t key) const;
    static KoMathVPU::Vector4 GetObjectLocalVelocity(const PhysicsObject* object);
    static KoMathVPU::Vector4 GetObjectAngularVelocity(const PhysicsObject* object);
    // The mean of the four wheel bodies' angular speeds about their right axes.
    static KoMathVPU::Vector4 GetAverageWheelSpin(const VehiclePhysicsObject* vehicle);
    // 0 while the car's vehicle is at rest (every lane of its speed vector and its speed within
    // 0.5) or absent; else 1 forward and -1 backward, -1 also when it has no direction.
    int32_t GetCarTravelDirection(int32_t car) const;
    // The eight emitter records the vehicle sounds write and the audio reads; null past 7.
    VehicleEmitter* GetVehicleEmitter(int32_t index);
    VehicleEmitter* GetVehicleEmitters() { return simWorld.vehicleEmitters; }
    bool IsLocalPlayerCarSimulated() const { return GetLocalPlayerVehicle() != nullptr; }
    VehiclePhysicsObject* GetLocalPlayerVehicle() const;
    // Copies the message into the network module's outgoing list (its request list); dropped
    // when the list is full.
    static void SendDamageMessage(const OnPlayerSetDamageBarMessage& message);

    // --- State, after the physics world, in the module's order ---
    VehicleSimWorld simWorld;
    VehicleWorldSideRecord sideRecord;
    CollisionAnalyzer collisionAnalyzer;
    VehicleContactLists contactLists;
    // What the two read of the physics step, gathered after the solve.
    VehicleContactSource contactSource;
    VehicleDamageManager damageManager;
    uint8_t carBytes[8] = {};
    // One bit per race car, set for the update in which it crashed (IsCrashImpact).
    uint8_t crashBits = 0;
    // Per race car: a time penalty waiting for the event's scripts to take, and its kind (0, 1 or
    // 4). Nothing in the vehicle world gives penalties yet, so both stay 0.
    uint8_t pendingTimePenalty[8] = {};
    uint8_t timePenaltyKind[8] = {};
    // The aggressive-hit target word the race rules read; kNoAggressiveHit and kAggressiveHitEnded
    // mean none. Nothing in the vehicle world records aggressive hits yet.
    static constexpr uint32_t kNoAggressiveHit = 0xFFFFFFFFu;
    static constexpr uint32_t kAggressiveHitEnded = 0xFFFFFFFEu;
    uint32_t aggressiveHitTarget = kNoAggressiveHit;
    BundleResourceRequest soundRequest;
    DovResource::THandle passbySounds;
    DovResource::THandle competitorSounds;
    uint8_t* scratchBuffer = nullptr;
    PhysicsJobSet jobs;
    LinearArena* arena = nullptr;
    VehicleVoicePools voicePools;
    PlayerEngineSound playerEngineSound;
    CompetitorEngineChannel competitorChannels[2];
    uint32_t state = 0;
    NetworkExtrapolator extrapolator;
    FrameBudgetRegulator regulator;

    // Commands refused by the checks of HandleInputs and HandleNetworkMessages.
    uint32_t droppedCommands = 0;
    // The candidate list ListVehiclePairs builds, four 16-bit words per entry.
    static constexpr int32_t kVehiclePairEntries = ko::physics::AllPairsOf(kPhysicsVehicleSlots);
    uint16_t vehiclePairEntries[4 * kVehiclePairEntries] = {};

    // The step of the update the paused check stopped at, or 22 when it ran through; tests read it.
    uint32_t lastUpdateStep = 0;

    // --- Vehicle sounds ---
    // One competitor of the race-car sound update: its offset from the listener, its distance and
    // its vehicle; the nearest is marked.
    struct CompetitorSoundEntry
    {
        KoMathVPU::Vector4 offset;
        float distance;
        VehiclePhysicsObject* vehicle;
        uint8_t nearest;
    };
    // A vehicle's pass-by figures from its data: the speed toward the listener (mph) and the
    // distance that make a pass-by, the sample count of its bank and its volume.
    struct PassbyParameters
    {
        float minimumSpeedMph = 0.0f;
        float maximumDistance = 0.0f;
        uint32_t firstSample = 0;
        uint32_t sampleCount = 0;
        float volume = 0.0f;
    };
    // A playing pass-by: the vehicle's key, then its voice handle.
    struct PassbyRecord
    {
        uint32_t key = 0;
        uint32_t handles[4] = {};
    };
    static constexpr uint32_t kMaxPassbys = 3;
    static constexpr float kChannelNearDistance = 65.0f;
    static constexpr float kPassbyVolumeFactor = 1.5f;
    static constexpr float kTrafficPassbyMinimumFactor = 0.3f;

    // Prepare state 2: the fixed voices of the player's engine and the two competitor channels.
    void ReserveEngineVoices();
    // The player's three delay-line voices, reserved before they start.
    void ReserveDelayLineVoices();
    // Prepare state 3: distortion and equaliser voices into their submix; the delay lines silent
    // with the configuration's delay settings.
    void ConfigureEngineVoices(const AudioModule* audio);
    // One pool's voice update in the prepare steps, unpaused.
    void UpdatePool(VehicleVoicePool pool, const AudioModule* audio);
    // What the vehicles' sound models reach outside the vehicle, as it stands this frame; set
    // before the vehicles step.
    void RefreshSoundLinks();
    // Update step 19.
    void UpdateRaceCarSounds(float dt, const KoMathVPU::Vector4& listener);
    // Nearest first, then those within 65 units, then by distance: true when a goes before b.
    static bool CompareCompetitorEntries(const CompetitorSoundEntry& a, const CompetitorSoundEntry& b);
    void AssignEngineChannels(CompetitorSoundEntry* entries, uint32_t count, float dt);
    // The pass-by of one vehicle; true when one started. minimumFactor floors the volume value.
    bool CheckPassby(uint32_t key, const PassbyParameters& parameters, float speedTowardListenerMph,
                     float distance, float minimumFactor);
    int32_t FindPassby(uint32_t key) const;
    // The playing pass-bys: ended voices drop their record.
    void UpdatePassbys();

    CompetitorSoundEntry competitorEntries[8] = {};
    uint32_t competitorEntryCount = 0;
    PassbyRecord passbys[kMaxPassbys] = {};
    uint32_t passbyCount = 0;
    // The pass-by figures of a vehicle's sound definition: false when it has none (no samples).
    static bool ReadPassbyParameters(const VehiclePhysicsObject& vehicle, PassbyParameters& out);

private:
    bool TakeMemory();
    void HandleRaceCarRequests(VehicleWorldInbox& inbox);
    void CreateObject(const VehicleWorldCommands::CreateObjectCommand& command);
    void RegisterNetworkTypes();
    void UpdateVoicePools(const void* audio, const void* listeners, bool paused);

    uint8_t m_memoryFailureReported = 0;
};

// The step of every sub-step; it finds the module through its published handle.
void VehicleWorldUpdate();
