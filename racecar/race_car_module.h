#pragma once
#include <cstdint>

#include "app/input/force_feedback_player.h"
#include "app/input/force_feedback_record.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "racecar/audio_environment.h"
#include "racecar/car_controllers.h"
#include "racecar/car_controls.h"
#include "racecar/engine_voice_settings.h"
#include "racecar/entity.h"
#include "racecar/ir_reverb_controller.h"
#include "racecar/local_wind_gusts.h"
#include "racecar/race_car_collision_sound.h"
#include "racecar/race_car_commands.h"
#include "racecar/race_car_impact.h"
#include "racecar/race_car_links.h"
#include "racecar/race_car_messages.h"
#include "racecar/race_car_render_state.h"
#include "racecar/siren_sound.h"
#include "racecar/siren_sound_choice.h"
#include "racecar/vehicle_texture_table.h"
#include "racecar/wind_sound_holder.h"
#include "resource/loader/request_lists.h"
#include "resource/vehicle_list.h"

// What the vehicle world takes from a race car's data to build its vehicle: the set-up words and
// the physics definition of its model.
struct RaceCarVehicleData
{
    uint32_t dataWords[2] = {};
    const void* physicsDefinition = nullptr;
    uint32_t definitionIndex = 0;
};

// A vehicle's collision record as the race cars read it: the centre offset of its volume and the
// half extents of the box the car's scene volume is built from.
struct VehicleCollisionData
{
    KoMathVPU::Vector4 centreOffset;
    KoMathVPU::Vector4 halfExtents;
};
static_assert(sizeof(VehicleCollisionData) == 32);

// A car's transform as the vehicle world writes and resets it for the car's sounds and scripts:
// three orientation rows, a position, two further vectors and a mode word.
struct CarTransformRecord
{
    static constexpr uint32_t kStartMode = 6;
    KoMathVPU::Vector4 rows[3] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 vectors[2] = {};
    uint32_t mode = kStartMode;
};

class RenderInterfaceState;

// One of the eight race cars: an entity of type 6 with what the rest of the program asks of a
// race car, and the controllers of its lamps, damage and moving parts.
class RaceCarModule;

// The siren block the siren sound reads is part of the record itself.
class RaceCarRecord : public Entity, public CarControllerSet, public SirenBlock
{
public:
    static constexpr uint32_t kEntityType = 6;
    static constexpr uint32_t kRollingStart = 2;
    static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

    // The entity's defaults under type 6, with the record's own starting values.
    void Construct(uint32_t entityId);
    // Zone flag, owner value, headlights from the control source, distance and protection;
    // reads game logic and the vehicle world through the owner's links.
    void PostUpdate() override;
    // Siren pattern and horn from the driver's siren control, the blip of a car that cannot
    // drive, the impact-sound clock and the engine load.
    void UpdateSirenAndHorn(float dt);
    // The car's vehicle reports a wreck or either status byte.
    bool IsNotDrivable() const;
    // The car's vehicle was created: its vehicle-world slot, scene ids and sound data, with the
    // record's per-life state back to its start (lights on, undamaged, drivable).
    void OnEnterVehicleWorld(int32_t slot, uint16_t firstSceneId, uint16_t secondSceneId,
                             const DovResource::THandle& sound, uint8_t localCar,
                             VoicePool* sirenPool = nullptr);
    // Paint colours from the vehicle graphics record's colour list (the primary list when it has
    // entries, else the secondary one). One colour without a graphics record or list.
    uint32_t GetColourCount() const;
    // The graphics record's value at byte 136; 0 without one.
    float GetColourSpecValue() const;
    // Primary entry n, else secondary entry n, else the first secondary entry (a negative n is
    // past both); the null handle when that fallback has none.
    DovResource::THandle GetColourAt(int32_t n) const;
    bool HasColour(uint32_t id) const;
    // The current colour's record (which 0) or its alternates (1, 2), with the first entry's as
    // the fallback.
    DovResource::THandle GetCurrentColour(uint32_t which) const;
    // The colour after the current one, wrapping; an id the list lacks changes nothing.
    void NextColour();
    // The current colour record's word at byte 72 and its id, for an active car with a model.
    uint32_t GetCurrentColourWord() const;
    uint32_t GetCurrentColourId() const;
    // The id of the list's first colour; the current id without one.
    uint32_t FirstColourId() const;
    // Model bounds from the graphics record; paint vectors and material from the current colour
    // and its first alternate, when the graphics record has them.
    void UpdatePaintFromGraphicsRecord();

    // The world matrix with its position moved by the collision data's centre offset.
    void GetCollisionMatrix(KoMathVPU::Matrix44& out) const;

    // The siren and horn back to rest and the vehicle-world slot given up.
    bool Reset() override;
    // The car's part pose, which the controllers write and rendering reads.
    void* GetPose() override { return &pose; }
    void* GetRenderPose() override { return &pose; }
    // The vehicle data marks the car as siren-equipped.
    bool HasSiren() const;
    // One hit: dents and bulges from a hard impact, wear from a lasting contact, and for the
    // local car the crumple, dent and tear sounds.
    void ApplyImpact(const CarImpact& hit, CarImpactSoundParameters* params,
                     const MetalCarImpactSounds* metal, bool wearOnContact, bool tearSound, bool playSounds,
                     const CarImpactEnvironment& environment);
    // The sound on the car's pool at the position and level; the handle goes into the slot when
    // the slot is one of the 15 (a negative slot stores nothing). The sound clock restarts.
    uint32_t PlayCarVoice(uint32_t soundWord0, uint32_t soundWord1, uint32_t listenerWord0,
                          uint32_t listenerWord1, int32_t slot, const KoMathVPU::Vector4& position,
                          float level);
    // The list's next entry on the slot with the category's listener words; 0 for an empty list.
    uint32_t PlayNextCarSound(uint32_t list, uint32_t category, int32_t slot,
                              const KoMathVPU::Vector4& position, float level, const CarSoundContext& sound);
    // One hit's sound by the side it came from and its kind (1 light, 2 medium, 3 heavy).
    void PlayImpactSound(const KoMathVPU::Vector4& position, float level, const CarSoundContext& sound,
                         int32_t side, uint32_t kind, uint8_t flag);
    void PlayDebrisLayers(const KoMathVPU::Vector4& position, float level, uint8_t layers,
                          const CarSoundContext& sound);
    // A vehicle-table contact's sound; the contact's class.
    uint32_t PlayContactImpact(const KoMathVPU::Vector4& position, const CarContactPartner& partner,
                               float strength, float speed, const CarSoundContext& sound,
                               uint8_t notDrivable);
    // Kinds 1 to 3 set the siren's wobble from the audio side's value for the kind.
    void SetImpactAudio(uint32_t kind, const AudioModule* audio);
    // Which side of the collision box a model-space point lies off.
    uint32_t GetHitSide(const KoMathVPU::Vector4& point) const;
    // The hit and bump sounds of one sub-step from what the vehicle world reports; drift is the
    // audio side's drift over the sub-step.
    CarSoundHits UpdateHitSounds(const CarSoundInputs& inputs, const CarSoundContext& sound,
                                 const KoMathVPU::Vector4& drift, float dt, bool shortStep);
    // The next entry of a surface's list, on the slot; 0 for an empty list.
    uint32_t PlaySurfaceSound(const CarSoundList& list, uint32_t& counter, uint32_t category, int32_t slot,
                              const KoMathVPU::Vector4& position, float level, const CarSoundContext& sound);
    // The layers a wreck's hit against the world adds.
    void PlaySurfaceHitLayers(const CarSoundInputs& inputs, float level, bool landingSource,
                              const CarSoundContext& sound);
    // The surface loop and the scrape of one sub-step.
    void UpdateContactLoops(const CarSoundInputs& inputs, const CarSoundContext& sound);
    // The landing, after the hits; a world hit this update holds the landing open.
    void UpdateLanding(const CarSoundInputs& inputs, const CarSoundContext& sound, float dt);
    // Every hit of the sub-step dents the car; the side and strength class of the hits.
    CarSoundHits ApplyHits(const CarSoundInputs& inputs, const CarSoundContext& sound);
    // The sound has no voice in any of the 15 slots.
    bool HasNoSlotSound() const;
    static constexpr uint32_t kSirenByte = 157;

    // Set by the module: where PostUpdate reaches the rest of the game.
    RaceCarModule* module = nullptr;

    static constexpr uint32_t kDamageZones = 64;
    enum EngineState : uint32_t
    {
        kEngineOff = 0,
        kEngineIgnition = 1,
        kEngineRunning = 2,
    };
    enum VehicleLoadState : uint32_t
    {
        kNoVehicle = 0,
        kVehicleLoading = 1,
        kVehicleLoaded = 2,
    };

    KoMathVPU::Vector4 damageLevel = {};
    float damageScalars[2] = {};
    KoMathVPU::Vector4 deformation[kDamageZones] = {};
    KoMathVPU::Vector4 damageZones[kDamageZones] = {};
    uint32_t owner = kNoOwner;
    int32_t vehicleWorldSlot = -1;
    int32_t driverCharacter = -1;
    uint32_t engineState = kEngineOff;
    uint32_t vehicleLoadState = kNoVehicle;
    uint8_t controlFlag = 0;
    // Game logic reads these two: a wreck is near, and the car is in a zone that wants its lamps.
    uint8_t wreckWarning = 0;
    uint8_t headlightZone = 0;
    uint32_t headlights = 1;
    uint8_t siren = 0;
    uint8_t vulnerableToWrecking = 0;
    uint8_t damageAllowed = 1;
    uint8_t invulnerable = 0;
    uint8_t invulnerableSent = 0;
    float invulnerableTimer = 0.0f;
    uint32_t driveState = 0;
    float toughness = 1.0f;
    float spoiler = 0.0f;
    float airBrake = 0.0f;
    float vents = 0.0f;
    uint8_t hardStopAllowed = 1;
    uint16_t modelNumber = 0;
    uint32_t startMode = 0;
    CarControls controls;
    RaceCarVehicleData vehicleData;
    SirenSound sirenSound;
    // The siren sound record chosen for the car, which sirenRecord reads.
    SirenSoundChoice sirenChoice;
    // The pool the siren plays on; set once the siren sound has started.
    VoicePool* sirenVoiceWord = nullptr;
    KoMathVPU::Vector4 ownerValue = {};
    KoMathVPU::Vector4 groundPlane = {};
    uint32_t groundSurface = 0;
    float heightAboveGround = 0.0f;
    uint8_t insideSpecialZone = 0;
    uint8_t worldZoneFlag = 0;
    int32_t worldZoneHint = -1;
    uint16_t sceneId = 0;
    uint16_t sceneId2 = 0;
    DovResource::THandle soundData;
    uint8_t isLocalCar = 0;
    // Set by the show operation, cleared by hide; graphics draws a car only while it is active
    // and shown.
    uint8_t shown = 0;
    void Show() { shown = 1; }
    void Hide() { shown = 0; }
    bool IsShown() const { return shown != 0; }
    // Where the driver sits, in the car's own axes; zero at construction.
    KoMathVPU::Vector4 driverOffset = {};
    const KoMathVPU::Vector4& GetDriverOffset() const { return driverOffset; }
    float distanceDriven = 0.0f;
    // The car's sound state and its voice slots.
    KoMathVPU::Vector4 soundState = {};
    static constexpr uint32_t kVoiceSlots = 15;
    uint32_t voiceSlots[kVoiceSlots] = {};
    // The pool the car's own sounds play on.
    VoicePool* voicePool = nullptr;
    // Seconds since the car last started a sound.
    float sinceLastSound = 0.0f;
    // The class of the last vehicle contact this sub-step heard, for the road sound's cue.
    uint32_t roadSoundContact = 0;
    uint8_t hitSeen = 0;
    // The pair key of the vehicle the car scrapes along, 0 for none, and the scrape's timers.
    uint32_t scrapePartner = 0;
    KoMathVPU::Vector4 scrapeTimers = {};
    // Where each slot's voice was last put.
    KoMathVPU::Vector4 slotPositions[kVoiceSlots] = {};
    // The looped contact sounds: the surface kind under the car (255 none) and the scrape, each
    // with its contact timer, four timers, age and its current and fading voice.
    static constexpr uint8_t kNoSurface = 255;
    uint8_t surfaceKind = kNoSurface;
    float surfaceContactTimer = 0.0f;
    float scrapeContactTimer = 0.0f;
    KoMathVPU::Vector4 surfaceLoopTimers = {};
    KoMathVPU::Vector4 surfaceLoopAge = {};
    KoMathVPU::Vector4 scrapeAge = {};
    uint32_t surfaceLoopVoices[2] = {};
    uint32_t scrapeVoices[2] = {};
    // Landings: the time in the air, what the last update saw and the landing under way.
    float airborneTimer = 0.0f;
    KoMathVPU::Vector4 lastBodyVelocity = {};
    uint8_t lastWheelGround = 0;
    uint8_t landing = 0;
    // The travel direction the driver's input last saw (-1 none yet).
    int32_t driverTravelDirection = -1;
};

// The race-car module: the eight cars, their 32 wheels and the block of 40 entity ids they hold,
// the three voice pools, the shared data and the three frame steps.
class RaceCarModule
{
public:
    static constexpr int32_t kCars = 8;
    static constexpr uint32_t kWheelsPerCar = 4;
    static constexpr uint32_t kWheels = kCars * kWheelsPerCar;
    static constexpr uint32_t kEntityIds = kWheels + kCars;
    // The ring's generator starts here on every run, so its values never change.
    static constexpr uint64_t kRandomSeed = (uint64_t(828455289u) << 32) | 4217601728u;
    static constexpr uint32_t kRunning = 6;
    static constexpr uint32_t kDataLoaded = 15;
    // The world-zone kind whose inside the cars and the listener report.
    static constexpr uint32_t kSpecialZoneKind = 224823;
    static constexpr uint32_t kGroundProbeTag = 0x10000;
    static constexpr float kGroundProbeDepth = 350.0f;
    static constexpr float kGroundProbeLift = 0.5f;
    static constexpr float kMphToMetresPerSecond = 0.44704f;
    // What the module's speeds are given in: metres per second times this is miles per hour.
    static constexpr float kSpeedUnitFactor = 1.0f / kMphToMetresPerSecond;
    // The streaming priority of the local player's car; every other car asks with 1.
    static constexpr int32_t kLocalAssetPriority = 2;

    // Sound banks and voice counts of the three pools.
    static constexpr uint32_t kBankA = 20;
    static constexpr uint32_t kBankB = 21;
    static constexpr uint32_t kBankC = 22;
    static constexpr uint32_t kVoicesA = 4;
    static constexpr uint32_t kVoicesB = 8;
    static constexpr uint32_t kVoicesC = 8;

    RaceCarModule() = default;
    RaceCarModule(const RaceCarModule&) = delete;
    RaceCarModule& operator=(const RaceCarModule&) = delete;

    bool IsRunning() const { return lifecycleState == kRunning; }

    // Takes the 40 ids (wheels first, then the cars), builds and registers the wheels and the
    // records, seeds the random ring and sets up the pools, players and rumble state. Without
    // ids left in the table the cars keep ids past it, which every lookup answers with nothing.
    void Construct();
    // One step per call, falling through while nothing waits; true once running (state 6).
    bool Prepare();
    // The shared data, one request at a time; true once everything is in (state 15).
    bool LoadData();
    void PreSceneUpdate();
    void PostSceneUpdate();
    // The reverb, then the listener's zone and reflections, once per update.
    void UpdateListenerEnvironment();
    void PostVehicleUpdate();
    // States 0 and 1 restart the force-feedback players and move on to 2, which is done; any
    // other state is not.
    bool Shutdown();
    // Releases the records and the wheels and clears the force-feedback players.
    void Release();

    static bool IsCarIndex(int32_t car) { return car >= 0 && car < kCars; }
    // The car's streamed assets; an idle slot without a streamer.
    VehicleAssets GetVehicleAssets(int32_t car) const;
    // The siren sound record the car's engine bank names, or the wave list's entry for the car
    // when another active siren car already sounds it.
    DovResource::THandle ChooseSirenSound(int32_t car, const DovResource::THandle& engineBank) const;
    // A pitch factor in [1, 1.3) from the module's random ring.
    float NextPitchVariation();
    // One ready car's sounds for this sub-step from what the vehicle world reports of it.
    void UpdateCarSounds(int32_t car, const CarTransformRecord& transform, CarSoundParameters& params,
                         const DovResource::THandle& metalCarData, float dt);
    // The driver character's animation input from the sub-step's motion and hits, at the
    // character's index in the character inbox, under its busy bit.
    void WriteDriverInput(int32_t car, const CarSoundInputs& inputs, const CarSoundHits& hits);
    // The first camera's listener for the local player's car, else the audio side's default.
    void GetCarSoundListener(int32_t car, CarSoundListener& out) const;
    // The local car's two wind holders and its gusts, each sub-step after the listener's
    // environment.
    void UpdateLocalWind();
    void UpdateWindSounds(float speed, const DovResource::THandle& vehicleAudio);
    // The holders take their reserved voices: the first two of pool A, then four of pool B.
    void BindWindVoices();
    WindSoundHolder windHolders[2];
    LocalWindGusts windGusts;
    // The parameter block of this sub-step, built from the audio side's vehicle-audio values.
    CarSoundParameters carSoundParams;
    // The lists of the metal-car data as this update read them through its handle.
    MetalCarSoundLists metalCarLists;

    // Queries by car index 0..7; any other index gets the empty answer.
    int32_t EntityIdToCarIndex(uint32_t entityId) const { return int32_t(entityId - baseEntityId); }
    uint32_t CarIndexToEntityId(int32_t car) const
    {
        return IsCarIndex(car) ? baseEntityId + uint32_t(car) : 0xFFFFFFFFu;
    }
    bool IsActiveCarEntityId(uint32_t entityId) const
    {
        const uint32_t car = entityId - baseEntityId;
        return car < uint32_t(kCars) && cars[car].IsActive();
    }
    // The entity-table entry of the car's id.
    Entity* GetCarEntity(int32_t car) const;
    RaceCarRecord* GetCarRecord(int32_t car) { return IsCarIndex(car) ? &cars[car] : nullptr; }
    const RaceCarRecord* GetCarRecord(int32_t car) const { return IsCarIndex(car) ? &cars[car] : nullptr; }
    bool IsCarActive(int32_t car) const { return IsCarIndex(car) && cars[car].IsActive(); }
    bool HasCarModel(int32_t car) const { return IsCarIndex(car) && cars[car].HasModel(); }
    // The car entity's shown flag; false for a bad index.
    bool IsCarShown(int32_t car) const { return IsCarIndex(car) && cars[car].IsShown(); }
    bool IsCarSceneSynced(int32_t car) const { return IsCarIndex(car) && cars[car].IsSceneSynced(); }
    // Exactly three state bits set, whichever they are, with a model and active.
    bool IsCarFullyReady(int32_t car) const;
    // Fully ready and the vehicle world maps the car's slot to a vehicle.
    bool IsCarInVehicleWorld(int32_t car) const;
    // False (out left alone) for a bad index.
    bool GetCarPosition(KoMathVPU::Vector4& out, int32_t car) const;
    bool GetCarForwardAxis(KoMathVPU::Vector4& out, int32_t car) const;
    CarControls* GetCarControls(int32_t car) { return IsCarIndex(car) ? &cars[car].controls : nullptr; }
    RaceCarRenderState* GetCarRenderState(int32_t car)
    {
        return IsCarIndex(car) ? &renderStates[car] : nullptr;
    }
    CarTransformRecord* GetCarTransformRecord(int32_t car)
    {
        return IsCarIndex(car) ? &transformRecords[car] : nullptr;
    }
    WheelEntity* GetWheel(int32_t car, uint32_t wheel)
    {
        return IsCarIndex(car) && wheel < kWheelsPerCar ? &wheels[uint32_t(car) * kWheelsPerCar + wheel]
                                                        : nullptr;
    }
    const VehicleListSet& GetVehicleList() const { return vehicleList; }
    // The vehicle-list entry the car's vehicle was found at; null without one.
    const VehicleListEntry* GetCarVehicleListEntry(int32_t car) const
    {
        const RaceCarRecord* r = GetCarRecord(car);
        return r != nullptr && r->GetFirstKey() != Entity::kNoKey
                   ? vehicleList.VehicleAt(int32_t(r->GetFirstKey()))
                   : nullptr;
    }
    // The vehicle-texture table entry the car's vehicle was found at; null without one.
    const VehicleTextureEntry* GetCarTextureEntry(int32_t car) const
    {
        const RaceCarRecord* r = GetCarRecord(car);
        return r != nullptr && r->GetSecondKey() != Entity::kNoKey
                   ? VehicleTextureTable::EntryAt(vehicleTextures, int32_t(r->GetSecondKey()))
                   : nullptr;
    }
    // The listener's reverb and its environment (zone, reflections), updated once per update.
    const IrReverbController& GetIrReverbController() const { return irReverb; }
    const AudioEnvironment& GetAudioEnvironment() const { return audioEnvironment; }
    VoicePool* GetVoicePoolA() { return &poolA; }
    VoicePool* GetVoicePoolB() { return &poolB; }
    VoicePool* GetVoicePoolC() { return &poolC; }
    // The two engine voice setting records the player's delay-line voices follow.
    const EngineVoiceSettings* GetEngineVoiceSettingsA() const { return &engineVoiceSettings[0]; }
    const EngineVoiceSettings* GetEngineVoiceSettingsB() const { return &engineVoiceSettings[1]; }
    ForceFeedbackPlayer* GetForceFeedbackPlayer(uint32_t n)
    {
        return n < kForceFeedbackPlayers ? &forceFeedback[n] : nullptr;
    }
    // The four car values the controller output carries beside the effect channels (a wheel
    // reads them as its spring: strength, centre, width and direction), copied as they are.
    void CopyCarFeedback(ForceFeedbackRecord& record) const
    {
        record.carFeedback0 = carFeedback[0];
        record.carFeedback1 = carFeedback[1];
        record.carFeedback2 = carFeedback[2];
        record.carFeedback3 = carFeedback[3];
    }
    // They stay neutral (a centred spring of full strength): the cars compute no wheel spring.
    float carFeedback[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const int32_t* GetWatchedCarBySlot() const { return watchedCarBySlot; }
    // The vehicle controller types; the traffic vehicles create their controllers through it too.
    ControllerTypeRegistry& GetControllerTypeRegistry() { return controllerRegistry; }

    // The local car's set-up to every player when it differs from what was last sent.
    void SendLocalCarStateIfChanged();
    // The local car's motion and controls to this sub-step's recipient; the wheel, wreck and
    // flag block only when that player watches a car in the nearest band and the car is awake.
    void SendLocalCarUpdate();
    // A remote player's car just activated asks its owner for the car's set-up.
    void RequestInitialState(int32_t car);
    // Clears the transform records' valid words, then acts on this frame's race-car messages.
    void ReceiveNetworkMessages();
    void ReceiveNetworkMessages(RecordList& incoming);
    // The race car of the player in a slot, -1 for none.
    int32_t GetCarOfPlayerSlot(uint32_t slot) const;
    // The car is the local player's and an online game runs.
    bool IsLocalCarOnline(int32_t car) const;
    // A copy of the message to the players of the mask; false when the pool had no room.
    template <class Message> bool SendNetworkMessage(Message message, uint8_t recipientMask);

    // Runs every command of the inbox in posting order and empties it. Records too short for
    // their command and cars outside 0..7 are skipped.
    void ProcessCommands(ModuleCommandBuffer& inbox);
    // The first inactive car is rebuilt for the owner and answers the poster's completion
    // record; with none free, the answer is car -1 and no record changes. The car taken, or -1.
    int32_t CreateCar(const RaceCarCommands::SpawnVehicleCommand& command);
    // Defers while the car's vehicle is still loading and a stream is asked for (the last
    // change wins); otherwise the car takes the vehicle id.
    void SetVehicle(int32_t car, uint32_t vehicleId, uint8_t stream);
    // Level in [0, 1] (NaN counts as 0); spread marks every step-th of the 64 damage zones.
    void SetCarDamage(int32_t car, float level, uint8_t spread);
    // Damage arrays, level, scalars, burst tyres and drive state cleared; the vehicle is repaired.
    void ResetCarDamage(int32_t car);
    // The car leaves the scene: its objects and entity go, scene sync stops.
    void RemoveFromScene(int32_t car, ModuleCommandBuffer* sceneInbox);
    // Model gone, wheels hidden, vehicle-load state 0; the driver character is removed.
    void RemoveCarModel(int32_t car);
    // Out of the scene, model gone, inactive.
    void RemoveCar(int32_t car);
    // The car has a vehicle in the vehicle world.
    bool CarHasVehicle(int32_t car) const;
    // Velocities from two pose samples one step apart; the vehicle world gets both poses.
    void SetCarPoseFromSamples(const RaceCarCommands::SetCarPoseFromSamplesCommand& command);
    // Stores the pose and velocity in the entity and, when the car has a vehicle, fills its
    // placement slot.
    void PlaceCar(int32_t car, const KoMathVPU::Matrix44& placement, const KoMathVPU::Vector4& velocity,
                  uint8_t flag);
    void ResetRumble();

    // Command 11: a scripted hit from the negated impact vector, at full force, wearing on
    // contact and without sounds.
    void PlayCarImpact(const RaceCarCommands::PlayCarImpactCommand& command);
    // What a hit on the car dents: its model's zones, its damage tuning, the cutscene hold, the
    // clock and where the car is. The pool and listener are the caller's.
    void BuildImpactEnvironment(const RaceCarRecord& r, CarImpactEnvironment& environment) const;
    // Command 22: every voice slot of the car fades out and is cleared.
    void StopCarSounds(int32_t car);
    // Command 33: a random sound of the impact table's hard or soft list, by the impulse.
    void PlayCarImpactSound(const RaceCarCommands::PlayCarImpactSoundCommand& command);
    // Commands 34 and 35: the one positional voice, which follows the local player's car.
    void StartPositionalSound(const RaceCarCommands::StartPositionalSoundCommand& command);
    void StopPositionalSound();
    // The positional voice takes the local car's transform; a voice that ended is let go.
    void UpdatePositionalSound();
    // Command 36: the next sound of the metal-car data's list.
    void PlayNextMetalSound();
    // The damage tuning's 32-bit reference in the vehicle's graphics record.
    static constexpr uint32_t kDamageTuningOffset = 64;
    // The fields the two shared sound records are read by.
    static constexpr const char* kImpactSoundsField = "ImpactSounds";
    static constexpr const char* kMetalSoundsField = "MetalSounds";
    // The words a voice is told to be heard by the first camera's listener with.
    static constexpr uint32_t kFirstCameraListener[2] = {0, 0};
    static MixChannelAccessor FirstCameraChannel() { return {kFirstCameraListener[0], kFirstCameraListener[1]}; }
    // The impact table of the speed-sound data: above the first threshold the first list plays,
    // else above the second the second list.
    struct RaceCarImpactSoundTable
    {
        float thresholds[2];
        CarSoundList sounds[2];
    };

    // The waiting vehicle changes, the asset streaming, and the activation of every active car
    // without a model whose vehicle has fully loaded.
    void ActivateLoadedCars(ModuleCommandBuffer* sceneInbox, float dt);
    // Fits the wheels to the model's named locators, attaches the model, creates the scene volume,
    // enters the vehicle world and seats a driver; false (nothing done) without model data.
    bool ActivateCar(int32_t car);
    // The controllers of the model's attachment list, each made by the registered kind of its
    // type and added to the car.
    void AttachModelControllers(RaceCarRecord& r, const DovResource::THandle& model);
    // Scene sync on, the safe pose taken, and the car's entity, object and broad-phase entry.
    void RegisterCarInScene(int32_t car, ModuleCommandBuffer* sceneInbox, float dt);
    // The word the scene keeps with a race car's entity.
    static constexpr uint32_t kSceneEntityWord = 1156;

    // The per-car render state: lamp flags, then (outside the vehicle world) every effect stops
    // spawning and open skid marks end, else the surface tint, the lamp intensity and the wheel
    // effects and sparks (these also post to the render interface's wheel-contact and trail lists
    // when given).
    void UpdateCarRenderState(RaceCarRenderState& state, int32_t car, EffectEmitterTable* emitters,
                              bool inVehicleWorld, RenderInterfaceState* lists = nullptr);
    // Headlights, siren, idle, control and EMP bits, then (in the vehicle world) the direction,
    // trigger, pulse and wreck rules.
    void UpdateCarLampFlags(RaceCarRenderState& state, int32_t car);
    // The EMP flicker while bit 0x8000 is set, else full brightness.
    static void UpdateLampIntensity(RaceCarRenderState& state, float dt);
    // The flicker's four sines summed about 1; a dip below 1 raised to the fourth power.
    static float FlickerSignal(float t);
    // The tint eases toward the paint under the car over about 8 m of travel.
    void UpdateSurfaceTint(RaceCarRenderState& state, const KoMathVPU::Vector4& position,
                           const KoMathVPU::Vector4& velocity, float dt) const;
    // After 3 m of travel (strictly more) the render interface refreshes its records around the
    // local car, when the vehicle world asks for it; the position is kept only then.
    bool RefreshAroundLocalCar(RaceCarRenderState& state, int32_t slot, const KoMathVPU::Vector4& position);
    static constexpr float kLocalRefreshDistanceSquared = 9.0f;
    // The car's model is gone: its effects end, its open skid marks end, and the state starts
    // over.
    void ReleaseCarRenderState(int32_t car);
    // Every live emitter of the state stops spawning; the handles are kept.
    static void StopCarEffects(RaceCarRenderState& state, EffectEmitterTable* emitters);

    // Each ready car in the vehicle world takes its vehicle's matrix, velocity, engine state and
    // damage, and its wheel entities their wheels' frames relative to the body and spin values.
    void SyncCarsFromVehicles();
    // Puts a car that fell out of the world, stands on a reset surface, lies on its roof or sits
    // on a bad surface back on its last safe pose; remote players' cars are left to their owners.
    void RecoverCars();
    static constexpr float kFallLimit = -50.0f;
    static constexpr float kResetSurfaceHeight = 2.0f;
    static constexpr float kUprightLimit = 0.5f;
    static constexpr float kWheelContactLimit = 0.001f;
    static constexpr float kRestTime = 5.0f;
    static constexpr float kUpsideDownTime = 3.0f;
    static constexpr uint32_t kBadSurfaceFrames = 2;
    static constexpr uint32_t kBadSurfaceBit = 0x10;
    static constexpr uint32_t kResetSurfaceBit = 0x20;
    // The safe pose a car is put back on, and the timers that decide when.
    struct CarRecovery
    {
        KoMathVPU::Matrix44 referenceMatrix = {};
        KoMathVPU::Vector4 lastUprightPosition = {};
        float upsideDownTimer = 0.0f;
        float restTimer = 0.0f;
        uint32_t badSurfaceFrames = 0;
    };

    // The local car's crash and wheel-surface effects.
    void UpdateLocalRumble();
    // The engine, speed and hit rumble values.
    void UpdateRumbleValues();
    // The drive effect on the first player while the car's vehicle runs.
    void UpdateDriveRumble(uint32_t car);
    // Kind 4: the event effect; kind 6: table A, kind 7: table B, index 0..3. Anything else, or
    // a rumble list too short for the entry, is none.
    EffectRef GetRumbleEffect(uint32_t kind, uint32_t index) const;
    // The drive rumble and the contact pass of the local car, with the rumble list loaded.
    void UpdateLocalContactRumble();
    void PlayContactRumble(int32_t car);
    struct RumbleValues
    {
        float engineRumble;
        float speedRumble;
        float hitRumble;
        float hitStrength;
    };
    void GetRumbleValues(RumbleValues& out) const
    {
        out = {rumble.engineRumble, rumble.speedRumble, rumble.hitRumble, rumble.hitStrength};
    }

    // Active cars: controls, the AI driver's pose, the scene commands and the record's update.
    void SyncCarsToScene(ModuleCommandBuffer* sceneInbox, float dt);
    // One downward ray per active car with a model.
    void PostGroundProbes();
    // Bit 0 of the AI cars' state flags: in range of the local car.
    void UpdateAiCarRange();
    // The ground-probe hits of the step into the records.
    void ReadGroundProbes();

    // The simulation clock's step times its scale; 0 while it is stopped or absent.
    static float SimulationDt();
    static bool IsSimulationClockRunning();
    // Game logic's local race car, -1 for none.
    int32_t LocalPlayerRaceCar() const;
    // The player camera as the links give it: outside the car with zero listener words without.
    bool IsCameraInterior() const { return links.cameraInterior != nullptr && links.cameraInterior(); }
    const uint32_t* CameraListenerWords() const
    {
        static const uint32_t kNoListener[2] = {0, 0};
        const uint32_t* words = links.cameraListenerWords != nullptr ? links.cameraListenerWords() : nullptr;
        return words != nullptr ? words : kNoListener;
    }

    // Rows right, up and forward from the direction with up (0, 1, 0), and the position.
    static KoMathVPU::Matrix44 LookAtBasis(const KoMathVPU::Vector4& position,
                                           const KoMathVPU::Vector4& forward);

    struct PendingVehicleChange
    {
        int32_t car = -1;
        uint32_t vehicleId = 0;
    };

    // The rumble state the players are fed from.
    struct RumbleState
    {
        float speedRumble = 0.0f;
        float engineRumble = 0.5f;
        float driveGain = 0.0f;
        int32_t driveSlot = -1;
        int32_t contactRumbleHandle = -1;
        int32_t crashSlot = -1;
        int32_t wheelSlots[4] = {-1, -1, -1, -1};
        uint8_t wheelSurfaces[4] = {255, 255, 255, 255};
        float hitRumble = 0.0f;
        float hitStrength = 0.0f;
        float hitTimer = 0.0f;
        float contactRumbleStrength = 0.0f;
        float contactRumbleSide = 0.0f;
    };
    // The players: the drive effect, the crash and contact effects, the four wheel surfaces.
    static constexpr uint32_t kDrivePlayer = 0;
    static constexpr uint32_t kCrashPlayer = 1;
    static constexpr uint32_t kContactPlayer = 1;
    static constexpr uint32_t kWheelPlayer = 2;
    // Rumble-list offsets.
    static constexpr uint32_t kDriveEffectOffset = 32;
    static constexpr uint32_t kEventEffectOffset = 40;
    static constexpr uint32_t kEventTableAOffset = 48;
    static constexpr uint32_t kEventTableBOffset = 80;

    // The in-car lamp set-up of one camera behaviour.
    struct InCarLamp
    {
        KoMathVPU::Vector4 offset;
        KoMathVPU::Vector4 colour;
        float range;
        float falloff;
    };

    static constexpr uint32_t kForceFeedbackPlayers = 3;
    static constexpr uint32_t kPlayerSlots = 8;

    RaceCarLinks links;
    // The six vehicle controller types, on the Resource module's container heap; the traffic
    // vehicles' controllers come from it too.
    ControllerTypeRegistry controllerRegistry;
    const ControllerTypeRegistry& GetControllerTypeRegistry() const { return controllerRegistry; }
    // The pose step (last of PostVehicleUpdate): every active car with a model runs its
    // controllers; a ready car in the vehicle world whose model has a part table has its pose
    // rebuilt by them and its part matrices taken from it. The parameter block is reachable
    // from the cars only while their controllers run.
    void UpdateCarPoses(const KoMathVPU::Vector4& dt, const void* parameters);
    // Removes the car's controllers from the end, giving each back to the registry's heap.
    void RemoveAllControllers(RaceCarRecord& car);
    uint32_t lifecycleState = 0;
    uint32_t dataLoadState = 0;
    uint32_t shutdownState = 0;
    ForceFeedbackPlayer forceFeedback[kForceFeedbackPlayers];
    RumbleState rumble;
    // The local car's vehicle as the rumble last read it.
    RumbleVehicleView rumbleView;
    InCarLamp inCarLamps[2] = {};
    // One waiting change per car, so a change for one car never drops another's.
    PendingVehicleChange pendingChanges[kCars];
    // Per car, the model entry last refused (FindModelRecordFault), so its error is logged once.
    const void* refusedModels[kCars] = {};
    uint8_t localRumbleEnabled = 0;
    uint32_t metalSoundCounter = 0;
    EntityIdBlock* entityBlock = nullptr;
    uint32_t baseEntityId = EntityTable::kIds;
    // Front left, front right, rear left, rear right of car 0, then car 1 ...
    WheelEntity wheels[kWheels];
    RaceCarRecord cars[kCars];
    CarRecovery recovery[kCars];
    RaceCarRenderState renderStates[kCars];
    CarTransformRecord transformRecords[kCars];
    ShakeRandom randomRing;

    VoicePool poolA;
    SampleVoice voicesA[kVoicesA]{SampleVoice(true), SampleVoice(true), SampleVoice(true), SampleVoice(true)};
    VoicePool poolB;
    SampleVoice voicesB[kVoicesB];
    VoicePool poolC;
    SampleVoice voicesC[kVoicesC];
    // The pools' voice lists: A's, then B's, then C's.
    SoundVoice* voicePointers[kVoicesA + kVoicesB + kVoicesC] = {};
    // Two voices of pool A for the first wind holder, then four of pool B for the second.
    static constexpr uint32_t kFirstWindVoices = 2;
    static constexpr uint32_t kWindVoices = 6;
    SoundVoice* windVoices[kWindVoices] = {};
    EngineVoiceSettings engineVoiceSettings[2];
    uint32_t positionalVoice = 0;

    // The first ids of the two ranges of 8 scene ids taken in Prepare.
    uint16_t sceneIdRanges[2] = {};
    int32_t watchedCarBySlot[kPlayerSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t acknowledgedTargetBySlot[kPlayerSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The set-up last broadcast for the local car, and whether one went out at all: an
    // initial-state request is answered only once there is something to answer with.
    RaceCarNetState lastSentNetState;
    uint8_t netStateBroadcast = 0;
    // The light set-up the lamp tables are built with.
    KoMathVPU::Vector4 lightDirection = {0.282f, -1.0f, 0.189f, 0.0f};
    uint8_t lightingEnabled = 1;
    KoMathVPU::Vector4 ambientColour = {0.07f, 0.07f, 0.07f, 0.0f};

    // The shared data, in load order, and the requests that bring it.
    VehicleListSet vehicleList;
    DovResource::THandle vehicleListData;
    DovResource::THandle metalCarSounds;
    DovResource::THandle vehicleTextures;
    DovResource::THandle audioData[2];
    DovResource::THandle speedSounds;
    DovResource::THandle waveData;
    // The sound of the space round the listener.
    IrReverbController irReverb;
    AudioEnvironment audioEnvironment;
    // The zone map the listener's zone is looked up in; none until the world hands it over.
    ListenerZoneMap listenerZones;
    DovResource::THandle rumbleList;
    BundleResourceRequest dataRequest;
    BundleResourceRequest textureRequest;
    ResourceAcquireList acquireRequest;
    uint32_t dataStatus = 0;
    uint32_t textureStatus = 0;
    // The load state whose failed request was reported, so it is reported once.
    uint32_t reportedLoadFailure = 0xFFFFFFFFu;
    // The speed-sound resource the audio data names; the audio module's own number once it has one.
    uint32_t speedSoundsNumber = 0;
};
