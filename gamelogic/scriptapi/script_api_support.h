#pragma once
// What the script function tables share: the module they act on, competitor and index checks,
// and the links to pieces of the game that have no owner in game logic yet (each answers "none"
// until its owner lands; tests set them). The two texts are the game logic's language, linked
// when the module registers the functions.
#include <cstdint>

#include "flow/script/script_function_call.h"
#include "gamelogic/game_logic_module.h"

struct GameClock;
class SystemModule;
struct NetworkModuleState;
class VastrelInstance;

namespace ScriptApi
{
// Competitor slots are 0..7.
constexpr int32_t kCompetitors = 8;
constexpr int32_t kNone = -1;
constexpr double kMetresPerSecondPerMph = 0.44704;

struct Links
{
    // The road name's localised text for that string id, in 8-bit text of at most `capacity` - 1
    // characters; false when the text is unknown.
    bool (*roadNameText)(uint32_t stringId, char* out, uint32_t capacity) = nullptr;
    // The peripherals' exit-loading-screen button state (2 = pressed).
    uint32_t (*exitLoadingScreenButton)() = nullptr;
    // The local controller reports input.
    bool (*controllerInputDetected)() = nullptr;
    // The local car's current control record differs from the neutral one.
    bool (*localControlsDiffer)() = nullptr;
    // The UI's first feedback-sequence instance is playing.
    bool (*feedbackSequencePlaying)() = nullptr;
    // The lobby parameters are valid.
    bool (*lobbyParamsValid)() = nullptr;
    // The peripherals' spectator-camera control state (2 = pressed).
    uint32_t (*spectatorCameraButton)() = nullptr;
    // Stops the running feedback message sequences whose slot bits the mask holds.
    void (*stopSequences)(uint32_t mask) = nullptr;
    // The current event's data record; null without one.
    const VastrelInstance* (*currentEvent)() = nullptr;
    // The localised text of a text id, in 8-bit text of at most `capacity` - 1 characters; false
    // when the text is unknown.
    bool (*localisedText)(uint32_t textId, char* out, uint32_t capacity) = nullptr;
};
Links& GetLinks();
void ResetLinks();

// The module every script function reaches game state through, stored when the module registers
// the functions (with the links to its language texts); until then the running module.
void SetScriptGameLogic(GameLogicModule* module);
// Clears the stored module when it is that one (the module is going).
void ForgetScriptGameLogic(const GameLogicModule* module);
GameLogicModule* Module();
// The simulation clock; null without the system module.
GameClock* SimClock();
SystemModule* System();
const NetworkModuleState* Network();
int32_t Local();

// Argument n (from 0) as a competitor slot; kNone outside 0..7.
inline int32_t Slot(const ScriptArgs& args, uint32_t n)
{
    const int32_t c = args.GetInt(n);
    return c >= 0 && c < kCompetitors ? c : kNone;
}
inline bool IsSlot(int32_t c) { return c >= 0 && c < kCompetitors; }
// The active competitor of that slot; null outside 0..7 or for an inactive slot.
Competitor* ActiveCompetitor(int32_t c);
// The competitor's race car when the competitor is active with one, else -1.
int32_t CarOf(int32_t c);
// The pushed count, the Lua result count of every function.
inline int Done(ScriptArgs& args) { return int(args.resultCount); }
// Empties the stack before results are pushed.
void Clear(ScriptArgs& args);
} // namespace ScriptApi
