#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/rpc_job.h"
#include "online/components/association/association_list_messages.h"

// The proxy of the association list service for one local user: its name tables, the eight
// requests and the membership notification, handed to the one handler the list API installs.
namespace Fenra
{
class FenraHub;

namespace Association
{
constexpr uint16_t kComponentId = 25;

enum Command : uint16_t
{
    kAddUsersToList = 1,
    kRemoveUsersFromList = 2,
    kClearLists = 3,
    kSetUsersToList = 4,
    kGetListForUser = 5,
    kGetLists = 6,
    kSubscribeToLists = 7,
    kUnsubscribeFromLists = 8,
};

enum Notification : uint16_t
{
    kNotifyUpdateListMembership = 1,
};

// The callbacks hear (response, error, job id, extra word) or, for a command without an answer
// message, (error, job id, extra word).
using UpdateListMembersJob =
    TypedRpcJob<UpdateListMembersResponse, NoTdf, RpcResultKind::kResponse, uint32_t>;
using ListsUpdateJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, uint32_t>;
using GetListsJob = TypedRpcJob<Lists, NoTdf, RpcResultKind::kResponse, uint32_t>;
using GetListForUserJob = TypedRpcJob<ListMembers, NoTdf, RpcResultKind::kResponse, uint32_t>;
} // namespace Association

class AssociationListsComponent final : public Component
{
public:
    using NotificationHandler = Functor<Association::UpdateListWithMembersRequest*>;

    explicit AssociationListsComponent(ComponentManager* manager) : Component(manager, Association::kComponentId)
    {
    }

    // The proxy in the default group; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "AssociationListsComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // Id 1 (low 16 bits): decoded, traced and handed to the handler; a payload that does not
    // decode whole, and every other id, is dropped unheard.
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

    void setNotificationHandler(const NotificationHandler& handler) { m_handler = handler; }
    void clearNotificationHandler() { m_handler = {}; }

    // The requests. Each writes the job id into jobIdOut (when given) and returns it: 0 when the
    // job could not be made, and then nothing was sent. extra is handed back to the callback;
    // owner, when not null, is the object whose jobs this one goes with.
    uint32_t addUsersToList(uint32_t* jobIdOut, Association::UpdateListMembersRequest* request,
                            const Association::UpdateListMembersJob::Callback& callback, uint32_t extra,
                            uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t removeUsersFromList(uint32_t* jobIdOut, Association::UpdateListMembersRequest* request,
                                 const Association::UpdateListMembersJob::Callback& callback, uint32_t extra,
                                 uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t clearLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                        const Association::ListsUpdateJob::Callback& callback, uint32_t extra,
                        uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t setUsersToList(uint32_t* jobIdOut, Association::UpdateListMembersRequest* request,
                            const Association::UpdateListMembersJob::Callback& callback, uint32_t extra,
                            uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t getListForUser(uint32_t* jobIdOut, Association::GetListForUserRequest* request,
                            const Association::GetListForUserJob::Callback& callback, uint32_t extra,
                            uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t getLists(uint32_t* jobIdOut, Association::GetListsRequest* request,
                      const Association::GetListsJob::Callback& callback, uint32_t extra, uint32_t requestedJobId,
                      uint32_t timeoutMs, void* owner);
    uint32_t subscribeToLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                              const Association::ListsUpdateJob::Callback& callback, uint32_t extra,
                              uint32_t requestedJobId, uint32_t timeoutMs, void* owner);
    uint32_t unsubscribeFromLists(uint32_t* jobIdOut, Association::UpdateListsRequest* request,
                                  const Association::ListsUpdateJob::Callback& callback, uint32_t extra,
                                  uint32_t requestedJobId, uint32_t timeoutMs, void* owner);

private:
    template <class Job>
    uint32_t send(uint32_t* jobIdOut, uint16_t commandId, Tdf* request, const typename Job::Callback& callback,
                  uint32_t extra, uint32_t requestedJobId, uint32_t timeoutMs, void* owner);

    NotificationHandler m_handler;
};
} // namespace Fenra
