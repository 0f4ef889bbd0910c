#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "collision/volumes/collision_volume.h"
#include "core/math/vector.h"
#include "racecar/entity.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "world/trigger_data.h"

struct EntityIdBlock;
struct GameClock;
namespace VX::Scene
{
class SceneCommandBuffer;
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene

// What the trigger module reads of the game flow, game logic, the race cars and the vehicle
// world. The application copies the cars in each sub-step (FillTriggerCars); the module only
// reads them.
struct TriggerCarView
{
    uint8_t hasVehicle = 0;   // the vehicle world holds a vehicle for the car
    uint8_t entityActive = 0; // the race car's entity is active
    uint8_t bodyHeldStill = 0;
    KoMathVPU::Matrix44 entityTransform = {};
    KoMathVPU::Matrix44 carMatrix = {}; // the vehicle world's matrix of the car
    KoMathVPU::Vector4 boundsMin = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 boundsMax = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 bodyVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct TriggerCompetitorView
{
    static constexpr uint8_t kLocal = 0;
    static constexpr uint8_t kRemote = 1;
    static constexpr uint8_t kAI = 2;

    uint8_t active = 0;
    uint8_t type = kLocal;
    int32_t raceCar = -1;
};

struct TriggerLinks
{
    static constexpr uint32_t kCars = 8;

    // The load-all byte: set once the game flow has entered "LOAD_ALL". Null reads as clear.
    const uint8_t* loadAllEntered = nullptr;
    int32_t localPlayerRaceCar = -1;
    TriggerCompetitorView competitors[kCars];
    TriggerCarView cars[kCars];
    // The vehicle world handle's first byte; bit 4 is set while vehicle data is read.
    uint8_t* vehicleWorldFlags = nullptr;
    // Null: found through the module directory (the clock and the two scene buffers).
    GameClock* simClock = nullptr;
    VX::Scene::SceneCommandBuffer* sceneCommands = nullptr;
    VX::Scene::SceneQueryBuffer* sceneQueries = nullptr;
    // The scene's result stream; no results are read while it is null.
    const VX::Scene::SceneOutput* sceneOutput = nullptr;
};

// One live trigger volume: an entity of kind 11 in the program-wide table.
class TriggerSlot : public EntityHead
{
public:
    static constexpr uint32_t kKind = 11;

    // Ids come at registration; one past the table writes no kind byte meanwhile.
    TriggerSlot() : EntityHead(kKind, EntityTypeTable::kIds) {}
    void PostUpdate() override {}
    KoMathVPU::Matrix44* GetWorldMatrix() override { return &transform; }

    KoMathVPU::Matrix44 transform = {};
    uint16_t triggerIndex = TriggerData::kNone;
    uint32_t volumeHandle = 0;
    uint32_t objectNumber = 0;
    uint8_t references = 0;
};

// The world's triggers: keeps scene volumes alive for the triggers around the local player's
// car, asks the scene each sub-step which of them each tested car's centre line crosses, and
// publishes per car the triggers it is in. Main thread only.
class TriggerModule
{
public:
    static constexpr uint32_t kRunning = 3;
    static constexpr uint32_t kSlots = 100;
    static constexpr uint32_t kCars = TriggerLinks::kCars;
    static constexpr uint32_t kCarTriggers = 16;
    static constexpr uint32_t kBlockCells = 25;
    static constexpr uint32_t kEnableCommand = 0;
    static constexpr uint32_t kQueryTagKind = 6;
    static constexpr uint32_t kQueryFilter = 32;
    static constexpr const char* ModuleName = "Trigger";
    static constexpr const char* BundleName = "TRIGGERS.BNDL";
    static constexpr const char* ResourceName = "TriggerData";

    struct CarTriggers
    {
        uint16_t indexes[kCarTriggers];
        uint32_t count;
    };

    TriggerModule() = default;
    TriggerModule(const TriggerModule&) = delete;
    TriggerModule& operator=(const TriggerModule&) = delete;

    // Construction: takes the 100 slot ids and clears the state.
    void Initialise();
    bool Prepare();
    void Update();
    // After the scene's collision steps of the same sub-step.
    void CollectResults();
    bool Shutdown();
    // Does nothing: the volumes and the slot ids outlive the module's shutdown.
    void Release();

    bool IsRunning() const { return prepareState == kRunning; }
    bool HasActiveTriggersChanged() const { return activeIdsChanged != 0; }
    int32_t GetActiveTriggerCount() const { return int32_t(activeIdCount); }
    uint32_t GetActiveTriggerId(uint32_t i) const { return i < activeIdCount ? activeIds[i] : 0; }
    bool IsCarTested(uint32_t car) const { return car < 64 && ((testedCars >> car) & 1) != 0; }
    bool IsCarInTrigger(uint32_t car, uint32_t id, uint8_t kind) const;
    void FindTrigger(uint16_t* index, uint32_t id, uint8_t kind) const;
    void FindNextTrigger(uint16_t* index, uint32_t id, uint8_t kind, uint16_t after) const;
    void FindTriggerNear(uint16_t* index, uint32_t id, const KoMathVPU::Vector4& position) const;
    uint32_t GetCarTriggers(uint32_t car, uint16_t* list, uint32_t max) const;
    // Lookups nothing in the game calls, kept with the others. The first (or next after `after`,
    // 0xFFFF from the start) trigger of a kind whatever its id.
    void FindTriggerOfKind(uint16_t* index, uint8_t kind, uint16_t after) const;
    // A trigger with the id and exactly that kind (255 is a kind like any other here).
    bool HasTrigger(uint32_t id, uint8_t kind) const;
    // Every trigger with the id and kind (255 any), at most `max`; the count written.
    uint32_t CollectTriggers(uint32_t id, uint8_t kind, const TriggerShape** out, uint32_t max) const;
    // The id of the trigger of exactly that kind whose shape lies nearest the point; -1 when none.
    int64_t FindNearestTriggerId(uint8_t kind, const KoMathVPU::Vector4& point) const;
    // Every trigger of the kind (255 any) whose shape lies strictly within the radius, at most
    // `max`; the count written.
    uint32_t CollectTriggersWithin(uint8_t kind, const KoMathVPU::Vector4& point, float radius,
                                   const TriggerShape** out, uint32_t max) const;
    // The point of the trigger's shape nearest to `point`: clamped into a box, on a sphere's
    // surface or inside it, a point trigger's position.
    static KoMathVPU::Vector4 ClosestPointOnTrigger(const TriggerShape& trigger,
                                                    const KoMathVPU::Vector4& point);
    // Null while nothing (or a failed load) is held.
    const TriggerData* GetData() const;
    const TriggerShape* GetTrigger(int32_t index) const;

    // Commands: enabled := enable.
    static bool PostEnable(ModuleCommandBuffer& inbox, bool enable);

    // --- members in their order ---
    BundleResourceRequest loadRequest;
    BundleUnloadList unloadList;
    uint8_t loaded = 0;
    DovResource::THandle requestedHandle;
    uint32_t loadStatus = 0;
    uint32_t prepareState = 0;
    uint32_t shutdownState = 0;
    DovResource::THandle activeHandle;
    CarTriggers carTriggers[kCars] = {};
    uint64_t testedCars = 0;
    uint32_t activeIds[kSlots] = {};
    uint32_t activeIdCount = 0;
    uint8_t activeIdsChanged = 0;
    int32_t currentCellX = -100;
    int32_t currentCellZ = -100;
    TriggerSlot slots[kSlots];
    uint64_t slotsInUse[2] = {};
    CollisionVolume scratchVolume = {};
    uint32_t currentCells[kBlockCells] = {};
    uint32_t currentCellCount = 0;
    uint8_t enabled = 0;
    uint32_t firstVolumeHandle = 0;
    uint32_t firstObjectNumber = 0;
    EntityIdBlock* slotIds = nullptr;
    uint32_t firstSlotId = 0;

    TriggerLinks links;
    ModuleCommandBuffer* inbox = nullptr;

private:
    bool IsSlotUsed(uint32_t k) const { return ((slotsInUse[k >> 6] >> (k & 63)) & 1) != 0; }
    void SetSlotUsed(uint32_t k, bool on);
    int32_t FindSlot(uint16_t triggerIndex) const;
    void RebuildCells(int32_t cx, int32_t cz, const TriggerData& data);
    void CreateVolumes(const TriggerData& data, uint32_t cell);
    void ReleaseVolumes(const TriggerData& data, uint32_t cell);
    void RebuildActiveIds(const TriggerData& data);
    void PostCarQueries(const TriggerData& data);
    void AddHit(const TriggerData& data, uint32_t car, uint16_t entityId);
    GameClock* Clock() const;
    VX::Scene::SceneCommandBuffer* SceneCommands() const;
    VX::Scene::SceneQueryBuffer* SceneQueries() const;
};

using TriggerInbox = ModuleCommandBufferStorage<64, 8192>;

// The inbox's enable command.
struct TriggerEnableCommand
{
    uint32_t id = TriggerModule::kEnableCommand;
    uint32_t zero = 0;
    uint8_t enable = 0;
};
static_assert(sizeof(TriggerEnableCommand) == 12);
