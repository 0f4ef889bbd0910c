#pragma once
// One competitor's scoring as the HUD shows it: the running total, the best single action of
// each score category, the best actions of the result screen and the bounty messages that pop up
// while the player scores. Eight of them, one per competitor slot; the scoring manager hands the
// local competitor's record every score it accepts. Not a root object: screens reach it through
// the pursuit reporter. Main thread only.
#include <cstdint>

#include "core/text/fixed_wide_string.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;
namespace DovBinding
{
class BindingManager;
}

// A score type record of the scoring table: its data record (definition and data) first, its
// type id at byte 16; the rest is read by field name.
namespace ScoreTypeRecord
{
inline constexpr uint32_t kIdByte = 16;
inline constexpr uint32_t kRecordBytes = 20;
// The field that marks a type listed among the result scores.
inline constexpr uint32_t kResultListedField = 0xD55201C9;

// The type of the id in the score table, in table order; the null handle when none.
DovResource::THandle Find(const DovResource::THandle& table, uint32_t typeId);
uint32_t GetId(const DovResource::THandle& type);
// False (out 0) when the type has no "Value".
bool GetValue(const DovResource::THandle& type, int32_t& out);
uint32_t GetCategory(const DovResource::THandle& type);
uint32_t GetString(const DovResource::THandle& type);
uint32_t GetMessage(const DovResource::THandle& type);
bool IsResultListed(const DovResource::THandle& type);
} // namespace ScoreTypeRecord

struct ScoringAction
{
    DovResource::THandle type = {};
    int32_t amount = 0;

    static void RegisterBindingType(DovBinding::BindingManager& manager);
};
static_assert(sizeof(ScoringAction) == 12);

struct ScoringViewModel
{
    static constexpr uint32_t kCategories = 8;
    static constexpr uint32_t kMostPending = 3;
    static constexpr uint32_t kMostResults = 10;
    static constexpr uint32_t kHighlightChars = 128;
    // Text ids of the short distance format.
    static constexpr uint32_t kMetricFormat = 256917;
    static constexpr uint32_t kImperialFormat = 256918;
    // The score type whose value is the running pursuit's bounty.
    static constexpr uint32_t kPursuitBountyType = 618144;
    // Score types whose message goes to the front of its queue.
    static constexpr uint32_t kClosePassType = 618486;
    static constexpr uint32_t kFrontMessageType = 618594;
    // Types of which a later one shows no message while an earlier one is shown.
    static constexpr uint32_t kPriorityTypes[7] = {224982, 224984, 224986, 224988, 224990, 224992, 224994};

    struct PendingMessage
    {
        int32_t handle = 0x7fffffff;
        uint32_t typeId = 0;
        int32_t amount = 0;
    };

    // Stores the module and slot, empties everything and registers the bound types into the
    // module's binding manager (once per manager).
    void Construct(GameLogicModuleData* owner, uint32_t slot);
    static void RegisterBindingType(DovBinding::BindingManager& manager);
    void OnScore(const ScoringAction& action);
    void Update();
    // Empties the highlight, the results and the best category scores.
    void ClearLists();

    uint32_t GetResultCount() const { return resultCount; }
    const ScoringAction* GetResult(uint32_t i) const { return i < resultCount ? &resultScores[i] : nullptr; }
    uint32_t GetPendingCount() const { return pendingCount; }
    const PendingMessage& GetPending(uint32_t i) const { return pendingMessages[i < kMostPending ? i : 0]; }

    ScoringAction highlight;
    FixedWideStringN<kHighlightChars> highlightText;
    ScoringAction bestCategoryScores[kCategories];
    int32_t totalScore = 0;
    GameLogicModuleData* module = nullptr;
    uint32_t competitorIndex = 0;
    PendingMessage pendingMessages[kMostPending];
    uint32_t pendingCount = 0;
    ScoringAction resultScores[kMostResults];
    uint32_t resultCount = 0;
};
