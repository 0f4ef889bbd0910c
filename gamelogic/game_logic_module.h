#pragma once
#include <cstdint>

#include "app/modules/module_command.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "core/math/vector.h"
#include "gamelogic/weapon_data.h"
#include "gamelogic/world_object_value_table.h"
#include "racecar/car_controls.h"
#include "racecar/race_car_commands.h"

// The competitor kinds.
enum ECompetitorType : uint32_t
{
    kCompetitorLocalPlayer = 0,
    kCompetitorRemotePlayer = 1,
    kCompetitorAI = 2,
};

// Who drives a competitor's car.
enum ECompetitorController : int32_t
{
    kControllerNone = -1,
    kControllerHuman = 0,
    kControllerAI = 1,
    kControllerNetwork = 2,
};

// The fields of a competitor record the vehicle world, the vehicle sounds and the race cars read:
// its kind, who drives it, the race car it drives (and the spawn request that brings it), its
// nitrous state (a forced flag, else an override > 0 on, < 0 off, else the boosting flag), the
// five reasons that lock its controls and the controls last received from its owning machine.
struct Competitor
{
    uint8_t active = 0;
    uint32_t competitorType = kCompetitorAI;
    int32_t controller = kControllerNone;
    int32_t index = -1;
    int32_t playerId = -1;
    int32_t grid = -1;
    int32_t raceCar = -1;
    uint8_t isCop = 0;
    uint8_t boostForced = 0;
    int8_t boostOverride = 0;
    uint8_t boosting = 0;
    // Competitors of one team are on the same side in collisions; kNoTeam is nobody's side.
    static constexpr uint8_t kNoTeam = 0xFF;
    uint8_t team = kNoTeam;
    // The float a game-logic manager keeps for the competitor, and whether the current game
    // mode lists it for the local player's entry.
    float managedValue = 0.0f;
    uint8_t listedForLocalPlayer = 0;
    uint8_t controlLocks[5] = {};
    // Throttle, brake, handbrake, steering, nitrous amount; then the nitrous-on byte.
    float remoteControls[5] = {};
    uint8_t remoteNitrousOn = 0;
    ModuleRequestStatus carRequest{0, -1};
    // Set while an EMP hit holds the competitor (its lamps flicker, its siren blips).
    uint8_t hitByEmp = 0;

    // A fresh record in a slot, driven as its kind says (local by hand, remote from the network,
    // AI by its driver).
    void Construct(int32_t slot, ECompetitorType type, int32_t player, int32_t gridSlot, bool cop);
    // Binds the car a finished spawn request answered.
    void Update();
    // The controls for the competitor's car this step: from the local player's input, the AI
    // driver (none yet: all zero) or the last controls received; a control lock stops the car.
    void GatherControls(CarControls& controls) const;
};

struct CutsceneManager
{
    static constexpr uint32_t kPlayingState = 3;
    uint32_t state = 0;
    uint8_t playing = 0;
};

// Least version of the game-logic module: its lifecycle, the three update steps, the post step,
// the post-processing flag and render value the render step reads, and the slow-frame command.
class GameLogicModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kSlowFrameCommand = 5;

    GameLogicModule() : ModuleStandIn("GameLogic", 11) {}

    void Initialise()
    {
        Log("Initialise");
        state = 0;
    }
    bool Prepare() { return StandInPrepare(); }
    void Update()
    {
        Log("Update");
        for (Competitor& c : competitors)
            if (c.active != 0)
                c.Update();
    }
    void UpdateAfterSceneSync() { Log("UpdateAfterSceneSync"); }
    void UpdateEndOfStep() { Log("UpdateEndOfStep"); }
    void PostStep() { Log("PostStep"); }
    void FinishPostStep() { Log("FinishPostStep"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    uint8_t* GetPostFxFlag() { return &postFxFlag; }
    uint32_t GetRenderValue() const { return renderValue; }

    static constexpr int32_t kCompetitors = 8;

    // Takes the first free slot for a new competitor (a local one becomes the local competitor);
    // -1 when all eight are taken.
    int32_t AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop);
    // Asks the race cars for the competitor's car: a standing car with its engine on, streamed and
    // placed at once; the car is bound when the race cars answer. False when the slot is not an
    // active competitor or the race cars' inbox takes no command.
    bool SpawnCar(int32_t competitor, uint32_t vehicle, uint32_t variant, const KoMathVPU::Vector4& position,
                  const KoMathVPU::Vector4& direction);

    // The local player's race car, -1 for none.
    int32_t localPlayerRaceCar = -1;
    Competitor competitors[kCompetitors];
    int32_t localCompetitor = -1;
    CutsceneManager cutscene;
    // The game mode's say over whether a hit may wreck: asked when set, answered by the decision.
    uint8_t gameModeDecidesWreck = 0;
    uint8_t gameModeWreckDecision = 0;
    // The car-select screen shows, and the controls its car gets while it does.
    uint8_t carSelectShowing = 0;
    CarControls carSelectControls;
    uint8_t postStepFlag = 0;
    uint8_t postFxFlag = 0;
    uint32_t renderValue = 0;
    // A part of the module the published state refers to.
    uint32_t uiSystem = 0;
    // What game logic sets for world-object behaviours (gates, lights).
    WorldObjectValueTable worldObjectValues;
    WeaponDataTable weapons;
    // Two flags game logic keeps per race car; a car with the first set and the second clear
    // drops its third state bit.
    uint8_t carFlags[8][2] = {};
};

// The game-logic module's published state: one word more than a plain handle, between the flags
// and the module pointer.
struct GameLogicModuleState
{
    GameLogicModuleState() = default;
    GameLogicModuleState(GameLogicModule* owner, void* uiSystemPart)
        : flags(ModuleHandle::kValid), uiSystem(uiSystemPart), module(owner)
    {
    }

    int32_t GetLocalPlayerRaceCarIndex() const { return module != nullptr ? module->localPlayerRaceCar : -1; }
    // The weapon of that id, null when there is none.
    WeaponData* FindWeaponDataById(uint16_t id) const
    {
        return module != nullptr ? module->weapons.FindWeaponDataById(id) : nullptr;
    }
    bool IsCompetitorBoosting(int32_t competitor) const
    {
        if (module == nullptr || competitor < 0 || competitor >= GameLogicModule::kCompetitors)
            return false;
        const Competitor& c = module->competitors[competitor];
        if (c.boostForced != 0)
            return true;
        if (c.boostOverride != 0)
            return c.boostOverride > 0;
        return c.boosting != 0;
    }
    // The competitor's managed value in four lanes; zero for a handle that names none.
    void GetCompetitorValue(KoMathVPU::Vector4& out, int32_t competitor) const
    {
        const Competitor* c = GetCompetitor(competitor);
        const float v = c != nullptr ? c->managedValue : 0.0f;
        out = KoMathVPU::Vector4{v, v, v, v};
    }
    // False for a handle that names none, or when the mode keeps no such list.
    bool IsCompetitorListedForLocalPlayer(int32_t competitor) const
    {
        const Competitor* c = GetCompetitor(competitor);
        return c != nullptr && c->listedForLocalPlayer != 0;
    }
    // Null for an index out of range.
    const Competitor* GetCompetitor(int32_t index) const
    {
        return module != nullptr && index >= 0 && index < GameLogicModule::kCompetitors
                   ? &module->competitors[index]
                   : nullptr;
    }
    // -1 when the index names no competitor.
    int32_t GetCompetitorType(int32_t index) const
    {
        const Competitor* c = GetCompetitor(index);
        return c != nullptr ? int32_t(c->competitorType) : -1;
    }
    int32_t GetLocalCompetitorIndex() const { return module != nullptr ? module->localCompetitor : -1; }
    // The active competitor that drives the race car, -1 none.
    int32_t FindCompetitorByRaceCar(int32_t car) const
    {
        for (int32_t i = 0; module != nullptr && car >= 0 && i < GameLogicModule::kCompetitors; ++i)
            if (module->competitors[i].active != 0 && module->competitors[i].raceCar == car)
                return i;
        return -1;
    }
    // False for a handle that names none.
    bool IsCompetitorHitByEMP(int32_t competitor) const
    {
        const Competitor* c = GetCompetitor(competitor);
        return c != nullptr && c->hitByEmp != 0;
    }
    // False (and the flags left alone) for a car index outside 0..7.
    bool GetCarFlags(int32_t car, bool& first, bool& second) const
    {
        if (module == nullptr || car < 0 || car >= 8)
            return false;
        first = module->carFlags[car][0] != 0;
        second = module->carFlags[car][1] != 0;
        return true;
    }
    const CutsceneManager* GetCutsceneManager() const
    {
        return module != nullptr ? &module->cutscene : nullptr;
    }
    // False when the game mode leaves the may-wreck flag alone; else true with its decision.
    bool DecideMayWreck(int32_t victimCar, int32_t attackerCar, bool* mayWreck) const
    {
        (void)victimCar;
        (void)attackerCar;
        if (module == nullptr || module->gameModeDecidesWreck == 0)
            return false;
        *mayWreck = module->gameModeWreckDecision != 0;
        return true;
    }

    uint8_t flags = 0;
    void* uiSystem = nullptr;
    GameLogicModule* module = nullptr;
};

// The inbox, followed by the one extra word the module keeps beside it.
struct GameLogicInbox : ModuleCommandBufferStorage<64, 8192>
{
    void Construct()
    {
        ModuleCommandBufferStorage::Construct();
        extraWord = 0;
    }

    uint32_t extraWord = 0;
};
