/*
 * Two end-to-end tests run the groups API of one hub against a live server while a second
 * connection plays the other member through its component alone. The fixture brings up the hub,
 * the API and both connections; the sign-in helpers must then succeed before a test touches a
 * group. Callbacks and listener slots append one line of text each to a recorder's list, and the
 * tests pump until that list has reached an expected length, then compare the text. Since the
 * entries are checked by position, an additional, lost or reordered event shows up as a mismatch.
 */
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/components/component_server_suite_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/playgroups/playgroup_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The groups' layer against the local online-services server over TLS: a leader makes a group
// through the API, a second racer on a second connection joins and leaves it through the bare
// component, and the leader changes the group's attributes and ends it.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;
namespace PG = Playgroups;

// One player as the tests drive it: its connection, the two components found on it and the answers
// they gave. Jobs are bound to the object's address, so it has to stay in place while an answer is
// outstanding; both racers are fixture members for that.
struct GroupRacer
{
    ConnectionManager* connection = nullptr;
    AuthenticationComponent* auth = nullptr;
    PlaygroupsComponent* proxy = nullptr;
    // Error codes of the account creation answers; the list being non-empty is the signal that the
    // answer has come, whatever its code.
    std::vector<uint32_t> logins;
    std::vector<std::string> heard;
    int64_t personaId = 0;
    void created(Auth::CreateAccountResponse*, Auth::FieldValidateErrorList*, uint32_t error, uint32_t)
    {
        logins.push_back(error);
    }
    void joined(PG::JoinPlaygroupResponse* response, uint32_t error, uint32_t, PG::KeptValue)
    {
        // A missing response is written as 0 members, so success in a group of four reads "joined
        // 0 4" and a refusal ends in " 0".
        heard.push_back("joined " + std::to_string(error) + " " +
                        std::to_string(response != nullptr ? response->getPlaygroupInfo().getMaxMembers() : 0));
    }
    void looked(PG::LookupPlaygroupInfoList* list, uint32_t error, uint32_t, FunctorBase)
    {
        // The 99 stands for a missing list, which keeps it apart from a list that came back empty:
        // "found 0 groups 0" means the lookup succeeded and matched nothing.
        heard.push_back("found " + std::to_string(error) + " groups " +
                        std::to_string(list != nullptr ? list->getPlaygroupInfoList().vectorSize() : 99));
    }
    void left(uint32_t error, uint32_t, PG::KeptValue, PG::KeptValue) { heard.push_back("left " + std::to_string(error)); }
};

// What the leader's title hears: the callbacks and the listener slots, in order.
class LeaderTitle final : public PG::PlaygroupAPIListener
{
public:
    void onMemberJoined(PG::PlaygroupMember* member) override
    {
        heard.push_back("member joined " + std::to_string(member->getId()) + " " + member->getName());
    }
    void onMemberRemoved(PG::PlaygroupMember* member, PG::PlaygroupMemberRemoveReason reason) override
    {
        // The reason is written as its number: in these tests a member who leaves gives 0 and one
        // who is kicked gives 2.
        heard.push_back("member removed " + std::to_string(member->getId()) + " " + std::to_string(reason));
    }
    void onPlaygroupDestroyed(PG::Playgroup*, PG::PlaygroupDestroyReason reason) override
    {
        heard.push_back("destroyed by the service " + std::to_string(reason));
    }
    void onPlaygroupAttributesSet(PG::Playgroup* playgroup, const TdfStringMap& attributes) override
    {
        // The value is read from the group's own map and only the count from the notification's,
        // so the text also shows that the group was updated before its listeners were told.
        const TdfString* mode = playgroup->getInfo().getPlaygroupAttributes().find("mode");
        heard.push_back("attributes " + std::to_string(attributes.mapSize()) + " mode " +
                        (mode != nullptr ? mode->c_str() : "-"));
    }
    void onMemberAttributesSet(PG::PlaygroupMember* member, const TdfStringMap& attributes) override
    {
        // As with the group's attributes, the value comes from the member's stored map, which must
        // already hold the change when this slot runs.
        const TdfString* car = member->getAttributes().find("car");
        heard.push_back("member attributes " + std::to_string(member->getId()) + " " +
                        std::to_string(attributes.mapSize()) + " car " + (car != nullptr ? car->c_str() : "-"));
    }
    void memberDone(uint32_t error, PG::PlaygroupMember* member)
    {
        heard.push_back("member done " + std::to_string(error) + " " + std::to_string(member->getId()));
    }
    void kicked(uint32_t error, PG::Playgroup* playgroup, int64_t user)
    {
        // The group is compared with the one kept by the creation callback, so this text means
        // something only after that callback has run.
        heard.push_back("kicked " + std::to_string(error) + (playgroup == group ? " same group " : " other group ") +
                        std::to_string(user));
    }
    void made(uint32_t error, PG::Playgroup* playgroup)
    {
        heard.push_back("made " + std::to_string(error));
        // Kept for the later callbacks to compare with; null when the creation failed, which is
        // why the tests assert on it before using it.
        group = playgroup;
    }
    void done(uint32_t error, PG::Playgroup* playgroup)
    {
        heard.push_back("done " + std::to_string(error) + (playgroup == group ? " same group" : " other group"));
    }
    void onJoinControlsChanged(PG::Playgroup* playgroup) override
    {
        // Reads the value back from the group, since the slot brings no value of its own; a group
        // just closed gives "controls 1".
        heard.push_back("controls " + std::to_string(playgroup->getInfo().getJoinControls()));
    }
    void ended(uint32_t error, PG::Playgroup* playgroup)
    {
        // The group still stands while the title hears of its end.
        heard.push_back("ended " + std::to_string(error) +
                        (api->getPlaygroupById(playgroup->getId()) == playgroup ? " still held" : " gone"));
    }
    // Has to be set before a group is destroyed through the title, because the callback for its
    // end looks the group up here.
    PG::PlaygroupAPI* api = nullptr;
    // Not cleared when the group ends, so after that it is no longer to be followed; the tests
    // save the group's id beforehand.
    PG::Playgroup* group = nullptr;
    std::vector<std::string> heard;
};

// Holds both players and their persona names; the hub, the second connection, the allocator and
// the server come from the base suite.
class PlaygroupApiServerTest : public ComponentServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
        // The leader comes in as the game does: the redirector, the server and its "preAuth",
        // whose answer gives the ping sites a group needs.
        FenraHub::InitParameters parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = s_server->port("redirector");
        parameters.environment = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        // Must follow the hub's initialization and precede the component search below, since it
        // also puts the groups' component on the hub's local users. The default parameters bring
        // no mesh adapter and no group pool, and the null allocator selects the default one.
        PG::PlaygroupAPI::createAPI(hub, PG::PlaygroupAPIParameters{}, nullptr);
        api = PG::PlaygroupAPI::getAPI(hub);
        ASSERT_NE(api, nullptr);
        leader.connection = hub->getConnectionApi()->getConnectionManager();
        ASSERT_NE(addSecondConnection(), nullptr);
        // The second connection lies outside what the API sets up, so its two components are added
        // by hand; without them the search below would find nothing for the guest.
        AuthenticationComponent::addComponent(*second->getComponentManager(0));
        PlaygroupsComponent::createComponent(*second->getComponentManager(0));
        guest.connection = second;
        for (GroupRacer* racer : {&leader, &guest})
        {
            ComponentManager* components = racer->connection->getComponentManager(0);
            // The cast is unchecked, so the id passed and the type must belong together; the null
            // checks catch only a component that is not registered.
            racer->auth = static_cast<AuthenticationComponent*>(components->getComponent(1));
            racer->proxy = static_cast<PlaygroupsComponent*>(components->getComponent(PG::kComponentId));
            ASSERT_NE(racer->auth, nullptr);
            ASSERT_NE(racer->proxy, nullptr);
        }
        // The API was given no component and so took user 0's. Requests the test sends through the
        // leader's proxy therefore share the API's component and connection, which the lookup at
        // the end of the first test relies on.
        EXPECT_EQ(api->getComponent(), leader.proxy);
    }

    // An account and persona, logged in with the hub's login manager.
    void logIn(const char* name)
    {
        ConnectionApi* connection = hub->getConnectionApi();
        // The account request below travels on this connection, so it has to be up first; if it
        // doesn't get there, the server's log is printed with the failure.
        connection->connect(ConnectionApi::ConnectCallback(), false);
        ASSERT_TRUE(pumpUntil([&] { return connection->getState() == ConnectionApi::kConnected; })) << s_server->log();
        // The low 24 bits of the fixture's address add a number of up to eight digits, which makes
        // it unlikely that a name meets one already held by the server. The name is kept in the
        // fixture because the tests compare members' names with it.
        persona[0] = name + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
        const std::string email = persona[0] + "@dov.test";
        Auth::CreateAccountParameters account(kDefaultMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("pw-harbour-9");
        account.setPersonaName(persona[0].c_str());
        leader.auth->createAccount(nullptr, &account, Auth::CreateAccountJob::Callback::bind<&GroupRacer::created>(&leader),
                                   0, 10000);
        // The login can work only once the account and its persona exist, so the answer is awaited
        // and checked before the login manager starts.
        ASSERT_TRUE(pumpUntil([&] { return !leader.logins.empty(); }));
        ASSERT_EQ(leader.logins[0], 0u);
        LoginManager* manager = hub->getLoginManager(0);
        manager->startAccountLogin();
        manager->loginWithCredentials(email.c_str(), "pw-harbour-9", nullptr, 1);
        // A persona can be picked only when the login's state machine has come to that step, so
        // the state is awaited between the credentials and the choice.
        ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }));
        manager->selectPersona(persona[0].c_str());
        ASSERT_TRUE(pumpUntil([&] { return manager->getState() == FenraHub::kLoggedInState; }));
        const User* local = hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(local, nullptr);
        leader.personaId = int64_t(local->getId());
        // The API's id starts at 0, so equality shows that it has taken up the user by the time
        // the login is complete.
        EXPECT_EQ(api->getLocalUserId(), local->getId());
    }

    // The leader through the hub's login manager, the guest on the second connection.
    void signInBoth(const char* leaderName, const char* guestName)
    {
        // A failed ASSERT returns only from the function it stands in, so the failure has to be
        // asked for here, and again by each test after this helper.
        logIn(leaderName);
        if (HasFatalFailure())
            return;
        persona[1] = guestName + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
        signInOn(guest.connection, guest.auth, guestSignIn, persona[1], "pw-harbour-9");
        // Copied even when the guest's sign-in failed; the caller's check for a fatal failure
        // keeps a test from using it then.
        guest.personaId = guestSignIn.personaId;
    }

    PG::PlaygroupAPI* api = nullptr;
    GroupRacer leader;
    GroupRacer guest;
    SignInRecorder guestSignIn;
    // Index 0 is the leader's name, index 1 the guest's.
    std::string persona[2];
};
} // namespace

// Follows one group through twelve entries in the leader's list; each wait below names the total
// reached so far, so a step put in between shifts the counts and indexes after it.
TEST_F(PlaygroupApiServerTest, AGroupFromItsCreationThroughASecondMemberToItsEnd)
{
    signInBoth("Lead", "Wing");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hub->isPingSiteInitialized());
    LeaderTitle title;
    title.api = api;
    api->addListener(&title);

    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    parameters.mName.set("night crew");
    parameters.mMaxMembers = 4;
    // Sets the starting value that the first attribute change below repeats on purpose.
    parameters.mAttributes.insert("mode")->set("cruise");
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&LeaderTitle::made>(&title));
    ASSERT_TRUE(pumpUntil([&] { return !title.heard.empty(); }));
    // The list holds the callback alone: listeners are not told of a group while its creation
    // callback is pending, and the leader's own membership gives no "member joined".
    ASSERT_EQ(title.heard, (std::vector<std::string>{"made 0"}));
    PG::Playgroup* group = title.group;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(api->getPlaygroupById(group->getId()), group);
    EXPECT_STREQ(group->getName(), "night crew");
    EXPECT_EQ(group->getInfo().getMaxMembers(), 4u);
    // Without an adapter the group has no mesh, and the leader is the local member.
    EXPECT_FALSE(group->isNetworkMeshEnabled());
    // If this flag stayed set, tellListeners would hold back the group's later events and the
    // waits below would run out.
    EXPECT_FALSE(group->isCreationCallbackPending());
    ASSERT_EQ(group->getMemberCount(), 1u);
    ASSERT_NE(group->getLocalMember(), nullptr);
    EXPECT_EQ(group->getLocalMember()->getId(), leader.personaId);
    EXPECT_STREQ(group->getLocalMember()->getName(), persona[0].c_str());
    EXPECT_TRUE(group->isLocalMemberLeader());
    EXPECT_EQ(group->getObjectId().type.componentId, 6u);
    EXPECT_EQ(group->getObjectId().type.typeId, 1u);

    PG::JoinPlaygroupRequest join(kDefaultMemoryGroup);
    join.setPlaygroupId(group->getId());
    ASSERT_NE(guest.proxy->joinPlaygroup(join, PG::JoinJob::Callback::bind<&GroupRacer::joined>(&guest), 0), 0u);
    // The guest's answer and the leader's notification come over different connections, so neither
    // order is certain and both are awaited.
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 2 && !guest.heard.empty(); }));
    EXPECT_EQ(guest.heard, (std::vector<std::string>{"joined 0 4"}));
    EXPECT_EQ(title.heard[1], "member joined " + std::to_string(guest.personaId) + " " + persona[1]);
    ASSERT_EQ(group->getMemberCount(), 2u);
    // The newcomer stands behind the leader, and the lookups by id and by index give the same
    // object.
    EXPECT_EQ(group->getMemberById(guest.personaId), group->getMemberByIndex(1));
    EXPECT_FALSE(group->getMemberByIndex(1)->isLocal());
    EXPECT_TRUE(group->getLocalMember()->isLocal());

    // The same value is answered here; a new one goes to the service, and the map changes
    // with its notification.
    group->setAttribute("mode", "cruise", PG::PlaygroupCallback::bind<&LeaderTitle::done>(&title));
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 3; }));
    EXPECT_EQ(title.heard[2], "done 0 same group");
    group->setAttribute("mode", "sprint", PG::PlaygroupCallback::bind<&LeaderTitle::done>(&title));
    // Two more entries this time, the answer and then the notification, where the repeated value
    // above gave just the answer.
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 5; }));
    EXPECT_EQ(title.heard[3], "done 0 same group");
    EXPECT_EQ(title.heard[4], "attributes 1 mode sprint");

    PG::LeavePlaygroupRequest leave(kDefaultMemoryGroup);
    leave.setPlaygroupId(group->getId());
    guest.proxy->leavePlaygroup(leave, PG::TwoValueJob::Callback::bind<&GroupRacer::left>(&guest), 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 6 && guest.heard.size() >= 2; }));
    EXPECT_EQ(guest.heard[1], "left 0");
    EXPECT_EQ(title.heard[5], "member removed " + std::to_string(guest.personaId) + " 0");
    EXPECT_EQ(group->getMemberCount(), 1u);
    // A member who left is no longer found by id, so pointers to it taken earlier must not be used
    // from here on.
    EXPECT_EQ(group->getMemberById(guest.personaId), nullptr);

    // The leader's own member attributes: the answer, then the notification.
    group->getLocalMember()->setAttribute("car", "wagon", PG::MemberCallback::bind<&LeaderTitle::memberDone>(&title));
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 8; }));
    EXPECT_EQ(title.heard[6], "member done 0 " + std::to_string(leader.personaId));
    EXPECT_EQ(title.heard[7], "member attributes " + std::to_string(leader.personaId) + " 1 car wagon");

    // The guest comes back and is kicked out: the callback, then the removal with its reason.
    ASSERT_NE(guest.proxy->joinPlaygroup(join, PG::JoinJob::Callback::bind<&GroupRacer::joined>(&guest), 0), 0u);
    // Only the leader's side is awaited: once it has heard of the member, the group holds the
    // guest and the kick has someone to act on.
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 9; }));
    EXPECT_EQ(title.heard[8], "member joined " + std::to_string(guest.personaId) + " " + persona[1]);
    group->kickMember(guest.personaId, PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED,
                      PG::KickCallback::bind<&LeaderTitle::kicked>(&title));
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 11; }));
    EXPECT_EQ(title.heard[9], "kicked 0 same group " + std::to_string(guest.personaId));
    EXPECT_EQ(title.heard[10], "member removed " + std::to_string(guest.personaId) + " 2");
    EXPECT_EQ(group->getMemberCount(), 1u);

    // Taken while the group still exists, as the lookup after its end needs the id and the object
    // can't be asked any more.
    const uint32_t groupId = group->getId();
    group->destroy(PG::PlaygroupCallback::bind<&LeaderTitle::ended>(&title));
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 12; }));
    // The service's destroy notification follows the answer and finds no group: the listeners
    // hear nothing of it. A lookup's answer comes after it on the same connection.
    PG::LookupPlaygroupInfoRequest lookup(kDefaultMemoryGroup);
    *lookup.getPlaygroupIdList().pullBack() = groupId;
    leader.proxy->lookupPlaygroupInfo(lookup, PG::LookupJob::Callback::bind<&GroupRacer::looked>(&leader), FunctorBase());
    ASSERT_TRUE(pumpUntil([&] { return !leader.heard.empty(); }));
    // Error 0 with an empty list: the request itself went well, and the service no longer knows
    // the id.
    EXPECT_EQ(leader.heard, (std::vector<std::string>{"found 0 groups 0"}));
    // Comparing the whole list, not just the last entry, shows that no "destroyed by the service"
    // line slipped in after the group's end.
    EXPECT_EQ(title.heard, (std::vector<std::string>{
                               "made 0", "member joined " + std::to_string(guest.personaId) + " " + persona[1],
                               "done 0 same group", "done 0 same group", "attributes 1 mode sprint",
                               "member removed " + std::to_string(guest.personaId) + " 0",
                               "member done 0 " + std::to_string(leader.personaId),
                               "member attributes " + std::to_string(leader.personaId) + " 1 car wagon",
                               "member joined " + std::to_string(guest.personaId) + " " + persona[1],
                               "kicked 0 same group " + std::to_string(guest.personaId),
                               "member removed " + std::to_string(guest.personaId) + " 2", "ended 0 still held"}));
    EXPECT_EQ(api->getPlaygroupCount(), 0u);
    // The API holds the bare pointer of a title that lives in this function, so it is taken out
    // before the scope ends.
    api->removeListener(&title);
}

// Covers the two paths the first test leaves out: a join the service refuses, and a group that
// ends because the leader leaves it rather than destroys it.
TEST_F(PlaygroupApiServerTest, AClosedGroupTurnsAJoinerAwayAndTheLeadersLeaveEndsIt)
{
    signInBoth("Shut", "Door");
    if (HasFatalFailure())
        return;
    LeaderTitle title;
    title.api = api;
    api->addListener(&title);
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    parameters.mName.set("closed crew");
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&LeaderTitle::made>(&title));
    ASSERT_TRUE(pumpUntil([&] { return !title.heard.empty(); }));
    PG::Playgroup* group = title.group;
    ASSERT_NE(group, nullptr);
    const uint32_t groupId = group->getId();

    // The answer comes first; the value changes with the notification that follows.
    group->setJoinControls(PG::PLAYGROUP_CLOSED, PG::PlaygroupCallback::bind<&LeaderTitle::done>(&title));
    // The third entry is "controls 1"; waiting for the answer alone, at two, could check the value
    // before the notification has changed it.
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 3; }));
    EXPECT_EQ(group->getInfo().getJoinControls(), PG::PLAYGROUP_CLOSED);
    PG::JoinPlaygroupRequest join(kDefaultMemoryGroup);
    join.setPlaygroupId(groupId);
    ASSERT_NE(guest.proxy->joinPlaygroup(join, PG::JoinJob::Callback::bind<&GroupRacer::joined>(&guest), 0), 0u);
    ASSERT_TRUE(pumpUntil([&] { return !guest.heard.empty(); }));
    // The list holds decimal text, so the code 0x60006 is expected as "joined 393222 0", the last
    // 0 standing for the response that did not come.
    EXPECT_EQ(guest.heard, (std::vector<std::string>{"joined " + std::to_string(0x60006) + " 0"}));
    EXPECT_EQ(group->getMemberCount(), 1u);

    // Leaving: the answer while the group still stands, then the service's notice of the
    // leader's removal, which ends the group here.
    group->leave(PG::PlaygroupCallback::bind<&LeaderTitle::done>(&title));
    // Five entries are made, done, controls, done and the removal; stopping at four would look for
    // the group while it may still stand.
    ASSERT_TRUE(pumpUntil([&] { return title.heard.size() >= 5; }));
    EXPECT_EQ(api->getPlaygroupById(groupId), nullptr);
    // The leader's removal is the last thing heard: ending the group this way gives no "destroyed
    // by the service" line, so a title that tracks its group must also watch for its own member's
    // removal.
    EXPECT_EQ(title.heard, (std::vector<std::string>{"made 0", "done 0 same group", "controls 1", "done 0 same group",
                                                    "member removed " + std::to_string(api->getLocalUserId()) + " 0"}));
    api->removeListener(&title);
}
} // namespace Fenra::Testing
