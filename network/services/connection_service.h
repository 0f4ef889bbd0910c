#pragma once
// The connection to the online services (kinds 0 and 46): connects the hub, drops the
// connection on request and answers both from the changes of the first local user's connection
// state.
#include <cstdint>

#include "network/online_service.h"
#include "online/client/core/state_notifier.h"

class ConnectionService final : public OnlineService, public Fenra::StateListener
{
public:
    static constexpr uint32_t kConnectKind = 0;
    static constexpr uint32_t kDisconnectKind = 46;
    static constexpr uint32_t kErrorCount = 11;
    // The hub's connection states: a connection has begun, is up, and the user is logged in.
    static constexpr int32_t kStartedState = 7;
    static constexpr int32_t kConnectedState = 9;
    static constexpr int32_t kLoggedInState = 11;
    static const ErrorCode kErrors[kErrorCount];

    struct State
    {
        // The state answered while there is no hub: 0 in the game. A test scene without an online
        // server puts another here through its seam.
        int32_t stateWithoutHub = 0;
    };

    ConnectionService();
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override;
    // A connect in hand stops connecting and ends with 4.
    void Cancel(uint32_t requestId) override;
    const char* GetName() const override { return "Connection Service"; }
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // Acts on a disconnect asked for since the last early update.
    void EarlyUpdate();
    void onStateChanged(Fenra::StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;

    // The first local user's connection state as the hub has it now.
    int32_t ConnectionState() const;
    bool IsConnected() const { return ConnectionState() >= kConnectedState; }
    bool IsConnectionStarted() const { return ConnectionState() >= kStartedState; }
    void Release()
    {
        m_state = State{};
        m_disconnectRequested = 0;
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;

    Fenra::FenraHub* m_hub = nullptr;
    uint8_t m_disconnectRequested = 0;
    State m_state;
};
