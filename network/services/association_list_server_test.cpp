/*
 * Drives two AssociationListService instances end to end: each player has its own hub connected to
 * the suite's local server, and requests go in as message structs through HandleRequest. Progress
 * depends on pumpUntil, which idles both hubs and copies finished records into each Player; the
 * checks then read those byte records and the service's query methods. start must come before
 * signIn, since it creates the hub, the connection and the account the sign-in uses. Both players
 * are pumped together because a change made by one reaches the other through the other's own hub.
 */
#include "network/services/association_list_service.h"

#include "netsdk/proto/proto_ssl.h"
#include "network/friends_messages.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/packet_peer.h"
#include "online/client/usermanager/user_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Two players signed in to the local online-services server over TLS, each with the game's
// friends service on its hub: the friends list each fetches at sign-in, a friend added by name
// that both lists then show, the notification the other player hears as a friend-added event,
// the refusals, a sign-in again that finds the friend kept, and the removal.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

// One side of the conversation with everything it has received. results and events only grow, so a
// check can still find a record that arrived during an earlier wait.
struct Player
{
    FenraHub* hub = nullptr;
    AssociationListService lists;
    std::vector<uint32_t> accounts;
    std::string persona;
    uint64_t personaId = 0;
    void created(Authentication::CreateAccountResponse*, Authentication::FieldValidateErrorList*, uint32_t error,
                 uint32_t)
    {
        // Only the error code of the reply is kept; start waits until the vector is no longer
        // empty and then expects 0.
        accounts.push_back(error);
    }
    // This frame's records of the service, taken.
    std::vector<std::vector<uint8_t>> take(ModuleCommandBuffer& buffer)
    {
        std::vector<std::vector<uint8_t>> out;
        for (int32_t i = 0; i < buffer.GetCount(); ++i)
        {
            const RecordEntry& e = buffer.GetEntry(i);
            const auto* bytes = static_cast<const uint8_t*>(e.data);
            out.emplace_back(bytes, bytes + e.size);
        }
        // The bytes are copied out before this reset. Without it the next collect would take the
        // same records again.
        buffer.list.Reset();
        return out;
    }
    std::vector<std::vector<uint8_t>> results;
    std::vector<std::vector<uint8_t>> events;
    void collect()
    {
        for (auto& r : take(lists.pending.GetResults()))
            results.push_back(r);
        for (auto& e : take(lists.pending.GetEvents()))
            events.push_back(e);
    }
};

using CreateJob = TypedRpcJob<Authentication::CreateAccountResponse, Authentication::FieldValidateErrorList,
                              RpcResultKind::kResponseAndError>;

// Goes through memcpy because a record is a plain byte vector and the offset promises no
// alignment. The record must hold at least offset + 4 bytes.
uint32_t Word(const std::vector<uint8_t>& record, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

class FriendsServerTest : public OnlineServerSuite
{
protected:
    void SetUp() override { ASSERT_TRUE(serverReady()); }
    void TearDown() override
    {
        for (Player* player : {&ann, &bob})
        {
            // The service has to drop its listeners while the hub still exists, so this comes
            // before destroy.
            player->lists.OnHubDestroyed(player->hub, nullptr);
            FenraHub::destroy(player->hub);
            player->hub = nullptr;
        }
        ProtoSslClrCACerts();
        // Checked last: the hubs allocate from this allocator, so the count can only reach zero
        // once both are gone.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor(
            [this]
            {
                for (Player* player : {&ann, &bob})
                    if (player->hub != nullptr)
                    {
                        player->hub->idle();
                        player->collect();
                    }
            },
            done, 20000);
    }
    void start(Player& player, const std::string& persona)
    {
        FenraHub::InitParameters parameters = TestHubParameters();
        std::strcpy(parameters.redirectorAddress, "127.0.0.1");
        parameters.redirectorPort = s_server->port("redirector");
        parameters.environment = 2;
        ASSERT_EQ(FenraHub::initialize(&player.hub, parameters, &allocator, nullptr, nullptr), 0u);
        // Attached before any sign-in, because the service fetches its list when it hears the
        // login state change.
        player.lists.OnHubCreated(player.hub, nullptr, nullptr);
        ASSERT_NE(player.lists.GetApi(), nullptr);
        player.persona = persona;
        ConnectionApi* connection = player.hub->getConnectionApi();
        connection->connect(ConnectionApi::ConnectCallback(), false);
        ASSERT_TRUE(pumpUntil([&] { return connection->getState() == ConnectionApi::kConnected; }))
            << s_server->log();
        Authentication::CreateAccountParameters account(kTemporaryMemoryGroup);
        // signIn builds the same e-mail from the persona name and repeats the password, so the two
        // places must be changed together.
        account.setEmail((persona + "@dov.test").c_str());
        account.setPassword("friend-run-5");
        account.setPersonaName(persona.c_str());
        ComponentManager* components = connection->getConnectionManager()->getComponentManager(0);
        CreateJob* job = makeJob<CreateJob>(Authentication::kComponentId, Authentication::kCreateAccount,
                                            CreateJob::Callback::bind<&Player::created>(&player), nullptr, components);
        components->sendRequest(nullptr, Authentication::kComponentId, Authentication::kCreateAccount, &account, job,
                                0, 10000);
        ASSERT_TRUE(pumpUntil([&] { return !player.accounts.empty(); }));
        ASSERT_EQ(player.accounts.back(), 0u);
    }
    // The game's sign-in through the login manager; the service then fetches the friends list.
    void signIn(Player& player)
    {
        LoginManager* manager = player.hub->getLoginManager(0);
        manager->startAccountLogin();
        manager->loginWithCredentials((player.persona + "@dov.test").c_str(), "friend-run-5", nullptr, 1);
        ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == PERSONA_SELECT; }))
            << manager->getStateMachine()->getCurrentStateId() << s_server->log();
        manager->selectPersona(player.persona.c_str());
        ASSERT_TRUE(pumpUntil([&] { return manager->getState() == 11; })) << s_server->log();
        // Reaching the login state only starts the list request; the reply comes later and needs
        // its own wait. An empty list counts as ready too.
        ASSERT_TRUE(pumpUntil([&] { return player.lists.IsApiReady(); })) << s_server->log();
        const User* local = player.hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(local, nullptr);
        player.personaId = local->getId();
    }
    void sendName(Player& player, uint32_t kind, uint32_t id, const std::string& name)
    {
        FriendNameMessage m{};
        m.header = OnlineRequestHeader{kind, 0, id};
        // strncpy zero-fills a short name but leaves no terminator when the name takes the whole
        // field; the service copes by copying the field into a longer, terminated buffer.
        std::strncpy(m.name, name.c_str(), sizeof m.name);
        player.lists.HandleRequest(&m, sizeof m);
    }
    void listen(Player& player, uint32_t kind, uint32_t id)
    {
        SubscriptionMessage m{};
        m.header = OnlineRequestHeader{kind, 0, id};
        player.lists.HandleRequest(&m, sizeof m);
    }
    // The 12-byte result of a request: {id, code, extra}.
    std::vector<uint32_t> resultOf(Player& player, uint32_t id)
    {
        // Records are matched by request id alone and old ones stay in results, so an id must be
        // used once per player. After a timeout the empty vector below makes the caller's
        // comparison fail without reading a missing record.
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& r : player.results)
                if (Word(r, 0) == id)
                    return true;
            return false;
        })) << s_server->log();
        for (const auto& r : player.results)
            if (Word(r, 0) == id)
                return {Word(r, 0), Word(r, 4), Word(r, 8)};
        return {};
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    Player ann;
    Player bob;
};
} // namespace

TEST_F(FriendsServerTest, AFriendAddedByNameShowsOnBothListsUntilRemoved)
{
    // The low 16 bits of the fixture's address vary the names. The longest possible name,
    // "Bittern65535", has 12 characters and so fits the 20-byte name field uncut.
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF);
    start(ann, "Avocet" + tag);
    start(bob, "Bittern" + tag);
    // A failed ASSERT inside start returns from start only, so the test has to stop itself here;
    // the same goes for signIn below.
    if (HasFatalFailure())
        return;
    signIn(ann);
    signIn(bob);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(ann.lists.HasFriendsList());
    EXPECT_EQ(ann.lists.GetFriendCount(), 0u);
    // The ids 501 and 502 come back as the first word of an event and so tell an addition from a
    // removal.
    listen(ann, kFriendAddedSubscription, 501);
    listen(ann, kFriendRemovedSubscription, 502);

    // Ann asks Bob by his name: an invitation, which changes no list until Bob answers it.
    sendName(ann, kAddFriendRequest, 600, bob.persona);
    // Code 0 with extra 0 means the change step itself ended without an error.
    EXPECT_EQ(resultOf(ann, 600), (std::vector<uint32_t>{600, 0, 0}));
    EXPECT_EQ(ann.lists.GetFriendCount(), 0u);
    EXPECT_EQ(bob.lists.GetFriendCount(), 0u);
    EXPECT_TRUE(ann.events.empty());

    // Bob adds Ann by her name: that accepts, a mutual change which Ann hears.
    sendName(bob, kAddFriendRequest, 601, ann.persona);
    EXPECT_EQ(resultOf(bob, 601), (std::vector<uint32_t>{601, 0, 0}));
    ASSERT_TRUE(pumpUntil([&] { return !ann.events.empty(); })) << s_server->log();
    ASSERT_EQ(ann.events.size(), 1u);
    ASSERT_EQ(ann.events[0].size(), 72u);
    EXPECT_EQ(Word(ann.events[0], 0), 501u);
    // The 72-byte event holds the name in 20 bytes from offset 48. The strnlen bound matters
    // because a name that fills the field has no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ann.events[0].data()) + 48,
                          strnlen(reinterpret_cast<const char*>(ann.events[0].data()) + 48, 20)),
              bob.persona.substr(0, 20));
    EXPECT_TRUE(bob.lists.IsFriend(ann.persona.c_str()));
    EXPECT_TRUE(ann.lists.IsFriend(bob.persona.c_str()));
    EXPECT_EQ(bob.lists.GetFriendCount(), 1u);
    EXPECT_EQ(ann.lists.GetFriendCount(), 1u);
    EXPECT_TRUE(bob.lists.GetFriendInfo(ann.personaId));
    EXPECT_EQ(std::string(ann.lists.GetFriendName(bob.personaId)), bob.persona);
    EXPECT_EQ(bob.lists.GetFriendUserIdAt(0), ann.personaId) << "the member's user record";

    // The refusals: Ann once more, a name nobody has, and Bob himself.
    sendName(bob, kAddFriendRequest, 602, ann.persona);
    // Code 0 although the server refused: the wanted state already holds, so the service reports
    // success and keeps the server's error in extra.
    EXPECT_EQ(resultOf(bob, 602), (std::vector<uint32_t>{602, 0, 0x00050019u}));
    sendName(bob, kAddFriendRequest, 603, "Nobody" + tag);
    // This name resolves to no user, so the request ends after the fetch with extra -1 and no
    // change is sent.
    EXPECT_EQ(resultOf(bob, 603), (std::vector<uint32_t>{603, 0, 0xFFFFFFFFu}));
    sendName(bob, kAddFriendRequest, 604, bob.persona);
    // Bob's own name does resolve, so the request gets as far as the add step, whose error comes
    // back with code 1.
    EXPECT_EQ(resultOf(bob, 604), (std::vector<uint32_t>{604, 1, 0x00030019u}));
    // A look-up by name.
    sendName(bob, kLookupUserRequest, 605, ann.persona);
    // Waits by hand because resultOf hands back only the first three words, and a look-up answer
    // carries more.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : bob.results)
            if (Word(r, 0) == 605)
                return true;
        return false;
    }));
    for (const auto& r : bob.results)
        if (Word(r, 0) == 605)
        {
            ASSERT_EQ(r.size(), 24u);
            EXPECT_EQ(Word(r, 4), 0u);
            // A successful look-up has -1 in extra; the found flag is the byte at 12 and the user
            // id takes eight bytes from 16.
            EXPECT_EQ(Word(r, 8), 0xFFFFFFFFu);
            EXPECT_EQ(r[12], 1u);
            uint64_t found = 0;
            std::memcpy(&found, r.data() + 16, 8);
            EXPECT_EQ(found, ann.personaId);
        }

    // Signed in again, Ann's fetched list holds Bob: the server kept him.
    LoginManager* manager = ann.hub->getLoginManager(0);
    manager->logout();
    ASSERT_TRUE(pumpUntil([&] { return manager->getStateMachine()->getCurrentStateId() == IDLE; }));
    EXPECT_FALSE(ann.lists.HasFriendsList()) << "the list goes with the login";
    // The account and the connection from start are still there, so only the login is repeated.
    signIn(ann);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ann.lists.GetFriendCount(), 1u);
    EXPECT_STREQ(ann.lists.GetFriendNameAt(0), bob.persona.c_str());

    // Ann removes Bob; Bob's removal listener hears her name.
    listen(bob, kFriendRemovedSubscription, 701);
    sendName(ann, kRemoveFriendRequest, 801, bob.persona);
    EXPECT_EQ(resultOf(ann, 801), (std::vector<uint32_t>{801, 0, 0}));
    // Bob had no subscription before 701, so the first event he holds must be this removal.
    ASSERT_TRUE(pumpUntil([&] { return !bob.events.empty(); })) << s_server->log();
    EXPECT_EQ(Word(bob.events[0], 0), 701u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bob.events[0].data()) + 48,
                          strnlen(reinterpret_cast<const char*>(bob.events[0].data()) + 48, 20)),
              ann.persona.substr(0, 20));
    EXPECT_EQ(ann.lists.GetFriendCount(), 0u);
    EXPECT_EQ(bob.lists.GetFriendCount(), 0u);
    sendName(ann, kRemoveFriendRequest, 802, bob.persona);
    // As with request 602, the wanted state already holds, so the code is 0 and only extra carries
    // the error.
    EXPECT_EQ(resultOf(ann, 802), (std::vector<uint32_t>{802, 0, 0x00060019u})) << "not a friend any more";

    // The server heard both changes.
    const std::string log = s_server->log();
    // The acting player's id comes first: Bob's accepting add, then Ann's removal.
    EXPECT_NE(log.find("association: " + std::to_string(bob.personaId) + " added " + std::to_string(ann.personaId)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("association: " + std::to_string(ann.personaId) + " removed " +
                       std::to_string(bob.personaId)),
              std::string::npos)
        << log;
}
