#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/components/locker/locker_messages.h"

// The content locker of a local user: its name tables, no notifications, and the five requests
// the game's pictures send.
namespace Fenra
{
class FenraHub;

namespace Locker
{
constexpr uint16_t kComponentId = 20;

enum Command : uint16_t
{
    kCreateContent = 1,
    kCreateSubContent = 2,
    kConfirmUpload = 3,
    kUpdateContentInfo = 4,
    kDeleteContent = 5,
    kCopyContentReference = 6,
    kBookmarkContentReference = 7,
    kGetContentInfo = 8,
    kListContent = 9,
    kGetTopN = 10,
    kGetLeaderboardView = 11,
    kUpdateRating = 12,
    kIncrementUseCount = 13,
    kSetOwnerGroup = 14,
    kRemoveOwnerGroup = 15,
};

using CreateContentJob = RpcResponseJob<CreateContentInfoResponse>;
using ConfirmUploadJob = RpcResponseJob<ConfirmationResponse>;
using UpdateContentInfoJob = RpcResponseJob<UpdateContentInfoResponse>;
using DeleteContentJob = RpcCallbackJob;
using ListContentJob = RpcResponseJob<ListContentResponse>;
} // namespace Locker

class LockerComponent final : public Component
{
public:
    explicit LockerComponent(ComponentManager* manager) : Component(manager, Locker::kComponentId) {}

    // The proxy in the default group; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "LockerComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override;
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}

    // The requests: each is written out during the call and its callback hears the outcome once.
    // Each returns jobIdOut, which holds the job id, 0 when the job could not be made (then
    // nothing was sent).
    uint32_t* createContent(uint32_t* jobIdOut, Locker::CreateContentInfoRequest* request,
                            const Locker::CreateContentJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs, Locker::CreateContentInfoResponse* callerResponse = nullptr);
    uint32_t* confirmUpload(uint32_t* jobIdOut, Locker::ConfirmationRequest* request,
                            const Locker::ConfirmUploadJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs, Locker::ConfirmationResponse* callerResponse = nullptr);
    uint32_t* updateContentInfo(uint32_t* jobIdOut, Locker::UpdateContentInfoRequest* request,
                                const Locker::UpdateContentInfoJob::Callback& callback, uint32_t requestedJobId,
                                uint32_t timeoutMs, Locker::UpdateContentInfoResponse* callerResponse = nullptr);
    // No answer message: the callback hears (error, job id).
    uint32_t* deleteContent(uint32_t* jobIdOut, Locker::DeleteContentRequest* request,
                            const Locker::DeleteContentJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs);
    uint32_t* listContent(uint32_t* jobIdOut, Locker::ListContentRequest* request,
                          const Locker::ListContentJob::Callback& callback, uint32_t requestedJobId,
                          uint32_t timeoutMs, Locker::ListContentResponse* callerResponse = nullptr);
};
} // namespace Fenra
