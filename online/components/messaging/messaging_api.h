#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "online/client/components/util_component.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/user_state.h"
#include "online/components/messaging/messaging_component.h"

// The messaging layer of the hub: it hears every message the server pushes to a local user and
// hands it to the listeners of the type of object the message is for (with the user record, for
// messages to users) and then to the global listeners; it sends messages and forwards the fetch,
// purge and touch requests. Everything runs on the thread of the hub's idle processing.
class IAllocator;

namespace Fenra
{
class FenraHub;
class MessagingPendingSend;
class User;

class MessagingAPI final : public FenraApiBase
{
public:
    static constexpr uint32_t kApiId = 6;
    static constexpr MemoryGroup kMemoryGroup = 8;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    // Messages to users.
    static constexpr FenraObjectType kUserObjectType{0x7802, 1};

    // (message, the hub's record of the target user, null when the hub does not know the user).
    using UserMessageListener = Functor<Messaging::ServerMessage*, User*>;
    using GlobalListener = Functor<Messaging::ServerMessage*>;

    // Once per hub: the component for every local user, group 8 on the allocator (group 0's when
    // null), then the API under its id. Nothing is registered when it cannot be allocated.
    static void createAPI(FenraHub* hub, IAllocator* allocator);
    static MessagingAPI* getAPI(FenraHub* hub);

    explicit MessagingAPI(FenraHub* hub);
    ~MessagingAPI() override;
    void onRegistered() override {}

    // False when an equal listener (same object, same call) is held already.
    bool addUserMessageListener(const UserMessageListener& listener);
    // False when no equal listener is held; the others keep their order.
    bool removeUserMessageListener(const UserMessageListener& listener);
    bool addGlobalListener(const GlobalListener& listener);

    // The requests go through the local user's component with a ten-second time-out; each returns
    // jobIdOut, which holds the job id (0: nothing was sent). A message with flag bit 2 first has
    // its attribute texts (keys up to 0xFFFF) passed through the profanity filter's local pass;
    // jobIdOut then holds the filter's job id, and a filter error reaches the callback.
    uint32_t* sendMessage(uint32_t* jobIdOut, Messaging::ClientMessage* message,
                          const Messaging::SendMessageJob::Callback& callback);
    uint32_t* fetchMessages(uint32_t* jobIdOut, Messaging::FetchMessageRequest* request,
                            const Messaging::FetchMessagesJob::Callback& callback);
    uint32_t* purgeMessages(uint32_t* jobIdOut, Messaging::PurgeMessageRequest* request,
                            const Messaging::PurgeMessagesJob::Callback& callback);
    uint32_t* touchMessages(uint32_t* jobIdOut, Messaging::TouchMessageRequest* request,
                            const Messaging::TouchMessagesJob::Callback& callback);

    // The component's handler: one pushed message to its listeners.
    void onNotifyMessage(Messaging::ServerMessage* message);

    MessagingComponent* getComponent() const { return m_component; }
    // The proxy the requests go through and whose pushed messages are heard (tests: one of a
    // scripted service); the previous one stops calling this API.
    void setComponent(MessagingComponent* component);

private:
    friend class MessagingPendingSend;
    using ListenerList = std::vector<FunctorBase, GroupAllocator<FunctorBase, kMemoryGroup>>;
    using TypeKey = uint32_t;
    using TypeListeners = std::map<TypeKey, ListenerList, std::less<TypeKey>,
                                   GroupAllocator<std::pair<const TypeKey, ListenerList>, kMemoryGroup>>;

    static TypeKey keyOf(FenraObjectType type) { return uint32_t(type.componentId) << 16 | type.typeId; }
    static bool addTo(ListenerList& list, const FunctorBase& listener);
    // Without the local user's proxy nothing is sent: the id is 0.
    static uint32_t* noComponent(uint32_t* jobIdOut);
    // The sender is on the block list the hub's association-list API holds.
    bool isFromBlockedSender(const Messaging::ServerMessage& message) const;
    void releaseComponent();

    // The highest attribute key that goes through the filter.
    static constexpr uint32_t kLargestFilteredKey = 0xFFFF;
    using PendingSends = std::vector<MessagingPendingSend*, GroupAllocator<MessagingPendingSend*, kMemoryGroup>>;
    uint32_t* sendFiltered(uint32_t* jobIdOut, Messaging::ClientMessage* message,
                           const Messaging::SendMessageJob::Callback& callback);
    void forget(MessagingPendingSend* send);

    FenraHub* m_hub;
    MessagingComponent* m_component = nullptr;
    // The sends waiting for the filter's answer.
    PendingSends m_pendingSends;
    ListenerList m_globalListeners;
    TypeListeners m_typeListeners;
};
// A message held while the filter looks at its texts: the API's copy of it (group 8) and the
// caller's callback.
class MessagingPendingSend
{
public:
    static MessagingPendingSend* make(MessagingAPI& api, const Messaging::SendMessageJob::Callback& callback);
    static void destroy(MessagingPendingSend* send);

    Messaging::ClientMessage& message() { return m_message; }
    // The texts the filter is asked about: the attributes of keys up to 0xFFFF, in key order.
    void fillTexts(Util::UserStringList& texts) const;
    // The filter's answer: where an entry reports a result other than passed, its text replaces
    // the attribute's, then the message goes; after an error the caller hears it. Either way
    // this send is destroyed.
    void onFiltered(uint32_t error, uint32_t jobId, const Util::FilterUserTextResponse* answer);

    uint32_t filterJob = 0;

private:
    MessagingPendingSend(MessagingAPI& api, const Messaging::SendMessageJob::Callback& callback);
    ~MessagingPendingSend() = default;
    void applyFilteredTexts(const Util::FilterUserTextResponse& answer);

    MessagingAPI& m_api;
    Messaging::ClientMessage m_message;
    Messaging::SendMessageJob::Callback m_callback;
};
} // namespace Fenra
