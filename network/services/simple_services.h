#pragma once
// The online services of the session that carry out no request yet: each registers the request
// kinds it will answer and tells its name; a request of those kinds waits until its service does
// its work.
#include <cstdint>

#include "network/services/kind_list_service.h"
#include "network/services/connection_service.h"
#include "network/services/locker_service.h"
#include "network/services/login_service.h"
#include "network/services/messaging_service.h"
#include "network/services/stats_service.h"
#include "network/services/util_service.h"
#include "network/telemetry_event.h"

namespace Fenra
{
class TelemetryAPI;
} // namespace Fenra

// Telemetry: whether it is on, and the uploader the online layer made from the server's
// telemetry answer (null until then), which takes the frame's game events.
class TelemetryService final : public KindListService
{
public:
    struct State
    {
        uint8_t telemetryEnabled = 0;
        TelemetryApiRef* uploader = nullptr;
    };

    // What the telemetry API is made with: the uploader's default capacity, overwriting, and a
    // buffer of 20,480 bytes.
    static constexpr uint32_t kApiParameters[4] = {0, 1, 1, 20480};

    TelemetryService();
    bool IsEnabled() const { return m_state.telemetryEnabled != 0; }
    // The player's share-usage answer.
    void SetEnabled(bool enabled) { m_state.telemetryEnabled = enabled ? 1 : 0; }
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // The frame's queued events go to the telemetry API's uploader, which is then let send.
    void SendEvents(const TelemetryEventQueue& events);
    void Release()
    {
        m_state = State{};
        m_api = nullptr;
        pending.Reset();
    }

private:
    friend struct OnlineStateSeam;
    State m_state;
    Fenra::TelemetryAPI* m_api = nullptr;
};
