/*
 * Gives Lua scripts control of the player's feedback: HUD messages, message sequences, map icons,
 * loading screens, sounds, music and speech. A typical function wraps the Lua state in ScriptArgs,
 * reads its arguments, calls Clear(args), looks up the UI managers through Block(), pushes its
 * result and ends with Done(args). Values are read before Clear(args), and results are pushed
 * after it. No state is kept here: it belongs to the game logic module and its UI managers, and
 * both are tested for null, so a call made without them changes nothing and answers with a
 * default. The table near the end ties script names to functions, and Register hands it to the
 * script host.
 */
#include "gamelogic/scriptapi/feedback_script_functions.h"

#include <iterator>

#include <lua.hpp>

#include "core/text/bounded_print.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/challenge_instances.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/scriptapi/script_api_helpers.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "gamelogic/scriptapi/vehicle_script_functions.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_road_map_data.h"
#include "world/trigger_module.h"

namespace feedback_scripts_detail
{
using namespace ScriptApi;

// Room for 15 characters and the terminator. With two decimals that covers twelve digits before
// the point, as in 999999999999.99.
constexpr uint32_t kPersonalBestCapacity = 16;

// Stands behind SetNormalMessageMode and PlayDebugFeedbackSequence, so scripts can go on calling
// those names without effect. It drops the arguments and returns 0, which tells Lua that there are
// no results.
int DoesNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// Also the size of the buffers for message senders, sound requesters and icon texts. A text keeps
// at most 63 characters, since the terminator takes the last byte.
constexpr uint32_t kQueueNameCapacity = 64;
// Applies to each kind separately, so a message carries up to 12 parameters in all.
constexpr uint32_t kMostOfEachParameter = 4;
// Every sequence slot but the background one (slot 4).
constexpr uint64_t kForegroundSequences = ~uint64_t(0x10);
// ShowLoadingScreen raises and clears this reason. It is separate from reason 0, which a new
// script screen replaces, and from reason 1, which ClearLoadingScreenLayout clears.
constexpr uint32_t kScriptLoadingReason = 2;

// The text of argument n (or the given text) copied into the buffer, cut to its size.
template <size_t N> void CopyText(char (&out)[N], const char* text)
{
    // The text goes through "%s" and is not used as the format itself, so a percent sign in a
    // script's text is copied as it stands. N is deduced from the array, so a plain pointer does
    // not compile here.
    FormatToBuffer(out, N, "%s", text);
}
template <size_t N> void CopyArgument(char (&out)[N], const ScriptArgs& args, uint32_t n)
{
    CopyText(out, args.GetString(n));
}

// Null either when there is no game logic module or when the module has no UI managers. Callers
// look the pointer up again on each call and test it before use.
UIManagers* Block()
{
    GameLogicModule* m = Module();
    return m != nullptr ? m->uiManagers : nullptr;
}

// Accepts null, so HudQueue(Block()) can be written without a check in between; the one null
// result then covers both cases.
UIMessageQueue* HudQueue(UIManagers* block)
{
    return block != nullptr ? block->messages.FindQueueOrHud("Hud") : nullptr;
}

// Releases and removes every message of the queue.
void ClearQueue(UIMessageQueue* queue)
{
    if (queue != nullptr)
        queue->Clear();
}

// The parameters of one message: at most four of each kind, gamer tags first.
struct MessageParameters
{
    GamerTagMessageParameter tags[kMostOfEachParameter];
    NumberMessageParameter numbers[kMostOfEachParameter];
    StringIdMessageParameter ids[kMostOfEachParameter];
    UIMessageParameter* list[3 * kMostOfEachParameter] = {};
    uint32_t tagCount = 0, numberCount = 0, idCount = 0;
    bool cancelled = false;

    // Fills list from the start and returns how many entries are valid. With two tags, one number
    // and one id, entries 0 and 1 are the tags, 2 the number, 3 the id, and the result is 4.
    uint32_t Gather()
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < tagCount; ++i)
            list[n++] = &tags[i];
        for (uint32_t i = 0; i < numberCount; ++i)
            list[n++] = &numbers[i];
        for (uint32_t i = 0; i < idCount; ++i)
            list[n++] = &ids[i];
        return n;
    }
};

// One sub-table of the parameter table at stack index `table`, in the table's own order. Keys
// that are not texts are passed over.
template <class Take> void ReadParameterTable(lua_State* L, int table, const char* field, Take take)
{
    // Pushes one value whatever the field holds, nil included, so the pop at the end is needed on
    // both paths to leave the stack as it was.
    lua_getfield(L, table, field);
    if (lua_istable(L, -1))
    {
        // An absolute index is needed: the keys and values pushed by the loop would shift a
        // relative one.
        const int sub = lua_gettop(L);
        // A nil key makes lua_next begin with the first entry. After that, each call takes the
        // previous key off the stack and pushes the next key and its value.
        lua_pushnil(L);
        while (lua_next(L, sub) != 0)
        {
            // The key's type is tested first because lua_tostring turns a number key into a string
            // in place, which would confuse the next lua_next. A value that is not a number reads
            // as 0.
            if (lua_type(L, -2) == LUA_TSTRING)
                take(lua_tostring(L, -2), lua_tonumber(L, -1));
            // Removes the value but keeps the key, which lua_next needs to go on. At the end of
            // the table lua_next pops the key itself and pushes nothing.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// Fills p from three optional sub-tables; one that is missing or is not a table adds nothing. Lua
// does not define the order of a table's text keys, so when a kind has more than four entries, a
// script cannot choose which four are kept.
void ReadParameters(lua_State* L, int table, MessageParameters& p)
{
    ReadParameterTable(L, table, "GamerTagParameters", [&](const char* name, double value) {
        const int32_t competitor = int32_t(value);
        // Tested before the limit of four, so even a fifth tag cancels the message when its
        // competitor is not active. Reading goes on after that; ShowFeedbackMessage looks at the
        // flag once everything is read.
        if (ActiveCompetitor(competitor) == nullptr)
            p.cancelled = true;
        else if (p.tagCount < kMostOfEachParameter)
            p.tags[p.tagCount++].Set(name, competitor, 0);
    });
    ReadParameterTable(L, table, "NumberParameters", [&](const char* name, double value) {
        // The value is narrowed to float, which holds whole numbers exactly up to 16777216;
        // 16777217 arrives as 16777216.
        if (p.numberCount < kMostOfEachParameter)
            p.numbers[p.numberCount++].Set(name, float(value), 0);
    });
    ReadParameterTable(L, table, "StringIDParameters", [&](const char* name, double value) {
        // The step through int64_t lets an id written as a negative number wrap to its 32-bit
        // form: -1 becomes 0xFFFFFFFF. Converting a negative double straight to an unsigned type
        // is undefined.
        if (p.idCount < kMostOfEachParameter)
            p.ids[p.idCount++].Set(name, uint32_t(int64_t(value)));
    });
}

// (sender, message id, optional queue name, optional parameter table): the handle, or nil when
// the queue is full or a gamer tag names a competitor who is not in the event.
int ShowFeedbackMessage(lua_State* L)
{
    ScriptArgs args(L);
    char sender[kQueueNameCapacity];
    // Copied into a local buffer before Clear(args), so the text no longer depends on the
    // argument's place on the Lua stack.
    CopyArgument(sender, args, 0);
    const uint32_t id = args.GetUInt(1);
    char queueName[kQueueNameCapacity] = {};
    // A nil queue name counts as not given, so a script can pass nil there and still supply the
    // parameter table as the fourth argument.
    const bool named = args.argumentCount >= 3 && !args.IsNil(2);
    if (named)
        CopyArgument(queueName, args, 2);
    MessageParameters parameters;
    // ScriptArgs counts arguments from 0 but the Lua stack counts from 1, so the fourth argument
    // is index 4 here. It has to be read before Clear(args).
    if (args.argumentCount >= 4 && lua_istable(L, 4))
        ReadParameters(L, 4, parameters);
    Clear(args);
    UIManagers* block = Block();
    UIMessageQueue* queue = block == nullptr ? nullptr
                            : named          ? block->messages.FindQueueOrHud(queueName)
                                             : HudQueue(block);
    // All refusals are settled before anything is pushed, so a nil result means the queue was left
    // as it was.
    if (queue == nullptr || parameters.cancelled || queue->IsFull())
    {
        args.PushNil();
        return Done(args);
    }
    // Gathered last, when the counts are final. With no parameters the queue gets a null list and
    // a count of 0.
    const uint32_t count = parameters.Gather();
    int32_t handle = ScriptApiHelpers::kNoMessage;
    queue->PushMessage(handle, id, sender, count != 0 ? parameters.list : nullptr, count,
                       &DovUI::kDefaultUIMessageContext);
    args.PushInt(handle);
    return Done(args);
}

// The HUD's head message gives way to this one, queued without parameters.
int ShowForcedFeedBackMessage(lua_State* L)
{
    ScriptArgs args(L);
    char sender[kQueueNameCapacity];
    CopyArgument(sender, args, 0);
    const uint32_t id = args.GetUInt(1);
    Clear(args);
    if (UIMessageQueue* hud = HudQueue(Block()))
    {
        // The head exists only in a queue that is not empty. It is released before it is removed,
        // because after RemoveHead, At(0) would no longer be the same message. Messages behind it
        // stay queued.
        if (hud->Count() != 0)
        {
            hud->Release(*hud->At(0), false);
            hud->RemoveHead();
        }
        int32_t handle = ScriptApiHelpers::kNoMessage;
        hud->PushMessage(handle, id, sender, nullptr, 0, &DovUI::kDefaultUIMessageContext);
    }
    // No handle is pushed, unlike in ShowFeedbackMessage. A script that wants to take this message
    // back can do so through RemoveMessage with the sender's name.
    return Done(args);
}

int IsMessageInQueue(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t handle = args.GetInt(0);
    Clear(args);
    UIManagers* block = Block();
    args.PushBool(block != nullptr && block->messages.ContainsMessage(handle));
    return Done(args);
}

// A number removes that message from every queue, a name every message that sender queued.
int RemoveMessage(lua_State* L)
{
    ScriptArgs args(L);
    UIManagers* block = Block();
    if (block != nullptr)
    {
        // The sender's text is used straight from the argument without a copy, which is why
        // Clear(args) comes after the removal in this function.
        if (args.IsNumber(0))
            block->messages.RemoveMessage(args.GetInt(0));
        else
            block->messages.RemoveMessagesFromSender(args.GetString(0));
    }
    Clear(args);
    return Done(args);
}

int IsHudMessageQueueEmpty(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const UIMessageQueue* hud = HudQueue(Block());
    // A suspended queue reports empty even while it holds messages, and so does a missing one.
    // True therefore does not prove that Count() is 0.
    args.PushBool(hud == nullptr || hud->Count() == 0 || hud->suspended != 0);
    return Done(args);
}

// Empties the HUD queue and stops the sequences in all slots, the background one included.
// ClearAllNonBackgroundFeedbackQueues does the same but leaves slot 4 playing.
int ClearAllFeedbackQueues(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
    {
        ClearQueue(HudQueue(block));
        block->sequences.StopAll();
    }
    return Done(args);
}

int ClearAllNonBackgroundFeedbackQueues(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
    {
        ClearQueue(HudQueue(block));
        block->sequences.StopSequences(kForegroundSequences);
    }
    return Done(args);
}

// Acquires the group by id; UnloadFeedbackGroup releases it by the same id. A script can ask
// IsFeedbackGroupLoaded before it relies on the group.
int LoadFeedbackGroup(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t group = args.GetUInt(0);
    Clear(args);
    if (UIManagers* block = Block())
        block->feedbackGroups.Acquire(group);
    return Done(args);
}

int UnloadFeedbackGroup(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t group = args.GetUInt(0);
    Clear(args);
    if (UIManagers* block = Block())
        block->feedbackGroups.Release(group);
    return Done(args);
}

int IsFeedbackGroupLoaded(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t group = args.GetUInt(0);
    Clear(args);
    const UIManagers* block = Block();
    args.PushBool(block != nullptr && block->feedbackGroups.IsGroupLoaded(group));
    return Done(args);
}

// (name, kind, position, optional scale, optional third text): the new icon's id. The third
// text is the kind unless five arguments are passed; the scale 0 unless four are.
int AddMapIcon(lua_State* L)
{
    ScriptArgs args(L);
    char name[kQueueNameCapacity], kind[kQueueNameCapacity], third[kQueueNameCapacity];
    CopyArgument(name, args, 0);
    CopyArgument(kind, args, 1);
    // Depends on kind having been filled just above: with fewer than five arguments the third text
    // is a copy of that buffer.
    CopyText(third, args.argumentCount >= 5 ? args.GetString(4) : kind);
    // Used as it stands, the origin, when the third argument is not a table. The table test uses
    // Lua's index 3 and GetVector uses 2 for the same argument.
    KoMathVPU::Vector4 position{0, 0, 0, 1};
    if (lua_istable(L, 3))
        args.GetVector(2, position);
    const float scale = args.argumentCount >= 4 ? args.GetFloat(3) : 0.0f;
    Clear(args);
    uint32_t id = UIRoadMapData::kNoIcon;
    // AddIcon takes the kind before the name, the reverse of the script's order. id starts as
    // kNoIcon, so that is what the script receives if no id is assigned.
    GetUIRoadMapData().AddIcon(id, kind, name, third, position, scale, true);
    args.PushUInt(id);
    return Done(args);
}

// A number removes the icon of that id, a name every icon of that name.
int RemoveMapIcon(lua_State* L)
{
    ScriptArgs args(L);
    UIRoadMapData& map = GetUIRoadMapData();
    if (args.IsNumber(0))
    {
        if (map.FindIcon(args.GetUInt(0)) != nullptr)
            map.RemoveIcon(args.GetUInt(0));
    }
    else
    {
        const uint32_t hash = StringCrc32(args.GetString(0));
        // Icons are matched by the CRC of their name. The search starts afresh after each removal,
        // so no pointer to a removed icon is carried on. With three icons of that name, the fourth
        // search finds nothing and ends the loop.
        while (const MapIcon* icon = map.FindIconByName(hash))
            map.RemoveIcon(icon->id);
    }
    Clear(args);
    return Done(args);
}

int UpdateMapIcon(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = args.GetUInt(0);
    KoMathVPU::Vector4 position{0, 0, 0, 1};
    // The position starts as the origin, and that is what the icon gets when the second argument
    // is not a table.
    if (lua_istable(L, 2))
        args.GetVector(1, position);
    Clear(args);
    GetUIRoadMapData().UpdateIcon(id, position, 0.0f);
    return Done(args);
}

int SetMapIconVisibilty(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = args.GetUInt(0);
    const bool visible = args.GetBool(1);
    Clear(args);
    // An id without an icon is ignored. Only the flag changes, so the icon keeps its id and can be
    // shown again later.
    if (MapIcon* icon = GetUIRoadMapData().FindIcon(id))
        icon->visible = visible ? 1 : 0;
    return Done(args);
}

int GetCurrentLayoutSet(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    args.PushUInt(m != nullptr ? m->layoutSets.GetActiveLayoutSet() : 0);
    return Done(args);
}

// (show, optional layout id): reason 2 raised with that layout, or the next of the shuffled
// list, clearing reason 0; or reason 2 cleared.
int ShowLoadingScreen(lua_State* L)
{
    ScriptArgs args(L);
    const bool show = args.GetBool(0);
    // An explicit 0 counts the same as no layout: both lead to the random screen.
    const uint32_t layout = args.argumentCount > 1 ? args.GetUInt(1) : 0;
    Clear(args);
    UIManagers* block = Block();
    if (block == nullptr)
        return Done(args);
    LoadingScreenManager& screens = block->loadingScreens;
    if (!show)
    {
        // Only the script's own reason is withdrawn, so a reason raised from elsewhere stays in
        // force.
        if (screens.IsReasonRaised(kScriptLoadingReason))
            screens.ClearReason(kScriptLoadingReason);
        return Done(args);
    }
    if (layout != 0)
        screens.ShowLoadingScreen(kScriptLoadingReason, layout);
    else
        screens.ShowRandomLoadingScreen(kScriptLoadingReason);
    // Reason 0 is cleared after reason 2 has been raised. In the reverse order there could be a
    // moment with no reason raised between the two screens.
    if (screens.IsReasonRaised(0))
        screens.ClearReason(0);
    return Done(args);
}

int IsLoadingScreenShowing(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const UIManagers* block = Block();
    // Takes the layouts into account as well, so the answer can differ from
    // ShouldLoadingScreenBeShowing, which asks the loading screens alone whether one is requested.
    args.PushBool(block != nullptr && block->loadingScreens.IsLoadingScreenShowing(block->layouts));
    return Done(args);
}

int ShouldLoadingScreenBeShowing(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const UIManagers* block = Block();
    args.PushBool(block != nullptr && block->loadingScreens.IsLoadingScreenRequested());
    return Done(args);
}

int ClearLoadingScreenLayout(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    // Clears reason 1, not the reason 2 that ShowLoadingScreen raises. A screen put up by a script
    // is taken down with ShowLoadingScreen(false).
    if (UIManagers* block = Block())
        block->loadingScreens.ClearReason(1);
    return Done(args);
}

// Masks in which bit n stands for slot n: 0x01 is 1 << 0 and 0x10 is 1 << 4. kBackgroundSlot is
// the index of that second slot, so the two, and kForegroundSequences, must change together.
constexpr uint64_t kFeedbackSequenceSlot = 0x01, kBackgroundSequenceSlot = 0x10;
constexpr uint32_t kBackgroundSlot = 4;

// The foreground feedback sequence (slot 0); null without a block.
UIMessageSequenceInstance* ForegroundSequence()
{
    UIManagers* block = Block();
    return block != nullptr ? &block->sequences.slots[0] : nullptr;
}

// Accepts null, and callers put it first in their conditions, so it also guards the slot access
// that follows it. A slot without requested data counts as empty.
bool HoldsSequence(const UIMessageSequenceInstance* slot)
{
    return slot != nullptr && slot->requested.GetData() != nullptr;
}

int IsFeedbackSequenceActive(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const UIMessageSequenceInstance* slot = ForegroundSequence();
    args.PushBool(HoldsSequence(slot) && slot->IsActive(SimClock()));
    return Done(args);
}

int IsFeedbackSequenceLoaded(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const UIMessageSequenceInstance* slot = ForegroundSequence();
    // Looks at the slot's state alone, while IsFeedbackSequenceActive also weighs the simulation
    // clock, so the two can give different answers for the same sequence.
    args.PushBool(HoldsSequence(slot) && slot->state == UIMessageSequenceInstance::Running);
    return Done(args);
}

// Where a sequence started by a script plays: a trigger's place and third axis, or the local car.
struct SequenceLocation
{
    // The defaults are placeholders: while known is false, StartScriptSequence passes null in
    // place of both vectors.
    KoMathVPU::Vector4 position{0, 0, 0, 1};
    KoMathVPU::Vector4 direction{0, 0, 1, 0};
    bool known = false;
};

SequenceLocation TriggerLocation(uint32_t id)
{
    SequenceLocation at;
    const TriggerModule* triggers = FindModule<TriggerModule>(HandleSlot::Trigger);
    if (triggers == nullptr)
        return at;
    // Starts as kNone so that a failed search can be recognised by the index alone. The shape is
    // tested for null as well before it is read.
    uint16_t index = TriggerData::kNone;
    triggers->FindTrigger(&index, id, TriggerShape::kAnyKind);
    if (const TriggerShape* shape = index != TriggerData::kNone ? triggers->GetTrigger(int32_t(index)) : nullptr)
    {
        at.position = shape->GetPosition();
        at.direction = shape->GetAxis();
        at.known = true;
    }
    return at;
}

// The local competitor's car, its position and heading; unknown without a car, and the sequence
// then follows the local car itself.
SequenceLocation LocalCarLocation()
{
    SequenceLocation at;
    const int32_t car = CarOf(Local());
    if (car < 0)
        return at;
    const CompetitorServices::CarState state = CompetitorServices::ReadCar(car);
    at.position = state.position;
    at.direction = state.direction;
    at.known = true;
    return at;
}

// The running challenge's first (or last) part's trigger.
SequenceLocation PartLocation(bool first)
{
    GameLogicModule* m = Module();
    if (m == nullptr || !m->challenges.IsChallengeRunning())
        return SequenceLocation();
    const ChallengeInstance& challenge = m->challenges.currentChallenge;
    return TriggerLocation(first ? challenge.GetFirstCheckpointId() : challenge.GetLastCheckpointId());
}

// Start receives pointers into at, which are good only for the length of the call:
// PrepareFeedbackSequence passes a temporary that ends with its statement.
int32_t StartScriptSequence(UIMessageSequenceInstance& slot, uint32_t id, uint8_t flag, uint8_t withTime,
                            const SequenceLocation& at)
{
    return slot.Start(id, nullptr, 0, -1, flag, withTime, at.known ? &at.position : nullptr,
                      at.known ? &at.direction : nullptr, nullptr);
}

// (sequence id, flag, run-with-time flag, at the first part): slot 0 takes the sequence, once a
// finished one has let it go.
int PrepareFeedbackSequence(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = args.GetUInt(0);
    const uint8_t flag = args.GetBool(1) ? 1 : 0;
    const uint8_t withTime = args.GetBool(2) ? 1 : 0;
    const bool atFirstPart = args.GetBool(3);
    Clear(args);
    UIMessageSequenceInstance* slot = ForegroundSequence();
    if (slot == nullptr)
        return Done(args);
    // Empties the slot only when its sequence is ending. One that is still going is left in place,
    // and Start is called in either case.
    if (HoldsSequence(slot) && slot->IsEnding(SimClock()))
        slot->Empty();
    StartScriptSequence(*slot, id, flag, withTime, atFirstPart ? PartLocation(true) : LocalCarLocation());
    return Done(args);
}

// Second step after PrepareFeedbackSequence: it sets startFlag on the sequence held by slot 0.
// With an empty slot nothing happens, so the call has to come after the preparation.
int StartFeedbackSequence(lua_State* L)
{
    ScriptArgs args(L);
    UIMessageSequenceInstance* slot = ForegroundSequence();
    if (HoldsSequence(slot))
        slot->startFlag = 1;
    return Done(args);
}

// (sequence id, at the first part, at the last part): the background slot (4) plays it there.
int StartBackgroundSequence(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = args.GetUInt(0);
    const bool atFirstPart = args.GetBool(1);
    const bool atLastPart = args.GetBool(2);
    Clear(args);
    UIManagers* block = Block();
    if (block == nullptr)
        return Done(args);
    // The first part wins when both flags are true; with neither, the local car's place is used.
    const SequenceLocation at = atFirstPart  ? PartLocation(true)
                                : atLastPart ? PartLocation(false)
                                             : LocalCarLocation();
    StartScriptSequence(block->sequences.slots[kBackgroundSlot], id, 0, 1, at);
    return Done(args);
}

// The mask is a template argument because a Lua function takes nothing but the state. Each table
// row names its own instance: slot 0 for StopFeedbackSequence, slot 4 for EndBackgroundSequence.
template <uint64_t Slots> int StopSequenceSlots(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
        block->sequences.StopSequences(Slots);
    return Done(args);
}

// Every slot running the foreground sequence's definition skips, unless it must not yet.
int RequestSkipSequence(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
    {
        const UIMessageSequenceInstance& slot = block->sequences.slots[0];
        // The skip goes by definition id, not by slot, so other slots playing the same definition
        // are included. An empty foreground slot passes 0.
        block->sequences.RequestSkip(HoldsSequence(&slot) ? slot.DefinitionId() : 0);
    }
    return Done(args);
}

int IsWebcamAvailable(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(PeripheralsInterface::IsWebcamAvailable());
    return Done(args);
}

int AreUnitsMetric(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    args.PushBool(m != nullptr && m->unitsMetric != 0);
    return Done(args);
}

// The cutscene has started (its scene is set up) but does not play yet.
int IsCutsceneReady(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    // Tests for exactly this state, so the answer turns false again once the cutscene moves on to
    // another one.
    args.PushBool(m != nullptr && m->cutscenes.State() == DovViewModels::CutsceneManager::kStarted);
    return Done(args);
}

int IsCutsceneRunning(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    args.PushBool(m != nullptr && m->cutscenes.IsRunning());
    return Done(args);
}

// The UI sound kinds of the request slots.
constexpr uint32_t kUISound = 0, kSoundAtCompetitor = 1, kSpeech = 2, kGameplayStream = 5;
constexpr uint8_t kAtCompetitorFlags = 8;

// A request of that kind at the position, volume 1; the handle (0x7fffffff when refused).
int32_t RequestScriptSound(const char* requester, uint64_t soundId, uint32_t kind,
                           const KoMathVPU::Vector4& position, uint8_t flags)
{
    UIManagers* block = Block();
    // Remains the result when there are no UI managers, so callers see the same value as for a
    // refused request.
    int32_t handle = UISoundRequestManager::kNoHandle;
    if (block != nullptr)
        block->sounds.RequestSound(handle, requester, soundId, kind, 0, 0, position, 1.0f, -1, flags);
    return handle;
}

// Reads the Lua stack directly, where argument n counted from 0 sits at n + 1, to get an id wider
// than 32 bits.
uint64_t SoundId(const ScriptArgs& args, uint32_t n)
{
    const double id = lua_tonumber(args.state, int(n) + 1);
    // The range is tested before the cast, since converting a double outside 0 to 2^64 is
    // undefined. The upper bound is 2^64 itself and is excluded. NaN fails both comparisons and
    // gives 0, as negative numbers do; a fraction is dropped, so 7.9 becomes 7.
    return id > 0.0 && id < 18446744073709551616.0 ? uint64_t(id) : 0;
}

int PlaySound(lua_State* L)
{
    ScriptArgs args(L);
    char requester[kQueueNameCapacity];
    CopyArgument(requester, args, 0);
    const uint64_t id = SoundId(args, 1);
    Clear(args);
    // The handle is passed on even when it is kNoHandle, so a script sees the number 0x7fffffff
    // for a refusal. The requester's name is kept with the request so that StopSound can find it
    // by name.
    args.PushInt(RequestScriptSound(requester, id, kUISound, KoMathVPU::Vector4{0, 0, 0, 1}, 0));
    return Done(args);
}

// At the competitor's car; at the origin when the competitor is not in the event.
int PlaySoundAtPlayer(lua_State* L)
{
    ScriptArgs args(L);
    char requester[kQueueNameCapacity];
    CopyArgument(requester, args, 0);
    const uint64_t id = SoundId(args, 1);
    // The competitor is turned into a car while the arguments can still be read. A negative index
    // means there is no car, and the position is then left at the origin.
    const int32_t car = CarOf(Slot(args, 2));
    Clear(args);
    KoMathVPU::Vector4 at{0, 0, 0, 1};
    if (car >= 0)
        at = RaceCarInterface::GetPosition(car);
    args.PushInt(RequestScriptSound(requester, id, kSoundAtCompetitor, at, kAtCompetitorFlags));
    return Done(args);
}

int PlayGameplayStream(lua_State* L)
{
    ScriptArgs args(L);
    char requester[kQueueNameCapacity];
    CopyArgument(requester, args, 0);
    const uint64_t id = SoundId(args, 1);
    Clear(args);
    const int32_t handle = RequestScriptSound(requester, id, kGameplayStream, KoMathVPU::Vector4{0, 0, 0, 1}, 0);
    // Both a negative handle and kNoHandle count as a refusal here and become nil, so a script can
    // test the result directly, unlike with PlaySound.
    if (handle < 0 || handle == UISoundRequestManager::kNoHandle)
        args.PushNil();
    else
        args.PushInt(handle);
    return Done(args);
}

// A number stops that request, a name every request of that requester.
int StopSound(lua_State* L)
{
    ScriptArgs args(L);
    if (UIManagers* block = Block())
    {
        // The requester's text is used without a copy, so Clear(args) has to wait until the sounds
        // have been stopped.
        if (args.IsNumber(0))
            block->sounds.StopSound(args.GetInt(0), 0, 0.0f);
        else
            block->sounds.StopSoundsByName(args.GetString(0));
    }
    Clear(args);
    return Done(args);
}

template <uint32_t Kind> int StopSoundsOfKind(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
        block->sounds.StopSoundsOfCategory(Kind);
    return Done(args);
}

int IsSoundInQueue(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t handle = args.GetInt(0);
    Clear(args);
    const UIManagers* block = Block();
    args.PushBool(block != nullptr && block->sounds.IsSoundInQueue(handle));
    return Done(args);
}

int PlayMusic(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t track = args.GetUInt(0);
    Clear(args);
    if (UIManagers* block = Block())
        block->songs.PlayMusic(track);
    return Done(args);
}

int StopMusic(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
        block->songs.StopMusic();
    return Done(args);
}

// The skip-cutscene control was pressed this frame.
int IsSkipCutsceneButtonPressed(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const ControllerState* controls = PeripheralsInterface::GetControllerState();
    args.PushBool(controls != nullptr && controls->actions[kActionSkipCutscene].state == ActionPressed);
    return Done(args);
}

// True highlights the running challenge's route from its start; false takes the highlight off.
int SetCurrentEventRouteHighlighted(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return Done(args);
    if (on)
    {
        // Route id 0 means no highlight. Progress is reset together with the route, so a new
        // highlight does not start from where the last one stood; switching off leaves it alone
        // for that reason.
        m->highlightedRouteId = ChallengeInstanceFields::GetRoute(m->challenges.currentChallenge);
        m->highlightedRouteProgress = 0;
    }
    else
        m->highlightedRouteId = 0;
    return Done(args);
}

// False without a group argument.
int HasLayoutGroupLoaded(lua_State* L)
{
    ScriptArgs args(L);
    // Kept as a flag of its own so that a missing or nil group answers false without the layouts
    // being asked about group 0.
    const bool given = args.argumentCount >= 1 && !args.IsNil(0);
    const uint32_t group = given ? args.GetUInt(0) : 0;
    Clear(args);
    const UIManagers* block = Block();
    args.PushBool(given && block != nullptr && block->layouts.IsLayoutGroupLoaded(group));
    return Done(args);
}

// The running challenge's loading or outro screen; 0 without one.
template <uint32_t (ChallengeManager::*Screen)() const> int PushChallengeScreen(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushUInt(m != nullptr ? (m->challenges.*Screen)() : 0);
    return Done(args);
}

// Answers false whatever the arguments and leaves any page history untouched, so scripts must be
// ready for the refusal.
int TryPopPageFromHistory(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    args.PushBool(false);
    return Done(args);
}

// (speech event, competitor, context value): nothing for event 0 or a competitor out of range.
int PlaySpeech(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t event = args.GetUInt(0);
    const int32_t competitor = args.GetInt(1);
    const int32_t context = args.GetInt(2);
    Clear(args);
    GameLogicModule* m = Module();
    // Event and competitor are both checked before the speech system is called. A refused call
    // looks the same to the script as an accepted one, since nothing is returned.
    if (m != nullptr && event != 0 && IsSlot(competitor))
        m->speechEvents.PlaySpeech(event, competitor, context, 0);
    return Done(args);
}

// The game's speech stops and its queue empties, and the sound requests leave their snapshot
// mode.
int StopUnwantedSound(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return Done(args);
    // Speech belongs to the module and the sound requests to the UI managers, so speech is stopped
    // even when there are no UI managers.
    m->speechEvents.StopAll();
    m->speechFlag = 0;
    if (UIManagers* block = Block())
        block->sounds.SetSnapshotMode(false);
    return Done(args);
}

int ApplyMixSnapshotSet(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t set = args.GetUInt(0);
    Clear(args);
    if (UIManagers* block = Block())
        UIMixSnapshots::Apply(block->sounds, set, true);
    // The result is nil whether or not the set was applied, so a script cannot tell from it that
    // the UI managers were missing.
    args.PushNil();
    return Done(args);
}

int ClearMixSnapshotSet(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    if (UIManagers* block = Block())
        UIMixSnapshots::Apply(block->sounds, 0, false);
    args.PushNil();
    return Done(args);
}

// The local competitor's personal best in seconds with two decimals; empty without a time.
int GetPersonalBest(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    const ChallengeGameMode* mode = m != nullptr ? m->modes.challengeMode : nullptr;
    // A missing challenge mode is folded into kNoTime, so one test below covers both that and a
    // competitor without a time.
    const int64_t best = mode != nullptr ? mode->results.GetLocalPersonalBest() : ChallengeParticipant::kNoTime;
    char text[kPersonalBestCapacity] = {};
    // Times are held in microseconds. 83456789 divided by 1000000.0 is 83.456789 and is written as
    // 83.46.
    if (best != ChallengeParticipant::kNoTime)
        FormatToBuffer(text, sizeof text, "%.2f", double(best) / 1000000.0);
    args.PushString(text);
    return Done(args);
}

// The table's rows in its order; rows without a function are another table's.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"ShowFeedbackMessage", ShowFeedbackMessage},
    {"ShowForcedFeedBackMessage", ShowForcedFeedBackMessage},
    {"IsMessageInQueue", IsMessageInQueue},
    {"RemoveMessage", RemoveMessage},
    {"IsHudMessageQueueEmpty", IsHudMessageQueueEmpty},
    {"ClearAllFeedbackQueues", ClearAllFeedbackQueues},
    {"ClearAllNonBackgroundFeedbackQueues", ClearAllNonBackgroundFeedbackQueues},
    {"SetNormalMessageMode", DoesNothing},
    {"EnableOnlineMessages", nullptr},
    {"PlayDebugFeedbackSequence", DoesNothing},
    {"PrepareFeedbackSequence", PrepareFeedbackSequence},
    {"StartFeedbackSequence", StartFeedbackSequence},
    {"IsFeedbackSequenceActive", IsFeedbackSequenceActive},
    {"IsFeedbackSequenceLoaded", IsFeedbackSequenceLoaded},
    {"IsFeedbackSequenceTriggerActive", nullptr},
    {"StopFeedbackSequence", StopSequenceSlots<kFeedbackSequenceSlot>},
    {"StartBackgroundSequence", StartBackgroundSequence},
    {"EndBackgroundSequence", StopSequenceSlots<kBackgroundSequenceSlot>},
    {"RequestSkipSequence", RequestSkipSequence},
    {"IsCutsceneReady", IsCutsceneReady},
    {"IsCutsceneRunning", IsCutsceneRunning},
    {"GetCutsceneStartPosition", nullptr},
    {"GetCutsceneStartDirection", nullptr},
    {"IsSkipCutsceneButtonPressed", IsSkipCutsceneButtonPressed},
    {"LoadFeedbackGroup", LoadFeedbackGroup},
    {"UnloadFeedbackGroup", UnloadFeedbackGroup},
    {"IsFeedbackGroupLoaded", IsFeedbackGroupLoaded},
    {"AddMapIcon", AddMapIcon},
    {"RemoveMapIcon", RemoveMapIcon},
    {"UpdateMapIcon", UpdateMapIcon},
    {"SetMapIconVisibilty", SetMapIconVisibilty},
    {"SetMapParameters", nullptr},
    {"ResetMapParameters", nullptr},
    {"SetCurrentEventRouteHighlighted", SetCurrentEventRouteHighlighted},
    {"SetLayoutSet", nullptr},
    {"SetLayoutSetOverride", nullptr},
    {"ClearLayoutSetOverride", nullptr},
    {"GetCurrentLayoutSet", GetCurrentLayoutSet},
    {"HasLayoutGroupLoaded", HasLayoutGroupLoaded},
    {"ShowLoadingScreen", ShowLoadingScreen},
    {"IsLoadingScreenShowing", IsLoadingScreenShowing},
    {"ShouldLoadingScreenBeShowing", ShouldLoadingScreenBeShowing},
    {"ClearLoadingScreenLayout", ClearLoadingScreenLayout},
    {"GetChallengeLoadingScreenID", PushChallengeScreen<&ChallengeManager::GetLoadingScreenId>},
    {"GetChallengeOutroScreenID", PushChallengeScreen<&ChallengeManager::GetOutroScreenId>},
    {"TryPopPageFromHistory", TryPopPageFromHistory},
    {"PlaySound", PlaySound},
    {"PlaySoundAtPlayer", PlaySoundAtPlayer},
    {"PlayGameplayStream", PlayGameplayStream},
    {"StopSound", StopSound},
    {"StopAllSounds", StopSoundsOfKind<kUISound>},
    {"StopSpeech", StopSoundsOfKind<kSpeech>},
    {"StopGameplayStream", StopSoundsOfKind<kGameplayStream>},
    {"IsSoundInQueue", IsSoundInQueue},
    {"PlayMusic", PlayMusic},
    {"StopMusic", StopMusic},
    {"PlaySpeech", PlaySpeech},
    {"StopUnwantedSound", StopUnwantedSound},
    {"ApplyMixSnapshotSet", ApplyMixSnapshotSet},
    {"ClearMixSnapshotSet", ClearMixSnapshotSet},
    {"GetPersonalBest", GetPersonalBest},
    {"IsWebcamAvailable", IsWebcamAvailable},
    {"AreUnitsMetric", AreUnitsMetric},
};

// Look-up by name for functions defined in the reporter, vehicle and pursuit scripts, handed to
// the host in Register. They are asked in that order and the first match wins, so a name found in
// two of them resolves to the earlier one.
ScriptHost::Function Owned(const char* name)
{
    if (ScriptHost::Function f = ReporterScripts::Find(name))
        return f;
    if (ScriptHost::Function f = VehicleScripts::Find(name))
        return f;
    return PursuitScripts::Find(name);
}
} // namespace feedback_scripts_detail

uint32_t FeedbackScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace feedback_scripts_detail;
    // Lists from the same table that Register uses, so the two cannot drift apart. The row count
    // comes from the array itself, and a new row needs no other change here.
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void FeedbackScripts::Register(ScriptHost& host)
{
    using namespace feedback_scripts_detail;
    // Passes Owned along with the table because some rows, such as SetLayoutSet, carry a null
    // function and have to be resolved by name.
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)), Owned);
}
