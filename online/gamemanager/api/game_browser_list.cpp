/*
 * Mirrors the service's game lists as records that the title can read. An update enters through
 * applyUpdate(), which removes games, makes or refreshes others, tells the listeners and only then
 * frees what left. A record's roster is merged in place, so members that stay keep their address,
 * while those that leave are parked on the list. Game records live in the list's pool and members
 * in its memory group, so both are built with placement new and must be destroyed by hand. A full
 * data fetch refreshes a record through the same merge.
 */
#include "online/gamemanager/api/game_browser_list.h"

#include <algorithm>
#include <new>

#include "online/client/core/job_scheduler.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/component/gamemanager_component.h"

namespace Fenra::GMAPI
{
namespace
{
constexpr uint32_t kBrowserRequestTimeoutMs = 10000;
constexpr const char* kGamePoolOverflowName = "OverflowMem";

// Adds the first two entries and ignores the rest, so a short or empty list is fine: {} gives 0,
// {4} gives 4 and {1, 2, 7} gives 3. The sum is cut to 16 bits on return.
uint16_t SumOfTwo(const GameManager::UInt16List& counts)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 2 && i < counts.vectorSize(); ++i)
        sum += counts[i];
    return uint16_t(sum);
}
} // namespace

GameBrowserGame::GameBrowserGame(GameBrowserList* list, const GameManager::GameBrowserMatchData& match,
                                 MemoryGroup group)
    : GameBase(group), mList(list), mMemoryGroup(group)
{
    const GameManager::GameBrowserGameData& data = match.getGameData();
    fillFrom(data);
    // Set only here; refresh() updates the fit score but leaves this count as first announced.
    mQueueCount = data.getQueueCount();
    mFitScore = match.getFitScore();
    refreshRoster(data);
}

GameBrowserGame::~GameBrowserGame()
{
    // Pending requests call back into this record, so they must be dropped before it goes.
    if (mList != nullptr && mList->getApi() != nullptr)
        mList->getApi()->getScheduler().removeJobsForProvider(this);
    for (GameBrowserPlayer* member : mPlayers)
        destroyMember(member);
    mPlayers.clear();
    mSlotPlayerCounts[0] = mSlotPlayerCounts[1] = 0;
}

GameBrowserPlayer* GameBrowserGame::findMember(int64_t playerId) const
{
    for (GameBrowserPlayer* member : mPlayers)
        if (member->getPlayerId() == playerId)
            return member;
    return nullptr;
}

void GameBrowserGame::refresh(const GameManager::GameBrowserMatchData& match)
{
    const GameManager::GameBrowserGameData& data = match.getGameData();
    fillFrom(data);
    mFitScore = match.getFitScore();
    refreshRoster(data);
}

template <class Data> GameBrowserPlayer* GameBrowserGame::makeMember(const Data& data)
{
    // Memory from this group must be given back to the same group, by destroyMember() here or by
    // the list's releaseDeferred() for a member that left.
    void* memory = allocateInMemoryGroup(mMemoryGroup, uint32_t(sizeof(GameBrowserPlayer)));
    if (memory == nullptr)
        return nullptr;
    return new (memory) GameBrowserPlayer(mList != nullptr ? mList->getApi() : nullptr, data, mMemoryGroup);
}

void GameBrowserGame::destroyMember(GameBrowserPlayer* member)
{
    member->~GameBrowserPlayer();
    freeInMemoryGroup(mMemoryGroup, member);
}

namespace
{
// Walks the members against the announced roster indexed by id: a member no longer announced
// leaves (handed to the list, which destroys it once the update is told), one announced again
// is refreshed, and every announced id left over becomes a new member.
template <class Entry, class Make>
void MergeRoster(std::vector<GameBrowserPlayer*>& members, std::map<int64_t, const Entry*>& announced,
                 GameBrowserList* list, Make&& make)
{
    // Survivors are moved down over the leavers, keeping their order. With members 1, 3 and
    // announced ids 1, 6, member 1 is refreshed and erased from the map, 3 is deferred, kept ends
    // at 1, and 6 is then appended, giving 1, 6.
    size_t kept = 0;
    for (GameBrowserPlayer* member : members)
    {
        const auto found = announced.find(member->getPlayerId());
        if (found == announced.end())
        {
            list->deferRelease(member);
            continue;
        }
        member->refresh(*found->second);
        announced.erase(found);
        members[kept++] = member;
    }
    members.resize(kept);
    // The map is ordered by id, so newcomers join in ascending id order whatever order the service
    // sent. One that can't be allocated is skipped.
    for (const auto& [id, entry] : announced)
        if (GameBrowserPlayer* member = make(*entry); member != nullptr)
            members.push_back(member);
}
} // namespace

void GameBrowserGame::refreshRoster(const GameManager::GameBrowserGameData& data)
{
    // The service's own counts, which may differ from the number of roster entries below.
    mPlayerCount = SumOfTwo(data.getPlayerCounts());
    mPlayers.reserve(mPlayerCount);
    const GameManager::GameBrowserPlayerDataList& roster = data.getGameRoster();
    std::map<int64_t, const GameManager::GameBrowserPlayerData*> announced;
    // emplace keeps the first entry for an id, so a player listed twice becomes one member.
    for (uint32_t i = 0; i < roster.vectorSize(); ++i)
        announced.emplace(roster.at(i)->getPlayerId(), roster.at(i));
    MergeRoster(mPlayers, announced, mList, [&](const auto& entry) { return makeMember(entry); });
}

void GameBrowserGame::refreshRoster(const GameManager::ReplicatedGamePlayerList& roster)
{
    // Full data is counted by its roster entries, so a queued player counts here too.
    mPlayerCount = uint16_t(roster.vectorSize());
    mPlayers.reserve(mPlayerCount);
    std::map<int64_t, const GameManager::ReplicatedGamePlayer*> announced;
    for (uint32_t i = 0; i < roster.vectorSize(); ++i)
        announced.emplace(roster.at(i)->getPlayerId(), roster.at(i));
    MergeRoster(mPlayers, announced, mList, [&](const auto& entry) { return makeMember(entry); });
}

uint32_t GameBrowserGame::fetchFullGameData(const FullGameDataCallback& callback)
{
    GameManagerApi* api = mList->getApi();
    GameManager::GetFullGameDataRequest request(kTemporaryMemoryGroup);
    if (uint32_t* id = request.getGameIdList().pullBack(); id != nullptr)
        *id = mGameId;
    const uint32_t jobId = api->getComponent()->getFullGameData(
        nullptr, &request,
        GameManager::FullGameDataJob::Callback::bind<&GameBrowserGame::onFullGameData>(this), callback, 0,
        kBrowserRequestTimeoutMs);
    api->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

void GameBrowserGame::onFullGameData(GameManager::GetFullGameDataResponse* response, uint32_t error, uint32_t,
                                     FunctorBase callback)
{
    // A failed or empty answer leaves the record untouched, but the callback still runs with the
    // error. Members dropped by this merge stay parked until the next update ends or the list is
    // destroyed.
    if (error == 0 && response != nullptr && response->getGames().vectorSize() != 0)
    {
        const GameManager::ListGameData& game = *response->getGames().at(0);
        fillFrom(game.getGameData());
        refreshRoster(game.getGameRoster());
    }
    FullGameDataCallback::from(callback)(error, this);
}

GameBrowserList::GameBrowserList(GameManagerApi* api, uint32_t listType, uint32_t listCapacity,
                                 const GameManager::GetGameListResponse& response, MemoryGroup group)
    : mApi(api), mGamePool(group), mListId(response.getListId()), mListType(listType), mListCapacity(listCapacity),
      mMaxFitScore(response.getMaxPossibleFitScore()), mMemoryGroup(group)
{
    // Without an API, or with a limit of 0, the pool is left uninitialised and nothing is
    // reserved.
    const uint32_t games = api != nullptr ? api->getMaxGamesPerBrowserList() : 0;
    if (games != 0)
    {
        mGamePool.init(games, uint32_t(sizeof(GameBrowserGame)));
        mGames.reserve(games);
    }
}

GameBrowserList::~GameBrowserList()
{
    // The indexes are emptied first, so a lookup made while the records are being destroyed finds
    // none of them.
    std::map<uint32_t, GameBrowserGame*> games;
    games.swap(mGamesById);
    mGames.clear();
    for (const auto& [id, game] : games)
        releaseGame(game);
    // Must come after the games and before the pool is released, to free members that left since
    // the last update.
    releaseDeferred();
    mGamePool.release();
}

GameBrowserGame* GameBrowserList::getGameById(uint32_t gameId) const
{
    const auto found = mGamesById.find(gameId);
    return found != mGamesById.end() ? found->second : nullptr;
}

GameBrowserGame* GameBrowserList::removeGame(uint32_t gameId)
{
    const auto found = mGamesById.find(gameId);
    if (found == mGamesById.end())
        return nullptr;
    GameBrowserGame* game = found->second;
    mGamesById.erase(found);
    if (const auto at = std::find(mGames.begin(), mGames.end(), game); at != mGames.end())
        mGames.erase(at);
    return game;
}

void GameBrowserList::findGamesWithPlayer(int64_t playerId, std::vector<GameBrowserGame*>& games) const
{
    // Rosters hold an id once, so a game is added at most once per call; the vector isn't cleared
    // first.
    for (GameBrowserGame* game : mGames)
        for (uint16_t i = 0; i < game->getMemberCount(); ++i)
            if (game->getMemberAt(i)->getPlayerId() == playerId)
                games.push_back(game);
}

GameBrowserGame* GameBrowserList::addOrUpdateGame(const GameManager::GameBrowserMatchData& match)
{
    const uint32_t gameId = match.getGameData().getGameId();
    if (GameBrowserGame* known = getGameById(gameId); known != nullptr)
    {
        known->refresh(match);
        return known;
    }
    void* memory = mGamePool.alloc(uint32_t(sizeof(GameBrowserGame)), kGamePoolOverflowName);
    if (memory == nullptr)
        return nullptr;
    // The record gets the list's own memory group because releaseDeferred() later frees the
    // record's former members into that group.
    auto* game = new (memory) GameBrowserGame(this, match, mMemoryGroup);
    mGamesById[gameId] = game;
    mGames.push_back(game);
    return game;
}

void GameBrowserList::applyUpdate(const GameManager::NotifyGameListUpdate& update)
{
    std::vector<GameBrowserGame*> removed;
    std::vector<GameBrowserGame*> updated;
    const GameManager::UInt32List& removedIds = update.getRemovedGameList();
    // Removals run first, so a game both removed and announced in one update gets a new record at
    // the end of the list. Ids the list doesn't hold are left out of what the listeners hear.
    for (uint32_t i = 0; i < removedIds.vectorSize(); ++i)
        if (GameBrowserGame* game = removeGame(removedIds[i]); game != nullptr)
            removed.push_back(game);
    const GameManager::GameBrowserMatchDataList& games = update.getUpdatedGames();
    for (uint32_t i = 0; i < games.vectorSize(); ++i)
        if (GameBrowserGame* game = addOrUpdateGame(*games.at(i)); game != nullptr)
            updated.push_back(game);
    mUpdateFlag = update.getUpdateFlag() != 0;
    mApi->getListeners().dispatch<GameManagerApiListener>(
        [&](GameManagerApiListener* listener) { listener->onGameBrowserListUpdated(this, removed, updated); });
    // Freed only after the dispatch, since listeners are handed these pointers and may read them
    // during the call.
    for (GameBrowserGame* game : removed)
        releaseGame(game);
    releaseDeferred();
}

void GameBrowserList::deferRelease(GameBrowserPlayer* member)
{
    mDeferredReleases.push_back(member);
}

void GameBrowserList::releaseGame(GameBrowserGame* game)
{
    game->~GameBrowserGame();
    mGamePool.free(game);
}

void GameBrowserList::releaseDeferred()
{
    // Swapped out first, so the list's own vector is already empty while the members are
    // destroyed.
    std::vector<GameBrowserPlayer*> members;
    members.swap(mDeferredReleases);
    for (GameBrowserPlayer* member : members)
    {
        member->~GameBrowserPlayer();
        freeInMemoryGroup(mMemoryGroup, member);
    }
}
} // namespace Fenra::GMAPI
