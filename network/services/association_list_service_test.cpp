/*
 * Drives the friends service and the game service from outside: messages go in through
 * HandleRequest, and what comes back is read from the pending result and event buffers as plain
 * words. In the fixture the list requests land in a fake service that records them until a test
 * replies, while users are looked up in the hub's own user manager. Nothing moves between the two
 * until pass() runs both schedulers, so a test sends, passes, replies and passes again before it
 * reads a result. A test that needs the friends list calls signIn first, because that helper
 * expects to see the very first request recorded. The two tests without a hub build the services
 * bare and cover what they answer on their own.
 */
#include "network/services/association_list_service.h"

#include "network/friends_messages.h"
#include "network/online_game_requests.h"
#include "network/services/game_service.h"
#include "online/client/messages/user_session_messages.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/login_test_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The friends service over the association list API on a real hub, its list requests answered
// by a scripted service and its users found in the user manager's records: the requests of every
// kind, their answers and refusals, the friend-change events of the listener requests, and the
// friends queries.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
namespace A = Fenra::Association;

// The third word of a result holds the service's error, and stays at this value when the request
// ended without an answer from the service.
constexpr uint32_t kMinusOneWord = 0xFFFFFFFFu;

// Copies each record out as 32-bit words and then empties the buffer, so every call shows what was
// added since the call before. That lets a test compare the whole buffer with an exact list and
// catch an extra or doubled answer. A 64-bit id shows up as two words, low word first: 601 reads
// as 601, 0.
std::vector<std::vector<uint32_t>> Words(ModuleCommandBuffer& buffer)
{
    std::vector<std::vector<uint32_t>> out;
    for (int32_t i = 0; i < buffer.GetCount(); ++i)
    {
        const RecordEntry& e = buffer.GetEntry(i);
        std::vector<uint32_t> words(e.size / 4);
        std::memcpy(words.data(), e.data, words.size() * 4);
        out.push_back(words);
    }
    buffer.list.Reset();
    return out;
}

// The hub runs on the real code and the list requests alone go to the scripted service. SetUp
// hands the lists service an API it built itself, which works because the API is registered on the
// hub before OnHubCreated looks for it.
class FriendsService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        // Room for the records of a whole batch of names.
        parameters.userPoolSize = 128;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        users = hub->getUserManager();
        // The signed-in user is 500, "Dunlin", at user index 0. The name is used again later as
        // one that is known to the hub but is not a friend.
        ASSERT_TRUE(OpenScriptedSession(hub, 0, 500, "Dunlin"));
        // The scripted service keeps its own scheduler, so that it outlives the hub and the API
        // the hub destroys.
        service = std::make_unique<FakeService>();
        // The component has to be on the service before getComponent asks for it a few lines down,
        // where its pointer goes into the API.
        service->addComponent(A::kComponentId, &AssociationListsComponent::create);
        // The API the hub would make, on the scripted service.
        void* memory = allocateInMemoryGroup(AssociationListAPI::kMemoryGroup, uint32_t(sizeof(AssociationListAPI)));
        ASSERT_NE(memory, nullptr);
        AssociationListAPI::Parameters listParameters;
        listParameters.maxLists = 5;
        api = new (memory) AssociationListAPI(
            hub, listParameters, static_cast<AssociationListsComponent*>(service->getComponent(A::kComponentId)));
        // From here the hub owns the API and destroys it with itself, so no test may delete it.
        hub->registerApi(AssociationListAPI::kApiId, api);
        lists.OnHubCreated(hub, nullptr, nullptr);
        ASSERT_EQ(lists.GetApi(), api);
    }
    void TearDown() override
    {
        // The order matters: the service stops listening while the hub and API still exist, then
        // the hub goes and takes the API along, and last the scripted service, whose component the
        // API points to. Some tests have already called OnHubDestroyed or Release by now, so this
        // call must stand being made a second time.
        lists.OnHubDestroyed(hub, nullptr);
        FenraHub::destroy(hub);
        service.reset();
    }
    // One round of both schedulers, the service's first, so that a reply already given reaches its
    // callback before the hub does its own work. For a user the hub holds, one pass both finishes
    // the lookup and sends the list change that follows from it.
    void pass()
    {
        service->idle();
        hub->idle();
    }
    // The login reaches 11: the friends list is asked for and answered with these members.
    void signIn(std::initializer_list<std::pair<int64_t, const char*>> members)
    {
        hub->getLoginManager(0)->changeState(11, 0, 0);
        // The fetch must be the sole request so far, which is why signIn comes before any change
        // and is called once in a test. It stays at index 0, so later requests count from 1.
        ASSERT_EQ(service->requests().size(), 1u);
        EXPECT_EQ(service->requests()[0].commandId, 6u);
        A::GetListsRequest asked(kDefaultMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(0, asked));
        ASSERT_EQ(asked.getListInfoVector().vectorSize(), 1u);
        EXPECT_STREQ(asked.getListInfoVector().at(0)->getListIdentification().getListName().c_str(), "friendList");
        EXPECT_EQ(asked.getListInfoVector().at(0)->getListIdentification().getListType(), 1u);
        EXPECT_TRUE(asked.getListInfoVector().at(0)->getStatusFlags().getSubscribed());
        A::Lists answer(kTemporaryMemoryGroup);
        A::ListMembers* list = answer.getListMembersVector().pullBack();
        // Both name and type are filled in, because the service uses both: changes are sent for
        // "friendList" by name, while the queries by index read the list of type 1.
        list->getListInfo().getListIdentification().setListName("friendList");
        list->getListInfo().getListIdentification().setListType(1);
        for (const auto& [id, name] : members)
        {
            A::ListMemberInfo* info = list->getListMemberInfoVector().pullBack();
            info->getListMemberId().setUserId(id);
            info->getListMemberId().setPersonaName(name);
            // Three times the user id, so that a query returning the wrong one of the two ids is
            // noticed: 612 gives 1836.
            info->getListMemberId().setExternalId(uint64_t(id) * 3);
        }
        EXPECT_TRUE(service->reply(service->requests()[0].jobId, &answer));
        pass();
        EXPECT_TRUE(lists.IsApiReady());
    }
    void send(const void* message, uint32_t size) { lists.HandleRequest(message, size); }
    // Kinds 34, 35 and 36 add by name, by user id and by batch; 37, 38 and 39 remove in the same
    // order; 41 looks a user up. The id comes back as the first word of the result.
    void sendName(uint32_t kind, uint32_t id, const char* name)
    {
        FriendNameMessage m{};
        m.header = OnlineRequestHeader{kind, 0, id};
        // strncpy fills the rest of the field with zeros and writes no terminator when the name
        // takes up the whole field, so the reader has to stop at the field's end.
        std::strncpy(m.name, name, sizeof m.name);
        send(&m, sizeof m);
    }
    void sendId(uint32_t kind, uint32_t id, uint64_t userId)
    {
        FriendUserIdMessage m{};
        m.header = OnlineRequestHeader{kind, 0, id};
        m.userId = userId;
        send(&m, sizeof m);
    }
    // A held record, which answers a lookup without the server.
    void listen(uint32_t kind, uint32_t id)
    {
        SubscriptionMessage m{};
        m.header = OnlineRequestHeader{kind, 0, id};
        send(&m, sizeof m);
    }
    User* known(int64_t id, const char* name) { return users->acquireUser(uint64_t(id), name, 0, 0, 1, false); }
    // The membership request the service sent last: command, mutual flag and user ids.
    std::string lastChange() const
    {
        A::UpdateListMembersRequest sent(kDefaultMemoryGroup);
        if (!service->decodeRequest(service->requests().size() - 1, sent))
            return "undecodable";
        std::string text = std::to_string(service->lastRequest().commandId) + (sent.getMutualAction() ? " mutual" : "");
        for (uint32_t i = 0; i < sent.getListMemberIdVector().vectorSize(); ++i)
            text += " " + std::to_string(sent.getListMemberIdVector().at(i)->getUserId());
        return text + " " + sent.getListIdentification().getListName().c_str();
    }

    // Members are destroyed from the last one up, so the allocator is declared first to outlive
    // all that takes memory from it, and the lists service goes before everything else.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    UserManager* users = nullptr;
    std::unique_ptr<FakeService> service;
    AssociationListAPI* api = nullptr;
    AssociationListService lists;
};
} // namespace

TEST(FriendsServiceMessages, LayoutsOfTheRequestsResultsAndEvents)
{
    EXPECT_EQ(sizeof(FriendNameMessage), 32u);
    EXPECT_EQ(offsetof(FriendUserIdMessage, userId), 16u);
    // A header of 12 bytes, 100 names of 20 bytes and the count: 12 + 2000 = 2012 is where the
    // count starts, and its 4 bytes make 2016. The user id of the message above sits at 16 and not
    // 12 because 64-bit values are aligned to 8.
    EXPECT_EQ(sizeof(FriendNamesMessage), 2016u);
    EXPECT_EQ(offsetof(FriendNamesMessage, count), 2012u);
    EXPECT_EQ(sizeof(LookupUserResult), 24u);
    // The found byte follows three words, and padding brings the user id to 16. The whole is 24
    // bytes, which is why a lookup's result reads as six words in the tests below while a change's
    // reads as three.
    EXPECT_EQ(offsetof(LookupUserResult, found), 12u);
    EXPECT_EQ(offsetof(LookupUserResult, userId), 16u);
    EXPECT_EQ(sizeof(FriendChangeEvent), 72u);
    // The request id and 44 zero bytes come before the name, 4 + 44 = 48; 20 bytes of name and 4
    // of tail then end the event at 72.
    EXPECT_EQ(offsetof(FriendChangeEvent, name), 48u);
    EXPECT_EQ(FriendsReply::kNameOffset, 48u);
    AssociationListService lists;
    EXPECT_STREQ(lists.GetName(), "Association List Service");
}

TEST(FriendsServiceWithoutHub, EveryChangeEndsWithOneAndTheQueriesAreEmpty)
{
    AssociationListService lists;
    // Every kind gets the batch message, the largest of the request layouts, so none of them is
    // handed fewer bytes than its own layout needs.
    const uint32_t kinds[] = {34, 35, 36, 37, 38, 39};
    for (uint32_t i = 0; i < std::size(kinds); ++i)
    {
        FriendNamesMessage m{};
        m.header = OnlineRequestHeader{kinds[i], 0, 10 + i};
        lists.HandleRequest(&m, sizeof m);
    }
    FriendNameMessage look{};
    look.header = OnlineRequestHeader{41, 0, 20};
    lists.HandleRequest(&look, sizeof look);
    const std::vector<std::vector<uint32_t>> expected = {
        {10, 1, kMinusOneWord}, {11, 1, kMinusOneWord}, {12, 1, kMinusOneWord}, {13, 1, kMinusOneWord},
        {14, 1, kMinusOneWord}, {15, 1, kMinusOneWord}, {20, 1, kMinusOneWord, 0, 0, 0},
    };
    EXPECT_EQ(Words(lists.pending.GetResults()), expected);
    // An answered request gives its slot back even when it was refused. A slot kept here would be
    // lost to later requests.
    EXPECT_EQ(lists.pending.GetInUseMask(), 0u);
    EXPECT_FALSE(lists.HasFriendsList());
    EXPECT_EQ(lists.GetFriendCount(), 0u);
    EXPECT_EQ(lists.GetNumOnlineFriends(), 0u);
    EXPECT_STREQ(lists.GetFriendNameAt(0), "");
    EXPECT_FALSE(lists.IsFriend("Anyone"));
}

TEST_F(FriendsService, BeforeTheListArrivesAChangeEndsWithOne)
{
    // The hub and the API exist at this point but signIn was not called, so there is no list to
    // change. The refusal is immediate: the results are read without a pass.
    sendName(34, 1, "Knot");
    sendName(37, 2, "Knot");
    const std::vector<std::vector<uint32_t>> expected = {{1, 1, kMinusOneWord}, {2, 1, kMinusOneWord}};
    EXPECT_EQ(Words(lists.pending.GetResults()), expected);
    EXPECT_FALSE(lists.HasFriendsList());
}

TEST_F(FriendsService, SingleChangesLookTheUserUpThenChangeTheListMutually)
{
    known(601, "Knot");
    known(602, "Sanderling");
    signIn({{602, "Sanderling"}});
    const size_t before = service->requests().size();
    sendName(34, 1, "knot"); // names of the user manager ignore case
    // A change by name takes an entry in both tables from the start. The lookup's entry is freed
    // when the user is found, the job's when the service has answered the list change.
    EXPECT_EQ(lists.GetLookupCount(), 1u);
    EXPECT_EQ(lists.GetJobCount(), 1u);
    pass();
    ASSERT_EQ(service->requests().size(), before + 1);
    EXPECT_EQ(lastChange(), "1 mutual 601 friendList");
    EXPECT_EQ(lists.GetLookupCount(), 0u);
    A::UpdateListMembersResponse added(kTemporaryMemoryGroup);
    A::ListMemberInfo* info = added.getListMemberInfoVector().pullBack();
    info->getListMemberId().setUserId(601);
    info->getListMemberId().setPersonaName("Knot");
    EXPECT_TRUE(service->reply(service->lastRequest().jobId, &added));
    pass();
    // The last word is 0 and not -1 here because the service did answer, and its error was 0.
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{1, 0, 0}}));
    EXPECT_EQ(lists.GetJobCount(), 0u);

    // Each answer of the service and the code it gives.
    const struct
    {
        // Each row is one whole request, from message to result, with the same user 601
        // throughout. Since every row ends before the next begins, the tables never fill up in
        // this loop.
        uint32_t kind;
        bool byId;
        const char* change;
        // Handed back unchanged as the third word, even where the code says success. So a reader
        // must go by the code: in the first row the result is 10, 0, 0x00050019.
        uint32_t error;
        uint32_t code;
    } rows[] = {
        {34, false, "1 mutual 601 friendList", 0x00050019u, 0}, // already a friend
        {37, false, "2 mutual 601 friendList", 0x00060019u, 0}, // not one
        {38, true, "2 mutual 601 friendList", 0x000A0019u, 1},
        {35, true, "1 mutual 601 friendList", 0x000B0019u, 1},
        {37, false, "2 mutual 601 friendList", 0x00050019u, 1}, // an add's success is not a removal's
        {34, false, "1 mutual 601 friendList", 0x00060019u, 1},
    };
    uint32_t id = 10;
    for (const auto& row : rows)
    {
        if (row.byId)
            sendId(row.kind, id, 601);
        else
            sendName(row.kind, id, "Knot");
        pass();
        EXPECT_EQ(lastChange(), row.change) << id;
        EXPECT_TRUE(service->replyError(service->lastRequest().jobId, row.error, nullptr)) << id;
        pass();
        EXPECT_EQ(Words(lists.pending.GetResults()),
                  (std::vector<std::vector<uint32_t>>{{id, row.code, row.error}}))
            << id;
        ++id;
    }
    EXPECT_EQ(lists.pending.GetInUseMask(), 0u);
    EXPECT_EQ(lists.GetJobCount(), 0u);

    // A user found whose change cannot be sent ends the request with 1 at once.
    const size_t sent = service->requests().size();
    sendName(34, 30, "Knot");
    // Memory is refused after the message has been taken, so the lookup has already started and it
    // is the list change, sent during the pass, that fails. Refusing earlier would test the lookup
    // instead.
    allocator.refuse = true;
    pass();
    allocator.refuse = false;
    EXPECT_EQ(service->requests().size(), sent);
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{30, 1, kMinusOneWord}}));
    EXPECT_EQ(lists.GetJobCount(), 0u);
    EXPECT_EQ(lists.pending.GetInUseMask(), 0u);
}

TEST_F(FriendsService, ALookUpAnswersWithTheUserFoundAndAnotherErrorWithOne)
{
    known(601, "Knot");
    // An empty list is still a fetched list, and the service counts as ready with it.
    signIn({});
    sendName(41, 5, "Knot");
    pass();
    // Request 5, code 0, then -1 since the service was not asked, found 1, and the user id as the
    // two words 601 and 0.
    const std::vector<std::vector<uint32_t>> found = {{5, 0, kMinusOneWord, 1, 601, 0}};
    EXPECT_EQ(Words(lists.pending.GetResults()), found);
    // Nobody records "Stranger" and the user sessions cannot be asked here: the error comes back.
    sendName(41, 6, "Stranger");
    // This name is not held locally, so the lookup goes further than the hub's records and its
    // error needs more than the one pass a held user takes.
    for (int i = 0; i < 3; ++i)
        pass();
    const auto results = Words(lists.pending.GetResults());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0], 6u);
    EXPECT_EQ(results[0][1], 1u);
    // The exact error is left open; what counts is that the caller receives one, along with a
    // found flag and user id of 0.
    EXPECT_NE(results[0][2], 0u);
    EXPECT_EQ(results[0][3], 0u);
    EXPECT_EQ(results[0][4], 0u);
}

TEST_F(FriendsService, ABatchChangesEveryUserFoundInOneRequestAndItsCountIsBounded)
{
    signIn({});
    FriendNamesMessage m{};
    m.header = OnlineRequestHeader{36, 0, 7};
    // Ids 700 to 798 go to Batch00 to Batch98 and 799 to the hundredth name below, so the position
    // of each id in the request can be checked as 700 + i.
    for (uint32_t i = 0; i < 99; ++i)
    {
        std::snprintf(m.names[i], sizeof m.names[i], "Batch%02u", i);
        known(700 + i, m.names[i]);
    }
    // A full 20-byte name without its terminator is read within its field.
    std::memcpy(m.names[99], "Sanderling__________", 20);
    known(799, "Sanderling__________");
    // The count claims about four billion names where the message has room for 100. The service
    // has to cut it to the array's size before it reads, or it would run past the message.
    m.count = 0xFFFFFFFFu;
    send(&m, sizeof m);
    pass();
    pass();
    // Index 0 is the fetch from signIn and index 1 the single change for all hundred users. The
    // batch costs one list request, not one for each name.
    ASSERT_EQ(service->requests().size(), 2u);
    A::UpdateListMembersRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(1, sent));
    EXPECT_EQ(service->lastRequest().commandId, 1u);
    EXPECT_TRUE(sent.getMutualAction());
    ASSERT_EQ(sent.getListMemberIdVector().vectorSize(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(sent.getListMemberIdVector().at(i)->getUserId(), int64_t(700 + i)) << i;
    // A reply without a body is still a success, so the result does not depend on the service
    // listing the members it added.
    EXPECT_TRUE(service->reply(service->lastRequest().jobId, nullptr));
    pass();
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{7, 0, 0}}));

    // A batch whose lookup finds nobody at all ends at once with 0.
    FriendNamesMessage none{};
    none.header = OnlineRequestHeader{39, 0, 8};
    send(&none, sizeof none);
    pass();
    // The -1 shows that no list request was sent: the batch above, which was answered by the
    // service, ended with 0 in that place.
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{8, 0, kMinusOneWord}}));
}

TEST_F(FriendsService, FiveChangesInFlightFillTheTablesAndTheSixthEndsWithSeven)
{
    known(601, "Knot");
    signIn({});
    // The same name six times over still takes one entry for each request; requests for one user
    // are not merged. The sixth is refused inside HandleRequest, before any pass.
    for (uint32_t id = 1; id <= 6; ++id)
        sendName(34, id, "Knot");
    EXPECT_EQ(lists.GetLookupCount(), 5u);
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{6, 7, kMinusOneWord}}));
    // A plain lookup shares the lookup table with the changes, so it is refused with the same code
    // 7, in its own six-word layout.
    sendName(41, 7, "Knot");
    EXPECT_EQ(Words(lists.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{7, 7, kMinusOneWord, 0, 0, 0}}));
    pass();
    EXPECT_EQ(lists.GetLookupCount(), 0u);
    // The pass frees the five lookup entries but sends five list changes the service has not
    // answered, so their job entries stay taken.
    EXPECT_EQ(lists.GetJobCount(), 5u) << "the five list changes";

    // The session's release empties the tables, the counters and the pending requests.
    listen(53, 40);
    sendName(34, 41, "Knot");
    // Release drops the API as well as the tables, so afterwards the queries behave as they do
    // without a hub, and the unanswered changes leave no request pending.
    lists.Release();
    EXPECT_EQ(lists.GetLookupCount(), 0u);
    EXPECT_EQ(lists.GetJobCount(), 0u);
    EXPECT_EQ(lists.GetAddedListenerCount(), 0u);
    EXPECT_EQ(lists.pending.GetInUseMask(), 0u);
    EXPECT_EQ(lists.GetApi(), nullptr);
    EXPECT_FALSE(lists.HasFriendsList());
}

TEST_F(FriendsService, MembershipNotificationsReachEveryListenerWithItsOwnIdAndTheName)
{
    known(603, "Turnstone");
    signIn({{603, "Turnstone"}});
    SubscriptionMessage listen{};
    // Two listeners for added members and one for removed ones, in different numbers so that a
    // mix-up of the two kinds would change the event count below.
    for (uint32_t id : {31u, 32u})
    {
        listen.header = OnlineRequestHeader{53, 0, id};
        send(&listen, sizeof listen);
    }
    listen.header = OnlineRequestHeader{54, 0, 33};
    send(&listen, sizeof listen);
    EXPECT_EQ(lists.GetAddedListenerCount(), 2u);
    EXPECT_EQ(lists.GetRemovedListenerCount(), 1u);
    EXPECT_EQ(lists.pending.GetResults().GetCount(), 0) << "listeners never complete";

    A::UpdateListWithMembersRequest change(kTemporaryMemoryGroup);
    change.getListIdentification().setListType(1);
    A::ListMemberInfoUpdate* add = change.getListMemberInfoVector().pullBack();
    // The update type is left at its default, which the list takes as an addition; the removal
    // below has to set its own.
    add->getListMemberInfo().getListMemberId().setUserId(604);
    add->getListMemberInfo().getListMemberId().setPersonaName("AVeryLongPersonaName");
    A::ListMemberInfoUpdate* remove = change.getListMemberInfoVector().pullBack();
    // No name is given for the removed user. The "Turnstone" expected in the event must therefore
    // come from the member the list held, and has to be read before that member is gone.
    remove->getListMemberInfo().getListMemberId().setUserId(603);
    remove->setUpdateType(A::LISTUPDATETYPE_REMOVE);
    service->notify(A::kComponentId, 1, change);

    ModuleCommandBuffer& events = lists.pending.GetEvents();
    // One addition for two listeners and one removal for one listener: 2 + 1 = 3. Events are there
    // at once, without a pass, in the order of the updates and then of the listeners.
    ASSERT_EQ(events.GetCount(), 3);
    const struct
    {
        uint32_t id;
        const char* name;
    } expected[] = {{31, "AVeryLongPersonaName"}, {32, "AVeryLongPersonaName"}, {33, "Turnstone"}};
    for (int32_t i = 0; i < 3; ++i)
    {
        const RecordEntry& e = events.GetEntry(i);
        ASSERT_EQ(e.size, 72u);
        FriendChangeEvent event{};
        std::memcpy(&event, e.data, sizeof event);
        EXPECT_EQ(event.requestId, expected[i].id);
        // "AVeryLongPersonaName" has exactly 20 characters and fills the field with no terminator,
        // so the length must be bounded by the field.
        EXPECT_EQ(std::string(event.name, strnlen(event.name, 20)), expected[i].name);
        const uint8_t zeros[44] = {};
        EXPECT_EQ(std::memcmp(event.zero, zeros, 44), 0);
        EXPECT_EQ(std::memcmp(event.tail, zeros, 4), 0);
    }
    // Slots 0, 1 and 2. An event does not use up its request, so the next change is reported to
    // the same ids again.
    EXPECT_EQ(lists.pending.GetInUseMask(), 0x7u) << "the listeners stay pending";
}

// A held record whose status bits say online (both bits) or only present (bit 0).
void HoldWithStatus(UserManager& users, int64_t id, const char* name, uint32_t bits)
{
    UserData data(kTemporaryMemoryGroup);
    data.getUserInfo().setFenraId(id);
    data.getUserInfo().setName(name);
    data.getStatusFlags().setBits(bits);
    ASSERT_NE(users.applyUserData(data), nullptr);
    ASSERT_NE(users.acquireUser(uint64_t(id), name, 0, 0, 1, false), nullptr);
}

TEST_F(FriendsService, OnlineFriendsAreThoseWhoseRecordsSayBothStatusBits)
{
    HoldWithStatus(*users, 621, "Avocet", 3);
    HoldWithStatus(*users, 622, "Bittern", 1);
    HoldWithStatus(*users, 623, "Crake", 3);
    known(624, "Dotterel");
    signIn({{621, "Avocet"}, {622, "Bittern"}, {623, "Crake"}, {624, "Dotterel"}});
    // Bits 3, 1, 3 and none at all, in list order: being merely present does not count as online,
    // and neither does a record without status.
    const bool online[] = {true, false, true, false};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(lists.IsFriendOnlineAt(i), online[i]) << i;
    EXPECT_EQ(lists.GetNumOnlineFriends(), 2u);
}

TEST_F(FriendsService, TheQueriesReadTheFriendsListAndItsUsersAndAnIndexPastItGivesNothing)
{
    User* online = known(611, "Curlew");
    known(612, "Godwit");
    // The fourth argument is the second id that GetFriendSecondIdAt returns; the two users above
    // were given 0. It needs all 64 bits, so a cut to 32 would show.
    users->acquireUser(613, "Whimbrel", 0, 0x6130000000000001ull, 1, false);
    signIn({{611, "Curlew"}, {612, "Godwit"}, {613, "Whimbrel"}});
    (void)online;
    EXPECT_TRUE(lists.HasFriendsList());
    EXPECT_EQ(lists.GetFriendCount(), 3u);
    EXPECT_TRUE(lists.IsFriend("curlew"));
    // The name comparison ignores spaces as well as case, so "God wit" is the friend "Godwit".
    EXPECT_TRUE(lists.IsFriend("God wit"));
    EXPECT_FALSE(lists.IsFriend("Dunlin"));
    EXPECT_TRUE(lists.GetFriendInfo(612));
    EXPECT_FALSE(lists.GetFriendInfo(614));
    EXPECT_STREQ(lists.GetFriendName(613), "Whimbrel");
    EXPECT_STREQ(lists.GetFriendName(614), "");
    const struct
    {
        // Index 3 is the first one past three members. The largest value is tried too, because a
        // check written as index + 1 <= count would wrap to 0 and let it through.
        uint32_t index;
        const char* name;
        uint64_t userId;
        uint64_t secondId;
    } rows[] = {
        {0, "Curlew", 611, 0}, {1, "Godwit", 612, 0}, {2, "Whimbrel", 613, 0x6130000000000001ull},
        {3, "", 0, 0},         {0xFFFFFFFFu, "", 0, 0},
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(lists.GetFriendNameAt(row.index), row.name) << row.index;
        EXPECT_EQ(lists.GetFriendUserIdAt(row.index), row.userId) << row.index;
        EXPECT_EQ(lists.GetFriendSecondIdAt(row.index), row.secondId) << row.index;
        EXPECT_FALSE(lists.IsFriendOnlineAt(row.index)) << row.index;
    }
    EXPECT_EQ(lists.GetNumOnlineFriends(), 0u);
    uint64_t external = 0;
    EXPECT_TRUE(lists.GetFriendExternalId("GODWIT", external));
    EXPECT_EQ(external, 612u * 3);
    EXPECT_FALSE(lists.GetFriendExternalId("Dunlin", external));
    // A name that is not found leaves the caller's value as it was, so the return value has to be
    // checked before the id is used.
    EXPECT_EQ(external, 612u * 3);

    // The list goes with the connection, and with it every answer.
    hub->getLoginManager(0)->changeState(7, 0, 0);
    EXPECT_FALSE(lists.HasFriendsList());
    EXPECT_FALSE(lists.IsApiReady());
    EXPECT_EQ(lists.GetFriendCount(), 0u);
    EXPECT_STREQ(lists.GetFriendNameAt(0), "");
}

// A user's record as a lookup answers it: held, its extended data naming these objects.
void HoldUser(UserManager& users, int64_t id, const char* name,
              std::initializer_list<std::pair<FenraObjectType, int64_t>> objects)
{
    UserData data(kTemporaryMemoryGroup);
    data.getUserInfo().setFenraId(id);
    data.getUserInfo().setName(name);
    for (const auto& [type, object] : objects)
    {
        FenraObjectId* entry = data.getExtendedData().getObjectIdList().pullBack();
        ASSERT_NE(entry, nullptr);
        entry->type = type;
        entry->id = object;
    }
    ASSERT_NE(users.applyUserData(data), nullptr);
    ASSERT_NE(users.acquireUser(uint64_t(id), name, 0, 0, 1, false), nullptr);
}

// The friends list hands its members to the game service, which records the games their user
// records name ({4, 1, game id}; other objects are not games); a friend removed is forgotten.
TEST_F(FriendsService, TheGameServiceRecordsTheGamesOfEveryFriendTheListNames)
{
    const FenraObjectType game{4, 1};
    // Two of the four objects have the type {4, 1}, so 77 and 78 are recorded while 5 and 9 are
    // passed over.
    HoldUser(*users, 603, "Turnstone", {{game, 77}, {FenraObjectType{4, 2}, 5}, {FenraObjectType{3, 1}, 9}, {game, 78}});
    HoldUser(*users, 605, "Knot", {});
    HoldUser(*users, 604, "Sanderling", {{game, 90}});
    HoldUser(*users, 606, "Ruff", {{game, 91}});
    // The game manager the service finds on the hub, its requests on the scripted service.
    service->addComponent(4, &Fenra::createGameManagerComponent);
    void* memory = allocateInMemoryGroup(Fenra::GMAPI::GameManagerApi::kMemoryGroup,
                                         uint32_t(sizeof(Fenra::GMAPI::GameManagerApi)));
    ASSERT_NE(memory, nullptr);
    Fenra::GMAPI::GameManagerApiParams gameParams;
    // The same text as given to Prepare below. The listed games are later compared with it.
    gameParams.mGameProtocolVersionString = "Retail-0.2";
    auto* gameApi = new (memory) Fenra::GMAPI::GameManagerApi(
        hub, gameParams, Fenra::GMAPI::GameManagerApi::kMemoryGroup,
        Fenra::GMAPI::GameManagerApi::Wiring{service.get(), &service->getScheduler()});
    hub->registerApi(Fenra::GMAPI::kGameManagerApiId, gameApi);
    GameService games;
    games.Prepare("Retail-0.2");
    games.OnHubCreated(hub, nullptr, nullptr);
    ASSERT_EQ(games.GetGameManager(), gameApi);
    // Must be in place before signIn, as the hook is told of the members at the moment the list is
    // fetched.
    lists.SetFriendGameHook(&games);

    signIn({{603, "Turnstone"}, {605, "Knot"}});
    pass();
    struct Case
    {
        uint64_t user;
        uint32_t game;
    };
    const auto check = [&](std::initializer_list<Case> cases, uint32_t count)
    {
        // GetFriendGameId gives the first game recorded for a user, or 0 for none. The count is of
        // games and not of friends, so 603 alone makes it 2.
        for (const Case& c : cases)
            EXPECT_EQ(games.GetFriendGameId(c.user), c.game) << c.user;
        EXPECT_EQ(games.GetFriendGameCount(), count);
    };
    check({{603, 77}, {605, 0}, {604, 0}, {606, 0}, {0, 0}}, 2);

    A::UpdateListWithMembersRequest change(kTemporaryMemoryGroup);
    change.getListIdentification().setListType(1);
    A::ListMemberInfoUpdate* add = change.getListMemberInfoVector().pullBack();
    add->getListMemberInfo().getListMemberId().setUserId(604);
    add->getListMemberInfo().getListMemberId().setPersonaName("Sanderling");
    A::ListMemberInfoUpdate* remove = change.getListMemberInfoVector().pullBack();
    remove->getListMemberInfo().getListMemberId().setUserId(603);
    remove->setUpdateType(A::LISTUPDATETYPE_REMOVE);
    service->notify(A::kComponentId, 1, change);
    pass();
    // The removal drops both games of 603 and the addition brings 90: 2 - 2 + 1 = 1.
    check({{603, 0}, {605, 0}, {604, 90}, {606, 0}}, 1);

    // A record looked up again replaces what was recorded for that user.
    games.LookUpFriendGames(std::initializer_list<uint64_t>{604, 606}.begin(), 2);
    pass();
    check({{604, 90}, {606, 91}}, 2);

    // A friend's record changes: its games are read again; a stranger's change is passed over.
    HoldUser(*users, 604, "Sanderling", {{game, 92}, {game, 93}});
    HoldUser(*users, 606, "Ruff", {{game, 94}});
    for (const int64_t id : {604, 606})
    {
        UserStatus status(kTemporaryMemoryGroup);
        status.setFenraId(id);
        // As the hub's user sessions component hears it.
        std::vector<uint8_t> bytes = EncodeHeat2(status);
        // Goes in through the hub's own component, as encoded bytes, since the game service
        // listens to the user manager's changes and not to the scripted service.
        Component* sessions = hub->getComponentManager(0)->getComponent(0x7802);
        ASSERT_NE(sessions, nullptr);
        sessions->onNotification(5, bytes.data(), uint32_t(bytes.size()));
    }
    pass();
    // 604 now has 92 and 93 in place of 90, while 606 keeps 91 although its record says 94,
    // because it is not in the friends list: three games in all.
    check({{604, 92}, {606, 91}}, 3);

    // The friends' games request asks for each game once; of the answer it keeps the games of its
    // own protocol version.
    PlainOnlineMessage request{};
    request.header = OnlineRequestHeader{kFriendGamesRequest, 0, 51};
    games.HandleRequest(&request, sizeof request);
    const uint32_t job = service->lastJobOf(4, 103);
    ASSERT_NE(job, 0u);
    Fenra::GameManager::GetFullGameDataRequest asked(kTemporaryMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, asked));
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < asked.getGameIdList().vectorSize(); ++i)
        ids.push_back(asked.getGameIdList()[i]);
    // Replacing a user's games removes the old entries and adds the new ones at the end, so 92 and
    // 93 of user 604 come after 91 of user 606.
    EXPECT_EQ(ids, (std::vector<uint32_t>{91, 92, 93})) << "in the order recorded";
    EXPECT_EQ(service->requests().back().timeoutMs, 10000u);
    Fenra::GameManager::GetFullGameDataResponse answer(kTemporaryMemoryGroup);
    // Just 93 should be kept: 92 has another version, and 91 differs by the case of one letter, so
    // the comparison is exact.
    for (const auto& [id, version] : {std::pair<uint32_t, const char*>{92, "Retail-0.1"}, {93, "Retail-0.2"},
                                      {91, "retail-0.2"}})
    {
        Fenra::GameManager::ListGameData* listed = answer.getGames().pullBack();
        listed->getGameData().setGameId(id);
        listed->getGameData().setGameProtocolVersionString(version);
        listed->getGameRoster().pullBack()->setPersonaName("Sanderling");
    }
    ASSERT_TRUE(service->reply(job, &answer));
    pass();
    // The fourth word is the number of games kept from the answer, here 1 of 3.
    EXPECT_EQ(Words(games.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{51, 0, 0, 1}}));
    GameService::ListedGame listed{};
    ASSERT_TRUE(games.GetListedGame(0, listed));
    EXPECT_EQ(listed.gameId, 93u);
    EXPECT_EQ(listed.playerCount, 1u);
    EXPECT_STREQ(listed.players[0].personaName, "Sanderling");
    EXPECT_FALSE(games.GetListedGame(1, listed));

    // A failed answer: code 1, the error, no games, and the list emptied.
    request.header.requestId = 52;
    games.HandleRequest(&request, sizeof request);
    ASSERT_TRUE(service->replyError(service->lastJobOf(4, 103), 0x00020004u, nullptr));
    pass();
    EXPECT_EQ(Words(games.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{52, 1, 0x00020004u, 0}}));
    EXPECT_EQ(games.GetListedGameCount(), 0u);

    // A sign-out without an error keeps the list; a lost connection empties it.
    hub->getLoginManager(0)->changeState(11, 0, 0);
    hub->getLoginManager(0)->changeState(7, 0, 0);
    check({{604, 92}}, 3);
    hub->getLoginManager(0)->changeState(11, 0, 0);
    // The last argument is the error of the state change. The same step from 11 to 7 with 0 kept
    // all three games above, so it is the error and not the state that empties the list.
    hub->getLoginManager(0)->changeState(7, 0, 0x40070000u);
    check({{604, 0}, {606, 0}}, 0);

    // The game service is a local of this test and ends before the fixture's lists service does,
    // so the hook is taken back before it would point to a destroyed object.
    lists.SetFriendGameHook(nullptr);
    games.OnHubDestroyed(hub, nullptr);
}

// Past a hundred entries nothing more is recorded; forgetting a user keeps the others in order.
TEST(FriendGames, TheListHoldsAHundredGamesAndForgetsOneUserAtATime)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    GameService games;
    UserSessionExtendedData many(kTemporaryMemoryGroup);
    // Sixty games for each user: 11 gets all 60, 12 gets the 40 that still fit below 100, and 13
    // gets none. Forgetting 11 then leaves the 40 of user 12.
    for (int64_t i = 0; i < 60; ++i)
    {
        FenraObjectId* entry = many.getObjectIdList().pullBack();
        ASSERT_NE(entry, nullptr);
        entry->type = FenraObjectType{4, 1};
        entry->id = 1000 + i;
    }
    games.RecordFriendGames(11, &many);
    games.RecordFriendGames(12, &many);
    EXPECT_EQ(games.GetFriendGameCount(), 100u);
    EXPECT_EQ(games.GetFriendGameId(11), 1000u);
    EXPECT_EQ(games.GetFriendGameId(12), 1000u);
    games.RecordFriendGames(13, &many);
    EXPECT_EQ(games.GetFriendGameId(13), 0u) << "no room";
    games.ForgetFriendGames(11);
    EXPECT_EQ(games.GetFriendGameCount(), 40u);
    EXPECT_EQ(games.GetFriendGameId(11), 0u);
    EXPECT_EQ(games.GetFriendGameId(12), 1000u);
    // Recording with no data clears what the user had, the same as a record that names no games.
    games.RecordFriendGames(12, nullptr);
    EXPECT_EQ(games.GetFriendGameCount(), 0u);

    // With no friend in a game the request ends at once, without a hub: {id, 0, -1, 0}.
    PlainOnlineMessage request{};
    request.header = OnlineRequestHeader{kFriendGamesRequest, 0, 41};
    games.HandleRequest(&request, sizeof request);
    EXPECT_EQ(Words(games.pending.GetResults()), (std::vector<std::vector<uint32_t>>{{41, 0, kMinusOneWord, 0}}));
    GameService::ListedGame listed;
    // Filled with a pattern first, so that the comparison below proves the failed call cleared the
    // whole struct and did not just leave it alone.
    std::memset(&listed, 0x5A, sizeof listed);
    EXPECT_FALSE(games.GetListedGame(0, listed));
    const GameService::ListedGame empty{};
    EXPECT_EQ(std::memcmp(&listed, &empty, sizeof listed), 0);
}


// The hub going: the API's state falls to 0, and the service neither answers from it nor hears
// its lists any more, though the hub destroys the API only later.
TEST_F(FriendsService, TheHubGoingSetsTheApiStateToZeroAndTheServiceLetsGoOfIt)
{
    known(641, "Knot");
    signIn({{641, "Knot"}});
    // With no listener waiting, the check for no events at the end would hold whatever the
    // notification reached.
    listen(53, 51);
    ASSERT_NE(api->getState(), 0);
    lists.OnHubDestroyed(hub, nullptr);
    EXPECT_EQ(api->getState(), 0);
    EXPECT_EQ(lists.GetApi(), nullptr);
    EXPECT_FALSE(lists.IsApiReady());
    EXPECT_FALSE(lists.HasFriendsList());
    EXPECT_EQ(lists.GetFriendCount(), 0u);
    // The service has several base classes and the dispatcher keeps the listener's address, so the
    // cast picks the base under which it was registered.
    EXPECT_FALSE(api->getDispatcher().contains(static_cast<AssociationListListener*>(&lists)));
    sendName(34, 52, "Knot");
    const std::vector<std::vector<uint32_t>> expected = {{52, 1, kMinusOneWord}};
    EXPECT_EQ(Words(lists.pending.GetResults()), expected);

    // A membership notification after it reaches nobody of the service.
    A::UpdateListWithMembersRequest change(kTemporaryMemoryGroup);
    change.getListIdentification().setListType(1);
    change.getListMemberInfoVector().pullBack()->getListMemberInfo().getListMemberId().setUserId(642);
    service->notify(A::kComponentId, 1, change);
    EXPECT_EQ(lists.pending.GetEvents().GetCount(), 0);
    // Users 641 and 642: the notification did reach the API and changed its list, so the lack of
    // events is due to the service no longer listening.
    EXPECT_EQ(api->getListByType(1)->getMemberCount(), 2u) << "the API itself still keeps the list";
}
