/*
 * Connects the game manager's messages to the generic component machinery. Two macro lists drive
 * it: one expands into the cases of onNotification, the other into the request methods. An
 * incoming payload goes through deliver, which decodes it, traces it and hands it to the handler
 * in its slot. An outgoing request goes through sendComponentRequest, whose result is returned to
 * the caller. The functions at the end register the factory that creates the component.
 */
#include "online/gamemanager/component/gamemanager_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"
#include "online/gamemanager/messages/gamemanager_names.h"

namespace Fenra
{
GameManagerComponent::GameManagerComponent(ComponentManager* manager)
    : Component(manager, GameManager::kGameManagerComponentId)
{
}

const char* GameManagerComponent::getComponentName() const
{
    return GameManager::kGameManagerComponentName;
}

const char* GameManagerComponent::getCommandName(uint16_t commandId) const
{
    return GameManager::getCommandName(commandId);
}

const char* GameManagerComponent::getNotificationName(uint16_t notificationId) const
{
    return GameManager::getNotificationName(notificationId);
}

const char* GameManagerComponent::getErrorName(int32_t error) const
{
    // The cast keeps the bits, so a negative code such as -1 is looked up as 0xFFFFFFFF.
    return GameManager::getErrorName(uint32_t(error));
}

// Decodes one payload into a temporary message and passes it to the handler. The message is
// deleted on return, so a handler must take what it needs during the call and not keep the
// pointer.
template <class Message>
void GameManagerComponent::deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length,
                                   const FunctorBase& handler)
{
    Message* message = new (kTemporaryMemoryGroup) Message(kTemporaryMemoryGroup);
    // Without memory for the message, the notification is dropped with neither trace nor handler
    // call.
    if (message == nullptr)
        return;
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    // The bytes are already in place; put marks them as filled so that the decoder has something
    // to read.
    buffer.put(length);
    Heat2Decoder decoder;
    const bool decoded = decoder.decode(buffer, *message) == 0;
    // Traced before the result is checked, so a payload that fails to decode still appears, with
    // whatever fields were read.
    logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", message, 0, getComponentId(),
                  notificationId, 0);
    // Half a game record would build games and players of its own: nobody hears a partial one.
    if (decoded)
        Functor<Message*>::from(handler)(message);
    delete message;
}

void GameManagerComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // The low 16 bits name the notification; the trace gets the id as it came.
    switch (uint16_t(notificationId))
    {
// Makes one case per list entry: id is the label, Class the message type to decode and slot the
// index into m_handlers. Two entries with the same id would not compile, as case labels must be
// unique.
#define FENRA_GAMEMANAGER_DISPATCH(slot, id, Name, Class)                                                    \
    case id:                                                                                                 \
        deliver<GameManager::Class>(notificationId, payload, length, m_handlers[slot]);                      \
        break;
        FENRA_GAMEMANAGER_NOTIFICATIONS(FENRA_GAMEMANAGER_DISPATCH)
#undef FENRA_GAMEMANAGER_DISPATCH
    default:
        // An id outside the list is ignored, without decoding or trace.
        break;
    }
}

// Defines one request method per list entry. The bound parameters stand directly before
// requestedJobId and the bound names directly after response, with no comma written here. Their
// expansions must therefore bring their own: trailing for the parameters, leading for the names,
// and none when empty.
#define FENRA_GAMEMANAGER_DEFINE_REQUEST(name, command, Request, Job, parameters, names)                     \
    uint32_t GameManagerComponent::name(uint32_t* jobIdOut, GameManager::Request* request,                   \
                                        const GameManager::Job::Callback& callback,                          \
                                        FENRA_GAMEMANAGER_BOUND_PARAMETERS parameters uint32_t requestedJobId,  \
                                        uint32_t timeoutMs, GameManager::Job::ResponseType* response)        \
    {                                                                                                        \
        return sendComponentRequest<GameManager::Job>(*this, jobIdOut, command, request, callback, requestedJobId, \
                                                      timeoutMs, response FENRA_GAMEMANAGER_BOUND_NAMES names); \
    }
FENRA_GAMEMANAGER_REQUESTS(FENRA_GAMEMANAGER_DEFINE_REQUEST)
#undef FENRA_GAMEMANAGER_DEFINE_REQUEST

uint32_t GameManagerComponent::getMatchmakingConfig(uint32_t* jobIdOut,
                                                    const GameManager::MatchmakingConfigJob::Callback& callback,
                                                    const FunctorBase& then, uint32_t requestedJobId,
                                                    uint32_t timeoutMs,
                                                    GameManager::GetMatchmakingConfigResponse* response)
{
    // Written out by hand because this command takes no request message: null goes in its place,
    // where the macro always expects a request type.
    return sendComponentRequest<GameManager::MatchmakingConfigJob>(*this, jobIdOut, 104, nullptr, callback,
                                                                   requestedJobId, timeoutMs, response, then);
}

Component* createGameManagerComponent(ComponentManager& manager)
{
    return newInDefaultGroup<GameManagerComponent>(&manager);
}

void addGameManagerComponent(ComponentManager& manager)
{
    // The id given here must be the one the component's constructor passes to its base. This call
    // covers one manager, while the function below covers the users of a hub.
    manager.addComponent(GameManager::kGameManagerComponentId, &createGameManagerComponent);
}

void addGameManagerComponents(FenraHub* hub)
{
    addComponentToEveryUser(hub, GameManager::kGameManagerComponentId, &createGameManagerComponent);
}
} // namespace Fenra
