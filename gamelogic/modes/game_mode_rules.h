#pragma once
// The rules interface every game mode keeps beside it, and the link each mode embeds: finishing
// positions, times, medals and success as the HUD, the result screens and the scripts ask them.
#include <cstdint>

struct GameLogicModuleData;

// What every game mode embeds beside its rules: the rules' Init hands it the module.
class ModeLink
{
public:
    virtual ~ModeLink() = default;
    virtual void SetModule(GameLogicModuleData* owner) { module = owner; }
    GameLogicModuleData* module = nullptr;
};

// The rules of a mode: finishing positions, times, medals and success. Times in microseconds.
class GameModeRules
{
public:
    virtual ~GameModeRules() = default;
    virtual void Reset() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void Update() {}
    virtual int32_t GetFinishPosition(int32_t competitor) { return (void)competitor, -1; }
    virtual void GetRaceTime(uint64_t& out, int32_t competitor) { (void)competitor, out = 0; }
    virtual void GetBestTime(uint64_t& out, int32_t competitor) { (void)competitor, out = 0; }
    virtual int32_t GetMedal(int32_t competitor) { return (void)competitor, 0; }
    virtual bool IsSuccessful(int32_t competitor) { return (void)competitor, true; }
    virtual bool CompetitorRule(int32_t competitor) { return (void)competitor, true; }
    virtual void SetFinishPosition(int32_t competitor, int32_t position) { (void)competitor, (void)position; }

    // Stores the module and the link, gives the link the module, then resets.
    void Init(GameLogicModuleData* owner, ModeLink* modeLink);
    // The module cleared, then reset.
    void Shutdown();
    // The empty hook a competitor's arrival or departure reaches through the mode.
    void OnCompetitorChanged(int32_t competitor) { (void)competitor; }

    GameLogicModuleData* module = nullptr;
    ModeLink* link = nullptr;
};
