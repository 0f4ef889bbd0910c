#pragma once
// The message boxes of the online services as the network module's request kinds: send a message
// to a user (49), listen for messages (50), fetch the stored ones page by page (51) and purge them
// (52). Heard and fetched messages come back as event records of the request they answer.
#include <cstdint>

#include "network/friends_messages.h"
#include "network/services/kind_list_service.h"
#include "online/client/core/state_notifier.h"

namespace Fenra
{
class MessagingAPI;
class User;
namespace Messaging
{
class FetchMessageResponse;
class PurgeMessageResponse;
class SendMessageResponse;
class ServerMessage;
} // namespace Messaging
} // namespace Fenra

class MessagingService final : public KindListService, public Fenra::StateListener
{
public:
    // The event room is larger than other services' (a page of fetched messages fits).
    static constexpr uint32_t kEventRecords = 8;
    static constexpr uint32_t kEventBytes = 512;
    static constexpr uint32_t kPageSize = 8;
    // Listen requests live while the user is signed in.
    static constexpr int32_t kLoggedInState = 11;
    // Job ids compare without this bit.
    static constexpr uint32_t kJobIdMask = ~(1u << 27);

    enum SendState : uint32_t
    {
        kSendIdle = 0,
        kSendLookingUp = 1,
        kSending = 2,
    };
    enum FetchState : uint32_t
    {
        kFetchIdle = 0,
        kFetchAsking = 1,
        kFetchWaiting = 2,
        kFetchReceiving = 3,
    };
    enum PurgeState : uint32_t
    {
        kPurgeIdle = 0,
        kPurgeLookingUp = 1,
        kPurging = 2,
    };

    MessagingService();

    void HandleRequest(const void* message, uint32_t size) override;
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // A fall from signed in to below with a reason ends every pending request with code 2.
    void onStateChanged(Fenra::StateNotifier* notifier, uint32_t userIndex, int32_t oldState,
                        int32_t newState, uint32_t reason) override;

    // The messaging layer's listener for messages to users.
    void onUserMessage(Fenra::Messaging::ServerMessage* message, Fenra::User* user);

    // The session's prepare step.
    void Prepare() { pending.Reset(); }
    void Release();

    uint32_t GetSendState() const { return m_sendState; }
    uint32_t GetFetchState() const { return m_fetchState; }
    uint32_t GetPurgeState() const { return m_purgeState; }
    uint32_t GetPageIndex() const { return m_pageIndex; }
    uint32_t GetListenCount() const { return m_listenCount; }

private:
    void OnRecipient(uint32_t error, uint32_t jobId, Fenra::User* user);
    void OnSent(Fenra::Messaging::SendMessageResponse* response, uint32_t error, uint32_t jobId);
    void AskPage();
    void OnPage(Fenra::Messaging::FetchMessageResponse* response, uint32_t error, uint32_t jobId);
    // The fetch ends: {id, code, -1}, or with a value the 16-byte {id, 0, -1, value}.
    void EndFetch(uint32_t code, bool withValue, uint32_t value);
    void PageDelivered();
    void OnSender(uint32_t error, uint32_t jobId, Fenra::User* user);
    void Purge(const Fenra::User* sender);
    void OnPurged(Fenra::Messaging::PurgeMessageResponse* response, uint32_t error, uint32_t jobId);
    // A request of a busy flow, or one without the hub: {id, code, -1} at once.
    void Refuse(uint32_t requestId, uint32_t code, const char* text);
    void ResetFlows();
    const char* ErrorText(uint32_t error) const;
    Fenra::MessagingAPI* Api() const;
    static bool SameJob(uint32_t held, uint32_t jobId) { return (held & kJobIdMask) == (jobId & kJobIdMask); }

    Fenra::FenraHub* m_hub = nullptr;

    uint32_t m_sendState = kSendIdle;
    UserMessageRequest m_send{};
    uint32_t m_sendJob = 0;

    uint32_t m_fetchState = kFetchIdle;
    uint32_t m_fetchId = 0;
    // The page's message count once its answer came, the messages still expected and the ones
    // delivered so far.
    uint32_t m_pageCount = 0;
    uint32_t m_expected = 0;
    uint32_t m_delivered = 0;
    uint32_t m_pageIndex = 0;
    MessageFetchRequest m_fetch{};
    uint32_t m_fetchJob = 0;

    uint32_t m_purgeState = kPurgeIdle;
    MessagePurgeRequest m_purge{};
    uint32_t m_purgeId = 0;
    uint32_t m_purgeJob = 0;

    uint32_t m_listenCount = 0;
};
