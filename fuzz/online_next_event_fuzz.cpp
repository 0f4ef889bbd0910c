// The next event of an online playlist as the peers' game attributes choose it: the "playlist"
// and "round" texts come from other machines, the playlist's length from the game data. Whatever
// they hold, the pick must stay inside the playlist (or choose nothing) and always take its exit.
#include "fuzz/fuzz_harness.h"

#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "flow/behaviours/challenge_behaviours.h"
#include "flow/behaviours/flow_game_links.h"
#include "flow/machine/flow_ids.h"
#include "network/network_module.h"
#include "network/scripted_game_test_support.h"

namespace
{
struct Playlist
{
    uint32_t id = 0;
    std::vector<uint32_t> events;
};
Playlist g_playlist;
uint32_t g_next = 0;

class Pick : public HSMBehaviourPickNextEvent
{
};

// The network module seated in a game of the game manager, made for each input: two hubs of
// harnesses run side by side would share the online client's allocator table.
struct OnlineWorld
{
    NetworkModule module;
    NetworkModuleInput input;
    NetworkModuleState state{&module};
    online_test::ScriptedOnlineGame online{module};
    OnlineWorld() { input.Construct(); }
};

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input in(data, size);
    const uint32_t gameId = uint32_t(in.U64());
    const uint32_t events = in.Below(260);
    g_playlist.id = in.U32() % 4;
    g_playlist.events.clear();
    for (uint32_t i = 0; i < events; ++i)
        g_playlist.events.push_back(1000 + i);
    const std::string playlist = in.Text(40);
    const std::string round = in.Text(40);

    // Direct draws over the whole range of rounds and lengths.
    const int32_t anyRound = int32_t(in.U32());
    const int32_t anyLength = int32_t(in.U32() % 300) - 20;
    const int32_t index = HSMBehaviourPickNextEvent::PickIndex(uint32_t(in.U32()), anyRound, anyLength);
    DOV_FUZZ_CHECK(index == -1 || (anyLength >= 1 && anyLength <= 128 && index >= 0 && index < anyLength));

    OnlineWorld world;
    online_test::OnlineGameSetup setup;
    // The game manager knows no game 0.
    setup.gameId = gameId != 0 ? gameId : 1;
    setup.attributes = {{"playlist", playlist.c_str()}, {"round", round.c_str()}};
    DOV_FUZZ_CHECK(world.online.Ready());
    DOV_FUZZ_CHECK(world.online.Seat(setup));
    ModuleDirectory& d = GetModuleDirectory();
    void* saved[2] = {d.GetInboxSlot(InboxSlot::NetworkHandle), d.GetInboxSlot(InboxSlot::NetworkInput)};
    d.SetInboxSlot(InboxSlot::NetworkHandle, &world.state);
    d.SetInboxSlot(InboxSlot::NetworkInput, &world.input);
    FlowGameLinks& links = GetFlowGameLinks();
    const FlowGameLinks savedLinks = links;
    links = FlowGameLinks{};
    links.findPlaylist = [](uint32_t id) { return id == g_playlist.id; };
    links.getPlaylistEventCount = [](uint32_t id) { return id == g_playlist.id ? uint32_t(g_playlist.events.size()) : 0u; };
    links.getPlaylistEventId = [](uint32_t id, uint32_t i) {
        DOV_FUZZ_CHECK(id == g_playlist.id && i < g_playlist.events.size());
        return g_playlist.events[i];
    };
    links.setNextChallengeId = [](uint32_t id) { g_next = id; };

    g_next = 0;
    Pick pick;
    DOV_FUZZ_CHECK(pick.ChooseExit() == 1);
    DOV_FUZZ_CHECK(pick.exitId == FlowIds::Exit.Value());
    DOV_FUZZ_CHECK(g_next == 0 || (g_next >= 1000 && g_next < 1000 + events && events <= 128));

    links = savedLinks;
    d.SetInboxSlot(InboxSlot::NetworkHandle, saved[0]);
    d.SetInboxSlot(InboxSlot::NetworkInput, saved[1]);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    const struct
    {
        uint64_t game;
        uint32_t events;
        uint32_t playlist;
        const char* playlistText;
        const char* roundText;
    } cases[] = {{0x1234567890ABCDEFull, 3, 2, "2", "4"},   {7, 128, 1, "1", "127"}, {7, 129, 1, "1", "5"},
                 {9, 0, 0, "0", "0"},                        {9, 5, 3, "3", "-2"},    {1, 5, 3, " +3x", "2147483647"}};
    for (const auto& c : cases)
    {
        std::string s;
        dovfuzz::PutU64(s, c.game);
        dovfuzz::PutU32(s, c.events);
        dovfuzz::PutU32(s, c.playlist);
        dovfuzz::PutU8(s, uint8_t(std::string(c.playlistText).size()));
        s += c.playlistText;
        dovfuzz::PutU8(s, uint8_t(std::string(c.roundText).size()));
        s += c.roundText;
        dovfuzz::PutU32(s, 5);
        dovfuzz::PutU32(s, 23);
        dovfuzz::PutU32(s, uint32_t(c.game));
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(online_next_event, Run, Seeds)
