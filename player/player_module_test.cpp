#include "player/player_module.h"

#include <gtest/gtest.h>

#include <memory>

#include "network/online_peer_test_support.h"

namespace
{
using namespace VX::Player;

class PlayerCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetInboxSlot(InboxSlot::Player);
        saved[1] = d.GetHandleSlot(HandleSlot::Player);
        d.SetInboxSlot(InboxSlot::Player, inbox.get());
        d.SetHandleSlot(HandleSlot::Player, &handle);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::Player, saved[0]);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, saved[1]);
    }
    template <class Command> void Post(const Command& c) { ASSERT_NE(inbox->PostCopy(&c, sizeof c), nullptr); }

    std::unique_ptr<PlayerModule> players = std::make_unique<PlayerModule>();
    std::unique_ptr<PlayerInbox> inbox = std::make_unique<PlayerInbox>();
    ModuleHandle handle{players.get()};
    void* saved[2] = {};
};
} // namespace

TEST_F(PlayerCommandsTest, RemoveBindAndForgetTheInviteAreCarriedOutInOrder)
{
    players->SetPlayer(2, {});
    players->SetPlayer(5, {});
    players->invites.decisionAccepted = 1;
    players->acceptedInviteGameId = 99;
    ASSERT_TRUE(players->HasAcceptedInvite());
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerRemove), 5, 0});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerBind), 0, 3});
    Post(PlayerPlainCommand{ModuleCommandHeader(kPlayerCommand6)});
    Post(PlayerTwoWordCommand{ModuleCommandHeader(kPlayerRemove), 900, 0});
    players->UpdateCommands();
    EXPECT_TRUE(players->HasPlayer(2));
    EXPECT_FALSE(players->HasPlayer(5));
    EXPECT_EQ(players->localPlayer.active, 1);
    EXPECT_EQ(players->localPlayer.controller, 3u);
    EXPECT_FALSE(players->HasAcceptedInvite());
    EXPECT_EQ(players->acceptedInviteGameId, 0u);
    EXPECT_EQ(inbox->GetCount(), 0) << "the inbox is drained";
    EXPECT_FALSE(handle.IsBusy());

    // A cut command is skipped.
    const uint32_t shortRemove[4] = {kPlayerRemove, 0, 0, 0};
    ASSERT_NE(inbox->PostCopy(shortRemove, sizeof shortRemove), nullptr);
    players->UpdateCommands();
    EXPECT_TRUE(players->HasPlayer(2));
}

TEST_F(PlayerCommandsTest, FriendAndInviteCommandsStartTheirActions)
{
    online_test::PublishedNetwork net;
    net.LogIn();
    net.module.connectedToServer = 1;
    net.module.friendList.present = 1;
    net.module.friendList.Add(0x500000007ull, "Pal");
    players->Construct();
    IncomingUserMessage invite{};
    invite.type = 1;
    invite.senderId[0] = 9;
    invite.senderId[1] = 1;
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

    EXPECT_STREQ(players->friendsList.GetActionError(1), "persona_empty");
    EXPECT_TRUE(players->friendsList.HasActionFinished(2));
    EXPECT_LT(players->friendsList.cache.Find("Pal"), 0) << "removed by its user id";
    EXPECT_TRUE(players->HasAcceptedInvite());
    EXPECT_EQ(players->invites.GetAcceptedInvite().senderUserId, 0x100000009ull);
    EXPECT_EQ(players->invites.inviteCount, 0u);
    posted = net.Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 41u);
    EXPECT_EQ(std::string(posted[0].As<FriendNameMessage>().name), std::string(19, 'n'))
        << "a name filling its 20 bytes is cut and terminated";
    EXPECT_EQ(posted[1].kind, 49u);
    EXPECT_EQ(posted[1].As<UserMessageRequest>().userId, 0xABu);
    EXPECT_EQ(posted[1].As<UserMessageRequest>().type, 1u);
    players->Release();
    EXPECT_EQ(players->events.listenerCount, 0u);
    EXPECT_EQ(players->friendsList.cache.nameCount, 0u);
}
