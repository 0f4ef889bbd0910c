/*
 * Answers connect and disconnect requests by driving the hub's connection and watching its state.
 * A request first takes a pending slot; a connect then goes straight to the hub, while a
 * disconnect raises a flag that the next EarlyUpdate acts on. Requests that need no state change
 * are answered on the spot, the others from onStateChanged. The hub reports those changes between
 * OnHubCreated, which registers the listener, and OnHubDestroyed, which removes it.
 */
#include "network/services/connection_service.h"

#include <cstring>

#include "network/request_router.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"

namespace
{
constexpr int32_t kTransitionState = 8;

// The connect call takes a callback, but the outcome is read in onStateChanged, so nothing is left
// to do here.
void ConnectDone(uint32_t, const Fenra::TdfCollection<Fenra::TdfString>*) {}
} // namespace

// Pairs an online error with the code a request completes with: eight share 1, while 11, 12 and 13
// keep their causes apart. The row count must match kErrorCount.
const OnlineService::ErrorCode ConnectionService::kErrors[kErrorCount] = {
    {0x800D0000u, 1},  // SDK_ERR_CONN_FAILED
    {0x00010005u, 1},  // REDIRECTOR_SERVER_NOT_FOUND
    {0x00020005u, 1},  // REDIRECTOR_NO_SERVER_CAPACITY
    {0x00030005u, 1},  // REDIRECTOR_NO_MATCHING_INSTANCE
    {0x00040005u, 1},  // REDIRECTOR_SERVER_NAME_ALREADY_IN_USE
    {0x00060005u, 1},  // REDIRECTOR_CLIENT_UNKNOWN
    {0x00070005u, 1},  // REDIRECTOR_UNKNOWN_CONNECTION_PROFILE
    {0x000A0005u, 1},  // REDIRECTOR_INVALID_PARAMETER
    {0x00050005u, 11}, // REDIRECTOR_CLIENT_NOT_COMPATIBLE
    {0x00080005u, 12}, // REDIRECTOR_SERVER_SUNSET
    {0x00090005u, 13}, // REDIRECTOR_SERVER_DOWN
};

ConnectionService::ConnectionService() : OnlineService(kErrors, kErrorCount) {}

void ConnectionService::RegisterTypes(RequestRouter& router)
{
    router.RegisterType(kConnectKind, this);
    router.RegisterType(kDisconnectKind, this);
}

int32_t ConnectionService::ConnectionState() const
{
    return m_hub != nullptr ? m_hub->getUserState(0) : m_state.stateWithoutHub;
}

void ConnectionService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    // The id read from an absent message stands for "no id"; a message that yields it is dropped
    // before it takes a slot.
    if (requestId == MessageRequestId(nullptr, 0) || !pending.Acquire(kind, requestId))
        return;
    if (kind == kDisconnectKind)
    {
        m_disconnectRequested = 1;
        return;
    }
    if (m_hub == nullptr || m_hub->getConnectionApi() == nullptr)
    {
        pending.Complete(kind, 1, kNoHubText, -1);
        return;
    }
    // Already connected, so no change into state 9 is due to complete this request later; it is
    // answered here.
    if (ConnectionState() >= kConnectedState)
    {
        pending.Complete(kind, 0, nullptr, -1);
        return;
    }
    uint32_t value = 0;
    // The flag occupies bytes 12 to 15, hence the minimum of 16; a shorter message connects with
    // false.
    if (size >= 16)
        std::memcpy(&value, static_cast<const uint8_t*>(message) + 12, 4);
    m_hub->getConnectionApi()->connect(Fenra::ConnectionApi::ConnectCallback(&ConnectDone), value != 0);
}

void ConnectionService::Cancel(uint32_t requestId)
{
    for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
    {
        if (!pending.IsInUse(slot))
            continue;
        const PendingRequestTable::Slot& entry = pending.GetSlot(slot);
        if (entry.requestId != requestId || entry.kind != kConnectKind)
            continue;
        if (m_hub != nullptr && m_hub->getConnectionApi() != nullptr)
            m_hub->getConnectionApi()->disconnectUser(0);
        pending.Complete(kConnectKind, 4, "Cancelled", -1);
        return;
    }
}

void ConnectionService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    m_hub = hub;
    if (hub != nullptr)
        hub->addUserStateListener(this, 0);
}

void ConnectionService::OnHubDestroyed(Fenra::FenraHub* hub, IAllocator*)
{
    if (hub != nullptr)
        hub->removeUserStateListener(this, 0);
    m_hub = nullptr;
}

void ConnectionService::EarlyUpdate()
{
    if (m_disconnectRequested == 0)
        return;
    m_disconnectRequested = 0;
    if (m_hub == nullptr || m_hub->getConnectionApi() == nullptr)
    {
        pending.Complete(kDisconnectKind, 1, kNoHubText, -1);
        return;
    }
    // Above 7 means 8 or higher, the same boundary onStateChanged watches. A disconnect sent from
    // state 9 is therefore completed when the state falls below 8, while in state 7 no such
    // crossing can follow and the answer is given now.
    if (ConnectionState() > kStartedState)
        m_hub->getConnectionApi()->disconnect(0);
    else
        pending.Complete(kDisconnectKind, 0, nullptr, -1);
}

void ConnectionService::onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState,
                                       uint32_t error)
{
    if (error != 0)
        pending.Complete(kConnectKind, MapError(error), "Connection failed", int32_t(error));
    else if (newState == kConnectedState)
        pending.Complete(kConnectKind, 0, nullptr, -1);
    // Tests the crossing, not the new state alone: 9 to 7 completes a disconnect, 7 to 0 does not.
    // It runs after an error too, so a failing drop can complete both kinds.
    if (newState < kTransitionState && oldState >= kTransitionState)
        pending.Complete(kDisconnectKind, 0, nullptr, -1);
}
