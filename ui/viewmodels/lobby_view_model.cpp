/*
 * Publishes the lobby and its slot records to the binding system as tables of named, typed
 * properties, and works out their values. A binding read enters through a getter in lobbyvm, which
 * casts the untyped object and calls a view-model method; that method asks the link table and
 * falls back to a fixed answer when an entry is missing or no game is online. Slot records own
 * little data and reach everything through their back pointer to the lobby. The event length, the
 * team counts and the countdown sounds are instead advanced by Update, once per call, and the
 * length, cop and racer members it fills are bound by their offset. The links must be filled
 * before reads give real values, and Init puts the length measurement back to its start.
 */
#include "ui/viewmodels/lobby_view_model.h"

#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "ui/viewmodels/managers/lobby_manager.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace lobbyvm
{
using T = EBindingValueType;

// Byte distance of a member from the start of its object, measured on a live instance. The member
// must lie inside the object, because a negative distance would wrap to a huge unsigned offset.
template <class O, class M> uint32_t OffsetIn(const O& object, const M& member)
{
    return uint32_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

// Copies exactly sizeof(V) bytes, so the type of the value decides how much of out is filled: one
// byte for a bool on the usual platforms, four for an int32_t. A pointer is stored as the pointer
// itself, not as what it points to. The constant true lets a getter return the call directly.
template <class V> bool Write(void* out, const V& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// Whole seconds, halves rounded up.
int32_t WholeSeconds(float seconds)
{
    // floor, unlike a plain cast, also rounds negative values downwards: 2.5 gives 3, 2.4 gives 2,
    // and -0.6 becomes -0.1 and then -1, where a cast would give 0.
    return int32_t(std::floor(seconds + 0.5f));
}

// The cast is unchecked: the getters below may only be registered for the LobbyViewModel type,
// whose objects arrive here as void pointers.
LobbyViewModel* Lobby(void* o)
{
    return static_cast<LobbyViewModel*>(o);
}
// Same unchecked cast for the getters in the slot record's table; mixing the two sets of getters
// would read one type as the other.
LobbyPlayerViewModel* Player(void* o)
{
    return static_cast<LobbyPlayerViewModel*>(o);
}

// Defines one getter with the signature the property rows expect. The third argument is ignored,
// and the result is true in every case, since the methods behind these getters supply their own
// fallback values.
#define DOV_LOBBY_GETTER(Name, Expression)                                                                         \
    bool Get##Name(void* o, void* out, uint32_t)                                                                   \
    {                                                                                                              \
        return Write(out, Lobby(o)->Expression);                                                                   \
    }
// The type of each expression must have the size of the binding type in its row, because Write
// takes the size from the expression. Changing a method's return type from int32_t to bool, for
// example, means changing its row as well.
DOV_LOBBY_GETTER(PlayerCount, PlayerCount)
DOV_LOBBY_GETTER(MinCops, MinCops())
DOV_LOBBY_GETTER(MaxCops, MaxCops())
DOV_LOBBY_GETTER(MinRacers, MinRacers())
DOV_LOBBY_GETTER(MaxRacers, MaxRacers())
DOV_LOBBY_GETTER(FailMessage, FailMessage())
DOV_LOBBY_GETTER(ServerGameParamRound, AttributeNumber("round"))
DOV_LOBBY_GETTER(TimelineStateId, AttributeNumber("lobby_state"))
DOV_LOBBY_GETTER(NextEvent, SelectedEvent())
DOV_LOBBY_GETTER(Playlist, PlaylistId())
DOV_LOBBY_GETTER(EventName, EventName())
DOV_LOBBY_GETTER(EventLocation, EventLocation())
DOV_LOBBY_GETTER(EventImage, EventImage())
DOV_LOBBY_GETTER(CopEventRestrictions, CopEventRestrictions())
DOV_LOBBY_GETTER(RacerEventRestrictions, RacerEventRestrictions())
DOV_LOBBY_GETTER(GameMode, GameMode())
DOV_LOBBY_GETTER(GameModeDescription, GameModeDescription())
DOV_LOBBY_GETTER(AllowMapSpawn, AllowMapSpawn())
DOV_LOBBY_GETTER(AreAllPlayersReady, AreAllPlayersReady())
DOV_LOBBY_GETTER(IsAdminReady, IsAdminReady())
DOV_LOBBY_GETTER(PublicTeamSelectTime, PublicTeamSelectTime())
DOV_LOBBY_GETTER(PublicCarSelectTime, PublicCarSelectTime())
DOV_LOBBY_GETTER(PrivateTeamSelectTime, PrivateTeamSelectTime())
DOV_LOBBY_GETTER(PrivateCarSelectTime, PrivateCarSelectTime())
DOV_LOBBY_GETTER(Visibility, Visibility())
DOV_LOBBY_GETTER(PhaseStringId, PhaseStringId)
DOV_LOBBY_GETTER(IsAuto, IsAuto())
DOV_LOBBY_GETTER(PhaseCountdown, PhaseCountdown())
DOV_LOBBY_GETTER(TotalCountdown, TotalCountdown())
DOV_LOBBY_GETTER(GameModeId, GameModeId())
DOV_LOBBY_GETTER(TeamCount, TeamCount())
#undef DOV_LOBBY_GETTER

bool GetLocalPlayer(void* o, void* out, uint32_t)
{
    // Hands out the address of an entry inside PlayerList, so the reference lives as long as the
    // lobby does. With no local player the getter returns false and leaves out untouched.
    LobbyPlayerViewModel* player = Lobby(o)->LocalPlayer();
    return player != nullptr && Write(out, player);
}

// Unlike the macro getters this one can fail: an empty slot, a missing link or a null picture
// returns false without writing to out.
bool GetProfilePic(void* o, void* out, uint32_t)
{
    const LobbyPlayerViewModel* p = Player(o);
    const int32_t k = p->Competitor();
    const LobbyScreenLinks& l = p->lobby->links;
    const void* picture = k >= 0 && l.profilePicture != nullptr ? l.profilePicture(l.context, k) : nullptr;
    return picture != nullptr && Write(out, picture);
}

// Follows the same path as the picture: slot to competitor, competitor to name. What is written is
// the pointer to the linked string, so no characters are copied here.
bool GetName(void* o, void* out, uint32_t)
{
    const LobbyPlayerViewModel* p = Player(o);
    const int32_t k = p->Competitor();
    const LobbyScreenLinks& l = p->lobby->links;
    const FixedWideString* name = k >= 0 && l.name != nullptr ? l.name(l.context, k) : nullptr;
    return name != nullptr && Write(out, name);
}

// The slot-record counterpart of the lobby getter macro. The object is cast to a non-const record,
// which RankString needs because it rewrites the record's own text.
#define DOV_PLAYER_GETTER(Name, Expression)                                                                        \
    bool Get##Name(void* o, void* out, uint32_t)                                                                   \
    {                                                                                                              \
        return Write(out, Player(o)->Expression);                                                                  \
    }
DOV_PLAYER_GETTER(IsCop, IsCop())
DOV_PLAYER_GETTER(IsLocalPlayer, IsLocalPlayer())
DOV_PLAYER_GETTER(IsAdmin, IsAdmin())
DOV_PLAYER_GETTER(IsValid, IsValid())
DOV_PLAYER_GETTER(Vehicle, Vehicle())
DOV_PLAYER_GETTER(TeamIcon, TeamIcon())
DOV_PLAYER_GETTER(HasHeadset, HasHeadset())
DOV_PLAYER_GETTER(IsSpeaking, IsSpeaking())
DOV_PLAYER_GETTER(IsMuted, IsMuted())
DOV_PLAYER_GETTER(VoipIcon, VoipIcon())
DOV_PLAYER_GETTER(RankString, RankString())
DOV_PLAYER_GETTER(IsOpen, IsOpen())
#undef DOV_PLAYER_GETTER
} // namespace lobbyvm

// --- LobbyPlayerViewModel ---

void LobbyPlayerViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // The type is looked up by the hash of its name, so a repeated call returns before a second
    // registration is attempted.
    if (manager.FindType(StringCrc32("LobbyPlayerViewModel")) != nullptr)
        return;
    using namespace lobbyvm;
    // Every row here uses a getter and offset 0, since a slot's facts are computed on request and
    // not stored in the record. The binding type in a row has to fit what its getter writes.
    const ViewModelPropertyRow rows[] = {
        {"ProfilePic", nullptr, 0, GetProfilePic, 1, T::Texture, 1, "Profile picture"},
        {"Name", nullptr, 0, GetName, 1, T::WideTextPointer, 1, "Name"},
        {"IsCop", nullptr, 0, GetIsCop, 1, T::Bool, 1, "IsCop"},
        {"IsLocalPlayer", nullptr, 0, GetIsLocalPlayer, 1, T::Bool, 1, "IsLocalPlayer"},
        {"IsAdmin", nullptr, 0, GetIsAdmin, 1, T::Bool, 1, "IsAdmin"},
        {"IsValid", nullptr, 0, GetIsValid, 1, T::Bool, 1, "Get whether this is a valid player"},
        {"Vehicle", nullptr, 0, GetVehicle, 1, T::StringId, 1, "Get the selected vehicle for this player"},
        {"TeamIcon", nullptr, 0, GetTeamIcon, 1, T::TextPointer, 1, "Get the icon indicating this player's team"},
        {"HasHeadset", nullptr, 0, GetHasHeadset, 1, T::Bool, 1, "Does this player have a headset?"},
        {"IsSpeaking", nullptr, 0, GetIsSpeaking, 1, T::Bool, 1, "Is this player speaking"},
        {"IsMuted", nullptr, 0, GetIsMuted, 1, T::Bool, 1, "Is this player muted?"},
        {"VoipIcon", nullptr, 0, GetVoipIcon, 1, T::TextPointer, 1, "What voip icon should we display for this player?"},
        {"RankString", nullptr, 0, GetRankString, 1, T::WideTextPointer, 1, "Gets the rank string for this player?"},
        {"IsOpen", nullptr, 0, GetIsOpen, 1, T::Bool, 1, "Is this slot open?"},
    };
    // The last two entries are null because slot records have no named root of their own; they are
    // reached through the lobby's PlayerList and LocalPlayer properties. The row count comes from
    // the array, so adding a row needs no other edit.
    const ViewModelTypeTable table = {"LobbyPlayerViewModel", uint32_t(sizeof(LobbyPlayerViewModel)),
                                      "Lobby Player State", nullptr, 0, rows, uint32_t(sizeof rows / sizeof rows[0]),
                                      nullptr, nullptr};
    RegisterViewModelType(manager, table, nullptr);
}

int32_t LobbyPlayerViewModel::Competitor() const
{
    // The sign test comes before the cast, as a slot of -1 would otherwise turn into 4294967295. A
    // result of -1 is what the other methods test for with k >= 0 before they ask a per-competitor
    // link.
    return lobby != nullptr && slot >= 0 ? lobby->CompetitorOfSlot(uint32_t(slot)) : -1;
}

// Needs both a competitor for the slot and an active one. As Competitor goes through PlayerInGame,
// the answer is false whenever no game is online.
bool LobbyPlayerViewModel::IsValid() const
{
    const int32_t k = Competitor();
    const LobbyScreenLinks& l = lobby->links;
    return k >= 0 && l.isActive != nullptr && l.isActive(l.context, k);
}

// An empty slot answers false, the same as a racer, so TeamIcon gives "racer" for it. Callers that
// must tell the two apart have to ask IsValid too.
bool LobbyPlayerViewModel::IsCop() const
{
    const int32_t k = Competitor();
    const LobbyScreenLinks& l = lobby->links;
    return k >= 0 && l.isCop != nullptr && l.isCop(l.context, k);
}

bool LobbyPlayerViewModel::IsLocalPlayer() const
{
    const int32_t k = Competitor();
    const LobbyScreenLinks& l = lobby->links;
    return k >= 0 && l.isLocal != nullptr && l.isLocal(l.context, k);
}

// Compares slot numbers and does not go through the competitor. An admin slot of -1, meaning none,
// matches no record, because the lobby's constructor numbers them from 0 to 7.
bool LobbyPlayerViewModel::IsAdmin() const
{
    const LobbyScreenLinks& l = lobby->links;
    return lobby->Online() && l.adminSlot != nullptr && l.adminSlot(l.context) == slot;
}

// The three voice queries pass the slot and not the competitor, so they don't depend on a
// competitor having been assigned. The cast to unsigned relies on slot not being negative.
bool LobbyPlayerViewModel::HasHeadset() const
{
    const LobbyScreenLinks& l = lobby->links;
    return l.hasHeadset != nullptr && l.hasHeadset(l.context, uint32_t(slot));
}

bool LobbyPlayerViewModel::IsSpeaking() const
{
    const LobbyScreenLinks& l = lobby->links;
    return l.isSpeaking != nullptr && l.isSpeaking(l.context, uint32_t(slot));
}

bool LobbyPlayerViewModel::IsMuted() const
{
    const LobbyScreenLinks& l = lobby->links;
    return l.isMuted != nullptr && l.isMuted(l.context, uint32_t(slot));
}

const char* LobbyPlayerViewModel::VoipIcon() const
{
    // The order of the tests ranks the states: the headset is asked for first, and muted goes
    // before speaking, so a muted player who is talking still shows "voip_muted".
    if (!HasHeadset())
        return "";
    if (IsMuted())
        return "voip_muted";
    return IsSpeaking() ? "voip_speaking" : "voip_headset";
}

uint32_t LobbyPlayerViewModel::Vehicle() const
{
    const int32_t k = Competitor();
    const LobbyScreenLinks& l = lobby->links;
    // 0 stands for an empty slot, a missing link and a player without a selected vehicle alike.
    return k >= 0 && l.vehicleName != nullptr ? l.vehicleName(l.context, k) : 0;
}

// Formats into the record's own buffer on each read of a valid slot and returns the address of
// that member, so the pointer stays the same while the characters may change. For a slot that is
// not valid the last formatted text is left in place.
const FixedWideString* LobbyPlayerViewModel::RankString()
{
    const LobbyScreenLinks& l = lobby->links;
    if (IsValid() && l.formatRank != nullptr)
    {
        // Both values start at 0 so that formatRank gets defined input when the rank link is
        // missing; the link's own result is not looked at.
        int32_t number = 0;
        uint32_t nameText = 0;
        if (l.rank != nullptr)
            l.rank(l.context, Competitor(), number, nameText);
        l.formatRank(l.context, LobbyViewModel::kRankText, number, nameText, rankText);
    }
    return &rankText;
}

// Tells whether an unoccupied slot is one of the places still offered. Take a capacity of 4 with
// players in slots 0 and 2: two places are free, so slots 1 and 3 are open, while slot 4 has two
// empty slots below it and is closed.
bool LobbyPlayerViewModel::IsOpen() const
{
    if (IsValid() || !lobby->Online() || slot < 0)
        return false;
    const LobbyScreenLinks& l = lobby->links;
    int32_t free = l.capacity != nullptr ? int32_t(l.capacity(l.context)) : 0;
    // Players are counted over all eight slots, including those above this one, because each of
    // them uses up capacity wherever it sits.
    for (uint32_t s = 0; s < LobbyViewModel::kSlots; ++s)
        if (lobby->PlayerInGame(s))
            --free;
    // The free places fill the lowest empty slots.
    for (int32_t s = 0; s < slot; ++s)
        if (!lobby->PlayerInGame(uint32_t(s)))
            --free;
    // What remains are the free places left after the lower empty slots have taken theirs. A full
    // game, or a missing capacity link, gives 0 or less and so no open slot.
    return free > 0;
}

// --- LobbyViewModel ---

LobbyViewModel::LobbyViewModel()
{
    // Ties each record to this lobby and to its index. The records read everything through this
    // pointer, which is why neither class may be copied: a copied record would go on pointing to
    // the old lobby.
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        PlayerList[i].lobby = this;
        PlayerList[i].slot = int32_t(i);
    }
}

// Sets the length measurement back to idle and clears the countdown memory. The links, the team
// counts and the permission flags are not touched. With lastCountdown at 0, the first countdown
// seen afterwards is silent, since a sound needs a drop of one second to a value of 0 or more.
void LobbyViewModel::Init(GameLogicModuleData* module)
{
    gameLogic = module;
    lengthCalculator.Init(module);
    lengthCalculator.Reset();
    lengthState = kIdle;
    EventLength = 0.0f;
    measuredEvent = 0;
    lastCountdown = 0.0f;
}

bool LobbyViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // An already registered type counts as success, but this object is then not passed to the
    // manager again.
    if (manager.FindType(StringCrc32("LobbyViewModel")) != nullptr)
        return true;
    using namespace lobbyvm;
    using M = LobbyViewModel;
    // Passed along with the table so that the slot record's type is known by the time the rows
    // that name it, PlayerList and LocalPlayer, are set up.
    static const ElementTypeRegistrar players[] = {LobbyPlayerViewModel::RegisterBindingType};
    // A row carries either a getter or the offset of a member, never both. Values stored in this
    // object by Update or from outside mostly use offsets, computed values use getters. PlayerList
    // is an array row of kSlots records, so its element type name must equal the name the record
    // registers under.
    const ViewModelPropertyRow rows[] = {
        {"PlayerList", "LobbyPlayerViewModel", OffsetIn(*this, PlayerList), nullptr, int32_t(kSlots), T::Record, 0,
         "Information on the given lobby player"},
        {"LocalPlayer", "LobbyPlayerViewModel", 0, GetLocalPlayer, 1, T::ObjectReference, 1,
         "Pointer to the local player's entry in the Lobby Player List"},
        {"PlayerCount", nullptr, 0, GetPlayerCount, 1, T::Int32, 1, "The number of valid players"},
        {"MinCops", nullptr, 0, GetMinCops, 1, T::UInt32, 1, "The minimum number of cops"},
        {"MaxCops", nullptr, 0, GetMaxCops, 1, T::UInt32, 1, "The maximum number of cops"},
        {"MinRacers", nullptr, 0, GetMinRacers, 1, T::UInt32, 1, "The minimum number of racers"},
        {"MaxRacers", nullptr, 0, GetMaxRacers, 1, T::UInt32, 1, "The maximum number of racers"},
        {"ValidCops", nullptr, OffsetIn(*this, ValidCops), nullptr, 1, T::Int32, 0, "The number of valid cops"},
        {"ValidRacers", nullptr, OffsetIn(*this, ValidRacers), nullptr, 1, T::Int32, 0, "The number of valid racers"},
        {"NeededCops", nullptr, OffsetIn(*this, NeededCops), nullptr, 1, T::Int32, 0, "The number of needed cops"},
        {"NeededRacers", nullptr, OffsetIn(*this, NeededRacers), nullptr, 1, T::Int32, 0,
         "The number of needed racers"},
        {"EventLength", nullptr, OffsetIn(*this, EventLength), nullptr, 1, T::Float, 0,
         "The length of the selected event's location"},
        {"FailMessage", nullptr, 0, GetFailMessage, 1, T::Int32, 1,
         "The error to show when lobby has wrong number of players"},
        {"ServerGameParamRound", nullptr, 0, GetServerGameParamRound, 1, T::UInt32, 1,
         "The round number the server thinks it should be on"},
        {"TimelineStateId", nullptr, 0, GetTimelineStateId, 1, T::Int32, 1, "The current timeline state"},
        {"NextEvent", nullptr, 0, GetNextEvent, 1, T::StringId, 1, "The next event in the playlist"},
        {"Playlist", nullptr, 0, GetPlaylist, 1, T::StringId, 1, "The current playlist"},
        {"EventName", nullptr, 0, GetEventName, 1, T::StringId, 1, "The string id of the selected event"},
        {"EventLocation", nullptr, 0, GetEventLocation, 1, T::StringId, 1,
         "The string id of the selected event's location"},
        {"EventImage", nullptr, 0, GetEventImage, 1, T::StringId, 1, "The image id of the selected event's location"},
        {"CopEventRestrictions", nullptr, 0, GetCopEventRestrictions, 1, T::StringId, 1,
         "The string id of the selected event's car restrictions"},
        {"RacerEventRestrictions", nullptr, 0, GetRacerEventRestrictions, 1, T::StringId, 1,
         "The string id of the selected event's car restrictions"},
        {"GameMode", nullptr, 0, GetGameMode, 1, T::StringId, 1, "The string id of the selected event's game mode type"},
        {"GameModeDescription", nullptr, 0, GetGameModeDescription, 1, T::StringId, 1,
         "The string id of the description of the selected event's game mode type"},
        {"AllowMapSpawn", nullptr, 0, GetAllowMapSpawn, 1, T::Bool, 1,
         "If the selected event's game mode type allows the user to select their spawn point"},
        {"AreAllPlayersReady", nullptr, 0, GetAreAllPlayersReady, 1, T::Bool, 1, "Are All Players Ready?"},
        {"IsAdminReady", nullptr, 0, GetIsAdminReady, 1, T::Bool, 1, "Is the admin Ready?"},
        {"PublicTeamSelectTime", nullptr, 0, GetPublicTeamSelectTime, 1, T::Int32, 1,
         "Get the public team select time?"},
        {"PublicCarSelectTime", nullptr, 0, GetPublicCarSelectTime, 1, T::Int32, 1, "Get the public car select time?"},
        {"PrivateTeamSelectTime", nullptr, 0, GetPrivateTeamSelectTime, 1, T::Int32, 1,
         "Get the private team select time?"},
        {"PrivateCarSelectTime", nullptr, 0, GetPrivateCarSelectTime, 1, T::Int32, 1,
         "Get the private car select time?"},
        {"Visibility", nullptr, 0, GetVisibility, 1, T::Int32, 1, "Gets the visibility of the lobby"},
        {"PhaseStringId", nullptr, 0, GetPhaseStringId, 1, T::StringId, 1, "The phase string"},
        {"PercentComplete", nullptr, OffsetIn(*this, PercentComplete), nullptr, 1, T::Float, 0,
         "Event percentage complete"},
        {"CanChangeTeams", nullptr, OffsetIn(*this, CanChangeTeams), nullptr, 1, T::Bool, 0, "Can Change teams"},
        {"CanLeave", nullptr, OffsetIn(*this, CanLeave), nullptr, 1, T::Bool, 0, "Can Leave the lobby"},
        {"CanInvite", nullptr, OffsetIn(*this, CanInvite), nullptr, 1, T::Bool, 0, "Can Send an Invite"},
        {"CanStart", nullptr, OffsetIn(*this, CanStart), nullptr, 1, T::Bool, 0, "Can Start the game"},
        {"CanChangeVisibility", nullptr, OffsetIn(*this, CanChangeVisibility), nullptr, 1, T::Bool, 0,
         "Can change the visibility of the game"},
        {"CanChangePlaylist", nullptr, OffsetIn(*this, CanChangePlaylist), nullptr, 1, T::Bool, 0,
         "Can change the game mode"},
        {"CanSelectEvent", nullptr, OffsetIn(*this, CanSelectEvent), nullptr, 1, T::Bool, 0, "Can change the event"},
        {"IsAuto", nullptr, 0, GetIsAuto, 1, T::Bool, 1, "Is this an auto launching lobby?"},
        {"PhaseCountdown", nullptr, 0, GetPhaseCountdown, 1, T::Int32, 1, "Get the phase countdown"},
        {"TotalCountdown", nullptr, 0, GetTotalCountdown, 1, T::Int32, 1, "Get the total countdown"},
        {"ImportantState", nullptr, OffsetIn(*this, ImportantState), nullptr, 1, T::Bool, 0,
         "Is this an important state"},
        {"GameModeId", nullptr, 0, GetGameModeId, 1, T::StringId, 1, "Get the game mode of the next event"},
        {"TeamCount", nullptr, 0, GetTeamCount, 1, T::Int32, 1, "Get the game mode of the next event"},
        {"AutobalanceComplete", nullptr, OffsetIn(*this, AutobalanceComplete), nullptr, 1, T::Bool, 0,
         "Have we finished autobalancing?"},
    };
    const ViewModelTypeTable table = {"LobbyViewModel", uint32_t(sizeof(M)), "Lobby State", players, 1, rows,
                                      uint32_t(sizeof rows / sizeof rows[0]), "LobbyState", "Lobby State Data"};
    // Passes this object for the "LobbyState" root, so the lobby must stay at its address while
    // the bindings are in use.
    return RegisterViewModelType(manager, table, this);
}

// The gate for most queries about the game. A missing link counts as offline, so a lobby whose
// links were never filled gives its fallback answers.
bool LobbyViewModel::Online() const
{
    return links.isOnline != nullptr && links.isOnline(links.context);
}

// 0 means no event, whether offline, unlinked or simply not selected. Event, Mode and the length
// measurement all test for that value.
uint32_t LobbyViewModel::SelectedEvent() const
{
    return Online() && links.selectedEvent != nullptr ? links.selectedEvent(links.context) : 0;
}

bool LobbyViewModel::Event(LobbyEventInfo& out) const
{
    out = LobbyEventInfo{};
    const uint32_t event = SelectedEvent();
    if (event == 0 || links.eventInfo == nullptr || !links.eventInfo(links.context, event, out))
    {
        // Cleared a second time because a link that fails may already have written some fields; on
        // false the caller is sure to see defaults.
        out = LobbyEventInfo{};
        return false;
    }
    return true;
}

// Looks up the game mode by the selected event, not by a mode id, and keeps to the same contract
// as Event: true with a filled record, or false with a default one.
bool LobbyViewModel::Mode(LobbyModeInfo& out) const
{
    out = LobbyModeInfo{};
    const uint32_t event = SelectedEvent();
    if (event == 0 || links.modeInfo == nullptr || !links.modeInfo(links.context, event, out))
    {
        out = LobbyModeInfo{};
        return false;
    }
    return true;
}

// Each generated method does its own lookup and nothing is cached, so a newly selected event shows
// on the next read. The default applies only when no mode is found; a mode that holds 0 returns 0.
#define DOV_MODE_VALUE(Type, Name, Field, Default)                                                                 \
    Type LobbyViewModel::Name() const                                                                              \
    {                                                                                                              \
        LobbyModeInfo mode;                                                                                        \
        return Mode(mode) ? Type(mode.Field) : Type(Default);                                                      \
    }
// Without a mode the minimum is kNoLimit, 9, and the maximum 0. As there are eight slots, even a
// full lobby leaves at least one needed cop or racer, so the requirement can't look met before an
// event is known.
DOV_MODE_VALUE(int32_t, MinCops, minCops, kNoLimit)
DOV_MODE_VALUE(int32_t, MaxCops, maxCops, 0)
DOV_MODE_VALUE(int32_t, MinRacers, minRacers, kNoLimit)
DOV_MODE_VALUE(int32_t, MaxRacers, maxRacers, 0)
DOV_MODE_VALUE(uint32_t, FailMessage, failMessage, 0)
DOV_MODE_VALUE(uint32_t, GameMode, name, 0)
DOV_MODE_VALUE(uint32_t, GameModeDescription, description, 0)
DOV_MODE_VALUE(bool, AllowMapSpawn, allowMapSpawn, false)
DOV_MODE_VALUE(int32_t, PublicTeamSelectTime, publicTeamSelect, kDefaultSelectTime)
DOV_MODE_VALUE(int32_t, PublicCarSelectTime, publicCarSelect, kDefaultSelectTime)
DOV_MODE_VALUE(int32_t, PrivateTeamSelectTime, privateTeamSelect, kDefaultSelectTime)
DOV_MODE_VALUE(int32_t, PrivateCarSelectTime, privateCarSelect, kDefaultSelectTime)
DOV_MODE_VALUE(uint32_t, GameModeId, id, 0)
#undef DOV_MODE_VALUE

#define DOV_EVENT_VALUE(Name, Field)                                                                               \
    uint32_t LobbyViewModel::Name() const                                                                          \
    {                                                                                                              \
        LobbyEventInfo event;                                                                                      \
        return Event(event) ? event.Field : 0;                                                                     \
    }
DOV_EVENT_VALUE(EventName, name)
DOV_EVENT_VALUE(EventLocation, location)
DOV_EVENT_VALUE(EventImage, image)
DOV_EVENT_VALUE(CopEventRestrictions, copRestrictions)
DOV_EVENT_VALUE(RacerEventRestrictions, racerRestrictions)
#undef DOV_EVENT_VALUE

int32_t LobbyViewModel::TeamCount() const
{
    LobbyModeInfo mode;
    if (!Mode(mode))
        return 2;
    // A side with a minimum of 0 is optional, which makes it a one-team mode: minimums of 0 and 2
    // give 1, minimums of 1 and 1 give 2. Two teams are also assumed while the mode is unknown.
    return mode.minCops == 0 || mode.minRacers == 0 ? 1 : 2;
}

// Turns a text attribute of the online game into a number. A text that does not parse gives 0, so
// callers can't tell it from an attribute that really is 0.
int32_t LobbyViewModel::AttributeNumber(const char* name) const
{
    const char* text = Online() && links.gameAttribute != nullptr ? links.gameAttribute(links.context, name) : nullptr;
    uint32_t value = 0;
    if (!ParseLobbyAttribute(text, value))
        return 0;
    // The value is parsed as unsigned and keeps its bits through the cast: 3000000000 comes back
    // as -1294967296, and PlaylistId casts it to unsigned again and regains 3000000000.
    return int32_t(value);
}

bool LobbyViewModel::PlayerInGame(uint32_t slot) const
{
    return Online() && links.isPlayerInGame != nullptr && links.isPlayerInGame(links.context, slot);
}

int32_t LobbyViewModel::CompetitorOfSlot(uint32_t slot) const
{
    // The occupancy test comes first, so the competitor link is asked only about slots with a
    // player in the online game.
    if (!PlayerInGame(slot) || links.competitorOfSlot == nullptr)
        return -1;
    return links.competitorOfSlot(links.context, slot);
}

// True when everybody is connected and each active competitor has a slot in the game and is ready.
// With no active competitor the loop rejects nothing, and the connection test alone decides.
bool LobbyViewModel::AreAllPlayersReady() const
{
    if (!Online() || links.allPlayersConnected == nullptr || !links.allPlayersConnected(links.context))
        return false;
    const int32_t count = links.competitorCount != nullptr ? links.competitorCount(links.context) : 0;
    for (int32_t k = 0; k < count; ++k)
    {
        // Inactive entries are passed over, so an unused competitor entry cannot hold back the
        // start.
        if (links.isActive == nullptr || !links.isActive(links.context, k))
            continue;
        const int32_t slot = links.slotOfCompetitor != nullptr ? links.slotOfCompetitor(links.context, k) : -1;
        // The sign is tested before the cast, and an active competitor whose player is not in the
        // game counts as not ready.
        if (slot < 0 || !PlayerInGame(uint32_t(slot)))
            return false;
        if (links.isReady == nullptr || !links.isReady(links.context, k))
            return false;
    }
    return true;
}

bool LobbyViewModel::IsAdminReady() const
{
    // The admin is known by slot but readiness is kept per competitor, hence the step through
    // CompetitorOfSlot. No admin, or an admin without a competitor, answers false.
    const int32_t admin = Online() && links.adminSlot != nullptr ? links.adminSlot(links.context) : -1;
    if (admin < 0)
        return false;
    const int32_t k = CompetitorOfSlot(uint32_t(admin));
    return k >= 0 && links.isReady != nullptr && links.isReady(links.context, k);
}

uint32_t LobbyViewModel::Visibility() const
{
    // Both fallbacks are 1, not 0, so being offline and lacking the link look the same to the
    // screen.
    if (!Online())
        return 1;
    return links.visibility != nullptr ? links.visibility(links.context) : 1;
}

bool LobbyViewModel::IsAuto() const
{
    return links.isPublicGame != nullptr && links.isPublicGame(links.context);
}

int32_t LobbyViewModel::PhaseCountdown() const
{
    const float c = links.phaseCountdown != nullptr ? links.phaseCountdown(links.context) : 0.0f;
    return lobbyvm::WholeSeconds(c);
}

int32_t LobbyViewModel::TotalCountdown() const
{
    const float c = links.phaseCountdown != nullptr ? links.phaseCountdown(links.context) : 0.0f;
    // The following time is added before rounding, so the total can differ from a sum of rounded
    // parts: 10.4 and 5.4 give 16, although each rounds down, to 10 and 5.
    return lobbyvm::WholeSeconds(c + followingTime);
}

// Returns the first valid slot whose competitor is local, or null. A local player whose competitor
// is not yet active is therefore not found.
LobbyPlayerViewModel* LobbyViewModel::LocalPlayer()
{
    for (LobbyPlayerViewModel& p : PlayerList)
        if (p.IsValid() && p.IsLocalPlayer())
            return &p;
    return nullptr;
}

// Each step is its own method because the length and sound steps return early while they wait;
// that must not hold back the others.
void LobbyViewModel::Update()
{
    UpdateEventLength();
    UpdateTeamCounts();
    UpdateCountdownSounds();
}

void LobbyViewModel::UpdateEventLength()
{
    // The idle state looks for an event to measure and shows a length of 0 meanwhile. It is left
    // only once an event is selected and its measurement has begun or proved unnecessary.
    if (lengthState == kIdle)
    {
        EventLength = 0.0f;
        const uint32_t event = SelectedEvent();
        if (event == 0)
            return;
        measuredEvent = event;
        const RoadRouteWorld::Links& world = RoadRouteWorld::GetLinks();
        uint32_t ids[RoadRouteBase::kWaypoints];
        // Only the number of checkpoints is used here; the ids merely give the link somewhere to
        // write, bounded by kWaypoints. A missing link counts as 0.
        const uint32_t roads =
            world.challengeCheckpoints != nullptr ? world.challengeCheckpoints(event, ids, RoadRouteBase::kWaypoints) : 0;
        // Fewer than two checkpoints span no distance, so the event is marked as measured with its
        // length left at 0.
        if (roads < 2)
            lengthState = kMeasured;
        else
        {
            // Returning in the idle state makes the next Update try again from the start, until
            // the trigger data is there.
            if (links.triggersLoaded == nullptr || !links.triggersLoaded(links.context))
                return;
            lengthCalculator.Reset();
            if (lengthCalculator.AddWaypointsFromChallenge(event))
                lengthCalculator.Start();
            lengthState = kMeasuring;
        }
    }
    // A separate test and not an else, so a measurement begun just above gets its first step in
    // the same frame. Later frames come back here until the calculator is done.
    if (lengthState == kMeasuring)
    {
        lengthCalculator.Update();
        if (!lengthCalculator.IsDone())
            return;
        EventLength = lengthCalculator.Length;
        lengthState = kMeasured;
    }
    // A change of event is noticed only after the running measurement ends. A length that finished
    // for the old event is then cleared again in the same call, and the new event is picked up by
    // the next Update.
    if (lengthState == kMeasured && SelectedEvent() != measuredEvent)
    {
        EventLength = 0.0f;
        lengthState = kIdle;
    }
}

// Recounts from zero on every call. The needed numbers start at the mode's minimums and drop by
// one per player, stopping at 0: with a minimum of 2 and three cops, ValidCops ends at 3 and
// NeededCops goes 2, 1, 0, 0.
void LobbyViewModel::UpdateTeamCounts()
{
    PlayerCount = 0;
    ValidCops = 0;
    ValidRacers = 0;
    NeededCops = MinCops();
    NeededRacers = MinRacers();
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        const int32_t k = CompetitorOfSlot(slot);
        if (k < 0)
            continue;
        // Whoever is not reported as a cop counts as a racer, which includes everybody when the
        // link is missing.
        if (links.isCop != nullptr && links.isCop(links.context, k))
        {
            ++ValidCops;
            if (NeededCops > 0)
                --NeededCops;
        }
        else
        {
            ++ValidRacers;
            if (NeededRacers > 0)
                --NeededRacers;
        }
        ++PlayerCount;
    }
}

void LobbyViewModel::UpdateCountdownSounds()
{
    // Outside the car-select screen nothing plays and lastCountdown keeps its old value.
    if (links.carSelectState == nullptr || links.carSelectState(links.context) != kCarSelectShowing)
        return;
    const float c = links.phaseCountdown != nullptr ? links.phaseCountdown(links.context) : 0.0f;
    const int32_t n = lobbyvm::WholeSeconds(c);
    const int32_t before = lobbyvm::WholeSeconds(lastCountdown);
    // Sounds once when the rounded countdown falls by exactly one second. Going from 10.6 to 10.4
    // turns 11 into 10 and plays kCountdownSound; 5.6 to 5.4 turns 6 into 5 and plays
    // kLastSecondsSound. Frames within the same second, a rising countdown and jumps of two or
    // more seconds stay silent.
    if (n >= 0 && before - n == 1 && n <= 10 && links.playSound != nullptr)
        links.playSound(links.context, n >= 6 ? kCountdownSound : kLastSecondsSound, "Lobby", 1.0f);
    // Stored after the comparison and on silent frames too, so the next call compares against the
    // frame just before it.
    lastCountdown = c;
}
} // namespace DovViewModels
