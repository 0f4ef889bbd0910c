#include "netsdk/proto/proto_ssl.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The user manager against the local online-services server: two racers with accounts, one
// logged in with its persona; lookups of several users, the session's attributes and hardware
// flags as the other side sees them, locations, and a second login of the same account.
namespace Fenra::Testing
{
namespace
{
// One answer as a callback heard it. The names are filled by multi-user lookups and stay empty for
// updates and locations.
struct Outcome
{
    uint32_t error;
    uint32_t jobId;
    std::vector<std::string> names;
};

// Receives the callbacks of the fixture's jobs and connections. The functors are bound to its
// address, and a loss can be reported long after connect has returned, so it is a member of the
// fixture and not a local of a helper.
class Racer
{
public:
    void connected(uint32_t error) { connects.push_back(error); }
    void lost(uint32_t error) { losses.push_back(error); }
    void created(Authentication::CreateAccountResponse* response, Authentication::FieldValidateErrorList*,
                 uint32_t error, uint32_t)
    {
        errors.push_back(error);
        if (response != nullptr)
            accountId = response->getAccountId();
    }
    void loggedIn(Authentication::LoginResponse*, Authentication::CreateAccountResponse*, uint32_t error,
                  uint32_t)
    {
        errors.push_back(error);
    }
    void opened(Authentication::SessionInfo* session, NoTdf*, uint32_t error, uint32_t)
    {
        errors.push_back(error);
        if (session != nullptr)
            personaId = session->getUserId();
    }
    void updated(NoTdf*, NoTdf*, uint32_t error, uint32_t jobId) { outcomes.push_back({error, jobId, {}}); }
    // The location is flattened into one string so that a single comparison covers the fields, for
    // example "SE Gothenburg VG 57 -12" followed by the user's id. A failed lookup leaves the
    // previous string in place, so check the outcome's error before reading it.
    void located(GeoLocationData* geo, NoTdf*, uint32_t error, uint32_t jobId)
    {
        outcomes.push_back({error, jobId, {}});
        if (geo != nullptr)
            location = std::string(geo->getGeoCodeA().c_str()) + " " + geo->getGeoText().c_str() + " " +
                       geo->getGeoCodeB().c_str() + " " + std::to_string(geo->getGeoValueA()) + " " +
                       std::to_string(geo->getGeoValueB()) + " " + std::to_string(geo->getFenraId());
    }
    // The names are copied here because the lookup destroys the vector once this callback has
    // returned. The vector is read without a null check: the manager makes one when the caller
    // passed none.
    void found(uint32_t error, uint32_t jobId, UserVector* users)
    {
        Outcome outcome{error, jobId, {}};
        for (User* user : *users)
            outcome.names.push_back(user->getName());
        outcomes.push_back(outcome);
    }

    std::vector<uint32_t> connects;
    std::vector<uint32_t> losses;
    std::vector<uint32_t> errors;
    std::vector<Outcome> outcomes;
    std::string location;
    int64_t accountId = 0;
    int64_t personaId = 0;
};

using CreateAccountJob =
    TypedRpcJob<Authentication::CreateAccountResponse, Authentication::FieldValidateErrorList>;
using LoginJob = TypedRpcJob<Authentication::LoginResponse, Authentication::CreateAccountResponse>;
using LoginPersonaJob = TypedRpcJob<Authentication::SessionInfo, NoTdf>;
} // namespace

class UserManagerServerTest : public OnlineHubSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startHub());
        users = hub->getUserManager();
        main = hub->getConnectionApi()->getConnectionManager();
    }
    // The wait ends at count or more, but the result is true at exactly count. Waiting for
    // equality alone would miss a list that jumped past it, and an unexpected extra answer has to
    // fail the test.
    bool waitFor(const std::vector<uint32_t>& list, size_t count)
    {
        return pumpUntil([&] { return list.size() >= count; }) && list.size() == count;
    }
    bool waitForOutcomes(size_t count)
    {
        return pumpUntil([&] { return racer.outcomes.size() >= count; }) && racer.outcomes.size() == count;
    }
    // Counts from the present size, so it can be used once for the main connection and again for
    // the second. Both report to the same racer, so its losses do not tell which connection was
    // lost; the tests look at each connection's state for that. The ASSERT macros need a void
    // function and leave only this helper, not its caller.
    void connect(ConnectionManager& connection)
    {
        const size_t before = racer.connects.size();
        connection.connect("127.0.0.1", s_server->port("main"), true,
                           Functor<uint32_t>::bind<&Racer::connected>(&racer),
                           Functor<uint32_t>::bind<&Racer::lost>(&racer));
        ASSERT_TRUE(pumpUntil([&] { return racer.connects.size() > before; }));
        ASSERT_EQ(racer.connects.back(), 0u);
    }
    // Sends an Authentication command over the connection and waits for its answer.
    template <class Job, auto Method>
    uint32_t authenticate(ConnectionManager& connection, uint16_t command, Tdf& request)
    {
        // The job carries the typed callback and the request travels beside it. The size is taken
        // before sending, so that exactly one new entry in errors counts as the answer to this
        // command.
        ComponentManager* components = connection.getComponentManager(0);
        Job* job = makeJob<Job>(Authentication::kComponentId, command, Job::Callback::template bind<Method>(&racer),
                                nullptr, components);
        const size_t before = racer.errors.size();
        components->sendRequest(nullptr, Authentication::kComponentId, command, &request, job, 0, 10000);
        EXPECT_TRUE(waitFor(racer.errors, before + 1));
        // With no answer in the list at all the result is 0xFFFFFFFF, which the callers cannot
        // take for success, 0.
        return racer.errors.empty() ? ~0u : racer.errors.back();
    }
    // A new account with one persona; its account id.
    int64_t createAccount(ConnectionManager& connection, const std::string& email, const char* persona)
    {
        Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
        account.setEmail(email.c_str());
        account.setPassword("night-run-7");
        account.setPersonaName(persona);
        // The inner parentheses are needed: without them the preprocessor would split the macro's
        // arguments at the comma between the template arguments.
        EXPECT_EQ((authenticate<CreateAccountJob, &Racer::created>(connection, Authentication::kCreateAccount,
                                                                   account)),
                  0u);
        return racer.accountId;
    }
    // Sends the account's credentials and opens no persona. That is enough for the server to end
    // the same account's session on another connection.
    uint32_t login(ConnectionManager& connection, const std::string& email)
    {
        Authentication::LoginRequest request(kTemporaryMemoryGroup);
        request.setEmail(email.c_str());
        request.setPassword("night-run-7");
        return authenticate<LoginJob, &Racer::loggedIn>(connection, Authentication::kLogin, request);
    }
    uint32_t openPersona(ConnectionManager& connection, const char* persona)
    {
        Authentication::LoginPersonaRequest request(kTemporaryMemoryGroup);
        request.setPersonaName(persona);
        return authenticate<LoginPersonaJob, &Racer::opened>(connection, Authentication::kLoginPersona, request);
    }
    // The number is the low 24 bits of the fixture's address, and suffix uses the low 16. Both
    // stay the same for a whole test, so creating an account and logging in to it agree on the
    // name. An address ending in 0x345678 gives 3430008 here and 22136 as the suffix.
    std::string email(const char* who) const
    {
        return std::string(who) + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + "@dov.test";
    }
    // Two racers, Ash logged in with its persona on the main connection; the login manager
    // reports the identity the server gave.
    void twoRacers()
    {
        // Both accounts are made over the connection before anyone logs in on it. Birch never logs
        // in, which is why later lookups of it find an account without a live session.
        connect(*main);
        birchAccount = createAccount(*main, email("birch"), ("Birch" + suffix()).c_str());
        ashAccount = createAccount(*main, email("ash"), ("Ash" + suffix()).c_str());
        ashName = "Ash" + suffix();
        // Ash logs in through the login manager, over the connection the test opened.
        LoginManager* loginManager = hub->getLoginManager(0);
        loginManager->setApiLoginState(9, 0);
        loginManager->startAccountLogin();
        loginManager->loginWithCredentials(email("ash").c_str(), "night-run-7", nullptr, 1);
        // The answer to the credentials arrives while the hub is pumped, so a persona can be
        // chosen only after the state machine has moved to its selection state.
        ASSERT_TRUE(pumpUntil([&] { return loginManager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }));
        loginManager->selectPersona(ashName.c_str());
        // The persona's session, "postAuth" and the user's arrival complete the login.
        ASSERT_TRUE(pumpUntil([&] { return loginManager->getState() == 11; }));
        // The login went through the login manager and not through the racer's own callbacks, so
        // the id has to be taken from there for the location tests.
        racer.personaId = int64_t(loginManager->getUserId());
        EXPECT_STREQ(loginManager->getPersonaName(), ashName.c_str());
        ASSERT_NE(users->getLocalUser(0), nullptr);
        // Records answer for a minute, however slowly the test runs.
        users->setCacheTimeout(60000);
    }
    std::string suffix() const { return std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF); }

    UserManager* users = nullptr;
    ConnectionManager* main = nullptr;
    Racer racer;
    int64_t ashAccount = 0;
    int64_t birchAccount = 0;
    std::string ashName;
};

TEST_F(UserManagerServerTest, SeveralUsersComeBackWithWhatTheirSessionsSet)
{
    twoRacers();
    const auto updated = UserManager::UpdateCallback::bind<&Racer::updated>(&racer);
    const auto found = UserManager::FetchUsersCallback::bind<&Racer::found>(&racer);
    uint32_t id = 0;
    // Four updates are sent without waiting in between, and their outcomes are read by position:
    // set 3, set 9, remove 9, remove 12. Key 9 exists by the time it is removed, while 12 was
    // never set, so only the last one fails.
    UserManager::setExtendedDataAttribute(&id, hub, 3, 17, updated);
    EXPECT_NE(id, 0u);
    UserManager::setExtendedDataAttribute(nullptr, hub, 9, -4, updated);
    UserManager::removeExtendedDataAttribute(nullptr, hub, 9, updated);
    UserManager::removeExtendedDataAttribute(nullptr, hub, 12, updated);
    // This changes the client's copy alone; the call below sends it. That update has no callback,
    // so four outcomes are awaited and not five. The later lookup shows that the server took the
    // flags.
    users->getHardwareFlags(0)->getHardwareFlags().setBits(1);
    EXPECT_NE(users->updateHardwareFlags(0), 0u);
    ASSERT_TRUE(waitForOutcomes(4));
    EXPECT_EQ(racer.outcomes[0].error, 0u);
    // Only the bits under the mask identify the job, so both sides are masked before they are
    // compared.
    EXPECT_EQ(racer.outcomes[0].jobId & kJobIdMask, id & kJobIdMask);
    EXPECT_EQ(racer.outcomes[1].error, 0u);
    EXPECT_EQ(racer.outcomes[2].error, 0u);
    EXPECT_EQ(racer.outcomes[3].error, 0x00067802u) << "USER_ERR_KEY_NOT_FOUND";

    // By name, any case; a name nobody has is left out. The local user's record is held, but
    // has no identification value yet, so it is asked for too.
    const std::string birch = "birch" + suffix();
    // Ash is spelled as stored and Birch in lower case; the third name matches no account. The
    // result has two names, spelled as the server has them, and error 0, so a name not found does
    // not fail the lookup.
    const char* names[] = {ashName.c_str(), birch.c_str(), "nobody-here"};
    users->fetchUsersByName(names, 3, found);
    ASSERT_TRUE(waitForOutcomes(5));
    EXPECT_EQ(racer.outcomes[4].error, 0u);
    EXPECT_EQ(racer.outcomes[4].names, (std::vector<std::string>{ashName, "Birch" + suffix()}));
    User* ash = users->getLocalUser(0);
    EXPECT_EQ(ash->getAccountId(), uint64_t(ashAccount));
    ASSERT_NE(ash->getExtendedData(), nullptr);
    const auto& data = ash->getExtendedData()->getDataMap();
    ASSERT_EQ(data.mapSize(), 1u) << "9 was set and removed";
    EXPECT_EQ(data.entryAt(0)->key, 3u);
    EXPECT_EQ(data.entryAt(0)->value, 17);
    EXPECT_EQ(ash->getExtendedData()->getHardwareFlags().getBits(), 1u);
    User* birchUser = users->findUserByName(birch.c_str());
    ASSERT_NE(birchUser, nullptr);
    EXPECT_EQ(birchUser->getReferences(), 0u) << "cached, not held";
    EXPECT_EQ(birchUser->getAccountId(), uint64_t(birchAccount));
    ASSERT_NE(birchUser->getExtendedData(), nullptr);
    EXPECT_EQ(birchUser->getExtendedData()->getDataMap().mapSize(), 0u) << "no live session";

    // Both are now answered by their records, on a later pass and without the server.
    const uint32_t sent = main->getMessageCounter();
    // The previous lookup gave both records an identification value, and the cache timeout of a
    // minute keeps Birch's unheld record fresh. The unchanged message counter then proves that no
    // request left.
    const uint64_t ids[] = {ash->getId(), birchUser->getId()};
    users->fetchUsersById(ids, 2, found);
    EXPECT_EQ(racer.outcomes.size(), 5u) << "never from inside the call";
    hub->idle();
    ASSERT_EQ(racer.outcomes.size(), 6u);
    EXPECT_EQ(racer.outcomes[5].names, (std::vector<std::string>{ashName, "Birch" + suffix()}));
    EXPECT_EQ(main->getMessageCounter(), sent);

    // Account ids always go to the server.
    const uint64_t accounts[] = {uint64_t(birchAccount)};
    users->fetchUsersByAccountId(accounts, 1, found);
    ASSERT_TRUE(waitForOutcomes(7));
    EXPECT_EQ(racer.outcomes[6].error, 0u);
    EXPECT_EQ(racer.outcomes[6].names, std::vector<std::string>{"Birch" + suffix()});
    EXPECT_NE(main->getMessageCounter(), sent);
}

TEST_F(UserManagerServerTest, ALocationIsUnknownUntilItsUserGivesIt)
{
    twoRacers();
    const auto updated = UserManager::UpdateCallback::bind<&Racer::updated>(&racer);
    const auto located = UserManager::GeoCallback::bind<&Racer::located>(&racer);
    UserIdentification ash(kTemporaryMemoryGroup);
    // The id is the only key set; the lookup needs no name.
    ash.setFenraId(racer.personaId);
    EXPECT_NE(users->lookupUserGeoIpData(ash, located), 0u);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(racer.outcomes[0].error, 0x00107802u) << "GEOIP_UNABLE_TO_RESOLVE";

    GeoLocationData geo(kTemporaryMemoryGroup);
    geo.setGeoCodeA("SE");
    geo.setGeoText("Gothenburg");
    geo.setGeoValueA(57);
    // The text, one code and the first value are given but not the second value, so the server
    // refuses the whole override.
    users->overrideUserGeoIpData(geo, updated);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(racer.outcomes[1].error, 0x000F7802u) << "GEOIP_INCOMPLETE_PARAMETERS: the second value";
    geo.setGeoValueB(-12);
    geo.setGeoCodeB("VG");
    // The lookup is sent without waiting for the override, so it must come second: its answer is
    // expected to show the location just given. The request named no user, yet the answer carries
    // the session's own id.
    users->overrideUserGeoIpData(geo, updated);
    users->lookupUserGeoIpData(ash, located);
    ASSERT_TRUE(waitForOutcomes(4));
    EXPECT_EQ(racer.outcomes[2].error, 0u);
    EXPECT_EQ(racer.outcomes[3].error, 0u);
    EXPECT_EQ(racer.location, "SE Gothenburg VG 57 -12 " + std::to_string(racer.personaId));

    // Nobody places another user.
    geo.setFenraId(racer.personaId + 1);
    users->overrideUserGeoIpData(geo, updated);
    ASSERT_TRUE(waitForOutcomes(5));
    EXPECT_EQ(racer.outcomes[4].error, 0x00087802u) << "USER_ERR_INVALID_PARAM";

    // Cancelling the user manager's jobs ends a location lookup in flight.
    users->lookupUserGeoIpData(ash, located);
    // The cancelled job's callback still runs, with the error code passed here, so the sixth
    // outcome arrives without a location.
    EXPECT_TRUE(hub->getScheduler().cancelJobsForProvider(users, 0x80050000u));
    ASSERT_TRUE(waitForOutcomes(6));
    EXPECT_EQ(racer.outcomes[5].error, 0x80050000u);
}

TEST_F(UserManagerServerTest, ASecondLoginOfTheAccountDisconnectsTheFirst)
{
    twoRacers();
    ASSERT_NE(addSecondConnection(), nullptr);
    connect(*second);
    // A session that ends for any other reason leaves the connection alone.
    UserSessionDisconnectReason other(kDefaultMemoryGroup);
    other.setReason(UserSessionDisconnectReasonType(1));
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    ASSERT_TRUE(encoder.visit(other, other));
    // The notification is encoded by hand and handed to local user 0's component manager, the way
    // in for messages of the server. This tries a reason the server would not send in this test.
    hub->getComponentManager(0)->onNotification(0x7802, 4, buffer.data(), uint32_t(buffer.tail() - buffer.data()));
    // A pass of the hub gives a deferred disconnect its chance to happen before the checks below
    // say that there was none.
    hub->idle();
    EXPECT_EQ(main->getState(), ConnectionManager::kConnected);
    EXPECT_TRUE(racer.losses.empty());
    ASSERT_EQ(login(*second, email("ash")), 0u);
    // The server tells the first connection why its session ends; the client drops it.
    ASSERT_TRUE(pumpUntil([&] { return !racer.losses.empty(); }));
    // Exactly one loss is recorded although both connections report to this list; the two state
    // checks show that it was the first connection's.
    EXPECT_EQ(racer.losses, std::vector<uint32_t>{0x40070000u}) << "ERR_DUPLICATE_LOGIN";
    EXPECT_NE(main->getState(), ConnectionManager::kConnected);
    EXPECT_EQ(second->getState(), ConnectionManager::kConnected);
}
} // namespace Fenra::Testing
