#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/components/petitions/petition_messages.h"

// The content-petition component of a local user: its name tables, no notifications, and the
// one request the game sends, a petition about a content record.
namespace Fenra
{
class FenraHub;

namespace GpsContentController
{
constexpr uint16_t kComponentId = 27;
constexpr uint16_t kFilePetition = 1;
constexpr uint16_t kFetchContent = 2;
constexpr uint16_t kShowContent = 3;
constexpr uint32_t GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND = 0x0001001Bu;

using FilePetitionJob = RpcResponseJob<FilePetitionResponse>;
} // namespace GpsContentController

class GpsContentControllerComponent final : public Component
{
public:
    explicit GpsContentControllerComponent(ComponentManager* manager)
        : Component(manager, GpsContentController::kComponentId)
    {
    }

    // The proxy in the default group; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);

    const char* getComponentName() const override { return "GpsContentControllerComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override;
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}

    // "filePetition": the request is written out during the call; the callback hears (answer,
    // error, job id) once. Returns jobIdOut, which holds the job id, 0 when the job could not be
    // made (then nothing was sent).
    uint32_t* filePetition(uint32_t* jobIdOut, GpsContentController::FilePetitionRequest* request,
                           const GpsContentController::FilePetitionJob::Callback& callback, uint32_t requestedJobId,
                           uint32_t timeoutMs, GpsContentController::FilePetitionResponse* callerResponse = nullptr);
};
} // namespace Fenra
