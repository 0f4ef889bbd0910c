#include "network/services/messaging_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/memory_groups.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/messaging/messaging_api.h"

namespace
{
constexpr uint32_t kMessagingKinds[] = {kSendUserMessageRequest, kIncomingMessagesSubscription,
                                        kFetchMessagesRequest, kPurgeMessagesRequest};
constexpr uint32_t kFailed = 1;
constexpr uint32_t kDisconnected = 2;
constexpr uint32_t kBusy = 8;
// The id a callback may carry while the call that starts its job has not returned yet.
constexpr uint32_t kStarting = 0xFFFFFFFFu;
} // namespace

MessagingService::MessagingService()
    : KindListService("Messaging Service", kMessagingKinds, uint32_t(std::size(kMessagingKinds)))
{
    pending.SetEventRoom(kEventRecords, kEventBytes);
}

Fenra::MessagingAPI* MessagingService::Api() const
{
    return Fenra::MessagingAPI::getAPI(m_hub);
}

const char* MessagingService::ErrorText(uint32_t error) const
{
    return Fenra::errorName(m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr, error);
}

void MessagingService::OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void*)
{
    m_hub = hub;
    if (hub == nullptr)
        return;
    hub->addUserStateListener(this, 0);
    Fenra::MessagingAPI::createAPI(hub, allocator);
    if (Fenra::MessagingAPI* api = Api(); api != nullptr)
        api->addUserMessageListener(
            Fenra::MessagingAPI::UserMessageListener::bind<&MessagingService::onUserMessage>(this));
}

void MessagingService::OnHubDestroyed(Fenra::FenraHub* hub, IAllocator*)
{
    if (hub != nullptr)
    {
        if (Fenra::MessagingAPI* api = Fenra::MessagingAPI::getAPI(hub); api != nullptr)
            api->removeUserMessageListener(
                Fenra::MessagingAPI::UserMessageListener::bind<&MessagingService::onUserMessage>(this));
        hub->removeUserStateListener(this, 0);
    }
    m_hub = nullptr;
    // The hub takes the jobs in flight with it: no answer comes any more, so their requests end
    // here as disconnected and give their slots back.
    pending.CompleteAll(kDisconnected, -1);
    ResetFlows();
}

void MessagingService::onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState,
                                      uint32_t reason)
{
    if (oldState < kLoggedInState || newState >= kLoggedInState || reason == 0)
        return;
    pending.CompleteAll(kDisconnected, -1);
    ResetFlows();
}

void MessagingService::ResetFlows()
{
    m_sendState = kSendIdle;
    m_sendJob = 0;
    m_fetchState = kFetchIdle;
    m_pageIndex = 0;
    m_pageCount = m_expected = m_delivered = 0;
    m_fetchJob = 0;
    m_purgeState = kPurgeIdle;
    m_purgeJob = 0;
    m_listenCount = 0;
}

void MessagingService::Release()
{
    m_hub = nullptr;
    ResetFlows();
    m_send = UserMessageRequest{};
    m_fetch = MessageFetchRequest{};
    m_purge = MessagePurgeRequest{};
    m_fetchId = m_purgeId = 0;
    pending.Reset();
}

void MessagingService::Refuse(uint32_t requestId, uint32_t code, const char* text)
{
    const uint32_t result[3] = {requestId, code, 0xFFFFFFFFu};
    pending.CompleteWithResult12(result, text);
}

void MessagingService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    if (requestId == MessageRequestId(nullptr, 0) || !pending.Acquire(kind, requestId))
        return;
    Fenra::UserManager* users = m_hub != nullptr ? m_hub->getUserManager() : nullptr;
    switch (kind)
    {
    case kSendUserMessageRequest:
    {
        if (size < sizeof(UserMessageRequest))
            return Refuse(requestId, kFailed, nullptr);
        // One send at a time: a second one while the first runs is refused, the first goes on.
        if (m_sendState != kSendIdle)
            return Refuse(requestId, kBusy, "Send message already in progress");
        std::memcpy(&m_send, message, sizeof m_send);
        if (users == nullptr)
            return Refuse(requestId, kFailed, kNoHubText);
        m_sendState = kSendLookingUp;
        m_sendJob = kStarting;
        const uint32_t jobId = users->fetchUserById(
            m_send.userId, Fenra::UserManager::FetchCallback::bind<&MessagingService::OnRecipient>(this));
        if (m_sendState == kSendLookingUp && m_sendJob == kStarting)
        {
            m_sendJob = jobId;
            if (jobId == 0)
            {
                m_sendState = kSendIdle;
                pending.Complete(kSendUserMessageRequest, kFailed, "User lookup failed", -1);
            }
        }
        return;
    }
    case kIncomingMessagesSubscription:
        // The slot stays taken until the user leaves.
        ++m_listenCount;
        return;
    case kFetchMessagesRequest:
        if (size < sizeof(MessageFetchRequest))
            return Refuse(requestId, kFailed, nullptr);
        if (m_fetchState != kFetchIdle)
            return Refuse(requestId, kBusy, "Fetch messages already in progress");
        if (m_hub == nullptr)
            return Refuse(requestId, kFailed, kNoHubText);
        m_fetchId = requestId;
        std::memcpy(&m_fetch, message, sizeof m_fetch);
        m_pageIndex = 0;
        m_fetchState = kFetchAsking;
        AskPage();
        return;
    case kPurgeMessagesRequest:
    {
        if (size < sizeof(MessagePurgeRequest))
            return Refuse(requestId, kFailed, nullptr);
        if (m_purgeState != kPurgeIdle)
            return Refuse(requestId, kBusy, "Purge messages already in progress");
        if (users == nullptr)
            return Refuse(requestId, kFailed, kNoHubText);
        m_purgeId = requestId;
        std::memcpy(&m_purge, message, sizeof m_purge);
        if ((m_purge.matchFlags & MessageFetchRequest::kBySender) == 0)
            return Purge(nullptr);
        m_purgeState = kPurgeLookingUp;
        m_purgeJob = kStarting;
        const uint32_t jobId = users->fetchUserById(
            m_purge.senderId, Fenra::UserManager::FetchCallback::bind<&MessagingService::OnSender>(this));
        if (m_purgeState == kPurgeLookingUp && m_purgeJob == kStarting)
        {
            m_purgeJob = jobId;
            if (jobId == 0)
            {
                m_purgeState = kPurgeIdle;
                Refuse(m_purgeId, kFailed, "User lookup failed");
            }
        }
        return;
    }
    default:
        return Refuse(requestId, kFailed, nullptr);
    }
}

void MessagingService::OnRecipient(uint32_t error, uint32_t jobId, Fenra::User* user)
{
    if (m_sendState != kSendLookingUp || (m_sendJob != kStarting && !SameJob(m_sendJob, jobId)))
        return;
    Fenra::MessagingAPI* api = Api();
    if (error != 0 || user == nullptr || api == nullptr)
    {
        m_sendState = kSendIdle;
        m_sendJob = 0;
        pending.Complete(kSendUserMessageRequest, kFailed, "User not found", -1);
        return;
    }
    Fenra::Messaging::ClientMessage message(Fenra::kTemporaryMemoryGroup);
    message.getTarget() = user->getObjectId();
    message.setTag(m_send.type);
    if (m_send.flag != 0)
        message.getFlags().setBits(1u);
    m_sendState = kSending;
    m_sendJob = kStarting;
    uint32_t sendJob = 0;
    api->sendMessage(&sendJob, &message,
                     Fenra::Messaging::SendMessageJob::Callback::bind<&MessagingService::OnSent>(this));
    if (m_sendState == kSending && m_sendJob == kStarting)
    {
        m_sendJob = sendJob;
        if (sendJob == 0)
        {
            m_sendState = kSendIdle;
            pending.Complete(kSendUserMessageRequest, kFailed, "Send message failed", -1);
        }
    }
}

void MessagingService::OnSent(Fenra::Messaging::SendMessageResponse*, uint32_t error, uint32_t jobId)
{
    if (m_sendState != kSending || (m_sendJob != kStarting && !SameJob(m_sendJob, jobId)))
        return;
    m_sendState = kSendIdle;
    m_sendJob = 0;
    // The server's answer says whether the message went: a refusal is the request's failure, with
    // the error as extra.
    if (error == 0)
        pending.Complete(kSendUserMessageRequest, 0, nullptr, -1);
    else
        pending.Complete(kSendUserMessageRequest, MapError(error), ErrorText(error), int32_t(error));
}

void MessagingService::AskPage()
{
    Fenra::MessagingAPI* api = Api();
    Fenra::Messaging::FetchMessageRequest request(Fenra::kTemporaryMemoryGroup);
    uint32_t match = 0;
    if ((m_fetch.matchFlags & MessageFetchRequest::kByMessageId) != 0)
    {
        match |= Fenra::Messaging::kMatchMessageId;
        request.setMessageId(m_fetch.messageId);
    }
    if ((m_fetch.matchFlags & MessageFetchRequest::kByTag) != 0)
    {
        match |= Fenra::Messaging::kMatchTag;
        request.setTag(m_fetch.tag);
    }
    request.getFlags().setBits(match);
    request.setPageIndex(m_pageIndex);
    request.setPageSize(kPageSize);
    m_pageCount = m_expected = m_delivered = 0;
    m_fetchState = kFetchWaiting;
    m_fetchJob = kStarting;
    uint32_t jobId = 0;
    if (api != nullptr)
        api->fetchMessages(
            &jobId, &request,
            Fenra::Messaging::FetchMessagesJob::Callback::bind<&MessagingService::OnPage>(this));
    if (m_fetchState == kFetchWaiting && m_fetchJob == kStarting)
    {
        m_fetchJob = jobId;
        if (jobId == 0)
            EndFetch(kFailed, false, 0);
    }
}

void MessagingService::OnPage(Fenra::Messaging::FetchMessageResponse* response, uint32_t error,
                              uint32_t jobId)
{
    if (m_fetchState != kFetchWaiting || (m_fetchJob != kStarting && !SameJob(m_fetchJob, jobId)))
        return;
    m_fetchJob = 0;
    if (error != 0 || response == nullptr)
        return EndFetch(kFailed, false, 0);
    const uint32_t count = response->getCount();
    if (count == 0)
        return EndFetch(0, true, 0);
    m_pageCount = count;
    m_fetchState = kFetchReceiving;
    // Messages the server sent ahead of its answer count towards the page.
    m_expected = count > m_delivered ? count - m_delivered : 0;
    if (m_expected == 0)
        PageDelivered();
}

void MessagingService::EndFetch(uint32_t code, bool withValue, uint32_t value)
{
    m_fetchState = kFetchIdle;
    m_pageIndex = 0;
    m_pageCount = m_expected = m_delivered = 0;
    m_fetchJob = 0;
    if (!withValue)
    {
        pending.Complete(kFetchMessagesRequest, code, "Fetch messages failed", -1);
        return;
    }
    // Every fetch still pending hears the end.
    for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
        if (pending.IsInUse(slot) && pending.GetSlot(slot).kind == kFetchMessagesRequest)
        {
            const uint32_t result[4] = {pending.GetSlot(slot).requestId, code, 0xFFFFFFFFu, value};
            pending.CompleteWithResult16(result, nullptr);
        }
}

void MessagingService::PageDelivered()
{
    if (m_pageCount >= kPageSize)
    {
        // A full page: the next one may hold more.
        ++m_pageIndex;
        m_fetchState = kFetchAsking;
        AskPage();
        return;
    }
    EndFetch(0, true, 1);
}

void MessagingService::onUserMessage(Fenra::Messaging::ServerMessage* message, Fenra::User*)
{
    if (message == nullptr)
        return;
    FetchedUserMessage fetched{};
    UserMessageRecord& record = fetched.message;
    record.messageId = message->getMessageId();
    record.senderId = uint64_t(message->getSource().id);
    const char* senderName = message->getSourceName().c_str();
    std::memcpy(record.senderName, senderName, strnlen(senderName, UserMessageRecord::kNameChars));
    record.tag = message->getPayload().getTag();
    record.timestamp = message->getTimestamp();
    if ((message->getFlags().getBits() & Fenra::Messaging::kServerFlagFetched) == 0)
    {
        // Heard live: one copy for every listen request.
        pending.PostEvent(kIncomingMessagesSubscription, &record, sizeof record);
        return;
    }
    // Part of a fetch answer; without a fetch running nobody asked for it.
    if (m_fetchState != kFetchWaiting && m_fetchState != kFetchReceiving)
        return;
    record.requestId = m_fetchId;
    fetched.sequence = m_pageIndex + m_delivered;
    pending.AppendEvent(&fetched, sizeof fetched);
    ++m_delivered;
    if (m_fetchState != kFetchReceiving)
        return;
    if (m_expected > 0)
        --m_expected;
    if (m_expected == 0)
        PageDelivered();
}

void MessagingService::OnSender(uint32_t error, uint32_t jobId, Fenra::User* user)
{
    if (m_purgeState != kPurgeLookingUp || (m_purgeJob != kStarting && !SameJob(m_purgeJob, jobId)))
        return;
    m_purgeJob = 0;
    if (error != 0 || user == nullptr)
    {
        m_purgeState = kPurgeIdle;
        Refuse(m_purgeId, kFailed, "User not found");
        return;
    }
    Purge(user);
}

void MessagingService::Purge(const Fenra::User* sender)
{
    Fenra::MessagingAPI* api = Api();
    Fenra::Messaging::PurgeMessageRequest request(Fenra::kTemporaryMemoryGroup);
    uint32_t match = 0;
    if (sender != nullptr)
    {
        match |= Fenra::Messaging::kMatchSource;
        request.getSource() = sender->getObjectId();
    }
    if ((m_purge.matchFlags & MessageFetchRequest::kByMessageId) != 0)
    {
        match |= Fenra::Messaging::kMatchMessageId;
        request.setMessageId(m_purge.messageId);
    }
    if ((m_purge.matchFlags & MessageFetchRequest::kByTag) != 0)
    {
        match |= Fenra::Messaging::kMatchTag;
        request.setTag(m_purge.tag);
    }
    request.getFlags().setBits(match);
    m_purgeState = kPurging;
    m_purgeJob = kStarting;
    uint32_t jobId = 0;
    if (api != nullptr)
        api->purgeMessages(
            &jobId, &request,
            Fenra::Messaging::PurgeMessagesJob::Callback::bind<&MessagingService::OnPurged>(this));
    if (m_purgeState == kPurging && m_purgeJob == kStarting)
    {
        m_purgeJob = jobId;
        if (jobId == 0)
        {
            m_purgeState = kPurgeIdle;
            Refuse(m_purgeId, kFailed, "Purge messages failed");
        }
    }
}

void MessagingService::OnPurged(Fenra::Messaging::PurgeMessageResponse*, uint32_t error, uint32_t jobId)
{
    if (m_purgeState != kPurging || (m_purgeJob != kStarting && !SameJob(m_purgeJob, jobId)))
        return;
    m_purgeState = kPurgeIdle;
    m_purgeJob = 0;
    const uint32_t result[3] = {m_purgeId, error != 0 ? kFailed : 0u, error};
    pending.CompleteWithResult12(result, error != 0 ? ErrorText(error) : nullptr);
}
