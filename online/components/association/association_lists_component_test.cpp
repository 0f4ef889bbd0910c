/*
 * Checks the association messages and their proxy from three sides: the members a message
 * declares, the bytes it encodes to, and the calls that go through a scripted service. Small
 * recorders turn callbacks, notifications and trace lines into plain values, which the tests then
 * compare with literal tables. Most of the tests run under a fixture that installs a counting
 * allocator, so they can also refuse memory on demand. The trace text is a global shared by the
 * hook, so a test that uses it has to clear it first and remove the hook at the end.
 */
#include "online/components/association/association_lists_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/core/group_allocator.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The association lists' messages against the service's member tables and on the wire, the
// proxy's names, its requests through a scripted service and its membership notification.
namespace Fenra::Testing
{
namespace
{
using Bytes = std::vector<uint8_t>;
namespace A = Association;

// Describes a message class as one line of text: its full class name, optional markers, then the
// members as the visitor met them. A whole layout can then be compared with a single string.
template <class T> std::string AssociationMembersOf()
{
    T message(kDefaultMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    // The two markers appear only for a registered class or one with an id. The expected strings
    // contain neither, so a class that gained one would fail the comparison.
    return std::string(message.getFullClassName()) + (message.isRegisteredTdf() ? " registered" : "") +
           (message.getTdfId() != 0 ? " with id" : "") + ": " + list.text;
}

// Global because the hook is a plain function; the tests pass no context pointer to it.
std::string g_listTrace;
void KeepListTrace(const char* text, void*)
{
    g_listTrace += text;
    g_listTrace += '\n';
}

// The base for tests that build messages, which need memory groups to allocate from.
class AssociationMessages : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    // Declared after the allocator it points to, so it is destroyed first and the groups never
    // refer to a dead allocator.
    ScopedMemoryGroups groups{&allocator};
};

// What one callback heard, copied into plain values so that it can be checked after the response
// itself is gone.
struct ListAnswer
{
    std::string what;
    uint32_t error;
    uint32_t jobId;
    uint32_t extra;
    uint32_t count = 0; // rows of the response
    // Stays 0 when the callback had no response to ask.
    MemoryGroup group = 0;
};

// The target the callbacks and the notification handler are bound to. It appends in order of
// arrival, so the tests can check the sequence as well as the content.
struct ListCaller
{
    std::vector<ListAnswer> heard;
    void updated(A::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId, uint32_t extra)
    {
        // An error may come without a response, so the pointer is tested before the rows and the
        // group are read; such an answer is recorded with 0 for both.
        heard.push_back({"updated", error, jobId, extra,
                         response != nullptr ? response->getListMemberInfoVector().vectorSize() : 0u,
                         response != nullptr ? response->getMemoryGroup() : MemoryGroup(0)});
    }
    // This callback has no response parameter, so count and group keep their defaults.
    void done(uint32_t error, uint32_t jobId, uint32_t extra) { heard.push_back({"done", error, jobId, extra}); }
    void lists(A::Lists* response, uint32_t error, uint32_t jobId, uint32_t extra)
    {
        heard.push_back({"lists", error, jobId, extra,
                         response != nullptr ? response->getListMembersVector().vectorSize() : 0u,
                         response != nullptr ? response->getMemoryGroup() : MemoryGroup(0)});
    }
    void members(A::ListMembers* response, uint32_t error, uint32_t jobId, uint32_t extra)
    {
        heard.push_back({"members", error, jobId, extra,
                         response != nullptr ? response->getListMemberInfoVector().vectorSize() : 0u,
                         response != nullptr ? response->getMemoryGroup() : MemoryGroup(0)});
    }

    std::vector<std::string> notes;
    // Writes an update as the list name, a colon and one "user/type" pair per row. Users 5 and 6
    // with types 1 and 2 in friendList give "friendList: 5/1 6/2", and an empty message gives just
    // ":".
    void notified(A::UpdateListWithMembersRequest* message)
    {
        std::string note = std::string(message->getListIdentification().getListName().c_str()) + ":";
        for (uint32_t i = 0; i < message->getListMemberInfoVector().vectorSize(); ++i)
        {
            const A::ListMemberInfoUpdate& update = *message->getListMemberInfoVector().at(i);
            note += " " + std::to_string(update.getListMemberInfo().getListMemberId().getUserId()) + "/" +
                    std::to_string(int(update.getUpdateType()));
        }
        notes.push_back(note);
    }
};
} // namespace

TEST_F(AssociationMessages, EveryClassHasTheServicesMembersInTagOrderAndNoTdfId)
{
    using namespace Association;
    // An expected string lists tag, type and, for simple members, the default or a string's limit,
    // with bars in between. Tags rise from left to right, so a member declared out of order fails
    // just as a wrong type does.
    const struct
    {
        std::string members;
        const char* expected;
    } cases[] = {
        {AssociationMembersOf<ListMemberId>(),
         "Fenra::Association::ListMemberId: 0x8ACA6400 int64 0|0xC2E86D00 string 257|0xE3296600 uint64 0|"
         "0xE34E7000 enum 0"},
        {AssociationMembersOf<ListMemberInfo>(),
         "Fenra::Association::ListMemberInfo: 0xB2DA6400 struct|0xD29B6500 int64 0"},
        {AssociationMembersOf<ListIdentification>(),
         "Fenra::Association::ListIdentification: 0xB2EB4000 string 33|0xD39C2500 uint32 0"},
        {AssociationMembersOf<ListInfo>(),
         "Fenra::Association::ListInfo: 0x8AFA6400 objectid|0x9AC9F300 bitfield|0xB2990000 struct|"
         "0xB2DCC000 uint32 0"},
        {AssociationMembersOf<GetListForUserRequest>(),
         "Fenra::Association::GetListForUserRequest: 0x8A990000 int64 0|0xB2990000 struct"},
        {AssociationMembersOf<ListMemberInfoUpdate>(),
         "Fenra::Association::ListMemberInfoUpdate: 0xB2DA6400 struct|0xB35C3400 enum 1"},
        {AssociationMembersOf<ListMembers>(), "Fenra::Association::ListMembers: 0xA6E9AF00 struct|0xB65B6C00 list"},
        {AssociationMembersOf<Lists>(), "Fenra::Association::Lists: 0xB2D87000 list"},
        {AssociationMembersOf<UpdateListsRequest>(),
         "Fenra::Association::UpdateListsRequest: 0xB2993300 list|0xB75D2100 bool false"},
        {AssociationMembersOf<UpdateListMembersRequest>(),
         "Fenra::Association::UpdateListMembersRequest: 0x8A992C00 list|0xB2990000 struct|0xB75D2100 bool false"},
        {AssociationMembersOf<UpdateListMembersResponse>(),
         "Fenra::Association::UpdateListMembersResponse: 0xB2DA6400 list|0xCA5B4000 list"},
        {AssociationMembersOf<GetListsRequest>(), "Fenra::Association::GetListsRequest: 0x86CCF400 list"},
        {AssociationMembersOf<UpdateListWithMembersRequest>(),
         "Fenra::Association::UpdateListWithMembersRequest: 0x8A992C00 list|0xB2990000 struct"},
    };
    // EXPECT_EQ and not ASSERT_EQ, so one wrong class does not hide the results of the others.
    for (const auto& c : cases)
        EXPECT_EQ(c.members, c.expected);
}

TEST_F(AssociationMessages, TheListTypeNamesBothWays)
{
    // The last four rows lie in the gap between 4 and 32 or outside the range. They must give an
    // empty string and not null, so a caller can print the result unchecked.
    const struct
    {
        int32_t value;
        const char* name;
    } names[] = {
        {0, "LIST_TYPE_UNKNOWN"}, {1, "LIST_TYPE_FRIEND"}, {2, "LIST_TYPE_RECENTPLAYER"}, {3, "LIST_TYPE_MUTE"},
        {4, "LIST_TYPE_BLOCK"},   {32, "LIST_TYPE_FIRST_CUSTOM"}, {5, ""}, {31, ""}, {33, ""}, {-1, ""},
    };
    for (const auto& n : names)
        EXPECT_STREQ(A::GetListTypeName(A::ListType(n.value)), n.name) << n.value;

    // The reverse lookup ignores case. Null gives 0, but a text that matches no name gives 32, the
    // first custom type; that includes the empty string, a misspelling and a name with a trailing
    // space.
    const struct
    {
        const char* name;
        int32_t value;
    } values[] = {
        {nullptr, 0},
        {"LIST_TYPE_UNKNOWN", 0},
        {"list_type_unknown", 0},
        {"LIST_TYPE_FRIEND", 1},
        {"list_type_friend", 1},
        {"List_Type_RecentPlayer", 2},
        {"LIST_TYPE_MUTE", 3},
        {"LIST_TYPE_BLOCK", 4},
        {"LIST_TYPE_FIRST_CUSTOM", 32},
        {"", 32},
        {"LIST_TYPE_FREIND", 32},
        {"LIST_TYPE_FRIEND ", 32},
    };
    // Streaming a null char pointer is not allowed, so the failure text replaces it.
    for (const auto& v : values)
        EXPECT_EQ(int32_t(A::GetListTypeFromName(v.name)), v.value) << (v.name != nullptr ? v.name : "(null)");

    const char* name = nullptr;
    // ASSERT, because name is only worth comparing once the call has reported success.
    ASSERT_TRUE(A::ListUpdateTypeToString(A::LISTUPDATETYPE_ADD, &name));
    EXPECT_STREQ(name, "LISTUPDATETYPE_ADD");
    ASSERT_TRUE(A::ListUpdateTypeToString(A::LISTUPDATETYPE_REMOVE, &name));
    EXPECT_STREQ(name, "LISTUPDATETYPE_REMOVE");

    // Subscribed is the lowest bit. Starting from 0xF0 shows that the setter leaves its neighbours
    // alone: setting gives 0xF1 and clearing gives 0xF0 again.
    A::ListStatusFlags flags;
    flags.setBits(0xF0u);
    flags.setSubscribed(true);
    EXPECT_EQ(flags.getBits(), 0xF1u);
    EXPECT_TRUE(flags.getSubscribed());
    flags.setSubscribed(false);
    EXPECT_EQ(flags.getBits(), 0xF0u);
}

// Covers a full round trip first, then an update whose bytes hold a member info but no update
// type.
TEST_F(AssociationMessages, AMembershipUpdateOnTheWireAndItsMissingUpdateTypeReadsAdd)
{
    A::UpdateListWithMembersRequest message(kTemporaryMemoryGroup);
    message.getListIdentification().setListName("friendList");
    message.getListIdentification().setListType(1u);
    A::ListMemberInfoUpdate* update = message.getListMemberInfoVector().pullBack();
    ASSERT_NE(update, nullptr);
    update->getListMemberInfo().getListMemberId().setUserId(int64_t(300));
    update->getListMemberInfo().getListMemberId().setPersonaName("Ann");
    // Remove is not the default, so finding it again after decoding proves that the type really
    // travelled.
    update->setUpdateType(A::LISTUPDATETYPE_REMOVE);
    const Bytes encoded = EncodeHeat2(message);

    // A separate object, so the values read below can only have come from the bytes.
    A::UpdateListWithMembersRequest decoded(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(encoded, decoded), 0u);
    ASSERT_EQ(decoded.getListMemberInfoVector().vectorSize(), 1u);
    const A::ListMemberInfoUpdate& back = *decoded.getListMemberInfoVector().at(0);
    EXPECT_EQ(back.getListMemberInfo().getListMemberId().getUserId(), 300);
    EXPECT_STREQ(back.getListMemberInfo().getListMemberId().getPersonaName().c_str(), "Ann");
    EXPECT_EQ(back.getUpdateType(), A::LISTUPDATETYPE_REMOVE);
    EXPECT_STREQ(decoded.getListIdentification().getListName().c_str(), "friendList");
    EXPECT_EQ(decoded.getListIdentification().getListType(), 1u);

    // A member info written by itself, as an update that leaves its type out.
    A::ListMemberInfo info(kTemporaryMemoryGroup);
    info.getListMemberId().setUserId(int64_t(7));
    // A negative number checks that the sign survives the encoding.
    info.setExtraValue(int64_t(-2));
    Bytes alone = EncodeHeat2(info);
    // Wrapped as the struct member of an update (tag 0xB2DA64, struct type 3, ended by 0).
    Bytes wrapped = {0xB2, 0xDA, 0x64, 0x03};
    // The three tag bytes in front are the upper 24 bits of 0xB2DA6400, the tag that the member
    // table gives for this struct.
    wrapped.insert(wrapped.end(), alone.begin(), alone.end());
    wrapped.push_back(0x00);
    A::ListMemberInfoUpdate lone(kDefaultMemoryGroup);
    lone.setUpdateType(A::LISTUPDATETYPE_REMOVE);
    ASSERT_EQ(DecodeHeat2(wrapped, lone), 0u);
    EXPECT_EQ(lone.getListMemberInfo().getListMemberId().getUserId(), 7);
    EXPECT_EQ(lone.getListMemberInfo().getExtraValue(), -2);
    // Nothing has set the type of this one and the bytes do not mention it, so the value read is
    // the constructor's default, add.
    A::ListMemberInfoUpdate fresh(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(wrapped, fresh), 0u);
    EXPECT_EQ(fresh.getUpdateType(), A::LISTUPDATETYPE_ADD);
}

TEST(AssociationComponentNames, CommandsErrorsAndNotifications)
{
    // The name lookups use only static tables, so no manager is needed.
    AssociationListsComponent lists(nullptr);
    EXPECT_STREQ(lists.getComponentName(), "AssociationListsComponent");
    EXPECT_EQ(lists.getComponentId(), 25u);
    // Indexed by command id. The empty entries at 0 and 9 check the ids just outside the valid
    // range 1 to 8.
    const char* const commands[] = {"",
                                    "addUsersToList",
                                    "removeUsersFromList",
                                    "clearLists",
                                    "setUsersToList",
                                    "getListForUser",
                                    "getLists",
                                    "subscribeToLists",
                                    "unsubscribeFromLists",
                                    ""};
    for (uint16_t id = 0; id < std::size(commands); ++id)
        EXPECT_STREQ(lists.getCommandName(id), commands[id]) << id;
    // The last three rows must have no name: 0x00100019 has n = 16, one past the end; 0x00000019
    // has n = 0; 0x00010014 has a known n of 1 but ends in 20 instead of 25.
    const struct
    {
        uint32_t error;
        const char* name;
    } errors[] = {
        {0x00010019u, "ASSOCIATIONLIST_ERR_USER_NOT_FOUND"},
        {0x00020019u, "ASSOCIATIONLIST_ERR_DUPLICATE_USER_FOUND"},
        {0x00030019u, "ASSOCIATIONLIST_ERR_CANNOT_INCLUDE_SELF"},
        {0x00040019u, "ASSOCIATIONLIST_ERR_INVALID_USER"},
        {0x00050019u, "ASSOCIATIONLIST_ERR_MEMBER_ALREADY_IN_THE_LIST"},
        {0x00060019u, "ASSOCIATIONLIST_ERR_MEMBER_NOT_FOUND_IN_THE_LIST"},
        {0x00070019u, "ASSOCIATIONLIST_ERR_LIST_ALREADY_SUBSCRIBED"},
        {0x00080019u, "ASSOCIATIONLIST_ERR_LIST_NOT_SUBSCRIBED"},
        {0x00090019u, "ASSOCIATIONLIST_ERR_INVALID_LIST_NAME"},
        {0x000A0019u, "ASSOCIATIONLIST_ERR_LIST_NOT_FOUND"},
        {0x000B0019u, "ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS"},
        {0x000C0019u, "ASSOCIATIONLIST_ERR_LIST_IS_EMPTY"},
        {0x000D0019u, "ASSOCIATIONLIST_ERR_LIST_DB_ERROR"},
        {0x000E0019u, "ASSOCIATIONLIST_ERR_MUTUAL_ACTION_NOT_SUPPORTED"},
        {0x000F0019u, "ASSOCIATIONLIST_ERR_NON_MUTUAL_ACTION_NOT_SUPPORTED"},
        {0x00100019u, ""},
        {0x00000019u, ""},
        {0x00010014u, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(lists.getErrorName(int32_t(e.error)), e.name) << std::hex << e.error;
    EXPECT_STREQ(lists.getNotificationName(1), "NotifyUpdateListMembership");
    EXPECT_STREQ(lists.getNotificationName(0), "");
    EXPECT_STREQ(lists.getNotificationName(2), "");
}

// Sets up its own allocator instead of using the fixture, since it looks at single allocations.
TEST(AssociationComponentSetUp, TheFactoryAllocatesFromTheDefaultGroupAndGivesNullWhenRefused)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    ComponentManager manager(nullptr, 0);
    // Makes the next allocation fail, which the factory has to pass on as null.
    allocator.refuse = true;
    EXPECT_EQ(AssociationListsComponent::create(manager), nullptr);
    allocator.refuse = false;
    // Forgets what was recorded so far, so the count below covers only the successful call.
    allocator.requests.clear();
    Component* made = AssociationListsComponent::create(manager);
    ASSERT_NE(made, nullptr);
    // Exactly one request also shows that constructing the proxy allocates nothing beyond its own
    // block.
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].size, sizeof(AssociationListsComponent));
    EXPECT_EQ(allocator.requests[0].flags, 1u) << "group 1, not a temporary block";
    EXPECT_EQ(made->getComponentManager(), &manager);
    EXPECT_EQ(made->getComponentId(), 25u);
    // The factory does not add the proxy to the manager, so the test owns it and frees it through
    // the group it came from.
    deleteInDefaultGroup(made);
}

// Sends the eight requests, checks what the service received, answers them with a mix of results
// and checks what the callbacks heard.
TEST_F(AssociationMessages, EachRequestTravelsUnderItsCommandAndItsAnswerReachesItsCallbackWithTheExtraWord)
{
    FakeService service;
    service.addComponent(A::kComponentId, &AssociationListsComponent::create);
    // The cast holds because the factory registered under this id creates exactly this type.
    auto* proxy = static_cast<AssociationListsComponent*>(service.getComponent(A::kComponentId));
    ASSERT_NE(proxy, nullptr);
    ListCaller caller;
    const auto updated = A::UpdateListMembersJob::Callback::bind<&ListCaller::updated>(&caller);
    const auto done = A::ListsUpdateJob::Callback::bind<&ListCaller::done>(&caller);

    // One members request serves three commands and one lists request another three, so the
    // command id alone must keep them apart.
    A::UpdateListMembersRequest members(kTemporaryMemoryGroup);
    members.getListIdentification().setListName("friendList");
    members.getListIdentification().setListType(1u);
    // Set to the value that is not the default, so that decoding the sent request proves
    // something.
    members.setMutualAction(true);
    A::ListMemberId* who = members.getListMemberIdVector().pullBack();
    ASSERT_NE(who, nullptr);
    who->setPersonaName("Ann");
    A::UpdateListsRequest lists(kTemporaryMemoryGroup);
    A::GetListsRequest getLists(kTemporaryMemoryGroup);
    A::GetListForUserRequest forUser(kTemporaryMemoryGroup);
    forUser.setUserId(int64_t(42));

    // Slot i belongs to command i + 1; the checks below rely on this order.
    uint32_t ids[8] = {};
    // Compares the returned id with the one written through the pointer. EXPECT_EQ takes ids[0] by
    // reference, so it is read after the call has filled it. The extra words run from 101 to 108,
    // so a mixed-up callback would be noticed.
    EXPECT_EQ(proxy->addUsersToList(&ids[0], &members, updated, 101, 0, 10000, nullptr), ids[0]);
    proxy->removeUsersFromList(&ids[1], &members, updated, 102, 0, 10000, nullptr);
    proxy->clearLists(&ids[2], &lists, done, 103, 0, 10000, nullptr);
    proxy->setUsersToList(&ids[3], &members, updated, 104, 0, 10000, nullptr);
    proxy->getListForUser(&ids[4], &forUser,
                          A::GetListForUserJob::Callback::bind<&ListCaller::members>(&caller), 105, 0, 10000, nullptr);
    proxy->getLists(&ids[5], &getLists, A::GetListsJob::Callback::bind<&ListCaller::lists>(&caller), 106, 0, 10000,
                    nullptr);
    proxy->subscribeToLists(&ids[6], &lists, done, 107, 0, 10000, nullptr);
    proxy->unsubscribeFromLists(&ids[7], &lists, done, 108, 0, 10000, nullptr);

    ASSERT_EQ(service.requests().size(), 8u);
    // The commands must arrive in the order of the calls, with ids 1 to 8, and no request may have
    // been given the failure id 0.
    for (uint16_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(service.requests()[i].componentId, 25u) << i;
        EXPECT_EQ(service.requests()[i].commandId, i + 1u) << i;
        EXPECT_EQ(service.requests()[i].timeoutMs, 10000u) << i;
        EXPECT_NE(ids[i], 0u) << i;
    }
    A::UpdateListMembersRequest sent(kDefaultMemoryGroup);
    // Index 0 is the addUsersToList call and index 4, further down, is getListForUser.
    ASSERT_TRUE(service.decodeRequest(0, sent));
    EXPECT_TRUE(sent.getMutualAction());
    ASSERT_EQ(sent.getListMemberIdVector().vectorSize(), 1u);
    EXPECT_STREQ(sent.getListMemberIdVector().at(0)->getPersonaName().c_str(), "Ann");
    A::GetListForUserRequest sentForUser(kDefaultMemoryGroup);
    ASSERT_TRUE(service.decodeRequest(4, sentForUser));
    EXPECT_EQ(sentForUser.getUserId(), 42);

    // The three responses get 2, 1 and 3 rows, so a response delivered to the wrong callback shows
    // up as a wrong count.
    A::UpdateListMembersResponse response(kTemporaryMemoryGroup);
    ASSERT_NE(response.getListMemberInfoVector().pullBack(), nullptr);
    ASSERT_NE(response.getListMemberInfoVector().pullBack(), nullptr);
    A::Lists fetched(kTemporaryMemoryGroup);
    ASSERT_NE(fetched.getListMembersVector().pullBack(), nullptr);
    A::ListMembers one(kTemporaryMemoryGroup);
    ASSERT_NE(one.getListMemberInfoVector().pullBack(), nullptr);
    ASSERT_NE(one.getListMemberInfoVector().pullBack(), nullptr);
    ASSERT_NE(one.getListMemberInfoVector().pullBack(), nullptr);
    EXPECT_TRUE(service.reply(ids[0], &response));
    EXPECT_TRUE(service.replyError(ids[1], 0x00060019u, nullptr));
    // Success without a message, which is what a command with no answer type receives.
    EXPECT_TRUE(service.reply(ids[2], nullptr));
    EXPECT_TRUE(service.replyError(ids[3], 0x000B0019u, nullptr));
    EXPECT_TRUE(service.reply(ids[4], &one));
    EXPECT_TRUE(service.reply(ids[5], &fetched));
    EXPECT_TRUE(service.replyError(ids[6], 0x00070019u, nullptr));
    EXPECT_TRUE(service.reply(ids[7], nullptr));
    // Lets the service deliver its answers; what the callbacks heard is looked at only after this.
    service.idle();

    // Follows the order of the requests. Error rows expect a count of 0 because they were answered
    // without a response.
    const struct
    {
        const char* what;
        uint32_t error;
        uint32_t extra;
        uint32_t count;
    } expected[] = {
        {"updated", 0u, 101, 2},  {"updated", 0x00060019u, 102, 0}, {"done", 0u, 103, 0},
        {"updated", 0x000B0019u, 104, 0}, {"members", 0u, 105, 3}, {"lists", 0u, 106, 1},
        {"done", 0x00070019u, 107, 0}, {"done", 0u, 108, 0},
    };
    ASSERT_EQ(caller.heard.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(caller.heard[i].what, expected[i].what) << i;
        EXPECT_EQ(caller.heard[i].error, expected[i].error) << i;
        EXPECT_EQ(caller.heard[i].jobId, ids[i]) << i;
        EXPECT_EQ(caller.heard[i].extra, expected[i].extra) << i;
        EXPECT_EQ(caller.heard[i].count, expected[i].count) << i;
        // Only a successful answer with a message has a group to check; the others recorded 0.
        if (expected[i].error == 0 && caller.heard[i].what != "done")
        {
            EXPECT_EQ(caller.heard[i].group, kTemporaryMemoryGroup) << i;
        }
    }
}

// Takes the memory away just before the call and checks both ways of getting the job id as well as
// the service's request list.
TEST_F(AssociationMessages, ARequestWhoseJobCannotBeMadeSendsNothingAndGivesIdZero)
{
    FakeService service;
    service.addComponent(A::kComponentId, &AssociationListsComponent::create);
    auto* proxy = static_cast<AssociationListsComponent*>(service.getComponent(A::kComponentId));
    ASSERT_NE(proxy, nullptr);
    ListCaller caller;
    A::UpdateListsRequest lists(kTemporaryMemoryGroup);
    // Starts at a value other than 0, so the later check shows that the failure overwrote it.
    uint32_t id = 99;
    // Switched on only now, since the proxy and the request above need memory themselves.
    allocator.refuse = true;
    EXPECT_EQ(proxy->subscribeToLists(&id, &lists, A::ListsUpdateJob::Callback::bind<&ListCaller::done>(&caller), 1, 0,
                                      10000, nullptr),
              0u);
    // Restored at once, so that only the call under test runs without memory.
    allocator.refuse = false;
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(service.requests().empty());
}

// Follows one membership update through the stages a listener can be in: none yet, installed, and
// removed again. Between them come ids that must be ignored and payloads that are damaged or
// empty.
TEST_F(AssociationMessages, OnlyTheMembershipNotificationReachesTheHandlerAndTheTrace)
{
    FakeService service;
    service.addComponent(A::kComponentId, &AssociationListsComponent::create);
    auto* proxy = static_cast<AssociationListsComponent*>(service.getComponent(A::kComponentId));
    ASSERT_NE(proxy, nullptr);
    g_listTrace.clear();
    // Installed outside the service, so it must be taken out again at the end or later tests would
    // write to this trace too.
    setRpcTraceHook(&KeepListTrace, nullptr);

    A::UpdateListWithMembersRequest message(kTemporaryMemoryGroup);
    message.getListIdentification().setListName("friendList");
    for (int64_t user : {int64_t(5), int64_t(6)})
    {
        A::ListMemberInfoUpdate* update = message.getListMemberInfoVector().pullBack();
        ASSERT_NE(update, nullptr);
        update->getListMemberInfo().getListMemberId().setUserId(user);
        // User 5 keeps the default type, add, which is 1; user 6 becomes a removal, which is 2.
        if (user == 6)
            update->setUpdateType(A::LISTUPDATETYPE_REMOVE);
    }
    // Nobody listens yet: the notification is traced and dropped.
    service.notify(A::kComponentId, 1, message);
    EXPECT_NE(g_listTrace.find("async"), std::string::npos) << g_listTrace;
    EXPECT_NE(g_listTrace.find("NotifyUpdateListMembership"), std::string::npos) << g_listTrace;

    ListCaller caller;
    proxy->setNotificationHandler(AssociationListsComponent::NotificationHandler::bind<&ListCaller::notified>(&caller));
    // Cleared so that the empty trace checked below speaks for the ignored ids alone.
    g_listTrace.clear();
    service.notify(A::kComponentId, 2, message);
    // The low half of 0x10002 is 2, so it is ignored just like the plain 2 before it.
    service.notify(A::kComponentId, 0x10002, message);
    EXPECT_TRUE(caller.notes.empty());
    EXPECT_EQ(g_listTrace, "");
    // Only the low 16 bits name the notification.
    service.notify(A::kComponentId, 0x10001, message);
    service.notify(A::kComponentId, 1, message);
    ASSERT_EQ(caller.notes.size(), 2u);
    EXPECT_EQ(caller.notes[0], "friendList: 5/1 6/2");
    // Both ids that reduce to 1 must deliver the same content.
    EXPECT_EQ(caller.notes[1], caller.notes[0]);

    // A payload cut short is dropped untraced, however much of it decoded; an empty one is an
    // empty change.
    const Bytes whole = EncodeHeat2(message);
    g_listTrace.clear();
    // Takes off the last 3 bytes, the last half, or everything but the first byte, so decoding
    // breaks at very different depths.
    for (size_t cut : {size_t(3), whole.size() / 2, whole.size() - 1})
    {
        const Bytes part(whole.begin(), whole.end() - ptrdiff_t(cut));
        // Calls the proxy directly, because the service's notify takes a message and not raw
        // bytes.
        proxy->onNotification(1, part.data(), uint32_t(part.size()));
    }
    EXPECT_EQ(caller.notes.size(), 2u);
    EXPECT_EQ(g_listTrace, "");
    // A null pointer is fine with a length of 0. It decodes as a message with no members, so the
    // handler does run and notes an empty name and no rows.
    proxy->onNotification(1, nullptr, 0);
    ASSERT_EQ(caller.notes.size(), 3u);
    EXPECT_EQ(caller.notes[2], ":");

    // Also ends the binding to caller, which goes out of scope before the service does.
    proxy->clearNotificationHandler();
    service.notify(A::kComponentId, 1, message);
    EXPECT_EQ(caller.notes.size(), 3u);
    // Takes the hook out again, so the global trace stops growing once this test is over.
    setRpcTraceHook(nullptr, nullptr);
}
} // namespace Fenra::Testing
