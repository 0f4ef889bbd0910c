/*
 * Implements the actions that page scripts call from Lua to reach the game. An action reads its
 * arguments from the Lua stack, finds the running page's runner through UiActionContext, and then
 * forwards the work to the runner's PageGameLinks or to the player, network or system module. Its
 * return value is zero when it gives the script nothing, or comes from a push helper when it does.
 * Absent runners, links and modules are expected: the action then does nothing or pushes a
 * fallback value. Work that spans several calls is tied together by slots and handles the script
 * passes back, and by the telemetry event and disconnect request kept in the runner.
 */
#include "ui/pages/ui_game_actions.h"

#include <cstring>

#include <lua.hpp>

#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/config_file.h"
#include "core/math/vector.h"
#include "core/text/unique_id.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "network/telemetry_event.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/ui_shared_constants.h"
#include "ui/pages/ui_action_arguments.h"
#include "ui/pages/ui_action_table.h"

namespace
{
using namespace UiActionArgs;

// The friends-list action slots the start actions answer, and the invite manager's one slot.
constexpr uint32_t kFriendDecisionSlot = 0;
// A start action returns its slot number, and the script hands that number back to the Has, Was
// and Get actions to ask about the result. Changing a value here therefore changes which
// friends-list slot is polled.
constexpr uint32_t kFriendRequestSlot = 1;
constexpr uint32_t kRemoveFriendSlot = 2;
constexpr uint32_t kLookupUserSlot = 3;
// Shares the value 0 with kFriendDecisionSlot without conflict, because invite slots are checked
// by InviteSlot and friend slots by FriendSlot, each against its own module member.
constexpr uint32_t kGameInviteSlot = 0;
// A user name the player commands carry: 20 bytes, at most 19 characters.
constexpr uint32_t kUserNameChars = 19;
// The Chars and Units limits leave out the terminator, so buffers are declared one element larger
// than the limit.
constexpr uint32_t kQueueNameChars = 255;
constexpr uint32_t kColourNameChars = 63;
constexpr uint32_t kGamertagChars = 255;
constexpr uint32_t kEventNameUnits = 31;
constexpr uint32_t kCarSelectRunning = 2;
constexpr uint32_t kCarSelectLoadingReason = 15;
constexpr uint32_t kControllers = 4;
// Valid page numbers are 0 to 4.
constexpr uint32_t kExtrasPages = 5;
constexpr uint32_t kUiTelemetryKind = 46;
constexpr uint32_t kProfilePictureTelemetryKind = 41;
constexpr uint32_t kTelemetryTagChars = 4;
// Upper 32 bits of a UI sound id; scripts supply only the lower 32.
constexpr uint32_t kSoundIdHighWord = 0x01000000;
constexpr uint32_t kPhotoModeActive = 2;
constexpr uint32_t kNoSequenceSlotChosen = 0;
// These two states are the only ones GetProfilePicUploadStatus tells apart; it reports 4 as 1, 5
// as 2 and everything else as 0.
constexpr uint32_t kUploadLateState = 4;
constexpr uint32_t kUploadLastState = 5;

// Null when no page is running an action, so callers test the result before using it.
PageRunner* Runner()
{
    return UiActionContext::CurrentRunner();
}

// The game links of the running page's runner; null at a script's top level or without links.
PageGameLinks* Game()
{
    PageRunner* runner = Runner();
    return runner != nullptr ? runner->game : nullptr;
}

const NetworkModuleState* Network()
{
    return PageRunner::NetworkState();
}

// The inbox slot must really hold a NetworkModuleInput, since static_cast checks nothing at run
// time. The result can be null.
NetworkModuleInput* NetworkInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

// Null has two sources that callers need not tell apart: no handle in the directory, or a handle
// that yields no module.
const VX::Player::PlayerModule* Players()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}

SystemModule* System()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// A script number as an index of a table of `count` entries; false outside it.
bool InRange(int32_t value, uint32_t count, uint32_t& index)
{
    // On failure index keeps its old value, so callers must go by the returned flag. With a count
    // of 5, the value 4 passes, while 5 and -1 are refused.
    if (value < 0 || uint32_t(value) >= count)
        return false;
    index = uint32_t(value);
    return true;
}

// The signed 64-bit argument keeps its bit pattern, so ids with the top bit set survive the
// conversion.
uint64_t ArgUserId(lua_State* L, int index)
{
    return uint64_t(ArgId64(L, index));
}

// The optional slot name at that place: the slot of that name, else slot 0 ("NONINTERACTIVE").
uint32_t ArgSequenceSlot(lua_State* L, int index, const PageGameLinks& game)
{
    // A missing argument and an unknown name both end in slot 0: FindSequenceSlot reports an
    // unknown name as a negative number, which must not reach the unsigned cast.
    if (ArgumentCount(L) < index)
        return kNoSequenceSlotChosen;
    const int32_t slot = game.FindSequenceSlot(ArgText(L, index));
    return slot >= 0 ? uint32_t(slot) : kNoSequenceSlotChosen;
}

// A position argument: a table with the number fields "x", "y" and "z", else the text of a
// binding path read as a four-float vector (zero when it does not parse or resolve).
void ArgPosition(lua_State* L, int index, float out[4])
{
    // Zeroed first so that every early return below leaves a defined vector for the caller.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (index <= lua_gettop(L) && lua_type(L, index) == LUA_TTABLE)
    {
        // All three fields must be of Lua type number. The test is on the type because
        // lua_tonumber would also accept a string such as "5" and would turn a missing field into
        // 0 without complaint.
        bool numbers = true;
        float values[3] = {};
        const char* const fields[3] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i)
        {
            lua_getfield(L, index, fields[i]);
            numbers = numbers && lua_type(L, -1) == LUA_TNUMBER;
            values[i] = float(lua_tonumber(L, -1));
            // Removes the value lua_getfield pushed, so the stack is as the caller left it after
            // each round.
            lua_pop(L, 1);
        }
        if (numbers)
        {
            // The table form leaves the fourth component at 0; only the binding form can set it.
            out[0] = values[0];
            out[1] = values[1];
            out[2] = values[2];
            return;
        }
    }
    // Reached for text arguments and also for tables that lack a numeric field. Resolving a path
    // needs the runner's binding manager, so without one the position stays zero.
    PageRunner* runner = Runner();
    if (runner == nullptr || runner->bindingManager == nullptr)
        return;
    char text[DovBinding::BindingPath::kTextCapacity];
    CutText(text, sizeof text, ArgText(L, index));
    DovBinding::BindingPath path;
    path.Parse(text, runner->bindingManager);
    if (!path.IsValid())
        return;
    // Reading into a temporary keeps a failed read from leaving partial data in out.
    KoMathVPU::Vector4 value{};
    DovBinding::Vector4BindingReader reader(&path, runner->bindingManager);
    reader.ReadFromZero(&value);
    if (reader.HasFailed())
        return;
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// Player module queries.
bool FriendSlot(lua_State* L, uint32_t& slot)
{
    // Reads the slot from the first script argument, so it fits only actions that take the slot
    // there.
    return InRange(ArgInt(L, 1), kFriendActionCount, slot);
}

bool InviteSlot(lua_State* L)
{
    return ArgInt(L, 1) == int32_t(kGameInviteSlot);
}

void SendProfilePictureTelemetry()
{
    // Uses a local event, not the runner's uiTelemetry, so an event that a script is still filling
    // in is not disturbed.
    TelemetryEvent event = TelemetryEvent::Create(kProfilePictureTelemetryKind, Network());
    event.AddIntParameter("pict", 0);
    event.Send(Network(), NetworkInput());
}

// A telemetry tag argument: its first four characters.
void ArgTag(lua_State* L, int index, char (&tag)[kTelemetryTagChars + 1])
{
    // The array is taken by reference, so sizeof gives 5, room for four characters and the
    // terminator. With a plain pointer it would give the pointer's size instead.
    CutText(tag, sizeof tag, ArgText(L, index));
}

// Steps 2 to 4 of an offline event start: the side of the event's car, the exit, the origin.
void FinishOfflineEventStart(PageRunner& runner, uint32_t eventId)
{
    // Side 0 makes the local player a racer and side 1 a cop; any other value keeps the side
    // already set.
    if (runner.game != nullptr)
    {
        const uint32_t side = runner.game->GetEventCopSide(eventId);
        if (side == 0)
            runner.game->SetLocalCompetitorCop(false);
        else if (side == 1)
            runner.game->SetLocalCompetitorCop(true);
    }
    // The exit is set even without game links, so the page still closes when no event could be
    // selected.
    runner.SetContextExitPoint(DovUI::kCloseExitId.Value());
    if (runner.game == nullptr)
        return;
    // The origin records which page and which control started the event. Either may be absent, and
    // an empty text stands in for it.
    const PageContext* top = runner.contexts.GetTop();
    const LuaControl* control = UiActionContext::CurrentControl();
    runner.game->SetStartOrigin(top != nullptr ? top->curr_page.GetText() : "",
                                control != nullptr ? control->scriptName : "");
}

// Shared by CreateGame and QuickJoin, which differ only in the exit name. Mode and option are
// stored before the exit is set, so they are in place by the time the page acts on it.
int PostGameExit(lua_State* L, const char* exitName)
{
    const int32_t mode = ArgInt(L, 1);
    const int32_t option = ArgInt(L, 2);
    PageRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    if (runner->game != nullptr)
        runner->game->SetCreateGameParameters(uint32_t(mode), uint32_t(option));
    runner->SetContextExitPoint(DovCore::UniqueId::FromString(exitName).Value());
    return 0;
}

int Mark(lua_State* L, bool mute)
{
    const int32_t slot = ArgInt(L, 1);
    // lua_settop with 0 empties the stack, so arguments have to be read before it. The same order
    // holds in the other actions that clear the stack; text they still need afterwards is copied
    // into a local buffer or compared first.
    lua_settop(L, 0);
    NetworkModuleInput* input = NetworkInput();
    // The runner is only a gate here: a mark is sent solely on behalf of a running page, though
    // the voice input itself does not need the runner.
    if (Runner() != nullptr && input != nullptr)
        input->MarkVoice(mute, slot);
    return 0;
}

int Award(uint32_t achievement)
{
    if (PageGameLinks* game = Game())
        game->AwardAchievement(achievement);
    return 0;
}

// The three next-unlock actions share the same arguments, side and bounty, and differ only in the
// search, which is passed as a pointer to a const member of PageGameLinks. Without game links the
// script gets 0.
int NextUnlock(lua_State* L, uint32_t (PageGameLinks::*find)(bool, int32_t) const)
{
    const bool cop = ArgBool(L, 1);
    const int32_t bounty = ArgInt(L, 2);
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? double((game->*find)(cop, bounty)) : 0.0);
}

// The controller argument of the controller-settings actions, 0 to 3.
PageGameLinks* ControllerGame(lua_State* L, uint32_t& controller)
{
    // Folds two checks into one result: a non-null return means both that the links exist and that
    // controller has been set to a valid number. On null, controller keeps the caller's value.
    const int32_t value = ArgInt(L, 1);
    PageGameLinks* game = Game();
    return game != nullptr && InRange(value, kControllers, controller) ? game : nullptr;
}

// The account-management page a settings screen name stands for; false for any other name.
bool AccountPageOf(const char* screen, uint32_t& page)
{
    // Matching is exact and case-sensitive, and page is written only when true is returned.
    if (std::strcmp(screen, "TOS") == 0)
        page = PageGameLinks::kTermsPage;
    else if (std::strcmp(screen, "PRV_PROFILE") == 0)
        page = PageGameLinks::kProfilePage;
    else if (std::strcmp(screen, "OT_ACCOUNT") == 0)
        page = PageGameLinks::kAccountPage;
    else
        return false;
    return true;
}

// Runs the call at once, and only if car select is in exactly the running state; in any other
// state the action does nothing. Because the call finishes before this returns, lambdas may
// capture the caller's locals by reference.
template <class Call> int WhileCarSelectRuns(Call call)
{
    PageGameLinks* game = Game();
    if (game != nullptr && game->GetCarSelectState() == kCarSelectRunning)
        call(*game);
    return 0;
}
} // namespace

namespace UiGameActions
{
// Skips everything before the first digit and stops at the first non-digit after it, so "id:42x7"
// gives 42, and a minus sign is skipped like any other character. Null, text without digits and
// numbers beyond 64 bits all give 0, which callers cannot tell from a literal "0".
uint64_t ParseUserIdText(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text != 0 && (*text < '0' || *text > '9'))
        ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const uint64_t digit = uint64_t(*text - '0');
        // Tests before multiplying, as unsigned overflow would wrap unnoticed. With value
        // 1844674407370955161, a next digit of 5 passes and reaches the largest 64-bit number,
        // while 6 lowers the limit to 1844674407370955160 and returns 0.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// ---- Teams, games and voice ----

int ChangeTeam(lua_State*)
{
    PageGameLinks* game = Game();
    if (game == nullptr)
        return 0;
    // In an online game the switch is only requested from the lobby; otherwise the local side is
    // flipped here directly.
    const NetworkModuleState* network = Network();
    if (network != nullptr && network->IsInOnlineGame())
        game->RequestLobbyTeamSwitch();
    else
        game->SetLocalCompetitorCop(!game->IsLocalCompetitorCop());
    return 0;
}

int SetTeam(lua_State* L)
{
    // Only the exact text "racer" selects the racer side; any other text selects cop. The
    // comparison comes before the stack is cleared because it reads the argument's text.
    const bool racer = std::strcmp(ArgText(L, 1), "racer") == 0;
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetLocalCompetitorCop(!racer);
    return 0;
}

int GetGameVisibility(lua_State* L)
{
    lua_settop(L, 0);
    const NetworkModuleState* network = Network();
    // Without a network module the script receives the constant for no visibility, so it always
    // gets a number.
    return PushNumber(L, network != nullptr ? network->GetGameVisibility() : NetworkModule::kNoGameVisibility);
}

int SetFriendInviteId(lua_State* L)
{
    // The id arrives as text and goes through ParseUserIdText, so unusable text stores 0 and
    // replaces an earlier id.
    const uint64_t id = ParseUserIdText(ArgText(L, 1));
    if (PageGameLinks* game = Game())
        game->SetFriendInviteUserId(id);
    return 0;
}

int SetJoinFriendId(lua_State* L)
{
    const uint64_t id = ParseUserIdText(ArgText(L, 1));
    if (PageGameLinks* game = Game())
        game->SetJoinFriendUserId(id);
    return 0;
}

int IsAFriend(lua_State* L)
{
    char name[kUserNameChars + 1];
    CutText(name, sizeof name, ArgText(L, 1));
    const NetworkModuleState* network = Network();
    // Answers true when there is no network module or no friends list to check against; false is
    // given only when a list exists and lacks the name. Names are cut to 19 characters before the
    // lookup.
    const bool friendly = network == nullptr || !network->HasFriendsList() || network->IsFriend(name);
    return PushBool(L, friendly);
}

int CreateGame(lua_State* L)
{
    return PostGameExit(L, "CREATE_GAME");
}

int QuickJoin(lua_State* L)
{
    return PostGameExit(L, "QJOIN_GAME");
}

int DisconnectFromServer(lua_State*)
{
    PageRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    // The runner holds a single request object that every disconnect reuses, so it is reset before
    // it is sent again. Living in the runner, it also outlasts this call.
    runner->disconnectRequest.Reset();
    OnlineRequest::SendPlain(runner->disconnectRequest, kDisconnectRequest);
    return 0;
}

int MutePlayer(lua_State* L)
{
    return Mark(L, true);
}

int UnmutePlayer(lua_State* L)
{
    return Mark(L, false);
}

// Finds the player slot whose name matches the given text, or -1. Empty slots are skipped, and the
// lowest matching slot wins.
int TranslateGamertagToPlayerIndex(lua_State* L)
{
    char wanted[kGamertagChars + 1];
    CutText(wanted, sizeof wanted, ArgText(L, 1));
    lua_settop(L, 0);
    const VX::Player::PlayerModule* players = Runner() != nullptr ? Players() : nullptr;
    for (uint32_t slot = 0; players != nullptr && slot < VX::Player::PlayerModule::kPlayerSlots; ++slot)
    {
        const VX::Player::Player* player = players->GetPlayer(slot);
        if (player == nullptr)
            continue;
        char narrowed[kGamertagChars + 1];
        uint32_t n = 0;
        const char16_t* name = player->name.GetText();
        // Both length limits are tested before name[n] is read, so a name that fills its whole
        // array without a terminator is not overrun.
        for (; n < kGamertagChars && n < VX::Player::Player::kNameUnits && name[n] != 0; ++n)
            narrowed[n] = name[n] > 127 ? '?' : char(name[n]);
        narrowed[n] = 0;
        if (std::strcmp(narrowed, wanted) == 0)
            return PushNumber(L, slot);
    }
    return PushNumber(L, -1);
}

// ---- Friends and invites ----

int StartFriendRequest(lua_State* L)
{
    // The name is cut to the 19 characters that the player commands can carry.
    char name[kUserNameChars + 1];
    CutText(name, sizeof name, ArgText(L, 1));
    if (PageGameLinks* game = Game())
        game->SendFriendRequest(name);
    // The slot is returned even when there were no links to send through, so the number says where
    // to look for a result and not that a request went out.
    return PushNumber(L, kFriendRequestSlot);
}

int LookupFenraUser(lua_State* L)
{
    char name[kUserNameChars + 1];
    CutText(name, sizeof name, ArgText(L, 1));
    if (PageGameLinks* game = Game())
        game->LookupUser(name);
    return PushNumber(L, kLookupUserSlot);
}

int RemoveFriend(lua_State* L)
{
    const uint64_t id = ArgUserId(L, 1);
    if (PageGameLinks* game = Game())
        game->RemoveFriend(id);
    return PushNumber(L, kRemoveFriendSlot);
}

int HandleFriendRequestDecision(lua_State* L)
{
    const uint64_t id = ArgUserId(L, 1);
    const bool accept = ArgBool(L, 2);
    if (PageGameLinks* game = Game())
        game->AnswerFriendRequest(id, accept);
    // Returns the slot that the script then polls with HasFriendListActionFinished.
    return PushNumber(L, kFriendDecisionSlot);
}

int StartGameInvite(lua_State* L)
{
    const uint64_t id = ArgUserId(L, 1);
    if (PageGameLinks* game = Game())
        game->SendGameInvite(id);
    return PushNumber(L, kGameInviteSlot);
}

int HandleGameInviteDecision(lua_State* L)
{
    const uint64_t id = ArgUserId(L, 1);
    const bool accept = ArgBool(L, 2);
    if (PageGameLinks* game = Game())
        game->AnswerGameInvite(id, accept);
    // Unlike StartGameInvite, answering an invite gives the script no slot to poll.
    return 0;
}

int HasFriendListActionFinished(lua_State* L)
{
    uint32_t slot = 0;
    const VX::Player::PlayerModule* players = Players();
    // The order of the tests matters: the module pointer and the slot range are both checked
    // before the friends list is asked. A bad slot reads as not finished, so a script waiting on
    // one would keep waiting.
    return PushBool(L, players != nullptr && FriendSlot(L, slot) && players->friendsList.HasActionFinished(slot));
}

int WasFriendListActionSuccessful(lua_State* L)
{
    uint32_t slot = 0;
    const VX::Player::PlayerModule* players = Players();
    return PushBool(L,
                    players != nullptr && FriendSlot(L, slot) && players->friendsList.WasActionSuccessful(slot));
}

int GetFriendListActionError(lua_State* L)
{
    uint32_t slot = 0;
    const VX::Player::PlayerModule* players = Players();
    // No module, a bad slot and an action without an error text can all show as empty text, so
    // success is better judged with WasFriendListActionSuccessful.
    return PushText(L, players != nullptr && FriendSlot(L, slot) ? players->friendsList.GetActionError(slot) : "");
}

int HasInviteManagerActionFinished(lua_State* L)
{
    const VX::Player::PlayerModule* players = Players();
    // The invite manager has a single slot, so its query takes no slot number; the argument is
    // only compared with 0.
    return PushBool(L, players != nullptr && InviteSlot(L) && players->invites.HasActionFinished());
}

int GetInviteManagerActionError(lua_State* L)
{
    const VX::Player::PlayerModule* players = Players();
    return PushText(L, players != nullptr && InviteSlot(L) ? players->invites.GetActionError() : "");
}

int SetFriendsViewModelActive(lua_State* L)
{
    const bool active = ArgBool(L, 1);
    if (PageGameLinks* game = Game())
        game->SetFriendsViewModelActive(active);
    return 0;
}

// ---- Content reports and achievements ----

int ReportWallPost(lua_State* L)
{
    const int64_t account = ArgId64(L, 1);
    const int32_t complaint = ArgInt(L, 2);
    const int32_t post = ArgInt(L, 3);
    const int32_t reply = ArgInt(L, 4);
    // Shared rule of both report actions: the script's complaint 1 is sent as 0, and a complaint
    // below 1 sends nothing, which also keeps the subtraction from wrapping to a huge unsigned
    // value.
    PageGameLinks* game = Game();
    // Complaint types count from 1 in the scripts.
    if (game != nullptr && complaint >= 1)
        game->ReportContent("FeedPost", account, uint32_t(complaint - 1), post, reply > 0 ? reply : 0, "");
    return 0;
}

int ReportLockerContent(lua_State* L)
{
    const int64_t account = ArgId64(L, 1);
    const int32_t complaint = ArgInt(L, 2);
    const int32_t content = ArgInt(L, 3);
    // The stack is left alone until the report is made, which keeps this pointer to the script's
    // text valid.
    const char* text = ArgText(L, 4);
    PageGameLinks* game = Game();
    if (game != nullptr && complaint >= 1)
        game->ReportContent("LockerContent", account, uint32_t(complaint - 1), content, 0, text);
    return 0;
}

int OnPhotoSharedToWall(lua_State*)
{
    return Award(2);
}

int OnWallPostOrComment(lua_State*)
{
    return Award(1);
}

int OnPlayerSharesPhotoContainingBmw(lua_State*)
{
    return Award(40);
}

int MarkRecommendedEventAsOld(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->MarkRecommendedEventAsOld();
    return 0;
}

// ---- Telemetry ----

int CreateTelemetryEvent(lua_State* L)
{
    // A script builds one event over several calls: create, add parameters, then send. The event
    // is held in the runner, so creating another replaces the one in progress.
    PageRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    // With an argument the event carries a tag made from that text; without one it is created with
    // its kind alone.
    if (ArgumentCount(L) >= 1)
        runner->uiTelemetry = TelemetryEvent::CreateWithTag(
            kUiTelemetryKind, TelemetryEvent::TagOfText(ArgText(L, 1)), Network());
    else
        runner->uiTelemetry = TelemetryEvent::Create(kUiTelemetryKind, Network());
    return 0;
}

int AddTelemetryIntParameter(lua_State* L)
{
    char tag[kTelemetryTagChars + 1];
    ArgTag(L, 1, tag);
    const int32_t value = ArgInt(L, 2);
    if (PageRunner* runner = Runner())
        runner->uiTelemetry.AddIntParameter(tag, value);
    return 0;
}

int AddTelemetryStringParameter(lua_State* L)
{
    char tag[kTelemetryTagChars + 1];
    ArgTag(L, 1, tag);
    // Not copied here; the text remains on the Lua stack, and so stays valid, until the event has
    // taken the parameter.
    const char* value = ArgText(L, 2);
    if (PageRunner* runner = Runner())
        runner->uiTelemetry.AddStringParameter(tag, value);
    return 0;
}

int AddTelemetryFloatParameter(lua_State* L)
{
    char tag[kTelemetryTagChars + 1];
    ArgTag(L, 1, tag);
    const float value = float(ArgNumber(L, 2));
    if (PageRunner* runner = Runner())
        runner->uiTelemetry.AddFloatParameter(tag, value);
    return 0;
}

int SendTelemetryEvent(lua_State*)
{
    if (PageRunner* runner = Runner())
        runner->uiTelemetry.Send(Network(), NetworkInput());
    return 0;
}

// ---- Webcam, pictures and the profile ----

int IsWebcamReady(lua_State* L)
{
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    // The links are tested first, so a page without them reports that no webcam is ready.
    return PushBool(L, game != nullptr && game->IsWebcamAvailable());
}

int TryStartWebcamStream(lua_State* L)
{
    lua_settop(L, 0);
    PageGameLinks* game = Game();
    return PushBool(L, game != nullptr && game->StartWebcamStream());
}

int TryPauseWebcamStream(lua_State* L)
{
    lua_settop(L, 0);
    PageGameLinks* game = Game();
    return PushBool(L, game != nullptr && game->PauseWebcamStream());
}

int CancelWebcamStream(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->CancelWebcamStream();
    return 0;
}

int SaveProfilePicToVantix(lua_State* L)
{
    lua_settop(L, 0);
    PageGameLinks* game = Game();
    if (game == nullptr)
        return PushBool(L, false);
    // The answer is kept before the telemetry goes out, and the telemetry is sent whether or not
    // the save was accepted.
    const bool saving = game->RequestProfilePicSave();
    SendProfilePictureTelemetry();
    return PushBool(L, saving);
}

int GetProfilePicUploadStatus(lua_State* L)
{
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    // Without links the state counts as 0, which the script sees as status 0.
    const uint32_t state = game != nullptr ? game->GetProfilePicUploadState() : 0;
    return PushNumber(L, state == kUploadLastState ? 2 : state == kUploadLateState ? 1 : 0);
}

int RefreshLocalProfilePicture(lua_State*)
{
    // Refreshing here means clearing the local picture; nothing is loaded by this action itself.
    if (PageGameLinks* game = Game())
        game->ClearLocalProfilePicture();
    return 0;
}

int SaveStatsToProfile(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->SaveStatsToProfile();
    return 0;
}

int SaveToProfile(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->RequestSave();
    return 0;
}

int ClearStatTracker(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->ClearStatTracker();
    return 0;
}

int SetupUnlocksViewModel(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->SetupUnlocksViewModel();
    return 0;
}

int GetMilestonesBountyAward(lua_State* L)
{
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? game->GetMilestoneBountyAward() : 0);
}

int GetMaxProgressionBounty(lua_State* L)
{
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    // The limit depends on the side the local player is on now, so the result can change after
    // ChangeTeam or SetTeam.
    return PushNumber(L, game != nullptr ? game->GetMaxRankBounty(game->IsLocalCompetitorCop()) : 0);
}

// ---- Offline events ----

int StartOfflineEvent(lua_State* L)
{
    const uint32_t eventId = uint32_t(ArgInt(L, 1));
    PageRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    // The event is selected before the shared steps run, so the page's exit is not set until the
    // selection is in place.
    if (runner->game != nullptr)
        runner->game->SetSelectedEvent(eventId, false, false);
    FinishOfflineEventStart(*runner, eventId);
    return 0;
}

int StartOfflineEventWithTimeToBeat(lua_State* L)
{
    const uint32_t eventId = uint32_t(ArgInt(L, 1));
    // Widened to 64 bits before multiplying: 95500 becomes 95500000, and values above 2147483
    // would overflow a 32-bit product.
    const int64_t timeUs = int64_t(ArgInt(L, 2)) * 1000;
    const char* name = ArgText(L, 3);
    const char* label = ArgText(L, 4);
    const uint32_t extra = ArgumentCount(L) >= 5 ? uint32_t(ArgInt(L, 5)) : 0;
    PageRunner* runner = Runner();
    if (runner == nullptr)
        return 0;
    if (runner->game != nullptr)
    {
        // The name's bytes widened one to a unit.
        char16_t wide[kEventNameUnits + 1];
        // Copies at most 31 units, leaving room for the terminator. Going through uint8_t keeps
        // bytes above 127 from being sign-extended where char is signed: 0xE9 becomes 0x00E9 and
        // not 0xFFE9.
        uint32_t n = 0;
        for (; n < kEventNameUnits && name[n] != 0; ++n)
            wide[n] = char16_t(uint8_t(name[n]));
        wide[n] = 0;
        // Selection comes first because the time to beat and its name apply to the selected event.
        runner->game->SetSelectedEvent(eventId, false, false);
        runner->game->SetSelectedEventTimeToBeat(timeUs, wide, extra);
        runner->game->SetSecondText(label);
    }
    FinishOfflineEventStart(*runner, eventId);
    return 0;
}

// ---- Message queues ----

int ShowFeedbackMessage(lua_State* L)
{
    const uint32_t id = uint32_t(ArgInt(L, 1));
    PageGameLinks* game = Game();
    // An id of 0 means no message, and it returns before the queue is cleared, so messages already
    // waiting are kept.
    if (game == nullptr || id == 0)
        return 0;
    // Clearing before pushing makes the new message replace whatever was waiting instead of lining
    // up behind it.
    game->ClearVantixQueue();
    game->PushVantixMessage(id);
    return 0;
}

int ShowFeedbackMessageInQueue(lua_State* L)
{
    const int32_t track = ArgInt(L, 1);
    const uint32_t id = uint32_t(ArgInt(L, 2));
    PageGameLinks* game = Game();
    // The track comes straight from the script, so it is confirmed to have a queue before any
    // queue call uses it.
    if (game == nullptr || id == 0 || !game->HasTrackQueue(track))
        return 0;
    game->ClearTrackQueue(track);
    game->PushTrackMessage(track, id);
    return 0;
}

int ClearMessageQueue(lua_State* L)
{
    const int32_t track = ArgInt(L, 1);
    PageGameLinks* game = Game();
    if (game != nullptr && game->HasTrackQueue(track))
        game->ClearTrackQueue(track);
    return 0;
}

int IsMessageQueueEmpty(lua_State* L)
{
    const int32_t track = ArgInt(L, 1);
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    // A missing queue counts as empty, so a script waiting for the track to drain does not hang on
    // a track that has none.
    return PushBool(L, game == nullptr || !game->HasTrackQueue(track) || game->IsTrackQueueEmpty(track));
}

int IsNamedMessageQueueEmpty(lua_State* L)
{
    char name[kQueueNameChars + 1];
    CutText(name, sizeof name, ArgText(L, 1));
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    bool empty = false;
    // Differs from IsMessageQueueEmpty: an unknown name gives false. The flag is read only after
    // the lookup succeeds, and it starts as false.
    return PushBool(L, game != nullptr && game->FindQueueEmpty(name, &empty) && empty);
}

int SetTransitionMessageCountdown(lua_State* L)
{
    // Given in thousandths of the unit passed on, so 1500 extends the message by 1500000. Zero and
    // negative values are dropped before the unsigned cast, where they would become enormous.
    const int32_t ms = ArgInt(L, 1);
    PageGameLinks* game = Game();
    // A countdown only ever extends the message.
    if (game != nullptr && ms > 0)
        game->ExtendTransitionHeadTime(uint64_t(ms) * 1000);
    return 0;
}

int ShowTransitionFeedbackMessage(lua_State* L)
{
    const uint32_t id = uint32_t(ArgInt(L, 1));
    // Goes through the runner's screen and not its game links, so it works on pages without links.
    PageRunner* runner = Runner();
    if (runner != nullptr && runner->screen != nullptr)
        runner->screen->PushTransitionMessage(id);
    return 0;
}

// ---- Message sequences ----

int StartFeedbackMessageSequence(lua_State* L)
{
    const uint32_t id = uint32_t(ArgInt(L, 1));
    PageGameLinks* game = Game();
    // The pushed number is the sequence's handle, which the script keeps for the running and stop
    // actions; 0 is pushed when there are no links to start it.
    if (game == nullptr)
        return PushNumber(L, 0);
    const uint32_t slot = ArgSequenceSlot(L, 2, *game);
    return PushNumber(L, game->StartSequence(slot, id));
}

int IsFeedbackMessageSequenceRunning(lua_State* L)
{
    const uint64_t handle = uint64_t(ArgId64(L, 1));
    const PageGameLinks* game = Game();
    // ArgSequenceSlot needs a reference to the links, so it must stay to the right of the null
    // test. The script has to name the same slot it started with, or leave it out both times.
    return PushBool(L, game != nullptr && game->IsSequenceRunning(ArgSequenceSlot(L, 2, *game), handle));
}

int StopFeedbackMessageSequence(lua_State* L)
{
    const uint64_t handle = uint64_t(ArgId64(L, 1));
    if (PageGameLinks* game = Game())
        game->StopSequence(ArgSequenceSlot(L, 2, *game), handle);
    return 0;
}

int IsAnyFeedbackMessageSequenceRunningAndNotPaused(lua_State* L)
{
    const PageGameLinks* game = Game();
    const SystemModule* system = System();
    // The pause is read from the simulation clock and not from the sequence: while the clock
    // stands still, or without a system module, the answer is false even if a sequence is
    // requested.
    const bool clockRuns = system != nullptr && system->GetSimClock()->running != 0;
    return PushBool(L, game != nullptr && game->HasRequestedSequence(ArgSequenceSlot(L, 1, *game)) && clockRuns);
}

int SetFeedbackSequenceActive(lua_State* L)
{
    const bool active = ArgBool(L, 1);
    return WhileCarSelectRuns([&](PageGameLinks& game) { game.SetCarSelectFeedbackSequenceActive(active); });
}

int IsExtrasSequenceRunning(lua_State* L)
{
    uint32_t page = 0;
    // The range result is kept apart from page, because page stays 0 when the check fails and
    // would otherwise pass for the first page.
    const bool inRange = InRange(ArgInt(L, 1), kExtrasPages, page);
    const uint64_t handle = uint64_t(ArgId64(L, 2));
    const PageGameLinks* game = Game();
    return PushBool(L, game != nullptr && inRange && game->IsExtrasSequenceRunning(page, handle));
}

int StartExtrasSequence(lua_State* L)
{
    uint32_t page = 0;
    const bool inRange = InRange(ArgInt(L, 1), kExtrasPages, page);
    const int32_t entry = ArgInt(L, 2);
    PageGameLinks* game = Game();
    // Pushes the handle of the new sequence, or 0 when the page is out of range or there are no
    // links.
    return PushNumber(L, game != nullptr && inRange ? game->StartExtrasSequence(page, entry) : 0);
}

int StopExtrasSequence(lua_State* L)
{
    uint32_t page = 0;
    const bool inRange = InRange(ArgInt(L, 1), kExtrasPages, page);
    const int32_t entry = ArgInt(L, 2);
    // Stopping takes the page and entry given at the start together with the handle that
    // StartExtrasSequence pushed.
    const uint64_t handle = uint64_t(ArgId64(L, 3));
    PageGameLinks* game = Game();
    if (game != nullptr && inRange)
        game->StopExtrasSequence(page, entry, handle);
    return 0;
}

// ---- UI sounds ----

int StartUIAudio(lua_State* L)
{
    const int32_t sound = ArgInt(L, 1);
    const uint32_t category = ArgumentCount(L) >= 2 ? uint32_t(ArgInt(L, 2)) : 0;
    lua_settop(L, 0);
    // Sound 0 asks for nothing and answers 0, while missing links answer kNoSoundHandle, the value
    // StopUIAudio ignores.
    if (sound == 0)
        return PushNumber(L, 0);
    PageGameLinks* game = Game();
    if (game == nullptr)
        return PushNumber(L, PageGameLinks::kNoSoundHandle);
    // The cast to uint32_t stops a negative sound number from being sign-extended over the high
    // word. Sound 5 becomes 0x0100000000000005.
    const uint64_t soundId = uint64_t(kSoundIdHighWord) << 32 | uint32_t(sound);
    return PushNumber(L, game->RequestUiSound(soundId, category));
}

int StopUIAudio(lua_State* L)
{
    const int32_t handle = ArgInt(L, 1);
    PageGameLinks* game = Game();
    // Refuses negative numbers and kNoSoundHandle, so a script can pass back whatever StartUIAudio
    // gave it without checking first.
    if (game != nullptr && handle >= 0 && uint32_t(handle) != PageGameLinks::kNoSoundHandle)
        game->StopUiSound(uint32_t(handle));
    return 0;
}

// ---- The road map ----

int AddMapIcon(lua_State* L)
{
    // Arguments are type, name, position, then an optional heading and an optional style. The
    // count is taken before the stack is cleared, since the defaults depend on it.
    const int count = ArgumentCount(L);
    char type[DovBinding::BindingPath::kTextCapacity];
    char name[DovBinding::BindingPath::kTextCapacity];
    char style[DovBinding::BindingPath::kTextCapacity];
    CutText(type, sizeof type, ArgText(L, 1));
    CutText(name, sizeof name, ArgText(L, 2));
    // Without a fifth argument the name doubles as the style, so name has to be filled in before
    // this line.
    CutText(style, sizeof style, count >= 5 ? ArgText(L, 5) : name);
    float position[4];
    // Must run before lua_settop, because it reads the table or path text from the stack.
    ArgPosition(L, 3, position);
    const float heading = count >= 4 ? float(ArgNumber(L, 4)) : 0.0f;
    lua_settop(L, 0);
    PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? game->AddMapIcon(type, name, style, position, heading, true) : 0);
}

int RemoveMapIcon(lua_State* L)
{
    // The argument's type picks the meaning: a number removes one icon by id, anything else
    // removes all icons of the named type. The type is tested before the text is read, since Lua's
    // own string conversion can turn a number on the stack into a string in place.
    const bool byId = lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TNUMBER;
    const uint32_t id = uint32_t(ArgInt(L, 1));
    char type[DovBinding::BindingPath::kTextCapacity];
    CutText(type, sizeof type, ArgText(L, 1));
    lua_settop(L, 0);
    PageGameLinks* game = Game();
    if (game == nullptr)
        return 0;
    if (!byId)
        game->RemoveMapIconsOfType(type);
    else if (game->HasMapIcon(id))
        game->RemoveMapIcon(id);
    return 0;
}

int UpdateMapIcon(lua_State* L)
{
    const uint32_t id = uint32_t(ArgInt(L, 1));
    float position[4];
    // The position may be a table or a binding path, as for AddMapIcon. One that cannot be read
    // becomes the zero vector, and the icon is then moved there.
    ArgPosition(L, 2, position);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->UpdateMapIcon(id, position, 0.0f);
    return 0;
}

int SetRoadColour(lua_State* L)
{
    const int32_t road = ArgInt(L, 1);
    char colour[kColourNameChars + 1];
    // Copied because the stack is cleared before the colour name is used.
    CutText(colour, sizeof colour, ArgText(L, 2));
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetRoadColour(road, colour);
    return 0;
}

// ---- Car select ----

int StopCarSelect(lua_State*)
{
    // The lambda uses this pointer without a null test: it runs only when Game found links, and
    // those come from the same runner. The screen is a separate member and is tested on its own.
    PageRunner* runner = Runner();
    return WhileCarSelectRuns(
        [&](PageGameLinks& game)
        {
            if (runner->screen != nullptr)
                runner->screen->ShowRandomLoadingScreen(kCarSelectLoadingReason);
            // Comes last, so the loading screen is already requested when car select is told to
            // stop.
            game.StopCarSelect();
        });
}

int SetFocusedTier(lua_State* L)
{
    // Only the low 16 bits of the number are kept.
    const uint16_t tier = uint16_t(ArgInt(L, 1));
    if (PageGameLinks* game = Game())
        game->SetFocusedTier(tier);
    return 0;
}

int SetFocusedVehicleId(lua_State* L)
{
    const int32_t vehicle = ArgInt(L, 1);
    const bool show = ArgBool(L, 2);
    if (PageGameLinks* game = Game())
        game->SetFocusedVehicleId(vehicle, show);
    return 0;
}

int SetSelectedVehicleId(lua_State* L)
{
    const int32_t vehicle = ArgInt(L, 1);
    if (PageGameLinks* game = Game())
        game->SetSelectedVehicleId(vehicle);
    return 0;
}

int SetFocusedColourId(lua_State* L)
{
    const int32_t colour = ArgInt(L, 1);
    if (PageGameLinks* game = Game())
        game->SetFocusedColourId(colour);
    return 0;
}

int SetSelectedColourId(lua_State* L)
{
    const int32_t colour = ArgInt(L, 1);
    if (PageGameLinks* game = Game())
        game->SetSelectedColourId(colour);
    return 0;
}

int SetCarSelectSequenceIdle(lua_State*)
{
    // Does nothing unless car select is running, unlike the focus and selection setters above,
    // which need only the links.
    return WhileCarSelectRuns([](PageGameLinks& game) { game.StartIdleSequence(); });
}

int SetCarSelectSequenceCar(lua_State*)
{
    return WhileCarSelectRuns([](PageGameLinks& game) { game.StartCarSequence(); });
}

int IsCarSelectSequenceComplete(lua_State* L)
{
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushBool(L, game != nullptr && game->IsCarSelectSequenceComplete());
}

int SetCarSelectPhotomodeActive(lua_State* L)
{
    // Turning photo mode on writes the word 2 and turning it off writes 0.
    const bool active = ArgBool(L, 1);
    if (PageGameLinks* game = Game())
        game->SetPhotoModeWord(active ? kPhotoModeActive : 0);
    return 0;
}

// ---- Unlocks and bounty ----

int SetCurrentRankUnlock(lua_State* L)
{
    const int32_t rank = ArgInt(L, 1);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetCurrentRankUnlock(rank);
    return 0;
}

int SetCurrentTierUnlock(lua_State* L)
{
    const int32_t tier = ArgInt(L, 1);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetCurrentTierUnlock(tier);
    return 0;
}

int SetCurrentWeaponUnlock(lua_State* L)
{
    const int32_t weapon = ArgInt(L, 1);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetCurrentWeaponUnlock(weapon);
    return 0;
}

int SetCurrentVehicleUnlock(lua_State* L)
{
    const int32_t vehicle = ArgInt(L, 1);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->SetCurrentVehicleUnlock(vehicle);
    return 0;
}

int GetNextRankUnlock(lua_State* L)
{
    // The script passes the side first and the bounty second, and gets back the number the search
    // found.
    return NextUnlock(L, &PageGameLinks::FindNextRankUnlock);
}

int GetNextWeaponUnlock(lua_State* L)
{
    return NextUnlock(L, &PageGameLinks::FindNextWeaponUnlock);
}

int GetNextVehicleUnlock(lua_State* L)
{
    return NextUnlock(L, &PageGameLinks::FindNextVehicleUnlock);
}

int GetUnlockBountyForAsset(lua_State* L)
{
    const uint32_t asset = uint32_t(ArgInt(L, 1));
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? game->GetUnlockBounty(asset) : 0);
}

int GetRankLevelForBounty(lua_State* L)
{
    const int32_t bounty = ArgInt(L, 1);
    // Here the bounty comes first and the side second, the reverse of the next-unlock actions.
    const bool cop = ArgBool(L, 2);
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? game->GetRankForBounty(bounty, cop) : 0);
}

int AddBonusBounty(lua_State* L)
{
    const int32_t amount = ArgInt(L, 1);
    lua_settop(L, 0);
    if (PageGameLinks* game = Game())
        game->AddBonusBounty(amount);
    return 0;
}

int GetUnlocksCount(lua_State* L)
{
    // Whether an argument was given is passed along separately, so a bounty of 0 stays distinct
    // from no bounty limit at all.
    const bool bounded = ArgumentCount(L) >= 1;
    const int32_t bounty = ArgInt(L, 1);
    lua_settop(L, 0);
    const PageGameLinks* game = Game();
    return PushNumber(L, game != nullptr ? game->GetUnlocksCount(bounded, bounty) : 0);
}

// ---- Settings and controllers ----

int StartSettingsScreen(lua_State* L)
{
    const char* screen = ArgText(L, 1);
    PageGameLinks* game = Game();
    if (game == nullptr)
        return 0;
    // Filled in by AccountPageOf when the name is one of the account pages; any other unknown
    // screen name is ignored.
    uint32_t page = 0;
    if (std::strcmp(screen, "CONTROLLERS") == 0)
        game->ReloadControllerConfigurations();
    else if (AccountPageOf(screen, page))
        game->SetAccountPageFlag(page, true);
    return 0;
}

int EndSettingsScreen(lua_State* L)
{
    const char* screen = ArgText(L, 1);
    PageGameLinks* game = Game();
    if (game == nullptr)
        return 0;
    uint32_t page = 0;
    if (std::strcmp(screen, "SETTINGS") == 0)
    {
        // Leaving the settings saves in two places: a save is requested through the links, and the
        // game's configuration file is written if the system module has one.
        game->RequestSave();
        SystemModule* system = System();
        if (ConfigFile* config = system != nullptr ? system->GetGameConfig() : nullptr)
            config->Save();
    }
    else if (std::strcmp(screen, "CONTROLLERS") == 0)
        game->ResetControllerSettingsMenu();
    else if (AccountPageOf(screen, page))
        game->SetAccountPageFlag(page, false);
    return 0;
}

int StartControllerBinding(lua_State* L)
{
    uint32_t controller = 0;
    // Validates the first argument; on failure game is null and the controller number below is not
    // used.
    PageGameLinks* game = ControllerGame(L, controller);
    const int32_t action = ArgInt(L, 2);
    if (game != nullptr)
        game->StartControllerBinding(controller, action);
    return 0;
}

int SaveControllerConfiguration(lua_State* L)
{
    uint32_t controller = 0;
    if (PageGameLinks* game = ControllerGame(L, controller))
        game->SaveControllerConfiguration(controller);
    return 0;
}

int CancelChangesToControllerConfiguration(lua_State* L)
{
    uint32_t controller = 0;
    if (PageGameLinks* game = ControllerGame(L, controller))
    {
        // Reloading brings back the stored configurations, and only then is the controller's
        // modified mark cleared, so the mark is not dropped while the edits are still in place.
        game->ReloadControllerConfigurations();
        game->ClearControllerModified(controller);
    }
    return 0;
}

int ResetControllerConfiguration(lua_State* L)
{
    uint32_t controller = 0;
    if (PageGameLinks* game = ControllerGame(L, controller))
        game->ResetControllerConfiguration(controller);
    return 0;
}

// ---- Language ----

int SetLanguageFromLanguageSelectIndex(lua_State* L)
{
    const int32_t index = ArgInt(L, 1);
    // Only a running page may change the language; the runner is not used beyond this test.
    if (Runner() == nullptr)
        return 0;
    // The script counts languages from 1, so 3 picks table entry 2. Anything outside 1 to 6 falls
    // back to the first entry instead of reading past the table.
    const uint32_t code = index >= 1 && index <= 6 ? kLanguageSelectCodes[index - 1] : kLanguageSelectCodes[0];
    SystemValueCommand command{};
    command.header = ModuleCommandHeader(kSystemSetSkuLanguage);
    command.value = code;
    // The change is posted as a command to the system module and not applied here. The command is
    // a local variable, so it has to be posted by copy.
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::System))
        inbox->PostCopy(&command, sizeof command, true);
    return 0;
}

int GetDesiredLanguageSelectIndex(lua_State* L)
{
    const SystemModule* system = System();
    const uint32_t language = system != nullptr ? system->GetLanguage() : 0;
    // Reverse of SetLanguageFromLanguageSelectIndex: table entry 2 is reported as 3. A language
    // not in the table is reported as 1, matching the setter's fallback.
    for (uint32_t i = 0; i < 6; ++i)
        if (kLanguageSelectCodes[i] == language)
            return PushNumber(L, i + 1);
    return PushNumber(L, 1);
}

// ---- Photo mode ----

int EnableLumivistasCameraControlGroup(lua_State*)
{
    // The photo mode actions need only the game links; they do not check whether photo mode is
    // active.
    if (PageGameLinks* game = Game())
        game->EnableLumivistasCamera();
    return 0;
}

int DisableLumivistasCameraControlGroup(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->DisableLumivistasCamera();
    return 0;
}

int ResetAllLumivistasPostFx(lua_State*)
{
    if (PageGameLinks* game = Game())
        game->ResetLumivistasPostFx();
    return 0;
}
} // namespace UiGameActions
