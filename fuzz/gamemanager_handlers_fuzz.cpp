// A run of GameManager notifications, each an id and payload bytes, reaching the game-manager
// API's handlers through a user's proxy: games set up, joined, left, migrated, resized, renamed
// and reset in any order and with any values. Whatever comes, every held game's roster stays
// consistent with its counts, and the API's end takes back
// every game, player, session and job it made.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/rpc_job.h"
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

// Requests go nowhere: their jobs end unanswered.
class NowhereService final : public ComponentManager
{
public:
    NowhereService() : ComponentManager(nullptr, 0) {}
    uint32_t sendRequest(uint32_t* jobIdOut, uint16_t, uint16_t, Tdf*, RpcJob* job, uint32_t, uint32_t) override
    {
        destroyJob(job);
        if (jobIdOut != nullptr)
            *jobIdOut = 0;
        return 0;
    }
};

void CheckGame(GMAPI::Game& game)
{
    const uint16_t active = game.getActivePlayerCount();
    DOV_FUZZ_CHECK(game.getPlayerCount() >= active);
    for (uint16_t i = 0; i < game.getPlayerCount(); ++i)
    {
        GMAPI::Player* player = game.getPlayerAt(i);
        DOV_FUZZ_CHECK(player != nullptr);
        DOV_FUZZ_CHECK(game.isMember(player));
    }
    DOV_FUZZ_CHECK(game.getPlayerAt(game.getPlayerCount()) == nullptr);
    DOV_FUZZ_CHECK(uint32_t(game.getSlotPlayerCount(0)) + game.getSlotPlayerCount(1) <= active);
    uint32_t onTeams = 0;
    for (uint16_t t = 0; t < game.getTeamCount(); ++t)
        onTeams += game.getTeamPlayerCountAt(t);
    DOV_FUZZ_CHECK(onTeams <= active);
    if (GMAPI::Player* host = game.getTopologyHostPlayer(); host != nullptr)
        DOV_FUZZ_CHECK(game.isMember(host));
    uint16_t publicSlots = 0, privateSlots = 0;
    game.getSlotCapacities(publicSlots, privateSlots);
}

void RunGameManagerHandlers(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    dovfuzz::Input input(data, size);
    const uint8_t pick = input.U8();
    const int32_t live = allocator.Live();
    {
        FenraJobScheduler scheduler;
        NowhereService service;
        addGameManagerComponent(service);
        GMAPI::GameManagerApiParams params;
        params.mMaxGames = (pick & 1) != 0 ? 2 : 0;
        params.mMaxMatchmakingSessions = (pick & 2) != 0 ? 1 : 0;
        GMAPI::GameManagerApi api(nullptr, params, GMAPI::GameManagerApi::kMemoryGroup, {&service, &scheduler});
        // Past network start-up: the handlers are in.
        api.onUserStateChanged(nullptr, 0, 7, 8, 0);
        for (int step = 0; step < 16 && input.Remaining() > 0; ++step)
        {
            const uint32_t id = input.U32();
            const uint16_t wanted = input.U16();
            size_t length = 0;
            const uint8_t* bytes = input.Take(wanted, &length);
            // The payload in memory of exactly its size, so a read past it is reported.
            std::unique_ptr<uint8_t[]> payload(new uint8_t[length > 0 ? length : 1]);
            if (length > 0)
                std::memcpy(payload.get(), bytes, length);
            service.onNotification(4, id, payload.get(), uint32_t(length));
            for (uint32_t g = 0; g < 0x10000 && api.getGameCount() > 0; g = g * 2 + 1)
                if (GMAPI::Game* game = api.getGame(g); game != nullptr)
                    CheckGame(*game);
            for (uint32_t i = 0; i < api.getMatchmakingSessionCount(); ++i)
                DOV_FUZZ_CHECK(api.getMatchmakingSessionByIndex(i) != nullptr);
            DOV_FUZZ_CHECK(api.getMatchmakingSessionByIndex(api.getMatchmakingSessionCount()) == nullptr);
            // Now and then a day passes: the parked jobs expire.
            if ((pick & 8) != 0)
                scheduler.idle(0, 86400001u);
        }
        // Down to the network: the API cancels, tears down and clears.
        api.onUserStateChanged(nullptr, 0, 11, 7, 0);
        DOV_FUZZ_CHECK(api.getGameCount() == 0);
        DOV_FUZZ_CHECK(api.getMatchmakingSessionCount() == 0);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> GameManagerHandlerSeeds()
{
    dovfuzz::OnlineAllocator();
    std::string run;
    auto add = [&](uint32_t id, Tdf& message)
    {
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(message);
        dovfuzz::PutU32(run, id);
        dovfuzz::PutU16(run, uint16_t(bytes.size()));
        run += std::string(bytes.begin(), bytes.end());
    };
    NotifyGameSetup setup(1);
    ReplicatedGameData& game = setup.getGameData();
    game.setGameId(1u);
    game.setMaxPlayerCapacity(4);
    game.setQueueCapacity(2);
    game.setNetworkTopology(CLIENT_SERVER_DEDICATED);
    game.getSlotCapacities().initVector(2);
    game.getTeamCapacities().initVector(2);
    game.getTeamCapacities().at(0)->setTeamId(7);
    game.getTeamCapacities().at(1)->setTeamId(9);
    game.getTopologyHostInfo().setPlayerId(2);
    setup.getGameRoster().initVector(3);
    const struct
    {
        int64_t id;
        uint8_t slot;
        PlayerState state;
        uint16_t team;
    } players[] = {{1, 0, ACTIVE_CONNECTED, 0}, {2, 1, ACTIVE_CONNECTING, 1}, {4, 0, QUEUED, 0xFFFF}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        setup.getGameRoster().at(i)->setPlayerId(players[i].id);
        setup.getGameRoster().at(i)->setSlotId(players[i].slot);
        setup.getGameRoster().at(i)->setPlayerState(players[i].state);
        setup.getGameRoster().at(i)->setTeamIndex(players[i].team);
    }
    setup.getSetupReason().switchActiveMember(kDatalessSetupContextMember);
    setup.getSetupReason().getDatalessSetupContext()->setSetupContext(INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT);
    add(20, setup);
    NotifyPlayerJoining joining(1);
    joining.setGameId(1);
    joining.getJoiningPlayer().setPlayerId(4);
    joining.getJoiningPlayer().setSlotId(3);
    joining.getJoiningPlayer().setPlayerState(ACTIVE_CONNECTING);
    add(21, joining);
    NotifyHostMigrationStart migration(1);
    migration.setGameId(1);
    migration.setNewHostId(4);
    migration.setMigrationType(TOPOLOGY_PLATFORM_HOST_MIGRATION);
    add(70, migration);
    NotifyGameCapacityChange capacity(1);
    capacity.setGameId(1);
    capacity.getSlotCapacities().initVector(3);
    capacity.getTeamCapacities().initVector(2);
    add(111, capacity);
    NotifyGameTeamIdChange team(1);
    team.setGameId(1);
    team.setTeamIndex(1);
    team.setNewTeamId(11);
    add(118, team);
    NotifyGamePlayerTeamChange moved(1);
    moved.setGameId(1);
    moved.setPlayerId(4);
    moved.setTeamIndex(1);
    add(117, moved);
    NotifyAdminListChange admins(1);
    admins.setGameId(1);
    admins.setAdminPlayerId(4);
    add(202, admins);
    NotifyGameStateChange state(1);
    state.setGameId(1);
    state.setNewGameState(IN_GAME);
    add(100, state);
    NotifyGameReset reset(1);
    Tdf::copyInto(reset.getGameData(), game);
    add(112, reset);
    NotifyPlayerRemoved removed(1);
    removed.setGameId(1);
    removed.setPlayerId(2);
    add(40, removed);
    NotifyGameRemoved gone(1);
    gone.setGameId(1);
    add(16, gone);
    std::vector<std::string> seeds;
    for (uint8_t pick : {0, 5, 15})
        seeds.push_back(std::string(1, char(pick)) + run);

    // A session's status, its game and a failure.
    std::string session;
    run.swap(session);
    NotifyMatchmakingAsyncStatus status(1);
    status.getMatchmakingAsyncStatusList().initVector(1);
    add(12, status);
    NotifyMatchmakingFailed failed(1);
    failed.setMatchmakingResult(SESSION_TIMED_OUT);
    add(10, failed);
    setup.getSetupReason().switchActiveMember(kMatchmakingSetupContextMember);
    add(20, setup);
    seeds.push_back(std::string(1, char(7)) + run);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(gamemanager_handlers, RunGameManagerHandlers, GameManagerHandlerSeeds)
