/*
 * Pins down the locker component's message layouts and lookup names with literal expected values,
 * so a changed tag, default, enumerator or name fails a test. One table-driven test visits a fresh
 * message of each listed class and compares the resulting text. Others set fields, encode to Heat2
 * bytes and decode into a separate message, or start from hand-written bytes. Tests that build
 * messages share a fixture that sets up the memory groups first. The component name test stands
 * outside it and only queries a component built on a null pointer.
 */
#include "online/components/locker/locker_component.h"

#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The locker's message classes against the service's member tables, its records on the wire, its
// enumerations and its names.
namespace Fenra::Testing
{
namespace
{
using Bytes = std::vector<uint8_t>;

// One row of the class table. The message type is hidden behind a plain function pointer, so rows
// for unrelated classes fit in one array and one loop can check them.
struct ClassCase
{
    const char* name;
    // Points to an instantiation of LockerMembersOf. Besides the returned text it fills both
    // output arguments, so they hold nothing useful until it has been called.
    std::string (*members)(std::string& fullName, uint32_t& tdfId);
    // Members in visiting order, joined by "|", each with its tag and kind. For numbers and enums
    // the last figure is the value in a fresh message, such as "int32 -1".
    const char* expected;
};

// Builds a T, lets it walk its own members into a MemberList and returns the text behind the
// class's short name, for example "Tag: 0xD219C000 string 33|0xD27A6400 int32 0". No setter is
// called first, so the values shown are the constructor's defaults.
template <class T> std::string LockerMembersOf(std::string& fullName, uint32_t& tdfId)
{
    T message(kDefaultMemoryGroup);
    fullName = message.getFullClassName();
    // Folds registration and id into one number: an unregistered class reports its id plus one.
    // Unregistered with id 0 gives 1, while registered with id 0 gives 0, so the two cases stay
    // apart.
    tdfId = message.isRegisteredTdf() ? message.getTdfId() : message.getTdfId() + 1;
    MemberList list;
    message.visit(list, message, message);
    return std::string(message.getClassName()) + ": " + list.text;
}

// GoogleTest builds a new fixture for each test, so every test here starts with its own allocator
// and memory groups, in place before its first message is constructed.
class LockerMessages : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    // Must stay declared after the allocator, whose address it takes. Members are built in
    // declaration order and destroyed in reverse, so the allocator outlives the groups that point
    // to it.
    ScopedMemoryGroups groups{&allocator};
};

// Shared by the three requests that consist of just these two members. The -1 matters: other
// classes, such as SetOwnerGroupRequest, have the same tag with a default of 0 and so need their
// own text.
constexpr const char* kContentReference = "0x8E387400 string 33|0x8E990000 int32 -1";
// Shared by the four responses that hold a single struct. The visit lists the struct as one entry
// and doesn't descend into it, so the record's own members are checked in the ContentInfo row.
constexpr const char* kOneRecord = "0xA6E9AF00 struct";
} // namespace

// A member that is added, removed, retagged or given a new default changes the visited text and
// fails its row. Tags rise from left to right in each row, so a new member belongs at its sorted
// place, not at the end.
TEST_F(LockerMessages, EveryClassHasTheServicesMembersInTagOrderAndNoTdfId)
{
    using namespace Locker;
    // Equal tags don't imply equal members. 0xCF58AC00 is a map in ContentInfo but a list in the
    // two create requests, and 0x925CE300 is "string 101" in ContentInfo but "string 129" in
    // LeaderboardViewResponse. Copying an entry between rows therefore needs a check against the
    // class.
    const ClassCase cases[] = {
        {"Attribute", &LockerMembersOf<Attribute>, "0xBA1B6500 string 33|0xDA1B3500 string 257"},
        {"Tag", &LockerMembersOf<Tag>, "0xD219C000 string 33|0xD27A6400 int32 0"},
        {"SubContentInfo", &LockerMembersOf<SubContentInfo>,
         "0x9F5CAC00 string 257|0xCF4D3300 enum 0|0xD75CAC00 string 257|0xE2990000 string 65"},
        {"ContentInfo", &LockerMembersOf<ContentInfo>,
         "0x874D3200 list|0x8AFA6400 objectid|0x8E387400 string 33|0x8E487400 int32 0|0x8E990000 int32 "
         "0|0x8EFA6400 int64 0|0x925CE300 string 101|0x926B7400 string 46|0x96990000 int64 0|0x96E86D00 string "
         "65|0x9F0A6400 objectid|0x9F5CAC00 string 257|0xBA1B6500 string 33|0xC25CAD00 enum 0|0xCA1D2500 uint32 "
         "0|0xCA3BB400 uint32 0|0xCE9EA500 int32 0|0xCF4D3300 enum 0|0xCF58AC00 map|0xD219F300 list|0xD63BB400 "
         "int32 0|0xD6487400 int32 0|0xD7287400 uint32 4294967295|0xD75CAC00 string 257|0xE2990000 string 65"},
        {"CreateContentInfoRequest", &LockerMembersOf<CreateContentInfoRequest>,
         "0x874D3200 list|0x8E387400 string 33|0x8EFA6400 int64 0|0x925CE300 string 101|0xBA1B6500 string "
         "33|0xC25CAD00 enum 0|0xCF58AC00 list|0xD219F300 list"},
        {"UpdateContentInfoRequest", &LockerMembersOf<UpdateContentInfoRequest>,
         "0x874D3200 list|0x8E387400 string 33|0x8E990000 int32 -1|0x8EFA6400 int64 0|0x925CE300 string "
         "101|0xBA1B6500 string 33|0xC25CAD00 enum 0|0xD219F300 list"},
        {"ListContentRequest", &LockerMembersOf<ListContentRequest>,
         "0x874D3200 list|0x8E387400 string 33|0x96990000 int64 0|0x9F0A6400 objectid|0xC25CAD00 enum "
         "0|0xCA59A600 enum 1|0xD219F300 list"},
        {"ListContentResponse", &LockerMembersOf<ListContentResponse>, "0xB2BCB300 list|0xB73A7A00 int32 0"},
        {"ConfirmationRequest", &LockerMembersOf<ConfirmationRequest>, "0xA6E9AF00 struct|0xCF4CF400 enum 0"},
        {"CreateContentInfoResponse", &LockerMembersOf<CreateContentInfoResponse>, kOneRecord},
        {"ConfirmationResponse", &LockerMembersOf<ConfirmationResponse>, kOneRecord},
        {"UpdateContentInfoResponse", &LockerMembersOf<UpdateContentInfoResponse>, kOneRecord},
        {"GetContentInfoResponse", &LockerMembersOf<GetContentInfoResponse>, kOneRecord},
        {"DeleteContentRequest", &LockerMembersOf<DeleteContentRequest>, "0x8E387400 string 33|0x8E993300 list"},
        {"ContentReferenceRequest", &LockerMembersOf<ContentReferenceRequest>, kContentReference},
        {"GetContentInfoRequest", &LockerMembersOf<GetContentInfoRequest>, kContentReference},
        {"UpdateRatingRequest", &LockerMembersOf<UpdateRatingRequest>,
         "0x8E387400 string 33|0x8E990000 int32 -1|0xCA1D2500 uint32 0"},
        {"IncrementUseCountRequest", &LockerMembersOf<IncrementUseCountRequest>, kContentReference},
        {"LeaderboardFilter", &LockerMembersOf<LeaderboardFilter>,
         "0xBA1B6500 string 33|0xBF000000 string 11|0xDA1B3500 string 257"},
        {"LeaderboardViewRequest", &LockerMembersOf<LeaderboardViewRequest>,
         "0x8E387400 string 33|0xB2200000 enum 0|0xDA997700 string 33"},
        {"LeaderboardViewColumn", &LockerMembersOf<LeaderboardViewColumn>,
         "0x929CF000 int32 0|0x9B2B7400 string 33|0xB24CE300 string 129|0xBA1B6500 string 33|0xCE4CE300 string "
         "33|0xD39C2500 string 33"},
        {"CacheDelete", &LockerMembersOf<CacheDelete>,
         "0x8E1D0000 string 33|0x8E990000 int32 0|0x8F4E7000 objecttype|0x974E7000 objecttype"},
        {"SetOwnerGroupRequest", &LockerMembersOf<SetOwnerGroupRequest>,
         "0x8E387400 string 33|0x8E990000 int32 0|0x9F0A6400 objectid"},
        {"RemoveOwnerGroupRequest", &LockerMembersOf<RemoveOwnerGroupRequest>, "0x8E387400 string 33|0x8E990000 int32 0"},
        {"GetContentTopNRequest", &LockerMembersOf<GetContentTopNRequest>,
         "0x8E387400 string 33|0x8EFD6E00 int32 0|0x9ACD3200 list|0xB2200000 enum 0|0xCF4CB400 int32 "
         "0|0xD219C000 string 33|0xDA997700 string 33"},
        {"GetContentTopNResponse", &LockerMembersOf<GetContentTopNResponse>, "0xB22CB700 list|0xCE9EA500 int32 0"},
        {"LeaderboardViewResponse", &LockerMembersOf<LeaderboardViewResponse>,
         "0x8E387400 string 33|0x8F4E7000 objecttype|0x925CE300 string 129|0x974E7000 objecttype|0xB2200000 "
         "enum 0|0xB29CF400 list|0xCE9EA500 int32 0|0xD219F300 int32 0|0xDA997700 string 33"},
        {"ContentUpdateBroadcast", &LockerMembersOf<ContentUpdateBroadcast>, "0xD7093400 list"},
        {"ContentDeleteBroadcast", &LockerMembersOf<ContentDeleteBroadcast>, "0x925B2500 list"},
        {"CreateSubContentInfoRequest", &LockerMembersOf<CreateSubContentInfoRequest>,
         "0x8E387400 string 33|0x8E990000 int32 -1|0xCF58AC00 list"},
        {"LeaderboardValuesRow", &LockerMembersOf<LeaderboardValuesRow>,
         "0x874D3200 list|0x8E990000 int32 0|0x96990000 int64 0|0x96E86D00 string 65|0xCA1BAB00 int32 "
         "0|0xD219F300 list"},
        {"TopNContentValuesRow", &LockerMembersOf<TopNContentValuesRow>, "0xA6E9AF00 struct|0xCA1BAB00 int32 0"},
        {"CacheRowUpdate", &LockerMembersOf<CacheRowUpdate>,
         "0x8E1D0000 string 33|0x8E990000 int32 0|0x8F4E7000 objecttype|0x974E7000 objecttype|0xA2992500 bool "
         "false|0xD219F300 list|0xD7093400 list"},
    };
    // Uses EXPECT rather than ASSERT, so one wrong class doesn't hide the results of the rows
    // after it.
    for (const ClassCase& c : cases)
    {
        std::string fullName;
        // Starts at 0, which the check for 1 below rejects, so the value has to come from the
        // call.
        uint32_t unregisteredId = 0;
        EXPECT_EQ(c.members(fullName, unregisteredId), std::string(c.name) + ": " + c.expected);
        EXPECT_EQ(fullName, std::string("Fenra::Locker::") + c.name);
        EXPECT_EQ(unregisteredId, 1u) << c.name << ": unregistered, TDF id 0";
    }
}

// Reads through the typed getters what the member table shows as bare numbers: version 4294967295
// is 0xFFFFFFFF, and the "enum 1" of ListContentRequest is OWNERFLAG.
TEST_F(LockerMessages, NewRecordsAndRequestsStartAtTheirDefaults)
{
    Locker::ContentInfo record(kDefaultMemoryGroup);
    EXPECT_EQ(record.getVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(record.getContentId(), 0);
    EXPECT_EQ(record.getPermission(), Locker::PUBLIC);
    Locker::ListContentRequest list(kDefaultMemoryGroup);
    EXPECT_EQ(list.getReferenceTypeFlag(), Locker::OWNERFLAG);
    EXPECT_EQ(list.getPermission(), Locker::NOFLAG);
    Locker::UpdateContentInfoRequest update(kDefaultMemoryGroup);
    // An untouched update carries content id -1, whereas a new ContentInfo has 0, so the two
    // defaults can't be swapped.
    EXPECT_EQ(update.getContentId(), -1);
}

// Round trip through Heat2 of a list of structs that themselves hold a list and a map. Pointers
// are checked with ASSERT because the following lines dereference them.
TEST_F(LockerMessages, AListedRecordWithItsSubContentsReadsBackWhole)
{
    Locker::ListContentResponse response(kDefaultMemoryGroup);
    response.setTotalCount(2);
    Locker::ContentInfo* record = response.getContentInfo().pullBack();
    ASSERT_NE(record, nullptr);
    record->setContentId(4711);
    record->setContentType("PROFILEPIC_1");
    // The id needs more than 32 bits: cut to 32 it would come back as 0x34567890, so the check
    // after decoding catches a narrowed field. The 20 and 3 come back as the component and type
    // parts of the object type.
    record->setContentObjectId(int64_t(0x1234567890LL), uint16_t(20), uint16_t(3));
    record->setUrl("https://cdn.dov.test/4711");
    record->setStatus(Locker::SHAREABLE);
    record->setVersion(12);
    Locker::Attribute* attribute = record->getAttributes().pullBack();
    ASSERT_NE(attribute, nullptr);
    attribute->setName("savedOnClient");
    attribute->setValue("1");
    // The map is keyed by sub-content name. "thumbnail" goes in before "preview", and the checks
    // below find both by key, so they don't depend on the order in which entries are written.
    Locker::SubContentInfo* thumbnail = record->getSubContentInfos().insert("thumbnail");
    ASSERT_NE(thumbnail, nullptr);
    thumbnail->setUrl("https://cdn.dov.test/4711/t");
    Locker::SubContentInfo* preview = record->getSubContentInfos().insert("preview");
    ASSERT_NE(preview, nullptr);
    preview->setUrl("https://cdn.dov.test/4711/p");
    preview->setStatus(Locker::PENDING);
    // Left untouched on purpose of contrast: after decoding it must show version 0xFFFFFFFF and no
    // "preview", not the 12 and the sub-contents of the record before it.
    ASSERT_NE(response.getContentInfo().pullBack(), nullptr) << "a second, default record";

    Locker::ListContentResponse decoded(kDefaultMemoryGroup);
    // DecodeHeat2 returns 0 on success. A fresh target is used, so the values checked below can't
    // be left over from the message that was filled in.
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(response), decoded), 0u);
    EXPECT_EQ(decoded.getTotalCount(), 2);
    ASSERT_EQ(decoded.getContentInfo().vectorSize(), 2u);
    const Locker::ContentInfo& first = *decoded.getContentInfo().at(0);
    EXPECT_EQ(first.getContentId(), 4711);
    EXPECT_STREQ(first.getContentType().c_str(), "PROFILEPIC_1");
    EXPECT_EQ(first.getContentObjectId().id, int64_t(0x1234567890LL));
    EXPECT_EQ(first.getContentObjectId().type.componentId, 20u);
    EXPECT_EQ(first.getContentObjectId().type.typeId, 3u);
    EXPECT_STREQ(first.getUrl().c_str(), "https://cdn.dov.test/4711");
    EXPECT_EQ(first.getStatus(), Locker::SHAREABLE);
    EXPECT_EQ(first.getVersion(), 12u);
    ASSERT_EQ(first.getAttributes().vectorSize(), 1u);
    EXPECT_STREQ(first.getAttributes().at(0)->getValue().c_str(), "1");
    const Locker::SubContentInfo* readPreview = first.getSubContentInfos().find("preview");
    const Locker::SubContentInfo* readThumbnail = first.getSubContentInfos().find("thumbnail");
    ASSERT_NE(readPreview, nullptr);
    ASSERT_NE(readThumbnail, nullptr);
    EXPECT_STREQ(readPreview->getUrl().c_str(), "https://cdn.dov.test/4711/p");
    EXPECT_EQ(readPreview->getStatus(), Locker::PENDING);
    EXPECT_STREQ(readThumbnail->getUrl().c_str(), "https://cdn.dov.test/4711/t");
    // A missing key gives a null pointer. Keys here are case-sensitive, unlike the enumeration
    // parsers further down, which accept "shareable" for SHAREABLE.
    EXPECT_EQ(first.getSubContentInfos().find("Preview"), nullptr) << "names are matched as written";
    const Locker::ContentInfo& second = *decoded.getContentInfo().at(1);
    EXPECT_EQ(second.getVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(second.getSubContentInfos().find("preview"), nullptr) << "a record without sub-contents";
}

// Checks exact bytes, which a round trip can't do: an encoder and decoder that changed in the same
// way would still agree with each other.
TEST_F(LockerMessages, ADefaultRequestOnTheWire)
{
    // Empty texts and numbers are written, empty lists are not.
    Locker::ListContentRequest list(kDefaultMemoryGroup);
    // Each entry opens with the upper three bytes of its member tag, so 0x8E387400 becomes 8E 38
    // 74, followed by a byte for the kind and then the value. The empty text still takes a length
    // of 1 and its terminating zero. The two list tags of this class, 0x874D3200 and 0xD219F300,
    // don't appear.
    const Bytes expected = {
        0x8E, 0x38, 0x74, 0x01, 0x01, 0x00, // content type ""
        0x96, 0x99, 0x00, 0x00, 0x00,       // user id 0
        0x9F, 0x0A, 0x64, 0x09, 0x00, 0x00, 0x00, // owner group {0, 0, 0}
        0xC2, 0x5C, 0xAD, 0x00, 0x00,       // permission NOFLAG
        0xCA, 0x59, 0xA6, 0x00, 0x01,       // reference type OWNERFLAG
    };
    EXPECT_EQ(EncodeHeat2(list), expected);
    // A list request that leaves the reference type out asks for the owner's own.
    Locker::ListContentRequest decoded(kDefaultMemoryGroup);
    // Moves the field off its default first. Without this, OWNERFLAG at the end could simply be
    // the constructor's value; with it, the check shows that decoding puts an absent member back
    // to its default.
    decoded.setReferenceTypeFlag(Locker::ALLFLAG);
    // Only the user id member, with value 0x2A, which is 42.
    const Bytes userOnly = {0x96, 0x99, 0x00, 0x00, 0x2A};
    ASSERT_EQ(DecodeHeat2(userOnly, decoded), 0u);
    EXPECT_EQ(decoded.getUserId(), 42);
    EXPECT_EQ(decoded.getReferenceTypeFlag(), Locker::OWNERFLAG);
}

// Fixes the names, values and order of each table, then tries lookups both ways, including values
// and names that must be refused.
TEST_F(LockerMessages, TheSevenEnumerationTablesAndTheirLookups)
{
    using namespace Locker;
    const struct
    {
        // Refers to the map returned by the getter instead of holding a copy, so the map must
        // outlive this array.
        const TdfEnumMap& map;
        std::vector<std::pair<std::string, int32_t>> pairs;
    } tables[] = {
        {getPermissionTypeEnumMap(), {{"PUBLIC", 0}, {"PRIVATE", 1}, {"FRIENDS_ONLY", 2}}},
        {getPermissionFlagEnumMap(),
         {{"NOFLAG", 0}, {"PUBLICFLAG", 1}, {"PRIVATEFLAG", 2}, {"FRIENDSONLYFLAG", 3}, {"PUBLICFRIENDSFLAG", 4}}},
        {getReferenceTypeFlagEnumMap(),
         {{"OWNERFLAG", 1}, {"COPYFLAG", 2}, {"LOCKERFLAG", 3}, {"BOOKMARKFLAG", 4}, {"ALLFLAG", 8}}},
        {getReferenceTypeEnumMap(), {{"OWNER", 0}, {"COPY", 1}, {"BOOKMARK", 2}}},
        {getContentStatusEnumMap(), {{"ACTIVE", 0}, {"PENDING", 1}, {"SHAREABLE", 4}}},
        {getLeaderboardTypeEnumMap(), {{"MOST_RECENT", 0}, {"HIGHEST_RATED", 1}, {"MOST_USED", 2}}},
        {getUploadStatusEnumMap(), {{"SUCCESS", 0}, {"FAILURE", 1}}},
    };
    for (const auto& table : tables)
    {
        // Has to stop the test on a mismatch, because the loop below indexes the map's entries by
        // the expected count and would run past a shorter table.
        ASSERT_EQ(table.map.getCount(), table.pairs.size());
        for (size_t i = 0; i < table.pairs.size(); ++i)
        {
            EXPECT_EQ(table.map.getEntries()[i].name, table.pairs[i].first);
            EXPECT_EQ(table.map.getEntries()[i].value, table.pairs[i].second);
        }
    }
    const char* name = nullptr;
    // ReferenceTypeFlag starts at 1, so 0 has no name. The lookup then returns false but still
    // sets the text to "UNKNOWN", replacing the null it started with.
    EXPECT_FALSE(ReferenceTypeFlagToString(ReferenceTypeFlag(0), &name));
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_TRUE(ReferenceTypeFlagToString(ALLFLAG, &name));
    EXPECT_STREQ(name, "ALLFLAG");
    EXPECT_FALSE(ContentStatusToString(ContentStatus(2), &name)) << "the gap between PENDING and SHAREABLE";
    EXPECT_TRUE(UploadStatusToString(FAILURE, &name));
    EXPECT_STREQ(name, "FAILURE");
    ContentStatus status = ACTIVE;
    // Parsing ignores case. Each variable parsed into starts at a value other than the expected
    // one, here ACTIVE, so a parser that returned true without writing its result would fail.
    EXPECT_TRUE(parseContentStatus("shareable", &status));
    EXPECT_EQ(status, SHAREABLE);
    PermissionFlag flag = NOFLAG;
    EXPECT_TRUE(parsePermissionFlag("PublicFriendsFlag", &flag));
    EXPECT_EQ(flag, PUBLICFRIENDSFLAG);
    // PUBLIC belongs to PermissionType; this table has PUBLICFLAG. A failed parse must leave the
    // output alone, so the flag keeps the value from the successful parse before it.
    EXPECT_FALSE(parsePermissionFlag("PUBLIC", &flag)) << "a name of another table";
    EXPECT_EQ(flag, PUBLICFRIENDSFLAG);
    LeaderboardType board = MOST_RECENT;
    EXPECT_TRUE(parseLeaderboardType("most_used", &board));
    EXPECT_EQ(board, MOST_USED);
    PermissionType permission = PUBLIC;
    EXPECT_TRUE(parsePermissionType("friends_only", &permission));
    EXPECT_EQ(permission, FRIENDS_ONLY);
    ReferenceType reference = OWNER;
    EXPECT_TRUE(parseReferenceType("Bookmark", &reference));
    EXPECT_EQ(reference, BOOKMARK);
}

TEST(LockerComponentNames, CommandsErrorsAndNotifications)
{
    LockerComponent locker(nullptr);
    EXPECT_STREQ(locker.getComponentName(), "LockerComponent");
    EXPECT_EQ(locker.getComponentId(), 20u);
    // The index is the command id, so order matters: createContent is 1 and removeOwnerGroup is
    // 15. The empty strings at 0 and 16 check that ids just outside the range give an empty name.
    // Case counts too, as in "ListContent".
    const char* const commands[] = {"",
                                    "createContent",
                                    "createSubContent",
                                    "confirmUpload",
                                    "updateContentInfo",
                                    "deleteContent",
                                    "copyContentReference",
                                    "bookmarkContentReference",
                                    "getContentInfo",
                                    "ListContent",
                                    "getTopN",
                                    "getLeaderboardView",
                                    "updateRating",
                                    "incrementUseCount",
                                    "setOwnerGroup",
                                    "removeOwnerGroup",
                                    ""};
    for (uint16_t id = 0; id < std::size(commands); ++id)
        EXPECT_STREQ(locker.getCommandName(id), commands[id]) << id;
    // The low 16 bits of a code are the component id, 0x14 or 20, and the high 16 bits the error
    // number, so 0x00030014 is error 3 of this component. Rows with an empty name are numbers for
    // which no name is returned. The last row repeats error 3 with component 0x15 and must find
    // nothing, so the lookup can't go by the high half alone.
    const struct
    {
        uint32_t error;
        const char* name;
    } errors[] = {
        {0x00020014u, "LOCKER_ERR_INVALID_LEADERBOARD_VIEW"},
        {0x00030014u, "LOCKER_ERR_INVALID_CONTENT_ID"},
        {0x00040014u, ""},
        {0x00050014u, "LOCKER_ERR_ATTR_NOT_FOUND"},
        {0x00060014u, "LOCKER_ERR_INVALID_LOCKER_TYPE"},
        {0x00070014u, "LOCKER_ERR_UNKNOWN_STATUS"},
        {0x00080014u, "LOCKER_ERR_INVALID_PERMISSION_TYPE"},
        {0x00090014u, "LOCKER_ERR_NOT_AUTHORIZED"},
        {0x000A0014u, "LOCKER_ERR_MAX_ITEMS_REACHED"},
        {0x000B0014u, "LOCKER_ERR_MAX_SIZE"},
        {0x000C0014u, "LOCKER_ERR_INVALID_ENTITY_ID"},
        {0x000D0014u, "LOCKER_ERR_INVALID_GROUP_ID"},
        {0x000E0014u, ""},
        {0x000F0014u, "LOCKER_ERR_NON_SEARCHABLE_ATTR"},
        {0x00100014u, ""},
        {0x00110014u, "LOCKER_ERR_NOT_ACTIVE"},
        {0x00120014u, "LOCKER_ERR_CONTENT_NOT_FOUND"},
        {0x00130014u, "LOCKER_ERR_INVALID_LEADERBOARD_TYPE"},
        {0x00140014u, ""},
        {0x00160014u, "LOCKER_ERR_INVALID_REFERENCE"},
        {0x00170014u, "LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS"},
        {0x00180014u, "LOCKER_ERR_ACTION_NOT_ALLOWED"},
        {0x00190014u, "LOCKER_ERR_INVALID_REFERENCE_TYPE"},
        {0x001A0014u, "LOCKER_ERR_INVALID_ATTRIBUTE_NAME"},
        {0x001B0014u, "LOCKER_ERR_ATTRIBUTE_VALUE_NOT_MATCH_WITH_TYPE"},
        {0x001C0014u, "LOCKER_ERR_NO_OWNER_GROUP"},
        {0x001D0014u, "LOCKER_ERR_INVALID_OWNER_GROUP"},
        {0x001E0014u, "LOCKER_ERR_INVALID_ENTITY_AND_GROUP_ID"},
        {0x001F0014u, "LOCKER_ERR_LEADERBOARD_NOT_SUPPORTED"},
        {0x00200014u, "LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS"},
        {0x00210014u, "LOCKER_ERR_CONTENT_ALREADY_CONFIRMED"},
        {0x00220014u, "LOCKER_ERR_INVALID_SUBCONTENT_NAME"},
        {0x00230014u, ""},
        {0x00030015u, ""},
    };
    // The codes are kept unsigned in the table and cast for the call. A failure prints the code in
    // hex, in the same form as the rows above.
    for (const auto& e : errors)
        EXPECT_STREQ(locker.getErrorName(int32_t(e.error)), e.name) << std::hex << e.error;
    // The result must be an empty string and not null, since EXPECT_STREQ treats the two as
    // different.
    for (uint16_t id : {0, 1, 9})
        EXPECT_STREQ(locker.getNotificationName(id), "");
}
} // namespace Fenra::Testing
