#pragma once
// What the player has just unlocked (ranks, car tiers, weapons, cars, showcase sequences), the
// pictures of the unlock on show, streamed in five at most, and the car tiers with their lock
// state ("Tier"). The lists change only when the screens set them up; the shown assets only
// through the four "SetCurrent..." actions. Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/viewmodels/view_model_binding.h"

struct GameLogicModuleData;

// What the unlock screens read of game logic, filled by the game-logic module; tests put their
// own world in its place. An empty link answers 0, false or "none".
namespace UnlocksWorld
{
struct Links
{
    // The active local competitor is a cop (false without one).
    bool (*localIsCop)() = nullptr;
    // The unlock manager: the new unlocks of a career in order; an asset's unlock state, entries
    // and unlock bounty; its showcase sequence; the first entry after `after` from the bounty on
    // (FindNextUnlock): its unlock id and asset, false at the end.
    int32_t (*newUnlockCount)(bool cop) = nullptr;
    uint32_t (*newUnlock)(bool cop, int32_t index) = nullptr;
    bool (*isUnlocked)(uint32_t asset) = nullptr;
    bool (*hasUnlockEntries)(uint32_t asset) = nullptr;
    int32_t (*unlockBounty)(uint32_t asset) = nullptr;
    uint32_t (*sequence)(uint32_t asset) = nullptr;
    bool (*nextUnlock)(bool cop, int32_t bounty, uint32_t after, uint32_t* unlockId, uint32_t* asset) = nullptr;
    // The asset's pictures: false while the unlock manager has none for it; else the bundle's
    // number and the picture count, and the resource id of picture i.
    bool (*pictures)(uint32_t asset, int32_t* bundleNumber, uint32_t* count) = nullptr;
    uint64_t (*pictureId)(uint32_t asset, uint32_t index) = nullptr;
    // What kind of asset it is: a rank (of the game progression), a weapon (of the weapons
    // manager), a car (of the vehicle list), a tier (of the tier list), an event.
    bool (*isRank)(uint32_t asset) = nullptr;
    bool (*isWeapon)(uint32_t asset) = nullptr;
    bool (*isVehicle)(uint32_t asset) = nullptr;
    bool (*isTier)(uint32_t asset) = nullptr;
    bool (*isEvent)(uint32_t asset) = nullptr;
    // The name of the rank a bounty reaches on a side; the tier list's name of a tier; the
    // weapon definition's "Name"; its stat entry i (name and value text ids, false past them).
    uint32_t (*rankNameForBounty)(int32_t bounty, bool cop) = nullptr;
    uint32_t (*tierName)(uint32_t asset) = nullptr;
    uint32_t (*weaponName)(uint32_t asset) = nullptr;
    bool (*weaponStat)(uint32_t asset, uint32_t index, uint32_t* name, uint32_t* value) = nullptr;
    // The profile's busts, and the busts of the event in progress with its side (-1 without an
    // event, 0 racer, 1 cop).
    int32_t (*profileBusts)() = nullptr;
    int32_t (*eventBusts)() = nullptr;
    int32_t (*eventSide)() = nullptr;
    // The vehicle list in order: id, flag byte (bit 1 selectable), tier number (1 for the first
    // tier) and name text id.
    uint32_t (*vehicleCount)() = nullptr;
    bool (*vehicle)(uint32_t index, uint32_t* id, uint32_t* flags, uint32_t* tier, uint32_t* name) = nullptr;
    // The tier list's definitions, 0-based: headline, description and icon text.
    uint32_t (*tierCount)() = nullptr;
    bool (*tierDefinition)(uint32_t index, uint32_t* headline, uint32_t* description, const char** icon) = nullptr;
    // The online game's current car tier (1-based); false without a selected event.
    bool (*onlineCarTier)(uint32_t* tier) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace UnlocksWorld

namespace DovViewModels
{
// The loader's requests for one asset's pictures, behind an interface so the screens' tests can
// run the loader without a resource manager.
class UnlockPictureRequests
{
public:
    virtual void LoadBundle(const char* name) = 0;
    virtual bool IsLoadPending() = 0;
    virtual void Acquire(const uint64_t* ids, uint32_t count, DovResource::THandle* handles) = 0;
    virtual bool IsAcquirePending() = 0;
    virtual void UnloadBundle(const char* name) = 0;
    virtual bool IsUnloadPending() = 0;

protected:
    ~UnlockPictureRequests() = default;
};

struct UnlocksViewModel final : UnlockPictureRequests
{
    static constexpr uint32_t kMostRanks = 20;
    static constexpr uint32_t kMostTiers = 10;
    static constexpr uint32_t kMostWeapons = 20;
    static constexpr uint32_t kMostVehicles = 120;
    static constexpr uint32_t kMostSequences = 5;
    static constexpr uint32_t kMostPictures = 5;
    static constexpr uint32_t kBundleNameChars = 64; // 63 characters and the terminator
    // Showcase sequences: the general one (skippable) and the two that replace the list.
    static constexpr uint32_t kShowcaseSequence = 815087;
    static constexpr uint32_t kOpeningSequence = 824456;
    static constexpr uint32_t kClosingSequence = 824580;
    // The pictures' resource type; their bundle loads into table 0 as the UI's bundles do.
    static constexpr uint32_t kPictureType = 10;

    enum PictureState : int32_t
    {
        kWaiting = 0,
        kLoadingBundle = 1,
        kAcquiring = 2,
        kShowing = 3,
        kUnloading = 4,
    };

    UnlocksViewModel() = default;
    UnlocksViewModel(const UnlocksViewModel&) = delete;
    UnlocksViewModel& operator=(const UnlocksViewModel&) = delete;

    // Module stored, lists and shown assets cleared, the type and "Unlocks" registered.
    bool Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager);
    static bool RegisterBindingType(DovBinding::BindingManager& manager, UnlocksViewModel* object);
    // Every count, shown asset, name, bounty and the picture state back to 0.
    void ResetLists();

    // The screens' actions.
    void SetupUnlocks();
    void SetCurrentRankUnlock(uint32_t asset);
    void SetCurrentTierUnlock(uint32_t asset);
    void SetCurrentWeaponUnlock(uint32_t asset);
    void SetCurrentVehicleUnlock(uint32_t asset);
    uint32_t GetNextRankUnlock(int32_t bounty, uint32_t after) const;
    uint32_t GetNextWeaponUnlock(int32_t bounty, uint32_t after) const;
    uint32_t GetNextVehicleUnlock(int32_t bounty, uint32_t after) const;
    // The same walks for a career given (cop or racer), from the start of its unlocks.
    uint32_t FindNextRankUnlock(bool cop, int32_t bounty) const;
    uint32_t FindNextWeaponUnlock(bool cop, int32_t bounty) const;
    uint32_t FindNextVehicleUnlock(bool cop, int32_t bounty) const;
    // With a bounty, the listed unlocks whose unlock bounty is at most it; else every one listed.
    int32_t GetUnlocksCount(bool hasBounty, int32_t bounty) const;

    // One step of the picture loader (the set's update).
    void Update();
    // The set's shut-down waits while an unlock's pictures are loaded or on their way.
    bool HasUnlockOnShow() const { return pictureState != kWaiting; }
    // Picture i of the current asset while showing; null otherwise.
    const void* Image(uint32_t index) const;
    int32_t BustCount() const;

    // The requests the loader makes; the model's own lists unless a test puts others in.
    UnlockPictureRequests* requests = this;

    GameLogicModuleData* module = nullptr;
    uint32_t rankUnlocks[kMostRanks] = {};
    uint32_t rankCount = 0;
    uint32_t tierUnlocks[kMostTiers] = {};
    uint32_t tierCount = 0;
    uint32_t weaponUnlocks[kMostWeapons] = {};
    uint32_t weaponCount = 0;
    uint32_t vehicleUnlocks[kMostVehicles] = {};
    uint32_t vehicleCount = 0;
    uint32_t sequenceUnlocks[kMostSequences] = {};
    uint32_t sequenceCount = 0;
    int32_t showcaseSequenceCount = 0;
    uint32_t shownRank = 0;
    uint32_t rankName = 0;
    int32_t rankBounty = 0;
    uint32_t shownTier = 0;
    uint32_t tierName = 0;
    int32_t tierBounty = 0;
    uint32_t shownWeapon = 0;
    uint32_t weaponName = 0;
    int32_t weaponBounty = 0;
    uint32_t vehicleUnlock = 0;
    int32_t vehicleBounty = 0;
    int32_t pictureState = kWaiting;
    uint32_t currentPictureAsset = 0;
    DovResource::THandle pictures[kMostPictures] = {};
    uint32_t pictureCount = 0;
    uint32_t requestCompletion = 0;
    BundleLoadList bundleLoad;
    ResourceAcquireList pictureAcquire;
    BundleUnloadList bundleUnload;
    char bundleName[kBundleNameChars] = {};

    // The model's own requests, through the three lists.
    void LoadBundle(const char* name) override;
    bool IsLoadPending() override;
    void Acquire(const uint64_t* ids, uint32_t count, DovResource::THandle* handles) override;
    bool IsAcquirePending() override;
    void UnloadBundle(const char* name) override;
    bool IsUnloadPending() override;

private:
    // The asset the pictures are for: the car unlock when set, else the shown rank.
    uint32_t PictureAsset() const { return vehicleUnlock != 0 ? vehicleUnlock : shownRank; }
    uint32_t NextOfKind(bool cop, int32_t bounty, uint32_t after, bool (*kind)(uint32_t)) const;
};

class TierDataSource final : public NamedBindingSource<GameLogicModuleData>
{
public:
    const char* GetName() override { return "Tier"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override;

    // A tier is unlocked when a selectable car of it has unlock entries and is unlocked.
    static bool IsTierLocked(uint32_t tier);
};
} // namespace DovViewModels
