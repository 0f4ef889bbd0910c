#pragma once
// The online services of the session that carry out no request yet: each registers the request
// kinds it will answer and tells its name; a request of those kinds waits until its service does
// its work.
#include <cstdint>

#include "network/online_friends.h"
#include "network/online_service.h"
#include "network/telemetry_event.h"

// A service whose kinds are a fixed list.
class KindListService : public OnlineService
{
public:
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override { (void)message, (void)size; }
    const char* GetName() const override { return m_name; }

protected:
    KindListService(const char* name, const uint32_t* kinds, uint32_t kindCount)
        : m_name(name), m_kinds(kinds), m_kindCount(kindCount)
    {
    }
    ~KindListService() = default;

private:
    const char* m_name;
    const uint32_t* m_kinds;
    uint32_t m_kindCount;
};

// Kinds 49 to 52.
class MessagingService final : public KindListService
{
public:
    MessagingService();
    void Release() { pending.Reset(); }
};

// The login of the local user to the online services: logged in or not, its persona name and
// the session key of its web services.
class LoginService final : public KindListService
{
public:
    static constexpr uint32_t kPersonaNameBytes = 20;
    static constexpr uint32_t kSessionKeyBytes = 65;
    struct State
    {
        uint8_t loggedIn = 0;
        // Not terminated when it fills all 20 bytes.
        char personaName[kPersonaNameBytes] = {};
        char sessionKey[kSessionKeyBytes] = {};
    };

    LoginService();
    bool IsLoggedIn() const { return m_state.loggedIn != 0; }
    const char* GetPersonaName() const { return m_state.personaName; }
    // "" while logged out.
    const char* GetSessionKey() const { return IsLoggedIn() ? m_state.sessionKey : ""; }
    // The session's shutdown: the current user's logged-in flag goes.
    bool Shutdown()
    {
        m_state.loggedIn = 0;
        return true;
    }
    void Release()
    {
        m_state = State{};
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;
    State m_state;
};

// The connection to the online services (kinds 0 and 46).
class ConnectionService final : public KindListService
{
public:
    struct State
    {
        uint8_t connectedToServer = 0;
        // The online services answered the first configuration after connecting.
        uint8_t servicesStarted = 0;
    };

    ConnectionService();
    bool IsConnected() const { return m_state.connectedToServer != 0; }
    bool AreServicesStarted() const { return m_state.servicesStarted != 0; }
    void Release()
    {
        m_state = State{};
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;
    State m_state;
};

// Game reports (kinds 56 to 58 and 65). Without the online hub no report can go out: each
// request ends at once with code 1.
class StatsService final : public KindListService
{
public:
    StatsService();
    void HandleRequest(const void* message, uint32_t size) override;
    // The rivalry component joins every local user's components.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    // The session's shutdown: its jobs in flight are cancelled (none without the hub).
    bool Shutdown() { return true; }
    void Release() { pending.Reset(); }
};

// The content locker (kinds 59 to 64); like the reports, unreachable without the hub.
class LockerService final : public KindListService
{
public:
    LockerService();
    void HandleRequest(const void* message, uint32_t size) override;
    // The locker and content-petition components join every local user's components.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    bool Shutdown() { return true; }
    void Release() { pending.Reset(); }
};

// The friends list and the association lists (kinds 34 to 39, 41, 53 and 54).
class AssociationListService final : public KindListService
{
public:
    AssociationListService();
    // The association lists component joins every local user's components.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    // Null until the online service sent the list.
    const OnlineFriendList* GetFriendList() const { return m_friends.present != 0 ? &m_friends : nullptr; }
    void Release()
    {
        m_friends = OnlineFriendList{};
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;
    OnlineFriendList m_friends;
};

// The profanity filter's request (kind 55) and the web-service addresses of the fetched server
// configuration.
class UtilService final : public KindListService
{
public:
    static constexpr uint32_t kAddresses = 16;
    static constexpr uint32_t kNameBytes = 32;
    static constexpr uint32_t kAddressBytes = 256;

    UtilService();
    // The address of a web service by its name ("get_photo", "post_photo"); false when a text
    // does not fit or the table is full.
    bool SetServiceUrl(const char* name, const char* url);
    // The address into out (capacity bytes); false, and out empty, when it is unknown or does not
    // fit.
    bool BuildServiceUrl(const char* name, char* out, uint32_t capacity) const;
    bool Shutdown() { return true; }
    void Release();

private:
    struct Address
    {
        char name[kNameBytes];
        char url[kAddressBytes];
    };
    Address m_addresses[kAddresses] = {};
};

// Telemetry: whether it is on, and the uploader the online layer made from the server's
// telemetry answer (null until then), which takes the frame's game events.
class TelemetryService final : public KindListService
{
public:
    struct State
    {
        uint8_t telemetryEnabled = 0;
        TelemetryApiRef* uploader = nullptr;
    };

    TelemetryService();
    bool IsEnabled() const { return m_state.telemetryEnabled != 0; }
    // The frame's queued events go to the uploader, which is then pumped.
    void TakeEvents(const TelemetryEventQueue& events);
    void Release()
    {
        m_state = State{};
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;
    State m_state;
};
