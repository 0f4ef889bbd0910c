// A player's session attributes as another machine publishes them: the input is split at NUL
// bytes into "ready", "cop_bounty", "racer_bounty" and "cop". A remote competitor takes each only
// when it is a whole decimal number in range, and a local one publishes its own whatever the
// session says, without reading past the texts.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "gamelogic/competitors.h"
#include "network/network_module.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "network/scripted_game_test_support.h"

namespace
{
const char* const kNames[4] = {"ready", "cop_bounty", "racer_bounty", "cop"};
constexpr int32_t kRemote = 3;
constexpr int32_t kLocal = 0;

// The text as a whole decimal number, as the C library reads one.
bool Whole(const std::string& text, long long& out)
{
    if (text.empty() || text.size() != std::char_traits<char>::length(text.c_str()) || text[0] == ' ' ||
        (text[0] >= '\t' && text[0] <= '\r'))
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == 0;
}

// The two players in their slots, then the game of the game manager that has them both: the
// attributes are the game manager's. Made for each input: two hubs of harnesses run side by
// side would share the online client's allocator table.
struct World
{
    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    NetworkModuleState state{module.get()};
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    GamePlayer people[2];
    std::unique_ptr<online_test::ScriptedOnlineGame> online;
    World()
    {
        input->Construct();
        const int32_t indexes[2] = {kLocal, kRemote};
        for (int i = 0; i < 2; ++i)
        {
            people[i].id = i == 0 ? uint64_t(online_test::ScriptedOnlineGame::kLocalId) : 701;
            people[i].local = i == 0;
            module->GetPlayerSlots().AddPlayer(&people[i]);
        }
        for (uint32_t s = 0; s < GamePlayerSlots::kSlots; ++s)
            for (int i = 0; i < 2; ++i)
                if (module->GetPlayerSlots().GetSlot(s).player == &people[i])
                    const_cast<GamePlayerSlot&>(module->GetPlayerSlots().GetSlot(s)).gamePlayerIndex = indexes[i];
        online = std::make_unique<online_test::ScriptedOnlineGame>(*module);
        online_test::OnlineGameSetup setup;
        setup.others = {{701, "Tern", 1}};
        setup.hostId = 701;
        DOV_FUZZ_CHECK(online->Seat(setup));
    }
};

void Run(const uint8_t* data, size_t size)
{
    World world;
    std::vector<std::string> values;
    std::string current;
    for (size_t i = 0; i < size && values.size() < 4; ++i)
    {
        if (data[i] == 0)
        {
            values.push_back(current);
            current.clear();
        }
        else
            current += char(data[i]);
    }
    values.push_back(current);
    // Every run sets all four: an empty text is no number.
    values.resize(4);
    ModuleDirectory& d = GetModuleDirectory();
    void* savedState = d.GetInboxSlot(InboxSlot::NetworkHandle);
    void* savedInput = d.GetInboxSlot(InboxSlot::NetworkInput);
    d.SetInboxSlot(InboxSlot::NetworkHandle, &world.state);
    d.SetInboxSlot(InboxSlot::NetworkInput, world.input.get());
    for (const GamePlayer& player : world.people)
        for (size_t i = 0; i < values.size(); ++i)
            world.online->SetPlayerAttribute(int64_t(player.id), kNames[i], values[i].c_str());

    Competitor remote;
    remote.type = kCompetitorRemotePlayer;
    remote.active = 1;
    remote.player = kRemote;
    remote.remoteCopBounty = 11;
    remote.remoteRacerBounty = 12;
    remote.ready = 2;
    remote.UpdateSessionAttributes();
    // What the game manager holds of the player, as the other machine sent it.
    auto stored = [&](const char* name) { return std::string(world.state.GetPlayerAttribute(kRemote, name)); };
    long long v = 0;
    const bool readyWhole = Whole(stored("ready"), v);
    DOV_FUZZ_CHECK(remote.ready == (readyWhole ? (v != 0 ? 1 : 0) : 2));
    const bool copWhole = Whole(stored("cop_bounty"), v) && v >= 0 && v <= 0xFFFFFFFFll;
    DOV_FUZZ_CHECK(remote.remoteCopBounty == (copWhole ? uint32_t(v) : 11u));
    const bool racerWhole = Whole(stored("racer_bounty"), v) && v >= 0 && v <= 0xFFFFFFFFll;
    DOV_FUZZ_CHECK(remote.remoteRacerBounty == (racerWhole ? uint32_t(v) : 12u));

    Competitor local;
    local.type = kCompetitorLocalPlayer;
    local.active = 1;
    local.player = kLocal;
    local.ready = 1;
    local.UpdateSessionAttributes();
    // Nothing is sent only when the session already holds its ready flag and both bounties (0).
    auto holds = [&](const char* name, long long wanted)
    {
        long long got = 0;
        return Whole(std::string(world.state.GetPlayerAttribute(kLocal, name)), got) && got == wanted;
    };
    const bool settled = holds("ready", 1) && holds("cop_bounty", 0) && holds("racer_bounty", 0);
    DOV_FUZZ_CHECK((local.attributeRequest.state == NetworkRequest::kIdle) == settled);
    local.attributeRequest.Reset();
    world.input->requests.list.Reset();
    d.SetInboxSlot(InboxSlot::NetworkHandle, savedState);
    d.SetInboxSlot(InboxSlot::NetworkInput, savedInput);
}

std::vector<std::string> Seeds()
{
    using namespace std::string_literals;
    return {"1\0"s "850\0"s "6000\0"s "1"s, "0\0"s "-5\0"s "4294967295\0"s "x"s, "\0"s "12x\0"s " 7\0"s "2"s,
            "1\0"s "0\0"s "0\0"s "0"s};
}
} // namespace

DOV_FUZZ_HARNESS(competitor_attributes, Run, Seeds)
