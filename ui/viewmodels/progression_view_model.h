#pragma once
// The player's career progression for the screens and scripts: "Progression" (ranks, bounty and
// the progress towards the next rank, with and without the event in progress), "Ranks" (the rank
// lists of both sides) and "DriverDetails" (time played, wins, cars, weapon levels, milestones and
// the whole-game completion). Nothing is kept: every read asks the game again. Main thread only.
#include <cstdint>

#include "ui/viewmodels/view_model_binding.h"

class DateTime;
struct GameLogicModuleData;

// What progression reads of game logic, filled by the game-logic module; tests put their own
// world in its place. An empty link answers 0, false or "none". A side is true for the cop side.
namespace ProgressionWorld
{
// One milestone definition as the career screens see it: the statistic it follows and its level
// thresholds in the statistic's unit.
struct Milestone
{
    static constexpr uint32_t kMostLevels = 16;
    int64_t value = 0;
    int64_t thresholds[kMostLevels] = {};
    uint32_t levelCount = 0;
};

struct Links
{
    // The ranks: the highest granted rank number (0 none); whether the rank number exists; its
    // unlock bounty (0 when it does not); the rank a bounty reaches; the highest rank number and
    // the largest threshold; the rank's name and level texts (0 when it does not exist).
    int32_t (*currentRank)(bool cop) = nullptr;
    bool (*hasRank)(int32_t rank, bool cop) = nullptr;
    int32_t (*rankBounty)(int32_t rank, bool cop) = nullptr;
    int32_t (*rankForBounty)(int32_t bounty, bool cop) = nullptr;
    int32_t (*highestRank)(bool cop) = nullptr;
    int32_t (*topBounty)(bool cop) = nullptr;
    uint32_t (*rankName)(int32_t rank, bool cop) = nullptr;
    uint32_t (*rankLevelText)(int32_t rank, bool cop) = nullptr;
    // The profile's bounty of the side; the event in progress: its bounty and side (-1 without an
    // event, 0 racer, 1 cop).
    int32_t (*profileBounty)(bool cop) = nullptr;
    int32_t (*eventBounty)() = nullptr;
    int32_t (*eventSide)() = nullptr;
    // The active local competitor's side: -1 without one, 0 racer, 1 cop.
    int32_t (*localSide)() = nullptr;
    bool (*recommendationIsNew)() = nullptr;
    bool (*creationDate)(DateTime* out) = nullptr;
    // Career statistics of the side (microseconds, metres).
    int64_t (*timePlayed)(bool cop) = nullptr;
    int64_t (*onlineTimePlayed)(bool cop) = nullptr;
    float (*distanceDriven)(bool cop) = nullptr;
    int32_t (*shortcutsFound)() = nullptr;
    int32_t (*shortcutsTotal)() = nullptr;
    // The career's event groups, each with its side and event ids; the award (0 none, 1 .. 3) of
    // an event on a side.
    uint32_t (*eventGroupCount)() = nullptr;
    bool (*eventGroup)(uint32_t index, bool* cop, const uint32_t** events, uint32_t* count) = nullptr;
    uint32_t (*award)(uint32_t event, bool cop) = nullptr;
    // The race-car module's vehicle list in order: the car's id and flag word; its unlock state,
    // unlock bounty and whether the profile has driven it.
    uint32_t (*vehicleCount)() = nullptr;
    bool (*vehicle)(uint32_t index, uint32_t* id, uint32_t* flags) = nullptr;
    bool (*isUnlocked)(uint32_t asset) = nullptr;
    int32_t (*unlockBounty)(uint32_t asset) = nullptr;
    bool (*wasDriven)(uint32_t vehicle) = nullptr;
    // The weapons manager's level of weapon 0 .. 7 (helicopter, road block, cop spike strip, cop
    // EMP, jammer, turbo, racer spike strip, racer EMP).
    int32_t (*weaponLevel)(uint32_t weapon) = nullptr;
    // The milestone the career screens name by the hash of its name in a category of the
    // milestone type; second asks for a driving milestone's second definition.
    bool (*milestone)(uint32_t nameHash, int32_t type, bool second, Milestone* out) = nullptr;
    // Levels reached, and levels that exist, over every milestone definition of the type.
    uint32_t (*levelsReached)(int32_t type) = nullptr;
    uint32_t (*levelsTotal)(int32_t type) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace ProgressionWorld

namespace DovViewModels
{
struct ProgressionViewModel
{
    static constexpr uint32_t kCopHeading = 251242;
    static constexpr uint32_t kRacerHeading = 251243;

    // Stores the module and the manager, registers the type and publishes "Progression".
    bool Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager);
    static bool RegisterBindingType(DovBinding::BindingManager& manager, ProgressionViewModel* object);

    // The side a parameterised getter's 0-based index names: the key's hash is index + 1.
    static bool SideOfParameter(uint32_t index);

    // The terms of the screens for a side (true = cop).
    static int32_t Rank(bool cop);
    static int32_t NextRank(bool cop);
    static int32_t NextAfter(int32_t rank, bool cop);
    static int32_t Threshold(int32_t rank, bool cop);
    static int32_t ProfileBounty(bool cop);
    static int32_t EventInclusiveBounty(bool cop);
    // (x - B(r)) / (B(next) - B(r)) clamped to [0, 1]; a zero span gives 1 above B(r), else 0.
    static float Fraction(int32_t bounty, int32_t rank, int32_t next, bool cop);
    // Whole-game completion in percent.
    static float TotalGameComplete();

    GameLogicModuleData* module = nullptr;
    DovBinding::BindingManager* bindings = nullptr;
};

class RanksDataSource final : public NamedBindingSource<GameLogicModuleData>
{
public:
    const char* GetName() override { return "Ranks"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override;
};

class DriverDetailsDataSource final : public NamedBindingSource<GameLogicModuleData>
{
public:
    const char* GetName() override { return "DriverDetails"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t position, DovBinding::BindingReader& reader) override;
};
} // namespace DovViewModels
