/*
 * Answers the UI's questions about players, online playlists and post-processing heat, reading
 * game state through the shared table of function links. The player list and the heat model
 * register property tables whose getters receive the object as an untyped pointer, while the
 * playlist source walks a binding path one component at a time and hands its answer to a reader.
 * Links are tested for null before they are called, so a partly filled table gives empty answers.
 * The heat model also keeps state between frames, and needs Update once per frame for its escape
 * flags and smoothing.
 */
#include "ui/viewmodels/player_list_view_model.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/text/crc.h"
#include "core/text/string_crc_constant.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_reader.h"

namespace PlayerScreensWorld
{
// One table for the whole program, built on first use. Resetting assigns over it, so references
// already handed out stay valid.
Links& GetLinks()
{
    static Links links;
    return links;
}

void ResetLinks() { GetLinks() = Links{}; }
} // namespace PlayerScreensWorld

namespace DovViewModels
{
namespace
{
using DovBinding::BindingPath;
using DovBinding::BindingReader;
using E = DovBinding::EBindingValueType;
using PlayerScreensWorld::Playlist;

const PlayerScreensWorld::Links& L() { return PlayerScreensWorld::GetLinks(); }
// Evaluated at compile time so that names can serve as case labels; two names with the same hash
// in one switch would not compile.
constexpr uint32_t H(const char* text) { return DovCore::StringCrc32Constant(text); }

// Writes exactly sizeof(T) bytes, so the argument's type must match the value type in the property
// row. That is why flags are cast to uint8_t and the count to int32_t before the call.
template <class T> bool Put(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The pointer must be the address of the whole PlayerMenuList. The class has two bases, and the
// address of the second one passed as void* would not be adjusted back.
PlayerMenuList& List(void* object) { return *static_cast<PlayerMenuList*>(object); }

bool GetRoutingId(void*, void* out, uint32_t) { return Put(out, PlayerMenuList::kRoutingId); }
bool GetNumItems(void* o, void* out, uint32_t) { return Put(out, int32_t(List(o).GetItemCount())); }
bool GetSelected(void* o, void* out, uint32_t) { return Put(out, List(o).GetSelectedIndex()); }
bool GetName(void* o, void* out, uint32_t i)
{
    // Hands out the address of the name, not its characters; an index without a name makes the
    // getter fail.
    const void* name = List(o).GetItemName(i);
    return name != nullptr && Put(out, name);
}
// The id is the competitor's slot. An index past the last active player still succeeds, with -1.
bool GetId(void* o, void* out, uint32_t i) { return Put(out, List(o).SlotOfItem(i)); }
bool GetIsSelected(void* o, void* out, uint32_t i)
{
    // Compared in 64 bits: in 32 unsigned bits a selection of -1 would equal index 4294967295.
    return Put(out, uint8_t(int64_t(List(o).GetSelectedIndex()) == int64_t(i) ? 1 : 0));
}

const ViewModelPropertyRow kListRows[] = {
    {"RoutingId", nullptr, 0, GetRoutingId, 1, E::TextPointer, 1, "ID used to send commands from LUA to VMs"},
    {"NumItems", nullptr, 0, GetNumItems, 1, E::Int32, 1, "How many items are in the list"},
    {"SelectedIndex", nullptr, 0, GetSelected, 1, E::Int32, 1, "Which index in the list is selected"},
    {"GetName", nullptr, 0, GetName, 8, E::WideTextPointer, 2, "The name of the player at the given index"},
    {"GetId", nullptr, 0, GetId, 8, E::Int32, 2, "The competitor id of the player at the given index"},
    {"GetIsSelected", nullptr, 0, GetIsSelected, 8, E::Bool, 2, "Whether the player at the given index is selected"},
};
// The 6 is the number of rows above and has to change with them.
const ViewModelTypeTable kListTable = {"PlayerMenuList", sizeof(PlayerMenuList), "PlayerListVM", nullptr, 0,
                                       kListRows,        6,                      "PlayerList",
                                       "A menu of the players in the current game"};

void ActSetIndex(void* target, int32_t argument) { static_cast<PlayerMenuList*>(target)->SetSelectedIndex(argument); }
const RoutedCommandEntry kCommands[] = {{H("SETINDEX"), ActSetIndex}};

PostFxViewModel& PostFx(void* object) { return *static_cast<PostFxViewModel*>(object); }
bool GetBustedOrWrecked(void* o, void* out, uint32_t) { return Put(out, uint8_t(PostFx(o).IsBustedOrWrecked())); }
bool GetJustEscaped(void* o, void* out, uint32_t) { return Put(out, uint8_t(PostFx(o).HasSomeoneJustEscaped())); }

// HeatValue has no getter and is read straight from the member at its offset; the two flags are
// computed when asked for.
const ViewModelPropertyRow kPostFxRows[] = {
    {"IsBustedOrWrecked", nullptr, 0, GetBustedOrWrecked, 1, E::Bool, 1, "Is the car dead? :)"},
    {"HasSomeoneJustEscaped", nullptr, 0, GetJustEscaped, 1, E::Bool, 1,
     "Has a racer just got away from the local player? (true for one frame)"},
    {"HeatValue", nullptr, offsetof(PostFxViewModel, heatValue), nullptr, 1, E::Float, 0,
     "A heavily modified version of the actual heat value"},
};
const ViewModelTypeTable kPostFxTable = {"PostFxViewModel", sizeof(PostFxViewModel), "PostFxViewModel", nullptr, 0,
                                         kPostFxRows,       3,                       "PostFxViewModel",
                                         "PostFxViewModel"};

// Reads the component at the given position without moving on; callers pass position + 1 to go one
// level deeper.
bool Next(const BindingPath& path, uint32_t position, uint32_t& hash, uint32_t& index)
{
    return NamedSourceComponent(path, position, &hash, &index);
}

// Gives 0 unless both playlist links are set, so code that has checked an index against this count
// can call playlistAt without a null test.
uint32_t PlaylistCount() { return L().playlistCount != nullptr && L().playlistAt != nullptr ? L().playlistCount() : 0; }
int32_t PlayerCount() { return L().onlinePlayerCount != nullptr ? L().onlinePlayerCount() : 0; }

const Playlist* PlaylistById(uint32_t id)
{
    // Id 0 means no playlist, so it is refused even if a definition carries it. Among duplicate
    // ids the first definition wins.
    if (id == 0)
        return nullptr;
    const uint32_t count = PlaylistCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Playlist* p = L().playlistAt(i);
        if (p != nullptr && p->id == id)
            return p;
    }
    return nullptr;
}

// Answers one field of a playlist. False means nothing was given to the reader: no playlist, no
// further component, an unknown field or an event index out of range.
bool AnswerPlaylist(const BindingPath& path, uint32_t position, BindingReader& reader, const Playlist* playlist)
{
    uint32_t hash = 0, index = 0;
    if (playlist == nullptr || !Next(path, position, hash, index))
        return false;
    // The limit itself is allowed: with a limit of 4, four players leave the playlist open and
    // five lock it.
    const bool locked = PlayerCount() > playlist->playerLimit;
    switch (hash)
    {
    // A playlist has a single matchmaking id, its own, so the index is ignored here and
    // NumMatchmakingIds answers 1.
    case H("Id"):
    case H("MatchmakingIds"):
        reader.OnStringId(playlist->id);
        return true;
    case H("Headline"):
        reader.OnStringId(playlist->name);
        return true;
    case H("Description"):
        reader.OnStringId(playlist->description);
        return true;
    case H("TierImage"):
        // The field reader is always handed tier index 0: "tier_1".
        reader.OnText(locked ? "locked" : "tier_1");
        return true;
    case H("NumEvents"):
        reader.OnInt32(int32_t(playlist->events != nullptr ? playlist->eventCount : 0));
        return true;
    case H("Events"):
        // Path indices start at 1: with three events, 1 to 3 read entries 0 to 2. Refusing 0 also
        // keeps the subtraction below from wrapping.
        if (playlist->events == nullptr || index < 1 || index > playlist->eventCount)
            return false;
        reader.OnStringId(playlist->events[index - 1]);
        return true;
    case H("NumMatchmakingIds"):
        reader.OnInt32(1);
        return true;
    case H("Locked"):
        reader.OnBool(locked ? 1 : 0);
        return true;
    case H("Speedwall"):
    {
        const bool cop = L().localIsCop != nullptr && L().localIsCop();
        const char* text = cop ? playlist->copSpeedwall : playlist->racerSpeedwall;
        // A missing speedwall text is still an answer, given as null, unlike an unknown field,
        // which fails.
        if (text == nullptr)
            reader.OnNull();
        else
            reader.OnText(text);
        return true;
    }
    default: // "SubHeadline" among them
        return false;
    }
}
} // namespace

// This count comes from its own link, while SlotOfItem counts active slots; an item beyond the
// active ones has slot -1 and no name.
uint32_t PlayerMenuList::GetItemCount() { return L().competitorCount != nullptr ? L().competitorCount() : 0; }

// Maps a list row to a competitor slot by counting active slots in order. With slots 1, 4 and 6
// active, rows 0, 1 and 2 give 1, 4 and 6, and row 3 gives -1. The mapping shifts when a slot
// becomes active or inactive, so a slot should not be kept in place of a row.
int32_t PlayerMenuList::SlotOfItem(uint32_t index) const
{
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        if (L().isActive == nullptr || !L().isActive(slot))
            continue;
        if (seen++ == index)
            return int32_t(slot);
    }
    return -1;
}

const void* PlayerMenuList::GetItemName(uint32_t index)
{
    const int32_t slot = SlotOfItem(index);
    return slot >= 0 && L().name != nullptr ? L().name(uint32_t(slot)) : nullptr;
}

bool PlayerMenuList::GetItemFlag(uint32_t index)
{
    const int32_t slot = SlotOfItem(index);
    // Type 2 is a competitor driven by the AI; a row without a slot reads false.
    return slot >= 0 && L().competitorType != nullptr && L().competitorType(uint32_t(slot)) == 2;
}

bool PlayerMenuList::HandleCommand(const char* routingId, const char* command, const char* argument)
{
    // Hashed once, on the first command, since the routing id never changes.
    static const uint32_t kOwnHash = StringCrc32(kRoutingId);
    return HandleRoutedCommand(kOwnHash, kCommands, 1, this, routingId, command, argument);
}

bool PlayerMenuList::Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager)
{
    competitors = owner;
    // -1 matches no row, so GetIsSelected is false for every player until a command selects one.
    SetSelectedIndex(-1);
    return RegisterViewModelType(manager, kListTable, this);
}

bool PlaylistDataSource::ParsePlaylistAttribute(const char* text, uint32_t* id)
{
    if (text == nullptr || *text == 0)
        return false;
    uint64_t value = 0;
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + uint64_t(*c - '0');
        // Tested after each digit, so the value is at most 4294967295 before the next
        // multiplication and cannot overflow 64 bits. "4294967295" passes and "4294967296" fails,
        // leaving id untouched.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    *id = uint32_t(value);
    return true;
}

// The component at position picks the query; those that lead to a playlist pass the next component
// on to AnswerPlaylist as the field.
bool PlaylistDataSource::Evaluate(const BindingPath& path, uint32_t position, BindingReader& reader)
{
    uint32_t hash = 0, index = 0;
    if (!Next(path, position, hash, index))
        return false;
    const uint32_t count = PlaylistCount();
    switch (hash)
    {
    case H("NumPlaylists"):
        reader.OnInt32(int32_t(count));
        return true;
    case H("Playlists"):
        if (index < 1 || index > count)
            return false;
        return AnswerPlaylist(path, position + 1, reader, L().playlistAt(index - 1));
    case H("PlaylistById"):
        // Here the bracketed number is a playlist id, not a place in the list, so it is not
        // checked against the count.
        return AnswerPlaylist(path, position + 1, reader, PlaylistById(index));
    case H("SelectedPlaylist"):
    {
        uint32_t id = 0;
        // The order matters: the attribute is read only while in an online game, and a null text
        // is turned down by the parser.
        if (L().inOnlineGame == nullptr || !L().inOnlineGame() || L().gameAttribute == nullptr ||
            !ParsePlaylistAttribute(L().gameAttribute("playlist"), &id))
            return false;
        return AnswerPlaylist(path, position + 1, reader, PlaylistById(id));
    }
    case H("Icon"):
    {
        static const char* const kKeys[3] = {"blitzhunt", "interceptor", "race"};
        // Bounded by the three keys as well as by the playlists that exist; the key depends on the
        // playlist's place in the list, not its id.
        if (index < 1 || index > 3 || index > count)
            return false;
        const Playlist* playlist = L().playlistAt(index - 1);
        if (playlist == nullptr)
            return false;
        reader.OnText(PlayerCount() <= playlist->playerLimit ? kKeys[index - 1] : "locked");
        return true;
    }
    default:
        return false;
    }
}

bool PostFxViewModel::Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager)
{
    *this = PostFxViewModel{};
    // Set after the reset above, which would clear it.
    module = owner;
    return RegisterViewModelType(manager, kPostFxTable, this);
}

bool PostFxViewModel::IsBustedOrWrecked() const
{
    return L().localBustedOrWrecked != nullptr && L().localBustedOrWrecked();
}

// Becomes true when the frame before the last Update had both pursuit and escape set and the
// pursuit is now over. The next Update shifts in a 0, which limits it to one frame.
bool PostFxViewModel::HasSomeoneJustEscaped() const
{
    return escapeBefore != 0 && !(L().inPursuit != nullptr && L().inPursuit());
}

// heatValue is both input and output: the raw heat is read from it and the smoothed result,
// limited to 1, is written back.
void PostFxViewModel::Update()
{
    const bool pursuit = L().inPursuit != nullptr && L().inPursuit();
    const bool escapedFlag = L().escaped != nullptr && L().escaped();
    // Shift the old flag before overwriting it, or the previous frame's state would be lost.
    escapeBefore = escapeNow;
    escapeNow = pursuit && escapedFlag ? 1 : 0;

    const float h0 = heatValue;
    float x = heatValue;
    if (escapedFlag)
        x = 0.0f;
    heatInput = x;
    // Raw heat below 1 aims at 0; from 1 up the target starts at 0.25 and gains 0.0625 per level,
    // so 5 aims at 0.5.
    const float target = x >= 1.0f ? (x - 1.0f) * 0.0625f + 0.25f : 0.0f;
    float dt = 0.0f;
    int64_t now = 0;
    // Without a running clock dt stays 0 and the decay leaves the value as it was. lastUpdate is
    // kept too, so the next reading covers the whole gap.
    if (L().clock != nullptr && L().clock(&now))
    {
        dt = float(double(now - lastUpdate) / 1000000.0);
        lastUpdate = now;
    }
    // Exponential approach to the target: the remaining distance shrinks by the factor exp(-0.3 *
    // dt), so the result depends on elapsed time rather than on the number of frames.
    float heat = (h0 - target) * std::exp(-kDecayRate * dt) + target;
    // A raw value that is not a number reads as no heat.
    if (!(heat >= 0.0f))
        heat = 0.0f;
    if (heat > 1.0f)
        heat = 1.0f;
    heatValue = heat > floor ? heat : floor;
    floor -= kFloorStep;
}
} // namespace DovViewModels
