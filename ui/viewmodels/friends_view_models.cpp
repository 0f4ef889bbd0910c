/*
 * Pulls friends, requests and invites through the function pointers of a FriendsLinks table and
 * lays them out in fixed arrays for data binding. A type is described to the binding manager by
 * rows holding either a member's byte offset or a getter that receives the object as a void
 * pointer, and a root type names the registrar of its element type. Init must hand over the links
 * before Update can read them. An active carousel Update refills the same storage from the start,
 * so a record's address stays while the friend in it may change. A notification is pushed first
 * and acknowledged by a command only when the push was accepted.
 */
#include "ui/viewmodels/friends_view_models.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include "core/text/crc.h"
#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_manager.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace friendsvm
{
using T = EBindingValueType;

// Measures the distance on a real object, so the member must lie inside that object. An array
// member binds as a whole and gives the offset of its first element.
template <class O, class M> uint32_t OffsetIn(const O& object, const M& member)
{
    return uint32_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

// The size written is that of the value's own type, so a getter's cast decides how many bytes land
// in the output. The result is true even when the value is a null pointer.
template <class V> bool Write(void* out, const V& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// At most capacity - 1 bytes of the text, always terminated.
template <uint32_t N> void CopyBounded(char (&out)[N], const char* text)
{
    // The scan stops at N - 1, so a 20-byte field takes at most 19 bytes of text. Null counts as
    // empty.
    const size_t length = text != nullptr ? strnlen(text, N - 1) : 0;
    // With null text the length is 0 and the copy is skipped, since memcpy must not be given a
    // null source.
    if (length > 0)
        std::memcpy(out, text, length);
    // Bytes behind the terminator keep what the field held before, so readers have to stop at the
    // zero.
    out[length] = 0;
}

// The name in a 20-unit wide buffer for a notification's "PlayerName".
struct WideName
{
    // The characters live in this object, so a pointer to them is good only while the WideName
    // exists, here one pass of the notification loop.
    char16_t units[FriendRequestsViewModel::kNameChars] = {};
    explicit WideName(const char* name)
    {
        FixedWideString text(units, FriendRequestsViewModel::kNameChars);
        text.AssignUtf8(name != nullptr ? name : "");
    }
};

// Looks up the friend's row by id in the named table. No links, no lookup function or no row gives
// 0. The sum is made in 32 bits because two 16-bit counts can exceed 65535, as 60000 + 6000 =
// 66000 does.
uint32_t Rivalry(const FriendViewModel& f, const char* table, bool withEscapes)
{
    uint16_t busts = 0;
    uint16_t escapes = 0;
    const FriendsLinks* l = f.profile;
    if (l == nullptr || l->rivalry == nullptr || !l->rivalry(l->context, table, f.FenraId, busts, escapes))
        return 0;
    return uint32_t(busts) + (withEscapes ? uint32_t(escapes) : 0);
}

// Fixes the byte order so that a hash over the buffer does not depend on the machine. The value
// 0x0102 is stored as 02 01 followed by six zero bytes.
void StoreLittleEndian(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// The cast is unchecked: a getter that uses it may stand only in the rows of FriendViewModel.
const FriendViewModel* Friend(void* o)
{
    return static_cast<const FriendViewModel*>(o);
}
const FriendsCarouselViewModel* Carousel(void* o)
{
    return static_cast<const FriendsCarouselViewModel*>(o);
}

// The row declares Int32, hence the cast. The largest possible sum, 65535 + 65535 = 131070, fits
// without changing sign.
bool GetPursuits(void* o, void* out, uint32_t)
{
    return Write(out, int32_t(Friend(o)->Pursuits()));
}
bool GetBusts(void* o, void* out, uint32_t)
{
    return Write(out, int32_t(Friend(o)->Busts()));
}
bool GetTimesPursued(void* o, void* out, uint32_t)
{
    return Write(out, int32_t(Friend(o)->TimesPursued()));
}
bool GetTimesBusted(void* o, void* out, uint32_t)
{
    return Write(out, int32_t(Friend(o)->TimesBusted()));
}
bool GetPresence(void* o, void* out, uint32_t)
{
    return Write(out, Friend(o)->Presence());
}
// Writes a pointer to the record, not the record. An index past the online friends writes null and
// still reports success.
bool GetOnlineFriendsList(void* o, void* out, uint32_t index)
{
    return Write(out, Carousel(o)->OnlineFriend(index));
}
bool GetOfflineFriendsList(void* o, void* out, uint32_t index)
{
    return Write(out, Carousel(o)->OfflineFriend(index));
}
bool GetJoinableFriendCount(void* o, void* out, uint32_t)
{
    return Write(out, Carousel(o)->JoinableFriendCount());
}
bool GetCarouselHash(void* o, void* out, uint32_t)
{
    return Write(out, Carousel(o)->Hash());
}
// Hands out the text pointer itself; the characters stay with whoever supplied the friend list
// entry.
bool GetLastAddedFriendName(void* o, void* out, uint32_t)
{
    return Write(out, Carousel(o)->LastAddedFriendName());
}
bool GetRequestsHash(void* o, void* out, uint32_t)
{
    return Write(out, static_cast<const FriendRequestsViewModel*>(o)->Hash());
}

// Most significant first: joinable, has invited the player, online, has an online id, then the
// names over their first 20 bytes with ASCII case ignored.
bool SortsBefore(const FriendViewModel& a, const FriendViewModel& b)
{
    // Each key decides only when the two sides differ and otherwise passes on to the next. That
    // keeps the comparison a strict ordering, which std::sort requires.
    if (a.Joinable != b.Joinable)
        return a.Joinable;
    if (a.HasInvitedPlayer != b.HasInvitedPlayer)
        return a.HasInvitedPlayer;
    if (a.Online != b.Online)
        return a.Online;
    // Only the presence of a positive id counts, not its size: ids 5 and 9 tie here and go on to
    // the names. This is what puts the id 0 placeholders behind offline friends with a real id.
    if ((a.FenraId > 0) != (b.FenraId > 0))
        return a.FenraId > 0;
    for (uint32_t i = 0; i < FriendViewModel::kNameChars; ++i)
    {
        // Compared as unsigned, so bytes from 0x80 up sort behind ASCII whether or not plain char
        // is signed.
        unsigned char x = static_cast<unsigned char>(a.Name[i]);
        unsigned char y = static_cast<unsigned char>(b.Name[i]);
        // Folding to lower case also fixes where punctuation falls: '_' (0x5F) comes before every
        // letter, since 'a' is 0x61.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return x < y;
        // Both names end here and are equal. Stopping matters because the bytes behind the
        // terminator may be left over from an earlier friend in that slot.
        if (x == 0)
            return false;
    }
    return false;
}

// The carousel comes from the closure's first upvalue. By Lua's truth rule a missing argument, nil
// or false clears the flag, while anything else, even the number 0, sets it.
int SetFriendsViewModelActive(lua_State* L)
{
    auto* carousel = static_cast<FriendsCarouselViewModel*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (carousel != nullptr)
        carousel->active = lua_toboolean(L, 1) != 0;
    return 0;
}
} // namespace friendsvm

// --- FriendViewModel ---

void FriendViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // The type may already be there from an earlier call, and then there is nothing left to do.
    if (manager.FindType(StringCrc32("FriendViewModel")) != nullptr)
        return;
    using namespace friendsvm;
    // A throwaway instance that serves only to measure offsets.
    const FriendViewModel f{};
    // Rows with a null getter are read at their offset, and rows with a getter leave the offset 0.
    // The number before the description is 0 for a plain member and 1 for a getter. Online is
    // listed under two names that share one byte.
    const ViewModelPropertyRow rows[] = {
        {"ExternalId", nullptr, OffsetIn(f, f.ExternalId), nullptr, 1, T::InlineText, 0, "ExternalId"},
        {"Name", nullptr, OffsetIn(f, f.Name), nullptr, 1, T::InlineText, 0, "Name"},
        {"FenraId", nullptr, OffsetIn(f, f.FenraId), nullptr, 1, T::Int64, 0, "FenraId"},
        {"Platform", nullptr, OffsetIn(f, f.Platform), nullptr, 1, T::TextPointer, 0, "Platform"},
        {"Online", nullptr, OffsetIn(f, f.Online), nullptr, 1, T::Bool, 0, "Online"},
        {"IsOnlineFriend", nullptr, OffsetIn(f, f.Online), nullptr, 1, T::Bool, 0, "IsOnlineFriend"},
        {"InOnlineGame", nullptr, OffsetIn(f, f.InOnlineGame), nullptr, 1, T::Bool, 0, "InOnlineGame"},
        {"IsFriend", nullptr, OffsetIn(f, f.IsFriend), nullptr, 1, T::Bool, 0, "IsFriend"},
        {"IsMostWanted", nullptr, OffsetIn(f, f.IsMostWanted), nullptr, 1, T::Bool, 0, "IsMostWanted"},
        {"HasInvitedPlayer", nullptr, OffsetIn(f, f.HasInvitedPlayer), nullptr, 1, T::Bool, 0, "HasInvitedPlayer"},
        {"Joinable", nullptr, OffsetIn(f, f.Joinable), nullptr, 1, T::Bool, 0, "Joinable"},
        {"Pursuits", nullptr, 0, GetPursuits, 1, T::Int32, 1, "The number of times this friend has pursued me"},
        {"Busts", nullptr, 0, GetBusts, 1, T::Int32, 1, "The number of times this friend has busted me"},
        {"TimesPursued", nullptr, 0, GetTimesPursued, 1, T::Int32, 1, "The number of times I've pursued this friend"},
        {"TimesBusted", nullptr, 0, GetTimesBusted, 1, T::Int32, 1, "The number of times I've busted this friend"},
        {"Presence", nullptr, 0, GetPresence, 1, T::StringId, 1, "Gets a friends presence"},
    };
    // The last two entries are null because a single friend is no root object; it is reached
    // through the carousel's lists.
    const ViewModelTypeTable table = {"FriendViewModel", uint32_t(sizeof(FriendViewModel)), "Friend State", nullptr, 0,
                                      rows, uint32_t(sizeof rows / sizeof rows[0]), nullptr, nullptr};
    RegisterViewModelType(manager, table, nullptr);
}

uint32_t FriendViewModel::Pursuits() const
{
    // Escapes are added to busts, so a row of 4 busts and 9 escapes gives 13 pursuits. Busts reads
    // the same table without the escapes.
    return friendsvm::Rivalry(*this, "cop_nemesis", true);
}
uint32_t FriendViewModel::Busts() const
{
    return friendsvm::Rivalry(*this, "cop_nemesis", false);
}
// The other direction of the rivalry, the player chasing the friend, sits in a table of its own.
uint32_t FriendViewModel::TimesPursued() const
{
    return friendsvm::Rivalry(*this, "most_wanted", true);
}
uint32_t FriendViewModel::TimesBusted() const
{
    return friendsvm::Rivalry(*this, "most_wanted", false);
}

uint32_t FriendViewModel::Presence() const
{
    // Being offline wins over the game flag, so an offline friend never shows as in a game.
    if (!Online)
        return kOffline;
    return InOnlineGame ? kInGame : kOnline;
}

// --- FriendsCarouselViewModel ---

void FriendsCarouselViewModel::Init(const FriendsLinks* friendLinks)
{
    links = friendLinks;
    // A repeated Init keeps the block it has. The explicit alignment must match the one Shutdown
    // passes to delete.
    if (storage == nullptr)
        storage = static_cast<Storage*>(::operator new(sizeof(Storage), std::align_val_t(8)));
    // The block arrives uninitialised; zeroing gives the records empty texts, null pointers and
    // false flags before the first rebuild.
    std::memset(static_cast<void*>(storage), 0, sizeof(Storage));
    storage->count = 0;
    OnlineFriendCount = 0;
    OfflineFriendCount = 0;
}

void FriendsCarouselViewModel::Shutdown()
{
    // May run twice, as when the destructor follows an explicit call, because the pointer is
    // nulled. The links and the active flag stay, so a later Update still sends notifications but
    // finds no storage to rebuild.
    if (storage != nullptr)
        ::operator delete(storage, std::align_val_t(8));
    storage = nullptr;
    OnlineFriendCount = 0;
    OfflineFriendCount = 0;
}

bool FriendsCarouselViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // When the type is already known, this returns true without registering this object as a root.
    if (manager.FindType(StringCrc32("FriendsCarouselViewModel")) != nullptr)
        return true;
    using namespace friendsvm;
    static const ElementTypeRegistrar friends[] = {FriendViewModel::RegisterBindingType};
    const int32_t n = int32_t(kRecords);
    // Both lists are declared with the full 100 entries however many are filled; the getters
    // answer null for the rest. Their 2 marks a getter that takes an index.
    const ViewModelPropertyRow rows[] = {
        {"OnlineFriendCount", nullptr, OffsetIn(*this, OnlineFriendCount), nullptr, 1, T::UInt32, 0,
         "Online friend count"},
        {"OfflineFriendCount", nullptr, OffsetIn(*this, OfflineFriendCount), nullptr, 1, T::UInt32, 0,
         "Offline friend count"},
        {"OnlineFriendsList", "FriendViewModel", 0, GetOnlineFriendsList, n, T::ObjectReference, 2,
         "Information on online friends"},
        {"OfflineFriendsList", "FriendViewModel", 0, GetOfflineFriendsList, n, T::ObjectReference, 2,
         "Information on offline friends"},
        {"JoinableFriendCount", nullptr, 0, GetJoinableFriendCount, 1, T::UInt32, 1, "Joinable friend count"},
        {"Hash", nullptr, 0, GetCarouselHash, 1, T::UInt32, 1, "A hash of the friends list fenra ids"},
        {"LastAddedFriendName", nullptr, 0, GetLastAddedFriendName, 1, T::TextPointer, 1,
         "The name of the last friend who was added."},
    };
    const ViewModelTypeTable table = {"FriendsCarouselViewModel", uint32_t(sizeof(FriendsCarouselViewModel)),
                                      "FriendsOnline State", friends, 1, rows, uint32_t(sizeof rows / sizeof rows[0]),
                                      "FriendsOnline", "FriendsOnline State Data"};
    // Passing this object makes it the "FriendsOnline" root, so bound reads see whatever the
    // latest Update left in it.
    return RegisterViewModelType(manager, table, this);
}

bool FriendsCarouselViewModel::AddFriend(const char* name, bool online, int64_t onlineId, uint64_t externalId,
                                         bool hasInvitedPlayer, uint32_t gameId, bool joinable, bool mostWanted)
{
    if (storage == nullptr || storage->count >= kRecords)
        return false;
    // The slot may still hold a friend from the last rebuild, so every field has to be assigned
    // below. A field added to the record needs its line here too.
    FriendViewModel& f = storage->records[storage->count++];
    // The largest 64-bit number has 20 digits, which fits the 32 characters with room for the
    // terminator.
    std::snprintf(f.ExternalId, sizeof f.ExternalId, "%" PRIu64, externalId);
    friendsvm::CopyBounded(f.Name, name);
    f.profile = links;
    f.FenraId = onlineId;
    f.gameId = gameId;
    f.Platform = "PC";
    f.Online = online;
    // Takes the joinable flag rather than the game id, so Presence reports a game exactly for the
    // online friends that can be joined.
    f.InOnlineGame = joinable;
    f.IsFriend = true;
    f.IsMostWanted = mostWanted;
    f.HasInvitedPlayer = hasInvitedPlayer;
    f.Joinable = joinable;
    return true;
}

const FriendViewModel* FriendsCarouselViewModel::Record(uint32_t index) const
{
    // RecordCount is 0 without storage, so this one test also guards the pointer.
    return index < RecordCount() ? &storage->records[index] : nullptr;
}

const FriendViewModel* FriendsCarouselViewModel::OnlineFriend(uint32_t index) const
{
    return RecordCount() != 0 && index < OnlineFriendCount ? Record(index) : nullptr;
}

const FriendViewModel* FriendsCarouselViewModel::OfflineFriend(uint32_t index) const
{
    // Added in 64 bits so a huge index cannot wrap round to a valid record: in 32 bits 2 +
    // 0xFFFFFFFF would become 1. The limit is the record count, not OfflineFriendCount, so the
    // placeholders can be reached here. With 2 online friends and 5 records, indices 0 to 2 are
    // valid.
    const uint64_t at = uint64_t(OnlineFriendCount) + index;
    return at < RecordCount() ? Record(uint32_t(at)) : nullptr;
}

uint32_t FriendsCarouselViewModel::JoinableFriendCount() const
{
    const uint32_t count = RecordCount();
    // Counts by position: joinable is the heaviest sort key, so the first record without it ends
    // the group. The result holds only for a sorted list.
    for (uint32_t i = 0; i < count; ++i)
        if (!storage->records[i].Joinable)
            return i;
    return count;
}

uint32_t FriendsCarouselViewModel::Hash() const
{
    const uint32_t count = RecordCount();
    if (count == 0)
        return 0;
    uint8_t bytes[kRecords * 8];
    for (uint32_t i = 0; i < count; ++i)
    {
        const FriendViewModel& f = storage->records[i];
        // The flags are mixed into the low four bytes of the id, so a change of state changes the
        // hash input. Id 1002 (0x3EA) online becomes 0x010102EB. Record order matters as well,
        // while names are not included.
        uint64_t value = uint64_t(f.FenraId);
        if (f.Online)
            value ^= 0x01010101u;
        if (f.HasInvitedPlayer)
            value ^= 0x02020202u;
        friendsvm::StoreLittleEndian(bytes + i * 8, value);
    }
    return BufferCrc32(bytes, count * 8);
}

const char* FriendsCarouselViewModel::LastAddedFriendName() const
{
    // Each failing path returns an empty text, so the result is never null.
    if (links == nullptr || links->lastAddedFriend == nullptr)
        return "";
    const int64_t id = links->lastAddedFriend(links->context);
    if (id == 0 || links->hasFriendList == nullptr || !links->hasFriendList(links->context) ||
        links->friendCount == nullptr || links->friendAt == nullptr)
        return "";
    // Searches the service's list and not the records, so it also works while the carousel is
    // inactive, and the name is not cut to 19 bytes.
    const uint32_t n = links->friendCount(links->context);
    for (uint32_t i = 0; i < n; ++i)
    {
        FriendListEntry entry;
        if (links->friendAt(links->context, i, entry) && entry.onlineId == id)
            return entry.name != nullptr ? entry.name : "";
    }
    return "";
}

void FriendsCarouselViewModel::Update()
{
    // Runs whether or not the list is active, so invites are announced even while no rebuild takes
    // place.
    Notify();
    if (active)
        Rebuild();
}

void FriendsCarouselViewModel::Notify()
{
    if (links == nullptr)
        return;
    const FriendsLinks& l = *links;
    // Asked again before each push, because a push made in this same pass may have filled the
    // queue.
    auto full = [&l] { return l.notificationsFull != nullptr && l.notificationsFull(l.context); };
    const uint32_t invites = l.inviteCount != nullptr ? l.inviteCount(l.context) : 0;
    for (uint32_t i = 0; i < invites; ++i)
    {
        PendingFriendItem invite;
        // An invite skipped for a full queue stays new and comes up again on the next Update.
        if (l.invite == nullptr || !l.invite(l.context, i, invite) || !invite.isNew || full())
            continue;
        const friendsvm::WideName name(invite.name);
        // Marked seen only once its message is queued.
        if (l.pushNotification == nullptr ||
            !l.pushNotification(l.context, kInviteMessage, name.units, "NumGameInvites", int32_t(invites)))
            continue;
        if (l.postCommand != nullptr)
            l.postCommand(l.context, kInviteSeen, invite.id);
    }
    // With a full queue the pending flag is left alone, so the message is only postponed.
    if (l.friendAddedPending != nullptr && l.friendAddedPending(l.context) && !full())
    {
        // The clearing command goes out only after an accepted push; a refused one leaves the flag
        // set for the next Update.
        if (l.pushNotification != nullptr && l.pushNotification(l.context, kFriendAddedMessage, nullptr, nullptr, 0) &&
            l.postCommand != nullptr)
            l.postCommand(l.context, kClearFriendAdded, 0);
    }
}

void FriendsCarouselViewModel::Rebuild()
{
    if (storage == nullptr)
        return;
    // Only the count is reset. Records behind it keep old data, which RecordCount hides until
    // AddFriend overwrites them.
    storage->count = 0;
    const FriendsLinks* l = links;
    uint32_t appended = 0;
    if (l != nullptr && l->hasFriendList != nullptr && l->hasFriendList(l->context))
    {
        const uint32_t n = l->friendCount != nullptr ? l->friendCount(l->context) : 0;
        const bool inGame = l->inOnlineGame != nullptr && l->inOnlineGame(l->context);
        // Stays 0 outside a game, and the skip below asks for inGame too, so nobody is left out
        // then.
        const uint32_t ownGame = inGame && l->currentGame != nullptr ? l->currentGame(l->context) : 0;
        // Stops at 100 records in the order of the source list. The cut comes before the sort, so
        // later friends are dropped whatever their rank.
        for (uint32_t i = 0; i < n && storage->count < kRecords; ++i)
        {
            FriendListEntry entry;
            if (l->friendAt == nullptr || !l->friendAt(l->context, i, entry))
                continue;
            const uint32_t game = l->gameOfUser != nullptr ? l->gameOfUser(l->context, entry.onlineId) : 0;
            // A friend in the player's own game is already in the lobby.
            if (inGame && game != 0 && game == ownGame)
                continue;
            const bool invited = l->hasInviteFrom != nullptr && l->hasInviteFrom(l->context, entry.onlineId);
            // A game id alone is not enough: an offline friend is never joinable, even if a game
            // is still reported for the user.
            const bool joinable = entry.online && game != 0;
            AddFriend(entry.name, entry.online, entry.onlineId, entry.externalId, invited, game, joinable,
                      entry.onlineId == l->mostWantedUser);
        }
        appended = storage->count;
    }
    uint32_t placeholders = 0;
    // Fills up to 5 records: 2 friends get 3 placeholders, 7 friends get none, and a missing list
    // gets 5. The placeholder counter ends the loop whatever AddFriend returns.
    while (appended + placeholders < kPlaceholders)
    {
        AddFriend("!NF", false, 0, 0, false, 0, false, false);
        ++placeholders;
    }
    std::sort(storage->records, storage->records + storage->count, friendsvm::SortsBefore);
    // The placeholders are in the storage but belong to neither count.
    const uint32_t real = storage->count - placeholders;
    OnlineFriendCount = 0;
    // Measures the run of online records at the front, since the lists are addressed by position.
    // An offline friend with an invite sorts ahead of the merely online ones and ends the run; the
    // friends behind then count as offline.
    while (OnlineFriendCount < real && storage->records[OnlineFriendCount].Online)
        ++OnlineFriendCount;
    OfflineFriendCount = real - OnlineFriendCount;
}

// --- AddFriendsViewModel ---

void AddFriendViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("AddFriendViewModel")) != nullptr)
        return;
    using namespace friendsvm;
    const AddFriendViewModel a{};
    const ViewModelPropertyRow rows[] = {
        {"Platform", nullptr, OffsetIn(a, a.Platform), nullptr, 1, T::InlineText, 0, "Platform"},
        {"Name", nullptr, OffsetIn(a, a.Name), nullptr, 1, T::InlineText, 0, "Name"},
        {"IsAddFriend", nullptr, OffsetIn(a, a.IsAddFriend), nullptr, 1, T::Bool, 0, "IsAddFriend"},
    };
    const ViewModelTypeTable table = {"AddFriendViewModel", uint32_t(sizeof(AddFriendViewModel)), "Add Friend State",
                                      nullptr, 0, rows, uint32_t(sizeof rows / sizeof rows[0]), nullptr, nullptr};
    RegisterViewModelType(manager, table, nullptr);
}

void AddFriendsViewModel::Init()
{
    Count = 1;
    AddFriendViewModel& entry = AddFriendList[0];
    // Both texts have to fit their fields, 4 and 12 bytes with the terminator, or they would be
    // cut.
    friendsvm::CopyBounded(entry.Platform, "PC");
    friendsvm::CopyBounded(entry.Name, "!AF");
    entry.IsAddFriend = true;
}

bool AddFriendsViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("AddFriendsViewModel")) != nullptr)
        return true;
    using namespace friendsvm;
    static const ElementTypeRegistrar entries[] = {AddFriendViewModel::RegisterBindingType};
    // The entry lies inside this object, so it is bound as a record at an offset, not through a
    // getter returning a pointer.
    const ViewModelPropertyRow rows[] = {
        {"Count", nullptr, OffsetIn(*this, Count), nullptr, 1, T::Int32, 0, "Count"},
        {"AddFriendList", "AddFriendViewModel", OffsetIn(*this, AddFriendList), nullptr, 1, T::Record, 0,
         "Information on add friend (there's only one)"},
    };
    const ViewModelTypeTable table = {"AddFriendsViewModel", uint32_t(sizeof(AddFriendsViewModel)), "AddFriend State",
                                      entries, 1, rows, uint32_t(sizeof rows / sizeof rows[0]), "AddFriends",
                                      "AddFriend State Data"};
    return RegisterViewModelType(manager, table, this);
}

// --- FriendRequestsViewModel ---

void FriendRequestViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("FriendRequestViewModel")) != nullptr)
        return;
    using namespace friendsvm;
    const FriendRequestViewModel r{};
    // Name is bound as a pointer and Platform as characters in place; each row must follow the way
    // its member is declared.
    const ViewModelPropertyRow rows[] = {
        {"Name", nullptr, OffsetIn(r, r.Name), nullptr, 1, T::TextPointer, 0, "Name"},
        {"Platform", nullptr, OffsetIn(r, r.Platform), nullptr, 1, T::InlineText, 0, "Platform"},
        {"FenraId", nullptr, OffsetIn(r, r.FenraId), nullptr, 1, T::Int64, 0, "FenraId"},
        {"IsFriendRequest", nullptr, OffsetIn(r, r.IsFriendRequest), nullptr, 1, T::Bool, 0, "IsFriendRequest"},
    };
    const ViewModelTypeTable table = {"FriendRequestViewModel", uint32_t(sizeof(FriendRequestViewModel)),
                                      "Friend Request State", nullptr, 0, rows, uint32_t(sizeof rows / sizeof rows[0]),
                                      nullptr, nullptr};
    RegisterViewModelType(manager, table, nullptr);
}

void FriendRequestsViewModel::Init(const FriendsLinks* friendLinks)
{
    // Every field of all ten entries is written again, so Init also resets a list that was already
    // in use.
    links = friendLinks;
    Count = 0;
    for (FriendRequestViewModel& e : FriendRequestsList)
    {
        e.FenraId = 0;
        e.Name = nullptr;
        friendsvm::CopyBounded(e.Platform, "PC");
        e.IsFriendRequest = true;
    }
    constructed = kEntries;
}

bool FriendRequestsViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("FriendRequestsViewModel")) != nullptr)
        return true;
    using namespace friendsvm;
    static const ElementTypeRegistrar entries[] = {FriendRequestViewModel::RegisterBindingType};
    const ViewModelPropertyRow rows[] = {
        {"Count", nullptr, OffsetIn(*this, Count), nullptr, 1, T::Int32, 0, "Count"},
        {"FriendRequestsList", "FriendRequestViewModel", OffsetIn(*this, FriendRequestsList), nullptr,
         int32_t(kEntries), T::Record, 0, "Information on the friend requests"},
        {"Hash", nullptr, 0, GetRequestsHash, 1, T::UInt32, 1, "A hash of the friend request Fenra IDs"},
    };
    const ViewModelTypeTable table = {"FriendRequestsViewModel", uint32_t(sizeof(FriendRequestsViewModel)),
                                      "FriendRequests State", entries, 1, rows, uint32_t(sizeof rows / sizeof rows[0]),
                                      "FriendRequests", "FriendRequests State Data"};
    return RegisterViewModelType(manager, table, this);
}

void FriendRequestsViewModel::Update()
{
    // Until the players module is ready the previous list is left untouched, count included.
    if (links == nullptr || links->playersReady == nullptr || !links->playersReady(links->context))
        return;
    const FriendsLinks& l = *links;
    const uint32_t total = l.requestCount != nullptr ? l.requestCount(l.context) : 0;
    // Capped at the array size: 14 pending requests give 10, and the notification reports that
    // capped number too.
    Count = int32_t(std::min(total, kEntries));
    // Visits all ten entries, not just the filled ones, so those behind the count are cleared.
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        FriendRequestViewModel& e = FriendRequestsList[i];
        PendingFriendItem request;
        if (i >= uint32_t(Count) || l.request == nullptr || !l.request(l.context, i, request))
        {
            // No stale name stays behind a shorter list.
            e.FenraId = 0;
            e.Name = nullptr;
            continue;
        }
        e.FenraId = request.id;
        // Only the pointer is kept. The text belongs to the players module and the pointer is
        // fetched anew on each Update that gets this far.
        e.Name = request.name;
        if (!request.isNew)
            continue;
        const bool ready = l.groupReady != nullptr && l.groupReady(l.context, kGroup);
        const bool full = l.notificationsFull != nullptr && l.notificationsFull(l.context);
        // Not shown yet: stays new and is tried again next frame.
        if (!ready || full)
            continue;
        const friendsvm::WideName name(request.name);
        // A refused push skips the command, so the request stays new and is offered again.
        if (l.pushNotification == nullptr ||
            !l.pushNotification(l.context, kRequestMessage, name.units, "NumFriendRequests", Count))
            continue;
        if (l.postCommand != nullptr)
            l.postCommand(l.context, kRequestSeen, request.id);
    }
}

uint32_t FriendRequestsViewModel::Hash() const
{
    // Count is a public signed field, so it is held between 0 and 10 before it sizes anything.
    const uint32_t count = std::min(uint32_t(Count < 0 ? 0 : Count), kEntries);
    if (count == 0)
        return 0;
    uint8_t bytes[kEntries * 8];
    for (uint32_t i = 0; i < count; ++i)
        friendsvm::StoreLittleEndian(bytes + i * 8, uint64_t(FriendRequestsList[i].FenraId));
    return BufferCrc32(bytes, count * 8);
}

void RegisterFriendsActions(lua_State* L, FriendsCarouselViewModel* carousel)
{
    // A light userdata is a bare pointer that Lua neither owns nor frees, so the carousel must
    // outlive each call to the global. The closure takes the pointer as its upvalue and setglobal
    // pops the closure, which leaves the stack as it was.
    lua_pushlightuserdata(L, carousel);
    lua_pushcclosure(L, friendsvm::SetFriendsViewModelActive, 1);
    lua_setglobal(L, "SetFriendsViewModelActive");
}
} // namespace DovViewModels
