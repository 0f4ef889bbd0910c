#include "app/application/game_application_test_support.h"

#include <cstring>

#include "network/friends_messages.h"
#include "ui/viewmodels/view_model_set.h"

namespace friends_screen_links_tests
{
UserMessageRecord Message(uint64_t sender, const char* name, uint32_t tag)
{
    UserMessageRecord m{};
    m.senderId = sender;
    std::strncpy(m.senderName, name, sizeof m.senderName);
    m.tag = tag;
    m.timestamp = 77;
    return m;
}

// The friends screens of the running game read the players module's requests and invites, and
// their "seen" commands reach its inbox.
TEST_F(GameApplicationTest, TheFriendsScreensReadThePlayersModulesRequestsAndInvites)
{
    Initialise();
    DovViewModels::ViewModelSet& set = app->gameLogic.GetViewModelSet();
    const DovViewModels::FriendsLinks* links = set.Links().friends;
    ASSERT_NE(links, nullptr);
    DovViewModels::FriendRequestsViewModel& requests = set.friendRequests;

    // Not yet running: the requests screen reads nothing.
    app->player.friendsList.OnFriendRequestReceived(Message(0x1122334455667788ull, "Marisol", 0));
    requests.Update();
    EXPECT_EQ(requests.Count, 0);

    for (int i = 0; i < 100 && !app->player.Prepare(); ++i)
    {
    }
    ASSERT_TRUE(links->playersReady(links->context));
    app->player.friendsList.OnFriendRequestReceived(Message(4400012, "Teodor", 0));
    requests.Update();
    ASSERT_EQ(requests.Count, 2);
    EXPECT_EQ(requests.FriendRequestsList[0].FenraId, 0x1122334455667788ll);
    EXPECT_STREQ(requests.FriendRequestsList[0].Name, "Marisol");
    EXPECT_EQ(requests.FriendRequestsList[1].FenraId, 4400012);
    EXPECT_STREQ(requests.FriendRequestsList[1].Name, "Teodor");
    EXPECT_EQ(requests.FriendRequestsList[2].FenraId, 0);

    // No feedback group is loaded, so no message goes out and both requests stay new.
    DovViewModels::PendingFriendItem item;
    app->player.UpdateCommands();
    ASSERT_TRUE(links->request(links->context, 1, item));
    EXPECT_TRUE(item.isNew);
    EXPECT_FALSE(links->groupReady(links->context, DovViewModels::FriendRequestsViewModel::kGroup));

    // "Seen" for the second request reaches the players module, which marks that one only.
    links->postCommand(links->context, DovViewModels::FriendRequestsViewModel::kRequestSeen, 4400012);
    app->player.UpdateCommands();
    ASSERT_TRUE(links->request(links->context, 0, item));
    EXPECT_TRUE(item.isNew);
    ASSERT_TRUE(links->request(links->context, 1, item));
    EXPECT_EQ(item.id, 4400012);
    EXPECT_FALSE(item.isNew);
    EXPECT_FALSE(links->request(links->context, 2, item));

    // Game invites: the inviter is known to the carousel, and its "seen" command marks it.
    app->player.invites.OnGameInviteReceived(Message(9001, "Ines", 1));
    EXPECT_EQ(links->inviteCount(links->context), 1u);
    EXPECT_TRUE(links->hasInviteFrom(links->context, 9001));
    EXPECT_FALSE(links->hasInviteFrom(links->context, 4400012));
    ASSERT_TRUE(links->invite(links->context, 0, item));
    EXPECT_STREQ(item.name, "Ines");
    EXPECT_TRUE(item.isNew);
    links->postCommand(links->context, DovViewModels::FriendsCarouselViewModel::kInviteSeen, 9001);
    app->player.UpdateCommands();
    ASSERT_TRUE(links->invite(links->context, 0, item));
    EXPECT_FALSE(item.isNew);

    // Without the online hub there is no friends list and no online game.
    EXPECT_FALSE(links->hasFriendList(links->context));
    EXPECT_EQ(links->friendCount(links->context), 0u);
    EXPECT_FALSE(links->inOnlineGame(links->context));
    EXPECT_EQ(links->currentGame(links->context), 0u);
}
} // namespace friends_screen_links_tests
