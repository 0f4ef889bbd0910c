#include "network/services/simple_services.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "network/request_router.h"
#include "online/components/telemetry/telemetry_api.h"

namespace
{
// The telemetry service carries out no request kind: its events come in the input block.
constexpr uint32_t kTelemetryKinds[] = {0xFFFFFFFFu};
} // namespace

void KindListService::RegisterTypes(RequestRouter& router)
{
    for (uint32_t i = 0; i < m_kindCount; ++i)
        router.RegisterType(m_kinds[i], this);
}

TelemetryService::TelemetryService()
    : KindListService("Telemetry Service", kTelemetryKinds, 0)
{
}

void TelemetryService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    Fenra::TelemetryAPI::Parameters parameters;
    parameters.capacity = kApiParameters[0];
    parameters.overwrite = kApiParameters[1];
    parameters.hasBufferSize = kApiParameters[2];
    parameters.bufferSize = kApiParameters[3];
    m_api = Fenra::TelemetryAPI::createAPI(hub, parameters);
}

void TelemetryService::OnHubDestroyed(Fenra::FenraHub*, IAllocator*)
{
    // The hub destroys its APIs, and the uploader with its API.
    m_api = nullptr;
    m_state.uploader = nullptr;
}

void TelemetryService::SendEvents(const TelemetryEventQueue& events)
{
    // Read afresh while the API lasts: a failed configuration destroys the uploader for good.
    if (m_api != nullptr)
        m_state.uploader = m_api->getUploader();
    if (m_state.uploader == nullptr)
        return;
    const uint32_t count = events.count < TelemetryEventQueue::kCapacity ? events.count : TelemetryEventQueue::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
        TelemetryApiGameEvent(m_state.uploader, &events.events[i]);
    TelemetryApiUpdate(m_state.uploader);
}
