#include "online/client/usermanager/user_manager.h"

#include "online/client/components/user_sessions_component.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/tdf/heat2_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Fenra::Testing
{
namespace
{
class Events final : public UserManagerListener
{
public:
    void onExtendedDataUpdated(uint64_t id) override { log.push_back("data " + std::to_string(id)); }
    void onUserAdded(User* user) override { log.push_back(std::string("added ") + user->getName()); }
    void onUserUpdated(User* user) override { log.push_back(std::string("updated ") + user->getName()); }
    void onUserRemoved(User* user) override { log.push_back(std::string("removed ") + user->getName()); }
    std::vector<std::string> log;
};

std::vector<uint8_t> Encoded(Tdf& message)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(message, message));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}
} // namespace

class UserManagerTest : public ::testing::Test
{
protected:
    void start(uint32_t poolSize)
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        parameters.userPoolSize = poolSize;
        parameters.userCount = 2;
        ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
        users = hub->getUserManager();
        ASSERT_NE(users, nullptr);
        users->addListener(&events);
    }
    void TearDown() override
    {
        FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    void send(uint16_t id, Tdf& message)
    {
        const std::vector<uint8_t> bytes = Encoded(message);
        hub->getComponentManager(0)->onNotification(0x7802, id, bytes.data(), uint32_t(bytes.size()));
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    UserManager* users = nullptr;
    Events events;
};

TEST_F(UserManagerTest, ThePoolTheBucketsAndTheCacheTimeOut)
{
    start(0);
    EXPECT_EQ(users->getMaximumLive(), 32u);
    EXPECT_EQ(users->getPoolCapacity(), 32u);
    EXPECT_EQ(users->getAllocatedCount(), 32u);
    EXPECT_EQ(users->getCacheTimeout(), 1000u);
    users->setCacheTimeout(100);
    EXPECT_EQ(users->getCacheTimeout(), 250u);
    users->setCacheTimeout(5000);
    EXPECT_EQ(users->getCacheTimeout(), 5000u);
    EXPECT_EQ(UserManager::bucketOf(5), 5u);
    EXPECT_EQ(UserManager::bucketOf(67 * 3 + 5), 5u);
    EXPECT_EQ(UserManager::bucketOf((uint64_t(1) << 32) | 70), 3u) << "the low 32 bits only";
    // Two ids of one bucket are both found.
    User* first = users->acquireUser(5, "Five", 0, 0, 1, false);
    User* second = users->acquireUser(67 * 3 + 5, "Other", 0, 0, 1, false);
    EXPECT_EQ(users->lookupUserById(5), first);
    EXPECT_EQ(users->lookupUserById(67 * 3 + 5), second);
    EXPECT_EQ(users->lookupUserById((uint64_t(1) << 32) | 5), nullptr);
    EXPECT_EQ(users->getAllocatedCount(), 32u) << "from the pool";
}

TEST_F(UserManagerTest, TwoAcquiresAreOneRecordAndTheLastReleaseCachesIt)
{
    start(100);
    const uint64_t id = 9000000000000000001ull;
    User* user = users->acquireUser(id, "NightRunner", 77, 5, 3, false);
    EXPECT_EQ(users->acquireUser(id, "", 0, 0, 0, false), user);
    EXPECT_EQ(user->getReferences(), 2u);
    EXPECT_STREQ(user->getIdText(), "9000000000000000001");
    EXPECT_STREQ(user->getName(), "NightRunner") << "an empty name keeps the old one";
    EXPECT_EQ(user->getExternalId(), 77u);
    EXPECT_EQ(user->getAccountId(), 5u);
    EXPECT_EQ(events.log, std::vector<std::string>{"added NightRunner"});
    users->releaseUser(user);
    users->releaseUser(user);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added NightRunner", "removed NightRunner"}));
    EXPECT_EQ(user->getReferences(), 0u);
    EXPECT_EQ(users->getCacheCount(), 1u);
    EXPECT_EQ(users->lookupUserById(id), user);
    EXPECT_EQ(users->findUserByName("nightrunner"), user);
    EXPECT_EQ(users->findUserByExternalId(77), user);
    // Cache only: found again, no reference, no event.
    EXPECT_EQ(users->acquireUser(id, "", 0, 0, 0, true), user);
    EXPECT_EQ(user->getReferences(), 0u);
    EXPECT_EQ(events.log.size(), 2u);
    users->clearUserCache();
    EXPECT_EQ(users->lookupUserById(id), nullptr);
    EXPECT_EQ(users->getLiveCount(), 0u);

    // Known first by name only, the id comes later and enters the map.
    EXPECT_EQ(users->getMappedCount(), 0u);
    User* named = users->acquireUser(0, "Ash", 0, 0, 0, false);
    EXPECT_EQ(users->getMappedCount(), 0u) << "no id, no entry";
    EXPECT_STREQ(named->getIdText(), "");
    EXPECT_EQ(users->acquireUser(42, "Ash", 0, 0, 9, false), named);
    EXPECT_EQ(users->lookupUserById(42), named);
    EXPECT_EQ(users->getMappedCount(), 1u);
    EXPECT_STREQ(named->getIdText(), "42");
    EXPECT_EQ(named->getIdentificationValue(), 9u);
    EXPECT_EQ(users->acquireUser(42, "", 0, 0, 10, false)->getIdentificationValue(), 9u)
        << "written while 0 only";
}

TEST_F(UserManagerTest, AtTheMaximumTheLastCachedRecordGoesAndBeyondThePoolRecordsAreFreed)
{
    start(2);
    User* a = users->acquireUser(1, "A", 0, 0, 1, false);
    User* b = users->acquireUser(2, "B", 0, 0, 1, false);
    users->releaseUser(b);
    ASSERT_EQ(users->getCacheCount(), 1u);
    User* c = users->acquireUser(3, "C", 0, 0, 1, false);
    EXPECT_EQ(users->lookupUserById(2), nullptr) << "B was evicted";
    EXPECT_EQ(users->getMappedCount(), 2u);
    EXPECT_EQ(users->findUserByName("B"), nullptr);
    EXPECT_EQ(users->getLiveCount(), 2u);
    EXPECT_EQ(users->getAllocatedCount(), 2u);
    // Both in use, nothing cached: one record more.
    User* d = users->acquireUser(4, "D", 0, 0, 1, false);
    EXPECT_EQ(users->getAllocatedCount(), 3u);
    EXPECT_EQ(users->getLiveCount(), 3u);
    users->releaseUser(d);
    EXPECT_EQ(users->getAllocatedCount(), 2u) << "freed, not cached";
    EXPECT_EQ(users->getMappedCount(), 2u);
    EXPECT_EQ(users->lookupUserById(4), nullptr);
    EXPECT_EQ(users->getCacheCount(), 0u);
    EXPECT_EQ(events.log.back(), "removed D");
    users->releaseUser(a);
    users->releaseUser(c);
    EXPECT_EQ(users->getCacheCount(), 2u);
}

TEST_F(UserManagerTest, TheLocalUserFollowsTheLoginAndTheSessionsNotificationsKeepRecords)
{
    start(0);
    LoginManager* login = hub->getLoginManager(0);
    login->setIdentity(1001, "LocalRacer");
    login->changeState(11, 0, 0);
    User* local = users->getLocalUser(0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getId(), 1001u);
    EXPECT_STREQ(local->getName(), "LocalRacer");
    EXPECT_EQ(local->getReferences(), 1u);
    EXPECT_EQ(users->getLocalUser(1), nullptr);

    NotifyUserAdded added(kDefaultMemoryGroup);
    added.getUserInfo().setFenraId(2002);
    added.getUserInfo().setName("Rival");
    added.getUserInfo().setAccountValue(4);
    *added.getExtendedData().getDataMap().insert(3u) = 17;
    send(2, added);
    User* rival = users->lookupUserById(2002);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(rival->getReferences(), 1u);
    EXPECT_TRUE(rival->hasSessionFlag(0));
    ASSERT_NE(rival->getExtendedData(), nullptr);
    ASSERT_NE(rival->getExtendedData()->getDataMap().find(3u), nullptr);
    EXPECT_EQ(*rival->getExtendedData()->getDataMap().find(3u), 17);
    send(2, added);
    EXPECT_EQ(rival->getReferences(), 1u) << "announced once already";

    UserStatus status(kDefaultMemoryGroup);
    status.setFenraId(2002);
    status.getStatusFlags().setBits(3);
    send(5, status);
    EXPECT_EQ(rival->getStatusLevel(), 2u);
    status.getStatusFlags().setBits(1);
    send(5, status);
    EXPECT_EQ(rival->getStatusLevel(), 1u);
    status.setFenraId(9999);
    send(5, status);

    NotifyUserRemoved removed(kDefaultMemoryGroup);
    removed.setFenraId(2002);
    send(3, removed);
    EXPECT_EQ(rival->getReferences(), 0u);
    EXPECT_FALSE(rival->hasSessionFlag(0));
    send(3, removed);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added LocalRacer", "added Rival", "data 2002",
                                                    "updated Rival", "updated Rival", "removed Rival"}));

    // Announced again, then the user logs out: the session flags go with the login.
    send(2, added);
    EXPECT_TRUE(rival->hasSessionFlag(0));
    login->changeState(3, 0, 0);
    EXPECT_EQ(users->getLocalUser(0), nullptr);
    EXPECT_EQ(local->getReferences(), 0u);
    EXPECT_FALSE(rival->hasSessionFlag(0));
}
TEST_F(UserManagerTest, CancellingTheManagersJobsEndsItsLookups)
{
    start(0);
    std::vector<uint32_t> errors;
    struct Sink
    {
        std::vector<uint32_t>* errors;
        void heard(uint32_t error, uint32_t, User*) { errors->push_back(error); }
    } sink{&errors};
    // Not connected: the lookup's failure would come on the next pass.
    const uint32_t id =
        users->fetchUserByName("Somebody", UserManager::FetchCallback::bind<&Sink::heard>(&sink));
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(hub->getScheduler().cancelJobsForProvider(users, 0x80050000u));
    hub->idle();
    EXPECT_EQ(errors, std::vector<uint32_t>{0x80050000u});
}
} // namespace Fenra::Testing
