#include "online/components/messaging/messaging_api.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/usermanager/user_manager.h"

#include <algorithm>

namespace Fenra
{
void MessagingAPI::createAPI(FenraHub* hub, IAllocator* allocator)
{
    if (hub == nullptr || hub->getApi(kApiId) != nullptr)
        return;
    MessagingComponent::createComponent(hub);
    FenraHub::setAllocator(kMemoryGroup, allocator != nullptr ? allocator : getMemoryGroupAllocator(0));
    void* memory = allocateInMemoryGroup(kMemoryGroup, uint32_t(sizeof(MessagingAPI)));
    if (memory == nullptr)
        return;
    hub->registerApi(kApiId, new (memory) MessagingAPI(hub));
}

MessagingAPI* MessagingAPI::getAPI(FenraHub* hub)
{
    return hub != nullptr ? static_cast<MessagingAPI*>(hub->getApi(kApiId)) : nullptr;
}

MessagingAPI::MessagingAPI(FenraHub* hub) : FenraApiBase(hub), m_hub(hub)
{
    if (ComponentManager* components = hub->getComponentManager(0); components != nullptr)
        m_component = static_cast<MessagingComponent*>(components->getComponent(Messaging::kComponentId));
    if (m_component != nullptr)
        m_component->setNotificationHandler(
            Messaging::MessageHandler::bind<&MessagingAPI::onNotifyMessage>(this));
}

MessagingAPI::~MessagingAPI()
{
    m_hub->getScheduler().removeJobsForProvider(this);
    // A proxy that outlives the API must not call into it.
    if (m_component != nullptr && m_component->getNotificationHandler().isSameCall(
                                      Messaging::MessageHandler::bind<&MessagingAPI::onNotifyMessage>(this)))
        m_component->setNotificationHandler({});
}

bool MessagingAPI::addTo(ListenerList& list, const FunctorBase& listener)
{
    for (const FunctorBase& held : list)
        if (held.isSameCall(listener))
            return false;
    list.push_back(listener);
    return true;
}

bool MessagingAPI::addUserMessageListener(const UserMessageListener& listener)
{
    return addTo(m_typeListeners[keyOf(kUserObjectType)], listener);
}

bool MessagingAPI::removeUserMessageListener(const UserMessageListener& listener)
{
    auto found = m_typeListeners.find(keyOf(kUserObjectType));
    if (found == m_typeListeners.end())
        return false;
    ListenerList& list = found->second;
    auto held = std::find_if(list.begin(), list.end(),
                             [&](const FunctorBase& entry) { return entry.isSameCall(listener); });
    if (held == list.end())
        return false;
    list.erase(held);
    return true;
}

bool MessagingAPI::addGlobalListener(const GlobalListener& listener)
{
    return addTo(m_globalListeners, listener);
}

void MessagingAPI::onNotifyMessage(Messaging::ServerMessage* message)
{
    const FenraObjectId& target = message->getPayload().getTarget();
    if (auto found = m_typeListeners.find(keyOf(target.type)); found != m_typeListeners.end())
    {
        UserManager* users = m_hub->getUserManager();
        User* user = users != nullptr ? users->lookupUserById(uint64_t(target.id)) : nullptr;
        // A copy: a listener may add or remove listeners while it is called.
        const ListenerList listeners = found->second;
        for (const FunctorBase& listener : listeners)
            UserMessageListener::from(listener)(message, user);
    }
    const ListenerList globals = m_globalListeners;
    for (const FunctorBase& listener : globals)
        GlobalListener::from(listener)(message);
}

uint32_t* MessagingAPI::noComponent(uint32_t* jobIdOut)
{
    if (jobIdOut != nullptr)
        *jobIdOut = 0;
    return jobIdOut;
}

uint32_t* MessagingAPI::sendMessage(uint32_t* jobIdOut, Messaging::ClientMessage* message,
                                    const Messaging::SendMessageJob::Callback& callback)
{
    return m_component != nullptr
               ? m_component->sendMessage(jobIdOut, message, callback, 0, kRequestTimeoutMs)
               : noComponent(jobIdOut);
}

uint32_t* MessagingAPI::fetchMessages(uint32_t* jobIdOut, Messaging::FetchMessageRequest* request,
                                      const Messaging::FetchMessagesJob::Callback& callback)
{
    return m_component != nullptr
               ? m_component->fetchMessages(jobIdOut, request, callback, 0, kRequestTimeoutMs)
               : noComponent(jobIdOut);
}

uint32_t* MessagingAPI::purgeMessages(uint32_t* jobIdOut, Messaging::PurgeMessageRequest* request,
                                      const Messaging::PurgeMessagesJob::Callback& callback)
{
    return m_component != nullptr
               ? m_component->purgeMessages(jobIdOut, request, callback, 0, kRequestTimeoutMs)
               : noComponent(jobIdOut);
}

uint32_t* MessagingAPI::touchMessages(uint32_t* jobIdOut, Messaging::TouchMessageRequest* request,
                                      const Messaging::TouchMessagesJob::Callback& callback)
{
    return m_component != nullptr
               ? m_component->touchMessages(jobIdOut, request, callback, 0, kRequestTimeoutMs)
               : noComponent(jobIdOut);
}
} // namespace Fenra
