/*
 * Carries calls for association lists out as RPC jobs and brings membership updates back in to a
 * handler. The eight request methods are thin wrappers that choose a job type and a command id;
 * the template they share makes the job, hands it to the component manager and reports the job id.
 * Incoming traffic takes the opposite path: raw bytes are decoded into a temporary message,
 * traced, passed to the handler and freed. The three code tables serve only the name lookups, so
 * they do not affect what is sent.
 */
#include "online/components/association/association_lists_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/memory_groups.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

namespace Fenra
{
namespace
{
// The ids repeat the values of the Command enum in the header. The enum decides what is sent and
// this table what it is called, so a new command needs an entry in both.
const CodeName kAssociationCommands[] = {
    {1, "addUsersToList"}, {2, "removeUsersFromList"}, {3, "clearLists"},       {4, "setUsersToList"},
    {5, "getListForUser"}, {6, "getLists"},            {7, "subscribeToLists"}, {8, "unsubscribeFromLists"},
};

const CodeName kAssociationNotifications[] = {
    {1, "NotifyUpdateListMembership"},
};

// Each code is (n << 16) | 25.
const CodeName kAssociationErrors[] = {
    {0x00010019u, "ASSOCIATIONLIST_ERR_USER_NOT_FOUND"},
    {0x00020019u, "ASSOCIATIONLIST_ERR_DUPLICATE_USER_FOUND"},
    {0x00030019u, "ASSOCIATIONLIST_ERR_CANNOT_INCLUDE_SELF"},
    {0x00040019u, "ASSOCIATIONLIST_ERR_INVALID_USER"},
    {0x00050019u, "ASSOCIATIONLIST_ERR_MEMBER_ALREADY_IN_THE_LIST"},
    {0x00060019u, "ASSOCIATIONLIST_ERR_MEMBER_NOT_FOUND_IN_THE_LIST"},
    {0x00070019u, "ASSOCIATIONLIST_ERR_LIST_ALREADY_SUBSCRIBED"},
    {0x00080019u, "ASSOCIATIONLIST_ERR_LIST_NOT_SUBSCRIBED"},
    {0x00090019u, "ASSOCIATIONLIST_ERR_INVALID_LIST_NAME"},
    {0x000A0019u, "ASSOCIATIONLIST_ERR_LIST_NOT_FOUND"},
    {0x000B0019u, "ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS"},
    {0x000C0019u, "ASSOCIATIONLIST_ERR_LIST_IS_EMPTY"},
    {0x000D0019u, "ASSOCIATIONLIST_ERR_LIST_DB_ERROR"},
    {0x000E0019u, "ASSOCIATIONLIST_ERR_MUTUAL_ACTION_NOT_SUPPORTED"},
    {0x000F0019u, "ASSOCIATIONLIST_ERR_NON_MUTUAL_ACTION_NOT_SUPPORTED"},
};
} // namespace

// Matches the factory shape that a manager expects, which is why it takes a reference and returns
// the base type. It only allocates and constructs; whoever calls it owns the result.
Component* AssociationListsComponent::create(ComponentManager& manager)
{
    // The block comes from the default group, so it has to be released with deleteInDefaultGroup
    // and not with a plain delete.
    return newInDefaultGroup<AssociationListsComponent>(&manager);
}

void AssociationListsComponent::createComponent(FenraHub* hub)
{
    // Passes the factory and not an object, because the users need separate proxies, each built on
    // its own manager.
    addComponentToEveryUser(hub, Association::kComponentId, &create);
}

const char* AssociationListsComponent::getCommandName(uint16_t commandId) const
{
    // An id outside the table gives an empty string, not null: 0 and 9 both yield "".
    return findCodeName(kAssociationCommands, commandId);
}

const char* AssociationListsComponent::getNotificationName(uint16_t notificationId) const
{
    return findCodeName(kAssociationNotifications, notificationId);
}

const char* AssociationListsComponent::getErrorName(int32_t error) const
{
    // The interface passes errors as signed while the table holds unsigned codes, hence the cast.
    // The whole 32-bit value is compared: 0x000A0019 is (10 << 16) | 25 and is found, but the same
    // 10 combined with another component's number is not.
    return findCodeName(kAssociationErrors, uint32_t(error));
}

void AssociationListsComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // Only the low half is compared, so 0x10001 counts as 1 and goes on, while 0x10002 counts as 2
    // and stops here before anything is allocated.
    if (uint16_t(notificationId) != Association::kNotifyUpdateListMembership)
        return;
    // The group is given twice: once for the block of the message itself and once for what the
    // message allocates while it is being decoded.
    auto* message =
        new (kTemporaryMemoryGroup) Association::UpdateListWithMembersRequest(kTemporaryMemoryGroup);
    // Without memory for the message the notification is lost; nothing is traced and the handler
    // is not called.
    if (message == nullptr)
        return;
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    // The bytes are already in place, so this only marks length of them as filled for the decoder
    // to read.
    buffer.put(length);
    Heat2Decoder decoder;
    // A payload that does not decode is dropped: half a change would add or keep a member the
    // service never named.
    if (decoder.decode(buffer, *message) == 0)
    {
        // Traced before the handler runs, so the log shows the message as it arrived even if the
        // handler alters it. The id is logged in full, not cut to 16 bits.
        logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", message, 0, getComponentId(),
                      notificationId, 0);
        // With no handler installed this call does nothing, so an early notification is traced and
        // then dropped.
        m_handler(message);
    }
    // Reached whether or not decoding worked. The handler must copy whatever it wants to keep,
    // since the message is gone once this returns.
    delete message;
}

// The common path of the eight requests. Job fixes the callback's signature and the type of the
// answer, and must fit commandId, because nothing here checks that the two belong together.
template <class Job>
uint32_t AssociationListsComponent::send(uint32_t* jobIdOut, uint16_t commandId, Tdf* request,
                                         const typename Job::Callback& callback, uint32_t extra,
                                         uint32_t requestedJobId, uint32_t timeoutMs, void* owner)
{
    ComponentManager* manager = getComponentManager();
    // Stays 0 unless sendRequest fills it in, which is how a failed makeJob shows up to the
    // caller.
    uint32_t jobId = 0;
    Job* job = makeJob<Job>(getComponentId(), commandId, callback, nullptr, manager, extra);
    if (job != nullptr)
    {
        // Done before sendRequest, because the job is handed over there and is not touched here
        // afterwards.
        if (owner != nullptr)
            job->setProvider(owner);
        manager->sendRequest(&jobId, getComponentId(), commandId, request, job, requestedJobId, timeoutMs);
    }
    // Written on failure as well, so an old id in the caller's variable is replaced by 0 and
    // cannot be mistaken for a live job.
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

// Shares its request and job types with removeUsersFromList and setUsersToList; the command id is
// all that tells the three apart.
uint32_t AssociationListsComponent::addUsersToList(uint32_t* jobIdOut, Association::UpdateListMembersRequest* request,
                                                   const Association::UpdateListMembersJob::Callback& callback,
                                                   uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                   void* owner)
{
    return send<Association::UpdateListMembersJob>(jobIdOut, Association::kAddUsersToList, request, callback, extra,
                                                   requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::removeUsersFromList(uint32_t* jobIdOut,
                                                        Association::UpdateListMembersRequest* request,
                                                        const Association::UpdateListMembersJob::Callback& callback,
                                                        uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                        void* owner)
{
    return send<Association::UpdateListMembersJob>(jobIdOut, Association::kRemoveUsersFromList, request, callback,
                                                   extra, requestedJobId, timeoutMs, owner);
}

// The answer to this command has no message, so the callback learns only the error, the job id and
// the extra word. The two subscription commands work the same way.
uint32_t AssociationListsComponent::clearLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                                               const Association::ListsUpdateJob::Callback& callback, uint32_t extra,
                                               uint32_t requestedJobId, uint32_t timeoutMs, void* owner)
{
    return send<Association::ListsUpdateJob>(jobIdOut, Association::kClearLists, request, callback, extra,
                                             requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::setUsersToList(uint32_t* jobIdOut, Association::UpdateListMembersRequest* request,
                                                   const Association::UpdateListMembersJob::Callback& callback,
                                                   uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                   void* owner)
{
    return send<Association::UpdateListMembersJob>(jobIdOut, Association::kSetUsersToList, request, callback, extra,
                                                   requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::getListForUser(uint32_t* jobIdOut, Association::GetListForUserRequest* request,
                                                   const Association::GetListForUserJob::Callback& callback,
                                                   uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                   void* owner)
{
    return send<Association::GetListForUserJob>(jobIdOut, Association::kGetListForUser, request, callback, extra,
                                                requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::getLists(uint32_t* jobIdOut, Association::GetListsRequest* request,
                                             const Association::GetListsJob::Callback& callback, uint32_t extra,
                                             uint32_t requestedJobId, uint32_t timeoutMs, void* owner)
{
    return send<Association::GetListsJob>(jobIdOut, Association::kGetLists, request, callback, extra,
                                          requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::subscribeToLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                                                     const Association::ListsUpdateJob::Callback& callback,
                                                     uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                     void* owner)
{
    return send<Association::ListsUpdateJob>(jobIdOut, Association::kSubscribeToLists, request, callback, extra,
                                             requestedJobId, timeoutMs, owner);
}

uint32_t AssociationListsComponent::unsubscribeFromLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                                                         const Association::ListsUpdateJob::Callback& callback,
                                                         uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs,
                                                         void* owner)
{
    return send<Association::ListsUpdateJob>(jobIdOut, Association::kUnsubscribeFromLists, request, callback, extra,
                                             requestedJobId, timeoutMs, owner);
}
} // namespace Fenra
