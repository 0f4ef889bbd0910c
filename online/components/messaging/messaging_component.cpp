/*
 * Links a component manager to the message service in both directions. Outgoing calls share one
 * request template, and each method adds only its job type and command id. Incoming bytes reach
 * onNotification, which decodes them into a temporary object, traces it and calls the stored
 * handler. The tables at the top turn numeric codes into names for the lookup methods.
 */
#include "online/components/messaging/messaging_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

namespace Fenra
{
namespace
{
const CodeName kMessagingCommands[] = {
    {1, "sendMessage"}, {2, "fetchMessages"}, {3, "purgeMessages"}, {4, "touchMessages"}, {5, "getMessages"},
};

const CodeName kMessagingNotifications[] = {
    {1, "NotifyMessage"},
};

// Each code holds the component id 15 (0x000F) in its low half and its own number in the high
// half, so 0x0007000F is number 7 of this component.
const CodeName kMessagingErrors[] = {
    {Messaging::MESSAGING_ERR_UNKNOWN, "MESSAGING_ERR_UNKNOWN"},
    {Messaging::MESSAGING_ERR_MAX_ATTR_EXCEEDED, "MESSAGING_ERR_MAX_ATTR_EXCEEDED"},
    {Messaging::MESSAGING_ERR_DATABASE, "MESSAGING_ERR_DATABASE"},
    {Messaging::MESSAGING_ERR_TARGET_NOT_FOUND, "MESSAGING_ERR_TARGET_NOT_FOUND"},
    {Messaging::MESSAGING_ERR_TARGET_TYPE_INVALID, "MESSAGING_ERR_TARGET_TYPE_INVALID"},
    {Messaging::MESSAGING_ERR_TARGET_INBOX_FULL, "MESSAGING_ERR_TARGET_INBOX_FULL"},
    {Messaging::MESSAGING_ERR_MATCH_NOT_FOUND, "MESSAGING_ERR_MATCH_NOT_FOUND"},
    {Messaging::MESSAGING_ERR_FEATURE_DISABLED, "MESSAGING_ERR_FEATURE_DISABLED"},
    {Messaging::MESSAGING_ERR_INVALID_PARAM, "MESSAGING_ERR_INVALID_PARAM"},
};
} // namespace

Component* MessagingComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<MessagingComponent>(&manager);
}

void MessagingComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, Messaging::kComponentId, &create);
}

void MessagingComponent::addToManager(ComponentManager& manager)
{
    manager.addComponent(Messaging::kComponentId, &create);
}

const char* MessagingComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kMessagingCommands, commandId);
}

const char* MessagingComponent::getNotificationName(uint16_t notificationId) const
{
    return findCodeName(kMessagingNotifications, notificationId);
}

const char* MessagingComponent::getErrorName(int32_t error) const
{
    // The table's codes are unsigned, so the cast keeps the bit pattern for the comparison. A code
    // with no entry gives an empty string.
    return findCodeName(kMessagingErrors, uint32_t(error));
}

void MessagingComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // Only the low 16 bits count: 0x00030001 passes as notification 1, while 2 returns before
    // anything is allocated.
    if (uint16_t(notificationId) != Messaging::kNotifyMessage)
        return;
    auto* message = new (kTemporaryMemoryGroup) Messaging::ServerMessage(kTemporaryMemoryGroup);
    if (message == nullptr)
        return;
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    // Marks the payload's bytes as already written, so that the decoder finds length bytes to
    // read.
    buffer.put(length);
    Heat2Decoder decoder;
    // A message that does not decode is dropped: nobody hears half of it.
    if (decoder.decode(buffer, *message) == 0)
    {
        // Traced before the handler runs, because the handler gets a mutable pointer and could
        // change the message.
        logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", message, 0, getComponentId(),
                      notificationId, 0);
        m_handler(message);
    }
    // Runs whether or not the payload decoded. The handler's pointer ends here, so a handler must
    // copy what it wants to keep.
    delete message;
}

uint32_t* MessagingComponent::sendMessage(uint32_t* jobIdOut, Messaging::ClientMessage* request,
                                          const Messaging::SendMessageJob::Callback& callback,
                                          uint32_t requestedJobId, uint32_t timeoutMs)
{
    // The job type fixes the response class the callback receives. The compiler ties the callback
    // to the job but not to the command id, so job and command must be changed together.
    return sendRequestStub<Messaging::SendMessageJob>(*this, jobIdOut, Messaging::kSendMessage, request,
                                                      callback, requestedJobId, timeoutMs);
}

uint32_t* MessagingComponent::fetchMessages(uint32_t* jobIdOut, Messaging::FetchMessageRequest* request,
                                            const Messaging::FetchMessagesJob::Callback& callback,
                                            uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Messaging::FetchMessagesJob>(*this, jobIdOut, Messaging::kFetchMessages, request,
                                                        callback, requestedJobId, timeoutMs);
}

uint32_t* MessagingComponent::purgeMessages(uint32_t* jobIdOut, Messaging::PurgeMessageRequest* request,
                                            const Messaging::PurgeMessagesJob::Callback& callback,
                                            uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Messaging::PurgeMessagesJob>(*this, jobIdOut, Messaging::kPurgeMessages, request,
                                                        callback, requestedJobId, timeoutMs);
}

uint32_t* MessagingComponent::touchMessages(uint32_t* jobIdOut, Messaging::TouchMessageRequest* request,
                                            const Messaging::TouchMessagesJob::Callback& callback,
                                            uint32_t requestedJobId, uint32_t timeoutMs)
{
    return sendRequestStub<Messaging::TouchMessagesJob>(*this, jobIdOut, Messaging::kTouchMessages, request,
                                                        callback, requestedJobId, timeoutMs);
}
} // namespace Fenra
