#pragma once
// The front end's friends: a carousel of tiles (online friends first, then offline ones, padded
// with empty tiles), the fixed add-friend tile and the pending friend requests, and the
// notifications raised when a request or a game invite arrives or a friend is added. What they
// show comes from the network module's friend list and the players module's requests, invites
// and notification flags, through a link table the game-logic module fills. Main thread only.
#include <cstdint>

struct lua_State;

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
// One entry of the online service's friend list.
struct FriendListEntry
{
    const char* name = nullptr;
    bool online = false;
    int64_t onlineId = 0;
    uint64_t externalId = 0;
};

// One friend request or game invite of the players module.
struct PendingFriendItem
{
    int64_t id = 0;
    // Owned by the players module.
    const char* name = nullptr;
    bool isNew = false;
};

// What the friends screens need of the modules around them. A missing entry answers 0, false or
// none.
struct FriendsLinks
{
    void* context = nullptr;
    // The players module: its online state is ready, its requests and invites, the pending
    // friend-added notification and the last friend added (0 none), and its inbox.
    bool (*playersReady)(void* context) = nullptr;
    uint32_t (*requestCount)(void* context) = nullptr;
    bool (*request)(void* context, uint32_t index, PendingFriendItem& out) = nullptr;
    uint32_t (*inviteCount)(void* context) = nullptr;
    bool (*invite)(void* context, uint32_t index, PendingFriendItem& out) = nullptr;
    bool (*hasInviteFrom)(void* context, int64_t id) = nullptr;
    bool (*friendAddedPending)(void* context) = nullptr;
    int64_t (*lastAddedFriend)(void* context) = nullptr;
    // Commands 16 (request seen) and 17 (invite seen) carry the id; 7 (clear the friend-added
    // notification) none.
    void (*postCommand)(void* context, uint32_t command, int64_t id) = nullptr;
    // The feedback side: a group loaded and in state 3, the "Notifications" queue full, and a
    // push of a message with an optional name and an optional count parameter.
    bool (*groupReady)(void* context, uint32_t group) = nullptr;
    bool (*notificationsFull)(void* context) = nullptr;
    bool (*pushNotification)(void* context, uint32_t message, const char16_t* playerName, const char* countName,
                             int32_t count) = nullptr;
    // The network module: its friend list (false while it has none), the online game a user is
    // in (0 none), and the player's own online game.
    bool (*hasFriendList)(void* context) = nullptr;
    uint32_t (*friendCount)(void* context) = nullptr;
    bool (*friendAt)(void* context, uint32_t index, FriendListEntry& out) = nullptr;
    uint32_t (*gameOfUser)(void* context, int64_t id) = nullptr;
    bool (*inOnlineGame)(void* context) = nullptr;
    uint32_t (*currentGame)(void* context) = nullptr;
    // The profile's rivalry tables: the row of the friend, false when it has none.
    bool (*rivalry)(void* context, const char* table, int64_t friendId, uint16_t& busts, uint16_t& escapes) = nullptr;
    // The configured most-wanted user id.
    int64_t mostWantedUser = 0;
};

struct FriendViewModel
{
    static constexpr uint32_t kExternalIdChars = 32;
    static constexpr uint32_t kNameChars = 20;
    static constexpr uint32_t kOffline = 349492;
    static constexpr uint32_t kInGame = 251893;
    static constexpr uint32_t kOnline = 8232;

    static void RegisterBindingType(DovBinding::BindingManager& manager);

    uint32_t Pursuits() const;
    uint32_t Busts() const;
    uint32_t TimesPursued() const;
    uint32_t TimesBusted() const;
    uint32_t Presence() const;

    // --- members in their order ---
    char ExternalId[kExternalIdChars];
    char Name[kNameChars];
    // Where the rivalry getters read the profile.
    const FriendsLinks* profile;
    int64_t FenraId;
    uint32_t gameId;
    const char* Platform;
    bool Online;
    bool InOnlineGame;
    bool IsFriend;
    bool IsMostWanted;
    bool HasInvitedPlayer;
    bool Joinable;
};

class FriendsCarouselViewModel
{
public:
    static constexpr uint32_t kRecords = 100;
    static constexpr uint32_t kPlaceholders = 5;
    static constexpr uint32_t kInviteMessage = 299291;
    static constexpr uint32_t kFriendAddedMessage = 299292;
    static constexpr uint32_t kInviteSeen = 17;
    static constexpr uint32_t kClearFriendAdded = 7;

    struct Storage
    {
        FriendViewModel records[kRecords];
        uint32_t count;
    };

    FriendsCarouselViewModel() = default;
    FriendsCarouselViewModel(const FriendsCarouselViewModel&) = delete;
    FriendsCarouselViewModel& operator=(const FriendsCarouselViewModel&) = delete;
    ~FriendsCarouselViewModel() { Shutdown(); }

    // The storage taken once, its count 0.
    void Init(const FriendsLinks* links);
    // The storage returned; every count 0.
    void Shutdown();
    // FriendViewModel first, then this type, "FriendsOnline" and the properties.
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    // Every frame: the notifications, then, while active, the list rebuilt and sorted.
    void Update();
    // Appends one record; false when the storage is full or missing.
    bool AddFriend(const char* name, bool online, int64_t onlineId, uint64_t externalId, bool hasInvitedPlayer,
                   uint32_t gameId, bool joinable, bool mostWanted);

    uint32_t RecordCount() const { return storage != nullptr ? storage->count : 0; }
    const FriendViewModel* Record(uint32_t index) const;
    // Null outside the lists.
    const FriendViewModel* OnlineFriend(uint32_t index) const;
    const FriendViewModel* OfflineFriend(uint32_t index) const;
    uint32_t JoinableFriendCount() const;
    uint32_t Hash() const;
    const char* LastAddedFriendName() const;

    // --- members in their order ---
    Storage* storage = nullptr;
    bool active = false;
    uint32_t OnlineFriendCount = 0;
    uint32_t OfflineFriendCount = 0;
    const FriendsLinks* links = nullptr;

private:
    void Notify();
    void Rebuild();
};

struct AddFriendViewModel
{
    char Platform[4];
    char Name[12];
    bool IsAddFriend;

    static void RegisterBindingType(DovBinding::BindingManager& manager);
};

struct AddFriendsViewModel
{
    // Count 1, the one entry {"PC", "!AF", true}.
    void Init();
    bool RegisterBindingType(DovBinding::BindingManager& manager);

    int32_t Count = 0;
    AddFriendViewModel AddFriendList[1] = {};
};

struct FriendRequestViewModel
{
    int64_t FenraId;
    const char* Name;
    char Platform[4];
    bool IsFriendRequest;

    static void RegisterBindingType(DovBinding::BindingManager& manager);
};

class FriendRequestsViewModel
{
public:
    static constexpr uint32_t kEntries = 10;
    static constexpr uint32_t kGroup = 299332;
    static constexpr uint32_t kRequestMessage = 299125;
    static constexpr uint32_t kRequestSeen = 16;
    static constexpr uint32_t kNameChars = 20;

    // The ten entries {0, no name, "PC", true}.
    void Init(const FriendsLinks* links);
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    void Update();
    uint32_t Hash() const;

    // --- members in their order ---
    int32_t Count = 0;
    FriendRequestViewModel FriendRequestsList[kEntries] = {};
    uint32_t constructed = 0;
    const FriendsLinks* links = nullptr;
};

// Publishes "SetFriendsViewModelActive" (bool) as a global of the state: the carousel's list is
// rebuilt only while it is set.
void RegisterFriendsActions(lua_State* state, FriendsCarouselViewModel* carousel);
} // namespace DovViewModels
