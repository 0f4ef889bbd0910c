#include "network/services/util_service.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "online/client/components/util_component.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/components/profanity/profanity_filter_api.h"
#include "network/network_request_pool.h"

namespace
{
constexpr uint32_t kUtilKinds[] = {55};
constexpr const char* kSections[UtilService::kMapCount] = {"Url", "Game"};
constexpr int32_t kFetchOnState = 9;
} // namespace

UtilService::UtilService() : KindListService("Util Service", kUtilKinds, uint32_t(std::size(kUtilKinds))) {}

void UtilService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    // The maps start empty and are emptied again when the hub goes.
    m_hub = hub;
    if (hub == nullptr)
        return;
    hub->addUserStateListener(this, 0);
    Fenra::ProfanityFilterAPI::createAPI(hub);
}

void UtilService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    if (requestId == MessageRequestId(nullptr, 0) || !pending.Acquire(kind, requestId))
        return;
    const uint32_t refused[3] = {requestId, 1, 0xFFFFFFFFu};
    if (kind != kProfanityFilterKind || size < sizeof(ProfanityFilterRequest))
    {
        pending.CompleteWithResult12(refused, nullptr);
        return;
    }
    if (IsFiltering())
    {
        const uint32_t busy[3] = {requestId, 8, 0xFFFFFFFFu};
        pending.CompleteWithResult12(busy, "Filter profanities already in progress");
        return;
    }
    ProfanityFilterRequest request;
    std::memcpy(&request, message, sizeof request);
    auto* api = m_hub != nullptr
                    ? static_cast<Fenra::ProfanityFilterAPI*>(m_hub->getApi(Fenra::ProfanityFilterAPI::kApiId))
                    : nullptr;
    if (api == nullptr || request.text == nullptr)
    {
        pending.CompleteWithResult12(refused, api == nullptr ? kNoHubText : nullptr);
        return;
    }
    m_answer = request.answer;
    m_answerBytes = request.answer != nullptr ? request.answerBytes : 0;
    m_filterRequestId = requestId;
    Fenra::Util::UserStringList texts(Fenra::kTemporaryMemoryGroup);
    Fenra::Util::UserText* entry = texts.getTextList().pullBack();
    if (entry != nullptr)
    {
        if (request.length < 0)
            entry->setText(request.text);
        else
            entry->setText(std::string(request.text, strnlen(request.text, size_t(request.length))).c_str());
    }
    // The answer may come inside the call (no job could be made); it then ends the request.
    uint32_t jobId = 0;
    m_filterJob = kJobIdMask;
    api->filterUserText(&jobId, texts, Fenra::ProfanityFilterAPI::Callback::bind<&UtilService::OnFilterAnswer>(this),
                        0);
    if (IsFiltering())
        m_filterJob = jobId;
}

void UtilService::OnFilterAnswer(uint32_t error, uint32_t, const Fenra::Util::FilterUserTextResponse* answer)
{
    m_filterJob = 0;
    if (error == 0 && answer != nullptr && m_answer != nullptr && m_answerBytes != 0 &&
        answer->getFilteredTextList().vectorSize() != 0)
    {
        const char* text = answer->getFilteredTextList().at(0)->getFilteredText().c_str();
        const size_t length = strnlen(text, m_answerBytes - 1);
        std::memcpy(m_answer, text, length);
        m_answer[length] = 0;
    }
    m_answer = nullptr;
    m_answerBytes = 0;
    m_filterRequestId = 0;
    const Fenra::ComponentManager* components = m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
    pending.Complete(kProfanityFilterKind, MapError(error), Fenra::errorName(components, error), int32_t(error));
}

void UtilService::Cancel(uint32_t requestId)
{
    if (IsFiltering() && m_filterRequestId == requestId)
    {
        m_answer = nullptr;
        m_answerBytes = 0;
    }
}

void UtilService::OnHubDestroyed(Fenra::FenraHub* hub, IAllocator*)
{
    if (hub != nullptr)
    {
        hub->removeUserStateListener(this, 0);
        if (Fenra::FenraApiBase* api = hub->getApi(Fenra::ProfanityFilterAPI::kApiId); api != nullptr)
            api->deactivate();
    }
    // The hub takes the filter's job with it unanswered: the request ends as disconnected.
    if (IsFiltering())
        OnFilterAnswer(0x800E0000u, 0, nullptr);
    m_hub = nullptr;
    for (uint32_t i = 0; i < kMapCount; ++i)
    {
        m_maps[i].clear();
        m_jobIds[i] = 0;
    }
    m_received = 0;
}

void UtilService::onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState, uint32_t)
{
    OnConnectionStateChanged(oldState, newState);
}

void UtilService::OnConnectionStateChanged(int32_t, int32_t newState)
{
    if (newState == kFetchOnState)
        FetchConfig();
}

void UtilService::FetchConfig()
{
    Fenra::ComponentManager* components = m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
    auto* util = components != nullptr ? static_cast<Fenra::UtilComponent*>(components->getUtilComponent()) : nullptr;
    if (util == nullptr)
        return;
    for (uint32_t i = 0; i < kMapCount; ++i)
    {
        Fenra::Util::FetchClientConfigRequest request(Fenra::kTemporaryMemoryGroup);
        request.setConfigSection(kSections[i]);
        uint32_t jobId = 0;
        util->fetchClientConfig(&jobId, &request,
                                Fenra::Util::FetchClientConfigJob::Callback::bind<&UtilService::OnFetchConfig>(this), 0,
                                kFetchTimeoutMs);
        m_jobIds[i] = jobId;
    }
}

void UtilService::OnFetchConfig(Fenra::Util::FetchConfigResponse* response, uint32_t error, uint32_t jobId)
{
    if (error != 0 || response == nullptr || jobId == 0)
        return;
    for (uint32_t i = 0; i < kMapCount; ++i)
    {
        if (m_jobIds[i] == 0 || (m_jobIds[i] & kJobIdMask) != (jobId & kJobIdMask))
            continue;
        m_jobIds[i] = 0;
        ConfigEntries& map = m_maps[i];
        map.clear();
        const Fenra::Util::ConfigMap& config = response->getConfig();
        for (uint32_t e = 0; e < config.mapSize(); ++e)
        {
            const auto* entry = config.entryAt(e);
            map.emplace_back(entry->key.c_str(), entry->value.c_str());
        }
        m_received |= uint64_t(1) << i;
        return;
    }
}

const std::string* UtilService::Find(uint32_t map, const char* key) const
{
    if (!HasMap(map) || key == nullptr)
        return nullptr;
    const std::string wanted(key, strnlen(key, kKeyChars));
    for (const auto& entry : m_maps[map])
        if (entry.first == wanted)
            return &entry.second;
    return nullptr;
}

const char* UtilService::GetConfigText(uint32_t map, const char* key) const
{
    const std::string* value = Find(map, key);
    return value != nullptr ? value->c_str() : "";
}

int32_t UtilService::GetConfigInt(uint32_t map, const char* key) const
{
    const std::string* value = Find(map, key);
    if (value == nullptr)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(value->c_str(), &end, 10);
    if (end == value->c_str() || errno == ERANGE || number > INT32_MAX || number < INT32_MIN)
        return 0;
    return int32_t(number);
}

bool UtilService::HasConfigKey(uint32_t map, const char* key) const
{
    return Find(map, key) != nullptr;
}

void UtilService::Release()
{
    for (uint32_t i = 0; i < kMapCount; ++i)
    {
        m_maps[i].clear();
        m_jobIds[i] = 0;
    }
    m_received = 0;
    m_filterJob = 0;
    m_answer = nullptr;
    m_answerBytes = 0;
    m_filterRequestId = 0;
    m_hub = nullptr;
    pending.Reset();
}
