// A game set up from whatever a NotifyGameSetup payload carries: duplicate slots, queues beyond
// the capacities, unknown slot types, team indexes beyond the teams. Whatever the bytes, the
// roster stays consistent with its counts, every lookup stays inside it, and the game frees all
// it made. The same payload then goes to the game-manager API's set-up handler, twice, and the
// API's end takes back every game and job it made.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/component/gamemanager_component.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;

// Relies on active players coming first in the index order, with queued ones after them. It
// changes nothing, so it can run after every step, including on a game whose last player has left.
void CheckGameRoster(GMAPI::Game& game)
{
    const uint16_t active = game.getActivePlayerCount();
    DOV_FUZZ_CHECK(game.getPlayerCount() >= active);
    uint32_t slotted = 0;
    for (uint16_t i = 0; i < game.getPlayerCount(); ++i)
    {
        GMAPI::Player* player = game.getPlayerAt(i);
        DOV_FUZZ_CHECK(player != nullptr);
        DOV_FUZZ_CHECK(game.isMember(player));
        // Asks only that the id finds somebody, not that it finds this very player.
        DOV_FUZZ_CHECK(game.findPlayerById(player->getId()) != nullptr);
        slotted += i < active ? 1 : 0;
    }
    DOV_FUZZ_CHECK(game.getPlayerAt(game.getPlayerCount()) == nullptr);
    // Must be null even when queued players follow, so the queue cannot be reached through the
    // active index.
    DOV_FUZZ_CHECK(game.getActivePlayerByIndex(active) == nullptr);
    // An upper bound and not an equality, because an active player may have a slot type that is
    // neither 0 nor 1.
    DOV_FUZZ_CHECK(uint32_t(game.getSlotPlayerCount(0)) + game.getSlotPlayerCount(1) <= slotted);
    uint32_t onTeams = 0;
    for (uint16_t t = 0; t < game.getTeamCount(); ++t)
        onTeams += game.getTeamPlayerCountAt(t);
    // Players whose team index matches no team are counted on none, so the teams may add up to
    // less than the active players. The seed's player 3 asks for team 5 of 2.
    DOV_FUZZ_CHECK(onTeams <= slotted);
    DOV_FUZZ_CHECK(game.getTeamCount() <= GMAPI::kMaxTeams);
    // A game may have no host, but a host it does report must be an active player and not a queued
    // or departed one.
    if (GMAPI::Player* host = game.getTopologyHostPlayer(); host != nullptr)
        DOV_FUZZ_CHECK(game.getActivePlayerById(uint64_t(host->getId())) != nullptr);
}

// Requests go nowhere: their jobs end unanswered.
class NowhereService final : public ComponentManager
{
public:
    NowhereService() : ComponentManager(nullptr, 0) {}
    // The job is handed over with the request, so it is destroyed here and cannot linger until the
    // final allocation count. The caller gets job id 0, if it asked for one.
    uint32_t sendRequest(uint32_t* jobIdOut, uint16_t, uint16_t, Tdf*, RpcJob* job, uint32_t, uint32_t) override
    {
        destroyJob(job);
        if (jobIdOut != nullptr)
            *jobIdOut = 0;
        return 0;
    }
};

// Gives the set-up to a fresh API as a notification, where RunGameManagerGame builds the game
// directly. The inner block ends the API while the scheduler and the service it points to still
// exist.
void RunApiSetup(NotifyGameSetup& setup, uint8_t pick)
{
    FenraJobScheduler scheduler;
    NowhereService service;
    addGameManagerComponent(service);
    GMAPI::GameManagerApiParams params;
    params.mMaxGames = (pick & 1) != 0 ? 1 : 0;
    {
        GMAPI::GameManagerApi api(nullptr, params, GMAPI::GameManagerApi::kMemoryGroup, {&service, &scheduler});
        // With bit 4 clear, the higher bits choose the reason's member: a pick of 3 gives 1. With
        // bit 4 set, the reason stays as the payload had it.
        if ((pick & 0x10) == 0)
            setup.getSetupReason().switchActiveMember(uint32_t(pick >> 1) % 5);
        api.onNotifyGameSetup(&setup);
        const uint32_t held = api.getGameCount();
        // None is allowed as well as one, since the handler may turn the set-up down.
        DOV_FUZZ_CHECK(held <= 1);
        // Announcing the same game again must neither add a second one nor drop the first.
        api.onNotifyGameSetup(&setup);
        DOV_FUZZ_CHECK(api.getGameCount() == held);
        if (GMAPI::Game* game = api.getGame(setup.getGameData().getGameId()); game != nullptr)
            CheckGameRoster(*game);
    }
}

// Runs the payload down two paths: a game constructed directly and emptied player by player, then
// the API's handler. The live allocation count must end where it began.
void RunGameManagerGame(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    if (size == 0)
        return;
    // The first byte: whether the API pools games, and the setup context's member.
    const uint8_t pick = data[0];
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
    std::memcpy(payload.get(), data + 1, size - 1);
    const int32_t live = allocator.Live();
    {
        NotifyGameSetup setup(1);
        RawBuffer buffer(payload.get(), uint32_t(size - 1));
        buffer.put(uint32_t(size - 1));
        Heat2Decoder decoder(false);
        if (decoder.decode(buffer, setup) == 0)
        {
            FenraJobScheduler scheduler;
            GMAPI::GameManagerApiParams params;
            params.mMaxGames = (pick & 1) != 0 ? 4 : 0;
            GMAPI::GameManagerApi api(nullptr, params, GMAPI::GameManagerApi::kMemoryGroup, {nullptr, &scheduler});
            GameSetupReason context(1);
            // Always lands in 0 to 4: a pick of 3 gives 1, and a pick of 11 gives 5 % 5 = 0. The
            // context is a separate object, so the decoded set-up keeps its own reason for
            // RunApiSetup.
            context.switchActiveMember(uint32_t(pick >> 1) % 5);
            GMAPI::Game game(&api, setup.getGameData(), setup.getGameRoster(), context, 2);
            CheckGameRoster(game);
            // Players leave one by one from the front.
            while (game.getPlayerCount() != 0)
            {
                GMAPI::Player* player = game.getPlayerAt(0);
                const uint16_t before = game.getPlayerCount();
                // Detaching takes the player off the roster without freeing it, so the pointer can
                // still be used for the membership check. freePlayer must come last.
                game.detachPlayer(player);
                DOV_FUZZ_CHECK(game.getPlayerCount() == before - 1);
                DOV_FUZZ_CHECK(!game.isMember(player));
                game.freePlayer(player);
                // Checked after each departure, which covers the moment the host leaves, the shift
                // of the remaining indexes and the empty roster.
                CheckGameRoster(game);
            }
            // Comes last because it may switch the member of the set-up's own reason.
            RunApiSetup(setup, pick);
        }
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> GameManagerGameSeeds()
{
    // Called for its effect alone, before the first online object is built.
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    NotifyGameSetup setup(1);
    ReplicatedGameData& game = setup.getGameData();
    game.setGameId(41u);
    game.setMaxPlayerCapacity(4);
    game.setQueueCapacity(2);
    game.getSlotCapacities().initVector(2);
    game.getTeamCapacities().initVector(2);
    game.getTeamCapacities().at(0)->setTeamId(7);
    game.getTeamCapacities().at(1)->setTeamId(9);
    // The host is the roster's second player, so the run removes another player first and then the
    // host.
    game.getTopologyHostInfo().setPlayerId(2);
    ReplicatedGamePlayerList& roster = setup.getGameRoster();
    roster.initVector(4);
    const struct
    {
        int64_t id;
        uint8_t slot;
        PlayerState state;
        uint16_t team;
    } players[] = {{1, 0, ACTIVE_CONNECTED, 0}, {2, 1, ACTIVE_CONNECTING, 1}, {3, 1, ACTIVE_CONNECTED, 5},
                   {4, 0, QUEUED, 0xFFFF}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        roster.at(i)->setPlayerId(players[i].id);
        roster.at(i)->setSlotId(players[i].slot);
        roster.at(i)->setPlayerState(players[i].state);
        roster.at(i)->setTeamIndex(players[i].team);
    }
    const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(setup);
    // Pick 0 sets no game limit, 1 sets one, and 3 sets one and also moves the reason to member 1.
    // All three leave bit 4 clear.
    for (uint8_t pick : {0, 1, 3})
        seeds.push_back(std::string(1, char(pick)) + std::string(bytes.begin(), bytes.end()));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(gamemanager_game, RunGameManagerGame, GameManagerGameSeeds)
