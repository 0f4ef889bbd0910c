/*
 * Ties the game reporting component to the client framework: registration, names for its numeric
 * codes, sending of two kinds of report, and receipt of the result notification. Both registration
 * routes hand over the same factory, create(), rather than a finished object. The submit methods
 * pass the caller's arguments to a shared request helper with the matching command id. Results
 * reach the game by another path: onNotification() decodes the payload, logs it and calls the
 * handler held in m_resultHandler. The name lookups read constant tables and change no state.
 */
#include "online/components/gamereporting/gamereporting_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

namespace Fenra
{
namespace
{
// Ids run from 1 to 11 and then jump to 100 and 101, so an id can't be used as an index into this
// table; names are found by code.
const CodeName kGameReportingCommands[] = {
    {1, "submitGameReport"},
    {2, "submitOfflineGameReport"},
    {3, "submitGameEvents"},
    {4, "getGameReportQuery"},
    {5, "getGameReportQueriesList"},
    {6, "getGameReports"},
    {7, "getGameReportView"},
    {8, "getGameReportViewInfo"},
    {9, "getGameReportViewInfoList"},
    {10, "getGameReportTypes"},
    {11, "updateMetric"},
    {100, "submitTrustedMidGameReport"},
    {101, "submitTrustedEndGameReport"},
};

// Each code is (n << 16) | 28.
const CodeName kGameReportingErrors[] = {
    {0x0001001Cu, "GAMEREPORTING_ERR_UNEXPECTED_REPORT"},
    {0x0064001Cu, "GAMEREPORTING_COLLATION_ERR_NO_VALID_REPORTS"},
    {0x0065001Cu, "GAMEREPORTING_COLLATION_ERR_NO_REPORTS"},
    {0x0066001Cu, "GAMEREPORTING_COLLATION_REPORTS_INCONSISTENT"},
    {0x0067001Cu, "GAMEREPORTING_COLLATION_ERR_MISSING_GAME_ATTRIBUTE"},
    {0x0068001Cu, "GAMEREPORTING_COLLATION_ERR_INVALID_GAME_ATTRIBUTE"},
    {0x00C8001Cu, "GAMEREPORTING_CUSTOM_ERR_PROCESSING_FAILED"},
    {0x00C9001Cu, "GAMEREPORTING_CONFIG_ERR_MISSING_PROCESSOR_ATTRIBUTE"},
    {0x00CA001Cu, "GAMEREPORTING_CONFIG_ERR_INVALID_PROCESSOR_ATTRIBUTE"},
    {0x00CB001Cu, "GAMEREPORTING_CONFIG_ERR_STAT_UPDATE_FAILED"},
    {0x00CC001Cu, "GAMEREPORTING_CUSTOM_ERR_PROCESS_UPDATED_STATS_FAILED"},
    {0x00CD001Cu, "GAMEREPORTING_ERR_INVALID_GAME_TYPE"},
    {0x012D001Cu, "GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE"},
    {0x012E001Cu, "GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID"},
    {0x0191001Cu, "GAMEREPORTING_TRUSTED_ERR_INVALID_GAME_TYPE"},
    {0x0192001Cu, "GAMEREPORTING_TRUSTED_ERR_REPORT_INVALID"},
    {0x0193001Cu, "GAMEREPORTING_TRUSTED_ERR_CLIENT_NOT_TRUSTED"},
    {0x01F5001Cu, "GAMEHISTORY_ERR_UNKNOWN_QUERY"},
    {0x01F6001Cu, "GAMEHISTORY_ERR_INVALID_COLUMNKEY"},
    {0x01F7001Cu, "GAMEHISTORY_ERR_INVALID_FILTER"},
    {0x01F8001Cu, "GAMEHISTORY_ERR_INVALID_GAMETYPE"},
    {0x01F9001Cu, "GAMEHISTORY_ERR_UNKNOWN_VIEW"},
    {0x01FA001Cu, "GAMEHISTORY_ERR_INVALID_QUERY"},
    {0x01FB001Cu, "GAMEHISTORY_ERR_MISSING_QVARS"},
    {0x01FC001Cu, "GAMEHISTORY_ERR_INVALID_QVARS"},
};
} // namespace

Component* GameReportingComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<GameReportingComponent>(&manager);
}

void GameReportingComponent::createComponent(FenraHub* hub)
{
    // Takes the hub and registers the factory for every user, while addToManager() registers it
    // with the one manager it is given. Both must use the same component id.
    addComponentToEveryUser(hub, GameReporting::kComponentId, &create);
}

void GameReportingComponent::addToManager(ComponentManager& manager)
{
    manager.addComponent(GameReporting::kComponentId, &create);
}

const char* GameReportingComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kGameReportingCommands, commandId);
}

const char* GameReportingComponent::getNotificationName(uint16_t notificationId) const
{
    // An unknown id gives an empty string, not null, so the result can be printed without a check.
    return notificationId == GameReporting::kResultNotificationId ? "ResultNotification" : "";
}

const char* GameReportingComponent::getErrorName(int32_t error) const
{
    // The cast keeps the bit pattern and matches the unsigned table codes. For example, 0x012D001C
    // is (301 << 16) | 28, the offline invalid game type error.
    return findCodeName(kGameReportingErrors, uint32_t(error));
}

void GameReportingComponent::onNotification(uint32_t notificationId, const uint8_t* payload, uint32_t length)
{
    // Only the low 16 bits are compared, so an id of 0x00010005 would be treated as 5. Other
    // notifications are dropped before any decoding or logging.
    if (uint16_t(notificationId) != GameReporting::kResultNotificationId)
        return;
    // This object lives only until the method returns. A handler that needs the result later must
    // copy what it needs, not keep the pointer.
    GameReporting::ResultNotification notification(kTemporaryMemoryGroup);
    RawBuffer buffer(const_cast<uint8_t*>(payload), length);
    // The bytes are already in place, so this marks them as filled; it has to come before the
    // decode that reads them.
    buffer.put(length);
    Heat2Decoder decoder;
    // A cut payload still reaches the handler: the members before the fault, defaults after.
    (void)decoder.decode(buffer, notification);
    // Logging comes before the handler check, so a result is logged even when nobody is listening.
    logRpcTraffic(getComponentManager(), kRpcTrafficNotification, "async", &notification, 0,
                  GameReporting::kComponentId, GameReporting::kResultNotificationId, 0);
    if (!m_resultHandler.isEmpty())
        GameReporting::ResultHandler::from(m_resultHandler)(&notification);
}

uint32_t* GameReportingComponent::submitGameReport(uint32_t* jobIdOut, GameReporting::SubmitGameReportRequest* request,
                                                   const GameReporting::SubmitGameReportJob::Callback& callback,
                                                   uint32_t requestedJobId, uint32_t timeoutMs)
{
    // The job type fixes the callback's signature, and the command id selects the operation. The
    // returned pointer is whatever the helper returns.
    return sendRequestStub<GameReporting::SubmitGameReportJob>(*this, jobIdOut, GameReporting::kSubmitGameReport,
                                                               request, callback, requestedJobId, timeoutMs);
}

uint32_t* GameReportingComponent::submitOfflineGameReport(uint32_t* jobIdOut,
                                                          GameReporting::SubmitGameReportRequest* request,
                                                          const GameReporting::SubmitGameReportJob::Callback& callback,
                                                          uint32_t requestedJobId, uint32_t timeoutMs)
{
    // Shares its request and job types with submitGameReport(), so one callback type serves both;
    // only the command id differs.
    return sendRequestStub<GameReporting::SubmitGameReportJob>(
        *this, jobIdOut, GameReporting::kSubmitOfflineGameReport, request, callback, requestedJobId, timeoutMs);
}
} // namespace Fenra
