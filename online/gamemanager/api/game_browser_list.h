#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "online/client/core/functor.h"
#include "online/client/core/memory_groups.h"
#include "online/client/core/object_pool.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/player.h"
#include "online/gamemanager/messages/game_browser_messages.h"

// A game browser list: the client's mirror of a list of games the service keeps for the title,
// filled once (a snapshot) or kept up to date (a subscription) by the service's list updates.
// Each game of the list is a record of what the service announced of it and of its members.
namespace Fenra::GMAPI
{
class GameBrowserGame;
class GameBrowserList;
class GameManagerApi;

// (error, record): a record refreshed from the game's full data.
using FullGameDataCallback = Functor<uint32_t, GameBrowserGame*>;

constexpr uint32_t kInvalidListCapacity = 0x01920004u;
constexpr const char* kInvalidListCapacityText = "Error: GameBrowserList capacity must be >= 1.";
constexpr uint32_t kUserSetListType = 1;
constexpr uint32_t kUserSetListCapacity = 100;

class GameBrowserGame final : public GameBase
{
public:
    GameBrowserGame(GameBrowserList* list, const GameManager::GameBrowserMatchData& match, MemoryGroup group);
    // The record's pending requests go unrun; its members are destroyed.
    ~GameBrowserGame() override;

    uint16_t getPlayerCount() const override { return mPlayerCount; }
    uint32_t getFitScore() const { return mFitScore; }
    uint16_t getQueueCount() const { return mQueueCount; }
    GameBrowserList* getList() const { return mList; }
    uint16_t getMemberCount() const { return uint16_t(mPlayers.size()); }
    GameBrowserPlayer* getMemberAt(uint16_t index) const { return index < mPlayers.size() ? mPlayers[index] : nullptr; }
    GameBrowserPlayer* findMember(int64_t playerId) const;

    // A list update announced the game again.
    void refresh(const GameManager::GameBrowserMatchData& match);
    // Asks the service for the game's full data and refreshes the record from it.
    uint32_t fetchFullGameData(const FullGameDataCallback& callback);

private:
    void refreshRoster(const GameManager::GameBrowserGameData& data);
    void refreshRoster(const GameManager::ReplicatedGamePlayerList& roster);
    template <class Data> GameBrowserPlayer* makeMember(const Data& data);
    void destroyMember(GameBrowserPlayer* member);
    void onFullGameData(GameManager::GetFullGameDataResponse* response, uint32_t error, uint32_t jobId,
                        FunctorBase callback);

    uint32_t mFitScore = 0;
    uint16_t mPlayerCount = 0;
    uint16_t mQueueCount = 0;
    std::vector<GameBrowserPlayer*> mPlayers;
    GameBrowserList* mList;
    MemoryGroup mMemoryGroup;
};

class GameBrowserList
{
public:
    GameBrowserList(GameManagerApi* api, uint32_t listType, uint32_t listCapacity,
                    const GameManager::GetGameListResponse& response, MemoryGroup group);
    // Every record goes back to the pool, then the pool itself.
    ~GameBrowserList();
    GameBrowserList(const GameBrowserList&) = delete;
    GameBrowserList& operator=(const GameBrowserList&) = delete;

    uint32_t getListId() const { return mListId; }
    uint32_t getListType() const { return mListType; }
    uint32_t getListCapacity() const { return mListCapacity; }
    uint32_t getMaxFitScore() const { return mMaxFitScore; }
    bool getUpdateFlag() const { return mUpdateFlag; }
    GameManagerApi* getApi() const { return mApi; }
    MemoryGroup getMemoryGroup() const { return mMemoryGroup; }
    uint32_t getGameCount() const { return uint32_t(mGames.size()); }
    // In list order; null beyond the games.
    GameBrowserGame* getGameAt(uint32_t index) const { return index < mGames.size() ? mGames[index] : nullptr; }

    GameBrowserGame* getGameById(uint32_t gameId) const;
    // Takes the record out of the list, the rest keeping their order; null for a game the list
    // does not hold. The caller releases it.
    GameBrowserGame* removeGame(uint32_t gameId);
    // Appends every game whose members hold the player, once per such member, in list order.
    void findGamesWithPlayer(int64_t playerId, std::vector<GameBrowserGame*>& games) const;
    // The record of the announced game: made, or refreshed when the list holds it.
    GameBrowserGame* addOrUpdateGame(const GameManager::GameBrowserMatchData& match);
    // Applies a list update: removals, then additions and refreshes; the API's listeners hear
    // both before the removed records and the members that left are destroyed.
    void applyUpdate(const GameManager::NotifyGameListUpdate& update);

    // A member that left a game: destroyed once the current update has been told.
    void deferRelease(GameBrowserPlayer* member);
    void releaseGame(GameBrowserGame* game);

private:
    void releaseDeferred();

    GameManagerApi* mApi;
    ObjectPool mGamePool;
    uint32_t mListId;
    uint32_t mListType;
    uint32_t mListCapacity;
    uint32_t mMaxFitScore;
    bool mUpdateFlag = false;
    std::map<uint32_t, GameBrowserGame*> mGamesById;
    std::vector<GameBrowserGame*> mGames;
    std::vector<GameBrowserPlayer*> mDeferredReleases;
    MemoryGroup mMemoryGroup;
};
} // namespace Fenra::GMAPI
