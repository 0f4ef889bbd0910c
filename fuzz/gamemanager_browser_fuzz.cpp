// Game-list updates from whatever a NotifyGameListUpdate payload carries: slot and count lists of
// any length, rosters with repeated ids, team lists beyond any game, games removed that the list
// never held or announced twice. The update goes to a browser list twice (new records, then
// refreshed ones), the listener reads every record it is handed, and every game is removed at
// the end; the list stays consistent throughout and frees all it made.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/gamemanager/api/game_browser_list.h"
#include "online/gamemanager/api/game_manager_api.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;

// Compares a record's totals with its per-slot values and its member list with lookup by id. It
// only reads, so the listener can also use it on records that have just left the list.
void CheckRecord(const GMAPI::GameBrowserGame& game)
{
    // The sum is cut to 16 bits because the payload may hold any capacities: 65000 + 1000 = 66000
    // is compared as 464.
    DOV_FUZZ_CHECK(game.getMaxPlayerCapacity() == uint16_t(game.getSlotCapacity(0) + game.getSlotCapacity(1)));
    DOV_FUZZ_CHECK(game.getPlayerCount() == uint16_t(game.getSlotPlayerCount(0) + game.getSlotPlayerCount(1)));
    // Two slots are kept. A third capacity in the payload, as in the seed's game 12, must not show
    // up here.
    DOV_FUZZ_CHECK(game.getSlotCapacity(2) == 0);
    std::set<int64_t> ids;
    for (uint16_t i = 0; i < game.getMemberCount(); ++i)
    {
        const GMAPI::GameBrowserPlayer* member = game.getMemberAt(i);
        DOV_FUZZ_CHECK(member != nullptr);
        // The insert reports false for an id already seen, so a roster that names a player twice
        // must still give one member.
        DOV_FUZZ_CHECK(ids.insert(member->getPlayerId()).second);
        DOV_FUZZ_CHECK(game.findMember(member->getPlayerId()) == member);
    }
    DOV_FUZZ_CHECK(game.getMemberAt(game.getMemberCount()) == nullptr);
}

// Requires access by index and by id to lead to the same record, with each id held once. It runs
// after each change to the list and also from inside the listener.
void CheckList(const GMAPI::GameBrowserList& list)
{
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < list.getGameCount(); ++i)
    {
        GMAPI::GameBrowserGame* game = list.getGameAt(i);
        DOV_FUZZ_CHECK(game != nullptr);
        DOV_FUZZ_CHECK(ids.insert(game->getGameId()).second);
        DOV_FUZZ_CHECK(list.getGameById(game->getGameId()) == game);
        DOV_FUZZ_CHECK(game->getList() == &list);
        CheckRecord(*game);
    }
    DOV_FUZZ_CHECK(list.getGameAt(list.getGameCount()) == nullptr);
}

// Reads every record it is handed while the update is told.
class ReadingListener final : public GMAPI::GameManagerApiListener
{
public:
    void onGameBrowserListUpdated(GMAPI::GameBrowserList* list, const std::vector<GMAPI::GameBrowserGame*>& removed,
                                  const std::vector<GMAPI::GameBrowserGame*>& updated) override
    {
        for (const GMAPI::GameBrowserGame* game : removed)
        {
            // Compares pointers and does not expect null, since one update can remove an id and
            // announce it again; the id may then lead to a different record.
            DOV_FUZZ_CHECK(list->getGameById(game->getGameId()) != game);
            CheckRecord(*game);
        }
        for (const GMAPI::GameBrowserGame* game : updated)
            CheckRecord(*game);
        CheckList(*list);
    }
};

// Decodes the payload, applies it twice, empties the list by hand and then compares the
// allocator's live count with the one taken at the start.
void RunGameManagerBrowser(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    // An empty input has no pick byte to read, and size - 1 below would wrap round to a huge
    // length.
    if (size == 0)
        return;
    // The first byte: whether the list pools its records.
    const uint8_t pick = data[0];
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
    std::memcpy(payload.get(), data + 1, size - 1);
    // Taken before the inner block opens and compared after it closes, so that the update, the API
    // and the list have all been destroyed by then.
    const int32_t live = allocator.Live();
    {
        NotifyGameListUpdate update(1);
        RawBuffer buffer(payload.get(), uint32_t(size - 1));
        // The bytes are already in the storage the buffer wraps, so put is given only their
        // number.
        buffer.put(uint32_t(size - 1));
        Heat2Decoder decoder(false);
        // A payload that fails to decode skips to the final count, so whatever the decoder built
        // before failing must be freed too.
        if (decoder.decode(buffer, update) == 0)
        {
            FenraJobScheduler scheduler;
            GMAPI::GameManagerApiParams params;
            // Only bit 0 counts: a pick of 3 gives 4 and a pick of 2 gives 0. The payload may
            // announce more than 4 games.
            params.mMaxGamesPerBrowserList = (pick & 1) != 0 ? 4 : 0;
            GMAPI::GameManagerApi api(nullptr, params, GMAPI::GameManagerApi::kMemoryGroup, {nullptr, &scheduler});
            ReadingListener listener;
            api.addListener(&listener);
            GetGameListResponse response(1);
            response.setListId(update.getListId());
            // Declared after the scheduler, the API and the listener, so it is destroyed before
            // them.
            GMAPI::GameBrowserList list(&api, 1, 50, response, 2);
            list.applyUpdate(update);
            CheckList(list);
            // The first pass met an empty list, so its removals named games that were not there.
            // This pass can name games the first one added.
            list.applyUpdate(update);
            CheckList(list);
            while (list.getGameCount() != 0)
            {
                // Removing only takes the record out of the list and hands it back; releaseGame
                // must follow, or the record would stay allocated. The id is read afresh from
                // index 0 on each turn.
                GMAPI::GameBrowserGame* game = list.removeGame(list.getGameAt(0)->getGameId());
                DOV_FUZZ_CHECK(game != nullptr);
                list.releaseGame(game);
                CheckList(list);
            }
            // The listener is destroyed before the API, so it is taken off while both still exist.
            api.removeListener(&listener);
        }
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> GameManagerBrowserSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    NotifyGameListUpdate update(1);
    update.setListId(5);
    update.setUpdateFlag(1);
    update.getRemovedGameList().initVector(2);
    update.getRemovedGameList()[0] = 11;
    update.getRemovedGameList()[1] = 12;
    // Game 11 comes twice in one update, and both ids are also in the removed list above.
    for (uint32_t gameId : {11u, 12u, 11u})
    {
        GameBrowserMatchData* match = update.getUpdatedGames().pullBack();
        GameBrowserGameData& game = match->getGameData();
        game.setGameId(gameId);
        // Game 12 gets one slot more than the list keeps, while the player counts below have a
        // single entry, so the two lists differ in length.
        game.getSlotCapacities().initVector(gameId == 12 ? 3 : 2);
        game.getSlotCapacities()[0] = 6;
        game.getSlotCapacities()[1] = 2;
        game.getPlayerCounts().initVector(1);
        game.getPlayerCounts()[0] = 2;
        // Game 11 gets the player ids 12, 13 and 12, which gives its roster a repeated member.
        for (int64_t player : {1, 2, 1})
            game.getGameRoster().pullBack()->setPlayerId(player + gameId);
        GameBrowserTeamInfo* team = game.getGameBrowserTeamInfoVector().pullBack();
        team->setTeamId(7);
        team->setTeamSize(1);
        team->setTeamCapacity(4);
    }
    const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(update);
    // One seed for each value of the bit that sets the games-per-list limit.
    for (uint8_t pick : {0, 1})
        seeds.push_back(std::string(1, char(pick)) + std::string(bytes.begin(), bytes.end()));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(gamemanager_browser, RunGameManagerBrowser, GameManagerBrowserSeeds)
