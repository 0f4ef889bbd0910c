/*
 * Runs Lua chunks against the friend and invite functions and checks both ends: the values a
 * script gets back and the commands left in the player inbox. The fixture puts its own player
 * module and inbox into the global module directory and restores the old slots afterwards. Script
 * calls only queue commands, so the tests call UpdateCommands before they poll for results.
 */
#include "gamelogic/scriptapi/online_script_functions.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "network/online_peer_test_support.h"
#include "player/player_module.h"
#include "network/online_state_seam.h"

namespace online_script_functions_test
{
using namespace VX::Player;

// Member order matters: seam is built from net.module, and handle takes the pointer that players
// already owns.
class FriendActionsFromLua : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetInboxSlot(InboxSlot::Player);
        saved[1] = d.GetHandleSlot(HandleSlot::Player);
        d.SetInboxSlot(InboxSlot::Player, inbox.get());
        d.SetHandleSlot(HandleSlot::Player, &handle);
        net.LogIn();
        seam.Present();
        players->Construct();
        L = luaL_newstate();
        luaL_openlibs(L);
        OnlineScripts::RegisterFriendActions(L);
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown, so the slots are restored while inbox, handle
        // and players still exist and the directory is not left pointing at them.
        lua_close(L);
        GetModuleDirectory().SetInboxSlot(InboxSlot::Player, saved[0]);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, saved[1]);
    }
    // Runs the chunk and gives its results as texts ("nil", "true", numbers as Lua writes them).
    std::vector<std::string> Run(const char* chunk)
    {
        // LUA_MULTRET keeps all results, so whatever lies above this height after the call belongs
        // to the chunk.
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_loadstring(L, chunk), 0) << chunk;
        EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << (lua_isstring(L, -1) ? lua_tostring(L, -1) : chunk);
        std::vector<std::string> out;
        for (int i = top + 1; i <= lua_gettop(L); ++i)
        {
            // Booleans and nil need their own branches because lua_tostring gives null for them.
            // It does so for tables and functions too, so a chunk must not return those.
            if (lua_isboolean(L, i))
                out.push_back(lua_toboolean(L, i) ? "true" : "false");
            else if (lua_isnil(L, i))
                out.push_back("nil");
            else
                out.push_back(lua_tostring(L, i));
        }
        // Popped only after copying, as a lua_tostring pointer is good only while its value is on
        // the stack.
        lua_settop(L, top);
        return out;
    }
    // Reads the first 32-bit word of each entry's data as the command id, in inbox order.
    std::vector<uint32_t> PostedIds()
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < inbox->GetCount(); ++i)
            ids.push_back(*static_cast<const uint32_t*>(inbox->GetEntry(i).data));
        return ids;
    }

    online_test::PublishedNetwork net;
    SeamFriendList seam{net.module};
    std::unique_ptr<PlayerModule> players = std::make_unique<PlayerModule>();
    std::unique_ptr<PlayerInbox> inbox = std::make_unique<PlayerInbox>();
    ModuleHandle handle{players.get()};
    void* saved[2] = {};
    lua_State* L = nullptr;
};

TEST_F(FriendActionsFromLua, StartersPostTheirCommandsAndReturnThePollNumbers)
{
    // The last value counts what HandleGameInviteDecision returns, which is nothing; the two zeros
    // before it are real return values.
    const std::vector<std::string> polls =
        Run("return StartFriendRequest('Ann'), RemoveFriend(12), LookupFenraUser('Bo'), "
            "HandleFriendRequestDecision(5, true), StartGameInvite(7), select('#', HandleGameInviteDecision(9, false))");
    const std::vector<std::string> expected = {"1", "2", "3", "0", "0", "0"};
    EXPECT_EQ(polls, expected);
    const std::vector<uint32_t> ids = PostedIds();
    const std::vector<uint32_t> expectedIds = {9, 14, 15, 12, 11, 13};
    EXPECT_EQ(ids, expectedIds);
    const auto* decision = static_cast<const PlayerIdDecisionCommand*>(inbox->GetEntry(3).data);
    EXPECT_EQ(decision->id[0], 5u);
    EXPECT_EQ(decision->decision, 1);
    const auto* text = static_cast<const PlayerTextCommand*>(inbox->GetEntry(2).data);
    EXPECT_STREQ(text->text, "Bo");
    // A user id the script cannot mean posts nothing, and still returns its number.
    EXPECT_EQ(Run("return RemoveFriend(-5), StartGameInvite(0/0)"), (std::vector<std::string>{"2", "0"}));
    // Still the six entries of the first chunk. In Lua 0/0 is NaN, which passes lua_isnumber, so
    // it is the command function that turns it down.
    EXPECT_EQ(inbox->GetCount(), 6);
}

TEST_F(FriendActionsFromLua, PollsReadTheActionsResults)
{
    EXPECT_EQ(Run("return HasFriendListActionFinished(1), GetFriendListActionError(1)"),
              (std::vector<std::string>{"false", ""}));
    // The nil becomes an empty name, so actions 1 and 3 both end in persona_empty, while the
    // decision completes action 0.
    Run("StartFriendRequest(''); LookupFenraUser(nil); HandleFriendRequestDecision(77, true)");
    players->UpdateCommands();
    EXPECT_EQ(Run("return HasFriendListActionFinished(1), WasFriendListActionSuccessful(1), GetFriendListActionError(1)"),
              (std::vector<std::string>{"true", "false", "persona_empty"}));
    EXPECT_EQ(Run("return GetFriendListActionError(3), HasFriendListActionFinished(0), "
                  "WasFriendListActionSuccessful(0), GetFriendListActionError(0)"),
              (std::vector<std::string>{"persona_empty", "true", "true", "none"}));
    // Only actions 0 to 3 exist; the invite manager has action 0 alone.
    EXPECT_EQ(Run("return HasFriendListActionFinished(4), GetFriendListActionError(-1), "
                  "WasFriendListActionSuccessful(2)"),
              (std::vector<std::string>{"false", "", "false"}));
    EXPECT_EQ(Run("return HasInviteManagerActionFinished(0), GetInviteManagerActionError(0)"),
              (std::vector<std::string>{"false", ""}));
    // With a current game and player 31 in its slots, inviting 31 must finish with
    // already_in_game.
    OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    GamePlayer remote;
    remote.id = 31;
    net.module.GetPlayerSlots().AddPlayer(&remote);
    Run("StartGameInvite(31)");
    players->UpdateCommands();
    EXPECT_EQ(Run("return HasInviteManagerActionFinished(0), GetInviteManagerActionError(0), "
                  "HasInviteManagerActionFinished(1)"),
              (std::vector<std::string>{"true", "already_in_game", "false"}));
    // The slots were given the address of a local, so they are emptied before it goes out of
    // scope.
    net.module.GetPlayerSlots().Clear();
}
} // namespace online_script_functions_test
