#include "online/components/telemetry/telemetry_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/misc/telemetry_api.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/usermanager/user_manager.h"

namespace Fenra::Testing
{
namespace
{
class TelemetryApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
    }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    TelemetryAPI* make()
    {
        TelemetryAPI::Parameters parameters;
        parameters.capacity = 0;
        parameters.overwrite = 1;
        parameters.hasBufferSize = 1;
        parameters.bufferSize = 20480;
        return TelemetryAPI::createAPI(hub, parameters);
    }
    static void fill(Util::GetTelemetryServerResponse& record, const char* key)
    {
        record.setAddress("127.0.0.1");
        record.setPort(9946);
        record.setKey(key);
        record.setLocale(0x66724652u); // 'frFR'
        record.setSendPeriod(30000);
        record.setThreshold(50);
        record.setDisabledCountries("");
        record.setFilter("");
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
};
} // namespace

TEST(TelemetryApiConfiguration, TheTextIsAddressPortLocaleAndKey)
{
    char text[TelemetryAPI::kConfigBytes];
    TelemetryAPI::formatConfiguration(text, "10.0.0.1", 9988, 0x656E5553u, "k3y");
    EXPECT_STREQ(text, "10.0.0.1,9988,enUS,k3y");
    const std::string key(5000, 'k');
    TelemetryAPI::formatConfiguration(text, "10.0.0.1", 1, 0x64654445u, key.c_str());
    EXPECT_EQ(std::strlen(text), TelemetryAPI::kConfigBytes - 1) << "cut within its 4096 bytes";
    EXPECT_EQ(std::string(text, 16), "10.0.0.1,1,deDE,");
}

TEST_F(TelemetryApiTest, MadeOnceWithItsUploader)
{
    TelemetryAPI* api = make();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(hub->getApi(TelemetryAPI::kApiId), api);
    EXPECT_EQ(make(), nullptr) << "one a hub";
    ASSERT_NE(api->getUploader(), nullptr);
    EXPECT_EQ(TelemetryApiStatus(api->getUploader(), NetSelector("maxe"), nullptr, 0), 64) << "capacity 0 is 64";
    EXPECT_EQ(sizeof(TelemetryAPI) % alignof(TelemetryAPI), 0u);
}

TEST_F(TelemetryApiTest, ARecordConfiguresTheUploaderAndLeavingTheLoginHaltsIt)
{
    TelemetryAPI* api = make();
    ASSERT_NE(api, nullptr);
    Util::GetTelemetryServerResponse record(kDefaultMemoryGroup);
    fill(record, "secret-key");
    record.setFilter("-GAME/****,+GAME/LAPS");
    ASSERT_TRUE(api->configure(&record, 0));
    TelemetryApiRef* uploader = api->getUploader();
    ASSERT_NE(uploader, nullptr);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("nflt"), nullptr, 0), 2) << "the record's filter rules";
    char country[3] = {};
    ASSERT_EQ(TelemetryApiStatus(uploader, NetSelector("locl"), country, sizeof country), 0);
    EXPECT_STREQ(country, "FR") << "no local user: the record's location";
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("time"), nullptr, 0), 30000);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("halt"), nullptr, 0), 0);

    api->onUserStateChanged(nullptr, 0, 11, 10, 0);
    EXPECT_EQ(TelemetryApiStatus(uploader, NetSelector("halt"), nullptr, 0), 1);
    EXPECT_EQ(api->getUploader(), uploader) << "kept for the next login";
}

// A record that fails leaves no uploader, and no later login or record makes one again.
void ExpectGoneForGood(TelemetryAPI* api, const char* key, uint32_t error)
{
    ASSERT_NE(api, nullptr);
    ASSERT_NE(api->getUploader(), nullptr);
    Util::GetTelemetryServerResponse record(kDefaultMemoryGroup);
    record.setAddress("127.0.0.1");
    record.setPort(9946);
    record.setKey(key);
    EXPECT_FALSE(api->configure(&record, error));
    EXPECT_EQ(api->getUploader(), nullptr);
    record.setKey("secret-key");
    EXPECT_FALSE(api->configure(&record, 0)) << "not made again";
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    api->onUserStateChanged(nullptr, 0, 11, 10, 0);
    EXPECT_EQ(api->getUploader(), nullptr);
}

TEST_F(TelemetryApiTest, AnEmptyKeyDestroysTheUploaderForGood)
{
    ExpectGoneForGood(make(), "", 0);
}

TEST_F(TelemetryApiTest, AnErrorDestroysTheUploaderForGood)
{
    ExpectGoneForGood(make(), "secret-key", 0x80040000u);
}

TEST_F(TelemetryApiTest, AKeyTheUploaderRefusesDestroysItForGood)
{
    ExpectGoneForGood(make(), std::string(300, 'k').c_str(), 0);
}

TEST_F(TelemetryApiTest, TheLocalAddressIsTheConnectionLayersAddr)
{
    TelemetryAPI* api = make();
    ASSERT_NE(api, nullptr);
    uint32_t address = 0xDEADBEEFu;
    EXPECT_TRUE(api->GetLocalAddress(address));
    EXPECT_EQ(address, uint32_t(NetConnStatus(NetSelector("addr"), 0, nullptr, 0)));
}

namespace
{
// The Util requests of the API go to a scripted service on the hub's scheduler.
class TelemetryApiLoginTest : public TelemetryApiTest
{
protected:
    void SetUp() override
    {
        TelemetryApiTest::SetUp();
        api = make();
        ASSERT_NE(api, nullptr);
        service = std::make_unique<FakeService>(hub->getScheduler(), 0);
        UtilComponent::addToComponentManager(*service);
        api->setUtilComponent(static_cast<UtilComponent*>(service->getComponent(Util::kComponentId)));
    }
    void TearDown() override
    {
        api->setUtilComponent(nullptr);
        service.reset();
        TelemetryApiTest::TearDown();
    }
    void pass()
    {
        tick.advance(1);
        hub->getScheduler().idle(tick.now(), 1);
    }
    int32_t status(const char (&selector)[5]) { return TelemetryApiStatus(api->getUploader(), NetSelector(selector), nullptr, 0); }

    ManualTick tick{20000};
    TelemetryAPI* api = nullptr;
    std::unique_ptr<FakeService> service;
};
} // namespace

// Without a record from the login, each entry into the logged-in state asks the Util component
// for one with the machine's hardware address; its answer configures and connects the uploader.
TEST_F(TelemetryApiLoginTest, EachLoginAsksForTheServerWithTheHardwareAddress)
{
    TelemetryApiRef* uploader = api->getUploader();
    ASSERT_NE(uploader, nullptr);
    api->onUserStateChanged(nullptr, 0, 9, 10, 0);
    EXPECT_TRUE(service->requests().empty()) << "only the logged-in state asks";
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    ASSERT_EQ(service->requests().size(), 1u);
    const FakeService::Request& sent = service->lastRequest();
    EXPECT_EQ(sent.componentId, 9u);
    EXPECT_EQ(sent.commandId, 5u) << "getTelemetryServer";
    EXPECT_EQ(sent.timeoutMs, 10000u);
    Util::GetTelemetryServerRequest asked(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(0, asked));
    const char* hardware = NetConnMacAddress();
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(std::string(asked.getMacAddress().c_str()), std::string(hardware).substr(0, 32));

    Util::GetTelemetryServerResponse record(kDefaultMemoryGroup);
    fill(record, "secret-key");
    record.setSendPeriod(45000);
    record.setDisabledCountries("DE,FR");
    ASSERT_TRUE(service->reply(sent.jobId, &record));
    pass();
    ASSERT_EQ(api->getUploader(), uploader);
    EXPECT_EQ(status("halt"), 0) << "connected and let go";
    EXPECT_EQ(status("time"), 45000);
    EXPECT_EQ(status("ctry"), 0) << "the record's country list reaches the uploader: France is in it";

    api->onUserStateChanged(nullptr, 0, 11, 9, 0);
    EXPECT_EQ(status("halt"), 1);
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    EXPECT_EQ(service->requests().size(), 2u) << "asked again at the next login";

    // An answer with an error ends the uploader for good.
    ASSERT_TRUE(service->replyError(service->lastRequest().jobId, 0x80040000u, nullptr));
    pass();
    EXPECT_EQ(api->getUploader(), nullptr);
    api->onUserStateChanged(nullptr, 0, 11, 9, 0);
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    EXPECT_EQ(service->requests().size(), 2u) << "no uploader: nothing is asked";
}

// The login's own record is used when it carries a key; the Util component is not asked.
TEST_F(TelemetryApiLoginTest, TheLoginsRecordWithAKeyIsUsedWithoutAsking)
{
    Util::PostAuthResponse postAuth(kDefaultMemoryGroup);
    fill(postAuth.getTelemetryServer(), "login-key");
    postAuth.getTelemetryServer().setSendPeriod(12000);
    hub->getLoginManager(0)->storePostAuth(postAuth);
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    EXPECT_TRUE(service->requests().empty());
    ASSERT_NE(api->getUploader(), nullptr);
    EXPECT_EQ(status("time"), 12000);
    EXPECT_EQ(status("halt"), 0);

    // A record without a key is asked for instead.
    fill(postAuth.getTelemetryServer(), "");
    hub->getLoginManager(0)->storePostAuth(postAuth);
    api->onUserStateChanged(nullptr, 0, 11, 10, 0);
    api->onUserStateChanged(nullptr, 0, 10, 11, 0);
    EXPECT_EQ(service->countOf(9, 5), 1u);
}

// With a local user logged in, the configuration carries the hub's locale that user has, not the
// record's location.
TEST_F(TelemetryApiTest, ALoggedInLocalUsersLocaleGoesBeforeTheRecords)
{
    TelemetryAPI* api = make();
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(hub->getLocale(), 0x656E5553u) << "enUS";
    hub->getUserManager()->onStateChanged(nullptr, 0, 10, 11, 0);
    ASSERT_NE(hub->getUserManager()->getLocalUser(0), nullptr);
    Util::GetTelemetryServerResponse record(kDefaultMemoryGroup);
    fill(record, "secret-key"); // location frFR
    ASSERT_TRUE(api->configure(&record, 0));
    char country[3] = {};
    ASSERT_EQ(TelemetryApiStatus(api->getUploader(), NetSelector("locl"), country, sizeof country), 0);
    EXPECT_STREQ(country, "US");
    hub->getUserManager()->onStateChanged(nullptr, 0, 11, 9, 0);
}
} // namespace Fenra::Testing
