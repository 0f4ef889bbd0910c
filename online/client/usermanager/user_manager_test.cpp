/*
 * Checks the UserManager's record keeping without a server: references, the pool, the cache, the
 * id map and the events sent to listeners. Each test calls start with a pool size, which builds a
 * hub with two local users on a counting allocator, and TearDown destroys it and expects no
 * allocation left. Server notifications are encoded and fed in through send, and their effects are
 * checked straight after it. Requests find no connection, so they fail with 0x80060000 when the
 * hub next idles, which is enough to tell an answer from the records from one that needed the
 * server.
 */
#include "online/client/usermanager/user_manager.h"

#include "online/client/components/user_sessions_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/login_test_support.h"
#include "online/client/tdf/heat2_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Fenra::Testing
{
namespace
{
// Puts the different events into one log of strings, so a test can compare their order as well as
// their number. Names are copied during the call, because a removed user's record may be freed
// right after it.
class Events final : public UserManagerListener
{
public:
    void onExtendedDataUpdated(uint64_t id) override { log.push_back("data " + std::to_string(id)); }
    void onUserAdded(User* user) override { log.push_back(std::string("added ") + user->getName()); }
    void onUserUpdated(User* user) override { log.push_back(std::string("updated ") + user->getName()); }
    void onUserRemoved(User* user) override { log.push_back(std::string("removed ") + user->getName()); }
    std::vector<std::string> log;
};

// The encoded bytes run from data to tail. They are copied out because the buffer ends with this
// function.
std::vector<uint8_t> Encoded(Tdf& message)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(message, message));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}
} // namespace

// The allocator is the first member and so is destroyed last. The hub is destroyed in TearDown,
// before any member goes, while the allocator and the listener it was given still exist.
class UserManagerTest : public ::testing::Test
{
protected:
    void start(uint32_t poolSize)
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::InitParameters parameters = TestHubParameters();
        // 0 asks for the default pool of 32 records. With two local users, index 1 is valid but
        // logged out in these tests.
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
        // The test body has returned by now, so its local messages are gone, and anything still
        // counted was left behind by the hub or its managers.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // The id picks the notification and must match the message's type: 1 goes with an extended
    // data update, 2 with a user added, 3 with a user removed and 5 with a status.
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
    // The low 32 bits are 70, and 70 modulo 67 is 3. The modulo of the whole 64-bit id would be
    // 36.
    EXPECT_EQ(UserManager::bucketOf((uint64_t(1) << 32) | 70), 3u) << "the low 32 bits only";
    // Two ids of one bucket are both found.
    User* first = users->acquireUser(5, "Five", 0, 0, 1, false);
    // 67 * 3 + 5 is 206, which leaves 5 modulo 67, so both records hang in bucket 5.
    User* second = users->acquireUser(67 * 3 + 5, "Other", 0, 0, 1, false);
    EXPECT_EQ(users->lookupUserById(5), first);
    EXPECT_EQ(users->lookupUserById(67 * 3 + 5), second);
    // This id falls into bucket 5 too, its low 32 bits being 5, but the search compares whole ids
    // and must not return the record of user 5.
    EXPECT_EQ(users->lookupUserById((uint64_t(1) << 32) | 5), nullptr);
    EXPECT_EQ(users->getAllocatedCount(), 32u) << "from the pool";
}

TEST_F(UserManagerTest, TwoAcquiresAreOneRecordAndTheLastReleaseCachesIt)
{
    start(100);
    // Nineteen digits test the id's text and its 64-bit handling, while the value still fits a
    // signed 64-bit integer, as the object id needs.
    const uint64_t id = 9000000000000000001ull;
    User* user = users->acquireUser(id, "NightRunner", 77, 5, 3, false);
    // The second acquire finds the record by id and adds a reference. Its empty name and zero ids
    // mean "not known" and overwrite nothing.
    EXPECT_EQ(users->acquireUser(id, "", 0, 0, 0, false), user);
    EXPECT_EQ(user->getReferences(), 2u);
    EXPECT_STREQ(user->getIdText(), "9000000000000000001");
    const FenraObjectId object = user->getObjectId();
    EXPECT_EQ(object.id, int64_t(9000000000000000001ull));
    EXPECT_EQ(object.type.componentId, 0x7802);
    EXPECT_EQ(object.type.typeId, 1);
    EXPECT_STREQ(user->getName(), "NightRunner") << "an empty name keeps the old one";
    EXPECT_EQ(user->getExternalId(), 77u);
    EXPECT_EQ(user->getAccountId(), 5u);
    // One event for two acquires: listeners hear of a user when its record comes into use, not for
    // each reference.
    EXPECT_EQ(events.log, std::vector<std::string>{"added NightRunner"});
    // The first release takes the count from 2 to 1 and is silent; the second takes it to 0,
    // reports the removal and moves the record to the cache. The pointer stays usable until the
    // cache is cleared.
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
    // Id 0 means that no id is known, so the record can be found by name but is kept out of the id
    // map, where it would otherwise stand under a false key.
    User* named = users->acquireUser(0, "Ash", 0, 0, 0, false);
    EXPECT_EQ(users->getMappedCount(), 0u) << "no id, no entry";
    EXPECT_STREQ(named->getIdText(), "");
    // No record has id 42 yet, so the name leads to the existing one. The id is then filled in,
    // along with its text, the map entry and the identification value, which was still 0.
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
    // The maximum of 2 is reached and B's record is the only one nobody holds, so C takes its
    // place. B has to leave the id map as well: the map counts A and C, 2 entries.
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
    // Three records are live against a maximum of 2, so this one is freed at once and d must not
    // be used afterwards. The later releases find 2 live, not more than the maximum, and both
    // records go to the cache.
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
    ASSERT_TRUE(OpenScriptedSession(hub, 0, 1001, "LocalRacer"));
    // State 11 is the logged-in state. Entering it makes the local user's record from the
    // session's id and name, with one reference held for the login.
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
    // The session flag of local user 0 is already set, so the repeated announcement takes no
    // second reference. Otherwise the single removal below would leave the record in use.
    send(2, added);
    EXPECT_EQ(rival->getReferences(), 1u) << "announced once already";

    UserStatus status(kDefaultMemoryGroup);
    status.setFenraId(2002);
    // Bits 0 and 1 give level 2. The next status carries bit 0 alone and gives level 1, so a
    // status replaces the old bits and is not merged into them.
    status.getStatusFlags().setBits(3);
    send(5, status);
    EXPECT_EQ(rival->getStatusLevel(), 2u);
    status.getStatusFlags().setBits(1);
    send(5, status);
    EXPECT_EQ(rival->getStatusLevel(), 1u);
    // An unknown id is ignored: it makes no record and logs no update. The full log below shows
    // just the two updates of Rival.
    status.setFenraId(9999);
    send(5, status);

    // New session data of a known user replaces its record's; nobody hears of an unknown one.
    UserSessionExtendedDataUpdate update(kDefaultMemoryGroup);
    update.setFenraId(9999);
    *update.getExtendedData().getDataMap().insert(5u) = 8;
    send(1, update);
    update.setFenraId(2002);
    send(1, update);
    // The map held key 3 and now holds key 5 alone, so the new data takes the place of the old
    // instead of being added to it.
    ASSERT_EQ(rival->getExtendedData()->getDataMap().mapSize(), 1u);
    EXPECT_EQ(rival->getExtendedData()->getDataMap().entryAt(0)->key, 5u);
    EXPECT_EQ(rival->getExtendedData()->getDataMap().entryAt(0)->value, 8);

    NotifyUserRemoved removed(kDefaultMemoryGroup);
    removed.setFenraId(2002);
    send(3, removed);
    EXPECT_EQ(rival->getReferences(), 0u);
    EXPECT_FALSE(rival->hasSessionFlag(0));
    // The first removal cleared the flag and gave back the session's reference. The second finds
    // no flag, so it releases nothing and logs nothing.
    send(3, removed);
    EXPECT_EQ(events.log, (std::vector<std::string>{"added LocalRacer", "added Rival", "data 2002",
                                                    "updated Rival", "updated Rival", "data 2002",
                                                    "removed Rival"}));

    // Announced again, then the user logs out: the session flags go with the login, and so do
    // the references the session held; a user someone else holds stays in use.
    send(2, added);
    EXPECT_TRUE(rival->hasSessionFlag(0));
    added.getUserInfo().setFenraId(3003);
    added.getUserInfo().setName("Kept");
    send(2, added);
    User* kept = users->lookupUserById(3003);
    ASSERT_NE(kept, nullptr);
    // This reference is the test's own. Together with the one of the session the count is 2, and
    // the logout may take back only the session's.
    users->acquireUser(3003, "", 0, 0, 0, false);
    ASSERT_EQ(kept->getReferences(), 2u);
    EXPECT_NE(users->getHardwareFlags(0), nullptr);
    // Leaving state 11 releases the login's reference and one for each record flagged for local
    // user 0: LocalRacer and Rival go from 1 to 0, Kept from 2 to 1. Two records are then cached,
    // and Kept causes no removal event.
    login->changeState(3, 0, 0);
    EXPECT_EQ(users->getLocalUser(0), nullptr);
    EXPECT_EQ(users->getHardwareFlags(0), nullptr) << "the hardware flags go with the local user";
    EXPECT_EQ(users->updateHardwareFlags(0), 0u) << "logged out: nothing to send";
    EXPECT_EQ(local->getReferences(), 0u);
    EXPECT_FALSE(rival->hasSessionFlag(0));
    EXPECT_EQ(rival->getReferences(), 0u);
    EXPECT_FALSE(kept->hasSessionFlag(0));
    EXPECT_EQ(kept->getReferences(), 1u);
    EXPECT_EQ(users->getCacheCount(), 2u) << "the local user and the rival";
    EXPECT_EQ(events.log.back(), "removed Rival");
    // A later logout without a login in between releases nothing more.
    login->changeState(11, 0, 0);
    login->changeState(2, 0, 0);
    EXPECT_EQ(kept->getReferences(), 1u);
}

namespace
{
// What one callback was given. The vector is freed after the callback, so the ids are copied
// during it and the stored pointer serves for comparison only.
struct Found
{
    uint32_t error;
    uint32_t jobId;
    UserVector* results;
    std::vector<uint64_t> ids;
};
struct FoundSink
{
    std::vector<Found> found;
    void heard(uint32_t error, uint32_t jobId, UserVector* results)
    {
        Found entry{error, jobId, results, {}};
        for (User* user : *results)
            entry.ids.push_back(user->getId());
        found.push_back(entry);
    }
    void updated(NoTdf*, NoTdf*, uint32_t error, uint32_t) { updates.push_back(error); }
    std::vector<uint32_t> updates;
};
} // namespace

TEST_F(UserManagerTest, LookupsOfSeveralUsersAnswerWhatTheRecordsKnowOnALaterPass)
{
    // A maximum of 3 with two held records leaves room for one more, which puts the limit between
    // asking for one unknown user and asking for two.
    start(3);
    FoundSink sink;
    const auto callback = UserManager::FetchUsersCallback::bind<&FoundSink::heard>(&sink);
    // A held record with its identification value answers; a nameless one or one without the
    // value does not.
    users->acquireUser(10, "Held", 100, 0, 1, false);
    users->acquireUser(11, "NoValue", 0, 0, 0, false);
    const struct
    {
        const char* what;
        std::vector<uint64_t> ids;
        uint32_t error;
        std::vector<uint64_t> answered;
    } cases[] = {
        {"all known", {10, 10}, 0, {10, 10}},
        // asked 1 + live 2 - cached 0 = 3: within the maximum, so it goes to the server.
        {"one unknown", {10, 12}, 0x80060000u, {10}},
        // asked 2 + 2 = 4 > 3.
        {"too many", {12, 10, 13}, 0x40010000u, {10}},
        {"not answerable", {11}, 0x80060000u, {}},
        {"none", {}, 0, {}},
    };
    for (const auto& c : cases)
    {
        sink.found.clear();
        // Ownership passes to the lookup, which destroys the vector after the callback, so the
        // test neither frees nor reads it afterwards. The failed cases add no records, so the live
        // count is 2 at the start of each one.
        UserVector* mine = newInDefaultGroup<UserVector>();
        const uint32_t id = users->fetchUsersById(c.ids.data(), uint32_t(c.ids.size()), callback, mine);
        EXPECT_NE(id, 0u) << c.what;
        EXPECT_TRUE(sink.found.empty()) << c.what << ": never from inside the call";
        hub->idle();
        ASSERT_EQ(sink.found.size(), 1u) << c.what;
        EXPECT_EQ(sink.found[0].error, c.error) << c.what;
        EXPECT_EQ(sink.found[0].jobId & kJobIdMask, id & kJobIdMask) << c.what;
        EXPECT_EQ(sink.found[0].results, mine) << c.what << ": the caller's vector";
        EXPECT_EQ(sink.found[0].ids, c.answered) << c.what;
    }
    // By name ignoring case and by external id; account ids never from the records.
    sink.found.clear();
    const char* names[] = {"held"};
    users->fetchUsersByName(names, 1, callback);
    const uint64_t external[] = {100};
    users->fetchUsersByExternalId(external, 1, callback);
    // Both records were acquired with account id 0, so a search through them would match. The
    // error shows that the request was tried instead.
    const uint64_t accounts[] = {0};
    users->fetchUsersByAccountId(accounts, 1, callback);
    hub->idle();
    ASSERT_EQ(sink.found.size(), 3u);
    EXPECT_EQ(sink.found[0].ids, std::vector<uint64_t>{10});
    EXPECT_EQ(sink.found[1].ids, std::vector<uint64_t>{10});
    EXPECT_EQ(sink.found[2].error, 0x80060000u);
    EXPECT_TRUE(sink.found[2].ids.empty());

    // Cancelled with the user manager's jobs, the records' answer and the request alike come
    // with the error and what the records knew.
    sink.found.clear();
    // The first lookup is answered by a record and the second needs the server, so both kinds of
    // waiting job are cancelled.
    const uint64_t held[] = {10};
    users->fetchUsersById(held, 1, callback);
    const uint64_t asked[] = {10, 12};
    users->fetchUsersById(asked, 2, callback);
    EXPECT_TRUE(hub->getScheduler().cancelJobsForProvider(users, 0x80050000u));
    hub->idle();
    // Exactly two calls, even after another pass: a cancelled lookup must not report a second time
    // when its answer or failure would have come.
    ASSERT_EQ(sink.found.size(), 2u);
    for (const Found& found : sink.found)
    {
        EXPECT_EQ(found.error, 0x80050000u);
        EXPECT_EQ(found.ids, std::vector<uint64_t>{10});
    }
}

TEST_F(UserManagerTest, AttributeUpdatesNeedAHubAndLocationsGoThroughTheSessionsProxy)
{
    start(0);
    FoundSink sink;
    const auto updated = UserManager::UpdateCallback::bind<&FoundSink::updated>(&sink);
    // The id starts at 5 so that the 0 below proves that the call wrote it.
    uint32_t id = 5;
    UserManager::setExtendedDataAttribute(&id, nullptr, 3, 17, updated);
    EXPECT_EQ(id, 0u);
    id = 5;
    UserManager::removeExtendedDataAttribute(&id, nullptr, 3, updated);
    EXPECT_EQ(id, 0u);
    hub->idle();
    EXPECT_TRUE(sink.updates.empty()) << "nothing was sent, nobody is called";
    // With the hub but no connection: sent, and failed on the next pass.
    UserManager::setExtendedDataAttribute(&id, hub, 3, 17, updated);
    EXPECT_NE(id, 0u);
    // The location is a temporary that is gone when this statement ends, before the hub idles, so
    // the request cannot depend on the caller's object later.
    EXPECT_NE(users->overrideUserGeoIpData(GeoLocationData(kDefaultMemoryGroup), updated), 0u);
    hub->idle();
    EXPECT_EQ(sink.updates, (std::vector<uint32_t>{0x80060000u, 0x80060000u}));
}

TEST_F(UserManagerTest, AttributesAreNamedByTheServersListWhenItMatchesTheValues)
{
    start(0);
    UserSessionExtendedData data(kDefaultMemoryGroup);
    *data.getDataMap().insert(9u) = -4;
    *data.getDataMap().insert(3u) = 17;
    NotifyUserAdded added(kDefaultMemoryGroup);
    added.getUserInfo().setFenraId(77);
    added.getUserInfo().setName("Named");
    Tdf::copyInto(added.getExtendedData(), data);
    send(2, added);
    // Bare has a record but was never announced, so it has no extended data; the name list fits,
    // and only the missing data makes its query fail.
    users->acquireUser(78, "Bare", 0, 0, 1, false);

    TdfString skill(kDefaultMemoryGroup, "Skill");
    TdfString rank(kDefaultMemoryGroup, "RANK");
    TdfString extra(kDefaultMemoryGroup, "extra");
    std::vector<TdfString*> two{&skill, &rank};
    std::vector<TdfString*> three{&skill, &rank, &extra};
    ConnectionApi* api = hub->getConnectionApi();
    UserAttributeMap attributes(kDefaultMemoryGroup);
    *attributes.insert("stale") = 1;
    EXPECT_FALSE(users->getUserAttributes(77, attributes)) << "no names from the server yet";
    EXPECT_EQ(attributes.mapSize(), 0u) << "emptied";

    api->setExtendedDataAttributeNames(&two);
    ASSERT_TRUE(users->getUserAttributes(77, attributes));
    ASSERT_EQ(attributes.mapSize(), 2u);
    // The names in the values' key order: 3 is Skill, 9 is RANK.
    ASSERT_NE(attributes.find("skill"), nullptr);
    EXPECT_EQ(*attributes.find("skill"), 17);
    ASSERT_NE(attributes.find("Rank"), nullptr);
    EXPECT_EQ(*attributes.find("Rank"), -4);

    // Names and values are paired by position, so with different counts no pairing can be relied
    // on; the result is false and an empty map, not a partial one.
    api->setExtendedDataAttributeNames(&three);
    EXPECT_FALSE(users->getUserAttributes(77, attributes)) << "three names, two values";
    EXPECT_EQ(attributes.mapSize(), 0u);
    api->setExtendedDataAttributeNames(&two);
    EXPECT_FALSE(users->getUserAttributes(78, attributes)) << "no extended data";
    EXPECT_FALSE(users->getUserAttributes(79, attributes)) << "nobody";
    // The lists and their strings are locals of this test and go before TearDown destroys the hub,
    // so the names are withdrawn here.
    api->setExtendedDataAttributeNames(nullptr);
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
    // One entry with the code given to the cancel: the failure for the missing connection,
    // 0x80060000, neither replaces it nor follows it on the next pass.
    EXPECT_EQ(errors, std::vector<uint32_t>{0x80050000u});
}
} // namespace Fenra::Testing
