#include "player/player_module.h"

#include <gtest/gtest.h>

#include <memory>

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
    players->acceptedInvite = 1;
    players->acceptedInviteGameId = 99;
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
