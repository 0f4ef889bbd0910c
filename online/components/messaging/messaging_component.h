#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/rpc_job.h"
#include "online/components/messaging/messaging_messages.h"

// The message box of a local user: its name tables, the four requests the messaging API sends and
// the delivery of each message the server pushes.
namespace Fenra
{
class FenraHub;

namespace Messaging
{
constexpr uint16_t kComponentId = 15;

enum Command : uint16_t
{
    kSendMessage = 1,
    kFetchMessages = 2,
    kPurgeMessages = 3,
    kTouchMessages = 4,
    kGetMessages = 5,
};

enum Notification : uint16_t
{
    kNotifyMessage = 1,
};

constexpr uint32_t MESSAGING_ERR_UNKNOWN = 0x0001000Fu;
constexpr uint32_t MESSAGING_ERR_MAX_ATTR_EXCEEDED = 0x0002000Fu;
constexpr uint32_t MESSAGING_ERR_DATABASE = 0x0003000Fu;
constexpr uint32_t MESSAGING_ERR_TARGET_NOT_FOUND = 0x0004000Fu;
constexpr uint32_t MESSAGING_ERR_TARGET_TYPE_INVALID = 0x0005000Fu;
constexpr uint32_t MESSAGING_ERR_TARGET_INBOX_FULL = 0x0006000Fu;
constexpr uint32_t MESSAGING_ERR_MATCH_NOT_FOUND = 0x0007000Fu;
constexpr uint32_t MESSAGING_ERR_FEATURE_DISABLED = 0x0008000Fu;
constexpr uint32_t MESSAGING_ERR_INVALID_PARAM = 0x0009000Fu;

using SendMessageJob = RpcResponseJob<SendMessageResponse>;
using FetchMessagesJob = RpcResponseJob<FetchMessageResponse>;
using PurgeMessagesJob = RpcResponseJob<PurgeMessageResponse>;
using TouchMessagesJob = RpcResponseJob<TouchMessageResponse>;
using MessageHandler = Functor<ServerMessage*>;
} // namespace Messaging

class MessagingComponent final : public Component
{
public:
    explicit MessagingComponent(ComponentManager* manager) : Component(manager, Messaging::kComponentId) {}

    // The proxy in the default group, with no handler; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);
    static void addToManager(ComponentManager& manager);

    const char* getComponentName() const override { return "MessagingComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // A delivered message is decoded and handed to the handler for the call; any other
    // notification is dropped unread.
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

    void setNotificationHandler(const Messaging::MessageHandler& handler) { m_handler = handler; }
    const Messaging::MessageHandler& getNotificationHandler() const { return m_handler; }

    // The requests: each is written out during the call and its callback hears (response, error,
    // job id) once. Each returns jobIdOut, which holds the job id, 0 when the job could not be made
    // (then nothing was sent).
    uint32_t* sendMessage(uint32_t* jobIdOut, Messaging::ClientMessage* request,
                          const Messaging::SendMessageJob::Callback& callback, uint32_t requestedJobId,
                          uint32_t timeoutMs);
    uint32_t* fetchMessages(uint32_t* jobIdOut, Messaging::FetchMessageRequest* request,
                            const Messaging::FetchMessagesJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs);
    uint32_t* purgeMessages(uint32_t* jobIdOut, Messaging::PurgeMessageRequest* request,
                            const Messaging::PurgeMessagesJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs);
    uint32_t* touchMessages(uint32_t* jobIdOut, Messaging::TouchMessageRequest* request,
                            const Messaging::TouchMessagesJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs);

private:
    Messaging::MessageHandler m_handler;
};
} // namespace Fenra
