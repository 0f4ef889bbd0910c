#pragma once
// Which HUD layout the UI shows during play: a base layout set chosen by the game mode or the
// scripts, and a stack of up to five temporary overrides the scripts push and pop while a
// cutscene or an introduction runs. One per game-logic module; it outlives mode changes.
#include <cstdint>

class CompetitorsManager;
struct GameLogicModuleData;

struct LayoutSetState
{
    static constexpr uint32_t kMostOverrides = 5;

    void Init(GameLogicModuleData* owner);
    void SetLayoutSet(uint32_t id) { baseLayoutSet = id; }
    // False (nothing pushed) once the five places are taken.
    bool PushLayoutSetOverride(uint32_t id);
    // Nothing on an empty stack; the popped value stays in its place.
    bool PopLayoutSetOverride();
    uint32_t GetActiveLayoutSet() const { return overrideCount > 0 ? overrides[overrideCount - 1] : baseLayoutSet; }

    GameLogicModuleData* module = nullptr;
    CompetitorsManager* competitors = nullptr;
    uint32_t baseLayoutSet = 0;
    uint32_t overrides[kMostOverrides] = {};
    uint32_t overrideCount = 0;
};
