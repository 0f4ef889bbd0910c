/*
 * Drives the playgroups API from both ends: the tests call it as a title would, play the service
 * by answering recorded requests or pushing notifications, and play the mesh adapter by
 * dispatching its listener calls. Outcomes are kept as ordered lists of short strings, one for
 * what the adapter was told and one for what the title heard, so the order of events is checked
 * along with the events. A group normally comes to life in a fixed sequence: create request,
 * create answer, join notification and, with a mesh, the adapter's report that the mesh exists.
 * The fixture owns the hub, the service and the API, and its teardown demands that nothing is left
 * allocated.
 */
#include "online/components/playgroups/playgroup_api.h"

#include "online/client/core/connection_api.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/network_info_reporter.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/client/messages/user_session_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The groups' API and its objects over a scripted service and a mesh adapter that records its
// calls: what the service is asked, what the adapter is told and what the title hears.
namespace Fenra::Testing
{
namespace
{
namespace PG = Playgroups;

// The local user. notifyJoin writes this id into each join notification, and the tests expect
// getLocalMember() to be the member that carries it.
constexpr int64_t kMe = 5001;
constexpr int64_t kMate = 5002;
constexpr int64_t kThird = 5003;

// Records calls as text in the order they arrive. Methods with an empty body, such as idle,
// startGame or sendToAll, leave no trace, so an empty expected list says nothing about them.
class GroupMeshRecorder final : public NetworkMeshAdapter
{
public:
    void idle(uint32_t, uint32_t) override {}
    // The number is the index of the user whose state went down: user 1 going from 8 to 7 is
    // recorded as "destroy 1".
    void destroy(uint32_t reason) override { calls.push_back("destroy " + std::to_string(reason)); }
    void initialize(FenraHub*) override { calls.push_back("initialize"); }
    // Stays false even after initNetworkMesh was recorded: the recorder keeps no mesh state.
    bool hasNetworkMesh(const NetworkMesh*) const override { return false; }
    // Depends on the flag alone. initialize() and destroy() do not touch it, so a group can be
    // made again right after a recorded "destroy 0".
    bool isInitialized() const override { return ready; }
    // Hands out the recorder's own object, which makeApi fills in. Create and join requests are
    // expected to carry its IP and port.
    const NetworkAddress* getLocalAddress() override { return &address; }
    const NetworkAddress* getSecondaryAddress() const override { return nullptr; }
    const char* getVersionInfo() const override { return ""; }
    // Nothing is reported back from here: the mesh stays pending until a test dispatches
    // networkMeshCreated through tell(). Both numbers are written out, so group 46 gives "mesh 46
    // 0 2".
    void initNetworkMesh(NetworkMesh* mesh, uint32_t first, uint32_t second) override
    {
        calls.push_back("mesh " + std::to_string(mesh->getId()) + " " + std::to_string(first) + " " +
                        std::to_string(second));
    }
    // The first argument is passed as 0: any other value shows in the record.
    static std::string unused(uint32_t value) { return value == 0 ? "" : " with a value"; }
    // A member's endpoint id is its user id, so kThird shows as "connect 5003". A non-zero first
    // argument would add " with a value" and fail the comparison.
    void connectToEndpoint(uint32_t first, MeshEndpoint* endpoint) override
    {
        calls.push_back("connect " + std::to_string(endpoint->getId()) + unused(first));
    }
    void disconnectFromEndpoint(uint32_t first, MeshEndpoint* endpoint) override
    {
        calls.push_back("disconnect " + std::to_string(endpoint->getId()) + unused(first));
    }
    void destroyNetworkMesh(uint32_t first, NetworkMesh* mesh) override
    {
        calls.push_back("tear down " + std::to_string(mesh->getId()) + unused(first));
    }
    void startGame(uint32_t, NetworkMesh*) override {}
    void endGame(uint32_t, NetworkMesh*) override {}
    void prepareReplay(NetworkMesh*) override {}
    void refreshNetworkMesh(NetworkMesh*) override {}
    // Heard for a group that somebody else leads: group 46 under kMate records "option 46 1",
    // while group 47 under kMe records no option.
    void setNetworkMeshOption(NetworkMesh* mesh, uint32_t flag) override
    {
        calls.push_back("option " + std::to_string(mesh->getId()) + " " + std::to_string(flag));
    }
    void sendToEndpoint(MeshEndpoint*, const void*, uint32_t, bool&) override {}
    void sendToAll(NetworkMesh*, const void*, uint32_t, bool&) override {}
    // Only notes that the step was asked for. The group counts it as done when a test reports the
    // migration through tell().
    void migrateTopologyHost(uint32_t first, NetworkMesh* mesh) override
    {
        calls.push_back("topology host " + std::to_string(mesh->getId()) + unused(first));
    }
    void migratePlatformHost(uint32_t first, NetworkMesh* mesh) override
    {
        calls.push_back("platform host " + std::to_string(mesh->getId()) + unused(first));
    }
    NetworkAdapterError checkNetworkMesh(NetworkMesh*) override { return NETWORK_ADAPTER_ERR_OK; }
    void reserved(uint32_t, uint32_t, uint32_t) override {}
    // Plays the reporting side of the adapter: the call runs on the registered listeners before
    // tell() returns, so a test can check the effect on its next line.
    template <class Call> void tell(Call&& call) { m_listeners.dispatch<NetworkMeshAdapterListener>(call); }

    bool ready = true;
    NetworkAddress address{kDefaultMemoryGroup};
    // Tests clear this between steps, so an expected list covers the calls since the last clear.
    std::vector<std::string> calls;
};

// Puts listener events and the results of single calls into one list, which makes their relative
// order visible, as in "group 50006 45" before "destroyed 45 1". The methods without override are
// bound as callbacks by the tests.
class GroupEventsLog final : public PG::PlaygroupAPIListener
{
public:
    void onMemberJoined(PG::PlaygroupMember* member) override { heard.push_back("joined " + id(member)); }
    // The reason is printed as its number: a removal notification that sets no reason gives
    // "removed 5001 0".
    void onMemberRemoved(PG::PlaygroupMember* member, PG::PlaygroupMemberRemoveReason reason) override
    {
        heard.push_back("removed " + id(member) + " " + std::to_string(reason));
    }
    void onLeaderChanged(PG::PlaygroupMember* leader) override { heard.push_back("leader " + id(leader)); }
    // Reads the id from the group, so the group must still stand while the listener is being told
    // of its end.
    void onPlaygroupDestroyed(PG::Playgroup* playgroup, PG::PlaygroupDestroyReason reason) override
    {
        heard.push_back("destroyed " + std::to_string(playgroup->getId()) + " " + std::to_string(reason));
    }
    // The value is read back from the group and is not an argument, so an entry also proves that
    // the group was updated before its listeners were told.
    void onJoinControlsChanged(PG::Playgroup* playgroup) override
    {
        heard.push_back("controls " + std::to_string(playgroup->getInfo().getJoinControls()));
    }
    // A create or join that ends without a group prints "-", as in "group 40040000 -".
    void group(uint32_t error, PG::Playgroup* playgroup)
    {
        heard.push_back("group " + hex(error) + " " + (playgroup != nullptr ? std::to_string(playgroup->getId()) : "-"));
    }
    // Needs a non-null group. Kick results come while the group still stands, even when it is just
    // ending, as in "kick 10006 97 5002".
    void kicked(uint32_t error, PG::Playgroup* playgroup, int64_t user)
    {
        heard.push_back("kick " + hex(error) + " " + std::to_string(playgroup->getId()) + " " + std::to_string(user));
    }
    void member(uint32_t error, PG::PlaygroupMember* who) { heard.push_back("member " + hex(error) + " " + id(who)); }
    // Lower-case hex without prefix or padding: 0x40010000 reads "40010000" and success reads "0".
    // At most eight digits and the terminator are written, 9 of the 16 bytes.
    static std::string hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%x", value);
        return text;
    }
    static std::string id(const PG::PlaygroupMember* member)
    {
        return member != nullptr ? std::to_string(member->getId()) : "none";
    }
    std::vector<std::string> heard;
};

// The name is built from the id, so 5002 becomes "racer5002". The test that looks members up by
// name relies on this form.
void FillMember(PG::PlaygroupMemberInfo& info, int64_t id, uint8_t slot, uint32_t permissions)
{
    info.getUser().setFenraId(id);
    info.getUser().setName(("racer" + std::to_string(id)).c_str());
    info.setSlotId(slot);
    info.getPermissions().setBits(permissions);
}

// Owns the hub, the service and the API through raw pointers that TearDown releases. The API is
// not built in SetUp: each test chooses the adapter and the pool size through makeApi, or makes
// the API in its own way.
class PlaygroupApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, where the pointers not yet set are null.
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        // Starting the reporter with a default configuration is enough to get create and join past
        // their ping-site check. With the flag off, the hub reports the ping sites as not
        // initialized.
        if (startPingSites)
        {
            QosConfigInfo config(kTemporaryMemoryGroup);
            hub->getConnectionApi()->getNetworkInfoReporter().start(config, NetworkInfoReporter::Completion());
        }
        service = newInDefaultGroup<FakeService>(hub->getScheduler(), 0);
        PlaygroupsComponent::createComponent(*service);
        // The component belongs to the service and is not deleted by the fixture. static_cast
        // keeps null as null, so the assertion below catches a component that was not registered.
        component = static_cast<PlaygroupsComponent*>(service->getComponent(PG::kComponentId));
        ASSERT_NE(component, nullptr);
    }
    // Goes from the dependent to what it depends on: the API is registered with the component, the
    // adapter and the hub, and the service was given the hub's scheduler. A test that deletes the
    // API early sets api to null so that it is not deleted again here. The live count is
    // meaningful only after the hub is gone.
    void TearDown() override
    {
        deleteInDefaultGroup(api);
        deleteInDefaultGroup(service);
        FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // The address is prepared before the API exists, with the IP member made active before its
    // fields are filled. When withAdapter is false the API gets a null adapter, and the recorder
    // stays unknown to it.
    void makeApi(bool withAdapter, uint16_t poolSize = 2)
    {
        adapter.address.switchActiveMember(kIpAddressMember);
        adapter.address.getIpAddress()->setIp(0x7F000001u);
        adapter.address.getIpAddress()->setPort(3659);
        PG::PlaygroupAPIParameters parameters;
        parameters.mNetworkAdapter = withAdapter ? &adapter : nullptr;
        parameters.mPlaygroupPoolSize = poolSize;
        // Constructed directly on the fixture's component, so its requests go to the FakeService
        // and the fixture has to delete it. createAPI would instead put the API on the hub's own
        // component manager.
        api = newInDefaultGroup<PG::PlaygroupAPI>(hub, parameters, kDefaultMemoryGroup, component);
        api->addListener(&title);
    }
    // The service answers the last create with a group of that id; the group waits for its
    // join notification.
    void answerCreate(uint32_t id, GameNetworkTopology topology, bool mesh)
    {
        PG::JoinPlaygroupResponse response(kDefaultMemoryGroup);
        response.getPlaygroupInfo().setPlaygroupId(id);
        response.getPlaygroupInfo().setMaxMembers(8);
        response.getPlaygroupInfo().setNetworkTopology(topology);
        response.getPlaygroupInfo().setNetworkMeshEnabled(mesh);
        // Names kMe as leader even when the join notification will name somebody else. Tests with
        // kMate as leader depend on the notification's value replacing this one.
        response.getPlaygroupInfo().setLeaderId(kMe);
        // Command 1 is the create. lastJobOf takes the newest, so with two creates open this
        // answers the later one. A failed ASSERT only leaves this helper, and the calling test
        // goes on.
        ASSERT_TRUE(service->reply(service->lastJobOf(PG::kComponentId, 1), &response));
    }
    // Pushes notification 51 with the whole group description and its members. Slots count up from
    // 0 in list order, so {kMe, kMate} puts kMe in slot 0 and kMate in slot 1. Members start with
    // no permission bits.
    void notifyJoin(uint32_t id, GameNetworkTopology topology, bool mesh, int64_t leader,
                    std::initializer_list<int64_t> members)
    {
        PG::NotifyJoinPlaygroup notification(kDefaultMemoryGroup);
        PG::PlaygroupInfo& info = notification.getPlaygroupInfo();
        info.setPlaygroupId(id);
        info.setMaxMembers(8);
        info.setNetworkTopology(topology);
        info.setNetworkMeshEnabled(mesh);
        info.setLeaderId(leader);
        info.setPresenceMode(PRESENCE_MODE_PRIVATE);
        // Set whoever leads, so whether the adapter gets an option call is decided by the leader
        // alone.
        info.setMeshJoinFlag(true);
        uint8_t slot = 0;
        for (int64_t member : members)
            FillMember(*notification.getPlaygroupMemberInfos().pullBack(), member, slot++, 0);
        notification.setUserId(kMe);
        service->notify(PG::kComponentId, 51, notification);
    }
    // A group made through the API and joined, its callback heard.
    PG::Playgroup* joinedGroup(uint32_t id, GameNetworkTopology topology, bool mesh, int64_t leader,
                               std::initializer_list<int64_t> members)
    {
        PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
        parameters.mName.set("crew");
        // This callback leaves "group 0" and the id in title.heard, so tests that compare the log
        // clear it after making their groups.
        api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
        answerCreate(id, topology, mesh);
        notifyJoin(id, topology, mesh, leader, members);
        // The create callback of a mesh group waits for the adapter's report, so a successful one
        // is sent here. Callers that ask for a mesh have called makeApi(true) before.
        if (mesh)
            adapter.tell([&](NetworkMeshAdapterListener* listener) {
                listener->networkMeshCreated(api->getPlaygroupById(id), NETWORK_ADAPTER_ERR_OK);
            });
        // Null when the group did not come about, which is why callers check the result.
        return api->getPlaygroupById(id);
    }
    // Pushes notification 52. The id may already belong to the group: a test sends kMe a second
    // time in slot 2 and expects the member count to grow all the same.
    void notifyMemberJoined(uint32_t id, int64_t member, uint8_t slot)
    {
        PG::NotifyMemberJoinedPlaygroup notification(kDefaultMemoryGroup);
        notification.setPlaygroupId(id);
        FillMember(notification.getJoinedMemberInfo(), member, slot, 0);
        service->notify(PG::kComponentId, 52, notification);
    }
    // Gives work that was put off to a later pass the chance to run. Refusals that must not come
    // inside the call are expected after this.
    void run()
    {
        for (int i = 0; i < 3; ++i)
            hub->idle();
    }

    // Without the ping sites no group can be made or joined.
    bool startPingSites = true;
    // Members are destroyed in reverse order of declaration, so the network, the allocator and the
    // memory groups outlive the adapter and the title's log further down.
    ScopedNetConn netConn;
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    FenraHub* hub = nullptr;
    FakeService* service = nullptr;
    PlaygroupsComponent* component = nullptr;
    PG::PlaygroupAPI* api = nullptr;
    // The API holds pointers to adapter and title. They stay valid for its whole life, because
    // TearDown deletes the API before the fixture's members are destroyed.
    GroupMeshRecorder adapter;
    GroupEventsLog title;
};

class PlaygroupApiWithoutPingSitesTest : public PlaygroupApiTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which reads the flag once. Clearing it in a test body
        // would be too late.
        startPingSites = false;
        PlaygroupApiTest::SetUp();
    }
};
} // namespace

// Sends permission sets for the local member and reads all six indices after each, so a bit that
// shows under a second index fails too. A new set replaces the old one: after 0x01, the case 0x02
// expects index 0 to be false again.
TEST_F(PlaygroupApiTest, TheLocalMembersPermissionsAreReadThroughTheirOwnBitOrder)
{
    makeApi(false);
    PG::Playgroup* group = joinedGroup(40, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe});
    ASSERT_NE(group, nullptr);
    struct Case
    {
        uint32_t bits;
        bool expected[6];
    };
    // Index 0 reads bit 0, 1 bit 2, 2 bit 1, 3 bit 3, 4 bit 4; 5 and above nothing.
    const Case cases[] = {
        {0x01, {true, false, false, false, false, false}},
        {0x02, {false, false, true, false, false, false}},
        {0x04, {false, true, false, false, false, false}},
        {0x08, {false, false, false, true, false, false}},
        {0x10, {false, false, false, false, true, false}},
        {0x3F, {true, true, true, true, true, false}},
    };
    // For example, 0x04 sets bit 2 alone and index 1 reads bit 2, so just expected[1] is true.
    // 0x3F sets six bits, yet index 5 stays false because it reads no bit.
    for (const Case& c : cases)
    {
        PG::NotifyMemberPermissionsChange change(kDefaultMemoryGroup);
        change.setPlaygroupId(40);
        change.setUserId(kMe);
        change.getPermissions().setBits(c.bits);
        // The notification takes effect before notify returns, so the group is read with no idle
        // pass in between.
        service->notify(PG::kComponentId, 80, change);
        for (uint32_t index = 0; index < 6; ++index)
            EXPECT_EQ(group->localMemberHasPermission(index), c.expected[index]) << c.bits << " " << index;
    }
    // The room reported to the adapter is 64 whatever the group's own limit of 8.
    uint16_t publicSlots = 1, privateSlots = 1;
    // Both counters start at 1, so the 0 expected for the private slots must have been written by
    // the call.
    EXPECT_EQ(group->getSlotCapacities(publicSlots, privateSlots), 64u);
    EXPECT_EQ(publicSlots, 64u);
    EXPECT_EQ(privateSlots, 0u);
    EXPECT_EQ(group->getInfo().getMaxMembers(), 8u);
    EXPECT_EQ(group->getMeshKind(), kMeshKindPlayGroup);
    // kMe leads this group, which makes the local side the host in both roles.
    EXPECT_TRUE(group->isTopologyHost());
    EXPECT_TRUE(group->isPlatformHost());
}

// The reasons fall into two kinds. DEFAULT and DISCONNECTED are turned down without a request and
// answered with 0x40010000 on a later pass; the others go out as command 7 and end with the
// service's answer.
TEST_F(PlaygroupApiTest, KickReasonsBelowTheTitlesAreRefusedHereAndOthersAreSent)
{
    makeApi(false);
    PG::Playgroup* group = joinedGroup(41, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(group, nullptr);
    title.heard.clear();
    struct Case
    {
        PG::PlaygroupMemberRemoveReason reason;
        bool sent;
    };
    const Case cases[] = {{PG::PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT, false},
                          {PG::PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED, false},
                          {PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED, true},
                          {PG::PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON, true},
                          {PG::PlaygroupMemberRemoveReason(7), true}};
    for (const Case& c : cases)
    {
        // Counted again in each round, because requests from earlier rounds stay recorded. Only
        // the difference shows whether this kick was sent.
        const size_t before = service->countOf(PG::kComponentId, 7);
        title.heard.clear();
        group->kickMember(kMate, c.reason, PG::KickCallback::bind<&GroupEventsLog::kicked>(&title));
        EXPECT_TRUE(title.heard.empty()) << "never inside the call";
        if (!c.sent)
        {
            EXPECT_EQ(service->countOf(PG::kComponentId, 7), before) << c.reason;
            run();
            EXPECT_EQ(title.heard, (std::vector<std::string>{"kick 40010000 41 5002"})) << c.reason;
            continue;
        }
        ASSERT_EQ(service->countOf(PG::kComponentId, 7), before + 1) << c.reason;
        PG::KickPlaygroupMemberRequest sent(kDefaultMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_EQ(sent.getPlaygroupId(), 41u);
        EXPECT_EQ(sent.getUserId(), kMate);
        EXPECT_EQ(sent.getReason(), c.reason);
        EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
        // An empty answer is enough for success. No removal notification is pushed here, so the
        // next round can kick the same member again.
        ASSERT_TRUE(service->reply(service->lastJobOf(PG::kComponentId, 7), nullptr));
        EXPECT_EQ(title.heard, (std::vector<std::string>{"kick 0 41 5002"})) << c.reason;
    }
}

// Setting what is already held must not cost a request, yet the caller still gets its answer with
// error 0, on a later pass. The second half shows that a real difference is sent and that the held
// value waits for the service.
TEST_F(PlaygroupApiTest, AnUnchangedValueOrAnEmptyMapIsAnsweredWithoutARequest)
{
    makeApi(false);
    PG::Playgroup* group = joinedGroup(42, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(group, nullptr);
    // Planted directly in the group's own data, so the comparison has something to match without
    // going through a notification.
    group->getInfo().getPlaygroupAttributes().insert("mode")->set("cruise");
    PG::PlaygroupMember* mate = group->getMemberById(kMate);
    ASSERT_NE(mate, nullptr);
    mate->getInfo().getMemberAttributes().insert("car")->set("coupe");
    title.heard.clear();
    // Also the index of the next request to be recorded: later requests()[before] is the group's
    // and requests()[before + 1] the member's.
    const size_t before = service->requests().size();
    TdfStringMap empty(kDefaultMemoryGroup);
    group->setAttributes(empty, PG::PlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    group->setAttribute("mode", "cruise", PG::PlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    mate->setAttributes(empty, PG::MemberCallback::bind<&GroupEventsLog::member>(&title));
    mate->setAttribute("car", "coupe", PG::MemberCallback::bind<&GroupEventsLog::member>(&title));
    EXPECT_TRUE(title.heard.empty());
    run();
    EXPECT_EQ(service->requests().size(), before);
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 0 42", "group 0 42", "member 0 5002", "member 0 5002"}));

    // A different value (the compare is byte-wise: "Cruise" is not "cruise") goes out alone.
    title.heard.clear();
    group->setAttribute("mode", "Cruise", PG::PlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    mate->setAttribute("car", "wagon", PG::MemberCallback::bind<&GroupEventsLog::member>(&title));
    ASSERT_EQ(service->requests().size(), before + 2);
    PG::SetPlaygroupAttributesRequest groupRequest(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(before, groupRequest));
    EXPECT_EQ(service->requests()[before].commandId, 5u);
    EXPECT_EQ(groupRequest.getPlaygroupId(), 42u);
    ASSERT_EQ(groupRequest.getAttributes().mapSize(), 1u);
    EXPECT_STREQ(groupRequest.getAttributes().find("mode")->c_str(), "Cruise");
    PG::SetMemberAttributesRequest memberRequest(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(before + 1, memberRequest));
    EXPECT_EQ(service->requests()[before + 1].commandId, 6u);
    EXPECT_EQ(memberRequest.getUserId(), kMate);
    EXPECT_STREQ(memberRequest.getAttributes().find("car")->c_str(), "wagon");
    // One request fails and the other succeeds, which shows that each callback gets the outcome of
    // its own job and the service's error unchanged.
    ASSERT_TRUE(service->replyError(service->requests()[before].jobId, 0x20006u, nullptr));
    ASSERT_TRUE(service->reply(service->requests()[before + 1].jobId, nullptr));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 20006 42", "member 0 5002"}));
    // Nothing changes here until the service's notification.
    EXPECT_STREQ(group->getInfo().getPlaygroupAttributes().find("mode")->c_str(), "cruise");
}

// Calls the API's state listener by hand for user 0, with one group fully joined and one that has
// only its create answer. Both must be gone when the call returns, each with its own kind of
// report.
TEST_F(PlaygroupApiTest, LeavingTheLoggedInStateEndsEveryGroupIncludingOneStillWaitingForItsJoin)
{
    makeApi(false);
    PG::Playgroup* joined = joinedGroup(43, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(joined, nullptr);
    // A second group made, but its join notification has not come yet.
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    answerCreate(44, CLIENT_SERVER_PEER_HOSTED, false);
    // The create answer alone makes a group countable and findable by id. What is still open is
    // its callback.
    ASSERT_EQ(api->getPlaygroupCount(), 2u);
    EXPECT_TRUE(api->getPlaygroupById(44)->isCreationCallbackPending());
    title.heard.clear();
    api->onUserStateChanged(nullptr, 0, FenraHub::kLoggedInState, 8, 0);
    EXPECT_EQ(api->getPlaygroupCount(), 0u);
    // The joined group loses its local member; the waiting one goes directly, its callback
    // told of the failure.
    EXPECT_EQ(title.heard, (std::vector<std::string>{"removed 5001 1", "group 40010000 44"}));
}

// Covers the time between the create answer and the join notification. When the group is destroyed
// then, the creation callback hears the failure first and the listeners hear of the destruction
// second, so the title has been given the group before it is told that it ends.
TEST_F(PlaygroupApiTest, ADestroyNotificationForAGroupWaitingForItsJoinTellsTheCallbackAndTheListeners)
{
    makeApi(false);
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    answerCreate(45, CLIENT_SERVER_PEER_HOSTED, false);
    EXPECT_TRUE(title.heard.empty()) << "the callback waits for the join";
    // A member joining now is added without a word to the listeners.
    notifyMemberJoined(45, kMate, 1);
    // The one member is kMate. The local member is not in the group until the join notification
    // lists it.
    EXPECT_EQ(api->getPlaygroupById(45)->getMemberCount(), 1u);
    EXPECT_TRUE(title.heard.empty());
    PG::NotifyDestroyPlaygroup destroy(kDefaultMemoryGroup);
    destroy.setPlaygroupId(45);
    destroy.setReason(PG::PLAYGROUP_DESTROY_REASON_DISCONNECTED);
    service->notify(PG::kComponentId, 50, destroy);
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 50006 45", "destroyed 45 1"}));
    EXPECT_EQ(api->getPlaygroupById(45), nullptr);
}

// Takes a mesh group through its whole life once for each topology: create, join, mesh report,
// leader change, removal. The same id 46 serves all rounds, which works because each round ends
// with the group gone.
TEST_F(PlaygroupApiTest, AMeshGroupIsSetUpThroughTheAdapterAndItsLeaderChangeTakesOneOrTwoSteps)
{
    makeApi(true);
    struct Case
    {
        GameNetworkTopology topology;
        std::vector<std::string> steps;
        // How many successful migration reports end the update. It equals the number of steps
        // asked of the adapter.
        size_t reports;
    };
    const Case cases[] = {
        {PEER_TO_PEER_FULL_MESH, {"platform host 46"}, 1},
        {PEER_TO_PEER_PARTIAL_MESH, {"topology host 46", "platform host 46"}, 2},
        {CLIENT_SERVER_PEER_HOSTED, {"topology host 46", "platform host 46"}, 2},
    };
    for (const Case& c : cases)
    {
        adapter.calls.clear();
        title.heard.clear();
        PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
        parameters.mNetworkTopology = c.topology;
        parameters.mPresenceMode = PRESENCE_MODE_STANDARD;
        api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
        PG::CreatePlaygroupRequest sent(kDefaultMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, sent));
        EXPECT_TRUE(sent.getPlaygroupInfo().getNetworkMeshEnabled());
        EXPECT_EQ(sent.getPlaygroupInfo().getNetworkTopology(), c.topology);
        EXPECT_EQ(sent.getPlaygroupInfo().getPresenceMode(), PRESENCE_MODE_STANDARD);
        ASSERT_NE(sent.getPlaygroupInfo().getHostNetworkAddress().getIpAddress(), nullptr);
        EXPECT_EQ(sent.getPlaygroupInfo().getHostNetworkAddress().getIpAddress()->getIp(), 0x7F000001u);
        EXPECT_EQ(sent.getPlaygroupInfo().getHostNetworkAddress().getIpAddress()->getPort(), 3659u);
        answerCreate(46, c.topology, true);
        // The mate leads: after the mesh, the join flag goes to the adapter.
        notifyJoin(46, c.topology, true, kMate, {kMate, kMe});
        EXPECT_EQ(adapter.calls, (std::vector<std::string>{"mesh 46 0 2", "option 46 1"}));
        EXPECT_TRUE(title.heard.empty()) << "the callback waits for the mesh";
        // Command 9 goes out each time the group has settled: once when the mesh is up and once
        // when a leader change is complete. Hence the counts of one and two more than this one
        // below.
        const size_t finalizes = service->countOf(PG::kComponentId, 9);
        PG::Playgroup* group = api->getPlaygroupById(46);
        adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(group, NETWORK_ADAPTER_ERR_OK); });
        EXPECT_EQ(title.heard, (std::vector<std::string>{"group 0 46"}));
        EXPECT_EQ(service->countOf(PG::kComponentId, 9), finalizes + 1);

        adapter.calls.clear();
        title.heard.clear();
        PG::NotifyLeaderChange change(kDefaultMemoryGroup);
        change.setPlaygroupId(46);
        change.setLeaderId(kMe);
        // Slot 1 is where kMe stands in the member list {kMate, kMe} sent above.
        change.setLeaderSlotId(1);
        service->notify(PG::kComponentId, 79, change);
        EXPECT_EQ(adapter.calls, c.steps);
        // The title hears of the new leader at once, while the adapter's steps are still open.
        EXPECT_EQ(title.heard, (std::vector<std::string>{"leader 5001"}));
        EXPECT_TRUE(group->isUpdateInProgress());
        // With a partial mesh two steps are open: after the first report the update is still in
        // progress and no command 9 has gone out, and the second report ends it. The kind of
        // report does not matter, as platformHostMigrated counts for the topology step too.
        for (size_t report = 0; report < c.reports; ++report)
        {
            EXPECT_TRUE(group->isUpdateInProgress()) << report;
            EXPECT_EQ(service->countOf(PG::kComponentId, 9), finalizes + 1);
            adapter.tell([&](NetworkMeshAdapterListener* l) { l->platformHostMigrated(group, NETWORK_ADAPTER_ERR_OK); });
        }
        EXPECT_FALSE(group->isUpdateInProgress());
        EXPECT_EQ(service->countOf(PG::kComponentId, 9), finalizes + 2);

        // The local member's removal ends the group and tears its mesh down.
        adapter.calls.clear();
        PG::NotifyMemberRemoveFromPlaygroup removed(kDefaultMemoryGroup);
        removed.setPlaygroupId(46);
        removed.setUserId(kMe);
        // Removing the local member is enough to end the group here. No destroy notification is
        // needed.
        service->notify(PG::kComponentId, 53, removed);
        EXPECT_EQ(adapter.calls, (std::vector<std::string>{"tear down 46"}));
        EXPECT_EQ(api->getPlaygroupById(46), nullptr);
    }
}

// A mesh error is passed to the create callback as 0x40010000 together with the group, so the
// title can still use the group or leave it.
TEST_F(PlaygroupApiTest, AMeshThatFailsTellsTheCallbackAndKeepsTheGroup)
{
    makeApi(true);
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    answerCreate(47, PEER_TO_PEER_FULL_MESH, true);
    // The local member leads: no join flag.
    notifyJoin(47, PEER_TO_PEER_FULL_MESH, true, kMe, {kMe});
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"mesh 47 0 2"}));
    PG::Playgroup* group = api->getPlaygroupById(47);
    adapter.tell([&](NetworkMeshAdapterListener* l) {
        l->networkMeshCreated(group, NETWORK_ADAPTER_ERR_CONNECTION_FAILED);
    });
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 40010000 47"}));
    // The group stays registered and goes on working: the next member to join is still handed to
    // the adapter.
    EXPECT_EQ(api->getPlaygroupById(47), group);

    // Full mesh: a new member is connected.
    adapter.calls.clear();
    notifyMemberJoined(47, kThird, 2);
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"connect 5003"}));
}

// A join needs an adapter, unlike a create, which goes ahead without a mesh when there is none.
// The refusal 0x40040000 comes inside the call, so no idle pass is needed before the check.
TEST_F(PlaygroupApiTest, AJoinWithoutAnyAdapterIsRefusedAtOnceAndNothingIsSent)
{
    makeApi(false);
    api->joinPlaygroup(9u, PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    // The cast names the User overload, which is refused with the same error as a join by id.
    api->joinPlaygroup(static_cast<const User*>(nullptr), PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 40040000 -", "group 40040000 -"}));
    EXPECT_TRUE(service->requests().empty());
}

// With group id 0 in the request, the user's id, external id and name are what the service gets to
// find the group by.
TEST_F(PlaygroupApiTest, AJoinThroughAUserSendsGroupZeroAndTheUsersIdentification)
{
    makeApi(true);
    // The test holds a reference on this record from here on and gives it back at the end.
    User* mate = hub->getUserManager()->acquireUser(uint64_t(kMate), "Merlin", 0x99u, 0, 0, false);
    ASSERT_NE(mate, nullptr);
    api->joinPlaygroup(mate, PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    ASSERT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(service->requests()[0].commandId, 3u);
    PG::JoinPlaygroupRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(0, sent));
    EXPECT_EQ(sent.getPlaygroupId(), 0u);
    EXPECT_EQ(sent.getUser().getFenraId(), kMate);
    EXPECT_EQ(sent.getUser().getExternalId(), 0x99u);
    EXPECT_STREQ(sent.getUser().getName().c_str(), "Merlin");
    ASSERT_NE(sent.getNetworkAddress().getIpAddress(), nullptr);
    EXPECT_EQ(sent.getNetworkAddress().getIpAddress()->getIp(), 0x7F000001u);
    // A refusal reaches the callback with no group kept.
    ASSERT_TRUE(service->replyError(service->requests()[0].jobId, 0x50006u, nullptr));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 50006 -"}));
    EXPECT_EQ(api->getPlaygroupCount(), 0u);
    hub->getUserManager()->releaseUser(mate);
}

// An adapter that is present but not initialized counts as unusable: both calls are refused with
// 0x40040000 before anything is sent. The last part shows that the refusal of a create hangs on
// the mesh being asked for.
TEST_F(PlaygroupApiTest, AnAdapterThatIsNotReadyRefusesAtOnce)
{
    makeApi(true);
    adapter.ready = false;
    // These parameters ask for a mesh unless told otherwise, which is why the first create runs
    // into the adapter check.
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    api->joinPlaygroup(9u, PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 40040000 -", "group 40040000 -"}));
    EXPECT_EQ(service->requests().size(), 0u);
    // Without a mesh asked for, the adapter is not consulted.
    parameters.mNetworkMeshEnabled = false;
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    ASSERT_EQ(service->requests().size(), 1u);
    PG::CreatePlaygroupRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(0, sent));
    EXPECT_FALSE(sent.getPlaygroupInfo().getNetworkMeshEnabled());
    // Nobody sets a limit here, so the 8 is the default of the creation parameters.
    EXPECT_EQ(sent.getPlaygroupInfo().getMaxMembers(), 8u);
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// Uses createAPI instead of makeApi, so the fixture's api stays null and the release of this API
// is left to FenraHub::destroy.
TEST_F(PlaygroupApiTest, TheApiIsMadeOnceUnderSlotFourWithTheGamePortAndTheResolver)
{
    // Read before the API exists, so the 4100 seen later must come from the API's parameters.
    EXPECT_EQ(hub->getGamePort(), 3659u);
    PG::PlaygroupAPIParameters parameters;
    parameters.mGamePort = 4100;
    PG::PlaygroupAPI::createAPI(hub, parameters, nullptr);
    PG::PlaygroupAPI* made = PG::PlaygroupAPI::getAPI(hub);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hub->getApi(4), made);
    EXPECT_EQ(hub->getGamePort(), 4100u);
    // The component is made along with the API, on the hub's manager for index 0 and not on the
    // fixture's FakeService.
    EXPECT_NE(hub->getComponentManager(0)->getComponent(6), nullptr);
    EXPECT_EQ(hub->getObjectResolver({6, 1}), static_cast<FenraObjectResolver*>(made));
    // A second creation changes nothing, not even the port.
    parameters.mGamePort = 4200;
    PG::PlaygroupAPI::createAPI(hub, parameters, nullptr);
    EXPECT_EQ(PG::PlaygroupAPI::getAPI(hub), made);
    EXPECT_EQ(hub->getGamePort(), 4100u);
}

// The callback gets the value back whether or not a group could take it. With no group, 0x1234 is
// only handed back; with groups 48 and 49, 0xBEEF is stored in 48, the first one made, and 49
// keeps 0.
TEST_F(PlaygroupApiTest, TheGameValueGoesToTheFirstGroupAndAlwaysComesBack)
{
    struct Values
    {
        std::vector<uint32_t> heard;
        void value(uint32_t v) { heard.push_back(v); }
    } values;
    makeApi(false);
    api->setPrimaryPlaygroupGame(PG::GameValueCallback::bind<&Values::value>(&values), 0x1234u);
    EXPECT_EQ(values.heard, (std::vector<uint32_t>{0x1234u}));
    PG::Playgroup* first = joinedGroup(48, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe});
    PG::Playgroup* second = joinedGroup(49, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    api->setPrimaryPlaygroupGame(PG::GameValueCallback::bind<&Values::value>(&values), 0xBEEFu);
    EXPECT_EQ(values.heard, (std::vector<uint32_t>{0x1234u, 0xBEEFu}));
    EXPECT_EQ(first->getGameValue(), 0xBEEFu);
    EXPECT_EQ(second->getGameValue(), 0u);
    // Clearing takes no callback and puts the first group's value back to 0.
    api->clearPrimaryPlaygroupGame();
    EXPECT_EQ(first->getGameValue(), 0u);
    // A group's own setter hands the value back as well.
    second->setGameValue(0x77u, PG::GameValueCallback::bind<&Values::value>(&values));
    EXPECT_EQ(second->getGameValue(), 0x77u);
    EXPECT_EQ(values.heard, (std::vector<uint32_t>{0x1234u, 0xBEEFu, 0x77u}));
    // The resolver finds a group by the low half of its object id, of type (6, 1) only.
    FenraObjectId id = first->getObjectId();
    EXPECT_EQ(api->resolveObjectIdSource(id), static_cast<GMAPI::ObjectIdSource*>(first));
    // 0x700000000 | 49 has 49 in its low 32 bits and 7 above them. The 7 is ignored, so group 49
    // is found.
    id.id = int64_t(0x700000000ll) | 49;
    EXPECT_EQ(api->resolvePlaygroup(id), second);
    // Only the type changes. The same number under type 2 must not match a group.
    id.type.typeId = 2;
    EXPECT_EQ(api->resolvePlaygroup(id), nullptr);
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// The groups to ask about come from the object ids in the user's data, where only component 6 with
// type 1 counts. A user without such an id is answered without a request, on the next pass and
// under the job id that the call returned.
TEST_F(PlaygroupApiTest, ALookupAsksOnlyForTheUsersGroupsAndAnswersTheRestOnTheNextPass)
{
    struct Lookups
    {
        // A failed lookup brings no list and prints "-". A successful one prints how many groups
        // came back.
        void got(uint32_t error, uint32_t jobId, PG::LookupPlaygroupInfoList* list)
        {
            heard.push_back(GroupEventsLog::hex(error) + " " + std::to_string(jobId) + " " +
                            (list != nullptr ? std::to_string(list->getPlaygroupInfoList().vectorSize()) : "-"));
        }
        std::vector<std::string> heard;
    } lookups;
    makeApi(false);
    // Makes the record by applying user data, because that is what carries object ids. It takes no
    // reference, so only bare, which was acquired, is released at the end.
    auto userWith = [&](uint64_t id, std::vector<FenraObjectId> objects) {
        UserData data(kTemporaryMemoryGroup);
        data.getUserInfo().setFenraId(int64_t(id));
        data.getUserInfo().setName(("user" + std::to_string(id)).c_str());
        for (const FenraObjectId& object : objects)
            *data.getExtendedData().getObjectIdList().pullBack() = object;
        return hub->getUserManager()->applyUserData(data);
    };
    auto object = [](int64_t id, uint16_t component, uint16_t type) {
        FenraObjectId value;
        value.id = id;
        value.type.componentId = component;
        value.type.typeId = type;
        return value;
    };
    User* bare = hub->getUserManager()->acquireUser(80001, "bare", 0, 0, 0, false);
    ASSERT_NE(bare, nullptr);
    // Each id misses by one half: (6, 2) has the right component but the wrong type, and (4, 1)
    // the right type but the wrong component.
    User* elsewhere = userWith(80002, {object(5, 6, 2), object(6, 4, 1)});
    // Two of the three ids are groups. (25, 1) is skipped, and 0x500000100 is cut to its low 32
    // bits, which gives 0x100 in the request.
    User* grouped = userWith(80003, {object(0x300, 6, 1), object(7, 25, 1), object(int64_t(0x500000100), 6, 1)});
    ASSERT_NE(grouped, nullptr);
    const PG::LookupPlaygroupCallback callback = PG::LookupPlaygroupCallback::bind<&Lookups::got>(&lookups);
    const uint32_t none = api->lookupPlaygroupInfo(bare, callback);
    const uint32_t other = api->lookupPlaygroupInfo(elsewhere, callback);
    EXPECT_NE(none, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_TRUE(service->requests().empty());
    EXPECT_TRUE(lookups.heard.empty());
    hub->idle();
    // The two failures are told apart: 80130000 for the record that never had user data applied,
    // 70006 for the one whose data names no group.
    EXPECT_EQ(lookups.heard, (std::vector<std::string>{"80130000 " + std::to_string(none) + " -",
                                                       "70006 " + std::to_string(other) + " -"}));
    lookups.heard.clear();
    const uint32_t asked = api->lookupPlaygroupInfo(grouped, callback);
    ASSERT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(service->requests()[0].commandId, 10u);
    // The returned job id is that of the request itself, so a title can match the answer to its
    // call.
    EXPECT_EQ(service->requests()[0].jobId, asked);
    PG::LookupPlaygroupInfoRequest sent(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(0, sent));
    ASSERT_EQ(sent.getPlaygroupIdList().vectorSize(), 2u);
    EXPECT_EQ(sent.getPlaygroupIdList()[0], 0x300u);
    EXPECT_EQ(sent.getPlaygroupIdList()[1], 0x100u);
    PG::LookupPlaygroupInfoList answer(kDefaultMemoryGroup);
    // One entry for two ids asked: the callback gets the list as the service sent it, hence the
    // size of 1.
    answer.getPlaygroupInfoList().pullBack()->setPlaygroupId(0x300u);
    ASSERT_TRUE(service->reply(asked, &answer));
    EXPECT_EQ(lookups.heard, (std::vector<std::string>{"0 " + std::to_string(asked) + " 1"}));
    hub->getUserManager()->releaseUser(bare);
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// The API has an adapter here, but the group has no mesh. A leader change then has no step to wait
// for: command 9 goes out during the notification and no update is left in progress.
TEST_F(PlaygroupApiTest, WithoutAMeshALeaderChangeIsReportedAtOnceAndOtherNoticesMergeIntoTheGroup)
{
    makeApi(true);
    PG::Playgroup* group = joinedGroup(50, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isNetworkMeshEnabled());
    title.heard.clear();
    adapter.calls.clear();
    const size_t finalizes = service->countOf(PG::kComponentId, 9);
    PG::NotifyLeaderChange change(kDefaultMemoryGroup);
    change.setPlaygroupId(50);
    change.setLeaderId(kMate);
    change.setLeaderSlotId(1);
    service->notify(PG::kComponentId, 79, change);
    EXPECT_EQ(service->countOf(PG::kComponentId, 9), finalizes + 1);
    PG::UpdatePlaygroupSessionRequest update(kDefaultMemoryGroup);
    ASSERT_TRUE(service->decodeRequest(service->requests().size() - 1, update));
    EXPECT_EQ(update.getPlaygroupId(), 50u);
    EXPECT_FALSE(group->isUpdateInProgress());
    EXPECT_FALSE(group->isLocalMemberLeader());
    EXPECT_EQ(group->getInfo().getLeaderSlotId(), 1u);
    EXPECT_TRUE(adapter.calls.empty()) << "no mesh, nothing for the adapter";

    // Attributes merge: new keys join, present ones change, others stay.
    group->getInfo().getPlaygroupAttributes().insert("mode")->set("cruise");
    group->getInfo().getPlaygroupAttributes().insert("track")->set("harbour");
    PG::NotifyPlaygroupAttributesSet attributes(kDefaultMemoryGroup);
    attributes.setPlaygroupId(50);
    attributes.getAttributes().insert("mode")->set("sprint");
    attributes.getAttributes().insert("laps")->set("3");
    service->notify(PG::kComponentId, 54, attributes);
    // A reference to the map the group holds, read after the merge: mode and track, merged with
    // mode and laps, make three keys, with mode now "sprint".
    const TdfStringMap& held = group->getInfo().getPlaygroupAttributes();
    ASSERT_EQ(held.mapSize(), 3u);
    EXPECT_STREQ(held.find("mode")->c_str(), "sprint");
    EXPECT_STREQ(held.find("track")->c_str(), "harbour");
    EXPECT_STREQ(held.find("laps")->c_str(), "3");
    PG::NotifyMemberAttributesSet memberAttributes(kDefaultMemoryGroup);
    memberAttributes.setPlaygroupId(50);
    memberAttributes.setUserId(kMate);
    memberAttributes.getAttributes().insert("car")->set("coupe");
    memberAttributes.getAttributes().insert("colour")->set("teal");
    service->notify(PG::kComponentId, 75, memberAttributes);
    const TdfStringMap& mateHolds = group->getMemberById(kMate)->getAttributes();
    ASSERT_EQ(mateHolds.mapSize(), 2u);
    EXPECT_STREQ(mateHolds.find("car")->c_str(), "coupe");
    EXPECT_STREQ(mateHolds.find("colour")->c_str(), "teal");
    PG::NotifyJoinControlsChange controls(kDefaultMemoryGroup);
    controls.setPlaygroupId(50);
    controls.setJoinControls(PG::PLAYGROUP_CLOSED);
    service->notify(PG::kComponentId, 85, controls);
    // Notices for another group or member change nothing.
    controls.setPlaygroupId(51);
    // Group 51 does not exist, so this notice must not add a second "controls" entry to the log.
    service->notify(PG::kComponentId, 85, controls);
    PG::NotifyMemberRemoveFromPlaygroup stranger(kDefaultMemoryGroup);
    stranger.setPlaygroupId(50);
    stranger.setUserId(kThird);
    // kThird is not in the group. The member count stays at 2 and no "removed" entry appears.
    service->notify(PG::kComponentId, 53, stranger);
    EXPECT_EQ(group->getMemberCount(), 2u);
    // GroupEventsLog has no handler for attribute notices, so just the leader change and the first
    // controls notice show up.
    EXPECT_EQ(title.heard, (std::vector<std::string>{"leader 5002", "controls 1"}));
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// Counts allocations of exactly the size of a group object, once with a pool of two and once with
// no pool.
TEST_F(PlaygroupApiTest, WithoutAPoolEveryGroupComesFromTheGroupsAllocator)
{
    // The same group made by an API with two slots kept and by one with none: only the
    // second asks the allocator for the group itself.
    uint32_t asked[2] = {};
    for (uint16_t poolSize : {uint16_t(2), uint16_t(0)})
    {
        makeApi(false, poolSize);
        // Taken after makeApi, so what the API allocates for its pool while it is being built does
        // not count.
        const uint32_t before = allocator.countOfSize(uint32_t(sizeof(PG::Playgroup)));
        ASSERT_NE(joinedGroup(60, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe}), nullptr);
        // The comparison serves as the index: pool size 2 gives false and fills asked[0], pool
        // size 0 gives true and fills asked[1].
        asked[poolSize == 0] = allocator.countOfSize(uint32_t(sizeof(PG::Playgroup))) - before;
        deleteInDefaultGroup(api);
        // makeApi only overwrites the pointer, so the old API has to be deleted first. After the
        // last round the null keeps TearDown from deleting it again.
        api = nullptr;
    }
    EXPECT_EQ(asked[0], 0u);
    EXPECT_EQ(asked[1], 1u);
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
// Each case makes its own group, with ids from 80 upwards, while the groups of earlier cases stay
// alive. Comparing the whole list of calls therefore also shows that a join touches its own group
// only.
TEST_F(PlaygroupApiTest, AMemberJoiningAMeshGroupIsConnectedByItsTopologyAndWhoLeads)
{
    makeApi(true);
    struct Case
    {
        GameNetworkTopology topology;
        bool mesh;
        int64_t leader;
        int64_t joining;
        std::vector<std::string> connects;
    };
    // The local member is kMe; the group starts with kMe and kMate.
    const Case cases[] = {
        // Peer to peer: a new remote member is connected; the local member joining again
        // connects to every other member.
        {PEER_TO_PEER_FULL_MESH, true, kMate, kThird, {"connect 5003"}},
        {PEER_TO_PEER_PARTIAL_MESH, true, kMe, kThird, {"connect 5003"}},
        {PEER_TO_PEER_FULL_MESH, true, kMate, kMe, {"connect 5002"}},
        // Other topologies: a member that does not lead connects to whoever joins; the leader
        // to everybody but itself.
        {CLIENT_SERVER_PEER_HOSTED, true, kMate, kThird, {"connect 5003"}},
        {CLIENT_SERVER_PEER_HOSTED, true, kMate, kMe, {"connect 5001"}},
        {CLIENT_SERVER_DEDICATED, true, kMe, kThird, {"connect 5003"}},
        {CLIENT_SERVER_PEER_HOSTED, true, kMe, kMe, {}},
        // Without a mesh the adapter hears nothing.
        {PEER_TO_PEER_FULL_MESH, false, kMate, kThird, {}},
    };
    uint32_t id = 80;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(id);
        PG::Playgroup* group = joinedGroup(id, c.topology, c.mesh, c.leader, {kMe, kMate});
        ASSERT_NE(group, nullptr);
        // The expected connects depend on which member is local, so this is settled before the
        // join is sent.
        ASSERT_EQ(group->getLocalMember(), group->getMemberById(kMe));
        adapter.calls.clear();
        title.heard.clear();
        // In the cases where kMe joins again, a second entry with the same id is added in slot 2,
        // so the count is 3 there as well. A leading kMe that joins again has only itself to
        // connect to and records nothing.
        notifyMemberJoined(id, c.joining, 2);
        EXPECT_EQ(adapter.calls, c.connects);
        EXPECT_EQ(group->getMemberCount(), 3u);
        EXPECT_EQ(title.heard, (std::vector<std::string>{"joined " + std::to_string(c.joining)}));
        ++id;
    }
}

// Two mesh groups stand side by side to show that a running leader change holds back disconnects
// in its own group only. The last part checks which reports bring that change to its end.
TEST_F(PlaygroupApiTest, ALostMemberIsDisconnectedUnlessItsGroupChangesLeader)
{
    makeApi(true);
    PG::Playgroup* group = joinedGroup(90, CLIENT_SERVER_PEER_HOSTED, true, kMe, {kMe, kMate});
    PG::Playgroup* other = joinedGroup(91, CLIENT_SERVER_PEER_HOSTED, true, kMe, {kMe, kThird});
    ASSERT_NE(group, nullptr);
    ASSERT_NE(other, nullptr);
    adapter.calls.clear();
    // Passes the member and no group, so the API has to find the member's group to know whether a
    // leader change is running there.
    auto lose = [&](PG::PlaygroupMember* member) {
        adapter.tell([&](NetworkMeshAdapterListener* l) {
            l->connectionToEndpointLost(member, 0, NETWORK_ADAPTER_ERR_CONNECTION_FAILED);
        });
    };
    lose(group->getMemberById(kMate));
    lose(other->getMemberById(kThird));
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"disconnect 5002", "disconnect 5003"}));

    // While the first group's leader changes, its members stay; the other group's do not.
    PG::NotifyLeaderChange change(kDefaultMemoryGroup);
    change.setPlaygroupId(90);
    change.setLeaderId(kMate);
    service->notify(PG::kComponentId, 79, change);
    // The change is still open because a peer-hosted group asks for two steps and none has been
    // reported yet.
    ASSERT_TRUE(group->isUpdateInProgress());
    adapter.calls.clear();
    lose(group->getMemberById(kMate));
    lose(other->getMemberById(kThird));
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"disconnect 5003"}));
    // A step report with an error counts nothing down.
    adapter.tell([&](NetworkMeshAdapterListener* l) {
        l->topologyHostMigrated(group, NETWORK_ADAPTER_ERR_CONNECTION_FAILED);
    });
    // Two good reports are needed after the failed one. Had the failure counted, this first good
    // report would already have ended the update.
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->topologyHostMigrated(group, NETWORK_ADAPTER_ERR_OK); });
    EXPECT_TRUE(group->isUpdateInProgress());
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->topologyHostMigrated(group, NETWORK_ADAPTER_ERR_OK); });
    EXPECT_FALSE(group->isUpdateInProgress());
}

// Feeds state changes straight into the API and compares what the adapter hears. Crossing certain
// borders is what counts: 10 to 11 initializes the adapter and 8 to 7 destroys it, while 9 to 8, 7
// to 6 and 6 to 8 do nothing.
TEST_F(PlaygroupApiTest, TheUserStatesReachTheAdapterAndTheGroups)
{
    makeApi(true);
    struct Case
    {
        uint32_t userIndex;
        int32_t oldState;
        int32_t newState;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 10, 11, {"initialize"}},
        {1, 8, 7, {"destroy 1"}},
        {0, 9, 8, {}},
        {0, 7, 6, {}},
        {0, 6, 8, {}},
        // Leaving the logged-in state ends the mesh group, then the network goes.
        {0, 11, 7, {"tear down 95", "destroy 0"}},
        {0, 12, 10, {"tear down 95"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.oldState) + " to " + std::to_string(c.newState));
        // Makes group 95 again after a case that ended it, so each case starts with exactly one
        // group.
        if (api->getPlaygroupCount() == 0)
        {
            ASSERT_NE(joinedGroup(95, PEER_TO_PEER_FULL_MESH, true, kMe, {kMe}), nullptr);
        }
        adapter.calls.clear();
        api->onUserStateChanged(nullptr, c.userIndex, c.oldState, c.newState, 0);
        EXPECT_EQ(adapter.calls, c.calls);
        // A case that starts at 11 or above and ends below 11 leaves no group: 11 to 7 and 12 to
        // 10 give 0, the others 1.
        EXPECT_EQ(api->getPlaygroupCount(), c.oldState >= 11 && c.newState < 11 ? 0u : 1u);
    }
}

// A member holds one reference on its user record for as long as it is in the group. The test
// follows that count and checks the lookups by name, id and index that go with it.
TEST_F(PlaygroupApiTest, MembersHoldTheirUserRecordsAndAreFoundByTheirNames)
{
    makeApi(false);
    PG::Playgroup* group = joinedGroup(96, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(group, nullptr);
    PG::PlaygroupMember* mate = group->getMemberById(kMate);
    ASSERT_NE(mate, nullptr);
    // A lookup takes no reference, so the single one counted below belongs to the member.
    User* record = hub->getUserManager()->lookupUserById(uint64_t(kMate));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mate->getUser(), record);
    EXPECT_EQ(record->getReferences(), 1u);
    // Known to the user manager but not in the group. This separates "no such user" from "not a
    // member", and both must give null.
    User* outsider = hub->getUserManager()->acquireUser(80001, "outsider", 0, 0, 0, false);
    ASSERT_NE(outsider, nullptr);
    // A second reference, held by the test. It keeps the record alive after the member has given
    // up its own, so the count can still be read after the removal.
    record = hub->getUserManager()->acquireUser(uint64_t(kMate), "racer5002", 0, 0, 0, false);
    EXPECT_EQ(record->getReferences(), 2u);

    // By name through the user manager's record, then by its id among the members.
    EXPECT_EQ(group->getPlayerByName("racer5002"), static_cast<MeshEndpoint*>(mate));
    // Written in capitals on purpose: the name lookup ignores case.
    EXPECT_EQ(group->getPlayerByName("RACER5001"), static_cast<MeshEndpoint*>(group->getLocalMember()));
    EXPECT_EQ(group->getPlayerByName("outsider"), nullptr);
    EXPECT_EQ(group->getPlayerByName("nobody"), nullptr);
    EXPECT_EQ(group->getActivePlayerById(uint64_t(kMate)), static_cast<MeshEndpoint*>(mate));
    EXPECT_EQ(group->getActivePlayerByIndex(1), static_cast<MeshEndpoint*>(mate));
    // With two members, index 2 is one past the end and gives null.
    EXPECT_EQ(group->getActivePlayerByIndex(2), nullptr);

    // The member's removal gives its reference back.
    PG::NotifyMemberRemoveFromPlaygroup removed(kDefaultMemoryGroup);
    removed.setPlaygroupId(96);
    removed.setUserId(kMate);
    removed.setReason(PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED);
    service->notify(PG::kComponentId, 53, removed);
    EXPECT_EQ(group->getMemberById(kMate), nullptr);
    EXPECT_EQ(record->getReferences(), 1u);
    hub->getUserManager()->releaseUser(record);
    hub->getUserManager()->releaseUser(outsider);
}

// Leaves three requests open, a leave, a kick and a member attribute, and then ends the group
// through the local member's removal. It pins which callbacks hear of the end and that late
// answers add nothing.
TEST_F(PlaygroupApiTest, AGroupEndingBeforeItsAnswersCancelsItsRequestsAndDropsItsMembers)
{
    makeApi(false);
    PG::Playgroup* group = joinedGroup(97, CLIENT_SERVER_PEER_HOSTED, false, kMe, {kMe, kMate});
    ASSERT_NE(group, nullptr);
    PG::PlaygroupMember* mate = group->getMemberById(kMate);
    group->leave(PG::PlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    // The job ids are kept so that the answers can still be sent after the group is gone.
    const uint32_t leaveJob = service->lastJobOf(PG::kComponentId, 4);
    group->kickMember(kMate, PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED,
                      PG::KickCallback::bind<&GroupEventsLog::kicked>(&title));
    const uint32_t kickJob = service->lastJobOf(PG::kComponentId, 7);
    mate->setAttribute("car", "wagon", PG::MemberCallback::bind<&GroupEventsLog::member>(&title));
    const uint32_t memberJob = service->lastJobOf(PG::kComponentId, 6);
    title.heard.clear();
    // The service tells of the local member's removal before it answers.
    PG::NotifyMemberRemoveFromPlaygroup removed(kDefaultMemoryGroup);
    removed.setPlaygroupId(97);
    removed.setUserId(kMe);
    service->notify(PG::kComponentId, 53, removed);
    ASSERT_EQ(api->getPlaygroupById(97), nullptr);
    // What reply returns is ignored here. The check is on the log, which must not change because
    // of these late answers.
    service->reply(leaveJob, nullptr);
    service->reply(kickJob, nullptr);
    service->reply(memberJob, nullptr);
    run();
    // The group's own requests end with "not in group" while it still stands; a member's
    // request goes with the member, unheard.
    EXPECT_EQ(title.heard, (std::vector<std::string>{"removed 5001 0", "group 10006 97", "kick 10006 97 5002"}));
}

// Without ping sites, all three calls end with 0x80190000 on a later pass. The adapter's own
// refusal would be 0x40040000 and would come at once, so the code and the timing both show which
// check came first.
TEST_F(PlaygroupApiWithoutPingSitesTest, CreateAndJoinWaitForThePingSitesAndAreRefusedOnTheNextPass)
{
    makeApi(true);
    ASSERT_FALSE(hub->isPingSiteInitialized());
    // The ping sites come before the adapter: even an adapter that is not ready is not asked.
    adapter.ready = false;
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    api->createPlaygroup("key", parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    api->joinPlaygroup(9u, PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    EXPECT_TRUE(title.heard.empty()) << "never inside the call";
    run();
    EXPECT_EQ(title.heard,
              (std::vector<std::string>{"group 80190000 -", "group 80190000 -", "group 80190000 -"}));
    EXPECT_TRUE(service->requests().empty());
    EXPECT_EQ(api->getPlaygroupCount(), 0u);
}

// Sends two creates that differ only in the key and compares the requests field by field. Then a
// refused create and a refused join must each reach the callback without a group and leave none
// behind.
TEST_F(PlaygroupApiTest, AKeyedCreateCarriesItsKeyAndARefusedCreateOrJoinKeepsNoGroup)
{
    // No adapter: a mesh asked for is not asked of the service, and no adapter is consulted.
    makeApi(false);
    PG::PlaygroupCreationParameters parameters(kDefaultMemoryGroup);
    parameters.mName.set("night crew");
    parameters.mMaxMembers = 4;
    parameters.mAttributes.insert("mode")->set("cruise");
    parameters.mAttributes.insert("laps")->set("3");
    // Together with the default mesh flag this asks for a full mesh, so finding topology 0 and no
    // mesh in the request shows that both were dropped for want of an adapter.
    parameters.mNetworkTopology = PEER_TO_PEER_FULL_MESH;
    ASSERT_TRUE(parameters.mNetworkMeshEnabled);
    api->createPlaygroup("harbour-key", parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    api->createPlaygroup(parameters, PG::CreatePlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    ASSERT_EQ(service->requests().size(), 2u);
    // In the order of the two calls above: the first create carried a key, the second did not.
    const bool keyed[] = {true, false};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(service->requests()[i].commandId, 1u);
        EXPECT_EQ(service->requests()[i].timeoutMs, 10000u);
        PG::CreatePlaygroupRequest sent(kDefaultMemoryGroup);
        ASSERT_TRUE(service->decodeRequest(i, sent));
        const PG::PlaygroupInfo& info = sent.getPlaygroupInfo();
        EXPECT_EQ(sent.getUseUniqueKey(), keyed[i]);
        EXPECT_STREQ(info.getUniqueKey().c_str(), keyed[i] ? "harbour-key" : "");
        EXPECT_STREQ(info.getName().c_str(), "night crew");
        EXPECT_EQ(info.getMaxMembers(), 4u);
        ASSERT_EQ(info.getPlaygroupAttributes().mapSize(), 2u);
        EXPECT_STREQ(info.getPlaygroupAttributes().find("mode")->c_str(), "cruise");
        EXPECT_STREQ(info.getPlaygroupAttributes().find("laps")->c_str(), "3");
        EXPECT_FALSE(info.getNetworkMeshEnabled());
        EXPECT_EQ(info.getNetworkTopology(), GameNetworkTopology(0));
    }
    ASSERT_TRUE(service->replyError(service->requests()[0].jobId, 0x80006u, nullptr));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 80006 -"}));
    EXPECT_EQ(api->getPlaygroupCount(), 0u);

    // The second create is still unanswered at this point, and the API goes with that request
    // open. A new API is needed because a join requires an adapter.
    deleteInDefaultGroup(api);
    api = nullptr;
    makeApi(true);
    // Drops whatever was logged up to here, including anything heard while the old API was
    // deleted.
    title.heard.clear();
    api->joinPlaygroup(77u, PG::JoinPlaygroupCallback::bind<&GroupEventsLog::group>(&title));
    ASSERT_TRUE(service->replyError(service->lastJobOf(PG::kComponentId, 3), 0x60006u, nullptr));
    EXPECT_EQ(title.heard, (std::vector<std::string>{"group 60006 -"}));
    EXPECT_EQ(api->getPlaygroupCount(), 0u);
}

// Deletes the API while a joined mesh group stands, then repeats the inputs it used to listen to:
// component notifications, an adapter report and idle passes. A registration left behind would
// call into freed memory or add to a log.
TEST_F(PlaygroupApiTest, AnApiThatGoesLeavesNoHandlerListenerOrResolverBehind)
{
    makeApi(true);
    ASSERT_NE(joinedGroup(98, CLIENT_SERVER_PEER_HOSTED, true, kMe, {kMe, kMate}), nullptr);
    EXPECT_EQ(hub->getObjectResolver({6, 1}), static_cast<FenraObjectResolver*>(api));
    adapter.calls.clear();
    // The size is enough for the later check, because no new entry of any kind is expected.
    const size_t heard = title.heard.size();
    deleteInDefaultGroup(api);
    // Keeps TearDown from deleting the API a second time.
    api = nullptr;
    // Its groups go without a mesh tear-down each; the adapter is told once, for user 0.
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"destroy 0"}));
    EXPECT_EQ(hub->getObjectResolver({6, 1}), nullptr);
    // Nothing reaches the gone API: neither the component's notifications nor the adapter's
    // reports.
    notifyMemberJoined(98, kThird, 2);
    PG::NotifyDestroyPlaygroup destroy(kDefaultMemoryGroup);
    destroy.setPlaygroupId(98);
    service->notify(PG::kComponentId, 50, destroy);
    // The group that was the mesh went with its API, so null is passed. No listener is left to
    // look at it.
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(nullptr, NETWORK_ADAPTER_ERR_OK); });
    run();
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"destroy 0"}));
    EXPECT_EQ(title.heard.size(), heard);
}
} // namespace Fenra::Testing
