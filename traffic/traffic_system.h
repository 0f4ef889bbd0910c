#pragma once
// The traffic system: the one object of the traffic module, held by value, with every array,
// pool, set and list of the traffic side as a fixed-size member. Its capacities are the limits
// of traffic. A record index 0..408 names one traffic object in every per-record array: 0-199
// driven vehicles, 200-349 parked cars, 350-384 placed objects, 385-408 cutscene objects.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "core/memory/bit_set.h"
#include "racecar/car_controllers.h"
#include "racecar/entity.h"
#include "racecar/race_car_renderer.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "traffic/traffic_commands.h"
#include "traffic/traffic_data.h"
#include "traffic/traffic_driver.h"
#include "traffic/traffic_driver_fuzzy.h"
#include "traffic/traffic_job.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_model_streamer.h"
#include "traffic/traffic_net_sync.h"
#include "traffic/traffic_vehicle.h"
#include "traffic/traffic_zone_slot.h"
#include "vehicle/traffic_commands.h"

struct AIData;
namespace VX::Scene
{
class SceneOutput;
}
struct AIRoadNode;

class ModuleCommandBuffer;
struct VisibleEntityList;

// The traffic draws: eight ready floats in [1, 2) behind a 64-bit generator, seeded without the
// two extra steps of ShakeRandom::Seed, so every reset and every peer draws the same sequence.
using TrafficRandom = ShakeRandom;

namespace TrafficLimits
{
constexpr uint32_t kRecords = 409;
constexpr uint32_t kDrivers = 200;
constexpr uint32_t kParkedFirst = 200;
constexpr uint32_t kParked = 150;
constexpr uint32_t kPlacedFirst = 350;
constexpr uint32_t kPlaced = 35;
constexpr uint32_t kCutsceneFirst = 385;
constexpr uint32_t kCutscene = 24;
constexpr uint32_t kEligible = 204;
constexpr uint32_t kPurposeSets = 8;
constexpr uint32_t kRaceCars = 8;
constexpr uint32_t kZoneSetZones = 10;
constexpr uint32_t kLoadedZones = 80;
constexpr uint32_t kZoneIds = 2000;
constexpr uint32_t kZoneSlots = 80;
constexpr uint32_t kPendingZoneChanges = 400;
constexpr uint32_t kEmitters = 512;
constexpr uint32_t kNewlyPhysical = 160;
// The other physical-traffic lists hold vehicle indexes; none can hold more than every record.
constexpr uint32_t kPhysicalList = kRecords;
constexpr uint32_t kPhysicsSlots = 15;
constexpr uint32_t kModels = 20;
constexpr uint32_t kVoices = 4;
constexpr uint32_t kVoiceSlots = 6;
constexpr uint32_t kBatches = 4;
// The drivers spawned by requests whose vehicles are still about.
constexpr uint32_t kRequestSpawned = 200;
constexpr uint32_t kObstacles = 58;
constexpr uint32_t kSensingRequests = 15;
} // namespace TrafficLimits

// A set of the 409 records: bit i of word i / 64 is record i.
struct TrafficRecordSet
{
    static constexpr uint32_t kBits = TrafficLimits::kRecords;
    static constexpr uint32_t kWords = BitSet::WordCount(kBits);

    uint64_t words[kWords];

    void Clear() { BitSet::ClearAll(words, kBits); }
    void SetFirst(uint32_t count) { BitSet::SetFirst(words, count); }
    void Set(uint32_t i) { BitSet::Set(words, i); }
    void Reset(uint32_t i) { BitSet::Clear(words, i); }
    bool Test(uint32_t i) const { return BitSet::Test(words, i); }
    // The first member at or after `from`; 409 when there is none.
    uint32_t FindNext(uint32_t from) const { return BitSet::FindNext(words, kBits, from, true); }
    bool IsEmpty() const { return FindNext(0) == kBits; }
};
static_assert(TrafficRecordSet::kWords == 7);

// The request record of a pooled object: the zone and index it was placed for, its flags and
// the resource it was given.
struct TrafficObjectRequest
{
    static constexpr uint16_t kNoZone = 0xFFFF;
    static constexpr uint8_t kNoIndex = 0xFF;
    // Kind 13 keeps these bits and sets kReleased.
    static constexpr uint8_t kKeptOnRelease = 0x02 | 0x20 | 0x40 | 0x80;
    static constexpr uint8_t kReleased = 0x02;
    // While set, a release leaves the object's vehicle record alone.
    static constexpr uint8_t kHeldElsewhere = 0x08;

    uint16_t zone;
    uint8_t index;
    uint8_t flags;
    DovResource::THandle resource;
};

struct TrafficDelayedFree
{
    uint16_t item;
    uint16_t left;
};

// One of the object pools (150 parked, 35 placed, 24 cutscene objects): the request records,
// the delayed-free list and the free list of object numbers.
template <uint32_t Count> struct TrafficObjectPool
{
    static constexpr uint32_t kCount = Count;

    TrafficObjectRequest requests[Count];
    TrafficDelayedFree delayed[Count];
    uint32_t delayedCount;
    uint8_t freeList[Count];
    uint32_t freeCount;

    // Every request record empty, every object on the free list in order, nothing delayed.
    void Reset()
    {
        for (uint32_t i = 0; i < Count; ++i)
        {
            requests[i] = {TrafficObjectRequest::kNoZone, TrafficObjectRequest::kNoIndex, 0, DovResource::THandle()};
            freeList[i] = uint8_t(i);
        }
        freeCount = Count;
        delayedCount = 0;
    }
};

// A vehicle index list of a fixed capacity.
template <uint32_t Capacity> struct TrafficIndexList
{
    uint16_t items[Capacity];
    uint32_t count;

    // False (nothing added) when the list is full.
    bool Push(uint16_t item)
    {
        if (count >= Capacity)
            return false;
        items[count++] = item;
        return true;
    }
};

// The zones a race car's traffic lives in: its zone, then the zone's neighbours.
struct TrafficZoneSet
{
    uint16_t zones[TrafficLimits::kZoneSetZones];
    uint32_t count;
};

struct TrafficZoneChange
{
    uint32_t car;
    uint16_t zone;
    uint16_t due;
};

struct TrafficZoneList
{
    uint16_t zones[TrafficLimits::kLoadedZones];
    uint32_t count;
};

// What the driver sensing pass leaves per driver, and a driver's place in its lane list.
struct TrafficSensing
{
    uint16_t leader;
    uint8_t mode;
    uint8_t spare;
    float values[3];
};
struct TrafficLaneNode
{
    uint16_t ahead;
    uint16_t behind;
    // The driver's param when the lists were last sorted.
    float key;
};

// What the hazard check sees: the race cars, the placed and cutscene objects and the physical
// vehicles, with their positions (w the weight), velocities and forward axes.
struct TrafficObstacle
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 velocity;
    KoMathVPU::Vector4 forward;
    uint32_t kind;
};

// A driver the sensing pass wants made physical, and the physical mode asked for.
struct TrafficSensingRequest
{
    uint16_t vehicle;
    uint8_t mode;
};

// A physics slot of a physical traffic vehicle; 65535 when free. The timers and the idle flag
// belong to its driving; the parameters are set when the slot is bound.
struct PhysicalTrafficSlot
{
    static constexpr uint16_t kFree = 65535;
    uint16_t vehicle;
    float stuckTimer;
    float holdTimer;
    float parameters[2];
    uint8_t idle;
    uint32_t words[6];
    uint8_t area[4];
};

// The create commands of one physics step, appended to the vehicle world's inbox in one piece:
// room for 20 commands and 3200 bytes, laid out as an inbox.
class CommandBatch
{
public:
    static constexpr int32_t kCommands = 20;
    static constexpr uint32_t kBytes = 3200;

    void Initialise() { storage.Construct(); }
    void* Allocate(uint32_t size) { return storage.list.Allocate(size, ModuleCommandBuffer::kNoTag); }
    const RecordList& List() const { return storage.list; }
    // The whole batch after the target's records, its data at the target's used bytes rounded up
    // to 16 and each entry rebased there. False, and the target left as it was, when the target
    // has no room for all of it.
    bool AppendTo(RecordList& target) const;

private:
    ModuleCommandBufferStorage<kCommands, kBytes> storage;
};

// What the traffic reads of a model's data A (its model resource variant 0): its model id, a
// lamp flag byte, its paint list (a count, then the 32-bit address of 8-byte references whose
// first word is a paint's address) and a vector the entity keeps.
struct TrafficModelData
{
    static constexpr uint32_t kIdAt = 0;
    static constexpr uint32_t kLampFlagAt = 4;
    static constexpr uint32_t kPaintCountAt = 8;
    static constexpr uint32_t kPaintListAt = 12;
    static constexpr uint32_t kVectorAt = 16;
};

// A paint of a model's paint list: its id, its colour pair and its material block.
struct TrafficPaint
{
    uint32_t id;
    uint32_t spare[3];
    KoMathVPU::Vector4 colours[2];
    EntityMaterial material;
};
static_assert(offsetof(TrafficPaint, colours) == 16 && offsetof(TrafficPaint, material) == 48);

// What one pass gives the traffic vehicle drawing: the body's draw parameters (the view slot is
// the pass's instance, whose packet list and visibility byte the wheels use), the scale of the
// wheel constant, and whether the pass is reduced (no per-vehicle lighting, state 35) and draws
// details (the wheels) at all.
struct TrafficVehiclePass
{
    RaceCarRenderer::VehicleDrawParams draw;
    float wheelConstantScale = 1.0f;
    bool reducedPass = false;
    bool drawDetails = true;
};

// What one vehicle is drawn with: the body's arguments (fog, irradiance quadric, distance, level,
// cube and its sampler state) and whether the quadric is given.
struct TrafficVehicleDrawRequest
{
    RaceCarRenderer::VehicleDrawArgs body;
    bool quadricPresent = false;
};

// A wheel part of a vehicle model (80 bytes): its mesh list and count, and on which side and
// axle it sits.
struct TrafficWheelPart
{
    Ptr32<const Ptr32<const Model>> meshes;
    uint32_t spare0;
    uint32_t meshCount;
    uint32_t spare1[3];
    uint8_t turnedSide;
    uint8_t steered;
    uint8_t spare2[54];
};
static_assert(sizeof(TrafficWheelPart) == 80 && offsetof(TrafficWheelPart, turnedSide) == 0x18 &&
              offsetof(TrafficWheelPart, steered) == 0x19);

// Where the wheel drawing reads its records.
struct TrafficWheelData
{
    // In the vehicle model.
    static constexpr uint32_t kPartsAt = 0x0C;
    static constexpr uint32_t kPartCountAt = 0x13;
    // In the vehicle's graphics record: the locator node of each wheel place, and the hierarchy.
    static constexpr uint32_t kSteeredFirstSideAt = 0x9C;
    static constexpr uint32_t kSteeredTurnedSideAt = 0xA0;
    static constexpr uint32_t kHierarchyAt = 0xA8;
    static constexpr uint32_t kFixedFirstSideAt = 0xAC;
    static constexpr uint32_t kFixedTurnedSideAt = 0xB0;
    // In the hierarchy, the node list; in a node, its matrix.
    static constexpr uint32_t kNodeListAt = 0x48;
    static constexpr uint32_t kNodeMatrixAt = 0x20;
};

// A traffic vehicle or object as the entity table knows it: an entity of type 7 with its paint,
// its wheels' pose (pitch, roll, steering, wheel speed) and the wheels' turn about the axle.
class TrafficVehicleEntity final : public Entity
{
public:
    // Wheel draw states.
    static constexpr uint8_t kWheelState = 0;
    static constexpr uint8_t kTurnedSideState = 31;
    static constexpr uint8_t kReducedState = 35;
    // Beyond this distance a far level (4 or more) draws no wheels.
    static constexpr float kWheelDistance = 400.0f;
    static constexpr uint32_t kFarLevel = 4;

    void PostUpdate() override {}
    // The body, then each wheel part's meshes placed at their locators, tilted with the body.
    void Render(const TrafficVehiclePass& pass, const TrafficVehicleDrawRequest& request) const;
    // Copies the paint's colours and material from the model data's paint list (the game's
    // default paint when the list has no such paint) and puts the wheels back at rest.
    static bool SetPaint(TrafficVehicleEntity& entity, uint32_t paintId, const DovResource::THandle& modelData);

    KoMathVPU::Vector4 wheelPose = {};
    KoMathVPU::Matrix44 wheelBase = {};
    uint8_t paintStatus = 0;
};

// A traffic vehicle drawn in one view: its record and what it is drawn with.
struct TrafficRenderRecord
{
    uint32_t vehicle;
    TrafficVehicleDrawRequest request;
};

// A voice slot of the traffic sounds: free while its start time is FLT_MAX.
struct TrafficVoiceSlot
{
    // Kinds.
    static constexpr uint32_t kOwnSound = 0;
    static constexpr uint32_t kSharedSound = 1;
    static constexpr uint32_t kNone = 2;

    float startTime;
    uint32_t voiceHandle;
    uint32_t vehicle;
    uint32_t kind;
};

// A vehicle that could sound this frame: its kind of sound and its distance to the local car.
struct TrafficSoundCandidate
{
    uint32_t kind;
    float distance;
    uint32_t vehicle;
};

class TrafficSystem
{
public:
    static constexpr uint32_t kLoaded = 13;
    // Phases.
    static constexpr uint32_t kWaitingToSpawn = 0;
    static constexpr uint32_t kRunning = 1;
    static constexpr uint32_t kStopping = 2;
    static constexpr uint16_t kNoZone = 0xFFFF;
    static constexpr uint8_t kRestartCountdown = 3;
    static constexpr uint8_t kNoCountdown = 255;
    static constexpr uint8_t kFirstSlowTick = 100;
    static constexpr uint32_t kNoStopStep = 0xFFFFFFFFu;
    static constexpr uint32_t kModelIdCount = 20;
    static constexpr uint32_t kMaxRenderRecords = 32;
    static constexpr float kPresenceRadius = 1500.0f;
    static constexpr uint16_t kNoDriver = 0xFFFF;
    // A due frame this far (as a 16-bit difference) or more from the counter lies in the past.
    static constexpr uint16_t kOverdue = 32767;
    static constexpr uint32_t kWarningReplaced = 1;
    static constexpr uint32_t kWarningOverdueQueued = 2;
    static constexpr uint32_t kWarningOverdueApplied = 3;

    TrafficSystem() = default;
    TrafficSystem(const TrafficSystem&) = delete;
    TrafficSystem& operator=(const TrafficSystem&) = delete;

    // The defaults set once at start-up.
    void SetDefaults();
    // Every runtime structure back to its start state; the load state, the loaded data and the
    // per-model data stay.
    void Reset();
    // A race car's zone becomes due at the frame; the queue keeps 400 changes.
    void QueueZoneChange(uint32_t car, uint16_t zone, uint16_t due);
    // Fisher-Yates from the end down to first + 1 with the generator's integer draws.
    static void ShuffleDrivers(uint16_t* list, uint32_t first, uint32_t count, TrafficRandom& random);
    static void ShuffleObjects(uint8_t* list, uint32_t first, uint32_t count, TrafficRandom& random);

    // Every queued command in posting order; the inbox is empty afterwards.
    void ProcessCommands(ModuleCommandBuffer& inbox);
    // Kind 7 offline: the two clean-up requests, invalid start zones, no hold on start, and a
    // running phase stops.
    void RestartLocally();
    // Kind 8: stops as a restart does and respawns held around the given zones.
    void ResetAroundRacers(const uint16_t zones[TrafficLimits::kRaceCars]);
    // Kind 13's release of object i of the 24-object pool.
    void ReleasePoolObject(uint32_t object);
    // A running phase ends: phase 2, stop step 0, hold -1.
    void StopRunning();

    // The first zone of the shape table, in table order, whose outline holds the position's x and
    // z; -1 when none does (or there is no data).
    static int32_t FindZone(const TrafficData* data, const KoMathVPU::Vector4& position);
    int32_t FindZone(const KoMathVPU::Vector4& position) const { return FindZone(data, position); }
    bool IsZoneLoaded(uint16_t zone) const;
    // Traffic around the position is all there: the zone and its neighbours are loaded and the
    // model streamer has nothing outstanding. Disabled traffic is always ready.
    bool IsAreaReady(const KoMathVPU::Vector4& position) const;
    // The render matrix of a record: its model's local offset matrix M times its world matrix W
    // (rows M.r x W's orientation, position W.position + M.position x W's orientation).
    KoMathVPU::Matrix44* GetVehicleMatrix(KoMathVPU::Matrix44* out, uint32_t record) const;
    // The matrix of a record's scene body: the local matrix's rows a, b, c times W's orientation
    // and the position (d + e) x W's orientation + W.position, e the centre of the model's
    // geometry block.
    KoMathVPU::Matrix44* GetVehicleBodyMatrix(KoMathVPU::Matrix44* out, uint32_t record) const;

    // --- zones ---
    // The local car's zone, looking five seconds ahead, queued when it changes.
    void TrackLocalCarZone();
    // Drops overdue changes and applies those due now.
    void ApplyZoneChanges();
    // The loaded zones become the union of the cars' sets; slots follow the zones that arrived
    // and departed.
    void UpdateZoneSet(TrafficZoneList& arrived, TrafficZoneList& departed);
    void InitZoneSlot(uint32_t slot, const TrafficZone* zone, uint16_t id);
    void ReleaseDepartedZones(const TrafficZoneList& departed);
    // The members of a not in b, each once, in a's order.
    static void ZoneListDifference(TrafficZoneList& out, const TrafficZoneList& a, const TrafficZoneList& b);
    // A car's zone set: the zone, then its neighbours as the data lists them; empty for a zone
    // the data does not hold.
    void SetCarZoneSet(uint32_t car, uint16_t zone);
    const TrafficData* GetData() const { return data; }
    void SetData(const TrafficData* loaded) { data = loaded; }

    // The staged load of the road data, the traffic sounds, the attributes and the models, then
    // the scene ids and the model volumes; true once everything is in (state 13).
    bool LoadData();
    // The road data at its handle's address. Moved data is checked again, since a count that
    // shares its bytes with a pointer changes with the move; data that no longer passes is let go.
    void FollowData();
    // State 9: 20 model ids and 409 instance ids from the scene's counters, and a box volume
    // per model.
    void RegisterModelVolumes();

    // --- the frame step and the scene layers (traffic_scene.cpp) ---
    // dt = the clock's step x scale; a slow tick every 5th frame at a step of exactly 0.02 s,
    // every 6th otherwise, with 0.1 s x the scale as its time.
    void UpdateTimeStep();
    // Every registration of a vehicle no longer alive goes: physics, body, then sphere. The
    // all-clear flag says whether anything is still alive.
    void RetireVehicles();
    void RetireVehicle(uint32_t vehicle);
    // The vehicle leaves its physics slot; unless silent the vehicle world is told to drop it.
    void ReleasePhysics(uint32_t vehicle, uint32_t slot, bool silent);
    // Feeds the two per-frame release lists: out of the taken set, and out of physical mode 2.
    void NoteRelease(uint32_t vehicle);
    // A scene sphere for every alive vehicle without one that is not on its way out.
    void RegisterSceneSpheres();
    // Which vehicles near the race cars and the physical traffic are near and get scene bodies;
    // the race cars and near vehicles fill the mover blocks.
    void UpdatePromotion();
    // The bodies of the vehicles that just became physical.
    void CreateSceneBodies();
    // Under the scene inbox's posting bit: every registered sphere's new position, and each scene
    // body's transform and motion over the frame unless it keeps its own (flags 0x20). A command
    // that does not fit is dropped for the frame.
    void UpdateSceneRegistrations();
    // --- the render hooks (traffic_render_hooks.cpp) ---
    // Empties the visible set, then for each candidate entity id: an alive vehicle with a model
    // nearer than the draw distance joins the visible set, and gets a record from the template
    // unless it is on its way out or 32 records exist. The number of records.
    uint32_t SelectEntities(const KoMathVPU::Vector4& viewPosition, const TrafficVehicleDrawRequest& templateRecord,
                            const uint32_t* ids, uint32_t count, TrafficRenderRecord* out);
    // Each record's vehicle drawn in the pass, its entity id added to the drawn list (up to its
    // capacity); then the key-light colour.
    void SubmitEntities(const TrafficRenderRecord* records, uint32_t count, const TrafficVehiclePass& pass,
                        const KoMathVPU::Vector4& keyLightColour, VisibleEntityList* drawn) const;
    // The lamp glows of the drawn vehicles: for a driven car, a placed or cutscene object, or a
    // parked car whose lamps break, the started lamp components of its model that have lamps go
    // to the render interface as one batch at its matrix, with the lamp mask 25 when its lamps
    // break and 17 otherwise, and a glow rate taken from its index. The number of batches.
    uint32_t SubmitModelParts(const TrafficRenderRecord* records, uint32_t count) const;
    // The bounding sphere (centre, radius) of the alive vehicle an entity id names, which its
    // ground probe asks about; false for an id that names none.
    bool GetProbeSphere(uint32_t entityId, KoMathVPU::Vector4& out) const;
    // The drawn matrix and model bounds of the alive vehicle an entity id names, and whether it
    // rests: no body in the vehicle world, or a body at rest. False for an id that names none.
    bool GetShadowPose(uint32_t entityId, KoMathVPU::Matrix44& world, KoMathVPU::Vector4& bounds,
                       bool& resting) const;
    // The driver's or pool request's release bits 0x01 and 0x04 both set (drivers, parked and
    // placed objects; the cutscene objects are never on their way out here).
    bool IsLeaving(uint32_t vehicle) const;
    // Its driver or pool request marks the vehicle as being released (0x08).
    bool IsBeingReleased(uint32_t vehicle) const;
    // --- retirement (traffic_retirement.cpp) ---
    // The slow followers of a queue longer than 4 are asked to go, every third one.
    void ThinQueues();
    // Every entity within the horizontal radius (inclusive) is despawned; kind-1 objects only
    // with includeKind1, and skip-marked ones stay when honourSkipMark is set.
    void ClearAroundPoint(const KoMathVPU::Vector4& position, float radius, bool includeKind1, bool honourSkipMark);
    // The stored clear command once the simulation clock has passed its due time.
    void UpdateTimedClear();
    // The vehicles the vehicle world dropped from physics leave the world.
    void ReleaseVehiclesRemovedByWorld();
    void DespawnVehicle(uint32_t vehicle);
    // The entity leaves the world: alive and kept cleared, out of the alive set, released.
    void ReleaseEntity(uint32_t vehicle);
    // --- parked and placed objects (traffic_objects.cpp) ---
    void RequestParkedCar(const TrafficResourceReference* type, uint16_t zone, uint8_t spot);
    void PlaceObjects();
    uint8_t ActivateObject(uint32_t entity, const KoMathVPU::Matrix44& transform, TrafficObjectRequest& request,
                           const TrafficResourceReference* type, bool placedByScript, bool placedNearPlayer,
                           uint32_t variant);
    void UpdateParkedPool();
    void UpdatePlacedPool();
    void UpdateNearPlayerPool();
    void ReleaseParkedCar(uint32_t slot);
    void ReleasePlacedObject(uint32_t slot);
    void UpdateTimedPlacedRelease();
    void UpdateParkedPhysics();
    void ReadBackNearPlayerObjects();
    // --- the update paths (traffic_system.cpp) ---
    void DeadReckon();
    void EnterRunning();
    void ApplyNewlyPhysical();
    void ApplyScheduledRestart(const uint16_t zones[TrafficLimits::kRaceCars]);
    // --- physical traffic (traffic_physical.cpp) ---
    // Step C: the proxies, the driving of the physical vehicles and the drains of the requests,
    // the create commands gathered in one batch appended to the vehicle world's inbox.
    void UpdateVehicleWorldSide();
    // The vehicles in contact in the scene, then the body vehicle nearest the local car within
    // 200 m, get a kinematic proxy.
    void RequestPhysicsProxies(TrafficRecordSet& requested, CommandBatch& batch);
    void RequestPhysicsProxy(uint32_t entityId, TrafficRecordSet& requested, CommandBatch& batch);
    // Nothing for a vehicle that cannot be made physical now (no physics, not active or
    // registered, physical already, in a driving mode, or no free slot of the 15).
    void MakeVehiclePhysical(uint32_t vehicle, uint8_t mode, uint16_t parameter, int32_t check, int32_t binding,
                             TrafficRecordSet& requested, CommandBatch& batch, int32_t owner);
    bool TryMakePhysical(uint32_t vehicle, TrafficRecordSet& requested, CommandBatch& batch, uint16_t parameter,
                         int32_t check, int32_t binding, int32_t owner);
    // False when a local take would override another machine's vehicle, or the batch is full.
    bool RequestPhysicsVehicle(uint32_t vehicle, int32_t check, TrafficRecordSet& requested, CommandBatch& batch,
                               bool local);
    // The create command for the vehicle in mode and with the local byte.
    void BuildCreateCommand(VehicleWorldCommands::VehicleCreateCommand& out, uint32_t vehicle, uint32_t mode,
                            bool local) const;
    // One command per vehicle per step: a vehicle requested already has its command overwritten.
    // False when a new command does not fit.
    bool MergeCreateCommand(const VehicleWorldCommands::VehicleCreateCommand& command, TrafficRecordSet& requested,
                            CommandBatch& batch);
    // A vehicle left unbound when all 15 slots are taken.
    void BindPhysicalSlot(uint32_t vehicle, uint32_t again, uint16_t parameter, int32_t binding, float a, float b,
                          int32_t owner);
    void ProcessJobPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch);
    void ProcessNetworkPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch);
    void ProcessLocalPhysicalRequests(TrafficRecordSet& requested, CommandBatch& batch);
    // Step D: woken proxies are bound (or yielded to a peer that wins them), and every body's pose
    // and velocity come back into the records.
    void SyncFromVehicleWorld();
    // Skid marks and smoke of the physical vehicles' wheels, under the render interface's busy bit.
    void UpdateTyreEffects();
    void ReturnToTraffic(uint32_t vehicle);
    bool DespawnIfFar(uint32_t vehicle);
    void ReleasePlayerVehicles(int32_t player);
    void EndStunt(uint32_t vehicle);
    // One vehicle of a received crash record: made physical here with the sender as its owner,
    // ownership settled by slot number, then the body state when the sender owns it.
    void ApplyCrashItem(uint32_t vehicle, int64_t time, const KoMathVPU::Matrix44& matrix,
                        const KoMathVPU::Vector4& vectorA, const KoMathVPU::Vector4& vectorB, int32_t band,
                        int32_t sender);
    // A single command into the vehicle world's inbox under its busy bit; dropped when full.
    static bool PostVehicleWorld(const void* command, uint32_t size);
    // --- the driving of physical vehicles (traffic_physical_driving.cpp) ---
    // Every alive physical vehicle in index order: the far ones despawned, the traffic cars driven
    // by their behaviour, the placed objects held on their brakes; one drive command each.
    void DrivePhysicalVehicles();
    // Sets the behaviour; the sub-state starts again when it changes; the timer restarts.
    void EnterBehaviour(uint32_t vehicle, uint8_t behaviour);
    void SteerThreePointTurn(uint32_t vehicle, TrafficControlBlock& controls);
    void WaitBoxedIn(uint32_t vehicle, TrafficControlBlock& controls);
    void CrashReaction(uint32_t vehicle, TrafficControlBlock& controls);
    void HoldUntilStill(uint32_t vehicle, TrafficControlBlock& controls);
    // The end of a boxed-in or held wait: mode 5 and the normal behaviour, no longer a woken body.
    void LeaveForDrivingBack(uint32_t vehicle);
    void HandbrakeStunt(uint32_t vehicle, TrafficControlBlock& controls, float step);
    void DriveBackToLane(uint32_t vehicle, bool allowRejoin, TrafficControlBlock& controls);
    void SteerTowards(uint32_t vehicle, const KoMathVPU::Vector4& direction, TrafficControlBlock& controls,
                      float alignment);
    void AvoidRacers(uint32_t vehicle, KoMathVPU::Vector4& direction, float distance, TrafficControlBlock& controls,
                     float& speedScale);
    // -1..1: how hard to speed up (or, below 0, brake) to cover the distance ahead at the
    // desired velocity.
    float SpeedDemand(uint32_t vehicle, float ahead, const KoMathVPU::Vector4& desired) const;
    // The still timer over the body's velocity as the vehicle world reports it; true once still.
    bool UpdateStillTimer(uint32_t vehicle);
    // The lane's direction row and its speed (in w) of a traffic car.
    KoMathVPU::Vector4 LaneDirection(uint32_t vehicle) const;
    // --- entity update (traffic_entity_update.cpp) ---
    // Every alive vehicle's entity: its model attached or detached with the streamed model, the
    // model's components made the first time, the matrix (tilted by the body pose of a lane car),
    // the wheel pose and speed and the wheels' turn; then every model's started components step.
    // The OR of their results.
    bool UpdateEntities();
    // Appends the component to the model's table (at most 32; a full table gives it back) and
    // starts it when it asks to be started at once; true when it was started now.
    bool AddModelComponent(uint32_t model, EntityController* component);
    // Starts the model's component at index unless it has been started.
    void InitialiseComponentOnce(uint32_t model, uint32_t index);
    // The model's started components stopped, then all of them given back to the race cars'
    // component heap.
    void DestroyModelInstances(uint32_t model);
    // The model's components from the descriptor list of its streamed model, made for entity.
    void CreateModelComponents(uint32_t model, const DovResource::THandle& partSet, TrafficVehicleEntity& entity,
                               const ControllerTypeRegistry& registry);
    // --- model choice (traffic_model_choice.cpp) ---
    // Whether the model's type is refused: its graphics record failed its check at load, or the
    // model the streamer holds for it now fails its own (checked again whenever the streamer's
    // handle changes). The first refusal of each model is logged, one line.
    bool IsModelRefused(uint32_t model);
    // The streamed model when it is loaded and not refused; else the null handle.
    DovResource::THandle UsableModel(uint32_t model);
    // The model's graphics record checked as it arrives from its load.
    void CheckModelGraphics(uint32_t model);
    // The physics its data A holds after its physics head (racecar/race_car_physics_data.h), as
    // it arrives from its load: resolved where it lies, then the data record's offset there and
    // the definition; the record offset stays 0 for a model with none or with records refused.
    void ReadModelPhysics(uint32_t model);
    // The wanted flags cleared, the models the watched race car needs marked, then the streamer's
    // step.
    void UpdateModelStreaming(int32_t watchedCar);
    // The request mix's models (by model number) and the models of the zones around the watched
    // car; nothing without a watched car.
    void MarkNeededModels(int32_t watchedCar);
    // The model number a vehicle description's vehicle component names; false when it names none.
    bool DescriptionModelNumber(const DovResource::THandle& description, uint32_t& number) const;
    // --- spawning (traffic_spawning.cpp) ---
    // The density factor falls from 1 at 10 loaded zones to 0.3 at 80; the density in effect is
    // the requested density times it.
    void UpdateDensityFactor();
    // The flow times the density in effect when both are above 0; else 0.
    float EffectiveFlow(float flow) const;
    // Seconds until the next vehicle on the road: the mean headway times a draw in [0.8, 1.2).
    float EmitterInterval(uint16_t zone, uint8_t road);
    // An emitter on every entry road with flow of the loaded zones, first due after half an
    // interval and a stagger; the old timers go.
    void RebuildSpawnEmitters();
    // A weighted choice from a mix: the high byte of a generator step against the cumulative
    // weights in 255ths, the last entry taking the rest. Null (and value 0) for an empty mix.
    const TrafficResourceReference* PickVehicleType(uint32_t mix, uint32_t& value);
    // The successor the road's traffic takes at its end: the lowest count of vehicles of the
    // successor's road class times its zone's class weight, 100 more for a successor its profile
    // all but rules out, 1.0 for a zone without a slot; the earlier successor on a tie. Road 255,
    // zone 0xFFFF when the road has none.
    void ChooseNextRoad(const TrafficRoad& road, uint8_t& nextRoad, uint16_t& nextZone, uint8_t& choice) const;
    // --- lane lists (traffic_lane_lists.cpp): per road, from its zone slot's head (the rearmost
    // driver), drivers in rising param, equal params by driver index ---
    // After all drivers moved: the removed and road-changing drivers leave their lists, the rest
    // are re-sorted by their new params, and the new and road-changing drivers go in; the
    // per-class counts of the zone slots are counted up on the way.
    void UpdateLaneLists();
    void InsertInLaneList(uint32_t driver, uint16_t zone, uint8_t road, float key);
    // Out of the list of the driver's previous road; its own links are cleared.
    void UnlinkFromLaneList(uint32_t driver);
    // Two neighbours on a list change places.
    void SwapInLaneList(uint32_t a, uint32_t b);
    // From start, the neighbour a driver with this key and index goes beside: the last one
    // before it, or the first one after it.
    uint16_t FindInLaneList(uint16_t start, float key, uint32_t driver) const;
    // --- the slow tick of the drivers (traffic_vehicle_tick.cpp) ---
    // A lane-change range that plans no lane change (the slow tick takes no time).
    static constexpr uint32_t kNoLaneChanges = 0xFFFFFFFFu;
    // Every active driver older than this tick: released when asked, its route planned, its
    // sensing result taken, its speed and place moved on and a planned lane change made; then
    // the class counts and the lane lists.
    void TickVehicles();
    // Fills the empty route entries: the next road below 80 m ahead, else now and then a lane
    // change two segments on (r mod (changeRange + 1) against the side's weight in 256ths).
    void PlanRoute(uint32_t driver, uint32_t changeRange);
    // A due lane change of route entry 0, in cruise, when the target road is clear 15 m ahead
    // and 20 m behind; one whose segment has passed is dropped.
    void TryLaneChange(uint32_t driver, const TrafficZone& zone);
    // The driver on the road's lane list beside the key: the last one at or before it, or the
    // first one after it; 0xFFFF when the list is empty.
    uint16_t FindOnRoad(uint16_t zone, uint8_t road, float key) const;
    // --- what the drivers sense ahead (traffic_sensing.cpp) ---
    // The controller's pick among stopping at the marker, following the leader and cruising,
    // a later one winning only by more than 0.05, written to the driver's sensing result with
    // its target speed and distance. A stop or gap of FLT_MAX is none.
    void ChooseControl(uint32_t driver, float stop, float gap, float closing);
    // The drivers [first, end) sense the road ahead: each result starts empty, then an active
    // driver older than the last tick takes its control and is released when run into its
    // leader. The next call starts at end.
    void SenseDrivers(uint32_t first, uint32_t end);
    // The distance to the next stop marker showing stop, on the driver's road or, near its end,
    // on the next planned road; true only below 40 m. The driver's marker is found again once
    // passed.
    bool FindStopPoint(uint32_t driver, const TrafficZone& zone, const TrafficRoad& road, float& distance);
    // The nearest vehicle ahead within the range, along the roads to its position plus its rear
    // offset: on the driver's lane list, at the back of the next roads and of the roads after
    // them, or about to come off a road merging in; 0xFFFF (and the range) when none.
    uint16_t FindLeader(uint32_t driver, float range, float& distance) const;
    // On a road merging in, the rearmost driver less than `remaining` from its end; 0xFFFF when
    // none, or when that one is stopped at a marker below 5 m/s.
    uint16_t FindMergingVehicle(uint16_t zone, uint8_t road, float remaining, float& itsRemaining) const;
    // The stop point, the leader within max(2v, 25) x 1.5 and the gap to it, and the control the
    // driver takes from them.
    void SenseDriver(uint32_t driver);
    // Obstacle kinds.
    static constexpr uint32_t kObstaclePlaced = 0;
    static constexpr uint32_t kObstacleLocalCar = 1;
    static constexpr uint32_t kObstacleCar = 2;
    static constexpr uint32_t kObstacleLocalPhysical = 3;
    static constexpr uint32_t kObstacleOtherPhysical = 4;
    // The race cars with a physics vehicle (the local one weighted 0.5), the requested and alive
    // placed and cutscene objects, then the alive physical vehicles; at most 58.
    void BuildObstacleList();
    bool AddObstacle(const KoMathVPU::Vector4& position, float weight, const KoMathVPU::Vector4& velocity,
                     const KoMathVPU::Vector4& forward, uint32_t kind);
    // Whether the driver's vehicle is about to hit the nearest placed object or local physical
    // vehicle in its view: a placed object at once, a physical one when the closing speed covers
    // the distance within 1.5 s.
    bool CheckHazard(uint32_t driver) const;
    // A driver whose route frame lies within 2 m of its leader's is asked to be released.
    void CheckLeaderOverlap(uint32_t driver);
    // --- the drivers' speed (traffic_vehicle_tick.cpp) ---
    // The driver's acceleration from its control mode, then its speed over the slow tick and its
    // brake lights.
    void UpdateDriverSpeed(uint32_t driver);
    // Cruise toward the road's speed, slowed for the curve 40 m ahead; approach a target speed
    // over the control distance; nothing in mode 0 and above 6.
    float DriverAcceleration(uint32_t driver);
    // The centre and unit direction of the route the distance ahead, over the planned next
    // roads; false when the plan ends first.
    bool FindPointAhead(uint32_t driver, float distance, KoMathVPU::Vector4& centre,
                        KoMathVPU::Vector4& direction) const;
    // Moves the driver the slow tick's distance along its road and on to the next, rebuilding its
    // route frame; a dead end or an unloaded next zone releases it. The zone and road follow.
    void AdvanceDriver(uint32_t driver, const TrafficZone*& zone, const TrafficRoad*& road);
    // The driver ends: inactive, off the lane lists, its slot free five slow ticks on; its
    // entity goes, or is kept while physical when the release was not asked for.
    void ReleaseDriver(uint32_t driver);
    void AdvanceDelayedFree();
    // Populates each newly loaded zone, then steps every emitter by the slow tick: one that ran
    // out spawns a vehicle its overshoot past the road's start, unless the rearmost vehicle is
    // within two seconds of travel, and is rearmed in any case.
    void UpdateSpawnEmitters(const TrafficZoneList& arrived);
    // A newly loaded zone's roads get the vehicles their flow holds, chain by chain from the roads
    // not entered from the zone itself, all chains from one carry; its parking spots are offered.
    void PopulateZone(uint16_t zone);
    float PopulateRoadChain(const TrafficZone& zone, uint16_t id, uint8_t road, float carry, uint64_t* visited);
    float PopulateRoad(const TrafficZone& zone, uint16_t id, const TrafficRoad& road, uint8_t r, float carry);
    // A driver of the type at the road position, cruising at the road's speed; 0xFFFF when there
    // is no type, no free driver or a racing car within 50 m.
    uint16_t SpawnVehicle(const TrafficResourceReference* type, uint16_t zone, uint8_t road, float param);
    // The pending request's position snapped to a road, one vehicle of each type of the request
    // mix there; the reply names the last one. The request list keeps the vehicles still alive.
    void SpawnAtRequests();
    // The road segment a requested spawn position snaps to, in the zone holding it: the last
    // segment found whose corners all lie within 10 m, or under the position seen from above
    // (higher than the best so far, lower than 1 m above the position). False when none does.
    bool SnapToRoad(const KoMathVPU::Vector4& position, uint16_t& zone, uint8_t& road, uint32_t& segment) const;
    // The profile of a road of a zone; null when the data names none.
    const TrafficRoadProfile* GetRoadProfile(uint16_t zone, uint8_t road) const;
    // The zone sets and slots before the first placement; departed zones let their traffic go.
    void BuildZoneSets(TrafficZoneList& arrived)
    {
        TrafficZoneList departed;
        UpdateZoneSet(arrived, departed);
        ReleaseDepartedZones(departed);
    }
    // The first two state bytes of the record an entity id names (its binding mode and kind
    // flags), which a race car's contact sound reads; false, out left alone, for an id not of
    // traffic.
    bool GetContactState(uint32_t entityId, uint8_t out[2]) const
    {
        const uint32_t record = entityId - firstEntityId;
        if (record >= TrafficLimits::kRecords)
            return false;
        out[0] = vehicles[record].bindingMode;
        out[1] = vehicles[record].kindFlags;
        return true;
    }

    // --- the traffic job (traffic_job_dispatch.cpp) ---
    // The creation pass when due, the racer snapshot, then one "Traffic" job per batch, waited
    // for in order.
    void DispatchTrafficJob(bool fullUpdate);
    // Rebuilds the racer snapshot from the race cars and the vehicle world; main thread,
    // between dispatches.
    void CaptureRacerSnapshot();
    // The unit direction of the road the local player's car drives along, from the AI's road
    // graph; (1, 0, 0, 0) without a local car with a vehicle, a graph, or a road there.
    void GetPlayerRoadHeading(KoMathVPU::Vector4& out) const;
    // The nearest road node, or, when it lies behind, its neighbour best along forward; null
    // when there is none. The index is written when found.
    static const AIRoadNode* FindRoadNodeAhead(uint16_t* index, const AIData& graph, const KoMathVPU::Vector4& position,
                                               const KoMathVPU::Vector4& forward);
    // --- the traffic sounds (traffic_sounds.cpp) ---
    // The six voices follow the vehicles nearest the local car that ask for a sound; a voice
    // whose vehicle dropped out is stopped at the end of the frame.
    void UpdateVoices();
    // Candidates in order keep or take a slot; at most two voices start in a frame. The slots
    // refreshed leave the unrefreshed bits (bit k is slot k).
    void AssignVoices(const TrafficSoundCandidate* candidates, uint32_t count, uint32_t& unrefreshed);
    // Either racer-zone distance is set (0 or more).
    bool HasRacerZoneLimits() const { return racerZoneDistances[0] >= 0.0f || racerZoneDistances[1] >= 0.0f; }
    // The visible half of every driver that became active without one: drivers near a racer
    // after a restart are let go instead.
    void CreatePendingVehicles();
    // The model of a vehicle description: the index of the loaded model whose data names the
    // description's VehicleComponent model id; the model count when none does.
    uint32_t FindDescriptionModel(const DovResource::THandle& description) const;

    // The running update: the slow tick's full update, or the reduced one of the frames between
    // (the sensing of the next tick spread over them, 50 drivers a frame). Passes whose code has
    // not landed are left out of both.
    void RunMainUpdate(bool slowTick);
    void FullUpdate();
    void ReducedUpdate();
    // Whether the model streamer waits for a load.
    bool IsStreamerIdle() const { return modelStreamer.AreAllRequestsLoaded(); }
    // Every light record gets its world object from the light groups of the data.
    void AssignLightObjects();
    // Releases every driver, then every alive record; the pools start again at the reset.
    void ReleaseEverything();

    // --- members ---
    // Command-fed records.
    TrafficRoadblockVehicleCommand placements[TrafficLimits::kPlaced];
    uint32_t placementCount;
    // The placed objects: the slot, the purpose marks, and the two values the placement brought.
    struct TimedRelease
    {
        uint32_t object;
        uint8_t flags[16];
        float value;
        uint32_t kept;
    } timedReleases[TrafficLimits::kPlaced];
    uint32_t timedReleaseCount;
    uint64_t releaseTime;
    uint8_t releaseArmed;
    uint8_t releaseImmediate;
    TrafficClearInRadiusCommand clearArea;
    uint8_t clearPending;
    TrafficPlacementCommand cutscenePlacements[TrafficLimits::kCutscene];
    uint32_t cutscenePlacementCount;
    struct CutsceneObject
    {
        KoMathVPU::Vector4 damage;
        uint32_t value;
        uint32_t slot;
        uint32_t spare[2];
    } cutsceneObjects[TrafficLimits::kCutscene];
    uint32_t cutsceneObjectCount;
    TrafficSpawnAtCommand spawnAt;
    uint32_t spawnAtCount;
    TrafficIndexList<TrafficLimits::kRequestSpawned> requestSpawned;

    // Lifecycle words.
    uint32_t lifecycleState;
    uint32_t shutdownState;
    uint32_t loadState;
    uint32_t phase;
    int32_t spawnStep;
    int32_t hold;
    uint32_t holdOnStart;
    uint32_t stopStep;
    uint8_t allClear;
    uint8_t restartCountdown;
    uint8_t trafficEnabled;
    int32_t localRaceCar;

    // A: spawning and the free-list shuffles; B: the physical-vehicle passes.
    TrafficRandom randomA;
    TrafficRandom randomB;
    uint32_t batchCount;
    TrafficJobBatchSlot batchSlots[TrafficLimits::kBatches];
    // The job manager the batches go to; the game's main one when null.
    Ot::Jobs::JobManager* jobManager;

    TrafficVehicle vehicles[TrafficLimits::kRecords];
    TrafficGroundProbe groundProbes[TrafficLimits::kDrivers];
    KoMathVPU::Matrix44 worldMatrices[TrafficLimits::kRecords];
    TrafficRecordSet taken;
    TrafficRecordSet alive;
    TrafficRecordSet sphereRegistered;
    TrafficRecordSet bodyCreated;
    TrafficRecordSet physical;
    TrafficRecordSet purpose[TrafficLimits::kPurposeSets];
    TrafficRecordSet visible;
    TrafficRecordSet scratch[2];
    // Cleared at every driving step: the vehicles 20 m or more from their lane target, and a
    // second per-step set.
    TrafficRecordSet farFromLane;
    TrafficRecordSet frameMarks;
    int32_t owners[TrafficLimits::kRecords];

    // Drivers.
    TrafficDriver drivers[TrafficLimits::kDrivers];
    TrafficSensing sensing[TrafficLimits::kDrivers];
    TrafficLaneNode laneNodes[TrafficLimits::kDrivers];
    TrafficObstacle obstacles[TrafficLimits::kObstacles];
    uint32_t obstacleCount;
    // The vehicles the sensing pass asks to be made physical; the physical traffic drains them.
    TrafficSensingRequest sensingRequests[TrafficLimits::kSensingRequests];
    uint32_t sensingRequestCount;
    KoMathVPU::Matrix44 motionStates[TrafficLimits::kDrivers];
    TrafficRecordSet activeDrivers;
    TrafficRecordSet pendingCleanUp;
    TrafficRecordSet forcedRelease;
    TrafficDelayedFree delayedDrivers[TrafficLimits::kDrivers];
    uint32_t delayedDriverCount;
    uint16_t driverFreeList[TrafficLimits::kDrivers];
    uint32_t driverFreeCount;

    TrafficObjectPool<TrafficLimits::kParked> parkedPool;
    TrafficObjectPool<TrafficLimits::kPlaced> placedPool;
    TrafficObjectPool<TrafficLimits::kCutscene> cutscenePool;

    // Zones.
    TrafficZoneList loadedZones;
    TrafficZoneList localZones;
    uint8_t zoneToSlot[TrafficLimits::kZoneIds];
    TrafficZoneSlot zoneSlots[TrafficLimits::kZoneSlots];
    uint64_t zoneSlotSet[2];

    TrafficLights lights;
    TrafficZoneList zonesAdded;
    TrafficZoneList zonesRemoved;
    TrafficZoneChange pendingZoneChanges[TrafficLimits::kPendingZoneChanges];
    uint32_t pendingZoneChangeCount;
    TrafficZoneSet carZones[TrafficLimits::kRaceCars];
    uint16_t startZones[TrafficLimits::kRaceCars];
    uint8_t startZonesValid;
    uint16_t localCarZone;
    TrafficZoneChange latestLocalZoneChange;

    struct Emitter
    {
        uint16_t zone;
        uint8_t road;
        uint8_t spare;
    } emitters[TrafficLimits::kEmitters];
    float emitterTimers[TrafficLimits::kEmitters];
    uint32_t emitterCount;

    // Physical traffic.
    struct NewlyPhysical
    {
        uint16_t vehicle;
        uint16_t value;
        uint32_t mode;
        uint8_t flag;
    } newlyPhysical[TrafficLimits::kNewlyPhysical];
    uint32_t newlyPhysicalCount;
    TrafficIndexList<TrafficLimits::kPhysicalList> networkRequested;
    TrafficIndexList<TrafficLimits::kPhysicalList> localTakes;
    TrafficIndexList<TrafficLimits::kPhysicalList> frameReleases[2];
    TrafficIndexList<TrafficLimits::kPhysicalList> releasedPhysical;
    PhysicalTrafficSlot physicsSlots[TrafficLimits::kPhysicsSlots];
    uint64_t physicsSlotMask;
    // The tyre-effect record of each vehicle-world physics slot; 4095 in every word is none.
    static constexpr uint32_t kEffectSlots = 10;
    static constexpr uint32_t kNoEffect = 4095;
    uint32_t effectRecords[kEffectSlots][4];
    // The skid trail each wheel of a slot is laying; 4095 none.
    uint32_t skidTrails[kEffectSlots][4];
    // The scene sphere of each vehicle (centre, radius in w).
    KoMathVPU::Vector4 spheres[TrafficLimits::kRecords];
    // The race cars and physical vehicles that bring bodies near them, and their mean.
    KoMathVPU::Vector4 interestPoints[TrafficLimits::kRaceCars + TrafficLimits::kRecords];
    uint32_t interestCount;
    // Four movers each in lane form: rows 0-2 the positions' x, y, z, rows 3-5 the velocities'.
    struct MoverBlock
    {
        KoMathVPU::Vector4 rows[8];
    };
    static constexpr uint32_t kMoverBlocks = 16;
    MoverBlock moverBlocks[kMoverBlocks];
    MoverBlock moverBuilding;
    uint32_t moverLane;
    // Non-zero while a model may have scene bodies: it has its scene volume.
    uint32_t modelBodyWords[TrafficLimits::kModels];
    // Set by a slow tick: the queues are thinned on the next frame between ticks.
    uint8_t afterTick;


    // Frame values.
    KoMathVPU::Vector4 localCarPosition;
    KoMathVPU::Vector4 localCarVelocity;
    KoMathVPU::Vector4 localCarForward;
    uint8_t slowTickCounter;
    uint8_t slowTick;
    float slowTickTime;
    float dt;
    float timeScale;
    KoMathVPU::Vector4 dtBroadcast;
    KoMathVPU::Vector4 dtSquaredBroadcast;
    uint32_t maxRenderRecords;
    float presenceRadius;

    // Kill state and densities.
    uint8_t killEnabled;
    uint8_t killFlag;
    KoMathVPU::Vector4 killLocation;
    float racerZoneDistances[2];
    float densityFactor;
    float requestedDensity;
    float densityInEffect;
    uint32_t sensingProgress;
    const TrafficData* data;
    // The job's racer snapshot and the local car's road heading; the job's flags and horizon;
    // the time since the last full update.
    TrafficRacerSnapshot racers;
    KoMathVPU::Vector4 localRoadHeading;
    uint8_t speedSetSelect;
    uint8_t nearestRacerEnabled;
    uint8_t oncomingRacerEnabled;
    float horizon;
    float sinceFullUpdate;
    // One-shot: the next creation pass lets go of drivers near the racers. While the model
    // streamer settles no vehicle is created.
    uint8_t nearRacerCull;
    uint8_t streamerSettling;

    TrafficDriverFuzzy fuzzy;

    uint16_t updateCounter;
    uint32_t moverBlockCount;
    // Sines and cosines of 75 and 60 degrees.
    KoMathVPU::Vector4 directionConstants[2];
    TrafficRecordSet eligible;
    TrafficRecordSet nearSet;
    KoMathVPU::Vector4 interestMean;
    uint8_t noPhysics;
    // The two one-shot checks a restart arms: new vehicles near racers are let go (0), parked
    // cars near racers are not placed (1).
    uint8_t cleanUpRequests[2];
    uint32_t zoneChangeWarning;
    EntityIdBlock* entityIds;
    uint32_t firstSceneModelId;
    uint32_t sceneModelIdCount;
    uint32_t firstSceneInstanceId;
    uint32_t firstEntityId;

    TrafficVehicleEntity entities[TrafficLimits::kRecords];

    TrafficDriverParams driverParams;
    float globalSpeedScale;
    KoMathVPU::Matrix44 cameraMatrix;
    TrafficModelStreamer modelStreamer;
    uint64_t modelVisibleWords[TrafficLimits::kModels];
    // Per model: the components made from its streamed model, which of them are started, and the
    // lamp count of its lamp components.
    CarControllerSet modelComponents[TrafficLimits::kModels];

    // The data load: its requests and completion words, the road data and every model's two
    // model resources, its sound and its record. A load refused by the checks parks in state 4.
    static constexpr uint32_t kRefused = 4;
    BundleResourceRequest dataRequest;
    BundleLoadList attributesList;
    ResourceAcquireList modelList;
    DovResource::THandle dataHandle;
    // The address the data was last checked at.
    const TrafficData* followedData;
    uint32_t wavesStatus;
    uint32_t soundsStatus;
    uint32_t modelCount;
    uint32_t modelNumbers[TrafficLimits::kModels];
    // The model numbers as the model streamer takes them: 64-bit, sign extended.
    int64_t modelIds[TrafficLimits::kModels];
    DovResource::THandle modelA[TrafficLimits::kModels];
    DovResource::THandle modelB[TrafficLimits::kModels];
    DovResource::THandle modelSounds[TrafficLimits::kModels];
    // The shared traffic sound, from the traffic sounds bundle.
    DovResource::THandle sharedSoundBank;
    TrafficVehicleModel models[TrafficLimits::kModels];
    // Each model's local offset matrix, from its model resource B; identity when it has none.
    KoMathVPU::Matrix44 modelLocalMatrices[TrafficLimits::kModels];
    // Per model: why its type is refused, and the streamed model last checked.
    static constexpr uint8_t kGraphicsRefused = 0x01;
    static constexpr uint8_t kStreamedModelRefused = 0x02;
    static constexpr uint8_t kRefusalLogged = 0x04;
    uint8_t modelRefusals[TrafficLimits::kModels] = {};
    DovResource::THandle checkedModels[TrafficLimits::kModels];
    // Per model: its data record's offset in data A (0: no physics), the definition and its index.
    uint32_t modelPhysicsRecords[TrafficLimits::kModels] = {};
    const void* modelPhysicsDefinitions[TrafficLimits::kModels] = {};
    uint32_t modelDefinitionIndices[TrafficLimits::kModels] = {};

    TrafficNetSync netSync;
    // The scene's answers of the frame, whose contact pairs wake proxies; null: none.
    const VX::Scene::SceneOutput* sceneOutput = nullptr;
    // The traffic sounds: the pool on bank 26, its four voices and the six voice slots.
    VoicePool voicePool;
    SampleVoice voices[TrafficLimits::kVoices];
    SoundVoice* voicePointers[TrafficLimits::kVoices] = {};
    TrafficVoiceSlot voiceSlots[TrafficLimits::kVoiceSlots];
};
