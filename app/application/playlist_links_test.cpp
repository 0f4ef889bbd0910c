// The online playlists as the running game's links read them: the flow's four playlist entries,
// the lobby manager's player count and the playlist source's count and entries, all over the mode
// manager's one held list.
#include <gtest/gtest.h>

#include <vector>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/flow_game_links.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/playlist_test_data.h"
#include "ui/viewmodels/player_list_view_model.h"

namespace playlist_links_test
{
using playlist_test::Playlist;
using playlist_test::PlaylistData;

// Each row is id, player limit, name and events. Id 21 stands twice on purpose: a lookup by id has
// to stop at the first row (4 players, event 1102), while a read by index has to show both.
const std::vector<Playlist> kPlaylists = {{7, 8, 0x52414345, {1101, 1102, 1103}},
                                          {21, 4, 0x50555253, {1102}},
                                          {21, 6, 0, {3003}}};

// SetUp starts the application but holds no list, so a test can check the empty answers first and
// call Hold when it wants playlists.
class PlaylistLinks : public GameApplicationTest
{
protected:
    void SetUp() override
    {
        GameApplicationTest::SetUp();
        Initialise();
    }
    // Builds the record into the view and then has the mode manager take it up, in that order
    // because HoldPlaylists is passed nothing. A further call in the same test replaces the list.
    void Hold(const std::vector<Playlist>& playlists)
    {
        ModeManager& modes = app->gameLogic.modes;
        modes.viewRecord = data.Build(playlists);
        modes.HoldPlaylists();
    }
    void TearDown() override
    {
        // The list, its state and the view record are cleared before the base teardown, as all
        // three are reached through the application.
        app->gameLogic.modes.playlists.Reset();
        app->gameLogic.modes.playlists.state = 0;
        app->gameLogic.modes.viewRecord = {};
        GameApplicationTest::TearDown();
    }
    // A member rather than a local of Hold, so whatever a built record refers to in it lasts
    // through the test and its TearDown.
    PlaylistData data;
};

// The links are fetched once, before any list is held, and used again afterwards, so they must
// look the list up at each call.
TEST_F(PlaylistLinks, TheFlowReadsEachPlaylistByIdAndNothingForAnUnknownOne)
{
    const FlowGameLinks& links = GetFlowGameLinks();
    ASSERT_NE(links.findPlaylist, nullptr);
    ASSERT_NE(links.getPlaylistMaxPlayers, nullptr);
    ASSERT_NE(links.getPlaylistEventCount, nullptr);
    ASSERT_NE(links.getPlaylistEventId, nullptr);
    // The game's own data has not come in: no list is held yet.
    EXPECT_FALSE(links.findPlaylist(7));
    EXPECT_EQ(links.getPlaylistMaxPlayers(7), 0u);
    EXPECT_EQ(links.getPlaylistEventCount(7), 0u);
    EXPECT_EQ(links.getPlaylistEventId(7, 0), 0u);

    Hold(kPlaylists);
    EXPECT_TRUE(links.findPlaylist(7));
    EXPECT_EQ(links.getPlaylistMaxPlayers(7), 8u);
    ASSERT_EQ(links.getPlaylistEventCount(7), 3u);
    EXPECT_EQ(links.getPlaylistEventId(7, 0), 1101u);
    EXPECT_EQ(links.getPlaylistEventId(7, 1), 1102u);
    EXPECT_EQ(links.getPlaylistEventId(7, 2), 1103u);
    EXPECT_EQ(links.getPlaylistEventId(7, 3), 0u) << "past the last event";
    EXPECT_TRUE(links.findPlaylist(21));
    // 4 and not 6: the second row with id 21 can't be reached by id, nor can its event 3003.
    EXPECT_EQ(links.getPlaylistMaxPlayers(21), 4u) << "the first entry of the id";
    EXPECT_EQ(links.getPlaylistEventCount(21), 1u);
    EXPECT_EQ(links.getPlaylistEventId(21, 0), 1102u);
    // Values that occur in the rows but not as ids: 0 is a name, 8 a player limit and 1101 an
    // event. A lookup matching the wrong field would find them.
    for (uint32_t unknown : {0u, 8u, 1101u})
    {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(links.findPlaylist(unknown));
        EXPECT_EQ(links.getPlaylistMaxPlayers(unknown), 0u);
        EXPECT_EQ(links.getPlaylistEventCount(unknown), 0u);
        EXPECT_EQ(links.getPlaylistEventId(unknown, 0), 0u);
    }
}

TEST_F(PlaylistLinks, TheLobbyReadsThePlaylistsPlayerCount)
{
    LobbyManager::Links& lobby = app->gameLogic.lobby.links;
    ASSERT_NE(lobby.playlistPlayers, nullptr);
    // 77 is no row's player limit, so finding it unchanged shows that a failed call wrote nothing.
    uint32_t count = 77;
    EXPECT_FALSE(lobby.playlistPlayers(lobby.context, 7, count)) << "no list held";
    EXPECT_EQ(count, 77u);

    Hold(kPlaylists);
    EXPECT_TRUE(lobby.playlistPlayers(lobby.context, 7, count));
    EXPECT_EQ(count, 8u);
    EXPECT_TRUE(lobby.playlistPlayers(lobby.context, 21, count));
    EXPECT_EQ(count, 4u);
    // Set again because the successful call before left 4 here, which would hide a stray write of
    // the same number.
    count = 77;
    EXPECT_FALSE(lobby.playlistPlayers(lobby.context, 22, count));
    EXPECT_EQ(count, 77u) << "an unknown playlist leaves the count";
}

// Reading by index keeps duplicates: entries 1 and 2 both have id 21 but differ in limit, name and
// events.
TEST_F(PlaylistLinks, ThePlaylistSourceReadsEveryEntryInTableOrder)
{
    const PlayerScreensWorld::Links& screens = PlayerScreensWorld::GetLinks();
    ASSERT_NE(screens.playlistCount, nullptr);
    ASSERT_NE(screens.playlistAt, nullptr);
    EXPECT_EQ(screens.playlistCount(), 0u);
    EXPECT_EQ(screens.playlistAt(0), nullptr);

    Hold(kPlaylists);
    ASSERT_EQ(screens.playlistCount(), 3u);
    // The columns here run id, name, limit, events, while kPlaylists puts the limit before the
    // name.
    const struct
    {
        uint32_t id, name;
        int32_t limit;
        std::vector<uint32_t> events;
    } expected[] = {{7, 0x52414345, 8, {1101, 1102, 1103}}, {21, 0x50555253, 4, {1102}}, {21, 0, 6, {3003}}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const PlayerScreensWorld::Playlist* p = screens.playlistAt(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->id, expected[i].id);
        EXPECT_EQ(p->name, expected[i].name);
        EXPECT_EQ(p->description, 0u) << "the data gives no description";
        EXPECT_EQ(p->playerLimit, expected[i].limit);
        ASSERT_NE(p->events, nullptr);
        // Copying the range into a vector compares length, order and values at once.
        EXPECT_EQ(std::vector<uint32_t>(p->events, p->events + p->eventCount), expected[i].events);
        EXPECT_EQ(p->copSpeedwall, nullptr);
        EXPECT_EQ(p->racerSpeedwall, nullptr);
    }
    EXPECT_EQ(screens.playlistAt(3), nullptr);

    // A second list replaces the first everywhere.
    Hold({{40, 2, 0, {5}}});
    // 1 and not 4: holding a list doesn't append to the previous one.
    EXPECT_EQ(screens.playlistCount(), 1u);
    ASSERT_NE(screens.playlistAt(0), nullptr);
    EXPECT_EQ(screens.playlistAt(0)->id, 40u);
    EXPECT_FALSE(GetFlowGameLinks().findPlaylist(7));
    EXPECT_TRUE(GetFlowGameLinks().findPlaylist(40));
}
} // namespace playlist_links_test

namespace playlist_links_test
{
// The lobby records where an event starts from with the challenges, and without an online game
// reads no capacity, no post-game state and no player attributes.
TEST_F(PlaylistLinks, TheLobbyRecordsTheStartOriginWithTheChallenges)
{
    LobbyManager::Links& lobby = app->gameLogic.lobby.links;
    lobby.setStartOrigin(lobby.context, "lobby", "host");
    EXPECT_STREQ(app->gameLogic.challenges.startOriginWhere, "lobby");
    EXPECT_STREQ(app->gameLogic.challenges.startOriginHow, "host");
    // The second call overwrites the stored origin, so the latest start is the one kept.
    lobby.setStartOrigin(lobby.context, "lobby", "client");
    EXPECT_STREQ(app->gameLogic.challenges.startOriginHow, "client");

    EXPECT_EQ(lobby.gameMaxPlayers(lobby.context), 0u);
    EXPECT_FALSE(lobby.isPostGame(lobby.context));
    // The answer is a null pointer, not an empty string, so a caller must test it before reading
    // text.
    EXPECT_EQ(lobby.playerAttribute(lobby.context, 0, "cop"), nullptr);
}
} // namespace playlist_links_test
