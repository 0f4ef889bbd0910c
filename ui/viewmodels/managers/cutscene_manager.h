#pragma once
// The in-game cutscenes that open events and pursuits: a scene record names its actors (cars,
// props, helicopters, cameras) and the paths they follow; the manager casts the competitors into
// the car roles, steps the scene's clock, places the actors and publishes them to the bindings
// ("Cutscene"). What it needs of the modules around it comes through its link table, which the
// game-logic module fills in (tests fill it with fakes). Main thread only.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "animation/path_animation.h"
#include "core/math/hermite_spline.h"
#include "core/math/vector.h"
#include "core/memory/linear_arena.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
// A scene record as its resource holds it. The four arrays are referenced by byte offsets from
// the record's first byte; the reader checks every count and reference against the record's size.
struct CutsceneScene
{
    static constexpr uint32_t kMaxActors = 64;
    static constexpr size_t kRecordBytes = 91;
    static constexpr uint32_t kMaxKind = 30;
    // Placement modes.
    static constexpr uint32_t kPlaceWorld = 1;
    static constexpr uint32_t kPlaceSpline = 2;

    float startOffset = 0.0f;
    float length = 0.0f;
    float duration = 0.0f;
    // The camera library's group of the scene's takes (the timeline it drives).
    uint32_t groupId = 0;
    uint32_t actorCount = 0;
    uint64_t paths[kMaxActors] = {};
    uint32_t kinds[kMaxActors] = {};
    uint64_t models[kMaxActors] = {};
    std::vector<uint32_t> cameraIds;
    uint32_t placementMode = 0;
    uint8_t paused = 0;
    uint8_t loop = 0;
};

// False (and out left empty) for a record too short, an actor count above 64, a reference or
// array that leaves the record, or a start offset, length or duration that is not a finite number
// (the duration also must not be negative). The references are read as base + their offset from
// the record's first byte: 0 for a record as stored, the record's address once loaded.
bool ReadCutsceneScene(const uint8_t* bytes, size_t size, CutsceneScene& out, uint32_t base = 0);
// A loaded scene resource: the record at the handle, its references moved to its address.
bool ReadLoadedCutsceneScene(const DovResource::THandle& scene, CutsceneScene& out);

// The clock of the playing scene as the cinematic camera reads and sets it.
struct CutscenePlayback
{
    const CutsceneScene* scene = nullptr;
    float time = 0.0f;
    uint8_t ready = 0;
    uint8_t paused = 0;
};

class CutsceneManager;

// One actor of the playing scene; bound as "CutsceneActor".
struct CutsceneActor
{
    // The pool's class: how the actor is placed, spawned and released.
    enum Class : uint8_t
    {
        kBase,
        kCar,
        kSmallProp,
        kModel,
        kHelicopter,
        kEffect,
    };
    uint32_t kind = 0;
    uint8_t actorClass = kBase;
    uint32_t slot = 0;
    uint8_t detached = 0;
    // Set for a new car actor and for every car actor after a sync jump: the car is put on the
    // actor's place instead of driven there.
    uint8_t placeCar = 0;
    KoMathVPU::Matrix44 current = {};
    KoMathVPU::Matrix44 previous = {};
    uint64_t path = 0;
    uint64_t model = 0;
    // Cars: the competitor cast into the role, -1 the module's cutscene car or none.
    int32_t competitor = -1;
    // Helicopters and their partners: the other one's pool index, -1 none.
    int32_t partner = -1;
    // Helicopters, after each update: the partner's position, the helicopter's own transform
    // before the update and its velocity over the step (zero while the clock stands).
    KoMathVPU::Vector4 partnerPosition = {};
    KoMathVPU::Matrix44 lastTransform = {};
    KoMathVPU::Vector4 velocity = {};
    const CutsceneManager* owner = nullptr;
    // The actor's path, with its length table in the manager's arena; without a path the actor
    // stays where it was placed.
    PathAnimation animation;
    uint8_t hasPath = 0;
    // Cars placed by teleport: 0 not yet, 1 placed at speed 0 (the next frame adds the speed).
    uint8_t placeStep = 0;
    // Models, helicopters and effects: the world object's instance id (0 none) once spawned,
    // the kind-29 effect sent, a small prop handed to traffic, the emitter running.
    uint32_t instanceId = 0;
    uint8_t spawned = 0;
    uint8_t effectSent = 0;
    uint8_t handedToTraffic = 0;
    uint8_t emitterRunning = 0;
    // The last frame's probes all found ground.
    uint8_t grounded = 0;

    // Miles an hour over the last step; 0 while the clock stands.
    float SpeedInMph() const;
    static bool RegisterBindingType(DovBinding::BindingManager& manager);
};

// One answer to a ground probe: where the vertical segment met the ground (48 bytes as the scene
// module reports it), and the probe's tag.
struct CutsceneGroundContact
{
    KoMathVPU::Vector4 point = {};
    KoMathVPU::Vector4 normal = {};
    uint32_t tag = 0;
    uint8_t valid = 0;
};

// What a car actor's tracks ask of its car this frame.
struct CutsceneCarDrive
{
    float throttle = 0.5f;
    float brake = 0.0f;
    float handbrake = 0.0f;
    float nitrous = 0.0f;
    // 0 unchanged, 1 or 2 the headlight mode to set.
    uint32_t headlightMode = 0;
    // Race-car values to send (each only when it differs from the car's): damage, spoiler,
    // air brake, active vents; a negative entry sends nothing.
    float send[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // Siren command to send: -1 none, else (on, second state).
    int32_t sirenOn = -1;
    int32_t sirenSecond = 0;
};

// The track tags a car actor's path carries.
enum CutsceneTrack : uint32_t
{
    kTrackThrottle,
    kTrackBrake,
    kTrackHandbrake,
    kTrackNitrous,
    kTrackDamage,
    kTrackSpoiler,
    kTrackAirBrake,
    kTrackVents,
    kTrackHeadlights,
    kTrackSiren,
    kTrackCount
};
// The four-character tag of a track ("THRT", ...), first character in the low byte.
uint32_t CutsceneTrackTag(CutsceneTrack track);

// What the car's current state is, for the tracks that only send a change.
struct CutsceneCarState
{
    float values[4] = {}; // damage, spoiler, air brake, vents
    bool sirenOn = false;
    bool sirenSecond = false;
};

// Reads the tracks through `value` (false: the path has no such track) into a drive request.
CutsceneCarDrive ReadCutsceneCarTracks(bool (*value)(void* context, uint32_t tag, float* out), void* context,
                                       const CutsceneCarState& car);

struct CutsceneTestStage;

class CutsceneManager
{
    friend struct CutsceneTestStage;

public:
    enum PlayState : uint32_t
    {
        kIdle = 0,
        kStarting = 1,
        kStarted = 2,
        kPlaying = 3,
        kEnding = 4,
    };
    enum SyncState : uint32_t
    {
        kSyncPending = 0,
        kSynced = 1,
        kSyncNone = 2,
    };
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kCarActors = 8;
    static constexpr uint32_t kGenericActors = 16;
    static constexpr uint32_t kSmallPropActors = 20;
    static constexpr uint32_t kModelPropActors = 32;
    static constexpr uint32_t kHelicopterActors = 2;
    static constexpr uint32_t kPartnerActors = 2;
    static constexpr uint32_t kCameraActors = 8;
    static constexpr uint32_t kKind29Actors = 4;
    static constexpr uint32_t kEffectActors = 10;
    static constexpr float kMinimumSampleSpacing = 50.0f;
    static constexpr uint32_t kArenaBytes = 0x23000;
    static constexpr uint32_t kSplinePoints = 128;
    static constexpr uint32_t kSplinePointBytes = 48;
    static constexpr uint32_t kTableEntries = 200;
    static constexpr uint32_t kGroundProbeKind = 7;
    static constexpr uint32_t kMaxContacts = 256;
    // Probes reach this far above and below the actor; the car and small-prop corners lie this far
    // to the sides and ahead and behind.
    static constexpr float kProbeLift = 2.0f;
    static constexpr float kProbeDepth = 10.0f;
    static constexpr float kProbeHalfWidth = 0.9f;
    static constexpr float kProbeHalfLength = 2.0f;
    // The world objects' instance ids run 1 to 1023 and wrap.
    static constexpr uint32_t kLastInstanceId = 1023;
    static uint32_t NextInstanceId();
    static constexpr float kMphPerMetrePerSecond = 2.2369363f;
    static constexpr const char* kBundleName = "CUTSCENES.BNDL";
    static constexpr const char* kListName = "CutsceneList";
    // The roadblock props of kinds 20 to 25, in kind order, and the police helicopter.
    static constexpr uint32_t kPropModels = 6;
    static constexpr uint32_t kPropModelIds[kPropModels] = {498762, 295618, 618172, 618168, 417500, 286275};
    static constexpr const char* kHelicopterModelPath =
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_FED_01/COP_HEL_FED_01_WC?ID=405753";
    // Bundle request states as the request reports them.
    static constexpr uint32_t kRequestInProgress = 2;
    static constexpr uint32_t kRequestIdle = 3;

    // Every entry may be null: a missing query answers false or 0, a missing command does nothing.
    struct Links
    {
        void* context = nullptr;
        // The flow has entered the game world; the world is loaded and running; the simulation
        // clock runs.
        bool (*worldReady)(void* context) = nullptr;
        bool (*worldRunning)(void* context) = nullptr;
        // Posts the prop and helicopter model acquire; its state as the request reports it.
        void (*requestModels)(void* context) = nullptr;
        uint32_t (*modelsRequestState)(void* context) = nullptr;
        bool (*clockRuns)(void* context) = nullptr;
        float (*frameStep)(void* context) = nullptr;
        // Posts the bundle request; the request's state (kRequestInProgress/kRequestIdle...).
        void (*requestBundle)(void* context) = nullptr;
        uint32_t (*bundleRequestState)(void* context) = nullptr;
        bool (*isActiveCompetitor)(void* context, int32_t competitor) = nullptr;
        bool (*isCopCompetitor)(void* context, int32_t competitor) = nullptr;
        int32_t (*localCompetitor)(void* context) = nullptr;
        // The loaded resource an actor's path or model words name; false: none (the actor is not
        // moved, or has no model of its own).
        bool (*resolvePath)(void* context, uint64_t words, DovResource::THandle* out) = nullptr;
        // Ground probes: a vertical segment posted under the tag (query kind 7 | actor slot), and
        // the answers of the last posting, at most `capacity` of them.
        void (*postGroundProbe)(void* context, uint32_t tag, const KoMathVPU::Vector4& from,
                                const KoMathVPU::Vector4& to) = nullptr;
        uint32_t (*readGroundContacts)(void* context, CutsceneGroundContact* out, uint32_t capacity) = nullptr;
        // World objects of the model actors: spawn (class 1 props, 2 helicopters, 3 kind 29) and
        // remove; the kind-29 object's vehicle-world effect; a small prop placed by traffic
        // (type = kind - 11); the "VfxActor" emitter of an effect actor (false: not started).
        void (*spawnModel)(void* context, const DovResource::THandle& model, uint32_t instanceId,
                           const KoMathVPU::Matrix44& transform, uint32_t modelClass) = nullptr;
        void (*removeModel)(void* context, uint32_t instanceId) = nullptr;
        void (*setModelEffect)(void* context, uint32_t instanceId) = nullptr;
        void (*placeSmallProp)(void* context, const KoMathVPU::Matrix44& transform, uint32_t slot,
                               uint32_t propType) = nullptr;
        bool (*startEmitter)(void* context, const CutsceneActor& actor) = nullptr;
        // The road ahead of a place for the spline scenes: a route starting `behind` metres back
        // along the direction and reaching `reach` metres, its length; then its points by distance.
        bool (*findRoute)(void* context, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& direction,
                          float behind, float reach, float* length) = nullptr;
        bool (*routePoint)(void* context, float distance, KoMathVPU::Vector4* out) = nullptr;
        void (*stopEmitter)(void* context, const CutsceneActor& actor) = nullptr;
        void (*followPlayback)(void* context, bool follow) = nullptr;
        // Switches to an authored camera; the request number, -1 none.
        int32_t (*startCamera)(void* context, uint32_t cameraId) = nullptr;
        void (*endCamera)(void* context, int32_t request) = nullptr;
        void (*clearTrafficAround)(void* context, const KoMathVPU::Vector4& position) = nullptr;
        // The end-of-scene traffic command and the kill-traffic command with its flag off.
        void (*releaseTraffic)(void* context) = nullptr;
        void (*releaseActor)(void* context, const CutsceneActor& actor) = nullptr;
        // A car actor's car: the race-car slot of a competitor (-1 the module's cutscene car),
        // -1 when it has none; its values the tracks compare against.
        int32_t (*carOf)(void* context, int32_t competitor) = nullptr;
        bool (*carState)(void* context, int32_t car, CutsceneCarState* out) = nullptr;
        // The race-car commands the tracks send: value n of CutsceneCarDrive::send, and the siren.
        void (*sendCarValue)(void* context, int32_t car, uint32_t which, float value) = nullptr;
        void (*sendSiren)(void* context, int32_t car, int32_t on, int32_t second) = nullptr;
        // Car placement: teleport (race-car command 4) and move (command 5).
        void (*teleportCar)(void* context, int32_t car, const KoMathVPU::Matrix44& transform, float speed) = nullptr;
        void (*moveCar)(void* context, int32_t car, const KoMathVPU::Matrix44& from, const KoMathVPU::Matrix44& to) =
            nullptr;
    };

    CutsceneManager() = default;
    CutsceneManager(const CutsceneManager&) = delete;
    CutsceneManager& operator=(const CutsceneManager&) = delete;
    ~CutsceneManager()
    {
        if (arenaBlock != nullptr)
            ::operator delete(arenaBlock, std::align_val_t(16));
    }

    // Members reset; the bindings registered when a manager is given.
    void Construct(DovBinding::BindingManager* bindings);
    void SetLinks(const Links& l) { links = l; }
    // The actor arena on first use (its block comes from the heap); true once it is there.
    bool Load();

    void PlayCutscene(const CutsceneScene* scene, const KoMathVPU::Vector4& startPosition,
                      const KoMathVPU::Vector4& startDirection, const uint32_t order[kCompetitors], bool autoPlay,
                      float startTime);
    void StopCutscene() { requested = nullptr; }
    void SyncToTime(int64_t microseconds);
    void Update();
    // After the scene step: car placement for the frame.
    void UpdateGroundContacts();
    bool Shutdown();
    void Release();
    // Drive requests of a competitor's car actor (false: none plays it) and of the first kind-27
    // actor (the module's cutscene car); the tracks' race-car commands are sent on the way.
    bool DriveCompetitorCar(int32_t competitor, CutsceneCarDrive& out);
    bool DriveCutsceneCar(CutsceneCarDrive& out);

    PlayState State() const { return PlayState(playState); }
    bool IsPlaying() const { return playState == kPlaying && current != nullptr; }
    // A scene plays that holds at least one actor.
    bool IsRunning() const { return IsPlaying() && current->actorCount > 0; }
    // The scene plays a car actor cast with the competitor.
    bool PlaysCompetitor(int32_t competitor) const
    {
        if (!IsPlaying() || competitor < 0)
            return false;
        for (uint32_t i = 0; i < carCount; ++i)
            if (carActors[i].competitor == competitor)
                return true;
        return false;
    }
    // The actor at a slot; inline for the readers outside the view models.
    const CutsceneActor* ActorAt(uint32_t index) const
    {
        return current != nullptr && index < CutsceneScene::kMaxActors ? actorSlots[index] : nullptr;
    }
    uint32_t ActorCount() const { return current != nullptr ? current->actorCount : 0; }
    const CutscenePlayback& Playback() const { return playback; }
    CutscenePlayback* MutablePlayback() { return &playback; }
    uint32_t ArenaUsed() const { return arena.GetUsedSize(); }
    bool JustEnded() const { return justEnded != 0; }
    bool BundleReady() const { return bundleState == 3; }
    bool ModelsReady() const { return modelsState == 2; }
    const CutsceneScene* Current() const { return current; }
    // The scene asked for: null once it is stopped or has ended.
    const CutsceneScene* Requested() const { return requested; }
    float Time() const { return playback.time; }
    uint32_t SyncStateNow() const { return syncState; }
    float LastStep() const { return lastStep; }
    const KoMathVPU::Matrix44& Origin() const { return origin; }
    int32_t FirstPlayerCarActor() const { return firstPlayerCarActor; }
    int32_t CameraRequest() const { return cameraRequest; }

    // Null past the scene's actors, for an index without an actor, or when nothing is current.
    const CutsceneActor* Actor(uint32_t index) const;
    // The i-th car actor of a kind (17, 18, 19 or 27), null when none.
    const CutsceneActor* CarActor(uint32_t kind, uint32_t index) const;
    const CutsceneActor* CameraActor(uint32_t index) const;
    const CutsceneActor* GenericActor(uint32_t index) const;
    uint32_t CarActorCount() const { return carCount; }
    uint32_t GenericActorCount() const { return genericCount; }
    // The transform of the first car actor of a kind; identity when none or nothing is current.
    KoMathVPU::Matrix44 FirstCarTransform(uint32_t kind) const;
    // The competitor's car actor's transform; identity when none.
    KoMathVPU::Matrix44 GetCompetitorActorTransform(int32_t competitor) const;
    float CurrentDistance() const;
    // The road spline of a spline scene through samples of the route ahead; false (no spline)
    // when no route is found.
    bool CreateCutsceneSpline(const CutsceneScene& scene, const KoMathVPU::Vector4& start,
                              const KoMathVPU::Vector4& direction);
    bool HasSpline() const { return splineReady != 0; }
    uint32_t SplinePointCount() const { return uint32_t(spline.pointCount); }
    float SplineStart() const { return splineStart; }
    float SplineEnd() const { return splineEnd; }

private:
    void SetUpScene();
    void CastActor(uint32_t index, uint32_t kind, std::vector<int32_t>& cops, std::vector<int32_t>& racers,
                   size_t& nextCop, size_t& nextRacer);
    CutsceneActor* NewActor(CutsceneActor* pool, uint32_t& count, uint32_t capacity, uint32_t index);
    void Advance();
    bool MovedByHelicopter(const CutsceneActor& actor) const;
    void EvaluateActor(CutsceneActor& actor, float at);
    void PlaceActor(CutsceneActor& actor, float at);
    void PlaceOnSpline(CutsceneActor& actor, float at);
    void EndScene();
    void ClearActors();
    void InitPath(CutsceneActor& actor);
    uint32_t ProbeCount(const CutsceneActor& actor) const;
    void PostProbes(const CutsceneActor& actor);
    void ApplyGroundContacts(CutsceneActor& actor, const CutsceneGroundContact* contacts, uint32_t count);
    bool ModelOf(const CutsceneActor& actor, DovResource::THandle* out) const;
    void ReleaseActor(CutsceneActor& actor);
    bool DriveActor(CutsceneActor* actor, CutsceneCarDrive& out);
    void PlaceCar(CutsceneActor& actor);

    Links links;
    CutsceneActor* actorSlots[CutsceneScene::kMaxActors] = {};
    CutsceneActor carActors[kCarActors];
    uint32_t carCount = 0;
    CutsceneActor genericActors[kGenericActors];
    uint32_t genericCount = 0;
    CutsceneActor smallPropActors[kSmallPropActors];
    uint32_t smallPropCount = 0;
    CutsceneActor modelPropActors[kModelPropActors];
    uint32_t modelPropCount = 0;
    CutsceneActor helicopterActors[kHelicopterActors];
    uint32_t helicopterCount = 0;
    CutsceneActor partnerActors[kPartnerActors];
    uint32_t partnerCount = 0;
    CutsceneActor cameraActors[kCameraActors];
    uint32_t cameraCount = 0;
    CutsceneActor kind29Actors[kKind29Actors];
    uint32_t kind29Count = 0;
    CutsceneActor effectActors[kEffectActors];
    uint32_t effectCount = 0;
    int32_t firstPlayerCarActor = -1;
    const CutsceneScene* requested = nullptr;
    const CutsceneScene* current = nullptr;
    uint32_t playState = kIdle;
    uint8_t justEnded = 0;
    CutscenePlayback playback;
    float lastStep = 0.0f;
    uint32_t bundleState = 0;
    KoMathVPU::Matrix44 origin = {};
    KoMathVPU::Vector4 startPosition = {};
    KoMathVPU::Vector4 startDirection = {};
    uint32_t competitorOrder[kCompetitors] = {};
    int32_t cameraRequest = -1;
    uint32_t syncState = kSyncNone;
    int64_t syncTime = INT64_MIN;
    uint8_t autoPlay = 0;
    float startTime = 0.0f;
    LinearArena arena;
    void* arenaBlock = nullptr;
    uint32_t modelsState = 0;
    PathSpline spline;
    SplineControlPoint splinePoints[kSplinePoints];
    float splineTable[kTableEntries] = {};
    uint8_t splineReady = 0;
    float splineStart = 0.0f;
    float splineEnd = 0.0f;

public:
    // What the module's links load: the bundle with the scene list, the props and helicopter.
    BundleResourceRequest bundleRequest;
    DovResource::THandle cutsceneList;
    ResourceAcquireList modelRequest;
    DovResource::THandle propModels[kPropModels];
    DovResource::THandle helicopterModel;
};
} // namespace DovViewModels
