#pragma once
// The roadblock manager: it loads the three authored roadblock layouts and the prop models, takes
// roadblock requests from the pursuit code, lays each roadblock's pieces out across the road one
// segment pass at a time, probes every piece against the ground and for clearance through the
// scene module, and spawns the pieces that pass as traffic roadblock vehicles or world props.
// Props a chase comes near are made physical; props can be removed near a point or all at once.
// Main thread only.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;
namespace RoadblockData
{
struct Layout;
struct Piece;
} // namespace RoadblockData

// One piece of a roadblock pass: laid out, probed, then spawned.
struct RoadblockPiece
{
    static constexpr uint32_t kPlaced = 0;
    static constexpr uint32_t kGroundFound = 1;
    static constexpr uint32_t kClearanceSent = 2;
    static constexpr uint32_t kClearanceKnown = 3;

    // The pass's roadblock serial in the high byte, the piece counter in the low byte.
    uint16_t id = 0;
    uint32_t state = kPlaced;
    uint32_t modelKey = 0;
    float yaw = 0.0f;
    // Replaced by the ground hit.
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 second{};
    KoMathVPU::Vector4 normal{};
    KoMathVPU::Vector4 forward{};
    KoMathVPU::Vector4 lateral{};
    // After the ground probe: the ground is usable; after the clearance probe: nothing is in the
    // way.
    uint8_t usable = 0;
};

// A barrier asked of the roadblock manager. The pursuit code fills the request; the manager
// chooses the lateral offset and keeps its building state here. The three points (end A, centre,
// end B) stay zero until the centre segment is laid out.
struct RoadblockRequest
{
    static constexpr uint32_t kMostPieces = 16;

    // The weapon's form: the spawn scalar is the road width the offset is chosen from, and the
    // lifetime and owner are the two values handed to the roadblock vehicles.
    void Set(const KoMathVPU::Vector4& at, const KoMathVPU::Vector4& heading, float seconds, float spawnScalar,
             uint32_t ownerCompetitor, const uint32_t modelWords[2], uint32_t weaponLevel, uint32_t spawnSeed)
    {
        *this = RoadblockRequest{};
        position = at;
        direction = heading;
        lifetime = seconds;
        scalar = spawnScalar;
        roadWidth = spawnScalar;
        owner = ownerCompetitor;
        vehicleValue = seconds;
        vehicleWord = ownerCompetitor;
        model[0] = modelWords[0];
        model[1] = modelWords[1];
        level = weaponLevel;
        seed = spawnSeed;
    }

    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 pointA{};
    KoMathVPU::Vector4 centre{};
    KoMathVPU::Vector4 pointB{};
    uint32_t level = 0;
    // Which of the three authored layouts (0-2) and the road's width.
    uint32_t layoutIndex = 0;
    float roadWidth = 0.0f;
    float lateralOffset = 1.0f;
    float lifetime = 0.0f;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t model[2] = {0, 0};
    uint32_t seed = 0;
    // Simulation microseconds; 0 is taken as the time the manager accepts the request.
    int64_t time = 0;
    // Handed to the roadblock vehicles unchanged.
    float vehicleValue = 0.0f;
    uint32_t vehicleWord = 0;
    // A simulated AI crash: the barrier centre, then the car's position.
    uint8_t crashed = 0;
    KoMathVPU::Vector4 crashCentre{};
    KoMathVPU::Vector4 crashCar{};

    // Building state (the manager's).
    uint32_t stage = 0;
    uint32_t subStage = 0;
    uint8_t centreBuilt = 0;
    uint32_t builtNegative = 0;
    uint32_t builtPositive = 0;
    float spacing = 0.0f;
    // Where the current segment is laid from, and the road's way there.
    KoMathVPU::Vector4 segmentCentre{};
    KoMathVPU::Vector4 segmentDirection{};
    float segmentOffset = 0.0f;
    uint8_t segmentChosen = 0;
    // The centre segment's start and the last piece of each side list, kept until it is done.
    KoMathVPU::Vector4 keptStart{};
    KoMathVPU::Vector4 keptA{};
    KoMathVPU::Vector4 keptB{};
    RoadblockPiece pieces[kMostPieces] = {};
    uint32_t pieceCount = 0;
};

// A roadblock the manager holds: its slot and the serial the slot had when it was taken. Removal
// moves later slots down, so a handle is looked up again each time, never kept as an address.
struct RoadblockHandle
{
    int32_t slot = -1;
    uint32_t serial = 0;
    bool IsValid() const { return slot >= 0; }
};

// A prop a roadblock has placed in the world. The create command's answer is written into
// `status`, so a prop keeps its slot until that answer is in, even once it has been removed.
struct RoadblockProp
{
    static constexpr int32_t kStatic = -1;
    static constexpr int32_t kToWake = 0;
    static constexpr int32_t kRegistering = 1;
    static constexpr int32_t kPhysical = 2;

    RequestStatus status{};
    uint32_t propId = 0;
    KoMathVPU::Vector4 position{};
    int32_t physicsState = kStatic;
    // The slot is taken; a removed prop keeps it while its create answer is pending.
    uint8_t inUse = 0;
    uint8_t removed = 0;

    // The prop's id in the vehicle world: the low 16 bits of the world module's answer.
    uint32_t VehicleWorldId() const { return uint32_t(uint64_t(status.result) & 0xFFFFu); }
};

class RoadblockManager
{
public:
    static constexpr uint32_t kMostRoadblocks = 3;
    static constexpr uint32_t kMostProps = 64;
    static constexpr uint32_t kMostSegments = 9;
    static constexpr uint32_t kLayouts = 3;
    static constexpr uint32_t kPropModels = 7;
    static constexpr uint32_t kLastRoadblockSerial = 125;
    static constexpr float kWideRoad = 12.0f;
    static constexpr float kWakeRadius = 30.0f;
    static constexpr float kRemoveRadius = 15.0f;
    static constexpr uint32_t kMostPerCall = 4;

    static constexpr const char* kBundle = "GAMELOGIC\\ROADBLOCKS.BIN";
    static constexpr uint32_t kBundleFlags = 13;
    static constexpr uint32_t kRecordType = 13;
    static constexpr uint32_t kModelType = 1;
    static constexpr uint32_t kLayoutRecords[kLayouts] = {618074, 618021, 618073};
    // The prop models by model key, and the two roadblock-vehicle keys (vehicle kinds 0 and 1).
    static constexpr uint32_t kPropModelKeys[kPropModels] = {498762, 295618, 417500, 286275,
                                                             618168, 618172, 143052};
    static constexpr const char* kPropModelPaths[kPropModels] = {
        "gamedb://vornex/World/World_Components/XOs_Sawhorse_Police?ID=498762",
        "gamedb://vornex/World/World_Components/XOs_PylonB_1?ID=295618",
        "gamedb://vornex/World/World_Components/XOs_BarrierConstruction_1?ID=417500",
        "gamedb://vornex/World/World_Components/XOs_PylonCausewayA_1?ID=286275",
        "gamedb://vornex/World/World_Components/XOs_BarricadePlasticA_RoadBlock?ID=618168",
        "gamedb://vornex/World/World_Components/XOs_BarricadePlasticB_RoadBlock?ID=618172",
        "gamedb://vornex/World/World_Components/XOs_Sawhorse_1?ID=143052"};
    static constexpr uint32_t kVehicleKeys[2] = {204530, 553406};

    // Roadblock stages.
    static constexpr uint32_t kStageStart = 0;
    static constexpr uint32_t kStageClearTraffic = 1;
    static constexpr uint32_t kStageLayOut = 2;
    static constexpr uint32_t kStageGroundWait = 3;
    static constexpr uint32_t kStageClearance = 4;
    static constexpr uint32_t kStageClearanceWait = 5;
    static constexpr uint32_t kStageSpawn = 6;
    static constexpr uint32_t kStageDone = 8;

    static constexpr float kClearTrafficRadius = 150.0f;
    static constexpr int64_t kClearTrafficLeadUs = 1000000;
    static constexpr float kGroundAbove = 4.0f;
    static constexpr float kGroundBelow = 10.0f;
    static constexpr uint32_t kGroundQuery = 14;
    static constexpr float kClearanceLift = 0.75f;
    static constexpr float kClearanceHalfWidth = 1.5f;
    static constexpr uint32_t kClearanceQuery = 2;
    static constexpr uint32_t kProbeRequester = 4;
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kPushW = 100.0f;

    RoadblockManager() { random.Reset(); }
    RoadblockManager(const RoadblockManager&) = delete;
    RoadblockManager& operator=(const RoadblockManager&) = delete;

    void Init(GameLogicModuleData* owner) { module = owner; }

    // One loader step: true while the bundle and the layout records are on their way and once
    // everything is in, false while the prop models are awaited.
    bool Load();
    // The loader has finished, the simulation clock runs, an event is loaded and the local
    // competitor is inside its challenge's timed range.
    bool IsReady();
    // Advances every roadblock by one stage, then the props' physics states. The loader is
    // stepped here, from the first roadblock asked for until it is done: nothing else asks for
    // it.
    void Update();
    // The scene's answers to the ground and clearance probes.
    void ProcessProbeResults();

    // A copy of the request queued; an invalid handle when three are held or the pursuit rules
    // (the mode's roadblock flag) are off.
    RoadblockHandle AddRoadblock(const RoadblockRequest& request);
    // The queued record, null once it has gone.
    RoadblockRequest* Find(const RoadblockHandle& handle);
    // The roadblock's weapon has ended: its record leaves the list (later ones move down).
    void OnRoadblockEnded(const RoadblockHandle& handle);
    // A simulated AI crash into the barrier.
    void OnRoadblockCrash(const RoadblockHandle& handle, const KoMathVPU::Vector4& centre,
                          const KoMathVPU::Vector4& carPosition);
    // The placed props go once the simulation clock reaches that time (at the next update when
    // immediate).
    void SetEndTime(int64_t time, bool immediate);
    // Every roadblock still being built is dropped.
    void WithdrawAll();
    uint32_t GetCount() const { return count; }

    // The serial of the next layout pass: 0 first, then 1 to 125 and round to 1.
    uint32_t NextRoadblockSerial();
    // The id of the next prop: the world's next entity tag (1 to 1023 and round to 1), which
    // every creator of world entities draws from.
    uint32_t NextPropId();

    // A new static prop at that position, last in the list: its slot, or null with all 64 slots
    // taken (the prop is then not placed).
    RoadblockProp* AddProp(const KoMathVPU::Vector4& position);
    // Static props closer than 30.0 are to be made physical, at most four per call.
    void WakePropsNear(const KoMathVPU::Vector4& position);
    // Static props closer than 15.0 leave the list (world command 3 for each), at most four per
    // call; the ids removed are written to `removedIds` (room for four) and counted in the answer.
    uint32_t RemovePropsNear(const KoMathVPU::Vector4& position, uint32_t* removedIds = nullptr);
    // Every prop leaves the list, world command 3 for each; the ids as above (room for 64).
    uint32_t RemoveAllProps(uint32_t* removedIds = nullptr);
    // Frees the slots of removed props whose create answer has come in.
    void ReleaseAnsweredSlots();
    // Whether a world object's order number lies within the props' run of ids, first to last in
    // the list; the run may wrap past 1023.
    bool IsRoadblockProp(uint32_t orderNumber) const;
    uint32_t GetPropCount() const { return propCount; }
    // The prop at place i of the list (creation order), null past the end.
    RoadblockProp* PropAt(uint32_t i) { return i < propCount ? &props[propOrder[i]] : nullptr; }

    // The segment record of that number, the null handle when the map lacks it.
    DovResource::THandle FindSegment(uint32_t number) const;
    // The model handle of that prop key, the null handle when the map lacks it.
    DovResource::THandle FindPropModel(uint32_t key) const;

    GameLogicModuleData* module = nullptr;

    // Loading.
    uint32_t loaderStage = 0;
    BundleLoadList bundleList;
    ResourceAcquireList acquireList;
    uint32_t bundleCompletion = 0;
    DovResource::THandle layouts[kLayouts] = {};
    // Segment numbers in ascending order, each with the slot of its handle.
    uint32_t segmentNumbers[kMostSegments] = {};
    uint8_t segmentSlots[kMostSegments] = {};
    DovResource::THandle segmentHandles[kMostSegments] = {};
    uint32_t segmentCount = 0;
    // Segment numbers the layouts named beyond the nine the map holds.
    uint32_t segmentsDropped = 0;
    uint32_t propModelKeys[kPropModels] = {};
    DovResource::THandle propModels[kPropModels] = {};
    uint32_t propModelCount = 0;

    ShakeRandom random{};
    uint32_t roadblockSerial = 0;
    // Fixed slots (the world module writes into their status) and the list order over them.
    RoadblockProp props[kMostProps] = {};
    uint8_t propOrder[kMostProps] = {};
    uint32_t propCount = 0;

    int64_t endTime = INT64_MIN;
    uint8_t endNow = 0;
    RoadblockRequest records[kMostRoadblocks] = {};
    uint32_t serials[kMostRoadblocks] = {};
    uint32_t count = 0;
    uint32_t nextSerial = 0;

private:
    void AddSegmentNumber(uint32_t number);
    void Advance(RoadblockRequest& r, bool& remove);
    // Stage 2: the pieces of one sub-stage of the current segment.
    void LayOutPass(RoadblockRequest& r, const RoadblockData::Layout& layout);
    bool ChooseSegment(RoadblockRequest& r, const RoadblockData::Layout& layout, uint32_t& number, float& offset);
    void SegmentDone(RoadblockRequest& r, const RoadblockData::Layout& layout);
    void AddPiece(RoadblockRequest& r, uint16_t id, const RoadblockData::Piece& piece,
                  const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& lateral);
    void SpawnPiece(const RoadblockRequest& r, const RoadblockPiece& piece);
    void UpdatePropPhysics();
    void RemoveAt(uint32_t slot);
    bool RoadblockFlag() const;
};
