#pragma once
// Two small view models of the event screens: the current event's leaderboard as a scrolling menu
// of a fixed number of visible rows, moved one entry per push of the local player's stick, and
// three tips chosen at random, when an event is set up, from those the event offers to the
// player's side. Main thread only.
#include <cstdint>

#include "ui/viewmodels/view_model_binding.h"

struct GameLogicModuleData;

// What the two read of game logic, filled by the game-logic module; tests put their own world in
// its place. An empty link answers 0, false or "none".
namespace EventScreensWorld
{
struct Links
{
    // The current event definition's key; false while no event is current.
    bool (*currentEventKey)(uint32_t* key) = nullptr;
    // The current event's leaderboard, kept by the game modes: entry count; position, name and
    // time (microseconds) of entry i; the event's recommendation time (the most negative value
    // for none) and the recommender's entry number (1-based).
    uint32_t (*entryCount)() = nullptr;
    int32_t (*position)(uint32_t entry) = nullptr;
    const char* (*name)(uint32_t entry) = nullptr;
    int64_t (*time)(uint32_t entry) = nullptr;
    int64_t (*recommendationTime)() = nullptr;
    uint32_t (*recommenderEntry)() = nullptr;
    // The local player's controller: up and down, each 0..1.
    void (*navigation)(float* up, float* down) = nullptr;
    // The current event's tips: count, and tip i's text id and sides.
    uint32_t (*tipCount)() = nullptr;
    bool (*tip)(uint32_t index, uint32_t* text, bool* forCops, bool* forRacers) = nullptr;
    // The local competitor is a cop.
    bool (*localIsCop)() = nullptr;
    // The first 32-bit word of the system module's simulation clock.
    uint32_t (*simulationClockWord)() = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace EventScreensWorld

namespace DovViewModels
{
class LeaderboardViewModel final : public MenuListBase
{
public:
    static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
    static constexpr uint32_t kRows = 100;
    static constexpr float kThreshold = 0.3f;

    uint32_t GetItemCount() override;
    const void* GetItemName(uint32_t) override { return nullptr; }
    void Update() override;

    // Module stored, everything cleared, nothing selected.
    void Initialise(GameLogicModuleData* owner);
    // The type and the "Leaderboard" root.
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    void SetVisibleItemCount(uint32_t count) { visibleRows = count; }

    // The entry the visible row shows, kNoEntry when none.
    uint32_t EntryOfRow(uint32_t row) const;
    bool IsRecommended(uint32_t entry) const;

    GameLogicModuleData* module = nullptr;
    uint32_t eventKey = 0;
    uint32_t visibleRows = 0;
    uint32_t firstVisible = 0;
    uint8_t active = 0;
    uint8_t latch = 0;
};

struct GameTipsViewModel
{
    static constexpr uint64_t kNoEvent = ~0ull;

    // Module stored, no event, no tips; the type and the "GameTipsViewModel" root.
    bool Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager);
    static bool RegisterBindingType(DovBinding::BindingManager& manager, GameTipsViewModel* object);
    // Called when an event is prepared: three tips drawn from those offered to the player's side.
    void ChooseTips();

    GameLogicModuleData* module = nullptr;
    uint64_t eventReference = kNoEvent;
    uint32_t tips[3] = {};
};
} // namespace DovViewModels
