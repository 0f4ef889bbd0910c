/*
 * Tests here share one pattern: build the service's answer, send a request through the API or one
 * of its lists, have the scripted service reply by job id, run a hub pass, then check. ListsScene
 * logs a user in and gives the API the scripted service's component; the second fixture opens no
 * session, so its tests make the API themselves. Recorder plays both the title and a listener,
 * with one log for callbacks and one for list events. User records have to exist before the pass
 * that handles an answer, or the callback is held until they do or the wait expires.
 */
#include "online/components/association/association_list_api.h"

#include "online/client/core/fake_service.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/login_test_support.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The association list API over a scripted service on a real hub: lists fetched, refreshed and
// discarded, the three member maps, membership answers and notifications as the listeners hear
// them, the wait for user records and its end, and the hub's creation of the API.
namespace Fenra::Testing
{
namespace
{
namespace A = Association;

// One member as a test writes it. An id of 0 stands for a member without that id, which keeps it
// out of the matching map.
struct MemberRow
{
    int64_t userId;
    uint64_t externalId;
    const char* name;
};

// Appends to whatever the vector holds already. The ASSERT inside ends this helper and not the
// calling test, so a failed append shows as a failure while the caller runs on.
void AddRows(A::ListMemberInfoVector& vector, std::initializer_list<MemberRow> rows)
{
    for (const MemberRow& row : rows)
    {
        A::ListMemberInfo* info = vector.pullBack();
        ASSERT_NE(info, nullptr);
        info->getListMemberId().setUserId(row.userId);
        info->getListMemberId().setExternalId(row.externalId);
        info->getListMemberId().setPersonaName(row.name);
        // Derived from the user id, so 601 gives 6010 and a member without a user id gives 0.
        info->setExtraValue(row.userId * 10);
    }
}

// Appends one list record to the answer and leaves the earlier ones in place. A test that calls
// this again on the same answer therefore sends the old records too, and two records of one type
// make the API refresh the first list with the second.
void AddList(A::Lists& lists, const char* name, uint32_t type, int64_t objectId, std::initializer_list<MemberRow> rows)
{
    A::ListMembers* members = lists.getListMembersVector().pullBack();
    ASSERT_NE(members, nullptr);
    members->getListInfo().getListIdentification().setListName(name);
    members->getListInfo().getListIdentification().setListType(type);
    FenraObjectId id;
    id.id = objectId;
    // The same pair as the API's kListObjectType; a list is found by object id only when the type
    // matches as well.
    id.type = {25, 1};
    members->getListInfo().setObjectId(id);
    // The low 32 bits of the object id, so 0x100000007 gives 7. A test can tell from this value
    // which record a kept list was made from.
    members->getListInfo().setListValue(uint32_t(objectId));
    AddRows(members->getListMemberInfoVector(), rows);
}

// The members of a list in order: "user/external/name".
std::string Roster(const AssociationList* list)
{
    // A null list gives "(none)" and an empty list gives an empty string, so a comparison tells a
    // list that is gone from one without members.
    std::string text;
    if (list == nullptr)
        return "(none)";
    for (const ListMember* member : list->getMembers())
    {
        const A::ListMemberId& id = member->getMemberId();
        text += std::string(text.empty() ? "" : " ") + std::to_string(id.getUserId()) + "/" +
                std::to_string(id.getExternalId()) + "/" + id.getPersonaName().c_str();
    }
    return text;
}

// Turns what it hears into text at once, since members, lists and answer records may be destroyed
// as soon as the call returns. Events and callbacks go to separate logs, so a test can clear or
// count one without the other.
class Recorder final : public AssociationListListener
{
public:
    void onMemberAdded(ListMember* member, AssociationList* list) override
    {
        heard.push_back("added " + name(member) + " to " + list->getListIdentification().getListName().c_str());
    }
    void onMemberUpdated(AssociationList* list, ListMember* member) override
    {
        heard.push_back("updated " + name(member) + " of " + list->getListIdentification().getListName().c_str());
    }
    // Looks the member up by user id during the event and adds " (gone)" if the list no longer
    // finds it. The lookup works for members with a user id; one with user id 0 would read as
    // gone, because 0 is not entered in the map.
    void onMemberRemoved(ListMember* member, AssociationList* list) override
    {
        // The member is still on the list while its listeners hear of it.
        heard.push_back("removed " + name(member) + " from " + list->getListIdentification().getListName().c_str() +
                        (list->getMemberByUserId(member->getMemberId().getUserId()) == member ? "" : " (gone)"));
    }
    void onListRemoved(AssociationList* list) override
    {
        // The member count shows the state of the list at the moment of the event: a discarded
        // list still holds its members when its listeners hear of it.
        heard.push_back(std::string("list gone ") + list->getListIdentification().getListName().c_str() + " " +
                        std::to_string(list->getMemberCount()));
    }
    void onListMembersRemoved(AssociationList* list) override
    {
        // The count tells whether the event came before or after the members went. An answered
        // removal is told afterwards, a clear beforehand.
        heard.push_back(std::string("members removed ") + list->getListIdentification().getListName().c_str() + " " +
                        std::to_string(list->getMemberCount()));
    }
    static std::string name(const ListMember* member) { return member->getMemberId().getPersonaName().c_str(); }

    // The title's callbacks.
    void listsDone(uint32_t error, uint32_t jobId) { calls.push_back({"lists", error, jobId, ""}); }
    // Writes the list name and then the confirmed names, as in "friendList Plover". After an error
    // there may be no records, so a null vector leaves the list name alone.
    void membersDone(AssociationList* list, const A::ListMemberInfoVector* infos, uint32_t error, uint32_t jobId)
    {
        std::string text = list != nullptr ? list->getListIdentification().getListName().c_str() : "null";
        for (uint32_t i = 0; infos != nullptr && i < infos->vectorSize(); ++i)
            text += std::string(" ") + infos->at(i)->getListMemberId().getPersonaName().c_str();
        calls.push_back({"members", error, jobId, text});
    }
    // Writes removed user ids with a leading minus, as in "friendList -621".
    void removedDone(AssociationList* list, const A::ListMemberIdVector* ids, uint32_t error, uint32_t jobId)
    {
        std::string text = list != nullptr ? list->getListIdentification().getListName().c_str() : "null";
        for (uint32_t i = 0; ids != nullptr && i < ids->vectorSize(); ++i)
            text += " -" + std::to_string(ids->at(i)->getUserId());
        calls.push_back({"removed", error, jobId, text});
    }
    void done(uint32_t error, uint32_t jobId) { calls.push_back({"done", error, jobId, ""}); }
    // Keeps the number of members received as text, or "null" when the answer brought no list.
    void forUser(const A::ListMembers* members, uint32_t error, uint32_t jobId)
    {
        calls.push_back({"for user", error, jobId,
                         members != nullptr ? std::to_string(members->getListMemberInfoVector().vectorSize()) : "null"});
    }

    // One callback as the title received it. The field what names the kind of callback; text is
    // empty for the kinds that carry only an error and a job id.
    struct Call
    {
        std::string what;
        uint32_t error;
        uint32_t jobId;
        std::string text;
    };
    std::vector<std::string> heard;
    std::vector<Call> calls;
};

class ListsScene : public ::testing::Test
{
protected:
    // The order matters: the hub first, then a session and the logged-in state for local user 0,
    // then the service on the hub's scheduler, and the API last because it needs the service's
    // component.
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        users = hub->getUserManager();
        ASSERT_TRUE(OpenScriptedSession(hub, 0, 500, "Dunlin"));
        // State 11 is the API's kLoggedInState. Reaching it here is what lets a later change to a
        // lower state count as a loss of the login.
        hub->getLoginManager(0)->changeState(11, 0, 0);
        service = std::make_unique<FakeService>(hub->getScheduler(), 0);
        service->addComponent(A::kComponentId, &AssociationListsComponent::create);
        component = static_cast<AssociationListsComponent*>(service->getComponent(A::kComponentId));
        ASSERT_NE(component, nullptr);
        AssociationListAPI::Parameters parameters;
        // Fewer than the three lists one test fetches, so that test goes past the pool's slots.
        parameters.maxLists = 2;
        api = std::make_unique<AssociationListAPI>(hub, parameters, component);
        api->addListener(&recorder);
    }
    void TearDown() override
    {
        // The API goes first, as it points to the service's component and uses the hub's
        // scheduler. Doing this here and not leaving it to the members' destructors also keeps the
        // recorder alive meanwhile: it is declared last, so it would be destroyed before the API
        // that may still call it.
        api.reset();
        service.reset();
        FenraHub::destroy(hub);
    }
    // The clock moves before the hub runs, so the pass sees the new time. Without an argument the
    // hub does its pending work and no time goes by, which cannot bring a timed wait closer to its
    // end.
    void pass(uint32_t elapsed = 0)
    {
        tick.advance(elapsed);
        hub->idle();
    }
    // Sends getLists for the friends list and answers it.
    uint32_t fetch(A::Lists& answer)
    {
        // The request names the friends list whatever the answer holds: the API stores the records
        // it receives, so a test can bring in any lists through this one request.
        A::ListInfo wanted(kTemporaryMemoryGroup);
        wanted.getListIdentification().setListName("friendList");
        wanted.getListIdentification().setListType(1u);
        wanted.getStatusFlags().setSubscribed(true);
        const A::ListInfo* records[] = {&wanted};
        uint32_t jobId = 0;
        const uint32_t returned = api->getLists(
            &jobId, records, 1, AssociationListAPI::GetListsCallback::bind<&Recorder::listsDone>(&recorder));
        EXPECT_EQ(returned, jobId);
        EXPECT_TRUE(service->reply(jobId, &answer));
        // The answer is handled in this pass. The title's callback comes in it too if the user
        // records are there already; otherwise it stays pending when this returns.
        pass();
        return jobId;
    }
    // Makes a user record with external id 0, so a member can be matched to it by user id but not
    // by external id.
    User* knownUser(int64_t id, const char* name) { return users->acquireUser(uint64_t(id), name, 0, 0, 0, false); }

    // The hub's time moves when pass() advances it, which is how a test can tell 9999 ms from
    // 10000.
    ManualTick tick{5000};
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    UserManager* users = nullptr;
    std::unique_ptr<FakeService> service;
    // Borrowed from the service and not to be used after the service is reset.
    AssociationListsComponent* component = nullptr;
    std::unique_ptr<AssociationListAPI> api;
    Recorder recorder;
};
} // namespace

// Follows one answer through creation, refresh, lookup and removal, then a second fetch that the
// service refuses.
TEST_F(ListsScene, FetchedListsAreKeptByTypeNameAndObjectIdAndASecondListOfOneTypeRefreshesTheFirst)
{
    // The friends list ends up with user 602, whose record has to exist by now: without it the
    // callback would still be waiting when the calls are counted after the fetch.
    knownUser(601, "Knot");
    knownUser(602, "Sanderling");
    A::Lists answer(kTemporaryMemoryGroup);
    // The object id needs more than 32 bits, so the lookup below also shows that the whole 64-bit
    // id is kept.
    AddList(answer, "friendList", 1, 0x100000007, {{601, 9001, "Knot"}, {0, 9002, "Stint"}, {602, 0, "Sanderling"}});
    AddList(answer, "muted", 3, 12, {});
    // Type 1 again, so this record makes no list of its own. Its two members called Knot have no
    // ids and differ in nothing but their place in the list.
    AddList(answer, "friendsAgain", 1, 13, {{602, 0, "Sanderling"}, {0, 0, "Knot"}, {0, 0, "Knot"}});
    const uint32_t jobId = fetch(answer);

    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].what, "lists");
    EXPECT_EQ(recorder.calls[0].error, 0u);
    EXPECT_EQ(recorder.calls[0].jobId, jobId);
    A::GetListsRequest sent(kDefaultMemoryGroup);
    // Requests are numbered from 0 in the order they were sent: this fetch is 0 and the refused
    // one further down is 1.
    ASSERT_TRUE(service->decodeRequest(0, sent));
    EXPECT_EQ(service->requests()[0].commandId, 6u);
    EXPECT_EQ(service->requests()[0].timeoutMs, 10000u);
    EXPECT_EQ(service->requests()[0].requestedJobId, 0u);
    ASSERT_EQ(sent.getListInfoVector().vectorSize(), 1u);
    EXPECT_STREQ(sent.getListInfoVector().at(0)->getListIdentification().getListName().c_str(), "friendList");
    EXPECT_TRUE(sent.getListInfoVector().at(0)->getStatusFlags().getSubscribed());

    // Two lists: the third record refreshed the members of the first and kept its identity.
    ASSERT_EQ(api->getAllLists().size(), 2u);
    AssociationList* friends = api->getListByName("friendList");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(api->getAllLists()[0], friends);
    EXPECT_EQ(api->getListByType(1), friends);
    // The refreshing record's name was not taken over, nor its value: the list still has 7 from
    // object id 0x100000007, where 13 would mean the third record had replaced it.
    EXPECT_EQ(api->getListByName("friendsAgain"), nullptr);
    // List names match by exact case.
    EXPECT_EQ(api->getListByName("FRIENDLIST"), nullptr);
    EXPECT_EQ(friends->getListInfo().getListValue(), 7u);
    EXPECT_EQ(Roster(friends), "602/0/Sanderling 0/0/Knot 0/0/Knot");
    FenraObjectId id;
    id.id = 0x100000007;
    id.type = {25, 1};
    EXPECT_EQ(api->getListByObjectId(id), friends);
    EXPECT_EQ(api->resolveObjectIdSource(id), friends);
    FenraObjectId other = id;
    // Same id with another type: the bucket is the same, since the hash uses the id alone, but the
    // match also compares the type and finds nothing.
    other.type = {25, 2};
    EXPECT_EQ(api->resolveObjectIdSource(other), nullptr);
    // Making the API was enough to register it as the resolver for its list object type; the
    // fixture does nothing else for it.
    EXPECT_EQ(hub->getObjectResolver({25, 1}), api.get());
    EXPECT_EQ(api->getListByType(3), api->getAllLists()[1]);
    EXPECT_EQ(api->getListByType(2), nullptr);

    // A user id 0 is not a key; of two members of one name the map keeps the first.
    EXPECT_EQ(friends->getMemberByUserId(0), nullptr);
    // Index 1 is the first of the two Knots. The map refused the second as a duplicate key, though
    // both are on the list.
    EXPECT_EQ(friends->getMemberByPersonaName("Knot"), friends->getMembers()[1]);
    EXPECT_EQ(friends->getMemberByPersonaName("knot"), nullptr);
    A::ListMemberId none(kTemporaryMemoryGroup);
    // An id with no user id, no external id and no name has no key to look for.
    EXPECT_EQ(friends->getMember(none), nullptr);
    none.setPersonaName("Knot");
    EXPECT_EQ(friends->getMember(none), friends->getMembers()[1]);
    // Removing either of the two erases the name.
    friends->removeMember(friends->getMembers()[2]);
    // Erasing goes by key and not by pointer. The Knot removed was the one the map had refused,
    // yet its name takes out the entry of the other, which stays on the list and is now reachable
    // only through getMembers().
    EXPECT_EQ(friends->getMemberByPersonaName("Knot"), nullptr);
    EXPECT_EQ(friends->getMember(none), nullptr);
    EXPECT_EQ(Roster(friends), "602/0/Sanderling 0/0/Knot");
    // A member hands out the user manager's own record, not a copy.
    EXPECT_EQ(friends->getMembers()[0]->getUser(), users->lookupUserById(602));
    // A fetch, a refresh and a direct removeMember are all silent; events come from membership
    // answers, notifications and discarded lists.
    EXPECT_TRUE(recorder.heard.empty());

    // A fetch of two records asks for both, each whole; its refusal leaves the kept lists.
    A::ListInfo recent(kTemporaryMemoryGroup);
    recent.getListIdentification().setListName("recent");
    recent.getListIdentification().setListType(2u);
    recent.setListValue(41u);
    A::ListInfo blocked(kTemporaryMemoryGroup);
    blocked.getListIdentification().setListName("blocked");
    blocked.getListIdentification().setListType(4u);
    blocked.getStatusFlags().setSubscribed(true);
    const A::ListInfo* records[] = {&recent, &blocked};
    // The job id is not asked for through the pointer here, so the return value has to carry it.
    const uint32_t refused = api->getLists(nullptr, records, 2,
                                           AssociationListAPI::GetListsCallback::bind<&Recorder::listsDone>(&recorder));
    A::GetListsRequest asked(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(1, asked));
    ASSERT_EQ(asked.getListInfoVector().vectorSize(), 2u);
    const A::ListInfo& first = *asked.getListInfoVector().at(0);
    const A::ListInfo& last = *asked.getListInfoVector().at(1);
    EXPECT_STREQ(first.getListIdentification().getListName().c_str(), "recent");
    EXPECT_EQ(first.getListIdentification().getListType(), 2u);
    EXPECT_EQ(first.getListValue(), 41u);
    EXPECT_FALSE(first.getStatusFlags().getSubscribed());
    EXPECT_STREQ(last.getListIdentification().getListName().c_str(), "blocked");
    EXPECT_EQ(last.getListIdentification().getListType(), 4u);
    EXPECT_TRUE(last.getStatusFlags().getSubscribed());
    EXPECT_TRUE(service->replyError(refused, 0x000D0019u, nullptr));
    pass();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].error, 0x000D0019u);
    EXPECT_EQ(recorder.calls[1].jobId, refused);
    EXPECT_EQ(api->getAllLists().size(), 2u);
    EXPECT_EQ(Roster(friends), "602/0/Sanderling 0/0/Knot");
}

// Covers getMember's choice of key: the first key given decides, and a miss on it does not fall
// back to the next.
TEST_F(ListsScene, TheMemberMapsFindByEachKeyAndGetMemberPicksTheFirstKeyGiven)
{
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "friendList", 1, 1, {{0, 77, "Ruff"}, {603, 78, "Whimbrel"}});
    knownUser(603, "Whimbrel");
    fetch(answer);
    AssociationList* list = api->getListByType(1);
    ASSERT_NE(list, nullptr);
    // The telling rows: {0, 78, "Ruff"} finds index 1, Whimbrel, because external id 78 comes
    // before the name, which belongs to index 0. {604, 77, "Ruff"} finds nobody, although 77 and
    // "Ruff" both belong to index 0, because user id 604 was given and is not on the list. "ruff"
    // fails on case.
    const struct
    {
        int64_t userId;
        uint64_t externalId;
        const char* name;
        int expected; // member index, -1 none
    } cases[] = {
        {603, 0, "", 1}, {0, 77, "", 0},         {0, 78, "Ruff", 1}, {0, 0, "Ruff", 0},
        {604, 77, "Ruff", -1}, {0, 79, "Ruff", -1}, {0, 0, "ruff", -1},
    };
    for (const auto& c : cases)
    {
        A::ListMemberId key(kTemporaryMemoryGroup);
        key.setUserId(c.userId);
        key.setExternalId(c.externalId);
        key.setPersonaName(c.name);
        EXPECT_EQ(list->getMember(key), c.expected < 0 ? nullptr : list->getMembers()[size_t(c.expected)])
            << c.userId << "/" << c.externalId << "/" << c.name;
    }
    EXPECT_EQ(list->getMemberByExternalId(78), list->getMembers()[1]);
    EXPECT_EQ(list->getMemberByExternalId(0), nullptr);
}

// Guards the chains of ChainMap, where keys of one bucket are told apart by the match alone. For
// example 601 = 8 * 67 + 65 and 668 = 9 * 67 + 65 both land in bucket 65, and a key with 601 in
// its low 32 bits hashes the same.
TEST_F(ListsScene, KeysThatShareABucketStayApartAndOnlyTheKeyErasedGoes)
{
    // 601 and 668 share a bucket of 67, as do 9001 and 9068, "Knot" and "Tattler", and the
    // 64-bit keys whose low halves are 601 and 9001; types 1 and 12, object ids 5 and
    // 0x100000005, and the names "Knot" and "Stint" share buckets of 11.
    constexpr int64_t kHigh = int64_t(1) << 32;
    for (int64_t user : {int64_t(601), int64_t(668), kHigh + 601})
        knownUser(user, ("u" + std::to_string(user)).c_str());
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "Knot", 1, 5,
            {{601, 9001, "Knot"}, {668, 9068, "Tattler"}, {kHigh + 601, uint64_t(kHigh) + 9001, "Ruff"}});
    // Type 12 falls in bucket 1 of 11, with type 1. The object id shares its low half with that of
    // the first list.
    AddList(answer, "Stint", 12, kHigh + 5, {});
    fetch(answer);
    AssociationList* knot = api->getListByType(1);
    AssociationList* stint = api->getListByType(12);
    ASSERT_NE(knot, nullptr);
    ASSERT_NE(stint, nullptr);
    EXPECT_NE(knot, stint);
    EXPECT_EQ(api->getListByName("Knot"), knot);
    EXPECT_EQ(api->getListByName("Stint"), stint);
    FenraObjectId id;
    id.type = {25, 1};
    id.id = 5;
    EXPECT_EQ(api->getListByObjectId(id), knot);
    id.id = kHigh + 5;
    EXPECT_EQ(api->getListByObjectId(id), stint);
    id.id = 2 * kHigh + 5;
    // The low half is 5 once more, so the search walks the whole chain of two lists and has to
    // stop at its end without a match.
    EXPECT_EQ(api->getListByObjectId(id), nullptr);
    // 23 % 11 is 1, the bucket of types 1 and 12, which holds no list of this type.
    EXPECT_EQ(api->getListByType(23), nullptr);

    // A reference to the list's own vector, so its indices shift when a member is removed.
    const auto& m = knot->getMembers();
    ASSERT_EQ(m.size(), 3u);
    // The last row's ids have the low halves of the first row's, 601 and 9001, and so search the
    // same buckets, but belong to nobody.
    const struct
    {
        int64_t userId;
        uint64_t externalId;
        const char* name;
        int expected; // member index, -1 none
    } before[] = {
        {601, 9001, "Knot", 0},
        {668, 9068, "Tattler", 1},
        {kHigh + 601, uint64_t(kHigh) + 9001, "Ruff", 2},
        {2 * kHigh + 601, 2 * uint64_t(kHigh) + 9001, "Whimbrel", -1},
    };
    for (const auto& c : before)
    {
        ListMember* want = c.expected < 0 ? nullptr : m[size_t(c.expected)];
        EXPECT_EQ(knot->getMemberByUserId(c.userId), want) << c.userId;
        EXPECT_EQ(knot->getMemberByExternalId(c.externalId), want) << c.externalId;
        EXPECT_EQ(knot->getMemberByPersonaName(c.name), want) << c.name;
    }
    // Both pointers are taken before the removal: afterwards index 1 would be Ruff and index 2
    // would not exist.
    ListMember* tattler = m[1];
    ListMember* ruff = m[2];
    // New entries go to the end of a chain, so this takes the head of the user id and external id
    // chains. The entries behind it must stay reachable, which the next checks confirm.
    knot->removeMember(m[0]);
    EXPECT_EQ(knot->getMemberByUserId(601), nullptr);
    EXPECT_EQ(knot->getMemberByExternalId(9001), nullptr);
    EXPECT_EQ(knot->getMemberByPersonaName("Knot"), nullptr);
    EXPECT_EQ(knot->getMemberByUserId(668), tattler);
    EXPECT_EQ(knot->getMemberByExternalId(9068), tattler);
    EXPECT_EQ(knot->getMemberByPersonaName("Tattler"), tattler);
    EXPECT_EQ(knot->getMemberByUserId(kHigh + 601), ruff);
    EXPECT_EQ(knot->getMemberByExternalId(uint64_t(kHigh) + 9001), ruff);
    // The two large numbers are 2^32 + 601 and 2^32 + 9001.
    EXPECT_EQ(Roster(knot), "668/9068/Tattler 4294967897/4294976297/Ruff");
}

// Three members cover the ways to a user record: by external id, by neither id, and by user id
// with an external id that leads to somebody else.
TEST_F(ListsScene, AMemberFindsItsUserByUserIdElseByExternalIdAndKeepsTheRecordOnceFound)
{
    // Records that hold external id 0 must not answer a member without either id.
    knownUser(631, "Tern");
    A::Lists answer(kTemporaryMemoryGroup);
    // The first external id has bits in its upper half, so a lookup that cut it to 32 bits would
    // miss the record made for it below.
    AddList(answer, "muted", 3, 1, {{0, 0x1234567800000088u, "Ruff"}, {0, 0, "Nobody"}, {632, 0x89, "Skua"}});
    fetch(answer);
    AssociationList* list = api->getListByType(3);
    ASSERT_NE(list, nullptr);
    ListMember* byExternal = list->getMembers()[0];
    ListMember* neither = list->getMembers()[1];
    ListMember* byUser = list->getMembers()[2];
    EXPECT_EQ(byExternal->getUser(), nullptr);
    EXPECT_EQ(neither->getUser(), nullptr);
    // Only 632's external id has a record: a member with a user id is found by that id alone.
    User* skuaByExternal = users->acquireUser(633, "Skua2", 0x89, 0, 0, false);
    ASSERT_NE(skuaByExternal, nullptr);
    // Member 632 carries external id 0x89, which is now user 633's. Falling back to it would
    // return the wrong person, so the answer stays null until 632 itself has a record.
    EXPECT_EQ(byUser->getUser(), nullptr);

    // Not found is asked again on the next call.
    User* ruff = users->acquireUser(634, "Ruff", 0x1234567800000088u, 0, 0, false);
    User* skua = knownUser(632, "Skua");
    ASSERT_NE(ruff, nullptr);
    ASSERT_NE(skua, nullptr);
    EXPECT_EQ(byExternal->getUser(), ruff);
    EXPECT_EQ(byUser->getUser(), skua);
    // Users 631 and 632 both have records with external id 0, and neither is handed to a member
    // that has no ids.
    EXPECT_EQ(neither->getUser(), nullptr);
}

// Shows both ends of the wait for user records: the record turns up, or the time runs out.
TEST_F(ListsScene, TheCallbackWaitsForTheMembersUserRecordsAndGivesUpAfterTenSeconds)
{
    A::Lists answer(kTemporaryMemoryGroup);
    // Stint has no user id and does not hold the callback back; the wait is for 611 alone.
    AddList(answer, "friendList", 1, 1, {{611, 0, "Curlew"}, {0, 5, "Stint"}});
    fetch(answer);
    EXPECT_TRUE(recorder.calls.empty()) << "user 611 has no record yet";
    pass(4000);
    EXPECT_TRUE(recorder.calls.empty());
    knownUser(611, "Curlew");
    // No time passes here. The wait looks again on each pass and ends on the first one that finds
    // the record.
    pass();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].error, 0u);

    // A second fetch of a user nobody records: the wait ends on the hub clock, not before.
    AddList(answer, "friendList", 1, 1, {{612, 0, "Godwit"}});
    const uint32_t jobId = fetch(answer);
    // One millisecond short of kUserWaitMs, counted from the fetch above, as its own pass did not
    // move the clock. The next millisecond reaches 10000 and ends the wait.
    pass(9999);
    EXPECT_EQ(recorder.calls.size(), 1u);
    pass(1);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].error, 0x80040000u);
    EXPECT_EQ(recorder.calls[1].jobId, jobId);
    // A finished wait does not fire again, and the registry check below shows that no callback
    // stays behind.
    pass(20000);
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(hub->getScheduler().callbacks().size(), 0u);
}

// Sends six requests first and answers them all before a single pass, so that the answers act on
// the list one after another in reply order.
TEST_F(ListsScene, MembershipAnswersChangeTheListOnlyOnSuccessAndTellOfTrueRemovals)
{
    // Every user that the answers add has a record already, so no callback is held back and the
    // calls come in the order of the answers.
    for (int64_t user : {621, 622, 623, 624})
        knownUser(user, ("u" + std::to_string(user)).c_str());
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "friendList", 1, 1, {{621, 0, "Avocet"}, {622, 0, "Stilt"}});
    fetch(answer);
    AssociationList* list = api->getListByType(1);
    ASSERT_NE(list, nullptr);
    // Drops the fetch's own callback, so that index i below belongs to jobs[i].
    recorder.calls.clear();

    A::ListMemberId who(kTemporaryMemoryGroup);
    who.setUserId(623);
    // Every id given travels, each whole.
    A::ListMemberId second(kTemporaryMemoryGroup);
    second.setUserId(624);
    second.setExternalId(0x6240000000000001u);
    second.setPersonaName("Ruff");
    second.setExternalSystem(ExternalSystemType(2));
    const A::ListMemberId* ids[] = {&who, &second};
    const auto members = AssociationList::MembersCallback::bind<&Recorder::membersDone>(&recorder);
    const auto removed = AssociationList::RemovedCallback::bind<&Recorder::removedDone>(&recorder);
    uint32_t jobs[6] = {};
    list->addMembersMutual(&jobs[0], ids, 2, members);
    list->addMembers(&jobs[1], ids, 2, members);
    list->setMembers(&jobs[2], ids, 2, members);
    list->removeMembersMutual(&jobs[3], ids, 2, removed);
    list->removeMembers(&jobs[4], ids, 2, removed);
    list->removeMembers(&jobs[5], ids, 2, removed);
    // Adding is command 1, removing 2 and setting 4. A mutual request uses the same command as the
    // plain one and differs by a flag in its body.
    const struct
    {
        uint16_t command;
        bool mutual;
    } sent[] = {{1, true}, {1, false}, {4, false}, {2, true}, {2, false}, {2, false}};
    for (size_t i = 0; i < std::size(sent); ++i)
    {
        A::UpdateListMembersRequest request(kDefaultMemoryGroup);
        // Request 0 was the fetch, so the membership requests start at 1.
        ASSERT_TRUE(service->decodeRequest(1 + i, request)) << i;
        EXPECT_EQ(service->requests()[1 + i].commandId, sent[i].command) << i;
        EXPECT_EQ(request.getMutualAction(), sent[i].mutual) << i;
        EXPECT_EQ(service->requests()[1 + i].requestedJobId, 0u) << i;
        EXPECT_EQ(service->requests()[1 + i].timeoutMs, 10000u) << i;
        EXPECT_STREQ(request.getListIdentification().getListName().c_str(), "friendList") << i;
        ASSERT_EQ(request.getListMemberIdVector().vectorSize(), 2u) << i;
        EXPECT_EQ(request.getListMemberIdVector().at(0)->getUserId(), 623) << i;
        const A::ListMemberId& other = *request.getListMemberIdVector().at(1);
        EXPECT_EQ(other.getUserId(), 624) << i;
        EXPECT_EQ(other.getExternalId(), 0x6240000000000001u) << i;
        EXPECT_STREQ(other.getPersonaName().c_str(), "Ruff") << i;
        EXPECT_EQ(int32_t(other.getExternalSystem()), 2) << i;
        EXPECT_NE(jobs[i], 0u) << i;
    }

    // The add: applied, then called back with a copy of what the service confirmed.
    A::UpdateListMembersResponse added(kTemporaryMemoryGroup);
    AddRows(added.getListMemberInfoVector(), {{623, 0, "Plover"}});
    EXPECT_TRUE(service->reply(jobs[0], &added));
    // An error changes nothing.
    EXPECT_TRUE(service->replyError(jobs[1], 0x00050019u, nullptr));
    // A set that replaces 622 by a record of the same user: no removal to tell.
    A::UpdateListMembersResponse replaced(kTemporaryMemoryGroup);
    // Removed ids are taken out before the records go in, so 622 leaves its place and comes back
    // at the end: 621, 622, 623 becomes 621, 623, 622.
    AddRows(replaced.getListMemberInfoVector(), {{622, 0, "Stilt2"}});
    replaced.getRemovedListMemberIdVector().pullBack()->setUserId(622);
    EXPECT_TRUE(service->reply(jobs[2], &replaced));
    // A removal of 621: told once.
    A::UpdateListMembersResponse gone(kTemporaryMemoryGroup);
    gone.getRemovedListMemberIdVector().pullBack()->setUserId(621);
    EXPECT_TRUE(service->reply(jobs[3], &gone));
    // The error comes with a body that names 621. The body is ignored: the callback gets no ids
    // and the listeners hear nothing.
    EXPECT_TRUE(service->replyError(jobs[4], 0x00060019u, &gone));
    // A removal of somebody not on the list still counts as a true removal.
    A::UpdateListMembersResponse stranger(kTemporaryMemoryGroup);
    stranger.getRemovedListMemberIdVector().pullBack()->setUserId(999);
    EXPECT_TRUE(service->reply(jobs[5], &stranger));
    // All six answers are applied and called back in this one pass.
    pass();

    const struct
    {
        const char* what;
        uint32_t error;
        std::string text;
    } expected[] = {
        {"members", 0u, "friendList Plover"},        {"members", 0x00050019u, "friendList"},
        {"members", 0u, "friendList Stilt2"},        {"removed", 0u, "friendList -621"},
        {"removed", 0x00060019u, "friendList"},      {"removed", 0u, "friendList -999"},
    };
    ASSERT_EQ(recorder.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(recorder.calls[i].what, expected[i].what) << i;
        EXPECT_EQ(recorder.calls[i].error, expected[i].error) << i;
        EXPECT_EQ(recorder.calls[i].text, expected[i].text) << i;
        EXPECT_EQ(recorder.calls[i].jobId, jobs[i]) << i;
    }
    // From 621, 622: the add puts 623 at the end, the set moves 622 behind it, and the removal
    // takes 621. The two errors and the stranger leave the list as it was.
    EXPECT_EQ(Roster(list), "623/0/Plover 622/0/Stilt2");
    // Told after the removal: 621 went, then nobody (999 was never on the list).
    const std::vector<std::string> heard = {"members removed friendList 2", "members removed friendList 2"};
    EXPECT_EQ(recorder.heard, heard);
    EXPECT_EQ(hub->getScheduler().callbacks().size(), 0u);
}

// The first two requests are refused and must change nothing; the same kinds of request then
// succeed.
TEST_F(ListsScene, ClearingTellsBeforeEmptyingAndUnsubscribingClearsTheSubscribedBit)
{
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "friendList", 1, 1, {{0, 0, "Redshank"}, {0, 0, "Greenshank"}});
    // Two bits are set so that the test can see unsubscribing clear the low one and keep the
    // other: 0x3 becomes 0x2.
    answer.getListMembersVector().at(0)->getListInfo().getStatusFlags().setBits(0x3u);
    fetch(answer);
    AssociationList* list = api->getListByType(1);
    ASSERT_NE(list, nullptr);
    recorder.calls.clear();
    const auto done = AssociationList::DoneCallback::bind<&Recorder::done>(&recorder);
    uint32_t jobs[4] = {};
    list->unsubscribe(&jobs[0], done);
    list->clearMembersMutual(&jobs[1], done);
    EXPECT_TRUE(service->replyError(jobs[0], 0x00080019u, nullptr));
    EXPECT_TRUE(service->replyError(jobs[1], 0x000C0019u, nullptr));
    pass();
    EXPECT_EQ(list->getStatusFlags().getBits(), 0x3u);
    EXPECT_EQ(list->getMemberCount(), 2u);
    list->unsubscribe(&jobs[2], done);
    list->clearMembers(&jobs[3], done);
    // Success without a body is enough here: these answers have only an error and a job id to
    // report.
    EXPECT_TRUE(service->reply(jobs[2], nullptr));
    EXPECT_TRUE(service->reply(jobs[3], nullptr));
    pass();
    EXPECT_EQ(list->getStatusFlags().getBits(), 0x2u);
    EXPECT_EQ(list->getMemberCount(), 0u);
    // One event from four requests. The count of 2 shows that it came before the list was emptied;
    // refusals and unsubscribing tell the listeners nothing.
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"members removed friendList 2"});
    // Unsubscribing is command 8 and clearing is 3, and again the mutual form is a flag and not a
    // command of its own.
    const uint16_t commands[] = {8, 3, 8, 3};
    const bool mutual[] = {false, true, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        A::UpdateListsRequest sent(kDefaultMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(1 + i, sent)) << i;
        EXPECT_EQ(service->requests()[1 + i].commandId, commands[i]) << i;
        EXPECT_EQ(service->requests()[1 + i].requestedJobId, 0u) << i;
        EXPECT_EQ(service->requests()[1 + i].timeoutMs, 10000u) << i;
        EXPECT_EQ(sent.getMutualAction(), mutual[i]) << i;
        ASSERT_EQ(sent.getListIdentificationVector().vectorSize(), 1u) << i;
        EXPECT_EQ(sent.getListIdentificationVector().at(0)->getListType(), 1u) << i;
        EXPECT_EQ(recorder.calls[i].jobId, jobs[i]) << i;
    }
    EXPECT_EQ(recorder.calls[0].error, 0x00080019u);
    EXPECT_EQ(recorder.calls[1].error, 0x000C0019u);
    EXPECT_EQ(recorder.calls[2].error, 0u);
    EXPECT_EQ(recorder.calls[3].error, 0u);
}

// One notification mixes changes that count with changes to be passed over, and the events show
// which were applied.
TEST_F(ListsScene, NotificationsAddAndRemoveMembersOfTheListOfTheirType)
{
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "friendList", 1, 1, {{631, 0, "Dotterel"}});
    knownUser(631, "Dotterel");
    fetch(answer);
    A::UpdateListWithMembersRequest change(kTemporaryMemoryGroup);
    // The type alone is set, as that is what the API finds the list by.
    change.getListIdentification().setListType(1);
    // 632 is new and goes in; 631 is on the list already, so "Again" is dropped. The two Nobody
    // rows have user id 0, which cannot be a duplicate, so both go in. 633 is not there to remove,
    // 631 is, and an update type of 3 does nothing.
    const struct
    {
        int64_t userId;
        const char* name;
        A::ListUpdateType type;
    } rows[] = {
        {632, "Turnstone", A::LISTUPDATETYPE_ADD}, {631, "Again", A::LISTUPDATETYPE_ADD},
        {0, "Nobody", A::LISTUPDATETYPE_ADD},      {0, "Nobody", A::LISTUPDATETYPE_ADD},
        {633, "Absent", A::LISTUPDATETYPE_REMOVE}, {631, "", A::LISTUPDATETYPE_REMOVE},
        {634, "Odd", A::ListUpdateType(3)},
    };
    for (const auto& row : rows)
    {
        A::ListMemberInfoUpdate* update = change.getListMemberInfoVector().pullBack();
        ASSERT_NE(update, nullptr);
        update->getListMemberInfo().getListMemberId().setUserId(row.userId);
        update->getListMemberInfo().getListMemberId().setPersonaName(row.name);
        update->setUpdateType(row.type);
    }
    // Handled within this call: the events are checked without a pass in between.
    service->notify(A::kComponentId, 1, change);
    // The removal gives the kept member's name, Dotterel, and not the empty one in the
    // notification. No " (gone)" follows it, so the member could still be found at that moment.
    const std::vector<std::string> heard = {"added Turnstone to friendList", "added Nobody to friendList",
                                            "added Nobody to friendList", "removed Dotterel from friendList"};
    EXPECT_EQ(recorder.heard, heard);
    EXPECT_EQ(Roster(api->getListByType(1)), "632/0/Turnstone 0/0/Nobody 0/0/Nobody");

    // A list the API does not hold: nothing.
    change.getListIdentification().setListType(2);
    service->notify(A::kComponentId, 1, change);
    EXPECT_EQ(recorder.heard.size(), heard.size());

    // A changed user record reaches every list that holds the user.
    api->onUserUpdated(knownUser(632, "Turnstone"));
    // 631 left the list above, so this update finds no member and adds no event; the one heard is
    // 632's.
    api->onUserUpdated(knownUser(631, "Dotterel"));
    ASSERT_EQ(recorder.heard.size(), heard.size() + 1);
    EXPECT_EQ(recorder.heard.back(), "updated Turnstone of friendList");
}

// Discards lists while one request is unanswered and another is answered but waiting for a user
// record. Both callbacks still have to be called, once each.
TEST_F(ListsScene, LosingTheConnectionDiscardsEveryListAfterTellingTheListeners)
{
    A::Lists answer(kTemporaryMemoryGroup);
    AddList(answer, "friendList", 1, 1, {{0, 0, "Snipe"}});
    AddList(answer, "muted", 3, 2, {{0, 0, "Rail"}, {0, 0, "Crake"}});
    AddList(answer, "blocked", 4, 3, {});
    fetch(answer);
    ASSERT_EQ(api->getAllLists().size(), 3u) << "the third list comes from beyond the two pool slots";
    // A request in flight for a list ends when the list goes.
    A::ListMemberId who(kTemporaryMemoryGroup);
    who.setPersonaName("Jack");
    const A::ListMemberId* ids[] = {&who};
    uint32_t jobId = 0;
    api->getListByType(1)->addMembers(&jobId, ids, 1,
                                      AssociationList::MembersCallback::bind<&Recorder::membersDone>(&recorder));
    // And an answered one still waiting for the record of the user it added.
    uint32_t waiting = 0;
    api->getListByType(3)->addMembers(&waiting, ids, 1,
                                      AssociationList::MembersCallback::bind<&Recorder::membersDone>(&recorder));
    A::UpdateListMembersResponse confirmed(kTemporaryMemoryGroup);
    // User 651 never gets a record here, so the answer is applied and its callback is left
    // waiting.
    AddRows(confirmed.getListMemberInfoVector(), {{651, 0, "Jack"}});
    EXPECT_TRUE(service->reply(waiting, &confirmed));
    pass();
    recorder.calls.clear();

    // State 7 is below kLoggedInState. The lists go within this call, as the checks follow without
    // a pass.
    hub->getLoginManager(0)->changeState(7, 0, 0);
    // Friends has 1 member because its add was never answered; muted has 3 because Jack was
    // applied before the state changed.
    const std::vector<std::string> heard = {"list gone friendList 1", "list gone muted 3", "list gone blocked 0"};
    EXPECT_EQ(recorder.heard, heard);
    EXPECT_EQ(api->getListByName("friendList"), nullptr);
    EXPECT_EQ(api->getListByType(3), nullptr);
    EXPECT_TRUE(api->getAllLists().empty());
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].error, 0x80060000u);
    EXPECT_EQ(recorder.calls[0].jobId, jobId);
    // The callback still gets a usable list, so pending calls are ended before the list itself is
    // destroyed.
    EXPECT_EQ(recorder.calls[0].text, "friendList");
    // The service had confirmed this add, yet the title hears the error of the ending, together
    // with the confirmed records.
    EXPECT_EQ(recorder.calls[1].error, 0x80060000u);
    EXPECT_EQ(recorder.calls[1].jobId, waiting);
    EXPECT_EQ(recorder.calls[1].text, "muted Jack") << "what the service confirmed";
    EXPECT_EQ(hub->getScheduler().callbacks().size(), 0u);
    // The job went with its list, so a late answer finds nothing to deliver to.
    EXPECT_FALSE(service->reply(jobId, nullptr));

    // The same API works again after a new login; it does not have to be made anew.
    hub->getLoginManager(0)->changeState(11, 0, 0);
    fetch(answer);
    EXPECT_NE(api->getListByName("friendList"), nullptr);
}

// A refused identification takes the same path for the title as a real answer: a job id now, the
// callback on a later pass.
TEST_F(ListsScene, AListForAnotherUserWithoutANameOrTypeFailsOnTheNextPassWithoutTraffic)
{
    const auto callback = AssociationListAPI::GetListForUserCallback::bind<&Recorder::forUser>(&recorder);
    A::ListIdentification blank(kTemporaryMemoryGroup);
    uint32_t jobId = 0;
    // EXPECT_EQ takes jobId by reference and compares after the call, so it sees the value that
    // the call has just written.
    EXPECT_EQ(api->getListForUser(&jobId, 700, blank, callback), jobId);
    EXPECT_NE(jobId, 0u);
    // The callback does not come from inside the request, so a title may store the job id before
    // it is called.
    EXPECT_TRUE(recorder.calls.empty());
    pass();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].error, 0x00090019u);
    EXPECT_EQ(recorder.calls[0].jobId, jobId);
    EXPECT_EQ(recorder.calls[0].text, "null");
    EXPECT_EQ(service->requests().size(), 0u);

    A::ListIdentification typed(kTemporaryMemoryGroup);
    // A type without a name is enough for the request to be sent.
    typed.setListType(2);
    api->getListForUser(&jobId, 700, typed, callback);
    A::GetListForUserRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(0, sent));
    EXPECT_EQ(service->requests()[0].commandId, 5u);
    EXPECT_EQ(sent.getUserId(), 700);
    EXPECT_EQ(sent.getListIdentification().getListType(), 2u);
    A::ListMembers theirs(kTemporaryMemoryGroup);
    // Users 1 and 2 have no records, and the callback still comes on the next pass: another user's
    // list does not wait for them.
    AddRows(theirs.getListMemberInfoVector(), {{1, 0, "a"}, {2, 0, "b"}});
    EXPECT_TRUE(service->reply(jobId, &theirs));
    pass();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].text, "2");
    EXPECT_TRUE(api->getAllLists().empty()) << "another user's list is not kept";
}

// A hub of its own, with group 12's allocator given to the API.
class AssociationListApiCreation : public ::testing::Test
{
protected:
    // No session is opened and no service is set up; these tests need the hub alone.
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        parameters.maxLists = 5;
    }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        // Destroying the hub must give back every block taken from this allocator, the API and its
        // list pool included.
        EXPECT_EQ(own.live.size(), 0u);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    // Stays bound to group 12 while the hub holds the API, so it has to live until the hub is
    // destroyed in TearDown.
    CountingAllocator own;
    AssociationListAPI::Parameters parameters;
};

// Follows a first createAPI from an empty hub to a registered API, then a second call that must
// change nothing.
TEST_F(AssociationListApiCreation, TheHubMakesItOnceInGroupTwelveWithTheComponentOfEveryUser)
{
    EXPECT_EQ(hub->getComponentManager(0)->getComponent(A::kComponentId), nullptr);
    AssociationListAPI* api = AssociationListAPI::createAPI(hub, parameters, &own);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(hub->getApi(11), api);
    EXPECT_EQ(getMemoryGroupAllocator(12), &own);
    EXPECT_EQ(api->getMaxLists(), 5u);
    EXPECT_NE(api->getComponent(), nullptr);
    EXPECT_EQ(api->getComponent(), hub->getComponentManager(0)->getComponent(A::kComponentId));
    EXPECT_EQ(hub->getObjectResolver({25, 1}), api);
    EXPECT_GE(own.live.size(), 2u) << "the API and its list pool";
    // The second call gives null and not the API that exists; whoever needs that one asks the hub
    // for it.
    EXPECT_EQ(AssociationListAPI::createAPI(hub, parameters, nullptr), nullptr);
    EXPECT_EQ(hub->getApi(11), api);
}

TEST_F(AssociationListApiCreation, WithoutItsComponentNoRequestIsMadeAndEachGivesJobIdZero)
{
    // Made directly and without a component, so it looks for local user 0's and finds none. As a
    // local of the test it is destroyed before TearDown destroys the hub.
    AssociationListAPI api(hub, parameters);
    ASSERT_EQ(api.getComponent(), nullptr) << "the hub's users hold no association lists component";
    Recorder recorder;
    // Starts at a value other than 0, so the check below shows that 0 was really written. It is
    // set again before the second request for the same reason.
    uint32_t jobId = 77;
    A::ListInfo wanted(kTemporaryMemoryGroup);
    const A::ListInfo* records[] = {&wanted};
    EXPECT_EQ(api.getLists(&jobId, records, 1, AssociationListAPI::GetListsCallback::bind<&Recorder::listsDone>(&recorder)),
              0u);
    EXPECT_EQ(jobId, 0u);
    A::ListIdentification friends(kTemporaryMemoryGroup);
    friends.setListType(1);
    jobId = 77;
    EXPECT_EQ(api.getListForUser(&jobId, 5, friends,
                                 AssociationListAPI::GetListForUserCallback::bind<&Recorder::forUser>(&recorder)),
              0u);
    EXPECT_EQ(jobId, 0u);
    // Nothing was registered for the title, so the pass that follows calls nobody: job id 0 is the
    // only sign that a request was not made.
    EXPECT_EQ(hub->getScheduler().callbacks().size(), 0u);
    hub->idle();
    EXPECT_TRUE(recorder.calls.empty());
}

// A failed creation must leave the hub able to try again.
TEST_F(AssociationListApiCreation, AnApiThatCannotBeMadeLeavesItsSlotEmptyAndALaterCallMakesIt)
{
    own.refuse = true;
    EXPECT_EQ(AssociationListAPI::createAPI(hub, parameters, &own), nullptr);
    // The second createAPI depends on this: it does nothing when the hub already holds API 11.
    EXPECT_EQ(hub->getApi(11), nullptr);
    EXPECT_EQ(hub->getObjectResolver({25, 1}), nullptr);
    // The component outlives the failure, so the next call meets a hub that has it already and
    // still has to succeed.
    EXPECT_NE(hub->getComponentManager(0)->getComponent(A::kComponentId), nullptr) << "the component is made first";
    own.refuse = false;
    AssociationListAPI* api = AssociationListAPI::createAPI(hub, parameters, &own);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(hub->getApi(11), api);
}
} // namespace Fenra::Testing
