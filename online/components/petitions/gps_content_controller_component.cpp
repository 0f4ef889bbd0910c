/*
 * Gives each local user a petition component and sends its one request through the shared request
 * helper. Creation goes from createComponent to create, which the hub helper receives as a
 * function pointer. Names come from two constant tables, so a new command or error code needs a
 * row here as well as its constant.
 */
#include "online/components/petitions/gps_content_controller_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
const CodeName kPetitionCommands[] = {
    {GpsContentController::kFilePetition, "filePetition"},
    {GpsContentController::kFetchContent, "fetchContent"},
    {GpsContentController::kShowContent, "showContent"},
};

const CodeName kPetitionErrors[] = {
    {GpsContentController::GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND, "GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND"},
};
} // namespace

Component* GpsContentControllerComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<GpsContentControllerComponent>(&manager);
}

void GpsContentControllerComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, GpsContentController::kComponentId, &create);
}

const char* GpsContentControllerComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kPetitionCommands, commandId);
}

// The code is compared as a whole unsigned 32-bit value, so 0x0002001B finds no name although its
// low half equals that of 0x0001001B.
const char* GpsContentControllerComponent::getErrorName(int32_t error) const
{
    return findCodeName(kPetitionErrors, uint32_t(error));
}

// A caller's response object, when given, is handed on with the request, and the job id comes back
// through jobIdOut.
uint32_t* GpsContentControllerComponent::filePetition(uint32_t* jobIdOut,
                                                      GpsContentController::FilePetitionRequest* request,
                                                      const GpsContentController::FilePetitionJob::Callback& callback,
                                                      uint32_t requestedJobId, uint32_t timeoutMs,
                                                      GpsContentController::FilePetitionResponse* callerResponse)
{
    return sendRequestStub<GpsContentController::FilePetitionJob>(*this, jobIdOut, GpsContentController::kFilePetition,
                                                                  request, callback, requestedJobId, timeoutMs,
                                                                  callerResponse);
}
} // namespace Fenra
