// The online playlists and the game modes' lobby values as the world data tool writes them, read
// by the running game: the mode manager holds the playlist list once its data is in, and the
// flow's playlist links, the lobby manager's player count and the playlist source read it; the
// lobby's team limits and car-choice times come from the game-mode definitions.
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "flow/behaviours/flow_game_links.h"
#include "tools/world_data/game_logic_data.h"
#include "ui/viewmodels/player_list_view_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace playlist_data_test
{
struct PlaylistSeen
{
    bool found = false;
    uint32_t maxPlayers = 0;
    std::vector<uint32_t> events;
    bool lobbyFound = false;
    uint32_t lobbyCount = 0;
};

struct ModeSeen
{
    bool limitsFound = false;
    GameModeDefinitionFields::TeamLimits limits;
    uint32_t publicSeconds = 0;
    uint32_t privateSeconds = 0;
};

struct Seen
{
    uint32_t frames = 0;
    bool loaded = false;
    PlaylistSeen playlists[3]; // 7, 8 and an id the data does not hold
    // The playlist source's entries in table order: id, name, player limit, events.
    std::vector<PlayerScreensWorld::Playlist> screens;
    std::vector<std::vector<uint32_t>> screenEvents;
    ModeSeen modes[2]; // the race's and the pursuit's
    bool unknownEventLimits = true;
};

void Watch(GameApplication& app, void* context)
{
    Seen& s = *static_cast<Seen*>(context);
    ++s.frames;
    GameLogicModuleData& logic = app.gameLogic;
    if (!s.loaded && logic.modes.loadState == ModeManager::kLoaded && logic.challenges.IsLoaded())
    {
        s.loaded = true;
        const FlowGameLinks& flow = GetFlowGameLinks();
        const LobbyManager::Links& lobby = logic.lobby.links;
        const uint32_t ids[3] = {WorldData::kRacePlaylist, WorldData::kPursuitPlaylist, 9};
        for (uint32_t i = 0; i < 3; ++i)
        {
            PlaylistSeen& p = s.playlists[i];
            if (flow.findPlaylist == nullptr || lobby.playlistPlayers == nullptr)
                break;
            p.found = flow.findPlaylist(ids[i]);
            p.maxPlayers = flow.getPlaylistMaxPlayers(ids[i]);
            for (uint32_t e = 0; e < flow.getPlaylistEventCount(ids[i]); ++e)
                p.events.push_back(flow.getPlaylistEventId(ids[i], e));
            p.lobbyFound = lobby.playlistPlayers(lobby.context, ids[i], p.lobbyCount);
        }
        const PlayerScreensWorld::Links& screens = PlayerScreensWorld::GetLinks();
        const uint32_t count = screens.playlistCount != nullptr ? screens.playlistCount() : 0;
        for (uint32_t i = 0; i < count; ++i)
            if (const PlayerScreensWorld::Playlist* p = screens.playlistAt(i))
            {
                s.screens.push_back(*p);
                s.screenEvents.push_back(std::vector<uint32_t>(p->events, p->events + p->eventCount));
            }
        const int32_t events[2] = {WorldData::kRaceChallenge, WorldData::kPursuitChallenge};
        const uint32_t modeIds[2] = {WorldData::kRaceModeId, WorldData::kPursuitModeId};
        for (uint32_t i = 0; i < 2; ++i)
        {
            ModeSeen& m = s.modes[i];
            m.limitsFound = logic.modes.GetEventTeamLimits(uint32_t(events[i]), m.limits);
            VastrelReference definition;
            logic.modes.FindGameModeDefinition(definition, modeIds[i]);
            GameModeDefinitionFields::GetCarChoiceSeconds(definition, true, m.publicSeconds);
            GameModeDefinitionFields::GetCarChoiceSeconds(definition, false, m.privateSeconds);
        }
        GameModeDefinitionFields::TeamLimits unknown;
        s.unknownEventLimits = logic.modes.GetEventTeamLimits(4321, unknown);
    }
    if (s.loaded || s.frames >= 600)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class PlaylistData : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-playlists");
        options.afterFrame = Watch;
        options.afterFrameContext = &seen;
        // The test reads the data itself: no game flow.
        options.withoutFlow = true;
    }

    Seen seen;
};

TEST_F(PlaylistData, TheRunningGameReadsThePlaylistsAndTheModesLobbyValues)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_TRUE(seen.loaded) << "the game-logic data did not load in " << seen.frames << " frames";

    // Playlist 7 plays the race and playlist 8 the pursuit, each for up to eight players; 9 is
    // none of the world's.
    const struct
    {
        bool found;
        uint32_t maxPlayers;
        std::vector<uint32_t> events;
    } playlists[3] = {{true, 8, {1101}}, {true, 8, {1102}}, {false, 0, {}}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const PlaylistSeen& p = seen.playlists[i];
        EXPECT_EQ(p.found, playlists[i].found);
        EXPECT_EQ(p.maxPlayers, playlists[i].maxPlayers);
        EXPECT_EQ(p.events, playlists[i].events);
        EXPECT_EQ(p.lobbyFound, playlists[i].found);
        EXPECT_EQ(p.lobbyCount, playlists[i].maxPlayers);
    }

    // The playlist source: both, in the data's order, named by their events' names.
    ASSERT_EQ(seen.screens.size(), 2u);
    EXPECT_EQ(seen.screens[0].id, 7u);
    EXPECT_EQ(seen.screens[0].name, 0x52414345u);
    EXPECT_EQ(seen.screens[0].playerLimit, 8);
    EXPECT_EQ(seen.screenEvents[0], (std::vector<uint32_t>{1101}));
    EXPECT_EQ(seen.screens[1].id, 8u);
    EXPECT_EQ(seen.screens[1].name, 0x50555253u);
    EXPECT_EQ(seen.screens[1].playerLimit, 8);
    EXPECT_EQ(seen.screenEvents[1], (std::vector<uint32_t>{1102}));

    // The race's mode: no cops, two racers (its grid's two places); the pursuit's: one to four of
    // each. Both give 5 s to choose a car in a public lobby and 60 s in a private one.
    const struct
    {
        int32_t minCops, maxCops, minRacers, maxRacers;
    } limits[2] = {{0, 0, 2, 2}, {1, 4, 1, 4}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const ModeSeen& m = seen.modes[i];
        ASSERT_TRUE(m.limitsFound);
        EXPECT_EQ(m.limits.minCops, limits[i].minCops);
        EXPECT_EQ(m.limits.maxCops, limits[i].maxCops);
        EXPECT_EQ(m.limits.minRacers, limits[i].minRacers);
        EXPECT_EQ(m.limits.maxRacers, limits[i].maxRacers);
        EXPECT_EQ(m.publicSeconds, 5u);
        EXPECT_EQ(m.privateSeconds, 60u);
    }
    EXPECT_FALSE(seen.unknownEventLimits);
}
} // namespace playlist_data_test
