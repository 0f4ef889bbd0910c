/*
 * Sends the playgroup requests of one local user and turns incoming notification bytes into typed
 * messages for registered handlers. An outgoing call names a command id and a job type, and
 * sendComponentRequest ties the request to the callback and kept values that its answer will need.
 * An incoming notification goes through onNotification, which picks the payload class and handler
 * slot by id, and then through deliver, which decodes, logs and calls. Handlers must be set before
 * a notification arrives, since none is stored for later. The name tables only translate numbers
 * into text.
 */
#include "online/components/playgroups/playgroups_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

namespace Fenra
{
namespace
{
// These ids are repeated as literals in the request methods below and in
// FENRA_PLAYGROUPS_REQUESTS, so a changed id has to be changed in each place.
const CodeName kPlaygroupsCommands[] = {
    {1, "createPlaygroup"},
    {2, "destroyPlaygroup"},
    {3, "joinPlaygroup"},
    {4, "leavePlaygroup"},
    {5, "setPlaygroupAttributes"},
    {6, "setMemberAttributes"},
    {7, "kickPlaygroupMember"},
    {8, "setPlaygroupJoinControls"},
    {9, "finalizePlaygroupCreation"},
    {10, "lookupPlaygroupInfo"},
    // Named, though the client never sends it.
    {11, "resetPlaygroupSession"},
};

// Keeps only the id and the name of a row: N(5, 75, NotifyMemberAttributesSet, ...) becomes {75,
// "NotifyMemberAttributesSet"}. The dispatch switch expands the same list, so names and cases
// cannot drift apart.
#define FENRA_PLAYGROUPS_NOTIFICATION_NAME(slot, id, Name, Class) {id, #Name},
const CodeName kPlaygroupsNotifications[] = {FENRA_PLAYGROUPS_NOTIFICATIONS(FENRA_PLAYGROUPS_NOTIFICATION_NAME)};
#undef FENRA_PLAYGROUPS_NOTIFICATION_NAME

// Each code is (n << 16) | 6.
const CodeName kPlaygroupsErrors[] = {
    {0x00010006u, "PLAYGROUPS_ERR_NOT_IN_GROUP"},
    {0x00020006u, "PLAYGROUPS_ERR_NOT_AUTHORIZED"},
    {0x00030006u, "PLAYGROUPS_ERR_GROUP_FULL"},
    {0x00040006u, "PLAYGROUPS_ERR_INVALID_ENTITY"},
    {0x00050006u, "PLAYGROUPS_ERR_GROUP_NOT_FOUND"},
    {0x00060006u, "PLAYGROUPS_ERR_GROUP_CLOSED"},
    {0x00070006u, "PLAYGROUPS_ERR_USER_NOT_IN_ANY_GROUP"},
    {0x00080006u, "PLAYGROUPS_ERR_GROUP_ALREADY_EXISTS"},
};
} // namespace

// Returns the base type because both createComponent overloads pass this function on as the
// factory.
Component* PlaygroupsComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<PlaygroupsComponent>(&manager);
}

void PlaygroupsComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, Playgroups::kComponentId, &create);
}

void PlaygroupsComponent::createComponent(ComponentManager& manager)
{
    manager.addComponent(Playgroups::kComponentId, &create);
}

const char* PlaygroupsComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kPlaygroupsCommands, commandId);
}

const char* PlaygroupsComponent::getNotificationName(uint16_t notificationId) const
{
    return findCodeName(kPlaygroupsNotifications, notificationId);
}

const char* PlaygroupsComponent::getErrorName(int32_t error) const
{
    // The table holds unsigned codes, so the signed error is converted first. For n = 3 the code
    // is 0x00030006, which arrives as 196614 and gives PLAYGROUPS_ERR_GROUP_FULL.
    return findCodeName(kPlaygroupsErrors, uint32_t(error));
}

// The handler is stored without its argument type, and Message restores it. This holds because the
// setter and the dispatch case of a slot come from the same table row, so both use the same class.
template <class Message>
void PlaygroupsComponent::deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length,
                                  const FunctorBase& handler)
{
    Message* message = new (kTemporaryMemoryGroup) Message(kTemporaryMemoryGroup);
    // Without a message there is nothing to decode into, so the notification is dropped before it
    // is logged.
    if (message == nullptr)
        return;
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    buffer.put(length);
    Heat2Decoder decoder;
    const bool decoded = decoder.decode(buffer, *message) == 0;
    // Logged before the result of decoding is looked at, so a notification that failed to decode
    // still shows up in the traffic log.
    logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", message, 0, getComponentId(),
                  notificationId, 0);
    // Half a group record would make groups and members of its own: nobody hears a partial one.
    if (decoded)
        Functor<Message*>::from(handler)(message);
    // The message lives only for the handler's call: a handler that needs the data later must copy
    // it, and must not delete the message itself.
    delete message;
}

void PlaygroupsComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // Only the low 16 bits select the case, so 0x00010032 is handled as 50, while deliver logs the
    // full value.
    switch (uint16_t(notificationId))
    {
// The slot indexes m_handlers and is separate from the id: id 75 uses slot 5. Ids 86 and 87 share
// a payload class but keep their own handlers in slots 9 and 10. A new row needs the next free
// slot and a larger kNotificationHandlerCount, which is not derived from the list.
#define FENRA_PLAYGROUPS_DISPATCH(slot, id, Name, Class)                                                         \
    case id:                                                                                                     \
        deliver<Playgroups::Class>(notificationId, payload, length, m_handlers[slot]);                           \
        break;
        FENRA_PLAYGROUPS_NOTIFICATIONS(FENRA_PLAYGROUPS_DISPATCH)
#undef FENRA_PLAYGROUPS_DISPATCH
    default:
        break;
    }
}

// Uses the same job type as joinPlaygroup, so one callback signature serves both answers. The kept
// value is a bare word: if it is an object's address, the job does not keep that object alive
// until the callback runs.
uint32_t PlaygroupsComponent::createPlaygroup(Playgroups::CreatePlaygroupRequest& request,
                                              const Playgroups::JoinJob::Callback& callback,
                                              Playgroups::KeptValue value, uint32_t timeoutMs)
{
    return sendComponentRequest<Playgroups::JoinJob>(*this, nullptr, 1, &request, callback, 0, timeoutMs, nullptr,
                                                     value);
}

uint32_t PlaygroupsComponent::joinPlaygroup(Playgroups::JoinPlaygroupRequest& request,
                                            const Playgroups::JoinJob::Callback& callback, Playgroups::KeptValue value,
                                            uint32_t timeoutMs)
{
    return sendComponentRequest<Playgroups::JoinJob>(*this, nullptr, 3, &request, callback, 0, timeoutMs, nullptr,
                                                     value);
}

// These five requests differ only in command id and request class. Their answers carry no payload,
// so the two kept values are how the callback learns what the request was about; their order here
// must match the order the callback expects. The default timeout stands in the header's
// declaration, so a new request needs a row there as well.
#define FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(name, command, Request)                                        \
    uint32_t PlaygroupsComponent::name(Playgroups::Request& request, const Playgroups::TwoValueJob::Callback& callback, \
                                       Playgroups::KeptValue first, Playgroups::KeptValue second, uint32_t timeoutMs) \
    {                                                                                                            \
        return sendComponentRequest<Playgroups::TwoValueJob>(*this, nullptr, command, &request, callback, 0,     \
                                                             timeoutMs, nullptr, first, second);                 \
    }
FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(destroyPlaygroup, 2, DestroyPlaygroupRequest)
FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(leavePlaygroup, 4, LeavePlaygroupRequest)
FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(setPlaygroupAttributes, 5, SetPlaygroupAttributesRequest)
FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(setMemberAttributes, 6, SetMemberAttributesRequest)
FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST(setPlaygroupJoinControls, 8, SetJoinControlsRequest)
#undef FENRA_PLAYGROUPS_DEFINE_TWO_VALUE_REQUEST

uint32_t PlaygroupsComponent::kickPlaygroupMember(Playgroups::KickPlaygroupMemberRequest& request,
                                                  const Playgroups::FourValueJob::Callback& callback,
                                                  Playgroups::KeptValue first, Playgroups::KeptValue second,
                                                  Playgroups::KeptValue third, Playgroups::KeptValue fourth,
                                                  uint32_t timeoutMs)
{
    // All four values have the same type, so the compiler will not notice two that are swapped.
    return sendComponentRequest<Playgroups::FourValueJob>(*this, nullptr, 7, &request, callback, 0, timeoutMs,
                                                          nullptr, first, second, third, fourth);
}

uint32_t PlaygroupsComponent::finalizePlaygroupCreation(Playgroups::UpdatePlaygroupSessionRequest& request,
                                                        uint32_t timeoutMs)
{
    // The empty callback means a failure or timeout is not reported to the caller; the returned
    // job id tells only whether a job was made.
    return sendComponentRequest<Playgroups::FinalizeJob>(*this, nullptr, 9, &request,
                                                         Playgroups::FinalizeJob::Callback(), 0, timeoutMs, nullptr);
}

uint32_t PlaygroupsComponent::lookupPlaygroupInfo(Playgroups::LookupPlaygroupInfoRequest& request,
                                                  const Playgroups::LookupJob::Callback& callback,
                                                  const FunctorBase& kept, uint32_t timeoutMs)
{
    // Kept as a FunctorBase, so its signature is not checked here. A functor of another type would
    // compile and then be called with the wrong arguments when the answer comes.
    return sendComponentRequest<Playgroups::LookupJob>(*this, nullptr, 10, &request, callback, 0, timeoutMs, nullptr,
                                                       kept);
}
} // namespace Fenra
