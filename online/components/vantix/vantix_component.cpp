#include "online/components/vantix/vantix_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
const CodeName kVantixCommands[] = {
    {PRV::kGetBestScores, "getBestScores"},
};

const CodeName kVantixErrors[] = {
    {PRV::VANTIX_ERR_UNKNOWN, "VANTIX_ERR_UNKNOWN"},
    {PRV::VANTIX_ERR_BAD_REQUEST, "VANTIX_ERR_BAD_REQUEST"},
};
} // namespace

Component* VantixComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<VantixComponent>(&manager);
}

void VantixComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, PRV::kComponentId, &create);
}

void VantixComponent::addToManager(ComponentManager& manager)
{
    manager.addComponent(PRV::kComponentId, &create);
}

const char* VantixComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kVantixCommands, commandId);
}

const char* VantixComponent::getErrorName(int32_t error) const
{
    return findCodeName(kVantixErrors, uint32_t(error));
}

uint32_t* VantixComponent::getBestScores(uint32_t* jobIdOut, PRV::BestScoresRequest* request,
                                         const PRV::GetBestScoresJob::Callback& callback, uint32_t requestedJobId,
                                         uint32_t timeoutMs, PRV::BestScoresResponse* callerResponse)
{
    return sendRequestStub<PRV::GetBestScoresJob>(*this, jobIdOut, PRV::kGetBestScores, request, callback,
                                                  requestedJobId, timeoutMs, callerResponse);
}
} // namespace Fenra
