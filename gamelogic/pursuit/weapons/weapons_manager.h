#pragma once
// Every live weapon of a game: the weapon bundles, definitions, level records and models it
// loads, the competitors' weapon levels and recharge times, creation from requests (here or over
// the network), the per-frame ageing, updates and removals, and the three per-frame event queues
// the race rules and scripts read. The mode manager owns the one instance.
#include <algorithm>
#include <cstdint>

#include "gamelogic/pursuit/weapons/weapon.h"
#include "resource/loader/request_lists.h"

class NetworkMessage;

struct WeaponHitEvent
{
    uint32_t victim = 0;
    // The same competitor again, or the sending competitor for a hit a peer reported.
    uint32_t reporter = 0;
    uint32_t owner = 0;
    uint32_t type = 0;
    uint8_t success = 0;
    uint32_t level = 0;
};

// A weapon created or removed this frame.
struct WeaponQueueEvent
{
    uint32_t owner = 0;
    uint32_t target = 0;
    uint32_t type = 0;
};
using WeaponSpawnEvent = WeaponQueueEvent;
using WeaponExpiryEvent = WeaponQueueEvent;

class HelicopterWeapon;

class WeaponsManager : public BundleLoadList
{
public:
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kPoolSlots = 70;
    // A pool slot holds the largest pool class, in 16-byte steps (512 bytes at most).
    static constexpr uint32_t kSlotBytes =
        uint32_t((std::max({sizeof(EmpWeapon), sizeof(SpikeStripWeapon), sizeof(OverdriveWeapon), sizeof(JammerWeapon)}) +
                  15) & ~size_t(15));
    static constexpr uint32_t kRoadblockSlots = 2;
    static constexpr uint32_t kHelicopterSlots = 2;
    static constexpr uint32_t kHelicopterBytes = 8192;
    static constexpr uint32_t kLiveCapacity = 70;
    static constexpr uint32_t kHitCapacity = 16;
    static constexpr uint32_t kPendingCapacity = 4;
    static constexpr uint32_t kSpawnCapacity = 70;
    static constexpr uint32_t kExpiryCapacity = 70;
    static constexpr uint32_t kLevelRecords = 40;
    static constexpr uint32_t kModels = 5;
    static constexpr uint32_t kLevels = 3;
    static constexpr uint32_t kLoaded = 6;
    static constexpr uint32_t kDataTable = 13;
    static constexpr uint32_t kSoundTable = 9;
    static constexpr uint32_t kSoundSecondTable = 6;
    static constexpr uint32_t kModelTable = 0;
    static constexpr uint32_t kMeshTable = 1;
    static constexpr uint32_t kNumberedHigh = 0x01000000;
    static constexpr float kSpikeStripClearRadius = 100.0f;
    static constexpr float kContractSeconds = 0.75f;
    static constexpr const char* kWeaponSoundBundle = "GAMELOGIC\\WEAPONSOUND.BNDL";
    static constexpr const char* kWeaponBundle = "GAMELOGIC\\WEAPONS.BNDL";
    static constexpr const char* kHelicopterSoundBundle = "GAMELOGIC\\HELICOPTERSOUNDS.BNDL";
    // The definition resource of each type, by type.
    static constexpr uint32_t kDefinitionNumbers[WeaponType::kTableSize] = {
        0, 224664, 261050, 590608, 261051, 204531, 590609, 618189, 261053, 224639, 224672, 224689};
    // Helicopter stages 1, 2 and 3, the cop's and the racer's spike strip.
    static constexpr const char* kModelNames[kModels] = {
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_FED_01/COP_HEL_FED_01_WC?ID=405753",
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_02/COP_HEL_FED_01_WC_Stage2?ID=677430",
        "gamedb://vornex/World/Models/Helicopter/COP_HEL_03/COP_HEL_FED_01_WC_Stage3?ID=677444",
        "gamedb://vornex/World/Models/PSW/Cop_Spikestrip?ID=423680",
        "gamedb://vornex/World/Models/PSW/Racer_Spikestrip?ID=331406"};

    WeaponsManager();
    WeaponsManager(const WeaponsManager&) = delete;
    WeaponsManager& operator=(const WeaponsManager&) = delete;

    // ---- Lifecycle (the mode manager's calls) ----
    void Init(GameLogicModuleData* owner);
    // One step of the bundle loading; true once loaded.
    bool LoadWeaponBundles();
    void Update();
    void RemoveCompetitorWeapons(int32_t competitor);
    void NotifyWeapons();
    bool IsShutdownDone() const;
    void OnRelease();
    // The three event queues emptied (the pending requests stay).
    void ClearEventQueues();
    // Messages 22 to 30; each is marked handled.
    void HandleMessage(NetworkMessage& message);

    // ---- Creation and removal ----
    // Not authoritative: "RequestWeapon" to the host; else queued unless 4 are pending.
    void RequestWeapon(const WeaponRequest& request);
    void CreateWeapon(const WeaponRequest& request, uint32_t id, bool notify);
    void RemoveWeapon(int32_t owner, uint32_t id, bool notify);
    void RemoveAllWeapons();
    // This machine creates weapons and gives them their ids: offline, or hosting.
    bool IsAuthoritative() const;

    // ---- Lookups (first match in list order) ----
    Weapon* FindWeapon(int32_t owner, uint32_t type) const;
    Weapon* GetWeapon(int32_t owner, uint32_t type) const { return FindWeapon(owner, type); }
    Weapon* FindWeaponOfType(uint32_t type) const;
    Weapon* FindWeaponById(uint32_t id) const;
    uint32_t CountWeaponsOfType(uint32_t type) const;
    bool IsWeaponActive(int32_t competitor, uint32_t type) const;
    // The nearest live weapon of the type to the competitor's active car, with its distance.
    Weapon* GetDistanceToWeapon(int32_t competitor, uint32_t type, float& distance) const;
    void ExpireLocalSpikeStripsNear(const KoMathVPU::Vector4& position);
    // The body record of a live helicopter by the id its body knows; null without one. Inline:
    // the world and vehicle modules reach it through game logic's published state.
    WeaponData* FindWeaponDataById(uint16_t id)
    {
        for (uint32_t i = 0; i < kHelicopterSlots; ++i)
            if (helicopterInUse[i] != 0 && helicopterBodies[i] != nullptr && helicopterBodies[i]->id == id)
                return helicopterBodies[i];
        return nullptr;
    }
    uint32_t GetLiveCount() const { return liveCount; }
    Weapon* GetLive(uint32_t index) const { return index < liveCount ? live[index] : nullptr; }

    // ---- Queues, 0-based (scripts); null past the count ----
    const WeaponHitEvent* GetHitEvent(int32_t index) const;
    const WeaponSpawnEvent* GetSpawnEvent(int32_t index) const;
    const WeaponExpiryEvent* GetExpiryEvent(int32_t index) const;
    // Appends; false (and dropped) when the queue is full.
    bool AppendHit(const WeaponHitEvent& event);

    // ---- Definitions, levels and availability ----
    const DovResource::THandle& GetDefinitionHandle(uint32_t type) const;
    WeaponDefinition GetDefinition(uint32_t type) const { return WeaponDefinition(GetDefinitionHandle(type)); }
    int32_t GetUnlockedLevel(const DovResource::THandle& definitionHandle) const;
    int32_t GetWeaponLevel(int32_t competitor, uint32_t type) const;
    bool IsTypeDisabled(uint32_t type) const;
    float GetLifetime(uint32_t type, int32_t level) const;
    // The first imported record when none has the number; null when none was imported.
    DovResource::THandle FindLevelRecord(uint32_t number) const;
    void SetupChallengeWeaponAvailability(uint32_t localId, uint32_t aiDefaultId, const uint32_t competitorIds[8]);
    bool IsWeaponAvailabilityDataLoaded() const;
    void LoadStoredLevels(int32_t competitor);
    void SetupWeaponAvailabilityForCompetitor(int32_t competitor);
    void ResetWeaponAvailability();
    int32_t GetAvailableCount(int32_t competitor, uint32_t type) const;
    float GetInitialCharge(int32_t competitor, uint32_t type) const;
    float GetRecharge(int32_t competitor, uint32_t type) const;
    // The type's HUD sound (its definition's creation sound) as a full sound id; 0 without one.
    uint64_t GetHudSound(uint32_t type) const;
    // The live weapon the HUD shows for the owner and type: remaining and full lifetime.
    bool GetLiveLifetime(int32_t owner, uint32_t type, float& remaining, float& full) const;
    bool IsTypeOnScene(uint32_t type) const { return FindWeaponOfType(type) != nullptr; }

    // The live counts the weapons keep through their Init and Release.
    void CountWeapon(uint32_t owner, uint32_t type, int32_t delta);
    uint32_t GetLiveCountOfType(uint32_t type) const { return type < WeaponType::kTableSize ? liveByType[type] : 0; }
    uint32_t GetLiveCountOf(uint32_t owner, uint32_t type) const;

    // The storage a weapon of the type takes: its first free slot marked in use; null when full.
    void* TakeSlot(uint32_t type);
    // The flying helicopter built in that helicopter slot.
    HelicopterWeapon& Helicopter(uint32_t slot);
    // The slot of a live weapon marked free.
    void FreeSlot(const Weapon* weapon);
    // The process-wide instance counter (tests read it).
    static uint32_t& NextInstanceId();

    // ---- State ----
    GameLogicModuleData* module = nullptr;
    uint32_t weaponsLoadState = 0;
    uint32_t helicopterSoundState = 0;
    int32_t storedCopLevel[kCompetitors] = {};
    int32_t storedRacerLevel[kCompetitors] = {};
    int32_t localLevelOverride = -1;
    DovResource::THandle definitions[WeaponType::kTableSize] = {};
    DovResource::THandle helicopterSoundBank{};
    DovResource::THandle levelRecords[kLevelRecords] = {};
    uint32_t levelRecordCount = 0;
    Weapon* live[kLiveCapacity] = {};
    uint32_t liveCount = 0;
    alignas(16) uint8_t pool[kPoolSlots][kSlotBytes];
    uint8_t poolInUse[kPoolSlots] = {};
    RoadBlockWeapon roadblocks[kRoadblockSlots];
    uint8_t roadblockInUse[kRoadblockSlots] = {};
    // The helicopter slots' flying helicopters, built in place by the factory.
    alignas(16) uint8_t helicopters[kHelicopterSlots][kHelicopterBytes];
    uint8_t helicopterInUse[kHelicopterSlots] = {};
    // The helicopter slots' body records, for the lookup the lower modules make inline.
    WeaponData* helicopterBodies[kHelicopterSlots] = {};
    uint8_t liveByOwner[kCompetitors][WeaponType::kLast] = {};
    uint8_t liveByType[WeaponType::kTableSize] = {};
    WeaponHitEvent hits[kHitCapacity] = {};
    uint32_t hitCount = 0;
    WeaponRequest pending[kPendingCapacity] = {};
    uint32_t pendingCount = 0;
    WeaponSpawnEvent spawned[kSpawnCapacity] = {};
    uint32_t spawnedCount = 0;
    WeaponExpiryEvent expired[kExpiryCapacity] = {};
    uint32_t expiredCount = 0;
    ResourceAcquireList bundleImports;
    ResourceAcquireList modelImports;
    float recharge[kCompetitors][WeaponType::kTableSize] = {};
    uint8_t modelsRequested = 0;
    DovResource::THandle models[kModels] = {};
    DovResource::THandle localAvailability{};
    DovResource::THandle aiDefaultAvailability{};
    DovResource::THandle competitorAvailability[kCompetitors] = {};
    uint32_t localAvailabilityId = 0;
    uint32_t aiDefaultAvailabilityId = 0;
    uint32_t competitorAvailabilityIds[kCompetitors] = {};

private:
    void StepHelicopterSounds();
    void StepModels();
    // Removes live entry index: expired queue, slot freed, Release, last entry into the gap.
    void RemoveAt(uint32_t index);
    // The availability data a competitor's counts come from; null for a remote competitor.
    const DovResource::THandle* AvailabilityFor(int32_t competitor) const;
    const VastrelInstance* TypeRecord(int32_t competitor, uint32_t type) const;
    int32_t PlayerOf(int32_t competitor) const;
    void HandleHit(NetworkMessage& message);
    void HandleRequest(NetworkMessage& message);
    void HandleAdd(NetworkMessage& message);
};

static_assert(WeaponsManager::kSlotBytes <= 512 && WeaponsManager::kSlotBytes % 16 == 0, "pool slots of 512 bytes at most");
static_assert(alignof(SpikeStripWeapon) <= 16 && alignof(EmpWeapon) <= 16 && alignof(OverdriveWeapon) <= 16 &&
                  alignof(JammerWeapon) <= 16,
              "the pool's 16-byte alignment holds every pool class");
