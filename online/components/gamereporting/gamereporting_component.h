#pragma once
#include <cstdint>

#include "online/client/core/component_manager.h"
#include "online/client/core/functor.h"
#include "online/client/core/rpc_job.h"
#include "online/components/gamereporting/gamereporting_messages.h"

// The game reporting component of a local user: the name tables of its commands, errors and one
// notification, the outcome of a report announced later, and the two submissions the game sends.
namespace Fenra
{
class FenraHub;

namespace GameReporting
{
constexpr uint16_t kComponentId = 28;
constexpr uint16_t kSubmitGameReport = 1;
constexpr uint16_t kSubmitOfflineGameReport = 2;
constexpr uint16_t kResultNotificationId = 114;

using SubmitGameReportJob = RpcCallbackJob;
using ResultHandler = Functor<ResultNotification*>;
} // namespace GameReporting

class GameReportingComponent final : public Component
{
public:
    explicit GameReportingComponent(ComponentManager* manager) : Component(manager, GameReporting::kComponentId) {}

    // The proxy in memory group 1; null when it cannot be allocated.
    static Component* create(ComponentManager& manager);
    // Every local user's manager; one that holds the component already keeps it.
    static void createComponent(FenraHub* hub);
    static void addToManager(ComponentManager& manager);

    const char* getComponentName() const override { return "GameReportingComponent"; }
    const char* getCommandName(uint16_t commandId) const override;
    const char* getNotificationName(uint16_t notificationId) const override;
    const char* getErrorName(int32_t error) const override;
    // A result notification is decoded (what came before a fault is kept), traced and handed to
    // the handler; any other notification is ignored.
    void onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length) override;

    void setResultNotificationHandler(const GameReporting::ResultHandler& handler) { m_resultHandler = handler; }
    uint32_t clearResultNotificationHandler()
    {
        m_resultHandler = GameReporting::ResultHandler();
        return 0;
    }
    const FunctorBase& getResultNotificationHandler() const { return m_resultHandler; }

    // The submissions: the request is written out during the call and the callback hears (error,
    // job id) once. Each returns jobIdOut, which holds the job id, 0 when the job could not be
    // made (then nothing was sent).
    uint32_t* submitGameReport(uint32_t* jobIdOut, GameReporting::SubmitGameReportRequest* request,
                               const GameReporting::SubmitGameReportJob::Callback& callback, uint32_t requestedJobId,
                               uint32_t timeoutMs);
    uint32_t* submitOfflineGameReport(uint32_t* jobIdOut, GameReporting::SubmitGameReportRequest* request,
                                      const GameReporting::SubmitGameReportJob::Callback& callback,
                                      uint32_t requestedJobId, uint32_t timeoutMs);

private:
    GameReporting::ResultHandler m_resultHandler;
};
} // namespace Fenra
