/*
 * Runs a hub through start-up, idling, registration and shutdown with counting allocators, a tick
 * set by hand and a scripted login session. The fixture begins with the networking SDK started and
 * no hub; a test calls start, or initialize directly where it expects a refusal. TearDown then
 * destroys the hub and checks that the allocator has no live block left. State changes are written
 * as text into one log shared by the listeners, so the comparisons cover their order as well as
 * their content. The last test needs no hub and works an aggregate with bare notifiers.
 */
#include "online/client/core/fenra_hub.h"

#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_test_support.h"
#include "online/client/core/login_manager.h"

#include <gtest/gtest.h>

namespace Fenra::Testing
{
namespace
{
// Records every state change it hears as "name old>new error".
class RecordingStateListener final : public StateListener
{
public:
    RecordingStateListener(const std::string& name, std::vector<std::string>* log) : m_name(name), m_log(log)
    {
    }
    void onStateChanged(StateNotifier*, uint32_t userIndex, int32_t oldState, int32_t newState,
                        uint32_t error) override
    {
        char text[96];
        // The user index follows the name and the error is hex without a prefix, as in "user u0
        // 11>3 800E0000".
        std::snprintf(text, sizeof(text), "%s u%u %d>%d %X", m_name.c_str(), userIndex, oldState, newState,
                      error);
        // Logged before the action runs, so changes the action causes stand after this one in the
        // log.
        m_log->push_back(text);
        if (action)
        {
            // Moved out and cleared before the call. The action may change the state again, which
            // leads back into this method, and an action still set would then run over and over.
            auto once = std::move(action);
            action = nullptr;
            once();
        }
    }
    // Runs once, after the next change has been logged, and is empty again from then on.
    std::function<void()> action;

private:
    std::string m_name;
    // Not owned, and shared by several listeners so that the log shows the order between them.
    std::vector<std::string>* m_log;
};

// Counts into integers of the test, because the destruction count is read when the object itself
// is gone.
class TestApi final : public FenraApiBase
{
public:
    TestApi(FenraHub* hub, int* registrations, int* destructions)
        : FenraApiBase(hub), m_registrations(registrations), m_destructions(destructions)
    {
    }
    ~TestApi() override { ++*m_destructions; }
    void onRegistered() override { ++*m_registrations; }

private:
    int* m_registrations;
    int* m_destructions;
};

} // namespace

class FenraHubTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without the
    // networking SDK.
    void SetUp() override { ASSERT_TRUE(netConn.started()); }
    // destroy ignores null, so tests that made no hub pass through. A test that destroys its hub
    // itself must set hub to null, or it would be destroyed twice here.
    void TearDown() override
    {
        FenraHub::destroy(hub);
        hub = nullptr;
        EXPECT_EQ(allocator.liveCount(), 0u) << "the hub gave back everything";
    }
    // A failed assertion returns from this helper only; the calling test body carries on.
    void start(const FenraHub::InitParameters& parameters = TestHubParameters())
    {
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    }

    // Members are destroyed in reverse order, so the allocator, declared first, outlives the
    // others.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    // The hub takes its first idle time from this tick, so elapsed times count from 5000.
    ManualTick tick{5000};
    FenraHub* hub = nullptr;
    std::vector<std::string> log;
};

// Defaults alone do not start a hub: the four names are empty, and initialize refuses the first of
// them.
TEST(FenraHubParameters, DefaultsAreTheDocumentedOnes)
{
    const FenraHub::InitParameters p;
    EXPECT_STREQ(p.clientName, "");
    EXPECT_STREQ(p.clientVersion, "");
    EXPECT_STREQ(p.clientSkuId, "");
    EXPECT_STREQ(p.serviceName, "");
    EXPECT_EQ(p.userCount, 1u);
    EXPECT_EQ(p.userPoolSize, 0u);
    EXPECT_EQ(p.sendBufferSize, 0x10000u);
    EXPECT_EQ(p.sendOverflowSize, 0x10000u);
    EXPECT_EQ(p.receiveBufferSize, 32768u);
    EXPECT_EQ(p.maxReceivePacketSize, 0x10000u);
    // The first letter lands in the top byte: 0x65, 0x6E, 0x55 and 0x53 make 0x656E5553, the
    // number the start-up test expects.
    EXPECT_EQ(p.locale, uint32_t('e') << 24 | uint32_t('n') << 16 | uint32_t('U') << 8 | uint32_t('S'));
    EXPECT_EQ(p.placeholderArgument, 0u);
    EXPECT_EQ(p.netConnSetting, 0u);
    EXPECT_EQ(p.secureConnection, 1);
    EXPECT_EQ(p.environment, 3u);
    EXPECT_EQ(p.loginOptionA, 0);
    EXPECT_EQ(p.loginOptionB, 1);
    EXPECT_STREQ(p.redirectorAddress, "");
    EXPECT_EQ(p.redirectorPort, 0u);
    EXPECT_EQ(p.extraNumber, 100u);
    EXPECT_EQ(p.extraFlag, 1);
    // The size includes the terminator, so a client name can have 63 characters.
    EXPECT_EQ(sizeof(p.clientName), 64u);
    EXPECT_EQ(sizeof(p.redirectorAddress), 256u);
}

// The first three cases spoil two fields at once. The expected error then shows which check runs
// first, so changing the order of the checks in initialize breaks this test.
TEST_F(FenraHubTest, InitialisationChecksItsParametersInOrder)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(FenraHub::InitParameters&);
        uint32_t error;
    };
    const Case cases[] = {
        {"no name and no service",
         [](FenraHub::InitParameters& p) { p.clientName[0] = p.serviceName[0] = 0; },
         SDK_ERR_NO_CLIENT_NAME_PROVIDED},
        {"no version", [](FenraHub::InitParameters& p) { p.clientVersion[0] = p.clientSkuId[0] = 0; },
         SDK_ERR_NO_CLIENT_VERSION_PROVIDED},
        {"no sku", [](FenraHub::InitParameters& p) { p.clientSkuId[0] = p.serviceName[0] = 0; },
         SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED},
        {"no service", [](FenraHub::InitParameters& p) { p.serviceName[0] = 0; },
         SDK_ERR_NO_SERVICE_NAME_PROVIDED},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so a field spoiled by one does not carry over into the next.
        FenraHub::InitParameters parameters = TestHubParameters();
        c.spoil(parameters);
        EXPECT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), c.error) << c.what;
        EXPECT_EQ(hub, nullptr);
    }
    EXPECT_EQ(getMemoryGroupAllocator(1), nullptr) << "a refused start fills no allocator slot";
    start();
    FenraHub* second = nullptr;
    // The non-null pointer is refused before the parameters are looked at, and hub keeps its
    // address for TearDown.
    EXPECT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr),
              SDK_ERR_FENRA_HUB_ALREADY_INITIALIZED);
    EXPECT_EQ(second, nullptr);
}

TEST_F(FenraHubTest, ANetworkingSdkThatIsNotStartedIsRefused)
{
    // Undoes what the fixture started; the parameters are good, so the check of the SDK is the one
    // that answers.
    NetConnShutdown(0);
    EXPECT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr),
              SDK_ERR_MAVRENSOCK_UNINITIALIZED);
    EXPECT_EQ(hub, nullptr);
    // Brings the SDK back up before the fixture member that started it is destroyed.
    NetConnStartup("-noupnp");
}

TEST_F(FenraHubTest, NoMemoryForTheHubLeavesNone)
{
    // The block for the hub itself is refused, so no constructor runs and *hub is never written.
    allocator.refuse = true;
    EXPECT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), SDK_ERR_NO_MEM);
    EXPECT_EQ(hub, nullptr);
    allocator.refuse = false;
}

TEST_F(FenraHubTest, StartUpFillsTheEmptyAllocatorSlotsAndWiresEveryUser)
{
    CountingAllocator own;
    // Set before the start, so filling the slots has to step over slot 4 and leave this allocator
    // in place.
    FenraHub::setAllocator(4, &own);
    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.userCount = 2;
    uint32_t groupBefore = 0, groupAfter = 0;
    uintptr_t dataBefore = 0, dataAfter = 0;
    // The hub's constructor pushes a memory group; equal values before and after show that its
    // push and pop are balanced.
    NetMemGroupQuery(&groupBefore, &dataBefore);
    start(parameters);
    NetMemGroupQuery(&groupAfter, &dataAfter);
    EXPECT_EQ(groupAfter, groupBefore) << "the memory group pushed for the SDK's records is popped again";
    EXPECT_EQ(dataAfter, dataBefore);
    for (uint32_t slot = 0; slot < 21; ++slot)
        EXPECT_EQ(getMemoryGroupAllocator(MemoryGroup(slot)), slot == 4 ? &own : &allocator) << slot;
    EXPECT_EQ(getMemoryGroupAllocator(21), nullptr);
    // The allocator now sits in twenty slots, and the lookup answers with the lowest.
    EXPECT_EQ(getMemoryGroupOfAllocator(&allocator), 0);

    // addIdler was given an Idler pointer, so the scheduler is converted to Idler before void. The
    // two addresses can differ when the base is not at the start of the object.
    EXPECT_EQ(hub->getIdlers().slot(0), static_cast<void*>(static_cast<Idler*>(&hub->getScheduler())));
    ASSERT_NE(hub->getConnectionApi(), nullptr);
    for (uint32_t user = 0; user < 2; ++user)
    {
        UserConnectionState* state = hub->getUserConnectionState(user);
        ASSERT_NE(state, nullptr);
        // The state in which initializeMembers leaves each user.
        EXPECT_EQ(state->getState(), 3);
        EXPECT_EQ(state->getUserIndex(), user);
        EXPECT_EQ(state->getLoginManager(), hub->getLoginManager(user));
        EXPECT_EQ(state->getConnectionApi(), hub->getConnectionApi());
        ASSERT_NE(hub->getComponentManager(user), nullptr);
        EXPECT_EQ(hub->getComponentManager(user)->getUserIndex(), user);
        // The users have component managers of their own but share a single connection manager.
        EXPECT_EQ(hub->getComponentManager(user)->getConnectionManager(),
                  hub->getConnectionApi()->getConnectionManager());
    }
    // With two users the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(hub->getLoginManager(2), nullptr);
    EXPECT_EQ(hub->getComponentManager(2), nullptr);
    EXPECT_EQ(hub->getUserConnectionState(2), nullptr);
    EXPECT_EQ(hub->getLocale(), 0x656E5553u);
    // Destroyed here and not in TearDown, because own is a local: it has to outlive the hub, and
    // its count means something only after the hub's end.
    FenraHub::destroy(hub);
    hub = nullptr;
    EXPECT_EQ(own.liveCount(), 0u);
}

TEST_F(FenraHubTest, TheMainConnectionTakesTheHubsBufferSizes)
{
    FenraHub::InitParameters parameters = TestHubParameters();
    parameters.receiveBufferSize = 4096;
    // Chosen below the receive buffer, so the check passes only if the value is raised to 4096.
    parameters.maxReceivePacketSize = 1000;
    parameters.sendBufferSize = 2048;
    parameters.sendOverflowSize = 1024;
    start(parameters);
    ConnectionManager* main = hub->getConnectionApi()->getConnectionManager();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getConnection().getMaxPacketSize(), 4096u) << "the largest packet is at least the buffer";
    EXPECT_EQ(main->getUserCount(), 1u);
    // Starting the hub creates the main connection but does not connect it.
    EXPECT_EQ(main->getState(), ConnectionManager::kNotConnected);
}

// A zero receive, largest or send size takes its default, and the largest packet is raised to the
// receive size: 4096 with 100 gives 4096. An overflow below the requested send size becomes 0, so
// 2047 against 2048 is dropped while 2048 is kept. The last row shows that the comparison uses the
// send size as passed: 1000 is kept against 0, although the send buffer itself becomes 0x10000.
TEST_F(FenraHubTest, ConnectionManagersFillInTheirBufferSizes)
{
    start();
    struct Case
    {
        uint32_t receive, largest, send, overflow;
        uint32_t wantReceive, wantLargest, wantSend, wantOverflow;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 32768, 0x10000, 0x10000, 0},           {4096, 0, 2048, 4096, 4096, 0x10000, 2048, 4096},
        {4096, 100, 2048, 2048, 4096, 4096, 2048, 2048},    {4096, 8192, 2048, 2047, 4096, 8192, 2048, 0},
        {1024, 70000, 0, 1000, 1024, 70000, 0x10000, 1000},
    };
    for (const Case& c : cases)
    {
        ConnectionManager manager(hub, c.receive, c.largest, c.send, c.overflow, nullptr, nullptr);
        const ServerConnection& connection = manager.getConnection();
        EXPECT_EQ(connection.getReceiveBufferSize(), c.wantReceive) << c.receive;
        EXPECT_EQ(connection.getMaxPacketSize(), c.wantLargest) << c.largest;
        EXPECT_EQ(connection.getSendBufferSize(), c.wantSend) << c.send;
        EXPECT_EQ(connection.getSendOverflowSize(), c.wantOverflow) << c.overflow;
        EXPECT_EQ(manager.getState(), ConnectionManager::kNotConnected);
        EXPECT_EQ(manager.getMessageCounter(), 0u);
        EXPECT_FALSE(hub->getIdlers().contains(&manager)) << "an idler only once it connects";
    }
}

TEST_F(FenraHubTest, TheIdlePassGivesEveryIdlerTheTickAndTheTimeSinceTheLastPass)
{
    start();
    // Calls back into the hub from inside the pass; if the nested idle were let through, it would
    // reach this method again and again.
    struct Watch final : Idler
    {
        FenraHub* hub = nullptr;
        std::vector<std::pair<uint32_t, uint32_t>> calls;
        void idle(uint32_t now, uint32_t elapsed) override
        {
            calls.push_back({now, elapsed});
            hub->idle(); // returns at once
            EXPECT_TRUE(hub->tryLock()) << "the pass holds the lock, on this thread";
            hub->unlock();
        }
    } watch;
    watch.hub = hub;
    hub->addIdler(&watch);
    // 40 past the starting tick of 5000. The next pass comes at 5100 and counts from 5040, which
    // gives 60.
    tick.set(5040);
    hub->idle();
    tick.set(5100);
    hub->idle();
    hub->removeIdler(&watch);
    // The watch has been removed, so this pass must not add a third pair.
    hub->idle();
    EXPECT_EQ(watch.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{5040, 40}, {5100, 60}}));
}

TEST_F(FenraHubTest, ApisTakeIdsOneToThirtyOneAndDieThroughTheirGroupsAllocator)
{
    start();
    // Replaces the allocator that the start put into slot 2, so its count covers just what is made
    // in group 2 from here on.
    CountingAllocator gameManagerGroup;
    FenraHub::setAllocator(2, &gameManagerGroup);
    int registrations = 0, destructions = 0;
    // The hub frees an API through the group listed for its id, so the object must be placed in
    // that same group: group 2 for id 1, group 1 for id 9.
    auto make = [&](MemoryGroup group) {
        return new (allocateInMemoryGroup(group, sizeof(TestApi)))
            TestApi(hub, &registrations, &destructions);
    };
    TestApi* one = make(2);
    TestApi* nine = make(1);
    TestApi* unlisted = make(1);
    // Three refusals: 0 is no valid id, 32 is one past the last slot, and a null API is not taken.
    hub->registerApi(0, nine);
    hub->registerApi(32, nine);
    hub->registerApi(5, nullptr);
    EXPECT_EQ(registrations, 0);
    hub->registerApi(0x10001, one); // ids are 16 bits
    hub->registerApi(1, nine);      // taken
    hub->registerApi(9, nine);
    hub->registerApi(31, unlisted);
    // Of the seven calls only those for 1, 9 and 31 took a slot, and a refused call does not reach
    // onRegistered.
    EXPECT_EQ(registrations, 3);
    EXPECT_EQ(hub->getApi(1), one);
    EXPECT_EQ(hub->getApi(9), nine);
    EXPECT_EQ(hub->getApi(31), unlisted);
    EXPECT_EQ(hub->getApi(0), nullptr);
    // Destroyed inside the test, while the local allocator and the counters still exist to be
    // read.
    FenraHub::destroy(hub);
    hub = nullptr;
    EXPECT_EQ(destructions, 2) << "id 31 is not the hub's to end";
    EXPECT_EQ(gameManagerGroup.liveCount(), 0u) << "id 1 goes back to group 2";
    // Its owner's memory; the hub it listened to is gone, so there is nothing left to leave.
    freeInMemoryGroup(1, unlisted);
}

TEST_F(FenraHubTest, ALoginManagersStateReachesTheUsersConnectionStateAndTheSessionRecord)
{
    start();
    LoginManager* login = hub->getLoginManager(0);
    ASSERT_TRUE(OpenScriptedSession(hub, 0, 7, "Kestrel", 42127));
    // The scripted session leaves the user at 10, one step short of logged in, which is why the
    // session address is still empty below.
    EXPECT_EQ(hub->getUserConnectionState(0)->getState(), 10);
    RecordingStateListener listener("user", &log);
    hub->addUserStateListener(&listener, 0);
    EXPECT_EQ(hub->getUserState(0), 10);
    EXPECT_EQ(hub->getUserState(hub->getUserCount()), 1) << "an index past the local users";
    EXPECT_EQ(hub->getUserState(0xFFFFFFFFu), 1);
    EXPECT_STREQ(hub->getSessionAddress(), "");
    // The change travels from the login manager to the hub, on to the user's connection state and
    // from there to the listener. Reaching 11 also starts the session record.
    login->changeState(11, 0, 0);
    EXPECT_STREQ(hub->getSessionAddress(), "Kestrel:42127") << "who and the session's number, never its key";
    // Falling from 11 to 3 stops the record, and the error arrives unchanged at the listener.
    login->changeState(3, 0, 0x800E0000u);
    EXPECT_STREQ(hub->getSessionAddress(), "");
    EXPECT_EQ(log, (std::vector<std::string>{"user u0 10>11 0", "user u0 11>3 800E0000"}));
    hub->removeUserStateListener(&listener, 0);
    // The state does change from 3 to 9, but the listener has been removed and the log stays at
    // two lines.
    login->changeState(9, 0, 0);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(FenraHubTest, ExtendedDataProvidersAreKeyedOnceAndNeverNull)
{
    start();
    int gameManager = 0, playgroups = 0;
    EXPECT_FALSE(hub->addExtendedDataProvider({4, 1}, nullptr));
    // The higher key goes in first, so {4, 1} has to be inserted ahead of it; lookups work only if
    // that order is kept.
    EXPECT_TRUE(hub->addExtendedDataProvider({6, 1}, &playgroups));
    EXPECT_TRUE(hub->addExtendedDataProvider({4, 1}, &gameManager));
    // The key is taken, so the second provider is refused and the first stays, as the next line
    // shows.
    EXPECT_FALSE(hub->addExtendedDataProvider({4, 1}, &playgroups));
    EXPECT_EQ(hub->getExtendedDataProvider({4, 1}), &gameManager);
    EXPECT_EQ(hub->getExtendedDataProvider({6, 1}), &playgroups);
    // The same component with another kind is a different key.
    EXPECT_EQ(hub->getExtendedDataProvider({4, 2}), nullptr);
    EXPECT_FALSE(hub->removeExtendedDataProvider({4, 1}, nullptr));
    EXPECT_TRUE(hub->removeExtendedDataProvider({4, 1}, &gameManager));
    EXPECT_FALSE(hub->removeExtendedDataProvider({4, 1}, &gameManager));
    EXPECT_EQ(hub->getExtendedDataProvider({6, 1}), &playgroups);
}

TEST_F(FenraHubTest, StateChangesReachTheTiersUpwardsOnARiseAndDownwardsOnAFall)
{
    start();
    StateNotifier& notifier = *hub->getUserConnectionState(0);
    // addListener puts its listener on tier 1; the other two are added to their tiers directly.
    RecordingStateListener one("t1", &log), two("t2", &log), three("t3", &log);
    notifier.addListener(&one);
    notifier.tier(2).add(&two);
    notifier.tier(3).add(&three);
    struct Case
    {
        int32_t to;
        std::vector<std::string> heard;
    };
    // The cases build on each other, starting at the 3 the hub left. The rise to 9 is heard by
    // tier 3, then 2, then 1; repeating 9 is not reported; the fall to 4 is heard by tier 1 first
    // and tier 3 last.
    const Case cases[] = {
        {9, {"t3 u0 3>9 0", "t2 u0 3>9 0", "t1 u0 3>9 0"}},
        {9, {}},
        {4, {"t1 u0 9>4 0", "t2 u0 9>4 0", "t3 u0 9>4 0"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        notifier.changeState(c.to, 0, 0);
        EXPECT_EQ(log, c.heard) << c.to;
    }
    // A listener that moves the state on: the later tiers hear where it stands now.
    log.clear();
    // Tier 3 hears 4>5 and moves the state to 6, which sends 5>6 through the three tiers at once.
    // The outer round then goes on with its own old state and the current one, so tiers 2 and 1
    // also hear 4>6.
    three.action = [&] { notifier.changeState(6, 0, 0); };
    notifier.changeState(5, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"t3 u0 4>5 0", "t3 u0 5>6 0", "t2 u0 5>6 0", "t1 u0 5>6 0",
                                             "t2 u0 4>6 0", "t1 u0 4>6 0"}));
}

TEST_F(FenraHubTest, TheConnectionStateFollowsTheLoginManagersErrorNotifications)
{
    start();
    LoginManager* login = hub->getLoginManager(0);
    UserConnectionState* state = hub->getUserConnectionState(0);
    struct Case
    {
        int32_t from;
        // Chooses the notification: onReservedNotification19 when true, onLoginActionFailed when
        // false.
        bool nineteenth;
        uint32_t error;
        int32_t to;
    };
    // In these cases notification 19 moves a user at 4 on to 5, or back to 3 with an error, and
    // leaves 5 and 9 alone. A failed login action takes 4 and 11 down to 3 but does not lift 2.
    const Case cases[] = {
        {4, true, 0, 5},
        {4, true, 0x80010000u, 3},
        {5, true, 0, 5},
        {9, true, 0x80010000u, 9},
        {4, false, 0x800E0000u, 3},
        {11, false, 0x800E0000u, 3},
        {3, false, 0x800E0000u, 3},
        {2, false, 1, 2},
    };
    for (const Case& c : cases)
    {
        // Steps to another state first, so the next call is a real change. After the first case
        // the login manager is at 4 but the connection state at 5; setting 4 again would report
        // nothing, and the second case would start from 5.
        login->changeState(c.from == 1 ? 2 : 1, 0, 0);
        login->changeState(c.from, 0, 0);
        ASSERT_EQ(state->getState(), c.from);
        login->notifyLoginListeners(
            [&](LoginManagerListener* listener)
            {
                if (c.nineteenth)
                    listener->onReservedNotification19(c.error);
                else
                    listener->onLoginActionFailed(c.error);
            });
        EXPECT_EQ(state->getState(), c.to) << c.from << (c.nineteenth ? " 19th" : " 20th");
        login->notifyLoginListeners([](LoginManagerListener* listener) { listener->onLoginError(1); });
        EXPECT_EQ(state->getState(), c.to) << "other notifications change nothing";
    }
}

TEST_F(FenraHubTest, ApisFollowUserZerosConnectionState)
{
    start();
    int registrations = 0, destructions = 0;
    TestApi* api =
        new (allocateInMemoryGroup(1, sizeof(TestApi))) TestApi(hub, &registrations, &destructions);
    // The API has not been registered yet and follows all the same.
    hub->getUserConnectionState(0)->changeState(9, 0, 0);
    EXPECT_EQ(api->getState(), 9);
    EXPECT_TRUE(api->isActive());
    api->deactivate();
    EXPECT_EQ(api->getState(), 0);
    EXPECT_FALSE(api->isActive());
    // Activating leads to 1, not back to the user's 9; the API catches up with the user's next
    // change.
    api->activate();
    EXPECT_EQ(api->getState(), 1);
    hub->getUserConnectionState(0)->changeState(3, 0, 0x800E0000u);
    EXPECT_EQ(api->getState(), 3);
    // Registered at the end so that the hub frees it: the object lies in group 1, the group listed
    // for id 9, and TearDown expects no live block.
    hub->registerApi(9, api);
    EXPECT_EQ(registrations, 1);
}

TEST(UserApiStateAggregate, KeepsTheLowestObservedStateAndReportsToTierOneOnly)
{
    CountingAllocator allocator;
    // There is no hub here to fill the allocator slots, so the test puts its own allocator in
    // place first.
    ScopedMemoryGroups groups(&allocator);
    std::vector<std::string> log;
    StateNotifier x, y, zero;
    UserApiStateAggregate aggregate;
    // Starts above both notifiers, so observing x at 8 lowers it and observing y at 9 changes
    // nothing further.
    aggregate.changeState(10, 0, 0);
    x.changeState(8, 0, 0);
    y.changeState(9, 0, 0);
    RecordingStateListener one("t1", &log), two("t2", &log);
    aggregate.addListener(&one);
    aggregate.tier(2).add(&two);
    aggregate.addObserved(&x);
    aggregate.addObserved(&y);
    EXPECT_EQ(aggregate.getState(), 8);
    EXPECT_TRUE(log.empty()) << "observing lowers quietly";
    // y falls below the current 8 and pulls the aggregate down. The log gains a line from tier 1
    // alone; the listener on tier 2 hears nothing.
    y.changeState(4, 1, 0x80010000u);
    EXPECT_EQ(aggregate.getState(), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"t1 u1 8>4 80010000"}));
    // x is at 8 and y now at 6, yet the aggregate keeps its 4: a rise does not lift it again.
    y.changeState(6, 1, 0);
    EXPECT_EQ(aggregate.getState(), 4) << "the lowest stays";
    // A notifier falling to 0 compares with the last observed notifier that is not at 0.
    x.changeState(2, 0, 0);
    EXPECT_EQ(aggregate.getState(), 2);
    // With x at 0 the comparison is with y at 6, which is above 2, so the aggregate stays.
    x.changeState(0, 0, 0x800E0000u);
    EXPECT_EQ(aggregate.getState(), 2);
    // Now both notifiers are at 0 and none is left to compare with, so the 2 is kept.
    y.changeState(0, 0, 0);
    EXPECT_EQ(aggregate.getState(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"t1 u1 8>4 80010000", "t1 u0 4>2 0"}));
    zero.changeState(0, 0, 0);
    aggregate.addObserved(&zero);
    EXPECT_EQ(aggregate.getState(), 2) << "a notifier at 0 does not lower it";
}
} // namespace Fenra::Testing
