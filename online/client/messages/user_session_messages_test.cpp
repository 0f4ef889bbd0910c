/*
 * Checks the user messages from three sides. A table pairs each class with the text that visiting
 * its members must give; round trips through EncodeHeat2 and DecodeHeat2 show that values,
 * defaults and nested objects arrive; and copies are changed to show that their source stays as it
 * was. The enumeration test then looks names and numbers up in both directions. The message tests
 * run in a fixture whose memory groups stand ready before the first object, while the enumeration
 * test creates no message and needs none.
 */
#include "online/client/messages/user_session_messages.h"

#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The user and user-session messages against the service's member tables, their decoding
// defaults, the session data the notifications embed, and the enumerations.
namespace Fenra::Testing
{
namespace
{
// The memory group is given to operator new and again to the constructor. Returning a Tdf pointer
// lets the table hold the makers of all these classes in one column.
template <class T> std::unique_ptr<Tdf> MakeSessionMessage()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

// Turns the member list into text, one entry for each member in visiting order: tag, kind, then
// the size figure of a string or the default of a number, enum or bool. Kinds such as struct,
// union, map, list and blob have nothing after the name.
std::string SessionMembers(Tdf& object)
{
    MemberList list;
    object.visit(list, object, object);
    return list.text;
}

struct SessionMessageRow
{
    const char* fullName;
    const char* shortName;
    std::unique_ptr<Tdf> (*create)();
    const char* members;
};
} // namespace

class UserSessionMessageTest : public ::testing::Test
{
protected:
    // Must stay above groups, which keeps working with its address: destruction runs in reverse
    // order, so the allocator is still there when the groups go.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

TEST_F(UserSessionMessageTest, EveryClassHasTheTagsKindsAndDefaultsOfTheService)
{
    // The size figures are in decimal here and in hexadecimal in the header: 0x101 reads 257, 0x41
    // reads 65, 0x3D reads 61 and 0x21 reads 33. The table also covers address classes and
    // NetworkQosData, which come from the included headers. A long text is split into adjacent
    // literals, and a space at the end of a piece is part of the text.
    const SessionMessageRow rows[] = {
        {"Fenra::UserIdentification", "UserIdentification", &MakeSessionMessage<UserIdentification>,
         "0x86990000 int64 0|0x86CBE300 uint32 0|0x9788A200 blob|0x978A6400 uint64 0|0xA6400000 int64 "
         "0|0xBA1B6500 string 257"},
        {"Fenra::UserSessionExtendedData", "UserSessionExtendedData", &MakeSessionMessage<UserSessionExtendedData>,
         "0x86493200 union|0x8B0CC000 string 65|0x8ED87000 map|0x8F4E4000 string 5|0x8F687200 "
         "variable|0x92D87000 map|0xA379A700 bitfield|0xC33B2D00 list|0xC6487400 struct|0xD61D3400 uint64 "
         "0|0xD6CCF400 list"},
        {"Fenra::UserData", "UserData", &MakeSessionMessage<UserData>,
         "0x96487400 struct|0x9AC9F300 bitfield|0xD7397200 struct"},
        {"Fenra::UserStatus", "UserStatus", &MakeSessionMessage<UserStatus>, "0x9AC9F300 bitfield|0xA6400000 int64 0"},
        {"Fenra::NotifyUserAdded", "NotifyUserAdded", &MakeSessionMessage<NotifyUserAdded>,
         "0x921D2100 struct|0xD7397200 struct"},
        {"Fenra::UserSessionExtendedDataUpdate", "UserSessionExtendedDataUpdate",
         &MakeSessionMessage<UserSessionExtendedDataUpdate>, "0x921D2100 struct|0xD73A6400 int64 0"},
        {"Fenra::NotifyUserRemoved", "NotifyUserRemoved", &MakeSessionMessage<NotifyUserRemoved>, "0x8B5A6400 int64 0"},
        {"Fenra::UserSessionDisconnectReason", "UserSessionDisconnectReason",
         &MakeSessionMessage<UserSessionDisconnectReason>, "0xCE4C8000 enum 0"},
        {"Fenra::GeoLocationData", "GeoLocationData", &MakeSessionMessage<GeoLocationData>,
         "0x8EED3900 string 4|0x8F4E4000 string 257|0xA6400000 int64 0|0xB21D0000 int32 "
         "-2147483648|0xB2FB8000 int32 -2147483648|0xBF0D0000 bool false|0xCF400000 string 4"},
        {"Fenra::LookupUsersRequest", "LookupUsersRequest", &MakeSessionMessage<LookupUsersRequest>,
         "0xB34E7000 enum 0|0xD6CCF400 list"},
        {"Fenra::LookupUsersResponse", "LookupUsersResponse", &MakeSessionMessage<LookupUsersResponse>,
         "0xD6CCF400 list"},
        {"Fenra::UserDataResponse", "UserDataResponse", &MakeSessionMessage<UserDataResponse>, "0xD6CCF400 list"},
        {"Fenra::FetchExtendedDataRequest", "FetchExtendedDataRequest", &MakeSessionMessage<FetchExtendedDataRequest>,
         "0x8B5A6400 int64 0"},
        {"Fenra::CheckOnlineStatusRequest", "CheckOnlineStatusRequest", &MakeSessionMessage<CheckOnlineStatusRequest>,
         "0x8B5A6400 int64 0"},
        {"Fenra::OnlineStatus", "OnlineStatus", &MakeSessionMessage<OnlineStatus>, "0x8B5A6400 bool false"},
        {"Fenra::UpdateUserSessionAttributeRequest", "UpdateUserSessionAttributeRequest",
         &MakeSessionMessage<UpdateUserSessionAttributeRequest>,
         "0x874A6400 uint32 0|0xBF097200 bool false|0xDA1B3500 int32 0"},
        {"Fenra::UpdateHardwareFlagsRequest", "UpdateHardwareFlagsRequest",
         &MakeSessionMessage<UpdateHardwareFlagsRequest>, "0xA379A700 bitfield"},
        {"Fenra::UpdateUserSessionClientDataRequest", "UpdateUserSessionClientDataRequest",
         &MakeSessionMessage<UpdateUserSessionClientDataRequest>, "0x8F687200 variable"},
        {"Fenra::SetUserInfoAttributeRequest", "SetUserInfoAttributeRequest",
         &MakeSessionMessage<SetUserInfoAttributeRequest>, "0x874D3600 uint64 0|0xB61CEB00 uint64 0|0xD6CCF400 list"},
        {"Fenra::EntityLookupRequest", "EntityLookupRequest", &MakeSessionMessage<EntityLookupRequest>,
         "0xBA1B6500 string 65|0xD39C2500 string 61"},
        {"Fenra::EntityLookupResponse", "EntityLookupResponse", &MakeSessionMessage<EntityLookupResponse>,
         "0xBE990000 objectid"},
        {"Fenra::EntryCriteriaError", "EntryCriteriaError", &MakeSessionMessage<EntryCriteriaError>,
         "0x9A3CB400 string 33"},
        {"Fenra::Util::NetworkQosData", "NetworkQosData", &MakeSessionMessage<Util::NetworkQosData>,
         "0x922C3300 uint32 0|0xBA1D3400 enum 0|0xD62C3300 uint32 0"},
        {"Fenra::IpAddress", "IpAddress", &MakeSessionMessage<IpAddress>, "0xA7000000 uint32 0|0xC2FCB400 uint16 0"},
        {"Fenra::HostNameAddress", "HostNameAddress", &MakeSessionMessage<HostNameAddress>,
         "0xBA1B6500 string 257|0xC2FCB400 uint16 0"},
        {"Fenra::IpPairAddress", "IpPairAddress", &MakeSessionMessage<IpPairAddress>, "0x978A7000 struct|0xA6EA7000 struct"},
        {"Fenra::XboxClientAddress", "XboxClientAddress", &MakeSessionMessage<XboxClientAddress>,
         "0xE2493200 blob|0xE35A6400 uint64 0"},
        {"Fenra::XboxServerAddress", "XboxServerAddress", &MakeSessionMessage<XboxServerAddress>,
         "0xC2FCB400 uint16 0|0xCE9D2500 string 65|0xCF6A6400 uint32 0"},
    };
    for (const SessionMessageRow& row : rows)
    {
        // Adds the class name to any failure below, as the loop would otherwise not tell which row
        // failed.
        SCOPED_TRACE(row.fullName);
        std::unique_ptr<Tdf> object = row.create();
        EXPECT_STREQ(object->getFullClassName(), row.fullName);
        EXPECT_STREQ(object->getClassName(), row.shortName);
        EXPECT_EQ(object->getTdfId(), 0u);
        EXPECT_FALSE(object->isRegisteredTdf());
        EXPECT_EQ(SessionMembers(*object), row.members);
        // Cloning through the base pointer must still make the full class, which the name of the
        // copy shows.
        std::unique_ptr<Tdf> copy(object->clone(kDefaultMemoryGroup));
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->getFullClassName(), row.fullName);
    }
}

TEST_F(UserSessionMessageTest, DecodingWithoutAMemberLeavesItsDefault)
{
    // A payload with one member only: every other member keeps what the constructor gave it.
    GeoLocationData onlyUser(kDefaultMemoryGroup);
    onlyUser.setFenraId(int64_t(0x123456789AB));
    GeoLocationData geo(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(onlyUser), geo), 0u);
    EXPECT_EQ(geo.getFenraId(), int64_t(0x123456789AB));
    // Compared as unsigned so that the marker INT32_MIN can be written as 0x80000000; a zero here
    // would mean that the default was lost.
    EXPECT_EQ(uint32_t(geo.getGeoValueA()), 0x80000000u);
    EXPECT_EQ(uint32_t(geo.getGeoValueB()), 0x80000000u);
    EXPECT_FALSE(geo.getGeoFlag());
    EXPECT_STREQ(geo.getGeoCodeA().c_str(), "");

    // Nested objects, enums and numbers all start at the table's default.
    UserSessionExtendedData data(kDefaultMemoryGroup);
    // An empty payload is accepted: 0 comes back and the object stays as it was constructed.
    ASSERT_EQ(DecodeHeat2({}, data), 0u);
    // 127 is the index the address reports while no kind of address is active.
    EXPECT_EQ(data.getAddress().getActiveMemberIndex(), 127u);
    EXPECT_EQ(data.getQosData().getNatType(), NAT_TYPE_OPEN);
    EXPECT_EQ(data.getValue64(), 0u);
    EXPECT_EQ(data.getClientData().get(), nullptr);
    EXPECT_EQ(data.getValueList().vectorSize(), 0u);
    UserSessionDisconnectReason reason(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2({}, reason), 0u);
    EXPECT_EQ(reason.getReason(), DUPLICATE_LOGIN);
    LookupUsersRequest lookup(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2({}, lookup), 0u);
    EXPECT_EQ(lookup.getLookupType(), LookupType::FENRA_ID);
    // Checked without any decode, so the false is the constructor's own default.
    UpdateUserSessionAttributeRequest attribute(kDefaultMemoryGroup);
    EXPECT_FALSE(attribute.getFlag());
}

TEST_F(UserSessionMessageTest, SessionDataTravelsWholeAndACopyHasItsOwn)
{
    UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
    update.setFenraId(int64_t(0x7000000000000041));
    // A reference into update, not a separate object: what is set through it is what gets encoded.
    UserSessionExtendedData& data = update.getExtendedData();
    // The union must be switched before the pair is used, since the getter's pointer is
    // dereferenced at once. The external end gets an IP and the internal end a port, which shows
    // that both halves travel.
    data.getAddress().switchActiveMember(kIpPairAddressMember);
    data.getAddress().getIpPairAddress()->getExternalAddress().setIp(0x5DB8D822u);
    data.getAddress().getIpPairAddress()->getInternalAddress().setPort(3659);
    data.getText().set("rank gold");
    data.getShortText().set("eu");
    *data.getSecondDataMap().insert(4u) = -9;
    *data.getDataMap().insert(7u) = 1200;
    data.getHardwareFlags().setBits(0x5u);
    *data.getValueList().pullBack() = -31;
    *data.getValueList().pullBack() = 62;
    data.getQosData().setNatType(NAT_TYPE_STRICT);
    data.getQosData().setQosFigure1(5120u);
    data.getQosData().setQosFigure2(640u);
    // Has the top bit set, so it is beyond the range of int64; reading it back as signed would
    // give a negative number.
    data.setValue64(0xFEDCBA9876543210ull);
    FenraObjectId object;
    object.id = 77;
    object.type.componentId = 4;
    object.type.typeId = 1;
    *data.getObjectIdList().pullBack() = object;

    const std::vector<uint8_t> bytes = EncodeHeat2(update);
    UserSessionExtendedDataUpdate decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u);
    // Encoding the decoded message again must give the same bytes, which also covers members the
    // single checks below leave out, such as the internal IP.
    EXPECT_EQ(EncodeHeat2(decoded), bytes);
    // Bound to decoded itself, so the check of got after the copies are changed still sees the
    // source.
    const UserSessionExtendedData& got = decoded.getExtendedData();
    EXPECT_EQ(decoded.getFenraId(), int64_t(0x7000000000000041));
    ASSERT_EQ(got.getAddress().getActiveMemberIndex(), uint32_t(kIpPairAddressMember));
    EXPECT_EQ(got.getAddress().getIpPairAddress()->getExternalAddress().getIp(), 0x5DB8D822u);
    EXPECT_EQ(got.getAddress().getIpPairAddress()->getInternalAddress().getPort(), 3659);
    EXPECT_STREQ(got.getText().c_str(), "rank gold");
    EXPECT_STREQ(got.getShortText().c_str(), "eu");
    // The two maps have the same type; the different keys, 4 and 7, make sure that neither arrives
    // under the other's tag.
    EXPECT_EQ(*got.getSecondDataMap().find(4u), -9);
    EXPECT_EQ(*got.getDataMap().find(7u), 1200);
    EXPECT_EQ(got.getHardwareFlags().getBits(), 0x5u);
    ASSERT_EQ(got.getValueList().vectorSize(), 2u);
    EXPECT_EQ(got.getValueList()[0], -31);
    EXPECT_EQ(got.getValueList()[1], 62);
    EXPECT_EQ(got.getQosData().getNatType(), NAT_TYPE_STRICT);
    EXPECT_EQ(got.getQosData().getQosFigure1(), 5120u);
    EXPECT_EQ(got.getQosData().getQosFigure2(), 640u);
    EXPECT_EQ(got.getValue64(), 0xFEDCBA9876543210ull);
    ASSERT_EQ(got.getObjectIdList().vectorSize(), 1u);
    EXPECT_EQ(got.getObjectIdList()[0].id, 77);
    EXPECT_EQ(got.getObjectIdList()[0].type.componentId, 4);
    EXPECT_EQ(got.getObjectIdList()[0].type.typeId, 1);

    // Copies and clones point at their own session data.
    std::unique_ptr<UserSessionExtendedDataUpdate> clone(decoded.clone(kDefaultMemoryGroup));
    ASSERT_NE(clone, nullptr);
    UserSessionExtendedDataUpdate copy(kDefaultMemoryGroup);
    ASSERT_TRUE(Tdf::copyInto(copy, decoded));
    // Each copy must equal the source at first and is then changed. The text lies in the embedded
    // data and the IP deeper still, inside the address union, so sharing at either level would
    // alter decoded, which is checked after the loop. The comparison of bytes has to come before
    // the changes, as the copies differ from the source afterwards.
    for (UserSessionExtendedDataUpdate* other : {clone.get(), &copy})
    {
        EXPECT_NE(&other->getExtendedData(), &decoded.getExtendedData());
        EXPECT_EQ(EncodeHeat2(*other), bytes);
        other->getExtendedData().getText().set("changed");
        other->getExtendedData().getAddress().getIpPairAddress()->getExternalAddress().setIp(1u);
    }
    EXPECT_STREQ(decoded.getExtendedData().getText().c_str(), "rank gold");
    EXPECT_EQ(got.getAddress().getIpPairAddress()->getExternalAddress().getIp(), 0x5DB8D822u);

    // Both embedded objects get a value, so copyInto has to reach into each of them.
    NotifyUserAdded added(kDefaultMemoryGroup);
    added.getUserInfo().setName("Kestrel");
    added.getExtendedData().setValue64(9u);
    NotifyUserAdded addedCopy(kDefaultMemoryGroup);
    ASSERT_TRUE(Tdf::copyInto(addedCopy, added));
    EXPECT_NE(&addedCopy.getExtendedData(), &added.getExtendedData());
    EXPECT_EQ(addedCopy.getExtendedData().getValue64(), 9u);
    EXPECT_STREQ(addedCopy.getUserInfo().getName().c_str(), "Kestrel");
}

TEST_F(UserSessionMessageTest, LookupListsHoldTheirElementsInTheListsGroup)
{
    // The request lives in another group than the message decoded from it, and its elements must
    // report the request's group, not the default one.
    LookupUsersRequest request(kTemporaryMemoryGroup);
    request.setLookupType(LookupType::PERSONA_NAME);
    UserIdentification* first = request.getUserIdentificationList().pullBack();
    ASSERT_NE(first, nullptr);
    first->setName("Vega");
    // The first element is used again after this call, so the test relies on elements keeping
    // their address when the list grows.
    UserIdentification* second = request.getUserIdentificationList().pullBack();
    second->setFenraId(int64_t(-5));
    EXPECT_EQ(first->getMemoryGroup(), kTemporaryMemoryGroup);
    LookupUsersRequest decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(request), decoded), 0u);
    EXPECT_EQ(decoded.getLookupType(), LookupType::PERSONA_NAME);
    ASSERT_EQ(decoded.getUserIdentificationList().vectorSize(), 2u);
    EXPECT_STREQ(decoded.getUserIdentificationList().at(0)->getName().c_str(), "Vega");
    EXPECT_EQ(decoded.getUserIdentificationList().at(1)->getFenraId(), int64_t(-5));

    UserDataResponse users(kDefaultMemoryGroup);
    UserData* user = users.getUserDataList().pullBack();
    user->getStatusFlags().setBits(3u);
    user->getUserInfo().setAccountId(int64_t(88));
    // The host name sits several levels down: list element, extended data, address union, host
    // address. Decoding has to rebuild each level, including which kind of address is active.
    user->getExtendedData().getAddress().switchActiveMember(kHostNameAddressMember);
    user->getExtendedData().getAddress().getHostNameAddress()->setHostName("relay.example");
    UserDataResponse usersBack(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(users), usersBack), 0u);
    ASSERT_EQ(usersBack.getUserDataList().vectorSize(), 1u);
    const UserData& back = *usersBack.getUserDataList().at(0);
    EXPECT_EQ(back.getStatusFlags().getBits(), 3u);
    EXPECT_EQ(back.getUserInfo().getAccountId(), int64_t(88));
    ASSERT_NE(back.getExtendedData().getAddress().getHostNameAddress(), nullptr);
    EXPECT_STREQ(back.getExtendedData().getAddress().getHostNameAddress()->getHostName().c_str(), "relay.example");
}

TEST(UserSessionEnums, NamesAndValuesBothWays)
{
    struct SessionEnumRow
    {
        const TdfEnumMap& map;
        const char* name;
        int32_t value;
    };
    // Lookups in both directions can use one table because no number occurs twice within a map
    // here; with shared numbers, a search by value would give the first name alone.
    const SessionEnumRow rows[] = {
        {tdfEnumMapOf(LookupType()), "FENRA_ID", 0},
        {tdfEnumMapOf(LookupType()), "PERSONA_NAME", 1},
        {tdfEnumMapOf(LookupType()), "EXTERNAL_ID", 2},
        {tdfEnumMapOf(LookupType()), "ACCOUNT_ID", 3},
        {tdfEnumMapOf(UserSessionDisconnectReasonType()), "DUPLICATE_LOGIN", 0},
        {tdfEnumMapOf(NatType()), "NAT_TYPE_OPEN", 0},
        {tdfEnumMapOf(NatType()), "NAT_TYPE_MODERATE", 1},
        {tdfEnumMapOf(NatType()), "NAT_TYPE_STRICT_SEQUENTIAL", 2},
        {tdfEnumMapOf(NatType()), "NAT_TYPE_STRICT", 3},
        {tdfEnumMapOf(NatType()), "NAT_TYPE_UNKNOWN", 4},
    };
    for (const SessionEnumRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const char* name = nullptr;
        EXPECT_TRUE(row.map.findByValue(row.value, &name));
        EXPECT_STREQ(name, row.name);
        // -1 is in no row, so the number compared below must come from findByName.
        int32_t value = -1;
        ASSERT_TRUE(row.map.findByName(row.name, &value));
        EXPECT_EQ(value, row.value);
    }
    // The rows above prove only that these names exist; the counts prove that there are no others.
    EXPECT_EQ(tdfEnumMapOf(LookupType()).getCount(), 4u);
    EXPECT_EQ(tdfEnumMapOf(UserSessionDisconnectReasonType()).getCount(), 1u);
    int32_t value = -1;
    // Case does not matter but the whole name does: persona_Name is found as 1, while the prefix
    // PERSONA is not found.
    ASSERT_TRUE(tdfEnumMapOf(LookupType()).findByName("persona_Name", &value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(tdfEnumMapOf(LookupType()).findByName("PERSONA", &value));
    const char* name = nullptr;
    // 4 is one past ACCOUNT_ID. A miss returns false and sets the name to "UNKNOWN", so the
    // pointer does not stay null.
    EXPECT_FALSE(tdfEnumMapOf(LookupType()).findByValue(4, &name));
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_FALSE(tdfEnumMapOf(UserSessionDisconnectReasonType()).findByValue(1, &name));
    EXPECT_STREQ(name, "UNKNOWN");
}
} // namespace Fenra::Testing
