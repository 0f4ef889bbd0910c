#pragma once
#include <cstddef>
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/components/playgroups/playgroups_messages.h"

// The playgroups component of a local user: its name tables, the ten requests and the eleven
// notifications the service pushes to the groups' layer.
namespace Fenra
{
class FenraHub;

namespace Playgroups
{
constexpr uint16_t kComponentId = 6;
// Every request of the groups' layer waits this long for its answer.
constexpr uint32_t kRequestTimeoutMs = 10000;

// Each value a job keeps is one word: a callback-registry id, a user id or an object's address.
using KeptValue = uintptr_t;
// create and join: the answer and one kept value.
using JoinJob = TypedRpcJob<JoinPlaygroupResponse, NoTdf, RpcResultKind::kResponse, KeptValue>;
// destroy, leave, the two attribute sets and join controls: two kept values.
using TwoValueJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, KeptValue, KeptValue>;
// kick: four kept values.
using FourValueJob = TypedRpcJob<NoTdf, NoTdf, RpcResultKind::kErrorOnly, KeptValue, KeptValue, KeptValue, KeptValue>;
// finalize: nobody waits for its outcome.
using FinalizeJob = RpcCallbackJob;
// lookup: the answer and the caller's own callback, which the job's callback invokes.
using LookupJob = TypedRpcJob<LookupPlaygroupInfoList, NoTdf, RpcResultKind::kResponse, FunctorBase>;

// The notifications: handler slot, notification id, name and payload class.
#define FENRA_PLAYGROUPS_NOTIFICATIONS(N)                                                                        \
    N(0, 50, NotifyDestroyPlaygroup, NotifyDestroyPlaygroup)                                                     \
    N(1, 51, NotifyJoinPlaygroup, NotifyJoinPlaygroup)                                                           \
    N(2, 52, NotifyMemberJoinedPlaygroup, NotifyMemberJoinedPlaygroup)                                           \
    N(3, 53, NotifyMemberRemovedFromPlaygroup, NotifyMemberRemoveFromPlaygroup)                                  \
    N(4, 54, NotifyPlaygroupAttributesSet, NotifyPlaygroupAttributesSet)                                         \
    N(5, 75, NotifyMemberAttributesSet, NotifyMemberAttributesSet)                                               \
    N(6, 79, NotifyLeaderChange, NotifyLeaderChange)                                                             \
    N(7, 80, NotifyMemberPermissionsChange, NotifyMemberPermissionsChange)                                       \
    N(8, 85, NotifyJoinControlsChange, NotifyJoinControlsChange)                                                 \
    N(9, 86, NotifyXboxSessionInfo, NotifyXboxSessionInfo)                                                       \
    N(10, 87, NotifyXboxSessionChange, NotifyXboxSessionInfo)
constexpr size_t kNotificationHandlerCount = 11;

// The requests: operation, command id, request class and job.
#define FENRA_PLAYGROUPS_REQUESTS(R)                                                                             \
    R(createPlaygroup, 1, CreatePlaygroupRequest, JoinJob)                                                       \
    R(destroyPlaygroup, 2, DestroyPlaygroupRequest, TwoValueJob)                                                 \
    R(joinPlaygroup, 3, JoinPlaygroupRequest, JoinJob)                                                           \
    R(leavePlaygroup, 4, LeavePlaygroupRequest, TwoValueJob)                                                     \
    R(setPlaygroupAttributes, 5, SetPlaygroupAttributesRequest, TwoValueJob)                                     \
    R(setMemberAttributes, 6, SetMemberAttributesRequest, TwoValueJob)                                           \
    R(kickPlaygroupMember, 7, KickPlaygroupMemberRequest, FourValueJob)                                          \
    R(setPlaygroupJoinControls, 8, SetJoinControlsRequest, TwoValueJob)                                          \
    R(finalizePlaygroupCreation, 9, UpdatePlaygroupSessionRequest, FinalizeJob)                                  \
    R(lookupPlaygroupInfo, 10, LookupPlaygroupInfoRequest, LookupJob)
} // namespace Playgroups

class PlaygroupsComponent final : public Component
{
public:
    explicit PlaygroupsComponent(ComponentManager* manager) : Component(manager, Playgroups::kComponentId) {}

    // The proxy in the default group; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager, or one; a manager that holds the component already keeps it.
    static void createComponent(FenraHub* hub);
    static void createComponent(ComponentManager& manager);

    const char* getComponentName() const override { return "PlaygroupsComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // Decodes a notification of the table, logs it and hands it to its handler; an id outside
    // the table is ignored.
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

    // One handler per notification: a second set replaces the first, clear leaves none.
#define FENRA_PLAYGROUPS_DECLARE_HANDLER(slot, id, Name, Class)                                                  \
    void set##Name##Handler(const Functor<Playgroups::Class*>& handler) { m_handlers[slot] = handler; }          \
    void clear##Name##Handler() { m_handlers[slot] = FunctorBase(); }
    FENRA_PLAYGROUPS_NOTIFICATIONS(FENRA_PLAYGROUPS_DECLARE_HANDLER)
#undef FENRA_PLAYGROUPS_DECLARE_HANDLER

    // Each request's job keeps the callback and the given values; the request is only read
    // during the call. Returns the job's id, 0 when the job could not be made (then nothing was
    // sent: the answer would have nobody to go to).
    uint32_t createPlaygroup(Playgroups::CreatePlaygroupRequest& request,
                             const Playgroups::JoinJob::Callback& callback, Playgroups::KeptValue value,
                             uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);
    uint32_t joinPlaygroup(Playgroups::JoinPlaygroupRequest& request, const Playgroups::JoinJob::Callback& callback,
                           Playgroups::KeptValue value, uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);
#define FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(name, Request)                                                \
    uint32_t name(Playgroups::Request& request, const Playgroups::TwoValueJob::Callback& callback,              \
                  Playgroups::KeptValue first, Playgroups::KeptValue second,                                     \
                  uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);
    FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(destroyPlaygroup, DestroyPlaygroupRequest)
    FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(leavePlaygroup, LeavePlaygroupRequest)
    FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(setPlaygroupAttributes, SetPlaygroupAttributesRequest)
    FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(setMemberAttributes, SetMemberAttributesRequest)
    FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST(setPlaygroupJoinControls, SetJoinControlsRequest)
#undef FENRA_PLAYGROUPS_DECLARE_TWO_VALUE_REQUEST
    uint32_t kickPlaygroupMember(Playgroups::KickPlaygroupMemberRequest& request,
                                 const Playgroups::FourValueJob::Callback& callback, Playgroups::KeptValue first,
                                 Playgroups::KeptValue second, Playgroups::KeptValue third,
                                 Playgroups::KeptValue fourth, uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);
    // Nobody hears its outcome.
    uint32_t finalizePlaygroupCreation(Playgroups::UpdatePlaygroupSessionRequest& request,
                                       uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);
    // The callback hears (answer, error, job id, kept) and calls kept, a
    // Functor<LookupPlaygroupInfoList*, uint32_t, uint32_t>, with the first three.
    uint32_t lookupPlaygroupInfo(Playgroups::LookupPlaygroupInfoRequest& request,
                                 const Playgroups::LookupJob::Callback& callback, const FunctorBase& kept,
                                 uint32_t timeoutMs = Playgroups::kRequestTimeoutMs);

private:
    template <class Message>
    void deliver(uint32_t notificationId, const uint8_t* payload, uint32_t length, const FunctorBase& handler);

    FunctorBase m_handlers[Playgroups::kNotificationHandlerCount];
};
} // namespace Fenra
