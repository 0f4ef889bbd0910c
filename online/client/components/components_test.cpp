/*
 * Checks the component proxies and their message classes against tables written out by hand. The
 * class tests create each message, list its members through a visitor, and send it through Encode
 * and Decode to compare what comes back. The name tests build proxies without a component manager
 * and ask them for command, error and notification names, first for picked ids and then over whole
 * ranges. The enum tests compare the tables row by row and through both lookups. The last test
 * starts a real hub and follows which component manager holds which proxy, ending with a count of
 * live allocations.
 */
#include "online/client/components/authentication_component.h"
#include "online/client/components/redirector_component.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/server_locator.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The Redirector, Util and Authentication proxies and their message classes: the name tables,
// the members of every class as the service defines them, Heat2 round trips, and where the hub
// puts the proxies.
namespace Fenra::Testing
{
namespace
{
// Encodes the object into a fresh buffer and returns a copy of the bytes between data and tail, so
// the result outlives the buffer. A failed encode is reported without stopping the test, and
// whatever was written by then is still returned. The object is handed over twice because the
// visitor takes two objects and here the outermost one fills both places.
std::vector<uint8_t> Encode(Tdf& object)
{
    // The buffer starts with size zero, so its room has to grow while the encoder writes.
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(object, object));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// Decodes the bytes into an existing object and returns the decoder's result, where the tests take
// 0 as success. The bytes come by value because the buffer works directly on the vector's memory:
// the copy is this function's own and lives until the decode is done. An empty vector is valid
// input and stands for a message that carries no members.
uint32_t Decode(std::vector<uint8_t> bytes, Tdf& into)
{
    RawBuffer buffer(bytes.data(), uint32_t(bytes.size()));
    // Wrapping the memory does not by itself make it content. Moving the tail past the bytes does,
    // and without this step the decoder would find an empty buffer.
    buffer.put(uint32_t(bytes.size()));
    Heat2Decoder decoder(false);
    return decoder.decode(buffer, into);
}

// Creates a message in the default memory group and passes the same group to its constructor.
// Because it takes no arguments and returns the base type, every instantiation has the same
// signature, and its address fits the create field of a ClassRow whatever T is.
template <class T> std::unique_ptr<Tdf> make()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

using namespace Redirector;
using namespace Util;
using namespace Authentication;

// One expected class. The name is written without the leading Fenra::, and members is the text
// that MemberList should build: tag, kind and default for each member, joined by a bar. The number
// after string is its size, so "string 257" says nothing about the default. Kinds such as list,
// struct, union, map and blob stand without a number.
struct ClassRow
{
    const char* name;
    // A function rather than an object, since the test needs two separate instances of each class:
    // one to encode and one to decode into.
    std::unique_ptr<Tdf> (*create)();
    const char* members;
};
} // namespace

// Gives each test its own allocator behind the memory groups, so the messages created with
// kDefaultMemoryGroup have somewhere to come from.
class ComponentClassTest : public ::testing::Test
{
protected:
    // Declared before groups, which takes its address. Members are destroyed in reverse order, so
    // the allocator also outlives the groups that refer to it.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

// A changed tag, kind, string size, default or member order shows up here as a difference in the
// text. The same loop checks the names and the id of each class, then a round trip.
TEST_F(ComponentClassTest, EveryClassHasTheMembersTagsKindsAndDefaultsOfTheService)
{
    // The text carries the declared default of a member and not its current value: the
    // LoginRequest row ends with "enum 0" although a new LoginRequest holds AUTHTOKEN, which is 1.
    // Members appear in the order of the visit, and in these rows that is ascending by tag, so a
    // new member belongs at its sorted place. Neighbouring string literals are joined by the
    // language, therefore a row broken over two lines must keep the space on one side of the
    // break.
    const ClassRow rows[] = {
        {"Redirector::IpAddress", &make<Redirector::IpAddress>,
         "0xA2FCF400 string 257|0xA7000000 uint32 0|0xC2FCB400 uint16 0"},
        {"Redirector::XboxServerAddress", &make<Redirector::XboxServerAddress>,
         "0xC2FCB400 uint16 0|0xCE990000 uint32 0|0xCE9D2500 string 65"},
        {"Redirector::ServerAddressInfo", &make<Redirector::ServerAddressInfo>,
         "0x86493200 union|0xD39C2500 enum 0"},
        {"Redirector::ServerEndpointInfo", &make<Redirector::ServerEndpointInfo>,
         "0x864CB300 list|0x8E886E00 string 33|0x9258C000 string 33|0x96E8C000 string 33|0xC32BF400 string "
         "33"},
        {"Redirector::ServerInstance", &make<Redirector::ServerInstance>,
         "0x8F790000 string 257|0x96E93000 list|0xA6400000 int32 -1|0xB2F86400 int32 0|0xBA1B6500 string "
         "257|0xCF68C000 bool true"},
        {"Redirector::AddressRemapEntry", &make<Redirector::AddressRemapEntry>,
         "0x930CB400 uint16 0|0xB61CEB00 uint32 0|0xCE990000 uint32 0|0xCE9C0000 uint32 0|0xCF0CB400 uint16 "
         "0"},
        {"Redirector::NameRemapEntry", &make<Redirector::NameRemapEntry>,
         "0x930CB400 uint16 0|0xCE990000 uint32 0|0xCE9C0000 string 257|0xCE9D2500 string 65|0xCF0CB400 "
         "uint16 0"},
        {"Redirector::XboxId", &make<Redirector::XboxId>, "0x9F486700 string 33|0xE35A6400 uint64 0"},
        {"Redirector::ServerInstanceRequest", &make<Redirector::ServerInstanceRequest>,
         "0x8B392B00 string 65|0x8B4A6D00 string 65|0x8ECBB400 string 65|0x8F3AF500 string 65|0x8F697200 "
         "string 65|0x93392B00 string 65|0x96ED8000 string 17|0x9B0A6400 union|0xB2F8C000 uint32 "
         "0|0xBA1B6500 string 65|0xC2C87400 string 17|0xC32BE600 string 33"},
        {"Redirector::ServerInstanceInfo", &make<Redirector::ServerInstanceInfo>,
         "0x86493200 union|0x86D87000 list|0xB739F300 list|0xBAD87000 list|0xCE58F500 bool false|0xE24BB300 "
         "uint32 0"},
        {"Redirector::ServerInstanceError", &make<Redirector::ServerInstanceError>, "0xB739F300 list"},
        {"Redirector::ServerListRequest", &make<Redirector::ServerListRequest>,
         "0x8EED0000 uint32 0|0x96ED8000 string 257|0xBA1B6500 string 257|0xC2C87400 string 257|0xC32BE600 "
         "string 257"},
        {"Redirector::ServerInfoData", &make<Redirector::ServerInfoData>,
         "0x86D87000 list|0x8B4A6D00 string 257|0x8F697200 list|0x925C2F00 string 257|0xA6ECF400 "
         "list|0xA7697200 list|0xB2F8EE00 string 257|0xB73D3200 struct|0xBA1B6500 string 65|0xBAD87000 "
         "list|0xCF6A6400 uint32 0|0xDA5CB300 string 257|0xE24BB300 uint32 0|0xE2DCF400 list|0xE33B3600 "
         "list"},
        {"Util::ClientData", &make<Util::ClientData>,
         "0xA69D2F00 bool false|0xB21BA700 uint32 0|0xD39C2500 enum 0"},
        {"Util::FetchClientConfigRequest", &make<Util::FetchClientConfigRequest>, "0x8E6A6400 string 65"},
        {"Util::FetchConfigResponse", &make<Util::FetchConfigResponse>, "0x8EFBA600 map"},
        {"Util::PingResponse", &make<Util::PingResponse>, "0xCF4A6D00 uint32 0"},
        {"Util::PreAuthRequest", &make<Util::PreAuthRequest>,
         "0x8E487400 struct|0x8E9BA600 struct|0x9A38F200 struct"},
        {"Util::PreAuthResponse", &make<Util::PreAuthResponse>,
         "0x8E993300 list|0x8EFBA600 struct|0xC6FCF300 struct|0xCF697200 string 257"},
        {"Util::GetTelemetryServerRequest", &make<Util::GetTelemetryServerRequest>, "0x8ED86300 string 33"},
        {"Util::GetTelemetryServerResponse", &make<Util::GetTelemetryServerResponse>,
         "0x864CB300 string 65|0x86EBEE00 bool false|0x929CE100 string 1025|0x9A9B3400 string "
         "1025|0xB2F8C000 uint32 0|0xBAFBEB00 string 1025|0xC2FCB400 uint32 0|0xCE4B3900 uint32 0|0xCEB97900 "
         "string 513|0xCF08F400 uint32 0"},
        {"Util::GetTickerServerResponse", &make<Util::GetTickerServerResponse>,
         "0x864CB300 string 65|0xC2FCB400 uint32 0|0xCEB97900 string 513"},
        {"Util::PssConfig", &make<Util::PssConfig>,
         "0x864CB300 string 65|0xBE993300 list|0xC2AA6400 string 65|0xC2FCB400 uint32 0|0xD29A6400 uint32 0"},
        {"Util::UserOptions", &make<Util::UserOptions>, "0xD2DBF000 enum 0"},
        {"Util::PostAuthResponse", &make<Util::PostAuthResponse>,
         "0xC33CC000 struct|0xD25B2500 struct|0xD298EB00 struct|0xD72BF000 struct"},
        {"Util::UserSettingsLoadRequest", &make<Util::UserSettingsLoadRequest>,
         "0xAE5E4000 string 33|0xD6990000 int64 0"},
        {"Util::UserSettingsSaveRequest", &make<Util::UserSettingsSaveRequest>,
         "0x921D2100 string 3001|0xAE5E4000 string 33|0xD6990000 int64 0"},
        {"Util::UserSettingsResponse", &make<Util::UserSettingsResponse>,
         "0x921D2100 string 3001|0xAE5E4000 string 33"},
        {"Util::UserSettingsLoadAllRequest", &make<Util::UserSettingsLoadAllRequest>, "0xD6990000 int64 0"},
        {"Util::UserSettingsLoadAllResponse", &make<Util::UserSettingsLoadAllResponse>, "0xCED87000 map"},
        {"Util::UserText", &make<Util::UserText>, "0xD74E3400 string 1025"},
        {"Util::UserStringList", &make<Util::UserStringList>, "0xD74E3400 list"},
        {"Util::FilteredUserText", &make<Util::FilteredUserText>, "0x929CB400 enum 0|0xD74E3400 string 513"},
        {"Util::FilterUserTextResponse", &make<Util::FilterUserTextResponse>, "0xD2CCF400 list"},
        {"Util::LocalizeStringsRequest", &make<Util::LocalizeStringsRequest>,
         "0xB21BA700 uint32 0|0xB33A6400 list"},
        {"Util::LocalizeStringsResponse", &make<Util::LocalizeStringsResponse>, "0xCED87000 map"},
        {"Util::SetConnectionStateRequest", &make<Util::SetConnectionStateRequest>, "0x863D3600 bool true"},
        {"Authentication::LoginRequest", &make<Authentication::LoginRequest>,
         "0x936A6400 uint64 0|0xB61A6C00 string 257|0xC21CF300 string 65|0xD2FAEE00 string 1025|0xD39C2500 "
         "enum 0"},
        {"Authentication::SilentLoginRequest", &make<Authentication::SilentLoginRequest>,
         "0x875D2800 string 1025|0xC2990000 int64 0|0xD39C2500 enum 0"},
        {"Authentication::ExpressLoginRequest", &make<Authentication::ExpressLoginRequest>,
         "0xB61A6C00 string 257|0xC21CF300 string 65|0xC2E86D00 string 257"},
        {"Authentication::StressLoginRequest", &make<Authentication::StressLoginRequest>,
         "0xB61A6C00 string 257|0xBB5A6400 uint64 0|0xC2E86D00 string 257"},
        {"Authentication::XboxLoginRequest", &make<Authentication::XboxLoginRequest>,
         "0x9F486700 string 65|0xB61A6C00 string 257|0xE35A6400 uint64 0"},
        {"Authentication::LoginResponse", &make<Authentication::LoginResponse>,
         "0xC23D2B00 string 1025|0xC2CCF400 list|0xC32A7600 string 129|0xCEB97900 string 65|0xCF086D00 bool "
         "false|0xD28CF400 string 129|0xD35CA900 string 129|0xD6990000 int64 0"},
        {"Authentication::FullLoginResponse", &make<Authentication::FullLoginResponse>,
         "0x867D7000 bool false|0xC23D2B00 string 1025|0xC32A7600 string 129|0xCE5CF300 struct|0xCF086D00 "
         "bool false|0xD28CF400 string 129|0xD35CA900 string 129"},
        {"Authentication::SessionInfo", &make<Authentication::SessionInfo>,
         "0x8B5A6400 int64 0|0x9B2CF400 bool false|0xAE5E4000 string 65|0xB2CBE700 int64 0|0xB61A6C00 string "
         "257|0xC24D2C00 struct|0xD6990000 int64 0"},
        {"Authentication::PersonaDetails", &make<Authentication::PersonaDetails>,
         "0x933BAD00 string 257|0xB21CF400 uint32 0|0xC2990000 int64 0|0xE3296600 uint64 0|0xE34E7000 enum "
         "0"},
        {"Authentication::UserDetails", &make<Authentication::UserDetails>,
         "0xB61A6C00 string 257|0xC2CCF400 list"},
        {"Authentication::GetTosInfoRequest", &make<Authentication::GetTosInfoRequest>,
         "0x8F4CB900 string 5|0xC349AD00 string 21"},
        {"Authentication::GetTosInfoResponse", &make<Authentication::GetTosInfoResponse>,
         "0x961B6300 uint32 0|0xC2D8C000 uint32 0|0xC32A7600 string 129|0xD28CF400 string 129|0xD35CA900 "
         "string 129"},
        {"Authentication::AccountInfo", &make<Authentication::AccountInfo>,
         "0x873CA300 string 65|0x8EF00000 string 4|0x92F88000 string 33|0x9348F200 string 33|0x9EFC3400 int8 "
         "-1|0xB21D2800 string 33|0xB2E00000 string 4|0xB61A6C00 string 257|0xC2DB0000 string 257|0xCA300000 "
         "enum 0|0xCF487300 enum 0|0xCF487400 enum 0|0xD2FCF600 string 9|0xD30BF400 int8 -1|0xD6990000 int64 "
         "0"},
        {"Authentication::UserProfileInfo", &make<Authentication::UserProfileInfo>,
         "0x8E9D3900 string 33|0x8F4CB900 string 33|0x9EE93200 enum 0|0xCF487400 string 33|0xCF4CB400 string "
         "65|0xEA9C0000 string 17"},
        {"Authentication::CreateAccountParameters", &make<Authentication::CreateAccountParameters>,
         "0x8A487900 int32 0|0x8ADBEE00 int32 0|0x8B9C8000 int32 0|0x8F4CB900 string 5|0x936A6400 uint64 "
         "0|0x9E5CF400 bool false|0xB21BA700 string 5|0xB61A6C00 string 257|0xBF0D1100 uint8 0|0xBF0D1300 "
         "uint8 0|0xC21CF300 string 65|0xC2E86D00 string 257|0xC32BB400 string 257|0xC32BE600 "
         "struct|0xD2FCF600 string 129"},
        {"Authentication::CreateAccountResponse", &make<Authentication::CreateAccountResponse>,
         "0xC2E86D00 string 257|0xD6990000 int64 0"},
        {"Authentication::UpdateAccountRequest", &make<Authentication::UpdateAccountRequest>,
         "0x8F0DE400 string 65|0x8F4CB900 string 5|0x92F88000 string 33|0xB21BA700 string 5|0xB61A6C00 "
         "string 257|0xBF0D1100 int8 -1|0xBF0D1300 int8 -1|0xC21CF300 string 65|0xC32BB400 string "
         "257|0xD6990000 int64 0"},
        {"Authentication::CheckAgeReqRequest", &make<Authentication::CheckAgeReqRequest>,
         "0x8A487900 int32 0|0x8ADBEE00 int32 0|0x8B9C8000 int32 0|0x8F4CB900 string 5"},
        {"Authentication::CheckAgeReqResponse", &make<Authentication::CheckAgeReqResponse>,
         "0x86EBEE00 bool false|0xC25BA400 uint8 0|0xCF086D00 uint8 0"},
        {"Authentication::ConsoleCreateAccountRequest", &make<Authentication::ConsoleCreateAccountRequest>,
         "0x8F297100 struct|0xC25CB300 string 257|0xD298EB00 blob|0xD6990000 int64 0|0xE3296600 uint64 0"},
        {"Authentication::ConsoleCreateAccountResponse", &make<Authentication::ConsoleCreateAccountResponse>,
         "0xCB3B3400 enum 0|0xCE5CF300 struct"},
        {"Authentication::ConsoleAssociateAccountRequest",
         &make<Authentication::ConsoleAssociateAccountRequest>,
         "0xB61A6C00 string 257|0xC21CF300 string 65|0xC25CB300 string 257|0xD298EB00 blob|0xE3296600 uint64 "
         "0"},
        {"Authentication::FieldValidationError", &make<Authentication::FieldValidationError>,
         "0x972C8000 enum 0|0x9AC90000 enum 0"},
        {"Authentication::PersonaInfo", &make<Authentication::PersonaInfo>,
         "0x933BAD00 string 257|0x9348F200 string 33|0xB2193400 uint32 0|0xBB3BAD00 string 33|0xC2990000 "
         "int64 0|0xCF487300 enum 0|0xCF4CA300 enum 0"},
        {"UserIdentification", &make<UserIdentification>,
         "0x86990000 int64 0|0x86CBE300 uint32 0|0x9788A200 blob|0x978A6400 uint64 0|0xA6400000 int64 "
         "0|0xBA1B6500 string 257"},
        {"UserSessionExtendedData", &make<UserSessionExtendedData>,
         "0x86493200 union|0x8B0CC000 string 65|0x8ED87000 map|0x8F4E4000 string 5|0x8F687200 variable|"
         "0x92D87000 map|0xA379A700 bitfield|0xC33B2D00 list|0xC6487400 struct|0xD61D3400 uint64 0|"
         "0xD6CCF400 list"},
        {"UserData", &make<UserData>, "0x96487400 struct|0x9AC9F300 bitfield|0xD7397200 struct"},
        {"UserStatus", &make<UserStatus>, "0x9AC9F300 bitfield|0xA6400000 int64 0"},
        {"NotifyUserAdded", &make<NotifyUserAdded>, "0x921D2100 struct|0xD7397200 struct"},
        {"UserSessionExtendedDataUpdate", &make<UserSessionExtendedDataUpdate>,
         "0x921D2100 struct|0xD73A6400 int64 0"},
        {"NotifyUserRemoved", &make<NotifyUserRemoved>, "0x8B5A6400 int64 0"},
        {"UserSessionDisconnectReason", &make<UserSessionDisconnectReason>, "0xCE4C8000 enum 0"},
        {"GeoLocationData", &make<GeoLocationData>,
         "0x8EED3900 string 4|0x8F4E4000 string 257|0xA6400000 int64 0|0xB21D0000 int32 "
         "-2147483648|0xB2FB8000 int32 -2147483648|0xBF0D0000 bool false|0xCF400000 string 4"},
        {"LookupUsersRequest", &make<LookupUsersRequest>, "0xB34E7000 enum 0|0xD6CCF400 list"},
        {"LookupUsersResponse", &make<LookupUsersResponse>, "0xD6CCF400 list"},
        {"UpdateUserSessionAttributeRequest", &make<UpdateUserSessionAttributeRequest>,
         "0x874A6400 uint32 0|0xBF097200 bool false|0xDA1B3500 int32 0"},
        {"UpdateHardwareFlagsRequest", &make<UpdateHardwareFlagsRequest>, "0xA379A700 bitfield"},
    };
    // The checks in this loop do not stop the test, so one run reports every row that differs.
    // Most carry the row's name to tell which class it was.
    for (const ClassRow& row : rows)
    {
        // A new object per row, so no value set for one class can reach another.
        std::unique_ptr<Tdf> object = row.create();
        MemberList list;
        // As in Encode, the object is both arguments of the visit. The list collects its text as
        // the members go by.
        list.visit(*object, *object);
        EXPECT_EQ(list.text, row.members) << row.name;
        const std::string name = row.name;
        // The short name is what follows the first pair of colons. "Util::PssConfig" has them at
        // position 4, so substr(6) gives "PssConfig". "UserData" has none and is used as it
        // stands.
        const size_t colons = name.find("::");
        const std::string shortName = colons == std::string::npos ? name : name.substr(colons + 2);
        EXPECT_EQ(std::string(object->getFullClassName()), std::string("Fenra::") + row.name);
        EXPECT_EQ(std::string(object->getClassName()), shortName);
        // Only ServerInfoData carries an id, the others answer 0. It is the same number under
        // which the hub test at the end finds the class in the registry, so the two places must
        // change together.
        EXPECT_EQ(object->getTdfId(), shortName == "ServerInfoData" ? 0xDBFBD5BCu : 0u) << row.name;
        // A new object encodes, decodes into another and encodes to the same bytes.
        const std::vector<uint8_t> bytes = Encode(*object);
        // Comparing the bytes of the second encode needs no knowledge of the members, so the same
        // three lines serve every class. A member that decoded into something else would change
        // the bytes, and so would one that was dropped unless it was left at the same value.
        std::unique_ptr<Tdf> again = row.create();
        EXPECT_EQ(Decode(bytes, *again), 0u) << row.name;
        EXPECT_EQ(Encode(*again), bytes) << row.name;
    }
}

// A member has two starting values: what the constructor gives it and the default that a decode
// puts there when the message lacks it. They are equal for most members checked here and differ
// for the login token type.
TEST_F(ComponentClassTest, ConstructorsSetWhatADecodeWithoutTheMemberLeavesAtItsDefault)
{
    // The constructor chooses AUTHTOKEN, but the declared default is 0. Decoding an empty message
    // into the same object therefore turns the token type into UNKNOWN: a decode resets absent
    // members instead of leaving them alone.
    LoginRequest login(kDefaultMemoryGroup);
    EXPECT_EQ(login.getTokenType(), TokenType::AUTHTOKEN);
    SilentLoginRequest silent(kDefaultMemoryGroup);
    EXPECT_EQ(silent.getTokenType(), TokenType::AUTHTOKEN);
    ASSERT_EQ(Decode({}, login), 0u);
    EXPECT_EQ(login.getTokenType(), TokenType::UNKNOWN);

    // Here the constructed values agree with the defaults in the class table, "int32 -1" and "bool
    // true", so an unset id can be told from id 0.
    ServerInstance instance(kDefaultMemoryGroup);
    EXPECT_EQ(instance.getId(), -1);
    EXPECT_TRUE(instance.getFlag());
    // The default is true, so an absent member and a false one must stay distinguishable on the
    // wire. If the encoder left out the false, the decode would restore true and the last check of
    // this group would fail.
    SetConnectionStateRequest state(kDefaultMemoryGroup);
    ASSERT_EQ(Decode({}, state), 0u);
    EXPECT_TRUE(state.getIsActive()) << "a message without the member keeps 1";
    state.setIsActive(false);
    // The same object can be source and target, because Encode has finished and returned its own
    // bytes before Decode starts to write.
    ASSERT_EQ(Decode(Encode(state), state), 0u);
    EXPECT_FALSE(state.getIsActive()) << "a 0 on the wire is read";

    // Unlike the login token type, these flags are -1 both after construction and after an empty
    // decode. They are signed 8-bit members, and -1 keeps "not given" apart from 0.
    AccountInfo account(kDefaultMemoryGroup);
    EXPECT_EQ(account.getFlag1(), -1);
    EXPECT_EQ(account.getFlag2(), -1);
    ASSERT_EQ(Decode({}, account), 0u);
    EXPECT_EQ(account.getFlag1(), -1);
    EXPECT_EQ(account.getFlag2(), -1);
    // The two messages have options of the same names under the same tags, 0xBF0D1100 and
    // 0xBF0D1300, yet with different types: signed with default -1 in the update, unsigned with
    // default 0 in the creation. An update can thus tell an option that was not given from one set
    // to 0, which a creation cannot.
    UpdateAccountRequest update(kDefaultMemoryGroup);
    CreateAccountParameters create(kDefaultMemoryGroup);
    EXPECT_EQ(update.getOption1(), -1);
    EXPECT_EQ(update.getOption2(), -1);
    EXPECT_EQ(create.getOption1(), 0u);
    EXPECT_EQ(create.getOption2(), 0u);

    // Index 127 means that no member of the union is active, and a new union starts that way.
    // Switching to 1 makes the Xbox address available. Switching to 5, which names no member, does
    // not keep the earlier choice but returns the union to 127.
    ServerAddress address(kDefaultMemoryGroup);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u);
    address.switchActiveMember(1);
    EXPECT_NE(address.getXboxServerAddress(), nullptr);
    address.switchActiveMember(5);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u) << "another index leaves it unset";
    PlatformIdentity identity(kDefaultMemoryGroup);
    EXPECT_EQ(identity.getActiveMemberIndex(), 127u);

    // A new object already holds INT32_MIN, so 12 and -3 are set first. Only then does the check
    // after the empty decode prove that the values were really overwritten. INT32_MIN is used as
    // the mark because 0 is an ordinary value here.
    GeoLocationData geo(kDefaultMemoryGroup);
    EXPECT_EQ(geo.getGeoValueA(), INT32_MIN);
    geo.setGeoValueA(12);
    geo.setGeoValueB(-3);
    ASSERT_EQ(Decode({}, geo), 0u);
    EXPECT_EQ(geo.getGeoValueA(), INT32_MIN) << "no value";
    EXPECT_EQ(geo.getGeoValueB(), INT32_MIN);
}

// Sends a lookup request and its answer through the wire format, with lists, nested structs, a
// bitfield and a map filled in, then checks the table of lookup types in full.
TEST_F(ComponentClassTest, UserLookupsCarryTheirKeysAndAnswersAcrossTheWire)
{
    LookupUsersRequest request(kDefaultMemoryGroup);
    request.setLookupType(LookupType::EXTERNAL_ID);
    // pullBack appends a new element and returns a pointer to it as the base type, hence the cast
    // to the real element type. Two different ids are used so that a swapped order would be
    // noticed.
    static_cast<UserIdentification*>(request.getUserIdentificationList().pullBack())->setExternalId(501);
    static_cast<UserIdentification*>(request.getUserIdentificationList().pullBack())->setExternalId(502);
    LookupUsersRequest requestBack(kDefaultMemoryGroup);
    ASSERT_EQ(Decode(Encode(request), requestBack), 0u);
    EXPECT_EQ(requestBack.getLookupType(), LookupType::EXTERNAL_ID);
    // The size is asserted before the elements are read, since at(1) has nothing to return when
    // the list came back short.
    ASSERT_EQ(requestBack.getUserIdentificationList().vectorSize(), 2u);
    EXPECT_EQ(requestBack.getUserIdentificationList().at(0)->getExternalId(), 501u);
    EXPECT_EQ(requestBack.getUserIdentificationList().at(1)->getExternalId(), 502u);

    // The answer nests deeper than the request: a list of users, each with a struct for identity,
    // a bitfield and extended data that contains a map.
    UserDataResponse response(kDefaultMemoryGroup);
    auto* user = static_cast<UserData*>(response.getUserDataList().pullBack());
    user->getUserInfo().setName("Ash");
    // 1 shifted by 40 does not fit into 32 bits, so an id cut to half its width anywhere on the
    // way would come back as 0. The cast is needed for the shift itself, because a plain int is
    // too narrow for it.
    user->getUserInfo().setFenraId(int64_t(1) << 40);
    // Bits 0 and 1 together give 3. The map entry below is written through the pointer that insert
    // returns for key 4, and its value is negative so that the sign has to survive too.
    user->getStatusFlags().setBits(3);
    *user->getExtendedData().getDataMap().insert(4u) = -9;
    UserDataResponse responseBack(kDefaultMemoryGroup);
    ASSERT_EQ(Decode(Encode(response), responseBack), 0u);
    ASSERT_EQ(responseBack.getUserDataList().vectorSize(), 1u);
    // A reference into responseBack, which has to stay alive and unchanged while back is in use.
    const UserData& back = *responseBack.getUserDataList().at(0);
    EXPECT_STREQ(back.getUserInfo().getName().c_str(), "Ash");
    EXPECT_EQ(back.getUserInfo().getFenraId(), int64_t(1) << 40);
    EXPECT_EQ(back.getStatusFlags().getBits(), 3u);
    // find answers null for a key that is not there, so the pointer is asserted before the value
    // behind it is read.
    ASSERT_NE(back.getExtendedData().getDataMap().find(4u), nullptr);
    EXPECT_EQ(*back.getExtendedData().getDataMap().find(4u), -9);

    // Starts at -1 because the expected value is 0: a lookup that reported success without writing
    // would otherwise go unnoticed. The name is given in lower case although the table has it in
    // capitals.
    int32_t value = -1;
    ASSERT_TRUE(tdfEnumMapOf(LookupType()).findByName("fenra_id", &value));
    EXPECT_EQ(value, 0);
    const char* name = nullptr;
    ASSERT_TRUE(tdfEnumMapOf(LookupType()).findByValue(3, &name));
    EXPECT_STREQ(name, "ACCOUNT_ID");
    // The table is compared by position, so the order of its rows counts as well as their content.
    // The count is asserted first, which keeps the loop inside the entries.
    const TdfEnumMap::Entry types[] = {{"FENRA_ID", 0}, {"PERSONA_NAME", 1}, {"EXTERNAL_ID", 2}, {"ACCOUNT_ID", 3}};
    const TdfEnumMap& map = tdfEnumMapOf(LookupType());
    ASSERT_EQ(map.getCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(map.getEntries()[i].name, types[i].name) << i;
        EXPECT_EQ(map.getEntries()[i].value, types[i].value) << i;
    }
}

// Fills messages with values that differ from the defaults, since a round trip of untouched
// objects could not show a lost member. The second half changes an original after cloning it, to
// show that nested structs are copied and not shared.
TEST_F(ComponentClassTest, FilledMessagesSurviveTheWireAndClonesAreDeep)
{
    // The answer of a lookup: both union members travel under the same tag.
    ServerInstanceInfo info(kDefaultMemoryGroup);
    // The member must be made active before it can be filled: while another member or none is
    // active, there is no IP address to write to. After the decode the same getter is asserted
    // first, which also shows that the active index travelled with the message.
    info.getAddress().switchActiveMember(0);
    info.getAddress().getIpAddress()->setIp(0x0A000001u);
    info.getAddress().getIpAddress()->setPort(uint16_t(42128));
    info.setSecure(true);
    // A list of strings hands back the new string itself, so it is set directly and needs no cast.
    info.getMessages().pullBack()->set("Welcome back");
    ServerInstanceInfo decoded(kDefaultMemoryGroup);
    ASSERT_EQ(Decode(Encode(info), decoded), 0u);
    ASSERT_NE(decoded.getAddress().getIpAddress(), nullptr);
    EXPECT_EQ(decoded.getAddress().getIpAddress()->getIp(), 0x0A000001u);
    EXPECT_EQ(decoded.getAddress().getIpAddress()->getPort(), 42128);
    EXPECT_TRUE(decoded.getSecure());
    ASSERT_EQ(decoded.getMessages().vectorSize(), 1u);
    EXPECT_STREQ(decoded.getMessages()[0].c_str(), "Welcome back");
    // serverInstanceHost is tried with three states of one answer and the same buffer. With only a
    // number, it prints the bytes from the highest down: 0x0A000001 splits into 0x0A, 0, 0 and 1,
    // and 0x0A is written as 10. With a host name set, the name wins over the number.
    char host[256];
    serverInstanceHost(decoded, host, sizeof(host));
    EXPECT_STREQ(host, "10.0.0.1");
    decoded.getAddress().getIpAddress()->setHostname("race.dov.test");
    serverInstanceHost(decoded, host, sizeof(host));
    EXPECT_STREQ(host, "race.dov.test") << "a host name is preferred";
    // Switching to the Xbox member takes the IP address away. The buffer still holds the host name
    // from the call before, so an empty result shows that the function clears it and does not
    // merely return early.
    decoded.getAddress().switchActiveMember(1);
    serverInstanceHost(decoded, host, sizeof(host));
    EXPECT_STREQ(host, "") << "no IPv4 member: nowhere to go";

    // Two personas come back in wire order; an empty list stays empty.
    LoginResponse login(kDefaultMemoryGroup);
    login.setSessionKey("key-1");
    // initVector creates both elements at once, in contrast to pullBack, which adds one at a time.
    // elementAt gives the base type and needs the cast, while at gives the element's own type.
    login.getPersonaDetailsList().initVector(2);
    static_cast<PersonaDetails*>(login.getPersonaDetailsList().elementAt(0))->setDisplayName("Ash");
    static_cast<PersonaDetails*>(login.getPersonaDetailsList().elementAt(1))->setDisplayName("Birch");
    // Only the second persona gets a reference type, so the later check on index 1 fails if the
    // decoder mixes up the elements.
    static_cast<PersonaDetails*>(login.getPersonaDetailsList().elementAt(1))
        ->setExtType(ExternalRefType::FENRA_EXTERNAL_REF_TYPE_MOBILE);
    LoginResponse back(kDefaultMemoryGroup);
    ASSERT_EQ(Decode(Encode(login), back), 0u);
    ASSERT_EQ(back.getPersonaDetailsList().vectorSize(), 2u);
    EXPECT_STREQ(back.getPersonaDetailsList().at(0)->getDisplayName().c_str(), "Ash");
    EXPECT_STREQ(back.getPersonaDetailsList().at(1)->getDisplayName().c_str(), "Birch");
    EXPECT_EQ(back.getPersonaDetailsList().at(1)->getExtType(),
              ExternalRefType::FENRA_EXTERNAL_REF_TYPE_MOBILE);
    EXPECT_STREQ(back.getSessionKey().c_str(), "key-1");

    // The two entries share no value: EMAIL (2) with DUPLICATE_VALUE (4), then DOB (6) with
    // TOO_YOUNG (9). Exchanged entries or exchanged fields would therefore both be seen.
    FieldValidateErrorList errors(kDefaultMemoryGroup);
    errors.getList().initVector(2);
    errors.getList().at(0)->setField(ValidationField::EMAIL);
    errors.getList().at(0)->setError(ValidationError::DUPLICATE_VALUE);
    errors.getList().at(1)->setField(ValidationField::DOB);
    errors.getList().at(1)->setError(ValidationError::TOO_YOUNG);
    FieldValidateErrorList errorsBack(kDefaultMemoryGroup);
    ASSERT_EQ(Decode(Encode(errors), errorsBack), 0u);
    ASSERT_EQ(errorsBack.getList().vectorSize(), 2u);
    // Goes from the decoded number to its name, taking the field of the second entry and the error
    // of the first. The enums are converted to int32_t because the tables hold plain numbers.
    const char* name = nullptr;
    EXPECT_TRUE(
        tdfEnumMapOf(ValidationField()).findByValue(int32_t(errorsBack.getList().at(1)->getField()), &name));
    EXPECT_STREQ(name, "DOB");
    EXPECT_TRUE(
        tdfEnumMapOf(ValidationError()).findByValue(int32_t(errorsBack.getList().at(0)->getError()), &name));
    EXPECT_STREQ(name, "DUPLICATE_VALUE");

    // The changed name lies two structs deep, in the persona details inside the session info. A
    // clone that shared either level with the original would show "Changed" here.
    FullLoginResponse full(kDefaultMemoryGroup);
    full.getSessionInfo().setEmail("ash@dov.test");
    full.getSessionInfo().getPersonaDetails().setDisplayName("Ash");
    // clone returns a new object that belongs to the caller, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<FullLoginResponse> copy(full.clone(kDefaultMemoryGroup));
    ASSERT_NE(copy, nullptr);
    full.getSessionInfo().getPersonaDetails().setDisplayName("Changed");
    full.getSessionInfo().setEmail("other@dov.test");
    EXPECT_STREQ(copy->getSessionInfo().getPersonaDetails().getDisplayName().c_str(), "Ash");
    EXPECT_STREQ(copy->getSessionInfo().getEmail().c_str(), "ash@dov.test");

    // The same proof for another class, again through two nested structs: the country sits in the
    // profile inside the account parameters.
    ConsoleCreateAccountRequest console(kDefaultMemoryGroup);
    console.getAccountParameters().getProfile().setCountry("SE");
    std::unique_ptr<ConsoleCreateAccountRequest> consoleCopy(console.clone(kDefaultMemoryGroup));
    console.getAccountParameters().getProfile().setCountry("DE");
    EXPECT_STREQ(consoleCopy->getAccountParameters().getProfile().getCountry().c_str(), "SE");
}

// The proxies are built with a null component manager and no hub or memory groups, so answering
// with names may not depend on any of these. The picked ids include known ones and their unknown
// neighbours. An unknown id yields an empty string, never null.
TEST(ComponentNames, CommandsErrorsAndNotificationsNameAsTheServiceDoes)
{
    RedirectorComponent redirector(nullptr);
    UtilComponent util(nullptr);
    AuthenticationComponent authentication(nullptr);
    EXPECT_STREQ(redirector.getComponentName(), "RedirectorComponent");
    EXPECT_STREQ(util.getComponentName(), "UtilComponent");
    EXPECT_STREQ(authentication.getComponentName(), "AuthenticationComponent");
    // The component ids return as the low 16 bits of the error codes further down, so changing one
    // would change all error codes of that component.
    EXPECT_EQ(redirector.getComponentId(), 5);
    EXPECT_EQ(util.getComponentId(), 9);
    EXPECT_EQ(authentication.getComponentId(), 1);
    struct Case
    {
        const Component* component;
        uint16_t command;
        const char* name;
    };
    // The unknown commands lie at the edges of the tables: 9, 13 and 19 fall into gaps of the Util
    // numbers, 27 follows its last command, 29 falls between 28 and 30, and 301 follows the
    // highest Authentication command.
    const Case commands[] = {
        {&redirector, 1, "getServerInstance"},
        {&redirector, 2, ""},
        {&redirector, 0, ""},
        {&util, 1, "fetchClientConfig"},
        {&util, 7, "preAuth"},
        {&util, 8, "postAuth"},
        {&util, 12, "userSettingsLoadAll"},
        {&util, 20, "filterForProfanity"},
        {&util, 26, "setUserOptions"},
        {&util, 9, ""},
        {&util, 13, ""},
        {&util, 19, ""},
        {&util, 27, ""},
        {&authentication, 10, "createAccount"},
        {&authentication, 40, "login"},
        {&authentication, 143, "listDeviceAccounts"},
        {&authentication, 230, "createWalUserSession"},
        {&authentication, 300, "deviceLoginGuest"},
        {&authentication, 29, ""},
        {&authentication, 301, ""},
    };
    for (const Case& c : commands)
        EXPECT_STREQ(c.component->getCommandName(c.command), c.name) << c.command;
    struct Error
    {
        const Component* component;
        uint32_t code;
        const char* name;
    };
    // An error code has its number in the high 16 bits and the component id in the low 16.
    // 0x00070005 is number 7 of component 5. The same number with low half 1 is unknown to the
    // redirector, and 0x000C0009 is unknown to Authentication, which has number 12 only under its
    // own id. Both halves must match.
    const Error errors[] = {
        {&redirector, 0x00010005u, "REDIRECTOR_SERVER_NOT_FOUND"},
        {&redirector, 0x00070005u, "REDIRECTOR_UNKNOWN_CONNECTION_PROFILE"},
        {&redirector, 0x000A0005u, "REDIRECTOR_INVALID_PARAMETER"},
        {&redirector, 0x00070001u, ""},
        {&redirector, 0x000B0005u, ""},
        {&util, 0x00640009u, "UTIL_CONFIG_NOT_FOUND"},
        {&util, 0x00FA0009u, "UTIL_USS_USER_NO_EXTENDED_DATA"},
        {&util, 0x00FA0005u, ""},
        {&authentication, 0x00020001u, "AUTH_ERR_TOS_REQUIRED"},
        {&authentication, 0x012C0001u, "AUTH_ERR_TOO_MANY_PERSONA_FOR_NAMESPACE"},
        {&authentication, 0x00010001u, ""},
        {&authentication, 0x000C0009u, ""},
    };
    // getErrorName takes a signed code. The codes listed above are all below 0x80000000, so the
    // conversion leaves their values unchanged.
    for (const Error& e : errors)
        EXPECT_STREQ(e.component->getErrorName(int32_t(e.code)), e.name) << std::hex << e.code;
    // The ids tried include 0, the three component ids and 300, which is a valid command of
    // Authentication: a notification lookup that used the command table by mistake would answer
    // with a name.
    for (uint16_t id : {0, 1, 5, 9, 300})
    {
        EXPECT_STREQ(redirector.getNotificationName(id), "");
        EXPECT_STREQ(util.getNotificationName(id), "");
        EXPECT_STREQ(authentication.getNotificationName(id), "");
    }
}

// Compares the proxies with complete tables in both directions. A listed id must give its name and
// any other id in the tested range must give an empty string, so an entry added to a proxy has to
// be added here too.
TEST(ComponentNames, TheWholeTablesAndNothingBeside)
{
    // Serves commands and errors alike. For a command the id is the bare number, for an error it
    // is the full code including the component.
    struct Named
    {
        uint32_t id;
        const char* name;
    };
    const Named redirectorCommands[] = {{1, "getServerInstance"}};
    const Named redirectorErrors[] = {{0x00010005u, "REDIRECTOR_SERVER_NOT_FOUND"},
                                      {0x00020005u, "REDIRECTOR_NO_SERVER_CAPACITY"},
                                      {0x00030005u, "REDIRECTOR_NO_MATCHING_INSTANCE"},
                                      {0x00040005u, "REDIRECTOR_SERVER_NAME_ALREADY_IN_USE"},
                                      {0x00050005u, "REDIRECTOR_CLIENT_NOT_COMPATIBLE"},
                                      {0x00060005u, "REDIRECTOR_CLIENT_UNKNOWN"},
                                      {0x00070005u, "REDIRECTOR_UNKNOWN_CONNECTION_PROFILE"},
                                      {0x00080005u, "REDIRECTOR_SERVER_SUNSET"},
                                      {0x00090005u, "REDIRECTOR_SERVER_DOWN"},
                                      {0x000A0005u, "REDIRECTOR_INVALID_PARAMETER"}};
    // The numbering has holes at 9 and from 13 to 19, and the scan below expects empty names
    // there.
    const Named utilCommands[] = {{1, "fetchClientConfig"},
                                  {2, "ping"},
                                  {3, "setClientData"},
                                  {4, "localizeStrings"},
                                  {5, "getTelemetryServer"},
                                  {6, "getTickerServer"},
                                  {7, "preAuth"},
                                  {8, "postAuth"},
                                  {10, "userSettingsLoad"},
                                  {11, "userSettingsSave"},
                                  {12, "userSettingsLoadAll"},
                                  {20, "filterForProfanity"},
                                  {21, "fetchQosConfig"},
                                  {22, "setClientMetrics"},
                                  {23, "setConnectionState"},
                                  {24, "getPssConfig"},
                                  {25, "getUserOptions"},
                                  {26, "setUserOptions"}};
    // The error numbers have holes as well: 0x99 is followed by 0x9B, so 0x009A0009 must have no
    // name.
    const Named utilErrors[] = {{0x00640009u, "UTIL_CONFIG_NOT_FOUND"},
                                {0x00910009u, "UTIL_PSS_NO_SERVERS_AVAILABLE"},
                                {0x00960009u, "UTIL_TELEMETRY_NO_SERVERS_AVAILABLE"},
                                {0x00970009u, "UTIL_TELEMETRY_OUT_OF_MEMORY"},
                                {0x00980009u, "UTIL_TELEMETRY_KEY_TOO_LONG"},
                                {0x00990009u, "UTIL_TELEMETRY_INVALID_MAC_ADDRESS"},
                                {0x009B0009u, "UTIL_TICKER_NO_SERVERS_AVAILABLE"},
                                {0x009C0009u, "UTIL_TICKER_KEY_TOO_LONG"},
                                {0x00C80009u, "UTIL_USS_RECORD_NOT_FOUND"},
                                {0x00C90009u, "UTIL_USS_TOO_MANY_KEYS"},
                                {0x00CA0009u, "UTIL_USS_DB_ERROR"},
                                {0x00FA0009u, "UTIL_USS_USER_NO_EXTENDED_DATA"}};
    // The numbers go up to 300 and so do not fit into one byte.
    const Named authenticationCommands[] = {{10, "createAccount"},
                                            {20, "updateAccount"},
                                            {28, "updateParentalEmail"},
                                            {30, "getAccount"},
                                            {36, "getAuthToken"},
                                            {37, "getHandoffToken"},
                                            {40, "login"},
                                            {41, "acceptTos"},
                                            {42, "getTosInfo"},
                                            {45, "passwordForgot"},
                                            {50, "silentLogin"},
                                            {51, "checkAgeReq"},
                                            {60, "expressLogin"},
                                            {70, "logout"},
                                            {80, "createPersona"},
                                            {90, "getPersona"},
                                            {100, "listPersonas"},
                                            {110, "loginPersona"},
                                            {120, "logoutPersona"},
                                            {140, "deletePersona"},
                                            {141, "disablePersona"},
                                            {143, "listDeviceAccounts"},
                                            {150, "xboxCreateAccount"},
                                            {160, "xboxAssociateAccount"},
                                            {170, "xboxLogin"},
                                            {180, "ps3CreateAccount"},
                                            {190, "ps3AssociateAccount"},
                                            {200, "ps3Login"},
                                            {210, "validateSessionKey"},
                                            {230, "createWalUserSession"},
                                            {300, "deviceLoginGuest"}};
    // Some numbers are also used by Util with another meaning. Number 0xC9 is
    // AUTH_ERR_FIELD_INVALID_CHARS with low half 1 and UTIL_USS_TOO_MANY_KEYS with low half 9, so
    // the number alone does not identify an error.
    const Named authenticationErrors[] = {{0x00020001u, "AUTH_ERR_TOS_REQUIRED"},
                                          {0x000A0001u, "AUTH_ERR_INVALID_COUNTRY"},
                                          {0x000B0001u, "AUTH_ERR_INVALID_USER"},
                                          {0x000C0001u, "AUTH_ERR_INVALID_PASSWORD"},
                                          {0x000D0001u, "AUTH_ERR_INVALID_TOKEN"},
                                          {0x000E0001u, "AUTH_ERR_EXPIRED_TOKEN"},
                                          {0x000F0001u, "AUTH_ERR_EXISTS"},
                                          {0x00100001u, "AUTH_ERR_TOO_YOUNG"},
                                          {0x00110001u, "AUTH_ERR_NO_ACCOUNT"},
                                          {0x00120001u, "AUTH_ERR_PERSONA_NOT_FOUND"},
                                          {0x00130001u, "AUTH_ERR_PERSONA_INACTIVE"},
                                          {0x00140001u, "AUTH_ERR_INVALID_PMAIL"},
                                          {0x00150001u, "AUTH_ERR_INVALID_FIELD"},
                                          {0x00160001u, "AUTH_ERR_INVALID_EMAIL"},
                                          {0x00170001u, "AUTH_ERR_INVALID_STATUS"},
                                          {0x001F0001u, "AUTH_ERR_INVALID_SESSION_KEY"},
                                          {0x00200001u, "AUTH_ERR_PERSONA_BANNED"},
                                          {0x00210001u, "AUTH_ERR_INVALID_PERSONA"},
                                          {0x00220001u, "AUTH_ERR_CURRENT_PASSWORD_REQUIRED"},
                                          {0x00280001u, "AUTH_ERR_INV_MASTER"},
                                          {0x00290001u, "AUTH_ERR_DEACTIVATED"},
                                          {0x002A0001u, "AUTH_ERR_PENDING"},
                                          {0x002B0001u, "AUTH_ERR_BANNED"},
                                          {0x002C0001u, "AUTH_ERR_DISABLED"},
                                          {0x00390001u, "AUTH_ERR_MISSING_PERSONAID"},
                                          {0x003A0001u, "AUTH_ERR_USER_DOES_NOT_MATCH_PERSONA"},
                                          {0x003B0001u, "AUTH_ERR_WHITELIST"},
                                          {0x003C0001u, "AUTH_ERR_LINK_PERSONA"},
                                          {0x00410001u, "AUTH_ERR_DEVICE_ID_ALREADY_USED"},
                                          {0x00650001u, "AUTH_ERR_USER_INACTIVE"},
                                          {0x00660001u, "AUTH_ERR_UNEXPECTED_ACTIVATION"},
                                          {0x00670001u, "AUTH_ERR_NAME_MISMATCH"},
                                          {0x00680001u, "AUTH_ERR_INVALID_PS3_TICKET"},
                                          {0x00690001u, "AUTH_ERR_INVALID_NAMESPACE"},
                                          {0x006A0001u, "AUTH_ERR_EXPIRED_PS3_TICKET"},
                                          {0x00C90001u, "AUTH_ERR_FIELD_INVALID_CHARS"},
                                          {0x00CA0001u, "AUTH_ERR_FIELD_TOO_SHORT"},
                                          {0x00CB0001u, "AUTH_ERR_FIELD_TOO_LONG"},
                                          {0x00CC0001u, "AUTH_ERR_FIELD_MUST_BEGIN_WITH_LETTER"},
                                          {0x00CD0001u, "AUTH_ERR_FIELD_MISSING"},
                                          {0x00CE0001u, "AUTH_ERR_FIELD_INVALID"},
                                          {0x00CF0001u, "AUTH_ERR_FIELD_NOT_ALLOWED"},
                                          {0x00D00001u, "AUTH_ERR_FIELD_NEEDS_SPECIAL_CHARS"},
                                          {0x00D10001u, "AUTH_ERR_FIELD_ALREADY_EXISTS"},
                                          {0x00D20001u, "AUTH_ERR_FIELD_NEEDS_CONSENT"},
                                          {0x00D30001u, "AUTH_ERR_FIELD_TOO_YOUNG"},
                                          {0x012C0001u, "AUTH_ERR_TOO_MANY_PERSONA_FOR_NAMESPACE"}};
    RedirectorComponent redirector(nullptr);
    UtilComponent util(nullptr);
    AuthenticationComponent authentication(nullptr);
    // The expected arrays differ in length, so each is kept as a pointer with its count. The
    // arrays and the proxies are locals of this test and outlive the tables that point to them.
    struct Table
    {
        const Component* component;
        const Named* commands;
        size_t commandCount;
        const Named* errors;
        size_t errorCount;
    };
    const Table tables[] = {
        {&redirector, redirectorCommands, std::size(redirectorCommands), redirectorErrors,
         std::size(redirectorErrors)},
        {&util, utilCommands, std::size(utilCommands), utilErrors, std::size(utilErrors)},
        {&authentication, authenticationCommands, std::size(authenticationCommands), authenticationErrors,
         std::size(authenticationErrors)},
    };
    for (const Table& table : tables)
    {
        const char* component = table.component->getComponentName();
        // The counter is wider than the 16-bit id on purpose. A uint16_t would wrap from 0xFFFF to
        // 0, the condition would always hold and the loop would never end.
        for (uint32_t id = 0; id <= 0xFFFF; ++id)
        {
            // The empty string is the expectation until a row matches, which covers all ids
            // missing from the table.
            const char* expected = "";
            for (size_t i = 0; i < table.commandCount; ++i)
                if (table.commands[i].id == id)
                    expected = table.commands[i].name;
            // Stops at the first difference. The loop makes 65,536 comparisons per proxy, and a
            // table that is off as a whole would otherwise flood the output.
            ASSERT_STREQ(table.component->getCommandName(uint16_t(id)), expected)
                << component << " command " << id;
        }
        // Widened to uint32_t so that the three values in the braces below have one type, as the
        // range loop over them requires.
        const uint32_t componentId = table.component->getComponentId();
        // Covers the numbers 0 to 1024, well beyond the highest one listed, 0x12C or 300. Each is
        // tried with the component's own id, with the next id and with 0, which makes 3,075 codes
        // per proxy. Only the first of the three may find a name.
        for (uint32_t number = 0; number <= 0x400; ++number)
            for (uint32_t low : {componentId, componentId + 1, 0u})
            {
                // The shift binds tighter than the or, so number 7 with low half 5 gives
                // 0x00070005.
                const uint32_t code = number << 16 | low;
                const char* expected = "";
                for (size_t i = 0; i < table.errorCount; ++i)
                    if (table.errors[i].id == code)
                        expected = table.errors[i].name;
                ASSERT_STREQ(table.component->getErrorName(int32_t(code)), expected)
                    << component << std::hex << " " << code;
            }
    }
}

// Holds the expected enum tables in full and compares names, values and row order. A new enum
// value therefore needs its row here, at the same position as in the table.
TEST(ComponentNames, TheAuthenticationEnumTablesWhole)
{
    // A failed assertion leaves only the lambda, so the remaining tables are still checked. The
    // table's name goes into each message, because the failing line is the same for all of them.
    auto check =
        [](const TdfEnumMap& map, std::initializer_list<TdfEnumMap::Entry> expected, const char* table)
    {
        // Equal counts are a precondition of the loop, which indexes the map's entries by the
        // position in the expected list.
        ASSERT_EQ(map.getCount(), expected.size()) << table;
        uint32_t i = 0;
        for (const TdfEnumMap::Entry& entry : expected)
        {
            EXPECT_STREQ(map.getEntries()[i].name, entry.name) << table << " row " << i;
            EXPECT_EQ(map.getEntries()[i].value, entry.value) << table << " row " << i;
            ++i;
        }
    };
    check(tdfEnumMapOf(TokenType()),
          {{"UNKNOWN", 0}, {"AUTHTOKEN", 1}, {"PCLOGINTOKEN", 2}, {"HANDOFFTOKEN", 3}}, "TokenType");
    check(tdfEnumMapOf(IdentityType()), {{"USER", 0}, {"PERSONA", 1}, {"DEVICE", 2}}, "IdentityType");
    check(tdfEnumMapOf(ConsoleCreateAccountResult()), {{"CREATED", 0}, {"ASSOCIATED", 1}, {"ACTIVATED", 2}},
          "ConsoleCreateAccountResult");
    check(tdfEnumMapOf(AccountStatus()),
          {{"UNKNOWN", 0},
           {"ACTIVE", 1},
           {"BANNED", 2},
           {"CHILD_APPROVED", 3},
           {"CHILD_PENDING", 4},
           {"DEACTIVATED", 5},
           {"DELETED", 6},
           {"DISABLED", 7},
           {"PENDING", 8},
           {"TENTATIVE", 9},
           {"VOLATILE", 10}},
          "AccountStatus");
    // Here 0 is BAD and UNKNOWN is 1, whereas the other tables in this test that have an UNKNOWN
    // give it 0. A status left at zero therefore reads as BAD.
    check(tdfEnumMapOf(AccountVerificationStatus()),
          {{"BAD", 0}, {"UNKNOWN", 1}, {"VERIFIED", 2}, {"GUEST", 3}, {"ANONYMOUS", 4}},
          "AccountVerificationStatus");
    // Shares names with AccountStatus but not numbers: ACTIVE is 2 here and 1 there, BANNED is 6
    // here and 2 there. A value must not be carried from one enum to the other by number.
    check(tdfEnumMapOf(PersonaStatus()),
          {{"UNKNOWN", 0},
           {"PENDING", 1},
           {"ACTIVE", 2},
           {"DEACTIVATED", 3},
           {"DISABLED", 4},
           {"DELETED", 5},
           {"BANNED", 6}},
          "PersonaStatus");
    // PARENTS_REQUEST and PARENTAL_REQUEST are two separate values, 5 and 6, in spite of their
    // similar names.
    check(tdfEnumMapOf(StatusReason()),
          {{"UNKNOWN", 0},
           {"NONE", 1},
           {"REACTIVATED_CUSTOMER", 2},
           {"INVALID_EMAIL", 3},
           {"PRIVACY_POLICY", 4},
           {"PARENTS_REQUEST", 5},
           {"PARENTAL_REQUEST", 6},
           {"SUSPENDED_MISCONDUCT_GENERAL", 7},
           {"SUSPENDED_MISCONDUCT_HARASSMENT", 8},
           {"SUSPENDED_MISCONDUCT_MACROING", 9},
           {"SUSPENDED_MISCONDUCT_EXPLOITATION", 10},
           {"CUSTOMER_OPT_OUT", 11},
           {"CUSTOMER_UNDER_AGE", 12},
           {"EMAIL_CONFIRMATION_REQUIRED", 13},
           {"MISTYPED_ID", 14},
           {"ABUSED_ID", 15},
           {"DEACTIVATED_EMAIL_LINK", 16},
           {"DEACTIVATED_CS", 17},
           {"CLAIMED_BY_TRUE_OWNER", 18},
           {"BANNED", 19}},
          "StatusReason");
    check(tdfEnumMapOf(Gender()), {{"UNKNOWN", 0}, {"FEMALE", 1}, {"MALE", 2}}, "Gender");
    check(tdfEnumMapOf(ExternalRefType()),
          {{"FENRA_EXTERNAL_REF_TYPE_UNKNOWN", 0},
           {"FENRA_EXTERNAL_REF_TYPE_XBOX", 1},
           {"FENRA_EXTERNAL_REF_TYPE_PS3", 2},
           {"FENRA_EXTERNAL_REF_TYPE_WII", 3},
           {"FENRA_EXTERNAL_REF_TYPE_MOBILE", 4},
           {"FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID", 5}},
          "ExternalRefType");
    check(tdfEnumMapOf(AccountField()),
          {{"UNKNOWN", 0},
           {"NONE", 1},
           {"EMAIL", 2},
           {"PASSWORD", 3},
           {"DOB", 4},
           {"COUNTRY", 5},
           {"LANGUAGE", 6},
           {"PARENTAL_EMAIL", 7}},
          "AccountField");
    // The values jump from 7 to 10, so the ninth row, at index 8, holds 10. Position and value are
    // not interchangeable, and a lookup by value cannot simply index the table.
    check(tdfEnumMapOf(AuthErrorReason()),
          {{"UNKNOWN", 0},
           {"VALIDATION_FAILED", 1},
           {"NO_SUCH_USER", 2},
           {"NO_SUCH_COUNTRY", 3},
           {"NO_SUCH_PERSONA", 4},
           {"NO_SUCH_EXTERNAL_REFERENCE", 5},
           {"NO_SUCH_NAMESPACE", 6},
           {"INVALID_PASSWORD", 7},
           {"PARSE_EXCEPTION", 10}},
          "AuthErrorReason");
    // Names that also occur in AccountField have their own numbers here: PASSWORD is 1 instead of
    // 3 and DOB is 6 instead of 4, while EMAIL is 2 in both.
    check(tdfEnumMapOf(ValidationField()),
          {{"UNKNOWN", 0},
           {"PASSWORD", 1},
           {"EMAIL", 2},
           {"PARENTAL_EMAIL", 3},
           {"DISPLAY_NAME", 4},
           {"STATUS", 5},
           {"DOB", 6},
           {"TOKEN", 7},
           {"EXPIRATION", 8}},
          "ValidationField");
    check(tdfEnumMapOf(ValidationError()),
          {{"UNKNOWN", 0},
           {"INVALID_VALUE", 1},
           {"ILLEGAL_VALUE", 2},
           {"MISSING_VALUE", 3},
           {"DUPLICATE_VALUE", 4},
           {"INVALID_EMAIL_DOMAIN", 5},
           {"SPACES_NOT_ALLOWED", 6},
           {"TOO_SHORT", 7},
           {"TOO_LONG", 8},
           {"TOO_YOUNG", 9},
           {"TOO_OLD", 10},
           {"ILLEGAL_FOR_COUNTRY", 11},
           {"BANNED_COUNTRY", 12},
           {"NOT_ALLOWED", 13},
           {"TOKEN_EXPIRED", 14}},
          "ValidationError");
}

// Tries the two lookups of the enum tables: by value, including shared and missing values, and by
// name without regard to case. Both return whether they found something and hand the result out
// through a pointer.
TEST(ComponentNames, EnumTablesAreFoundByValueAndByNameInAnyCase)
{
    // Both variables are reused from lookup to lookup. Each expected result differs from what the
    // variable held before, or the check of the returned flag stands beside it.
    const char* name = nullptr;
    int32_t value = -1;
    EXPECT_TRUE(tdfEnumMapOf(AccountStatus()).findByName("active", &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(tdfEnumMapOf(AccountVerificationStatus()).findByValue(0, &name));
    EXPECT_STREQ(name, "BAD");
    EXPECT_TRUE(tdfEnumMapOf(AccountVerificationStatus()).findByValue(1, &name));
    EXPECT_STREQ(name, "UNKNOWN");
    // Values 0 and 1 each have two names in this table, and the first one listed is returned. The
    // other name still works in the opposite direction, as client_type_web_access_layer shows by
    // giving 1.
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByValue(0, &name));
    EXPECT_STREQ(name, "CLIENT_TYPE_GAMEPLAY_USER");
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByValue(1, &name));
    EXPECT_STREQ(name, "CLIENT_TYPE_HTTP_USER");
    EXPECT_TRUE(tdfEnumMapOf(ClientType()).findByName("client_type_web_access_layer", &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(tdfEnumMapOf(StatusReason()).findByValue(19, &name));
    EXPECT_STREQ(name, "BANNED");
    EXPECT_TRUE(tdfEnumMapOf(AuthErrorReason()).findByValue(10, &name));
    EXPECT_STREQ(name, "PARSE_EXCEPTION");
    // 8 lies in the gap between 7 and 10, so it is not found although it is smaller than the
    // largest value.
    EXPECT_FALSE(tdfEnumMapOf(AuthErrorReason()).findByValue(8, &name));
    // The basic table is shorter than that of ValidationError, which has 15 rows, and NOT_ALLOWED
    // is one of the names it lacks.
    EXPECT_EQ(tdfEnumMapOf(ValidationErrorBasic()).getCount(), 13u);
    EXPECT_FALSE(tdfEnumMapOf(ValidationErrorBasic()).findByName("NOT_ALLOWED", &value));
    EXPECT_TRUE(tdfEnumMapOf(ServerAddressType()).findByName("Xbox_Server_Address", &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(tdfEnumMapOf(FilterResult()).findByValue(3, &name));
    EXPECT_STREQ(name, "FILTER_RESULT_STRING_TOO_LONG");
    EXPECT_TRUE(tdfEnumMapOf(TelemetryOpt()).findByName("telemetry_opt_in", &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(tdfEnumMapOf(ExternalRefType()).findByValue(5, &name));
    EXPECT_STREQ(name, "FENRA_EXTERNAL_REF_TYPE_LEGACYPROFILEID");
}

// Starts a hub for two users and checks where the proxies live. Util and Authentication exist once
// per user, while the redirector belongs to the server locator's own component manager until it is
// explicitly added for the users. At the end, everything must have been given back to the
// allocator.
TEST(ComponentHub, EveryUserHasItsOwnUtilAndAuthenticationAndTheLocatorTheRedirector)
{
    // Declared first so that it is destroyed last, after the groups and the network scope.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    ASSERT_TRUE(netConn.started());
    FenraHub::InitParameters parameters = TestHubParameters();
    // Two users are the smallest number that can show whether proxies are separate or shared.
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    // The hub comes back through the first argument and a result of 0 means success. The checks
    // below depend on both, so a failure ends the test here.
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    Component* firstAuthentication = hub->getComponentManager(0)->getComponent(1);
    Component* secondAuthentication = hub->getComponentManager(1)->getComponent(1);
    ASSERT_NE(firstAuthentication, nullptr);
    ASSERT_NE(secondAuthentication, nullptr);
    EXPECT_NE(firstAuthentication, secondAuthentication);
    // Each proxy knows the manager that holds it, which ties it to its user.
    EXPECT_EQ(firstAuthentication->getComponentManager(), hub->getComponentManager(0));
    Component* util = hub->getComponentManager(1)->getComponent(9);
    ASSERT_NE(util, nullptr);
    EXPECT_STREQ(util->getComponentName(), "UtilComponent");
    // Taken before createComponent is called for the redirector further down. After that call the
    // users have one as well, so the order of these checks matters.
    EXPECT_EQ(hub->getComponentManager(0)->getComponent(5), nullptr) << "the redirector is the locator's";
    // Again: the held proxies stay.
    UtilComponent::createComponent(hub);
    AuthenticationComponent::createComponent(hub);
    EXPECT_EQ(hub->getComponentManager(1)->getComponent(9), util);
    EXPECT_EQ(hub->getComponentManager(0)->getComponent(1), firstAuthentication);

    // The locator's Redirector registered the component's one registered class.
    EXPECT_STREQ(findRegisteredClassName(0xDBFBD5BCu), "Fenra::Redirector::ServerInfoData");
    // The registry goes from the id to the name and to a function that creates the class. The
    // created object is known only as a Tdf, and its full name shows that it is the right one.
    ASSERT_NE(findCreateFunction(0xDBFBD5BCu), nullptr);
    std::unique_ptr<Tdf> made(findCreateFunction(0xDBFBD5BCu)(kDefaultMemoryGroup));
    EXPECT_STREQ(made->getFullClassName(), "Fenra::Redirector::ServerInfoData");
    // The object has to go before the hub is destroyed and the allocations are counted. Left to
    // the end of the scope, it would still be alive at the count.
    made.reset();
    // The locator has a connection manager of its own, with component managers separate from those
    // of the hub's users. That is why id 5 is found here and not for user 0.
    ComponentManager* locator = hub->getServerLocator()->getConnectionManager().getComponentManager(0);
    Component* redirector = locator->getComponent(5);
    ASSERT_NE(redirector, nullptr);
    // Adding to a manager that already holds the id changes nothing: the pointer is the same
    // afterwards and the count stays at 1.
    RedirectorComponent::addComponent(*locator);
    EXPECT_EQ(locator->getComponent(5), redirector);
    EXPECT_EQ(locator->getComponentCount(), 1u);
    // Only now do the hub's users get a redirector. User 1 is asked to show that the call does not
    // stop at the first user.
    RedirectorComponent::createComponent(hub);
    EXPECT_NE(hub->getComponentManager(1)->getComponent(5), nullptr);
    // Destroying the hub ends its managers and proxies, so the component pointers taken above must
    // not be used from here on. The count follows directly, since only after the destruction
    // should nothing be left.
    FenraHub::destroy(hub);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
