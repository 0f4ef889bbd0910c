#pragma once
// The player's friends: the association list "friendList" the online services keep for the
// user, read through the hub's association list API. The service answers the friends queries of
// the network module's state, carries out the friend requests of game code (add and remove by
// name, by user id or in a batch of names, look a user up by name) and turns the list's member
// added and removed notifications into events of the waiting listener requests.
#include <cstdint>

#include "network/friend_game_hook.h"
#include "network/friends_messages.h"
#include "network/services/kind_list_service.h"
#include "online/client/core/state_notifier.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/association/association_list_api.h"

class AssociationListService final : public KindListService,
                                     public Fenra::AssociationListListener,
                                     public Fenra::StateListener
{
public:
    // The lookups and list changes in flight at once.
    static constexpr uint32_t kTableEntries = 5;
    static constexpr uint32_t kMaxLists = 5;
    static constexpr uint32_t kUserNotFound = 0x17802u;
    static constexpr uint32_t kAlreadyInList = 0x00050019u;
    static constexpr uint32_t kNotInList = 0x00060019u;
    static constexpr uint32_t kTableFull = 7;
    static constexpr uint32_t kJobIdMask = ~(1u << 27);
    static constexpr const char* kFriendListName = "friendList";
    static constexpr int32_t kLoggedInState = 11;

    AssociationListService();
    void HandleRequest(const void* message, uint32_t size) override;
    // The API made (maxLists 5) and listened to, and the hub's user 0 listened to: each time the
    // user logs in, the friends list is fetched.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    // The API's state to 0, neither it nor the hub listened to; the hub destroys the API.
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    void Release();
    // Told of every friend of the list when it is fetched, of each one added and each one removed.
    void SetFriendGameHook(FriendGameHook* hook) { m_friendGames = hook; }

    // The friends queries. The index forms read the list of type 1 and give "", false or 0 for
    // an index past its members.
    bool HasFriendsList() const;
    uint32_t GetFriendCount() const;
    // Names compare as persona names do (PersonaNameEquals).
    bool IsFriend(const char* name) const;
    bool GetFriendInfo(uint64_t userId) const;
    const char* GetFriendName(uint64_t userId) const;
    const char* GetFriendNameAt(uint32_t index) const;
    bool IsFriendOnlineAt(uint32_t index) const;
    uint64_t GetFriendUserIdAt(uint32_t index) const;
    uint64_t GetFriendSecondIdAt(uint32_t index) const;
    uint32_t GetNumOnlineFriends() const;
    bool GetFriendExternalId(const char* name, uint64_t& externalId) const;

    Fenra::AssociationListAPI* GetApi() const { return m_api; }
    // The friends list was fetched since the last sign-in.
    bool IsApiReady() const { return m_apiReady != 0; }
    uint32_t GetLookupCount() const { return m_lookupCount; }
    uint32_t GetJobCount() const { return m_jobCount; }
    uint32_t GetAddedListenerCount() const { return m_addedListeners; }
    uint32_t GetRemovedListenerCount() const { return m_removedListeners; }

    void onMemberAdded(Fenra::ListMember* member, Fenra::AssociationList* list) override;
    void onMemberRemoved(Fenra::ListMember* member, Fenra::AssociationList* list) override;
    void onStateChanged(Fenra::StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

private:
    friend struct OnlineStateSeam;

    struct Lookup
    {
        uint32_t jobId;
        uint8_t add;
    };
    struct Job
    {
        uint32_t jobId;
        uint32_t requestId;
    };

    Fenra::AssociationList* FriendList() const;
    Fenra::AssociationList* TypeOneList() const;
    Fenra::ListMember* MemberAt(uint32_t index) const;
    Fenra::ListMember* FindByName(const char* name) const;

    void Answer(uint32_t requestId, uint32_t code, int32_t extra, const char* text);
    void AnswerLookup(uint32_t requestId, uint32_t code, int32_t extra, uint8_t found, uint64_t userId);
    void StartChange(uint32_t kind, uint32_t requestId, const void* message, uint32_t size);
    void StartLookup(uint32_t requestId, const void* message, uint32_t size);
    bool TakeLookup(uint32_t jobId, uint8_t& add);
    bool TakeJob(uint32_t jobId, uint32_t& requestId);
    void ChangeMembers(const uint64_t* userIds, uint32_t count, uint8_t add, uint32_t requestId);

    void OnUserFound(uint32_t error, uint32_t jobId, Fenra::User* user);
    void OnUsersFound(uint32_t error, uint32_t jobId, Fenra::UserVector* users);
    void OnLookedUp(uint32_t error, uint32_t jobId, Fenra::User* user);
    void OnAdded(Fenra::AssociationList* list, const Fenra::Association::ListMemberInfoVector* infos, uint32_t error,
                 uint32_t jobId);
    void OnRemoved(Fenra::AssociationList* list, const Fenra::Association::ListMemberIdVector* ids, uint32_t error,
                   uint32_t jobId);
    void PostChange(uint32_t kind, const Fenra::ListMember* member);
    void FetchFriendList();
    void OnFriendListFetched(uint32_t error, uint32_t jobId);

    Fenra::FenraHub* m_hub = nullptr;
    Lookup m_lookups[kTableEntries] = {};
    uint32_t m_lookupCount = 0;
    Job m_jobs[kTableEntries] = {};
    uint32_t m_jobCount = 0;
    Fenra::AssociationListAPI* m_api = nullptr;
    uint8_t m_apiReady = 0;
    uint32_t m_addedListeners = 0;
    uint32_t m_removedListeners = 0;
    FriendGameHook* m_friendGames = nullptr;
};
