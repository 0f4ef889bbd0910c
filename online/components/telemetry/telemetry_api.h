#pragma once
// The hub's telemetry API (API 10): owns the networking SDK's telemetry uploader, connects it to
// the telemetry server the online services name each time the first local user logs in, and
// halts and disconnects it when the user leaves the logged-in state.
#include <cstdint>

#include "online/client/core/user_state.h"

struct TelemetryApiRef;

namespace Fenra
{
namespace Util
{
class GetTelemetryServerResponse;
} // namespace Util
class UtilComponent;

class TelemetryAPI final : public FenraApiBase
{
public:
    static constexpr uint32_t kApiId = 10;
    static constexpr MemoryGroup kMemoryGroup = 0;
    static constexpr uint32_t kSdkMemoryGroup = 0x6FFFFFFFu;
    static constexpr uint32_t kDefaultCapacity = 64;
    static constexpr uint32_t kDefaultBufferSize = 1024;
    static constexpr uint32_t kConfigBytes = 4096;
    static constexpr uint32_t kHardwareAddressChars = 32;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr int32_t kLoggedInState = 11;

    struct Parameters
    {
        // 0: 64.
        uint32_t capacity = 0;
        // Handed to the uploader as it is.
        uint32_t overwrite = 0;
        // Set: bufferSize is given (0: 1024).
        uint32_t hasBufferSize = 0;
        uint32_t bufferSize = 0;
    };

    // Nothing when the hub has API 10 already; else the API made in memory group 0 and
    // registered. The API, or null.
    static TelemetryAPI* createAPI(FenraHub* hub, const Parameters& parameters);

    TelemetryAPI(FenraHub* hub, const Parameters& parameters);
    ~TelemetryAPI() override;

    void onRegistered() override {}
    void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t reason) override;

    // The uploader, null before it is made and for good after a failed configuration.
    TelemetryApiRef* getUploader() const { return m_uploader; }
    // The connection layer's local IPv4 address ('addr'), for the online services core.
    bool GetLocalAddress(uint32_t& address) const;
    // The Util proxy the server record is asked from (tests: one of a scripted service).
    void setUtilComponent(UtilComponent* util) { m_util = util; }
    // Configures and connects the uploader from a server record; false (and the uploader gone)
    // when the record or the connection fails.
    bool configure(const Util::GetTelemetryServerResponse* record, uint32_t error);
    // The configuration text, for the uploader only: it holds the key.
    static void formatConfiguration(char (&out)[kConfigBytes], const char* address, uint32_t port, uint32_t locale,
                                    const char* key);

private:
    void createUploader();
    void destroyUploader();
    void connect();
    void onTelemetryServer(Util::GetTelemetryServerResponse* response, uint32_t error, uint32_t jobId);

    Parameters m_parameters;
    TelemetryApiRef* m_uploader = nullptr;
    UtilComponent* m_util = nullptr;
};
} // namespace Fenra
