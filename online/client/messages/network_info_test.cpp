/*
 * Checks the client-information and network-quality messages in three ways: visiting a fresh
 * object to read its member list, sending filled messages through EncodeHeat2 and DecodeHeat2, and
 * reading the enumeration maps. The message tests run in a fixture that sets up the memory groups
 * before an object is made; the enumeration tests create no messages and need none. Two receivers
 * start with leftovers, so that a member the decode skipped shows up as a stale value.
 */
#include "online/client/components/client_classes.h"
#include "online/client/messages/network_info.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The client information and network quality messages against the service's member tables,
// what they carry across the wire, and the enumerations they and the game's messages use.
namespace Fenra::Testing
{
namespace
{
// The memory group goes in twice, once to operator new and once to the constructor. The result is
// held as a base pointer so that one table column can create any of the message classes.
template <class T> std::unique_ptr<Tdf> MakeQualityMessage()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

// The visitor appends one entry for each member, with a bar between entries: the tag, the kind,
// then the size figure of a string or the default of a number or enum. The same object serves as
// both object arguments of visit.
std::string QualityMembers(Tdf& object)
{
    MemberList list;
    object.visit(list, object, object);
    return list.text;
}

struct QualityMessageRow
{
    const char* fullName;
    const char* shortName;
    std::unique_ptr<Tdf> (*create)();
    const char* members;
};

// Also serves the latency test, where name is the ping-site alias and value its milliseconds.
struct EnumRow
{
    const char* name;
    int32_t value;
};
} // namespace

class NetworkQualityMessageTest : public ::testing::Test
{
protected:
    // Declared before groups, which is given its address: members are built in order and destroyed
    // in reverse, so the allocator outlives the groups that use it.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

TEST_F(NetworkQualityMessageTest, EveryClassHasTheTagsKindsAndDefaultsOfTheService)
{
    // Long member texts are split into adjacent literals that the compiler joins, so a space at a
    // break belongs to the text: "string " and "65|" meet as "string 65|". A default shows as its
    // number, so NAT_TYPE_OPEN in NetworkQosData reads "enum 0".
    const QualityMessageRow rows[] = {
        {"Fenra::ClientInfo", "ClientInfo", &MakeQualityMessage<ClientInfo>,
         "0x8B392B00 string 65|0x8B4A6D00 string 65|0x8ECBB400 string 65|0x8F3AF500 string 65|0x8F697200 string "
         "65|0x93392B00 string 65|0x96ED8000 string 17|0xB2F8C000 uint32 0|0xB618C000 string 33|0xC2C87400 "
         "string 17"},
        {"Fenra::ClientMetrics", "ClientMetrics", &MakeQualityMessage<ClientMetrics>,
         "0xD6497600 string 128|0xD73D2100 enum 0"},
        {"Fenra::QosPingSiteInfo", "QosPingSiteInfo", &MakeQualityMessage<QosPingSiteInfo>,
         "0xC3384000 string 65|0xC33C0000 uint16 0|0xCEE84000 string 65"},
        {"Fenra::QosConfigInfo", "QosConfigInfo", &MakeQualityMessage<QosConfigInfo>,
         "0x8B7C3300 struct|0xB2EC0000 uint16 0|0xB34C3300 map|0xCF6A6400 uint32 0"},
        {"Fenra::Util::NetworkQosData", "NetworkQosData", &MakeQualityMessage<Util::NetworkQosData>,
         "0x922C3300 uint32 0|0xBA1D3400 enum 0|0xD62C3300 uint32 0"},
        {"Fenra::NetworkInfo", "NetworkInfo", &MakeQualityMessage<NetworkInfo>,
         "0x86493200 union|0xBACB7000 map|0xBB1BF300 struct"},
        {"Fenra::UpdatePingSiteLatencyRequest", "UpdatePingSiteLatencyRequest",
         &MakeQualityMessage<UpdatePingSiteLatencyRequest>, "0xBACB7000 map"},
    };
    for (const QualityMessageRow& row : rows)
    {
        std::unique_ptr<Tdf> message = row.create();
        EXPECT_STREQ(message->getFullClassName(), row.fullName);
        EXPECT_STREQ(message->getClassName(), row.shortName);
        EXPECT_EQ(QualityMembers(*message), row.members) << row.fullName;
    }
}

TEST_F(NetworkQualityMessageTest, ClientInfoTravelsWholeAndAnEmptyMacIsSentNotOmitted)
{
    ClientInfo sent(kDefaultMemoryGroup);
    sent.setFrameworkVersion("3.5.1.0");
    sent.setBuildDate("Sep 20 2010 22:04:33");
    sent.setClientName("dovgame");
    sent.setClientSkuId("dov-pc");
    sent.setClientVersion("1.0");
    sent.setNetworkSdkVersion("8.5.2.0");
    sent.setEnvironment("prod");
    sent.setLocale(0x656E5553u);
    sent.setPlatform("Windows");
    const std::vector<uint8_t> bytes = EncodeHeat2(sent);
    ClientInfo received(kDefaultMemoryGroup);
    // Decoding keeps a text whose member is missing: the empty address must overwrite this.
    received.setMacAddress("left over");
    ASSERT_EQ(DecodeHeat2(bytes, received), 0u);
    EXPECT_STREQ(received.getMacAddress().c_str(), "");
    EXPECT_STREQ(received.getFrameworkVersion().c_str(), "3.5.1.0");
    EXPECT_STREQ(received.getBuildDate().c_str(), "Sep 20 2010 22:04:33");
    EXPECT_STREQ(received.getClientName().c_str(), "dovgame");
    EXPECT_STREQ(received.getClientSkuId().c_str(), "dov-pc");
    EXPECT_STREQ(received.getClientVersion().c_str(), "1.0");
    EXPECT_STREQ(received.getNetworkSdkVersion().c_str(), "8.5.2.0");
    EXPECT_STREQ(received.getEnvironment().c_str(), "prod");
    EXPECT_EQ(received.getLocale(), 0x656E5553u);
    EXPECT_STREQ(received.getPlatform().c_str(), "Windows");
}

TEST_F(NetworkQualityMessageTest, NetworkInfoWithoutLatenciesStillCarriesAddressAndQuality)
{
    NetworkInfo sent(kDefaultMemoryGroup);
    // Address is a union, so the IP pair has to be made active before its getter is used. The
    // external and internal ends get different ports, 3659 and 3660, so that a swap would be seen.
    sent.getAddress().switchActiveMember(kIpPairAddressMember);
    IpPairAddress* pair = sent.getAddress().getIpPairAddress();
    ASSERT_NE(pair, nullptr);
    pair->getExternalAddress().setIp(0xC0A80117u);
    pair->getExternalAddress().setPort(uint16_t(3659));
    pair->getInternalAddress().setIp(0x0A00002Au);
    pair->getInternalAddress().setPort(uint16_t(3660));
    sent.getQosData().setNatType(NAT_TYPE_STRICT_SEQUENTIAL);
    sent.getQosData().setQosFigure1(125000u);
    sent.getQosData().setQosFigure2(64000u);
    NetworkInfo received(kDefaultMemoryGroup);
    // The sender's map is empty. The stale entry shows that decoding replaces the receiver's map
    // and does not merge into it: one entry before, none after.
    ASSERT_TRUE(received.getPingSiteLatencyByAliasMap().insert("stale") != nullptr);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(sent), received), 0u);
    EXPECT_EQ(received.getPingSiteLatencyByAliasMap().mapSize(), 0u);
    const IpPairAddress* got = received.getAddress().getIpPairAddress();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getExternalAddress().getIp(), 0xC0A80117u);
    EXPECT_EQ(got->getExternalAddress().getPort(), 3659);
    EXPECT_EQ(got->getInternalAddress().getIp(), 0x0A00002Au);
    EXPECT_EQ(got->getInternalAddress().getPort(), 3660);
    EXPECT_EQ(received.getQosData().getNatType(), NAT_TYPE_STRICT_SEQUENTIAL);
    EXPECT_EQ(received.getQosData().getQosFigure1(), 125000u);
    EXPECT_EQ(received.getQosData().getQosFigure2(), 64000u);
}

TEST_F(NetworkQualityMessageTest, LatenciesTravelInKeyOrder)
{
    // Inserted as sjc, ams, iad and expected back as ams, iad, sjc: the order is that of the keys,
    // not of insertion. The ams value equals kPingSiteUnreachable, 268374015 in decimal, so the
    // marker must survive the trip as a plain positive int32.
    UpdatePingSiteLatencyRequest sent(kDefaultMemoryGroup);
    *sent.getPingSiteLatencyByAliasMap().insert("sjc") = 48;
    *sent.getPingSiteLatencyByAliasMap().insert("ams") = 0xFFF0FFF;
    *sent.getPingSiteLatencyByAliasMap().insert("iad") = 112;
    UpdatePingSiteLatencyRequest received(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(sent), received), 0u);
    const PingSiteLatencyMap& map = received.getPingSiteLatencyByAliasMap();
    ASSERT_EQ(map.mapSize(), 3u);
    const EnumRow expected[] = {{"ams", 0xFFF0FFF}, {"iad", 112}, {"sjc", 48}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(map.entryAt(i)->key.c_str(), expected[i].name);
        EXPECT_EQ(map.entryAt(i)->value, expected[i].value);
    }
}

TEST(NetworkQualityEnums, TheTablesHoldTheirEntriesInOrder)
{
    // The rows repeat the numbers by hand instead of using the enumerators, so that renumbering an
    // enumerator and its table together still fails the test.
    const EnumRow upnp[] = {{"UPNP_UNKNOWN", 0}, {"UPNP_ENABLED", 1}};
    const EnumRow nat[] = {{"NAT_TYPE_OPEN", 0},
                           {"NAT_TYPE_MODERATE", 1},
                           {"NAT_TYPE_STRICT_SEQUENTIAL", 2},
                           {"NAT_TYPE_STRICT", 3},
                           {"NAT_TYPE_UNKNOWN", 4}};
    const EnumRow client[] = {{"CLIENT_TYPE_GAMEPLAY_USER", 0},    {"CLIENT_TYPE_CONSOLE_USER", 0},
                              {"CLIENT_TYPE_HTTP_USER", 1},        {"CLIENT_TYPE_WEB_ACCESS_LAYER", 1},
                              {"CLIENT_TYPE_DEDICATED_SERVER", 2}, {"CLIENT_TYPE_INVALID", 3}};
    const EnumRow platform[] = {{"INVALID", 0}, {"xbl2", 1}, {"ps3", 2}, {"wii", 3}, {"pc", 4}, {"common", 5}};
    const EnumRow presence[] = {
        {"PRESENCE_MODE_NONE", 0}, {"PRESENCE_MODE_STANDARD", 1}, {"PRESENCE_MODE_PRIVATE", 2}};
    const EnumRow external[] = {{"NONE", 0},     {"XBOX", 1},           {"PS3", 2},     {"WII", 32},
                                {"MOBILE", 33},  {"LEGACYPROFILEID", 34}, {"VERIZON", 35}, {"FACEBOOK", 36},
                                {"FACEBOOK_OTCOM", 37}, {"BEBO", 38},   {"FRIENDSTER", 39}};
    // The map is held by reference, so each row looks at the table the program itself uses. The
    // value-initialised argument, as in UpnpStatus(), picks the overload by its type.
    const struct
    {
        const char* enumeration;
        const TdfEnumMap& map;
        const EnumRow* rows;
        uint32_t count;
    } tables[] = {
        {"UpnpStatus", tdfEnumMapOf(UpnpStatus()), upnp, 2},
        {"NatType", tdfEnumMapOf(NatType()), nat, 5},
        {"ClientType", tdfEnumMapOf(ClientType()), client, 6},
        {"ClientPlatformType", tdfEnumMapOf(ClientPlatformType()), platform, 6},
        {"PresenceMode", tdfEnumMapOf(PresenceMode()), presence, 3},
        {"ExternalSystemType", tdfEnumMapOf(ExternalSystemType()), external, 11},
    };
    for (const auto& table : tables)
    {
        // Checked first so that the loop does not read past the map's entries: with equal counts,
        // i stays inside both arrays.
        ASSERT_EQ(table.map.getCount(), table.count) << table.enumeration;
        for (uint32_t i = 0; i < table.count; ++i)
        {
            EXPECT_STREQ(table.map.getEntries()[i].name, table.rows[i].name) << table.enumeration << " " << i;
            EXPECT_EQ(table.map.getEntries()[i].value, table.rows[i].value) << table.rows[i].name;
        }
    }
    // The enumerators themselves carry the same numbers.
    const ExternalSystemType systems[] = {
        ExternalSystemType::NONE,    ExternalSystemType::XBOX,     ExternalSystemType::PS3,
        ExternalSystemType::WII,     ExternalSystemType::MOBILE,   ExternalSystemType::LEGACYPROFILEID,
        ExternalSystemType::VERIZON, ExternalSystemType::FACEBOOK, ExternalSystemType::FACEBOOK_OTCOM,
        ExternalSystemType::BEBO,    ExternalSystemType::FRIENDSTER};
    // Walks systems and external by one index, so both must list the enumerators in the same
    // order. The cast is needed because a scoped enum does not convert to an integer by itself.
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(int32_t(systems[i]), external[i].value) << external[i].name;
}

TEST(NetworkQualityEnums, SharedValuesNameTheFirstAndUnknownValuesNameNone)
{
    // Starts at a number no ClientType row has, so the 0 expected next must have been written by
    // the lookup. The lower-case spelling shows that findByName ignores case.
    int32_t value = -1;
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByName("client_type_console_user", &value));
    EXPECT_EQ(value, 0);
    const char* name = nullptr;
    // Gameplay and console users share 0, and a lookup by value gives the earlier row. For 1 it is
    // likewise CLIENT_TYPE_HTTP_USER and not CLIENT_TYPE_WEB_ACCESS_LAYER.
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByValue(0, &name));
    EXPECT_STREQ(name, "CLIENT_TYPE_GAMEPLAY_USER");
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByValue(1, &name));
    EXPECT_STREQ(name, "CLIENT_TYPE_HTTP_USER");
    // A miss returns false and still writes the name, replacing the one left by the call before
    // with "UNKNOWN".
    EXPECT_FALSE(tdfEnumMapOf(ClientType()).findByValue(7, &name));
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_TRUE(tdfEnumMapOf(ClientPlatformType()).findByName("PC", &value));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(tdfEnumMapOf(ExternalSystemType()).findByValue(3, &name));
    EXPECT_TRUE(tdfEnumMapOf(ExternalSystemType()).findByValue(37, &name));
    EXPECT_STREQ(name, "FACEBOOK_OTCOM");
}
} // namespace Fenra::Testing
