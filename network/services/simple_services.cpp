#include "network/services/simple_services.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "network/request_router.h"
#include "online/components/association/association_lists_component.h"
#include "online/components/locker/locker_component.h"
#include "online/components/petitions/gps_content_controller_component.h"
#include "online/components/telemetry/telemetry_api.h"
#include "online/components/vantix/vantix_component.h"

namespace
{
constexpr uint32_t kStatsKinds[] = {56, 57, 58, 65};
constexpr uint32_t kLockerKinds[] = {59, 60, 61, 62, 63, 64};
constexpr uint32_t kAssociationKinds[] = {34, 35, 36, 37, 38, 39, 41, 53, 54};
// The telemetry service carries out no request kind: its events come in the input block.
constexpr uint32_t kTelemetryKinds[] = {0xFFFFFFFFu};

// A service that cannot reach the online services ends the request at once with code 1.
void RefuseWithoutHub(OnlineService& service, const void* message, uint32_t size, const char* text)
{
    uint32_t head[3] = {};
    if (message == nullptr || size < sizeof head)
        return;
    std::memcpy(head, message, sizeof head);
    if (!service.pending.Acquire(head[0], head[2]))
        return;
    service.pending.Complete(head[0], 1, text, -1);
}
} // namespace

void KindListService::RegisterTypes(RequestRouter& router)
{
    for (uint32_t i = 0; i < m_kindCount; ++i)
        router.RegisterType(m_kinds[i], this);
}

StatsService::StatsService() : KindListService("Stats Service", kStatsKinds, uint32_t(std::size(kStatsKinds))) {}

void StatsService::HandleRequest(const void* message, uint32_t size)
{
    RefuseWithoutHub(*this, message, size, "Fenra is not initialised");
}

void StatsService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    Fenra::VantixComponent::createComponent(hub);
}

LockerService::LockerService() : KindListService("Locker Service", kLockerKinds, uint32_t(std::size(kLockerKinds)))
{
}

void LockerService::HandleRequest(const void* message, uint32_t size)
{
    RefuseWithoutHub(*this, message, size, "Fenra is not initialised");
}

void LockerService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    Fenra::LockerComponent::createComponent(hub);
    Fenra::GpsContentControllerComponent::createComponent(hub);
}

AssociationListService::AssociationListService()
    : KindListService("Association List Service", kAssociationKinds, uint32_t(std::size(kAssociationKinds)))
{
}

void AssociationListService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    Fenra::AssociationListsComponent::createComponent(hub);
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
    // The hub destroys its APIs.
    m_api = nullptr;
}

void TelemetryService::TakeEvents(const TelemetryEventQueue& events)
{
    if (m_api != nullptr)
        m_state.uploader = m_api->getUploader();
    if (m_state.uploader == nullptr)
        return;
    const uint32_t count = events.count < TelemetryEventQueue::kCapacity ? events.count : TelemetryEventQueue::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
        TelemetryApiGameEvent(m_state.uploader, &events.events[i]);
    TelemetryApiUpdate(m_state.uploader);
}
