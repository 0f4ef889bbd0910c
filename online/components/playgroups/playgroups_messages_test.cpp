/*
 * Holds the playgroups messages to fixed expectations: the tags and kinds each class visits, how
 * the three registered records are made from their ids, and the bytes a message turns into. One
 * table gives every class a function that lists its members and one that makes it on the heap, and
 * a single loop checks all rows. The wire tests pass messages through EncodeHeat2 and DecodeHeat2,
 * then compare values and often a second encoding. Tests that build messages share a fixture with
 * a counting allocator.
 */
#include "online/components/playgroups/playgroups_messages.h"

#include "core/memory/allocator.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The playgroups messages: their member tables, names, registration and wire form.
namespace Fenra::Testing
{
namespace
{
using namespace Fenra::Playgroups;
using Bytes = std::vector<uint8_t>;

// Builds a fresh T and lets visit report into the list, which joins the members in visiting order.
// The same object is passed for both message arguments, so values in the text are those a new T
// starts with.
template <class T> std::string PlaygroupMembersOf()
{
    T message(kDefaultMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    return list.text;
}

// Holds functions and not objects, so no message is built before a test calls them with the
// fixture's allocator in place.
struct PlaygroupClassCase
{
    std::string (*members)();
    Tdf* (*make)();
    const char* name;
    // Members in ascending tag order with a bar between them. "0xC27A6400 uint32 0|0xCA587300 enum
    // 0" is two members, both starting at zero.
    const char* expected;
};

// The caller must delete the result. The group is given twice: to operator new for the storage and
// to the constructor for the object.
template <class T> Tdf* MakePlaygroupMessage()
{
    return new (kDefaultMemoryGroup) T(kDefaultMemoryGroup);
}

#define FENRA_PG_TEST_CASE(Class, expected) {&PlaygroupMembersOf<Class>, &MakePlaygroupMessage<Class>, #Class, expected}

// A tag has its meaning within one class: 0xC3297300 is an enum in PlaygroupInfo but a bool in
// ResetPlaygroupSessionRequest, and 0xB6CCF400 is a list in NotifyJoinPlaygroup but an int64 in
// NotifyMemberRemoveFromPlaygroup.
const PlaygroupClassCase kPlaygroupClasses[] = {
    FENRA_PG_TEST_CASE(PlaygroupInfo, "0x874D3200 map|0x96E8B600 bool false|0xA2E97400 union|0xA33A6400 uint8 0|"
                           "0xAAFA6E00 enum 0|0xB6CA6D00 uint16 0|0xBA1B6500 string 65|0xBB4BF000 enum 0|"
                           "0xBF7BB200 int64 0|0xC27A6400 uint32 0|0xC3297300 enum 0|0xD6B97900 string 33|"
                           "0xD70CB300 bool false|0xD75A6400 string 37|0xDAFA7000 enum 0|0xE2EBA300 blob|"
                           "0xE3397300 blob"),
    FENRA_PG_TEST_CASE(PlaygroupMemberInfo, "0x874D3200 map|0xAB4A6D00 uint32 0|0xC25CAD00 bitfield|0xC2E97400 union|"
                                 "0xCE990000 uint8 0|0xD7397200 struct"),
    FENRA_PG_TEST_CASE(PlaygroupCensusData, "0xC27B8000 uint32 0|0xC29C2E00 uint32 0"),
    FENRA_PG_TEST_CASE(CreatePlaygroupRequest, "0xAAFA6E00 bool false|0xC27CB000 struct"),
    FENRA_PG_TEST_CASE(JoinPlaygroupRequest, "0xC27A6400 uint32 0|0xC2E97400 union|0xD6B97900 string 33|0xD7397200 struct"),
    FENRA_PG_TEST_CASE(JoinPlaygroupResponse, "0xA6E9AF00 struct"),
    FENRA_PG_TEST_CASE(DestroyPlaygroupRequest, "0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(LeavePlaygroupRequest, "0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(KickPlaygroupMemberRequest, "0x96990000 int64 0|0xC27A6400 uint32 0|0xCA587300 enum 0"),
    FENRA_PG_TEST_CASE(SetJoinControlsRequest, "0xBF096E00 enum 0|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(SetPlaygroupAttributesRequest, "0x874D3200 map|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(SetMemberAttributesRequest, "0x874D3200 map|0x96990000 int64 0|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(UpdatePlaygroupSessionRequest, "0xC27A6400 uint32 0|0xE2EBA300 blob|0xE3397300 blob"),
    FENRA_PG_TEST_CASE(LookupPlaygroupInfoRequest, "0xC2CCF400 list"),
    FENRA_PG_TEST_CASE(LookupPlaygroupInfoList, "0xC27C3300 list"),
    FENRA_PG_TEST_CASE(ResetPlaygroupSessionRequest, "0xC27A6400 uint32 0|0xC3297300 bool false"),
    FENRA_PG_TEST_CASE(ResetPlaygroupSessionResponse, "0xC27A6400 uint32 0|0xC3297300 bool false"),
    FENRA_PG_TEST_CASE(NotifyDestroyPlaygroup, "0xC27A6400 uint32 0|0xCA587300 enum 0"),
    FENRA_PG_TEST_CASE(NotifyJoinPlaygroup, "0xA6E9AF00 struct|0xB6CCF400 list|0xD7397200 int64 0"),
    FENRA_PG_TEST_CASE(NotifyMemberJoinedPlaygroup, "0xB65B6200 struct|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyMemberRemoveFromPlaygroup, "0xB6CCF400 int64 0|0xC27A6400 uint32 0|0xCA587300 enum 0"),
    FENRA_PG_TEST_CASE(NotifyLeaderChange, "0xA33A6400 uint8 0|0xB2990000 int64 0|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyMemberPermissionsChange, "0xB2990000 int64 0|0xC25CAD00 bitfield|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyJoinControlsChange, "0xBF096E00 enum 0|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyPlaygroupAttributesSet, "0x874D3200 map|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyMemberAttributesSet, "0x874D3200 map|0x96990000 int64 0|0xC27A6400 uint32 0"),
    FENRA_PG_TEST_CASE(NotifyXboxSessionInfo, "0xC27A6400 uint32 0|0xC3297300 bool false|0xE2EBA300 blob|0xE3397300 blob"),
};

class PlaygroupsMessages : public ::testing::Test
{
protected:
    // Declared before groups, which takes its address: members are destroyed in reverse order, so
    // the allocator still exists while groups is torn down.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

// Nothing here calls RegisterPlaygroupsStartupClasses, so the registered flag and the id have to
// be right whether or not the registry has been filled.
TEST_F(PlaygroupsMessages, EachClassNamesItselfAndVisitsItsMembersInTagOrder)
{
    const std::vector<std::string> registered = {"PlaygroupInfo", "PlaygroupMemberInfo", "PlaygroupCensusData"};
    const uint32_t ids[] = {0xAADA08AFu, 0x6F8E65A9u, 0xEB344310u};
    for (const PlaygroupClassCase& c : kPlaygroupClasses)
    {
        EXPECT_EQ(c.members(), c.expected) << c.name;
        Tdf* object = c.make();
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->getClassName(), c.name);
        EXPECT_EQ(std::string(object->getFullClassName()), std::string("Fenra::Playgroups::") + c.name);
        // The position in registered, or 3 when the name is not there; ids runs parallel to it.
        // PlaygroupCensusData gives 2 and expects 0xEB344310. CreatePlaygroupRequest gives 3, so
        // it must report itself unregistered with id 0, and ids is not read past its end.
        const size_t index = size_t(std::find(registered.begin(), registered.end(), c.name) - registered.begin());
        EXPECT_EQ(object->isRegisteredTdf(), index < registered.size()) << c.name;
        EXPECT_EQ(object->getTdfId(), index < registered.size() ? ids[index] : 0u) << c.name;
        // The second word: the memory group and the object flag.
        EXPECT_EQ(object->getMemoryGroup(), kDefaultMemoryGroup);
        delete object;
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(PlaygroupsMessages, TheThreeRecordsAreRegisteredOnceAndMadeFromTheirIds)
{
    RegisterPlaygroupsStartupClasses();
    // An earlier test in the same process may have filled the registry already, so the baseline is
    // taken after the first call and the second must add nothing.
    const uint32_t count = getRegisteredTdfCount();
    RegisterPlaygroupsStartupClasses();
    EXPECT_EQ(getRegisteredTdfCount(), count);

    const struct
    {
        uint32_t id;
        TdfCreateFunction create;
        const char* fullName;
    } cases[] = {
        {0xAADA08AFu, &PlaygroupInfo::createTdf, "Fenra::Playgroups::PlaygroupInfo"},
        {0x6F8E65A9u, &PlaygroupMemberInfo::createTdf, "Fenra::Playgroups::PlaygroupMemberInfo"},
        {0xEB344310u, &PlaygroupCensusData::createTdf, "Fenra::Playgroups::PlaygroupCensusData"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(findCreateFunction(c.id), c.create) << c.fullName;
        EXPECT_STREQ(findRegisteredClassName(c.id), c.fullName);
        Tdf* object = c.create(0x81);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getMemoryGroup(), 0x81);
        EXPECT_EQ(object->getTdfId(), c.id);
        // One allocation for the whole record: any maps, strings and blobs inside it have taken
        // nothing from the allocator while empty.
        EXPECT_EQ(allocator.liveCount(), 1u);
        delete object;
        // With the allocator refusing, create has to return null. The flag is cleared straight
        // after, because the next round's create must succeed.
        allocator.refuse = true;
        EXPECT_EQ(c.create(0x81), nullptr) << c.fullName;
        allocator.refuse = false;
    }
    // The request classes never come out of the registry.
    EXPECT_EQ(findCreateFunction(0u), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

// The receiving side does not say which class to expect. The decoder makes the object from the id
// in the payload, through the registry, so the classes must be registered first.
TEST_F(PlaygroupsMessages, APayloadNamingThePlaygroupRecordDecodesIntoOne)
{
    RegisterPlaygroupsStartupClasses();
    PlaygroupInfo held(1);
    held.setPlaygroupId(0x01020304u);
    held.setName("night crew");
    held.setMaxMembers(uint16_t(8));
    held.setJoinControls(PLAYGROUP_CLOSED);
    held.setNetworkTopology(PEER_TO_PEER_FULL_MESH);
    held.getPlaygroupAttributes().insert("mode")->set("pursuit");
    Small outer(1);
    outer.getExtra().set(&held, false, 1);
    const Bytes bytes = EncodeHeat2(outer);

    Small decoded(1);
    ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u);
    Tdf* object = decoded.getExtra().get();
    ASSERT_NE(object, nullptr);
    // The cast below relies on this check: the id shows that the object is a PlaygroupInfo.
    ASSERT_EQ(object->getTdfId(), 0xAADA08AFu);
    const auto* info = static_cast<const PlaygroupInfo*>(object);
    EXPECT_EQ(info->getPlaygroupId(), 0x01020304u);
    EXPECT_STREQ(info->getName().c_str(), "night crew");
    EXPECT_EQ(info->getMaxMembers(), 8);
    EXPECT_EQ(info->getJoinControls(), PLAYGROUP_CLOSED);
    EXPECT_EQ(info->getNetworkTopology(), PEER_TO_PEER_FULL_MESH);
    ASSERT_EQ(info->getPlaygroupAttributes().mapSize(), 1u);
    // Comparing the encodings also covers what is not checked above, such as the text stored under
    // "mode".
    EXPECT_EQ(EncodeHeat2(*object), EncodeHeat2(held));
}

// Literal bytes catch a change made alike in encoder and decoder, which a round trip alone would
// let through.
TEST_F(PlaygroupsMessages, ADefaultRecordAndNotificationOnTheWire)
{
    NotifyDestroyPlaygroup destroyed(kTemporaryMemoryGroup);
    // Defaults are still sent. Each member here is three tag bytes, a type byte and a value byte,
    // so two zero members make ten bytes. The outer parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(EncodeHeat2(destroyed), (Bytes{0xC2, 0x7A, 0x64, 0x00, 0x00, 0xCA, 0x58, 0x73, 0x00, 0x00}));
    destroyed.setPlaygroupId(300u);
    destroyed.setReason(PLAYGROUP_DESTROY_REASON_LEADER_CHANGE_DISABLED);
    // 300 needs two value bytes. The first holds the low six bits, with the top bit set for more
    // to come: 44 | 0x80 = 0xAC. The rest, 300 >> 6 = 4, follows as 0x04. The reason, 2, fits in
    // one byte.
    const Bytes changed = {0xC2, 0x7A, 0x64, 0x00, 0xAC, 0x04, 0xCA, 0x58, 0x73, 0x00, 0x02};
    EXPECT_EQ(EncodeHeat2(destroyed), changed);
    NotifyDestroyPlaygroup back(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(changed, back), 0u);
    EXPECT_EQ(back.getPlaygroupId(), 300u);
    EXPECT_EQ(back.getReason(), PLAYGROUP_DESTROY_REASON_LEADER_CHANGE_DISABLED);

    // A default record: no id, no name or key, open, no host address, no attributes.
    PlaygroupInfo info(kTemporaryMemoryGroup);
    // Filled with other values first, so the checks can tell a member the decode reset from one it
    // left alone. The map must lose its "a" entry too.
    PlaygroupInfo read(kDefaultMemoryGroup);
    read.setPlaygroupId(9u);
    read.setName("x");
    read.setJoinControls(PLAYGROUP_CLOSED);
    read.getPlaygroupAttributes().insert("a")->set("b");
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(info), read), 0u);
    EXPECT_EQ(read.getPlaygroupId(), 0u);
    EXPECT_STREQ(read.getName().c_str(), "");
    EXPECT_STREQ(read.getUniqueKey().c_str(), "");
    EXPECT_EQ(read.getJoinControls(), PLAYGROUP_OPEN);
    EXPECT_EQ(read.getPlaygroupAttributes().mapSize(), 0u);
    EXPECT_EQ(read.getHostNetworkAddress().getActiveMemberIndex(), 0x7Fu);
}

TEST_F(PlaygroupsMessages, AJoinNotificationCarriesItsMembersAndClonesWhole)
{
    NotifyJoinPlaygroup joined(1);
    joined.getPlaygroupInfo().setPlaygroupId(77u);
    joined.setUserId(int64_t(0x1122334455667788));
    // The second member has slot 3 but list position 1, so mixing up slot and position would show
    // in the checks on at(1).
    for (uint8_t slot : {uint8_t(0), uint8_t(3)})
    {
        PlaygroupMemberInfo* member = joined.getPlaygroupMemberInfos().pullBack();
        ASSERT_NE(member, nullptr);
        member->setSlotId(slot);
        member->setMemberData(0xDEADBEEFu + slot);
        member->setPermissions(0x1Bu);
        member->getUser().setFenraId(int64_t(5000 + slot));
        member->getMemberAttributes().insert("car")->set("interceptor");
    }
    NotifyJoinPlaygroup decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(joined), decoded), 0u);
    // Cloned from the decoded message and not from joined, so the checks that follow cover the
    // decode and the clone together.
    Tdf* copy = decoded.clone(1);
    ASSERT_NE(copy, nullptr);
    const auto& c = *static_cast<NotifyJoinPlaygroup*>(copy);
    EXPECT_EQ(c.getPlaygroupInfo().getPlaygroupId(), 77u);
    EXPECT_EQ(c.getUserId(), int64_t(0x1122334455667788));
    ASSERT_EQ(c.getPlaygroupMemberInfos().vectorSize(), 2u);
    const PlaygroupMemberInfo& second = *c.getPlaygroupMemberInfos().at(1);
    EXPECT_EQ(second.getSlotId(), 3);
    EXPECT_EQ(second.getMemberData(), 0xDEADBEEFu + 3);
    EXPECT_EQ(second.getUser().getFenraId(), 5003);
    EXPECT_EQ(second.getPermissions().getBits(), 0x1Bu);
    EXPECT_EQ(EncodeHeat2(*copy), EncodeHeat2(joined));
    delete copy;
}

// Flag n is bit n of the word. 0x1B is 11011 in binary, so flags 0, 1, 3 and 4 are set and flag 2
// is clear. 0xFFFFFFE0 sets the 27 bits above them and must leave all five false.
TEST(PlaygroupsPermissions, FiveUnnamedFlagsOverOneWord)
{
    const struct
    {
        uint32_t bits;
        bool flags[5];
    } cases[] = {
        {0x00u, {false, false, false, false, false}},
        {0x1Bu, {true, true, false, true, true}},
        {0x04u, {false, false, true, false, false}},
        {0xFFFFFFE0u, {false, false, false, false, false}},
    };
    PlaygroupMemberPermissions fresh;
    EXPECT_EQ(fresh.getBits(), 0u);
    for (const auto& c : cases)
    {
        PlaygroupMemberPermissions p;
        p.setBits(c.bits);
        const bool seen[5] = {p.getFlag0(), p.getFlag1(), p.getFlag2(), p.getFlag3(), p.getFlag4()};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(seen[i], c.flags[i]) << std::hex << c.bits << " bit " << i;
    }
}

TEST(PlaygroupsEnumerations, TheTablesAndTheirLookups)
{
    const struct
    {
        const TdfEnumMap& map;
        std::vector<std::pair<std::string, int32_t>> entries;
    } cases[] = {
        {getPlaygroupMemberRemoveReasonEnumMap(),
         {{"PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT", 0},
          {"PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED", 1},
          {"PLAYGROUP_MEMBER_REMOVE_REASON_KICKED", 2},
          {"PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON", 3}}},
        {getPlaygroupDestroyReasonEnumMap(),
         {{"PLAYGROUP_DESTROY_REASON_DEFAULT", 0},
          {"PLAYGROUP_DESTROY_REASON_DISCONNECTED", 1},
          {"PLAYGROUP_DESTROY_REASON_LEADER_CHANGE_DISABLED", 2}}},
        {getPlaygroupJoinControlsEnumMap(), {{"PLAYGROUP_OPEN", 0}, {"PLAYGROUP_CLOSED", 1}}},
        {getPlaygroupCensusDataTypeEnumMap(), {{"PG_NUM_OF_PLAYGROUPS", 0}, {"GM_NUM_OF_PLAYERS_IN_GROUP", 1}}},
    };
    for (const auto& c : cases)
    {
        // Has to stop the test on a mismatch, since the loop indexes the map's entries up to the
        // expected size.
        ASSERT_EQ(c.map.getCount(), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            EXPECT_EQ(c.map.getEntries()[i].name, c.entries[i].first);
            EXPECT_EQ(c.map.getEntries()[i].value, c.entries[i].second);
        }
    }

    const char* name = nullptr;
    EXPECT_TRUE(PlaygroupMemberRemoveReasonToString(PLAYGROUP_MEMBER_REMOVE_REASON_KICKED, &name));
    EXPECT_STREQ(name, "PLAYGROUP_MEMBER_REMOVE_REASON_KICKED");
    // 3 is one past the last destroy reason in the table, so the lookup must report failure.
    EXPECT_FALSE(PlaygroupDestroyReasonToString(PlaygroupDestroyReason(3), &name));
    PlaygroupJoinControls controls = PLAYGROUP_OPEN;
    EXPECT_TRUE(parsePlaygroupJoinControls("PLAYGROUP_CLOSED", &controls));
    EXPECT_EQ(controls, PLAYGROUP_CLOSED);
    // Starts at the non-zero value, so a failed parse that wrote 0 would be seen: an unknown name
    // must return false and leave the variable as it was.
    PlaygroupCensusDataType census = GM_NUM_OF_PLAYERS_IN_GROUP;
    EXPECT_FALSE(parsePlaygroupCensusDataType("PG_NUM_OF_GROUPS", &census));
    EXPECT_EQ(census, GM_NUM_OF_PLAYERS_IN_GROUP);
    EXPECT_TRUE(parsePlaygroupCensusDataType("PG_NUM_OF_PLAYGROUPS", &census));
    EXPECT_EQ(census, PG_NUM_OF_PLAYGROUPS);
}
} // namespace Fenra::Testing
