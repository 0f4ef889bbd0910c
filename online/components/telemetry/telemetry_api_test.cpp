#include "online/components/telemetry/telemetry_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netsdk/base/net_lib.h"
#include "netsdk/misc/telemetry_api.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"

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
    ASSERT_TRUE(api->configure(&record, 0));
    TelemetryApiRef* uploader = api->getUploader();
    ASSERT_NE(uploader, nullptr);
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
} // namespace Fenra::Testing
