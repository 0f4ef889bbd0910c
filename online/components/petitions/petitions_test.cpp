/*
 * Checks the petition messages in two ways, as a text listing of their fields and as exact bytes
 * encoded and decoded again, and then checks the component's name lookups. The message tests share
 * a fixture that sets up the memory groups before a message is built, while the name test needs no
 * fixture.
 */
#include "online/components/petitions/gps_content_controller_component.h"

#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The petition messages against the service's member tables and on the wire, and the component's
// names.
namespace Fenra::Testing
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Builds one line of text from a default message: its class name, then its fields as visit reports
// them. The words " registered" and " with id" appear only when true, so a class that gains either
// one no longer equals its expected text.
template <class T> std::string PetitionMembersOf()
{
    T message(kDefaultMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    return std::string(message.getFullClassName()) + (message.isRegisteredTdf() ? " registered" : "") +
           (message.getTdfId() != 0 ? " with id" : "") + ": " + list.text;
}

class PetitionMessages : public ::testing::Test
{
protected:
    // Declared before groups, which takes its address; members are destroyed in reverse order, so
    // the allocator outlives the groups that use it.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

TEST_F(PetitionMessages, EveryClassHasTheServicesMembersInTagOrderAndNoTdfId)
{
    using namespace GpsContentController;
    const struct
    {
        std::string members;
        const char* expected;
    } cases[] = {
        {PetitionMembersOf<FilePetitionRequest>(),
         "Fenra::GpsContentController::FilePetitionRequest: 0x86EDB000 map|0x8EFA6400 objectid|0x8EFD3900 string "
         "65|0xC3492500 string 361|0xCF58AA00 string 361|0xD2DEAF00 string 13|0xD329F400 list"},
        {PetitionMembersOf<FilePetitionResponse>(),
         "Fenra::GpsContentController::FilePetitionResponse: 0x9F5A6400 string 37"},
        {PetitionMembersOf<FetchContentRequest>(),
         "Fenra::GpsContentController::FetchContentRequest: 0x8EFA6400 objectid"},
        {PetitionMembersOf<ShowContentRequest>(),
         "Fenra::GpsContentController::ShowContentRequest: 0x8EFA6400 objectid|0xCE8BF700 bool false"},
        {PetitionMembersOf<FetchContentResponse>(), "Fenra::GpsContentController::FetchContentResponse: 0x86EDB000 map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.members, c.expected);
}

// Attributes and Details are left unset on purpose: the empty map adds no bytes at all, while the
// empty string is still written, as length 1 and its terminator.
TEST_F(PetitionMessages, AFiledPetitionOnTheWire)
{
    GpsContentController::FilePetitionRequest request(kTemporaryMemoryGroup);
    request.setContentObjectId(int64_t(300), uint16_t(20), uint16_t(1));
    request.setSubject("spam");
    request.setDescription("rude picture");
    request.setTimeZone("GMT-8");
    int64_t* owner = request.getTargetUsers().pullBack();
    // Stops the test before the null pointer would be written through.
    ASSERT_NE(owner, nullptr);
    *owner = 77;
    // Each field starts with the upper three bytes of its tag and a type byte. A number's first
    // byte holds six value bits, with the top bit saying that more follow: 300 is AC 04, as 44 + 4
    // * 64, and 77 is 8D 01, as 13 + 64. String lengths count the terminator, so "spam" has length
    // 5.
    const Bytes expected = {
        0x8E, 0xFA, 0x64, 0x09, 0x14, 0x01, 0xAC, 0x04,             // content object id {20, 1, 300}
        0x8E, 0xFD, 0x39, 0x01, 0x05, 's', 'p', 'a', 'm', 0x00,     // subject
        0xC3, 0x49, 0x25, 0x01, 0x01, 0x00,                         // details ""
        0xCF, 0x58, 0xAA, 0x01, 0x0D, 'r', 'u', 'd', 'e', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', 0x00,
        0xD2, 0xDE, 0xAF, 0x01, 0x06, 'G', 'M', 'T', '-', '8', 0x00, // time zone
        0xD3, 0x29, 0xF4, 0x04, 0x00, 0x01, 0x8D, 0x01,             // owner list [77]
    };
    EXPECT_EQ(EncodeHeat2(request), expected);

    GpsContentController::FilePetitionRequest decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(expected, decoded), 0u);
    EXPECT_EQ(decoded.getContentObjectId().id, 300);
    EXPECT_EQ(decoded.getContentObjectId().type.componentId, 20u);
    EXPECT_STREQ(decoded.getDescription().c_str(), "rude picture");
    EXPECT_STREQ(decoded.getTimeZone().c_str(), "GMT-8");
    ASSERT_EQ(decoded.getTargetUsers().vectorSize(), 1u);
    EXPECT_EQ(decoded.getTargetUsers()[0], 77);
    // The attribute map orders its keys without letter case.
    ASSERT_TRUE(decoded.getAttributes().insert("Reason")->set("1"));
    EXPECT_NE(decoded.getAttributes().find("REASON"), nullptr);
}

TEST(PetitionComponentNames, CommandsErrorsAndNotifications)
{
    // A null manager is enough because the names come from constant tables.
    GpsContentControllerComponent petitions(nullptr);
    EXPECT_STREQ(petitions.getComponentName(), "GpsContentControllerComponent");
    EXPECT_EQ(petitions.getComponentId(), 27u);
    // Ids 0 and 4 lie just outside the valid range 1 to 3 and must give an empty name, not null.
    const char* const commands[] = {"", "filePetition", "fetchContent", "showContent", ""};
    for (uint16_t id = 0; id < std::size(commands); ++id)
        EXPECT_STREQ(petitions.getCommandName(id), commands[id]) << id;
    // The second and third rows each change one half of the known code, which shows that both
    // halves must match.
    const struct
    {
        uint32_t error;
        const char* name;
    } errors[] = {
        {0x0001001Bu, "GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND"},
        {0x0002001Bu, ""},
        {0x00010014u, ""},
        {0u, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(petitions.getErrorName(int32_t(e.error)), e.name) << std::hex << e.error;
    EXPECT_STREQ(petitions.getNotificationName(1), "");
}
} // namespace Fenra::Testing
