#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/rpc_job.h"
#include "online/components/vantix/vantix_messages.h"

// The rivalry component of a local user: it names its one command and its two errors, has no
// notifications, and sends the best-score lookup.
namespace Fenra
{
class FenraHub;

namespace PRV
{
constexpr uint16_t kComponentId = 0x801;
constexpr uint16_t kGetBestScores = 11;
constexpr uint32_t VANTIX_ERR_UNKNOWN = 0x00010801u;
constexpr uint32_t VANTIX_ERR_BAD_REQUEST = 0x00020801u;

using GetBestScoresJob = RpcResponseJob<BestScoresResponse>;
} // namespace PRV

class VantixComponent final : public Component
{
public:
    explicit VantixComponent(ComponentManager* manager) : Component(manager, PRV::kComponentId) {}

    // The proxy in the default group; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);
    static void addToManager(ComponentManager& manager);

    const char* getComponentName() const override { return "VantixComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t) const override { return ""; }
    const char* getErrorName(int32_t error) const override;
    void onNotification(uint32_t, const uint8_t*, uint32_t) override {}

    // "getBestScores": the request is written out during the call; the callback hears (scores,
    // error, job id) once. Returns jobIdOut, which holds the job id, 0 when the job could not be
    // made (then nothing was sent).
    uint32_t* getBestScores(uint32_t* jobIdOut, PRV::BestScoresRequest* request,
                            const PRV::GetBestScoresJob::Callback& callback, uint32_t requestedJobId,
                            uint32_t timeoutMs, PRV::BestScoresResponse* callerResponse = nullptr);
};
} // namespace Fenra
