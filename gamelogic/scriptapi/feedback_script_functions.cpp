#include "gamelogic/scriptapi/feedback_script_functions.h"

#include <iterator>

#include <lua.hpp>

#include "core/text/bounded_print.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/scriptapi/script_api_support.h"

namespace feedback_scripts_detail
{
using namespace ScriptApi;

constexpr uint32_t kPersonalBestCapacity = 16;

int DoesNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int TryPopPageFromHistory(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(false);
    return Done(args);
}

// The local competitor's personal best in seconds with two decimals; empty without a time.
int GetPersonalBest(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    const ChallengeGameMode* mode = m != nullptr ? m->modes.challengeMode : nullptr;
    const int64_t best = mode != nullptr ? mode->results.GetLocalPersonalBest() : ChallengeParticipant::kNoTime;
    char text[kPersonalBestCapacity] = {};
    if (best != ChallengeParticipant::kNoTime)
        FormatToBuffer(text, sizeof text, "%.2f", double(best) / 1000000.0);
    args.PushString(text);
    return Done(args);
}

// The rows built so far, in the table's order; rows without a function are another table's.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"SetNormalMessageMode", DoesNothing},
    {"EnableOnlineMessages", nullptr},
    {"PlayDebugFeedbackSequence", DoesNothing},
    {"IsFeedbackSequenceTriggerActive", nullptr},
    {"SetMapParameters", nullptr},
    {"ResetMapParameters", nullptr},
    {"SetLayoutSet", nullptr},
    {"SetLayoutSetOverride", nullptr},
    {"ClearLayoutSetOverride", nullptr},
    {"TryPopPageFromHistory", TryPopPageFromHistory},
    {"GetPersonalBest", GetPersonalBest},
};

ScriptHost::Function Owned(const char* name)
{
    if (ScriptHost::Function f = ReporterScripts::Find(name))
        return f;
    return PursuitScripts::Find(name);
}
} // namespace feedback_scripts_detail

uint32_t FeedbackScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace feedback_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void FeedbackScripts::Register(ScriptHost& host)
{
    using namespace feedback_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), Owned);
}
