/*
 * Pushed messages come in through the handler installed on the component proxy and go out to the
 * listeners; requests go the other way, through that same proxy. A send whose flags ask for
 * filtering takes a longer path: it is copied into a heap object, put on the pending list, given
 * to the profanity filter and sent once the answer arrives. That object takes itself off the list
 * and frees itself in its answer handler, so a pointer to it is good only while the list still
 * holds it. The destructor ends whatever is still on the list.
 */
#include "online/components/messaging/messaging_api.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/association/association_list_api.h"
#include "online/components/profanity/profanity_filter_api.h"

#include <algorithm>
#include <new>

namespace Fenra
{
// The message lives in group 8 like the object itself, and the callback is held by value, so
// neither depends on what the caller keeps alive.
MessagingPendingSend::MessagingPendingSend(MessagingAPI& api, const Messaging::SendMessageJob::Callback& callback)
    : m_api(api), m_message(MessagingAPI::kMemoryGroup), m_callback(callback)
{
}

// Ends the life of this object on every path. The job id parameter is unused, and an answer that
// is null without an error leaves the texts as they were copied.
void MessagingPendingSend::onFiltered(uint32_t error, uint32_t, const Util::FilterUserTextResponse* answer)
{
    // Both are taken out of the object first because they are still needed after destroy(this),
    // when the members no longer exist.
    MessagingAPI& api = m_api;
    const Messaging::SendMessageJob::Callback callback = m_callback;
    if (error == 0)
    {
        if (answer != nullptr)
            applyFilteredTexts(*answer);
        // This second id stays here: the caller was already given the filter's job id when the
        // send was accepted.
        uint32_t jobId = 0;
        if (api.m_component != nullptr)
            api.m_component->sendMessage(&jobId, &m_message, callback, 0, MessagingAPI::kRequestTimeoutMs);
    }
    // Off the list before the memory goes, so the list holds no freed pointer. The destructor's
    // loop also relies on this removal to come to an end.
    api.forget(this);
    destroy(this);
    // Last of all, so a callback that calls back into the API finds this send already gone.
    if (error != 0)
        callback(nullptr, error, 0);
}

// Must skip the same keys in the same order as applyFilteredTexts, which pairs answers with
// attributes by position alone. Keys 1, 2 and 0x10000 give two texts, for 1 and 2.
void MessagingPendingSend::fillTexts(Util::UserStringList& texts) const
{
    const Messaging::AttributeMap& attributes = m_message.getAttributes();
    for (uint32_t i = 0; i < attributes.mapSize(); ++i)
    {
        const auto* entry = attributes.entryAt(i);
        if (entry->key > MessagingAPI::kLargestFilteredKey)
            continue;
        if (Util::UserText* text = texts.getTextList().pullBack(); text != nullptr)
            text->setText(entry->value.c_str());
    }
}

// Returns null when group 8 has no memory. What it returns must end in destroy, since the object
// is built in raw group memory and plain delete does not fit it.
MessagingPendingSend* MessagingPendingSend::make(MessagingAPI& api, const Messaging::SendMessageJob::Callback& callback)
{
    void* memory = allocateInMemoryGroup(MessagingAPI::kMemoryGroup, uint32_t(sizeof(MessagingPendingSend)));
    return memory != nullptr ? new (memory) MessagingPendingSend(api, callback) : nullptr;
}

void MessagingPendingSend::destroy(MessagingPendingSend* send)
{
    send->~MessagingPendingSend();
    freeInMemoryGroup(MessagingAPI::kMemoryGroup, send);
}

// The answer's index moves on only for keys the filter was asked about. With keys 5, 0x10000 and
// 0x20000 and two entries, entry 0 goes to key 5 and entry 1 is left unused.
void MessagingPendingSend::applyFilteredTexts(const Util::FilterUserTextResponse& answer)
{
    Messaging::AttributeMap& attributes = m_message.getAttributes();
    const auto& entries = answer.getFilteredTextList();
    // Side by side, as far as the shorter of the two goes.
    uint32_t at = 0;
    for (uint32_t i = 0; i < attributes.mapSize() && at < entries.vectorSize(); ++i)
    {
        auto* entry = attributes.entryAt(i);
        if (entry->key > MessagingAPI::kLargestFilteredKey)
            continue;
        const Util::FilteredUserText* filtered = entries.at(at++);
        // For a passed entry the attribute keeps its own text, whatever text the entry carries.
        if (filtered->getResult() != Util::FILTER_RESULT_PASSED)
            entry->value.set(filtered->getFilteredText().c_str());
    }
}

// The order matters: the constructor looks the component up, so that is created first, and group 8
// needs its allocator before the API is allocated from it. A second call for the same hub returns
// before touching any of this.
void MessagingAPI::createAPI(FenraHub* hub, IAllocator* allocator)
{
    if (hub == nullptr || hub->getApi(kApiId) != nullptr)
        return;
    MessagingComponent::createComponent(hub);
    FenraHub::setAllocator(kMemoryGroup, allocator != nullptr ? allocator : getMemoryGroupAllocator(0));
    ProfanityFilterAPI::createAPI(hub);
    void* memory = allocateInMemoryGroup(kMemoryGroup, uint32_t(sizeof(MessagingAPI)));
    if (memory == nullptr)
        return;
    hub->registerApi(kApiId, new (memory) MessagingAPI(hub));
}

MessagingAPI* MessagingAPI::getAPI(FenraHub* hub)
{
    return hub != nullptr ? static_cast<MessagingAPI*>(hub->getApi(kApiId)) : nullptr;
}

// Takes the proxy from component manager 0. When there is none, m_component stays null and
// requests report job id 0.
MessagingAPI::MessagingAPI(FenraHub* hub) : FenraApiBase(hub), m_hub(hub)
{
    if (ComponentManager* components = hub->getComponentManager(0); components != nullptr)
        setComponent(static_cast<MessagingComponent*>(components->getComponent(Messaging::kComponentId)));
}

// The handler is taken off the proxy before the pending callbacks run, and the loop goes on until
// onFiltered has removed the last send.
MessagingAPI::~MessagingAPI()
{
    m_hub->getScheduler().removeJobsForProvider(this);
    releaseComponent();
    // The sends still waiting for the filter end as disconnected: their filter jobs when these
    // are still there, else here.
    while (!m_pendingSends.empty())
    {
        MessagingPendingSend* send = m_pendingSends.back();
        // A successful cancel may already have run onFiltered and freed the send, so after it only
        // the pointer's value is compared. If the send is still last in the list, it is ended
        // directly.
        if (!m_hub->getScheduler().cancelJob(send->filterJob, ProfanityFilterAPI::kCancelled) ||
            (!m_pendingSends.empty() && m_pendingSends.back() == send))
            send->onFiltered(ProfanityFilterAPI::kCancelled, 0, nullptr);
    }
}

// A send that was never listed is accepted and changes nothing.
void MessagingAPI::forget(MessagingPendingSend* send)
{
    auto held = std::find(m_pendingSends.begin(), m_pendingSends.end(), send);
    if (held != m_pendingSends.end())
        m_pendingSends.erase(held);
}

// Clears the handler only when it is this API's own; one that somebody else has installed since
// stays in place.
void MessagingAPI::releaseComponent()
{
    // A proxy that outlives the API must not call into it.
    if (m_component != nullptr && m_component->getNotificationHandler().isSameCall(
                                      Messaging::MessageHandler::bind<&MessagingAPI::onNotifyMessage>(this)))
        m_component->setNotificationHandler({});
    m_component = nullptr;
}

// Null is allowed and leaves the API without a proxy. Setting the current proxy again just removes
// and reinstalls the handler.
void MessagingAPI::setComponent(MessagingComponent* component)
{
    releaseComponent();
    m_component = component;
    if (m_component != nullptr)
        m_component->setNotificationHandler(Messaging::MessageHandler::bind<&MessagingAPI::onNotifyMessage>(this));
}

// New listeners go to the end, so they are called in the order they were added.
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
    // The index operator makes the list on the first add, under the key 0x78020001 (0x7802 in the
    // upper half, 1 in the lower).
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

// The list is looked up for each message, so changes to it count at once. Without the
// association-list API or a block list, nobody is blocked.
bool MessagingAPI::isFromBlockedSender(const Messaging::ServerMessage& message) const
{
    const auto* lists = static_cast<const AssociationListAPI*>(m_hub->getApi(AssociationListAPI::kApiId));
    const AssociationList* blocked =
        lists != nullptr ? lists->getListByType(uint32_t(Association::LIST_TYPE_BLOCK)) : nullptr;
    return blocked != nullptr && blocked->getMemberByUserId(message.getSource().id) != nullptr;
}

void MessagingAPI::onNotifyMessage(Messaging::ServerMessage* message)
{
    // A player the local user blocked is heard by no one live. A message answering a fetch still
    // goes on: the fetch counts the messages of its page.
    if ((message->getFlags().getBits() & Messaging::kServerFlagFetched) == 0 && isFromBlockedSender(*message))
        return;
    const FenraObjectId& target = message->getPayload().getTarget();
    // Only user listeners are ever put into this map, which is what makes the conversion back to
    // UserMessageListener below valid.
    if (auto found = m_typeListeners.find(keyOf(target.type)); found != m_typeListeners.end())
    {
        UserManager* users = m_hub->getUserManager();
        User* user = users != nullptr ? users->lookupUserById(uint64_t(target.id)) : nullptr;
        // A copy: a listener may add or remove listeners while it is called.
        const ListenerList listeners = found->second;
        for (const FunctorBase& listener : listeners)
            UserMessageListener::from(listener)(message, user);
    }
    // Copied after the type listeners ran: a global listener added by one of them still hears this
    // message, one added by a global listener waits for the next.
    const ListenerList globals = m_globalListeners;
    for (const FunctorBase& listener : globals)
        GlobalListener::from(listener)(message);
}

// Hands the pointer back as the component's calls do, and accepts null.
uint32_t* MessagingAPI::noComponent(uint32_t* jobIdOut)
{
    if (jobIdOut != nullptr)
        *jobIdOut = 0;
    return jobIdOut;
}

uint32_t* MessagingAPI::sendMessage(uint32_t* jobIdOut, Messaging::ClientMessage* message,
                                    const Messaging::SendMessageJob::Callback& callback)
{
    if (message != nullptr && (message->getFlags().getBits() & Messaging::kMessageFlagFilterText) != 0)
        return sendFiltered(jobIdOut, message, callback);
    return m_component != nullptr
               ? m_component->sendMessage(jobIdOut, message, callback, 0, kRequestTimeoutMs)
               : noComponent(jobIdOut);
}

// Without a filter API, memory or a complete copy the message is not sent unfiltered: the id is 0
// and the callback is not called.
uint32_t* MessagingAPI::sendFiltered(uint32_t* jobIdOut, Messaging::ClientMessage* message,
                                     const Messaging::SendMessageJob::Callback& callback)
{
    auto* filter = static_cast<ProfanityFilterAPI*>(m_hub->getApi(ProfanityFilterAPI::kApiId));
    MessagingPendingSend* send = filter != nullptr ? MessagingPendingSend::make(*this, callback) : nullptr;
    if (send == nullptr)
        return noComponent(jobIdOut);
    if (!Tdf::copyInto(send->message(), *message))
    {
        // Not on the pending list yet, so destroying it is enough.
        MessagingPendingSend::destroy(send);
        return noComponent(jobIdOut);
    }
    // Listed before the filter is called, because the answer may arrive inside that call and
    // onFiltered looks for the send here.
    m_pendingSends.push_back(send);
    Util::UserStringList texts(kTemporaryMemoryGroup);
    send->fillTexts(texts);
    // The answer may come inside the call (no job could be made); the send is then gone.
    const uint32_t jobId = filter->filterUserText(
        nullptr, texts, ProfanityFilterAPI::Callback::bind<&MessagingPendingSend::onFiltered>(send),
        ProfanityFilterAPI::kLocalPass);
    if (std::find(m_pendingSends.begin(), m_pendingSends.end(), send) != m_pendingSends.end())
        send->filterJob = jobId;
    // Written after the filter call, so a callback that runs inside the call does not see the id
    // yet.
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobIdOut;
}

// With no proxy the callback is dropped uncalled, and the zero id is the only sign; purge and
// touch behave alike.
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
