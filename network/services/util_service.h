#pragma once
// The server configuration the online services send after each connection (the web-service
// addresses of section "Url" and the game settings of section "Game"), and the profanity
// filter's request kind.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "network/services/kind_list_service.h"
#include "online/client/core/state_notifier.h"

namespace Fenra::Util
{
class FetchConfigResponse;
class FilterUserTextResponse;
} // namespace Fenra::Util

class UtilService final : public KindListService, public Fenra::StateListener
{
public:
    static constexpr uint32_t kUrlMap = 0;
    static constexpr uint32_t kGameMap = 1;
    static constexpr uint32_t kMapCount = 2;
    // Keys are cut to this many characters before the lookup.
    static constexpr uint32_t kKeyChars = 128;
    static constexpr uint32_t kFetchTimeoutMs = 10000;
    // Job ids compare without this bit.
    static constexpr uint32_t kJobIdMask = ~(1u << 27);

    static constexpr uint32_t kProfanityFilterKind = 55;

    UtilService();
    // Kind 55 filters the request's text into its answer buffer, one text at a time; any other
    // kind ends with 1.
    void HandleRequest(const void* message, uint32_t size) override;
    void OnFilterAnswer(uint32_t error, uint32_t jobId, const Fenra::Util::FilterUserTextResponse* answer);
    // A cancelled filter runs to its end, but its answer no longer reaches the caller's buffer.
    void Cancel(uint32_t requestId) override;
    bool IsFiltering() const { return (m_filterJob & kJobIdMask) != 0; }
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    void onStateChanged(Fenra::StateNotifier* notifier, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override;
    // The hub's connection moved on: on reaching the connected state the configuration is fetched.
    void OnConnectionStateChanged(int32_t oldState, int32_t newState);
    // Asks for "Url" then "Game".
    void FetchConfig();
    void OnFetchConfig(Fenra::Util::FetchConfigResponse* response, uint32_t error, uint32_t jobId);
    // The session's prepare step: no map counts as received and no request waits.
    void Prepare()
    {
        m_received = 0;
        pending.Reset();
    }

    // "" before the map arrived or for an absent key.
    const char* GetConfigText(uint32_t map, const char* key) const;
    // The value as a decimal integer; 0 before the map, for an absent key or for no number.
    int32_t GetConfigInt(uint32_t map, const char* key) const;
    bool GetConfigBool(uint32_t map, const char* key) const { return GetConfigInt(map, key) > 0; }
    bool HasConfigKey(uint32_t map, const char* key) const;
    bool HasMap(uint32_t map) const { return map < kMapCount && (m_received & (uint64_t(1) << map)) != 0; }
    uint32_t GetFetchJobId(uint32_t map) const { return map < kMapCount ? m_jobIds[map] : 0; }

    bool Shutdown() { return true; }
    void Release();

private:
    friend struct OnlineStateSeam;
    using ConfigEntries = std::vector<std::pair<std::string, std::string>>;
    const std::string* Find(uint32_t map, const char* key) const;

    Fenra::FenraHub* m_hub = nullptr;
    ConfigEntries m_maps[kMapCount];
    uint32_t m_jobIds[kMapCount] = {};
    uint64_t m_received = 0;
    // The running filter's job id (0: none) and where its answer goes.
    uint32_t m_filterJob = 0;
    char* m_answer = nullptr;
    uint32_t m_answerBytes = 0;
    uint32_t m_filterRequestId = 0;
};
