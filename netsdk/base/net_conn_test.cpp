#include "netsdk/base/net_conn.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_upnp.h"
#include "platform/adapter_list.h"

namespace
{
struct IdleLog
{
    std::vector<uint32_t> ticks;
};

void Record(void* reference, uint32_t tick)
{
    static_cast<IdleLog*>(reference)->ticks.push_back(tick);
}

void Other(void*, uint32_t) {}

// A machine of the test's own for the hardware address.
std::vector<AdapterRecord> g_adapters;
uint32_t g_queryResult = 0;
uint32_t FakeAdapters(AdapterRecord* buffer, uint32_t* size)
{
    if (g_queryResult != 0)
        return g_queryResult;
    const uint32_t needed = uint32_t(g_adapters.size() * sizeof(AdapterRecord));
    if (buffer == nullptr || *size < needed)
    {
        *size = needed;
        return kAdapterListOverflow;
    }
    std::memcpy(buffer, g_adapters.data(), needed);
    *size = needed;
    return 0;
}

AdapterRecord Adapter(uint32_t type, uint32_t length, uint8_t first)
{
    AdapterRecord record{};
    record.type = type;
    record.addressLength = length;
    for (uint32_t i = 0; i < 8; ++i)
        record.address[i] = uint8_t(first + i * 0x11);
    return record;
}

class NetConnTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        NetConnShutdown(0);
        NetConnSetAdapterQuery(nullptr);
    }
};

TEST_F(NetConnTest, AnswersOnlyOpenAndVersionBeforeStartUp)
{
    EXPECT_EQ(NetConnStatus(NetSelector("open"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnStatus(NetSelector("vers"), 0, nullptr, 0), 0x08050200);
    for (const char* selector : {"addr", "bbnd", "conn", "onln", "type", "upnp", "macx"})
    {
        const uint32_t s = (uint32_t(uint8_t(selector[0])) << 24) | (uint32_t(uint8_t(selector[1])) << 16) |
                           (uint32_t(uint8_t(selector[2])) << 8) | uint32_t(uint8_t(selector[3]));
        EXPECT_EQ(NetConnStatus(s, 0, nullptr, 0), -1) << selector;
    }
    EXPECT_EQ(NetConnControl(NetSelector("xxxx"), 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(NetConnShutdown(0), -1);
    EXPECT_EQ(NetConnConnect(nullptr, "", 0), -1);
}

TEST_F(NetConnTest, StartsConnectsAndStops)
{
    ASSERT_EQ(NetConnStartup(""), 0);
    EXPECT_EQ(NetConnStartup(""), -1);
    EXPECT_NE(ProtoUpnpGetRef(), nullptr);
    EXPECT_EQ(NetConnStatus(NetSelector("open"), 0, nullptr, 0), 1);
    EXPECT_EQ(NetConnStatus(NetSelector("vers"), 0, nullptr, 0), 0x08050200);
    EXPECT_EQ(NetConnStatus(NetSelector("type"), 0, nullptr, 0), 4);
    EXPECT_EQ(NetConnStatus(NetSelector("bbnd"), 0, nullptr, 0), 1);
    EXPECT_EQ(NetConnStatus(NetSelector("conn"), 0, nullptr, 0), int32_t(NetSelector("-dsc")));
    EXPECT_EQ(NetConnStatus(NetSelector("onln"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnStatus(NetSelector("addr"), 0, nullptr, 0), int32_t(SocketGetLocalAddr()));
    // Nothing mapped yet: the socket layer answers for 'upnp'.
    EXPECT_EQ(NetConnStatus(NetSelector("upnp"), 0, nullptr, 0), -1);
    ASSERT_EQ(NetConnConnect(nullptr, "", 0), 0);
    EXPECT_EQ(NetConnStatus(NetSelector("conn"), 0, nullptr, 0), int32_t(NetSelector("+onl")));
    EXPECT_EQ(NetConnStatus(NetSelector("onln"), 0, nullptr, 0), 1);
    // The gateway search started: the discovery sequence runs.
    EXPECT_EQ(ProtoUpnpStatus(ProtoUpnpGetRef(), NetSelector("ctrl"), nullptr, 0), int32_t(NetSelector("disc")));
    EXPECT_EQ(ProtoUpnpStatus(ProtoUpnpGetRef(), NetSelector("macr"), nullptr, 0), int32_t(NetSelector("disc")));
    EXPECT_EQ(NetConnDisconnect(), 0);
    EXPECT_EQ(NetConnStatus(NetSelector("onln"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnShutdown(0), 0);
    EXPECT_EQ(ProtoUpnpGetRef(), nullptr);
    EXPECT_EQ(NetConnStatus(NetSelector("open"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnShutdown(0), -1);
}

TEST_F(NetConnTest, NoUpnpLeavesTheGatewayAlone)
{
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    EXPECT_EQ(ProtoUpnpGetRef(), nullptr);
    EXPECT_EQ(NetConnConnect(nullptr, "peerport=3658", 0), 0);
    EXPECT_EQ(NetConnStatus(NetSelector("upnp"), 0, nullptr, 0), -1);
}

TEST_F(NetConnTest, IdleListRunsAtMostEveryFiveMilliseconds)
{
    IdleLog log;
    IdleLog second;
    // Before start-up nothing runs.
    ASSERT_EQ(NetConnIdleAdd(Record, &log), 0);
    NetConnIdle();
    EXPECT_TRUE(log.ticks.empty());
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    EXPECT_EQ(NetConnIdleAdd(Record, &log), -1); // still registered
    EXPECT_EQ(NetConnIdleAdd(Record, &second), 0);
    NetConnIdle();
    NetConnIdle();
    ASSERT_EQ(log.ticks.size(), 1u);
    EXPECT_EQ(second.ticks.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    NetConnIdle();
    ASSERT_EQ(log.ticks.size(), 2u);
    EXPECT_GE(log.ticks[1] - log.ticks[0], 5u);
    EXPECT_EQ(NetConnIdleDel(Record, &second), 0);
    EXPECT_EQ(NetConnIdleDel(Record, &second), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    NetConnIdle();
    EXPECT_EQ(log.ticks.size(), 3u);
    EXPECT_EQ(second.ticks.size(), 2u);
    // 32 entries in all: this one and 31 more.
    std::vector<int> references(40);
    int32_t stored = 1;
    int32_t result = 0;
    for (int& reference : references)
    {
        result = NetConnIdleAdd(Other, &reference);
        if (result != 0)
            break;
        ++stored;
    }
    EXPECT_EQ(stored, 32);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(NetConnShutdown(0), 0);
    // Shutdown emptied the list.
    EXPECT_EQ(NetConnIdleDel(Record, &log), -1);
}

TEST_F(NetConnTest, MacAddressFromTheFirstEthernetOrWirelessAdapter)
{
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    const struct
    {
        std::vector<AdapterRecord> adapters;
        const char* text;
        int32_t read;
    } cases[] = {
        {{}, "$000000000000", -1},
        {{Adapter(kAdapterTypeOther, 6, 0x10), Adapter(kAdapterTypeEthernet, 8, 0x20)}, "$000000000000", -1},
        {{Adapter(kAdapterTypeOther, 6, 0x10), Adapter(kAdapterTypeWireless, 6, 0xA0),
          Adapter(kAdapterTypeEthernet, 6, 0x01)},
         "$a0b1c2d3e4f5", 0},
        {{Adapter(kAdapterTypeEthernet, 6, 0x0A), Adapter(kAdapterTypeWireless, 6, 0xA0)}, "$0a1b2c3d4e5f", 0},
        // Over the 3600-byte limit (91 records).
        {std::vector<AdapterRecord>(91, Adapter(kAdapterTypeEthernet, 6, 0x0A)), "$000000000000", -3},
    };
    NetConnSetAdapterQuery(FakeAdapters);
    for (const auto& c : cases)
    {
        g_adapters = c.adapters;
        NetConnSetAdapterQuery(FakeAdapters);
        uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(NetConnReadMac(mac), c.read) << c.text;
        EXPECT_EQ(NetConnStatus(NetSelector("macx"), 0, mac, sizeof mac), 0);
        EXPECT_STREQ(NetConnMacAddress(), c.text);
        g_adapters.clear();
        EXPECT_STREQ(NetConnMacAddress(), c.text); // kept
    }
    // A machine without one leaves the caller's bytes as they were.
    uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(NetConnStatus(NetSelector("ethr"), 0, untouched, sizeof untouched), 0);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[5], 6);
    g_queryResult = 87;
    uint8_t mac[6];
    EXPECT_EQ(NetConnReadMac(mac), -2);
    g_queryResult = 0;
}

TEST(NetNameCompare, FoldsCaseAndSkipsBlanksAndHighBytes)
{
    EXPECT_EQ(NetNameCompare("Hello World", "HELLOWORLD"), 0);
    EXPECT_EQ(NetNameCompare("a\tb\x01\x7f\xc3", "AB"), 0);
    EXPECT_EQ(NetNameCompare("abc", "abd"), 'C' - 'D');
    EXPECT_EQ(NetNameCompare("abc", "ab"), 'C');
    EXPECT_EQ(NetNameCompare("", " "), 0);
}
} // namespace
