#include "online/components/telemetry/telemetry_api.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/misc/telemetry_api.h"
#include "online/client/components/util_component.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/memory_groups.h"
#include "online/client/usermanager/user_manager.h"
#include "platform/secret_wipe.h"

namespace Fenra
{
namespace
{
constexpr uint16_t kUtilComponentId = 9;
// The text handed to 'cdbl' keeps room for its terminator.
constexpr size_t kCountryListChars = 4095;
} // namespace

TelemetryAPI* TelemetryAPI::createAPI(FenraHub* hub, const Parameters& parameters)
{
    if (hub == nullptr || hub->getApi(kApiId) != nullptr)
        return nullptr;
    void* memory = allocateInMemoryGroup(kMemoryGroup, uint32_t(sizeof(TelemetryAPI)));
    TelemetryAPI* api = memory != nullptr ? new (memory) TelemetryAPI(hub, parameters) : nullptr;
    hub->registerApi(kApiId, api);
    return api;
}

TelemetryAPI::TelemetryAPI(FenraHub* hub, const Parameters& parameters) : FenraApiBase(hub), m_parameters(parameters)
{
    ComponentManager* components = hub != nullptr ? hub->getComponentManager(0) : nullptr;
    m_util = components != nullptr ? static_cast<UtilComponent*>(components->getComponent(kUtilComponentId)) : nullptr;
    createUploader();
}

TelemetryAPI::~TelemetryAPI()
{
    destroyUploader();
}

void TelemetryAPI::createUploader()
{
    if (m_uploader != nullptr)
        return;
    NetMemGroupPush(kSdkMemoryGroup, reinterpret_cast<uintptr_t>(getMemoryGroupAllocator(kDefaultMemoryGroup)));
    const int32_t capacity = int32_t(m_parameters.capacity != 0 ? m_parameters.capacity : kDefaultCapacity);
    if (m_parameters.hasBufferSize == 0)
        m_uploader = TelemetryApiCreateSimple(capacity, int32_t(m_parameters.overwrite));
    else
        m_uploader = TelemetryApiCreate(
            capacity, int32_t(m_parameters.overwrite),
            int32_t(m_parameters.bufferSize != 0 ? m_parameters.bufferSize : kDefaultBufferSize));
    NetMemGroupPop();
}

void TelemetryAPI::destroyUploader()
{
    if (m_uploader == nullptr)
        return;
    NetMemGroupPush(kSdkMemoryGroup, reinterpret_cast<uintptr_t>(getMemoryGroupAllocator(kDefaultMemoryGroup)));
    TelemetryApiDestroy(m_uploader);
    NetMemGroupPop();
    m_uploader = nullptr;
}

bool TelemetryAPI::GetLocalAddress(uint32_t& address) const
{
    address = uint32_t(NetConnStatus(NetSelector("addr"), 0, nullptr, 0));
    return true;
}

void TelemetryAPI::onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                                      uint32_t reason)
{
    FenraApiBase::onUserStateChanged(source, userIndex, oldState, newState, reason);
    if (newState == kLoggedInState)
        connect();
    else if (oldState == kLoggedInState && m_uploader != nullptr)
    {
        TelemetryApiControl(m_uploader, NetSelector("halt"), 1, nullptr);
        TelemetryApiDisconnect(m_uploader);
    }
}

void TelemetryAPI::connect()
{
    if (m_uploader == nullptr)
        return;
    FenraHub* hub = getHub();
    LoginManager* login = hub != nullptr ? hub->getLoginManager(0) : nullptr;
    if (login != nullptr && login->getTelemetryServer().getKey().c_str()[0] != 0)
    {
        configure(&login->getTelemetryServer(), 0);
        return;
    }
    if (m_util == nullptr)
        return;
    Util::GetTelemetryServerRequest request(kTemporaryMemoryGroup);
    const char* hardware = NetConnMacAddress();
    char text[kHardwareAddressChars + 1] = {};
    std::snprintf(text, sizeof text, "%s", hardware != nullptr ? hardware : "");
    request.setMacAddress(text);
    uint32_t jobId = 0;
    m_util->getTelemetryServer(&jobId, &request,
                               Util::GetTelemetryServerJob::Callback::bind<&TelemetryAPI::onTelemetryServer>(this), 0,
                               kRequestTimeoutMs);
}

void TelemetryAPI::onTelemetryServer(Util::GetTelemetryServerResponse* response, uint32_t error, uint32_t)
{
    configure(response, error);
}

void TelemetryAPI::formatConfiguration(char (&out)[kConfigBytes], const char* address, uint32_t port, uint32_t locale,
                                       const char* key)
{
    std::snprintf(out, sizeof out, "%s,%d,%c%c%c%c,%s", address != nullptr ? address : "", int32_t(port),
                  char(locale >> 24), char(locale >> 16), char(locale >> 8), char(locale), key != nullptr ? key : "");
}

bool TelemetryAPI::configure(const Util::GetTelemetryServerResponse* record, uint32_t error)
{
    if (m_uploader == nullptr)
        return false;
    if (error != 0 || record == nullptr || record->getKey().c_str()[0] == 0)
    {
        destroyUploader();
        return false;
    }
    FenraHub* hub = getHub();
    UserManager* users = hub != nullptr ? hub->getUserManager() : nullptr;
    const bool hasLocalUser = users != nullptr && users->getLocalUser(0) != nullptr;
    const uint32_t locale = hasLocalUser ? hub->getLocale() : record->getLocale();
    char config[kConfigBytes];
    formatConfiguration(config, record->getAddress().c_str(), record->getPort(), locale, record->getKey().c_str());
    const int32_t configured = TelemetryApiConfigure(m_uploader, config);
    // The text holds the key: it goes nowhere else.
    platform::WipeSecret(config, sizeof config);
    if (configured != 0)
    {
        destroyUploader();
        return false;
    }
    TelemetryApiControl(m_uploader, NetSelector("time"), int32_t(record->getSendPeriod()), nullptr);
    TelemetryApiControl(m_uploader, NetSelector("thrs"), int32_t(record->getThreshold()), nullptr);
    char countries[kCountryListChars + 1];
    std::snprintf(countries, sizeof countries, "%s", record->getDisabledCountries().c_str());
    TelemetryApiControl(m_uploader, NetSelector("cdbl"), 0, countries);
    TelemetryApiFilter(m_uploader, record->getFilter().c_str());
    if (TelemetryApiConnect(m_uploader) == 0)
    {
        destroyUploader();
        return false;
    }
    TelemetryApiControl(m_uploader, NetSelector("halt"), 0, nullptr);
    return true;
}
} // namespace Fenra
