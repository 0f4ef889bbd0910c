/*
 * Drives a PlayerModule the way the rest of the game does: command records go into its inbox, an
 * update step runs them, and the checks look at the player table and at what was posted in reply.
 * The module finds its inbox, game logic's inbox and the peripherals through the global module
 * directory, so the fixtures swap their own objects into those slots and put the previous ones
 * back afterwards. Posting alone changes nothing in the player table; a test has to run
 * UpdateCommands or UpdatePlayers before it looks. Tests that read notifications construct game
 * logic's inbox before anything is posted to it.
 */
#include "player/player_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "player/peripherals/peripherals_module.h"
#include "resource/binding/binding_manager.h"

#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using namespace VX::Player;

// Publishes a private inbox and module handle in the global directory for one test. It leaves the
// module unconstructed, so a test that needs a network up first can choose the moment of Construct
// itself.
class PlayerCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // The directory outlives the fixture, so the old pointers are kept. Element 0 is the inbox
        // and element 1 the handle, and TearDown relies on that order.
        saved[0] = d.GetInboxSlot(InboxSlot::Player);
        saved[1] = d.GetHandleSlot(HandleSlot::Player);
        d.SetInboxSlot(InboxSlot::Player, inbox.get());
        d.SetHandleSlot(HandleSlot::Player, &handle);
    }
    // Runs while the members still exist, so the directory stops pointing at the inbox and the
    // handle before they are destroyed.
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::Player, saved[0]);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, saved[1]);
    }
    // Posts the record's full size as a copy, which lets tests change one command variable and
    // post it again. ASSERT_NE returns from this helper and not from the test, so after a refused
    // post the test is marked failed but its body runs on.
    template <class Command> void Post(const Command& c) { ASSERT_NE(inbox->PostCopy(&c, sizeof c), nullptr); }

    std::unique_ptr<PlayerModule> players = std::make_unique<PlayerModule>();
    std::unique_ptr<PlayerInbox> inbox = std::make_unique<PlayerInbox>();
    // Has to stay declared after players: members are initialised in declaration order, and this
    // takes the module's address.
    ModuleHandle handle{players.get()};
    void* saved[2] = {};
};
} // namespace

namespace
{
// Game logic's inbox as the players module sees it: the notifications, in posting order.
struct Notification
{
    uint32_t id;
    // Where the receiver is to write its answer, or null when the sender expects none, as in a
    // removal.
    RequestStatus* answer;
    // The payload after the 16-byte header, split into 32-bit words whatever the type of each
    // field.
    std::vector<uint32_t> words;
};

// Adds game logic's inbox and a peripherals module to the directory, then constructs the players
// module, so each test starts with an empty player table.
class PlayersTest : public PlayerCommandsTest
{
protected:
    void SetUp() override
    {
        // The base part comes first, so that the module's own inbox and handle are already
        // published when Construct runs below.
        PlayerCommandsTest::SetUp();
        savedLogic = GetModuleDirectory().GetInboxSlot(InboxSlot::GameLogic);
        savedPeripherals = GetModuleDirectory().GetHandleSlot(HandleSlot::Peripherals);
        GetModuleDirectory().SetInboxSlot(InboxSlot::GameLogic, logic.get());
        GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        players->Construct();
    }
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::GameLogic, savedLogic);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, savedPeripherals);
        // The base TearDown is overridden here, so it must be called by hand or the player slots
        // would keep pointing into a destroyed fixture.
        PlayerCommandsTest::TearDown();
    }
    // Decodes each record waiting in game logic's inbox and empties the inbox, so a second call
    // returns just what was posted in between. The answer pointers stay usable afterwards because
    // they point at the senders' RequestStatus objects, not into the inbox.
    std::vector<Notification> TakeNotifications()
    {
        std::vector<Notification> out;
        for (int32_t i = 0; i < logic->GetCount(); ++i)
        {
            const RecordEntry& e = logic->GetEntry(i);
            Notification n{};
            const auto* b = static_cast<const unsigned char*>(e.data);
            // The id is at offset 0 and the answer pointer at offset 8. Copying with memcpy avoids
            // any demand on the alignment or type of the raw record bytes.
            std::memcpy(&n.id, b, 4);
            std::memcpy(&n.answer, b + 8, sizeof n.answer);
            // A 32-byte record gives the four words at 16, 20, 24 and 28, and a 24-byte one gives
            // two. A tail shorter than four bytes is dropped, so it would not show in the words.
            for (uint32_t at = 16; at + 4 <= e.size; at += 4)
            {
                uint32_t w = 0;
                std::memcpy(&w, b + at, 4);
                n.words.push_back(w);
            }
            out.push_back(n);
        }
        logic->list.Reset();
        return out;
    }
    // Builds an add command with the 64-bit id split low word first: 0x1122334455667788 becomes
    // 0x55667788 in userId[0] and 0x11223344 in userId[1].
    static PlayerAddRemoteCommand Remote(uint64_t userId, uint32_t gameSlot, const char* name,
                                         RequestStatus* answer = nullptr)
    {
        PlayerAddRemoteCommand c{};
        c.header = ModuleCommandHeader(kPlayerAddRemote, answer);
        c.userId[0] = uint32_t(userId);
        c.userId[1] = uint32_t(userId >> 32);
        c.gameSlot = gameSlot;
        // No terminator is added. A shorter name is ended by the zeros of the value-initialised
        // command, while one of the field's size or longer fills it completely and leaves the
        // module to find the end by length.
        std::memcpy(c.name, name, std::min<size_t>(std::strlen(name), sizeof c.name));
        return c;
    }
    static std::u16string Text(const FixedWideString& s) { return s.GetText(); }

    // SetUp only publishes this inbox; the test bodies that read notifications call Construct on
    // it themselves.
    std::unique_ptr<ModuleCommandBufferStorage<64, 4096>> logic = std::make_unique<ModuleCommandBufferStorage<64, 4096>>();
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle peripheralsHandle{peripherals.get()};
    void* savedLogic = nullptr;
    void* savedPeripherals = nullptr;
};
} // namespace

// Follows two adds from inbox to table to notification. Local index, table slot and game slot are
// given different numbers, so a mix-up between them shows.
TEST_F(PlayersTest, LocalThenRemotePlayerTakeSlotsZeroAndOneAndTellGameLogic)
{
    players->userName.Assign(u"Dana");
    logic->Construct();
    RequestStatus answer;
    // Every byte is set beforehand, so a 32-bit write of the result would leave the upper
    // 0x77777777 in place and fail the comparison with 1.
    answer.result = 0x7777777777777777;
    // The two operands are the local index, 1, and the controller, 3.
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 1, 3});
    // A name that fills its 20 bytes; 0xE9 widens to U+00E9.
    Post(Remote(0x1122334455667788ull, 6, "Ren\xE9" "abcdefghijklmnopqrst", &answer));
    players->UpdateCommands();

    ASSERT_TRUE(players->HasPlayer(0));
    ASSERT_TRUE(players->HasPlayer(1));
    EXPECT_FALSE(players->HasPlayer(2));
    EXPECT_EQ(players->GetPlayerCount(), 2u);
    const Player* local = players->GetPlayer(0);
    EXPECT_EQ(local, players->GetLocalPlayer(1)) << "local index 1 went into the first free slot";
    EXPECT_EQ(local->kind, 0u);
    EXPECT_EQ(local->slot, 0);
    EXPECT_EQ(local->active, 1);
    EXPECT_EQ(local->competitorIndex, -1);
    EXPECT_EQ(players->GetLocalPlayer(1)->controllerIndex, 3);
    EXPECT_EQ(Text(players->GetPlayerName(0)), u"Dana");
    EXPECT_TRUE(players->IsLocalPlayerActive(1));
    EXPECT_FALSE(players->IsLocalPlayerActive(0));

    // GetPlayer returns the common base, so the cast holds only if slot 1 has a remote record; the
    // kind check on the next line confirms that.
    const auto* remote = static_cast<const RemotePlayer*>(players->GetPlayer(1));
    EXPECT_EQ(remote->kind, 1u);
    EXPECT_EQ(remote->slot, 1);
    EXPECT_EQ(remote->userId, 0x1122334455667788ull);
    EXPECT_EQ(Text(remote->name), u"Ren\u00E9abcdefghijklmno") << "19 characters";
    EXPECT_EQ(answer.state, 3u);
    EXPECT_EQ(answer.result, 1) << "the slot, the whole 64-bit value written";
    EXPECT_EQ(Text(players->GetPlayerName(5)), u"") << "a free slot has no name";

    const std::vector<Notification> sent = TakeNotifications();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 1u);
    // The answer address is the response field inside the player's own record, so game logic's
    // reply lands there. It is separate from the answer in the add command, which has already
    // received the slot.
    EXPECT_EQ(sent[0].answer, &local->response);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{0, 0, 0xFFFFFFFFu, 0})) << "kind, slot, -1, zero byte";
    EXPECT_EQ(sent[1].id, 1u);
    EXPECT_EQ(sent[1].answer, &remote->response);
    // Kind 1, table slot 1, game slot 6 from the command, and a zero word.
    EXPECT_EQ(sent[1].words, (std::vector<uint32_t>{1, 1, 6, 0}));
    EXPECT_EQ(inbox->GetCount(), 0) << "the inbox is drained";
    EXPECT_FALSE(handle.IsBusy());
}

// Game logic replies by filling the player's response, and the number becomes the competitor index
// only when UpdatePlayers collects it.
TEST_F(PlayersTest, GameLogicsAnswerReachesTheCompetitorAtTheNextPlayersUpdate)
{
    logic->Construct();
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    players->UpdateCommands();
    std::vector<Notification> sent = TakeNotifications();
    ASSERT_EQ(sent.size(), 1u);
    // Plays game logic's part: it completes the request that came with the notification, with 3 as
    // the competitor.
    AnswerModuleRequest(sent[0].answer, 3);
    players->UpdateCommands();
    EXPECT_EQ(players->GetPlayer(0)->competitorIndex, -1) << "not before the players update";
    players->UpdatePlayers();
    EXPECT_EQ(players->GetPlayer(0)->competitorIndex, 3);
    EXPECT_EQ(players->GetPlayer(0)->response.state, 0u) << "the answer is taken once";
    EXPECT_EQ(players->GetPlayerCount(), 1u);

    // Command 5 sets a competitor directly; a free slot or one past the table is left alone.
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 0, 9});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 4, 9});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 900, 9});
    // No UpdateCommands call comes before this, so the new index also shows that UpdatePlayers
    // runs the waiting commands itself.
    players->UpdatePlayers();
    EXPECT_EQ(players->GetPlayer(0)->competitorIndex, 9);
}

// Removes players by slot, by user id and all at once. Game logic hears of a removal only when the
// player had a competitor index to give back.
TEST_F(PlayersTest, RemovalsTellGameLogicOnlyAboutPlayersWithACompetitor)
{
    logic->Construct();
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    Post(Remote(500, 2, "A"));
    Post(Remote(600, 3, "B"));
    Post(Remote(700, 4, "C"));
    players->UpdateCommands();
    TakeNotifications();
    ASSERT_EQ(players->GetPlayerCount(), 4u);
    // The local player took slot 0 and users 500, 600 and 700 took slots 1, 2 and 3. Slot 2 now
    // has competitor 5 and slot 3 competitor 6, while slot 1 stays without one.
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 2, 5});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 3, 6});
    players->UpdateCommands();

    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerRemove), 1, 7}); // no competitor yet
    PlayerIdCommand byId{};
    byId.header = ModuleCommandHeader(kPlayerRemoveByUserId);
    byId.id[0] = 600;
    Post(byId);
    byId.id[0] = 12345; // nobody
    Post(byId);
    players->UpdateCommands();
    EXPECT_FALSE(players->HasPlayer(1));
    EXPECT_FALSE(players->HasPlayer(2)) << "user 600 sat in slot 2";
    EXPECT_TRUE(players->HasPlayer(3));
    EXPECT_EQ(players->GetPlayerCount(), 2u);
    std::vector<Notification> sent = TakeNotifications();
    // Three remove commands give one notification: slot 1 had no competitor, and user 12345
    // matched nobody.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 2u);
    EXPECT_EQ(sent[0].answer, nullptr);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{5, 1})) << "competitor, reason 1";

    // A freed remote record is taken again, into the first free slot.
    Post(Remote(800, 1, "D"));
    players->UpdateCommands();
    ASSERT_TRUE(players->HasPlayer(1));
    EXPECT_EQ(static_cast<const RemotePlayer*>(players->GetPlayer(1))->userId, 800u);
    EXPECT_EQ(players->GetPlayer(1)->competitorIndex, -1) << "released records start clean";
    // Drops the announcement of user 800, so that the count below covers the mass removal alone.
    TakeNotifications();

    // This frees slots 1 and 3, but only slot 3 has a competitor, so a single notification for
    // competitor 6 follows.
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerRemoveAllRemote)});
    players->UpdateCommands();
    EXPECT_TRUE(players->HasPlayer(0)) << "the local player stays";
    for (uint32_t slot = 1; slot < PlayerModule::kPlayerSlots; ++slot)
        EXPECT_FALSE(players->HasPlayer(slot)) << slot;
    sent = TakeNotifications();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{6, 0})) << "competitor, reason 0";
    players->UpdatePlayers();
    EXPECT_EQ(players->GetPlayerCount(), 1u);
}

// A local player removed and bound again comes back whole: a slot, active, the new controller,
// the name, no competitor, a fresh notification; the count goes down and up again.
TEST_F(PlayersTest, ALocalPlayerRemovedCanBeAddedAgain)
{
    // Set before the bind, because a local player takes its name from userName and not from the
    // command.
    players->userName.Assign(u"Dana");
    logic->Construct();
    // The remote player goes first so that local index 0 ends up in table slot 1; the two numbers
    // then differ for the rest of the test.
    Post(Remote(500, 2, "A"));
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 1});
    players->UpdateCommands();
    ASSERT_EQ(players->GetPlayerCount(), 2u);
    ASSERT_EQ(players->GetLocalPlayer(0)->slot, 1);
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 1, 4});
    players->UpdateCommands();
    TakeNotifications();

    // The remove command goes by table slot, here 1, and not by local index. The second word is
    // the reason, as in the other removals.
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerRemove), 1, 3});
    players->UpdateCommands();
    EXPECT_FALSE(players->HasPlayer(1));
    EXPECT_FALSE(players->IsLocalPlayerActive(0));
    EXPECT_EQ(players->GetLocalPlayer(0)->slot, -1);
    EXPECT_EQ(players->GetPlayerCount(), 1u);
    ASSERT_EQ(TakeNotifications().size(), 1u) << "the removal of competitor 4";

    // Two rounds with controllers 2 and 3 show that the second add does not depend on anything the
    // first left behind.
    for (uint32_t round = 0; round < 2; ++round)
    {
        Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 2 + round});
        players->UpdateCommands();
        ASSERT_TRUE(players->HasPlayer(1)) << round;
        const LocalPlayer* local = players->GetLocalPlayer(0);
        EXPECT_EQ(players->GetPlayer(1), local) << round;
        EXPECT_EQ(local->slot, 1) << round;
        EXPECT_EQ(local->active, 1) << round;
        EXPECT_EQ(local->kind, 0u) << round;
        EXPECT_EQ(local->controllerIndex, int32_t(2 + round)) << round;
        EXPECT_EQ(local->competitorIndex, -1) << round;
        EXPECT_EQ(Text(players->GetPlayerName(1)), u"Dana") << round;
        EXPECT_TRUE(players->IsLocalPlayerActive(0)) << round;
        EXPECT_EQ(players->GetPlayerCount(), 2u) << round;
        const std::vector<Notification> sent = TakeNotifications();
        ASSERT_EQ(sent.size(), 1u) << round;
        EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{0, 1, 0xFFFFFFFFu, 0})) << round;
        Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerRemove), 1, 3});
        players->UpdateCommands();
        EXPECT_EQ(players->GetPlayerCount(), 1u) << round;
        // Empties the inbox so that the next round counts its own announcement only.
        TakeNotifications();
    }
}

// Construct has to work on a module already in use: the table, the count and every player record
// return to their unbound state without any remove command being posted.
TEST_F(PlayersTest, ConstructingAgainFreesEveryPlayerItHeld)
{
    players->userName.Assign(u"Dana");
    logic->Construct();
    Post(Remote(500, 2, "A"));
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 3});
    players->UpdateCommands();
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerSetCompetitor), 1, 4});
    players->UpdateCommands();
    ASSERT_EQ(players->GetPlayerCount(), 2u);
    ASSERT_EQ(players->GetLocalPlayer(0)->controllerIndex, 3);

    players->Construct();
    EXPECT_EQ(players->GetPlayerCount(), 0u);
    // The records are read directly because the emptied table no longer leads to them. Checking
    // each one also catches a record that has lost its slot but kept an old name, controller or
    // competitor.
    for (uint32_t i = 0; i < PlayerModule::kLocalPlayers; ++i)
    {
        const LocalPlayer& local = players->localPlayers[i];
        EXPECT_EQ(local.kind, uint32_t(Player::kLocal)) << i;
        EXPECT_EQ(local.slot, -1) << i;
        EXPECT_EQ(local.active, 0) << i;
        EXPECT_EQ(local.controllerIndex, -1) << i;
        EXPECT_EQ(local.competitorIndex, -1) << i;
        EXPECT_EQ(Text(local.name), u"") << i;
        EXPECT_FALSE(players->IsLocalPlayerActive(int32_t(i))) << i;
    }
    for (uint32_t i = 0; i < PlayerModule::kRemotePlayers; ++i)
    {
        const RemotePlayer& remote = players->remotePlayers[i];
        EXPECT_EQ(remote.kind, uint32_t(Player::kRemote)) << i;
        EXPECT_EQ(remote.slot, -1) << i;
        EXPECT_EQ(remote.active, 0) << i;
        EXPECT_EQ(remote.userId, 0u) << i;
        EXPECT_EQ(remote.competitorIndex, -1) << i;
        EXPECT_EQ(Text(remote.name), u"") << i;
    }
    for (uint32_t slot = 0; slot < PlayerModule::kPlayerSlots; ++slot)
        EXPECT_FALSE(players->HasPlayer(slot)) << slot;
}

// Posts commands the module must turn down, mixed with one valid bind, and checks that the bad
// ones neither add a player nor stop the later ones from running.
TEST_F(PlayersTest, AFullTableAndBadCommandsAddNothing)
{
    logic->Construct();
    // Eight remote players fill every slot, so the ninth add and the bind after it find no room.
    for (uint32_t i = 0; i < 8; ++i)
        Post(Remote(1000 + i, i, "P"));
    RequestStatus answer;
    Post(Remote(2000, 9, "Late", &answer));
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    players->UpdateCommands();
    EXPECT_EQ(players->GetPlayerCount(), 8u);
    EXPECT_EQ(TakeNotifications().size(), 8u) << "a ninth player is neither added nor announced";
    // The refused add leaves its request unanswered instead of reporting a failure, so a caller
    // cannot wait for a completion in this case.
    EXPECT_EQ(answer.state, 0u);
    EXPECT_FALSE(players->IsLocalPlayerActive(0));

    // Empties the table first, so the bad commands cannot be turned down merely for lack of room.
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerRemoveAllRemote)});
    // A local index past 1, a repeated bind, a cut remove, an unknown id and a cut add.
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 2, 0});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 1});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 2});
    // Sixteen bytes hold the command id but are too short for a whole PlayerTwoWordCommand, so the
    // module has to check the record's size before it uses the operands.
    const uint32_t cutRemove[4] = {kPlayerRemove, 0, 0, 0};
    ASSERT_NE(inbox->PostCopy(cutRemove, sizeof cutRemove), nullptr);
    Post(PlayerTwoWordCommand{ModuleCommandHeader(18), 0, 0});
    const PlayerAddRemoteCommand full = Remote(1, 1, "X");
    // Stops where the name begins: the user id is there, but the add must still be ignored as a
    // whole.
    ASSERT_NE(inbox->PostCopy(&full, offsetof(PlayerAddRemoteCommand, name)), nullptr);
    players->UpdateCommands();
    EXPECT_EQ(players->GetPlayerCount(), 1u);
    EXPECT_EQ(players->GetLocalPlayer(0)->controllerIndex, 1) << "the first bind holds";
    EXPECT_EQ(players->GetLocalPlayer(0)->slot, 0);
    EXPECT_FALSE(players->IsLocalPlayerActive(1));
}

// Walks userName through its sources: the default text when it is empty, the account's persona
// name while logged in, and the default again once it has been cleared while logged out.
TEST_F(PlayersTest, TheLocalNameFollowsTheAccountAndFallsBackToTheDefaultText)
{
    online_test::PublishedNetwork net;
    // Static because the link takes a lambda without captures, which can still use a static
    // variable. Changing it later redirects the module without replacing the link.
    static int32_t localIndex = 0;
    players->links.localPlayerIndex = [] { return localIndex; };
    players->links.defaultPlayerName = [] { return static_cast<const char16_t*>(u"Player"); };
    // Construct in SetUp has already read a name from the environment, which would keep the
    // default text from being used.
    players->userName.Clear(0);
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    players->UpdatePlayers();
    EXPECT_EQ(Text(players->userName), u"Player") << "an empty name takes the default text";
    EXPECT_EQ(Text(players->GetLocalPlayer(0)->name), u"Player");

    // Eight bytes are six letters, the 0xE9 byte and the terminator.
    std::memcpy(OnlineStateSeam::Login(net.module).personaName, "Speedy\xE9", 8);
    OnlineStateSeam::SetConnectionState(net.module, ConnectionService::kLoggedInState);
    OnlineStateSeam::Login(net.module).loggedIn = 1;
    players->UpdatePlayers();
    EXPECT_EQ(Text(players->userName), u"Speedy\u00E9");
    EXPECT_EQ(Text(players->GetLocalPlayer(0)->name), u"Speedy\u00E9");
    EXPECT_EQ(players->userNameFromServer, 1);

    // Out, then in under another account: the name follows.
    OnlineStateSeam::Login(net.module).loggedIn = 0;
    players->UpdatePlayers();
    EXPECT_EQ(players->userNameFromServer, 0);
    // The field is filled to its last byte with no terminator, so the reader has to stop at the
    // field's size.
    std::memset(OnlineStateSeam::Login(net.module).personaName, 'z', sizeof OnlineStateSeam::Login(net.module).personaName);
    OnlineStateSeam::Login(net.module).loggedIn = 1;
    players->UpdatePlayers();
    EXPECT_EQ(Text(players->GetLocalPlayer(0)->name), std::u16string(19, u'z'))
        << "a persona name filling its 20 bytes is cut to 19 characters";

    // Command 10 empties the name; logged out, the default returns.
    OnlineStateSeam::Login(net.module).loggedIn = 0;
    players->UpdatePlayers();
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerClearUserName)});
    players->UpdatePlayers();
    EXPECT_EQ(Text(players->userName), u"Player");

    // Without a local player index the account name is taken but no player renamed.
    localIndex = -1;
    players->userName.Clear(0);
    players->links.defaultPlayerName = [] { return static_cast<const char16_t*>(u"Other"); };
    players->UpdatePlayers();
    EXPECT_EQ(Text(players->userName), u"Other");
    EXPECT_EQ(Text(players->GetLocalPlayer(0)->name), u"Player");
    // The static outlives the test, so a repeated run in the same process would otherwise start
    // with -1.
    localIndex = 0;
}

// Changes the process environment, so the earlier values are restored at the end. The checks in
// between are EXPECT and not ASSERT, so a failed one does not skip that restore.
TEST_F(PlayersTest, TheUserNameComesFromTheEnvironmentCutTo19Characters)
{
    const char* saved = std::getenv("USERNAME");
    // Copied at once because setenv may invalidate the pointer getenv returned. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
    const std::string keep = saved != nullptr ? saved : "";
    const char* savedUser = std::getenv("USER");
    const std::string keepUser = savedUser != nullptr ? savedUser : "";
    // Twenty-five letters, a to y, of which the first nineteen, a to s, are kept.
    setenv("USERNAME", "abcdefghijklmnopqrstuvwxy", 1);
    players->Construct();
    EXPECT_EQ(Text(players->userName), u"abcdefghijklmnopqrs");
    setenv("USERNAME", "", 1);
    setenv("USER", "fallback", 1);
    players->Construct();
    EXPECT_EQ(Text(players->userName), u"fallback") << "an empty USERNAME falls back to USER";
    // Neither set: a construction empties the name the last one read.
    unsetenv("USERNAME");
    unsetenv("USER");
    players->Construct();
    EXPECT_EQ(Text(players->userName), u"") << "no name from the environment";
    if (savedUser != nullptr)
        setenv("USER", keepUser.c_str(), 1);
    else
        unsetenv("USER");
    if (saved != nullptr)
        setenv("USERNAME", keep.c_str(), 1);
    else
        unsetenv("USERNAME");
}

// Registers the module with a binding manager and reads both properties through the registered
// getters, so the registration data and the live values are checked together.
TEST_F(PlayersTest, BindsControllersConnectedAndTheLocalPlayerCount)
{
    // The heap works inside this block, so the block is declared first and destroyed after the
    // heap and the manager.
    std::vector<unsigned char> block(64 * 1024);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), uint32_t(block.size())));
    DovBinding::BindingManager manager("Game Logic Module", &heap);
    ASSERT_TRUE(PlayerModule::RegisterWithBindingManager(manager, &handle));
    const auto* type = manager.FindType(StringCrc32("PlayerModule"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Players Module");
    EXPECT_EQ(type->size, sizeof(PlayerModule));
    const auto* connected = manager.FindProperty(type, StringCrc32("AreControllersConnected"));
    const auto* count = manager.FindProperty(type, StringCrc32("LocalPlayersCount"));
    ASSERT_NE(connected, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(uint32_t(connected->valueCode), 6u);
    EXPECT_EQ(connected->arity, 1u);
    EXPECT_STREQ(connected->description, "Are the active local player's controllers connected?");
    EXPECT_EQ(uint32_t(count->valueCode), 1u);
    EXPECT_EQ(count->arity, 1u);
    EXPECT_STREQ(count->description, "Number of local players connected");
    const auto* object = manager.FindObject(StringCrc32("PlayersModule"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type, type);
    EXPECT_EQ(object->object, players.get());
    EXPECT_STREQ(object->description, "The Player's Module's current output state");

    // Calls a getter by its registered location. The fill pattern exposes a value that was not
    // written: a one-byte 1 gives 0x55555501 on a little-endian machine and is masked to 1, while
    // the count is compared as a whole word and must replace all four bytes.
    auto read = [&](const DovBinding::BindingPropertyRecord* p)
    {
        int32_t v = 0x55555555;
        EXPECT_TRUE(manager.CallGetter(players.get(), &v, 1, p->location, 0));
        return p == connected ? int32_t(v & 0xFF) : v;
    };
    EXPECT_EQ(read(connected), 1) << "no local player: connected";
    EXPECT_EQ(read(count), 0);

    // The state is written straight into the peripherals module, so no device is needed and no
    // peripherals update has to run.
    peripherals->controllerState.playerIndex = 0;
    peripherals->controllerState.deviceConnected = true;
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    players->UpdateCommands();
    EXPECT_EQ(read(count), 1);
    EXPECT_EQ(read(connected), 1);
    peripherals->controllerState.deviceConnected = false;
    EXPECT_EQ(read(connected), 0) << "the device went away";
    // Each case restores the previous condition before breaking the next, so every 0 has a single
    // cause.
    peripherals->controllerState.deviceConnected = true;
    peripherals->controllerState.playerIndex = ControllerState::kUnassigned;
    EXPECT_EQ(read(connected), 0) << "no configuration assigned";
    peripherals->controllerState.playerIndex = 0;
    players->localPlayers[0].controllerIndex = -1;
    EXPECT_EQ(read(connected), 0) << "no controller";
}

// Uses two users, each with both a friend request and an invite, so a command that marks the wrong
// user or the wrong list is caught.
TEST_F(PlayersTest, SeenCommandsMarkTheirUsersRequestOrInvite)
{
    for (uint64_t id : {0x200000001ull, 0x200000002ull})
    {
        UserMessageRecord m{};
        m.tag = 1;
        m.senderId = id;
        std::strcpy(m.senderName, "Pal");
        players->friendsList.AddFriendRequest(m, 1);
        players->invites.OnGameInviteReceived(m);
    }
    ASSERT_EQ(players->friendsList.friendRequestCount, 2u);
    ASSERT_EQ(players->invites.inviteCount, 2u);
    PlayerIdCommand seen{};
    // The id words are low then high: 1 and 2 make 0x200000001.
    seen.header = ModuleCommandHeader(kPlayerCommand16);
    seen.id[0] = 1;
    seen.id[1] = 2;
    Post(seen);
    seen.header = ModuleCommandHeader(kPlayerCommand17);
    // Only the low word changes; the high word is still 2, so this names user 0x200000002.
    seen.id[0] = 2;
    Post(seen);
    players->UpdateCommands();
    EXPECT_EQ(players->friendsList.friendRequests[0].unseen, 0) << "command 16: the first user's request";
    EXPECT_EQ(players->friendsList.friendRequests[1].unseen, 1);
    EXPECT_EQ(players->invites.invites[0].unseen, 1);
    EXPECT_EQ(players->invites.invites[1].unseen, 0) << "command 17: the second user's invite";
}

// Covers the accepted invite, the three commands that together clear it and the two flags, and the
// module's Prepare step.
TEST_F(PlayersTest, InviteCommandsAndPrepare)
{
    // An invite accepted: the join goes by its record's first eight bytes, the inviter's id.
    UserMessageRecord m{};
    m.tag = 1;
    m.senderId = 0x200000007ull;
    std::strcpy(m.senderName, "Pal");
    players->invites.OnGameInviteReceived(m);
    EXPECT_EQ(players->AcceptedInviteGameId(), 0u) << "none accepted yet";
    players->invites.DecideInvite(0x200000007ull, true);
    EXPECT_TRUE(players->HasAcceptedInvite());
    EXPECT_EQ(players->AcceptedInviteGameId(), 0x200000007ull);
    // Both flags are set by hand, so that the commands below have something to clear.
    players->invites.inviteSent = 1;
    players->friendsList.friendAdded = 1;
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerCommand6)});
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerCommand7)});
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerCommand8)});
    players->UpdateCommands();
    EXPECT_FALSE(players->HasAcceptedInvite());
    EXPECT_EQ(players->invites.inviteSent, 0);
    EXPECT_EQ(players->friendsList.friendAdded, 0) << "the friends screens told of the new friend";

    // A false count with no players behind it, so the 0 below can only come from Prepare resetting
    // it.
    players->playerCount = 5;
    EXPECT_TRUE(players->Prepare()) << "done on its first call";
    EXPECT_EQ(players->running, 1);
    EXPECT_EQ(players->GetPlayerCount(), 0u);
    EXPECT_FALSE(handle.IsBusy());
}

// Uses the base fixture because Construct has to run after the network is published and logged in.
// Five commands are queued first, and their effects are told apart by action state, friend cache,
// invites and network requests.
TEST_F(PlayerCommandsTest, FriendAndInviteCommandsStartTheirActions)
{
    online_test::PublishedNetwork net;
    net.LogIn();
    SeamFriendList seam(net.module);
    seam.Add(0x500000007ull, "Pal");
    players->Construct();
    UserMessageRecord invite{};
    invite.tag = 1;
    invite.senderId = 0x100000009ull;
    std::strcpy(invite.senderName, "Host");
    players->invites.OnGameInviteReceived(invite);
    players->friendsList.fetchState = 4;

    PlayerTextCommand empty{};
    empty.header = ModuleCommandHeader(kPlayerStartFriendRequest);
    Post(empty);
    PlayerTextCommand full{};
    full.header = ModuleCommandHeader(kPlayerLookupUser);
    std::memset(full.text, 'n', sizeof full.text);
    Post(full);
    PlayerIdCommand remove{};
    remove.header = ModuleCommandHeader(kPlayerRemoveFriend);
    // Low word 7 and high word 5 make 0x500000007, the id under which Pal was added.
    remove.id[0] = 7;
    remove.id[1] = 5;
    Post(remove);
    PlayerIdDecisionCommand decide{};
    decide.header = ModuleCommandHeader(kPlayerGameInviteDecision);
    decide.id[0] = 9;
    decide.id[1] = 1;
    decide.decision = 1;
    Post(decide);
    PlayerIdCommand send{};
    send.header = ModuleCommandHeader(kPlayerStartGameInvite);
    send.id[0] = 0xAB;
    Post(send);
    // The event step starts the three subscriptions while connected.
    players->UpdateEvents();
    std::vector<online_test::PostedRequest> posted = net.Take();
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[0].kind, 50u);
    EXPECT_EQ(posted[1].kind, 53u);
    EXPECT_EQ(posted[2].kind, 54u);
    players->UpdateCommands();

    // The empty name ends its action with an error and sends no request.
    EXPECT_STREQ(players->friendsList.GetActionError(1), "persona_empty");
    EXPECT_TRUE(players->friendsList.HasActionFinished(2));
    EXPECT_LT(players->friendsList.cache.Find("Pal"), 0) << "removed by its user id";
    EXPECT_TRUE(players->HasAcceptedInvite());
    EXPECT_EQ(players->invites.GetAcceptedInvite().senderUserId, 0x100000009ull);
    EXPECT_EQ(players->invites.inviteCount, 0u);
    posted = net.Take();
    // Of the five commands, only the user lookup and the game invite appear here, in the order
    // they were posted.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 41u);
    EXPECT_EQ(std::string(posted[0].As<FriendNameMessage>().name), std::string(19, 'n'))
        << "a name filling its 20 bytes is cut and terminated";
    EXPECT_EQ(posted[1].kind, 49u);
    EXPECT_EQ(posted[1].As<UserMessageRequest>().userId, 0xABu);
    EXPECT_EQ(posted[1].As<UserMessageRequest>().type, 1u);
    // The network object is a local and is destroyed before the fixture's module, so the module
    // lets go of its listeners while the network still exists.
    players->Release();
    EXPECT_EQ(players->events.listenerCount, 0u);
    EXPECT_EQ(players->friendsList.cache.nameCount, 0u);
}

namespace
{
// Two players of an online game as the game's player slots hold them: this machine's, and a
// remote one whose 64-bit id needs both words.
GamePlayer SlotPlayer(uint64_t id, uint32_t slotNumber, bool local, const char* name)
{
    GamePlayer p;
    p.id = id;
    p.slotNumber = slotNumber;
    p.local = local;
    // Copies at most one character less than the field holds and leaves the last byte untouched.
    std::strncpy(p.personaName, name, sizeof p.personaName - 1);
    return p;
}
} // namespace

// The online game's player slots post their commands straight into this module's inbox: the
// announced remote player gets a slot whose number comes back as its game player index, and
// it leaves again by id, then with everyone.
TEST_F(PlayersTest, TheOnlineGamesPlayerSlotsAddAndRemoveRemotePlayersThroughTheInbox)
{
    logic->Construct();
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 0});
    players->UpdateCommands();
    ASSERT_TRUE(players->HasPlayer(0));

    NetworkMessageChannels channels{6};
    RecordList none;
    auto slots = std::make_unique<GamePlayerSlots>();
    // Connects the two sides directly: what the slots post, the players module reads from the same
    // inbox on its next update.
    slots->playerInbox = inbox.get();
    slots->topology = GamePlayerSlots::kFailoverTopology;
    GamePlayer me = SlotPlayer(10, 1, true, "Dana");
    // The id splits into low word 0x23456789 and high word 1, so losing either word would break
    // the match on removal.
    GamePlayer rival = SlotPlayer(0x123456789ull, 3, false, "Rival");
    slots->AddPlayer(&me);
    slots->AddPlayer(&rival);
    // EarlyUpdate posts the add for the remote player, and UpdateCommands then has to run for the
    // module to take it and answer with a slot.
    slots->EarlyUpdate(channels);
    players->UpdateCommands();
    ASSERT_TRUE(players->HasPlayer(1));
    const auto* remote = static_cast<const RemotePlayer*>(players->GetPlayer(1));
    EXPECT_EQ(remote->kind, 1u);
    EXPECT_EQ(remote->userId, 0x123456789ull);
    EXPECT_EQ(Text(remote->name), u"Rival");
    const std::vector<Notification> sent = TakeNotifications();
    // The first notification is the local bind from the start of the test, still unread. This
    // machine's own player adds none.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].words, (std::vector<uint32_t>{1, 1, 2, 0}))
        << "remote, slot 1, slot number 3 one less in the failover topology";

    // Picks up the answer the module wrote; before this step the remote player's slot has not yet
    // become its game player index.
    slots->LateUpdate(none, channels);
    EXPECT_EQ(slots->GetPlayerId(1), 0x123456789ull) << "the players module's slot is the game player index";
    EXPECT_EQ(slots->GetPlayerId(0), 10u) << "this machine's player kept its own index";

    // The removal needs no EarlyUpdate in between: the next UpdateCommands already finds it in the
    // inbox.
    slots->RemovePlayer(&rival);
    players->UpdateCommands();
    EXPECT_FALSE(players->HasPlayer(1)) << "the left player is gone from the module by its id";
    EXPECT_TRUE(players->HasPlayer(0));

    slots->AddPlayer(&rival);
    slots->EarlyUpdate(channels);
    players->UpdateCommands();
    ASSERT_TRUE(players->HasPlayer(1));
    slots->Clear();
    players->UpdateCommands();
    EXPECT_FALSE(players->HasPlayer(1)) << "everyone left: no remote player stays";
    EXPECT_TRUE(players->HasPlayer(0)) << "the local player stays";
    EXPECT_EQ(inbox->GetCount(), 0);
}
