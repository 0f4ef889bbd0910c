#pragma once
// One competitor (racer or cop, local, remote or AI) as the HUD, the lists and the result screens
// show it: times, flags, bounty, score, damage, rank, medal and what its car, manufacturer, road
// and scoring are. The reporter keeps eight, by competitor index, and refreshes them four times a
// second; every competitor list holds copies. Also the bounty reasons of the local player.
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_wide_string.h"

struct KoRaster;
struct GameLogicModuleData;
struct ScoringViewModel;
namespace DovBinding
{
class BindingManager;
}

struct CompetitorInfoVM
{
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr uint32_t kNameCapacity = 32;
    static constexpr uint32_t kFullRankCapacity = 38;
    // The full rank text: "rank" and "name" filled in.
    static constexpr uint32_t kFullRankText = 260775;
    // A warning level this far from 0 counts as a warning.
    static constexpr float kWarningEpsilon = 1.1920929e-7f;
    static constexpr const char* kType = "CompetitorInfoVM";

    CompetitorInfoVM();
    // Copies are whole records whose text references point at their own texts.
    CompetitorInfoVM(const CompetitorInfoVM& other);
    CompetitorInfoVM& operator=(const CompetitorInfoVM& other);

    // The type's properties, once per process.
    static void RegisterBindingType(DovBinding::BindingManager& manager);

    // The module and the road stay as they are.
    void Reset();
    // Every field but the module and the two text references; the texts themselves are copied.
    void CopyFrom(const CompetitorInfoVM& source);
    void Refresh(GameLogicModuleData* owner, int32_t competitor);

    bool IsEmpty() const { return competitorIndex == -1; }
    const char16_t* GetName() const { return name != nullptr ? name->GetText() : nullptr; }
    const char16_t* GetFullRank() const { return fullRank != nullptr ? fullRank->GetText() : nullptr; }
    // The getters' answers; false for no value.
    uint32_t GetMedalStringId(uint32_t k) const;
    const char* GetMedalImage() const;
    int32_t GetTotalBounty() const;
    bool GetRoad(uint32_t& out) const;
    bool GetTransform(KoMathVPU::Matrix44& out) const;
    const struct VehicleListEntry* GetVehicleInfo() const;
    const struct ManufacturerListEntry* GetManufacturerInfo() const;
    int32_t GetVehicleBounty() const;
    float GetRelativeDistance() const;

    int64_t totalTime = kNoTime;
    int64_t personalBest = kNoTime;
    int64_t splitTime = kNoTime;
    int64_t timePenalties = kNoTime;
    uint8_t isCop = 0;
    uint8_t valid = 0;
    uint8_t hasSetFinalTime = 0;
    uint8_t didNotFinish = 0;
    uint8_t racing = 0;
    uint8_t isEliminated = 0;
    uint8_t isSuccessful = 0;
    uint8_t hasSetValidTime = 0;
    uint8_t isLocalPlayer = 0;
    uint8_t isCameraTarget = 0;
    uint8_t hasSetPersonalBest = 0;
    uint8_t hasTakenLeaderboardTop = 0;
    uint8_t hasBeatenBeatItTime = 0;
    uint8_t isBustedOrWrecked = 0;
    uint8_t isAboutToBeBustedOrWrecked = 0;
    uint16_t bounty = 0;
    int16_t score = -1;
    float damage = 0.0f;
    float energy = 0.0f;
    KoRaster* profilePic = nullptr;
    ScoringViewModel* scoring = nullptr;
    int32_t rank = 0;
    int32_t position = -1;
    int32_t roundsWon = 0;
    int32_t medal = 0;
    int32_t road = -1;
    uint32_t rankName = 0;
    uint32_t vehicleId = 0;
    FixedWideStringN<kNameCapacity> nameText;
    FixedWideStringN<kFullRankCapacity> fullRankText;
    // The bound "Name" and "FullRank": wide-text references, as the binding framework reads them.
    const FixedWideString* name = nullptr;
    const FixedWideString* fullRank = nullptr;
    GameLogicModuleData* module = nullptr;
    int32_t competitorIndex = -1;
};

struct BountyEntryVM
{
    static constexpr const char* kType = "BountyEntryVM";
    uint8_t valid = 0;
    int32_t category = 0;
    int32_t amount = 0;
};

struct BountyReasonsVM
{
    static constexpr const char* kType = "BountyReasonsVM";
    static constexpr uint32_t kEntries = 3;
    // The one reason there is: everything the local player earned.
    static constexpr int32_t kTotalCategory = 1;

    static void RegisterBindingType(DovBinding::BindingManager& manager);
    // Entry 0 valid with category 1 and nothing earned; the others cleared.
    void Init();
    void Fill(int32_t totalScore);
    // Entry n when 0 <= n <= 2 and valid, else null.
    const BountyEntryVM* GetBountyReason(int32_t n) const;

    BountyEntryVM entries[kEntries];
};
