#pragma once
// For tests: the one door to the state the online services keep of the session, the login and
// the current game, for tests that stand a scene up without an online server. Game code never
// includes this; it reads the same state through NetworkModuleState.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "netsdk/game/game_link_pair_test_support.h"
#include "network/network_module.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/association/association_list_api.h"

// A peer connection that is up: a game link on 127.0.0.1 whose far end nobody reads. False from
// Open when the two ends did not meet.
struct SeamOpenLink
{
    SocketLayerScope sockets;
    GameLinkPair pair;
    bool Open() { return pair.first != nullptr || pair.Open(); }
};

struct OnlineStateSeam
{
    static GameService::CurrentGame& Game(NetworkModule& module) { return module.session.game.m_game; }
    static ConnectionService::State& Connection(NetworkModule& module) { return module.session.connection.m_state; }
    static LoginService::State& Login(NetworkModule& module) { return module.session.login.m_state; }
    static TelemetryService::State& Telemetry(NetworkModule& module) { return module.session.telemetry.m_state; }
    // Why the local player's last game ended (GameService::kRemovedForLostConnection and so on).
    static void SetGameEndCause(NetworkModule& module, uint32_t cause) { module.session.game.m_endCause = cause; }
    // Every remote player of the slots without a link gets this one, and the slots' late update
    // marks the links up, as it does when the peer connections open.
    // False when the link could not be opened.
    [[nodiscard]] static bool LinkPlayers(NetworkModule& module, SeamOpenLink& link)
    {
        if (!link.Open())
            return false;
        GamePlayerSlots& slots = module.GetPlayerSlots();
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (GamePlayer* p = slots.GetSlot(i).player; p != nullptr && !p->local && p->link == nullptr)
                p->link = link.pair.first;
        const ModuleCommandBufferStorage<1, 16> none;
        slots.LateUpdate(none.list, module.messageChannels);
        return true;
    }
    // The association list API the module's friends service reads (null: none).
    static void SetFriendsApi(NetworkModule& module, Fenra::AssociationListAPI* api)
    {
        module.session.associationList.m_api = api;
    }
    // The first local user's connection state for a module without a hub (9 connected, 11
    // logged in; 0 none).
    static void SetConnectionState(NetworkModule& module, int32_t state)
    {
        Connection(module).stateWithoutHub = state;
    }
    // Logged in with the session key of the web services, the connection in the state the login
    // leaves it.
    static void LogIn(NetworkModule& module, const char* sessionKey)
    {
        SetConnectionState(module, ConnectionService::kLoggedInState);
        LoginService::State& login = Login(module);
        login.loggedIn = 1;
        std::snprintf(login.sessionKey, sizeof login.sessionKey, "%s", sessionKey != nullptr ? sessionKey : "");
    }

    // One entry of a fetched configuration map (UtilService::kUrlMap or kGameMap), the map then
    // counting as received.
    static void ReceiveConfig(NetworkModule& module, uint32_t map, const char* key, const char* value)
    {
        UtilService& util = module.session.util;
        if (map >= UtilService::kMapCount || key == nullptr)
            return;
        util.m_received |= uint64_t(1) << map;
        for (auto& entry : util.m_maps[map])
            if (entry.first == key)
            {
                entry.second = value != nullptr ? value : "";
                return;
            }
        util.m_maps[map].emplace_back(key, value != nullptr ? value : "");
    }
    // The job ids of the two configuration fetches in flight, as FetchConfig leaves them.
    static void SetFetchJobs(UtilService& util, uint32_t urlJob, uint32_t gameJob)
    {
        util.m_jobIds[UtilService::kUrlMap] = urlJob;
        util.m_jobIds[UtilService::kGameMap] = gameJob;
    }
    // The login request kind the login manager's next event completes.
    static void SetPendingLoginKind(LoginService& login, int32_t kind) { login.m_pendingKind = kind; }
    // The service's copies of the last e-mail and password.
    static std::string LoginCopies(const LoginService& login)
    {
        return std::string(login.m_email, sizeof login.m_email) +
               std::string(login.m_password, sizeof login.m_password);
    }
    // The login manager's answer to kind 13's account fetch.
    static void AccountFetched(LoginService& login, uint32_t error) { login.OnAccountFetched(error, 0, false, false); }
    // A whole web-service address for a service key, as the server's "Url" map gives it: the
    // scheme and host go to "vantix_host" (which every service shares: the last one set holds)
    // and the rest to the key.
    static bool SetServiceUrl(NetworkModule& module, const char* name, const char* url)
    {
        if (name == nullptr || url == nullptr)
            return false;
        const std::string text = url;
        const size_t scheme = text.find("://");
        const size_t slash = scheme == std::string::npos ? std::string::npos : text.find('/', scheme + 3);
        const std::string host = slash == std::string::npos ? text : text.substr(0, slash);
        const std::string path = slash == std::string::npos ? "" : text.substr(slash + 1);
        ReceiveConfig(module, UtilService::kUrlMap, "vantix_host", host.c_str());
        ReceiveConfig(module, UtilService::kUrlMap, name, path.c_str());
        return true;
    }

    // A result record as a service answers it: {id, code, extra} then up to 12 bytes of data,
    // straight into the module's result list for the handles to take this frame. False when the
    // list is full.
    static bool PostResult(NetworkModule& module, uint32_t requestId, uint32_t code, const void* data = nullptr,
                           uint32_t bytes = 0, int32_t extra = -1)
    {
        uint8_t record[24] = {};
        const uint32_t head[3] = {requestId, code, uint32_t(extra)};
        std::memcpy(record, head, sizeof head);
        // Data given as a whole record (it starts with the id) keeps its own words past the head.
        uint32_t size = 12;
        if (data != nullptr && bytes > 12)
        {
            const uint32_t n = bytes < sizeof record ? bytes : uint32_t(sizeof record);
            std::memcpy(record + 12, static_cast<const uint8_t*>(data) + 12, n - 12);
            size = n;
        }
        void* place = module.GetResultList().AllocateCommand(size);
        if (place == nullptr)
            return false;
        std::memcpy(place, record, size);
        return true;
    }
    // An event record for the handles of that id to receive this frame.
    static bool PostEvent(NetworkModule& module, uint32_t requestId, const void* data, uint32_t bytes)
    {
        if (bytes < 4)
            return false;
        void* place = module.GetEventList().AllocateCommand(bytes);
        if (place == nullptr)
            return false;
        std::memcpy(place, data, bytes);
        std::memcpy(place, &requestId, 4);
        return true;
    }
};

// For tests and harnesses that stand no network module up themselves: a module of its own,
// published (the handle only; a published input stays) for the object's life when none is. The
// login and the addresses go to whichever module is published at the time of the call; the login
// and connection a module was found with come back at the end.
class ScopedSessionState
{
public:
    ScopedSessionState()
    {
        const NetworkModuleState* published = NetworkModuleState::Published();
        if (published != nullptr && published->module != nullptr)
        {
            m_found = published->GetModule();
            m_savedLogin = OnlineStateSeam::Login(*m_found);
            m_savedConnection = OnlineStateSeam::Connection(*m_found);
            return;
        }
        m_own = std::make_unique<NetworkModule>();
        m_state = std::make_unique<NetworkModuleState>(m_own.get());
        m_savedHandle = GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, m_state.get());
    }
    ~ScopedSessionState()
    {
        if (m_own != nullptr)
            GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, m_savedHandle);
        else
        {
            OnlineStateSeam::Login(*m_found) = m_savedLogin;
            OnlineStateSeam::Connection(*m_found) = m_savedConnection;
        }
    }
    ScopedSessionState(const ScopedSessionState&) = delete;
    ScopedSessionState& operator=(const ScopedSessionState&) = delete;

    NetworkModule& Module()
    {
        const NetworkModuleState* published = NetworkModuleState::Published();
        if (published != nullptr && published->module != nullptr)
            return *published->GetModule();
        return m_own != nullptr ? *m_own : *m_found;
    }
    void LogIn(const char* sessionKey = "") { OnlineStateSeam::LogIn(Module(), sessionKey); }
    void LogOut() { OnlineStateSeam::Login(Module()).loggedIn = 0; }
    bool SetServiceUrl(const char* name, const char* url) { return OnlineStateSeam::SetServiceUrl(Module(), name, url); }

private:
    std::unique_ptr<NetworkModule> m_own;
    std::unique_ptr<NetworkModuleState> m_state;
    void* m_savedHandle = nullptr;
    NetworkModule* m_found = nullptr;
    LoginService::State m_savedLogin;
    ConnectionService::State m_savedConnection;
};

// For tests: the web-service addresses of one module, set as the server's "Url" map would carry
// them.
struct ServiceUrlSeam
{
    NetworkModule& module;
    bool SetServiceUrl(const char* name, const char* url) { return OnlineStateSeam::SetServiceUrl(module, name, url); }
    void Release() { module.session.util.Release(); }
};

// A friends list "friendList" (type 1) as the association list API keeps it, for a scene
// without an online hub: the API stands alone on the memory groups this object fills (the empty
// slots of the table), and the module's friends service reads it while this object lives.
class SeamFriendList
{
public:
    explicit SeamFriendList(NetworkModule& module) : m_module(module)
    {
        for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
            if (Fenra::getMemoryGroupAllocator(Fenra::MemoryGroup(slot)) == nullptr)
            {
                Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), &m_allocator);
                m_filled[slot] = true;
            }
        Fenra::AssociationListAPI::Parameters parameters;
        parameters.maxLists = 5;
        m_api = std::make_unique<Fenra::AssociationListAPI>(nullptr, parameters);
    }
    ~SeamFriendList()
    {
        OnlineStateSeam::SetFriendsApi(m_module, nullptr);
        m_api.reset();
        for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
            if (m_filled[slot])
                Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), nullptr);
    }
    SeamFriendList(const SeamFriendList&) = delete;
    SeamFriendList& operator=(const SeamFriendList&) = delete;

    // The list as the service sent it (empty when it was not there yet).
    void Present()
    {
        OnlineStateSeam::SetFriendsApi(m_module, m_api.get());
        if (m_api->getListByName("friendList") != nullptr)
            return;
        Fenra::Association::Lists lists(Fenra::kTemporaryMemoryGroup);
        Fenra::Association::ListMembers* list = lists.getListMembersVector().pullBack();
        list->getListInfo().getListIdentification().setListName("friendList");
        list->getListInfo().getListIdentification().setListType(1u);
        m_api->storeLists(lists);
    }
    // No list: the service has not sent one.
    void Absent()
    {
        m_api->discardAllLists();
        OnlineStateSeam::SetFriendsApi(m_module, nullptr);
    }
    // A member appended to the list (made present first), its name cut to 19 characters.
    bool Add(uint64_t userId, const char* name)
    {
        Present();
        Fenra::AssociationList* list = m_api->getListByName("friendList");
        char copy[kPersonaNameBytes];
        CopyPersonaName(copy, name);
        Fenra::Association::ListMemberInfo record(Fenra::kTemporaryMemoryGroup);
        record.getListMemberId().setUserId(int64_t(userId));
        record.getListMemberId().setPersonaName(copy);
        return list != nullptr && list->addMemberRecord(record) != nullptr;
    }
    Fenra::AssociationListAPI& Api() { return *m_api; }

private:
    NetworkModule& m_module;
    Fenra::Testing::CountingAllocator m_allocator;
    bool m_filled[Fenra::kMemoryGroupSlots] = {};
    std::unique_ptr<Fenra::AssociationListAPI> m_api;
};
