#pragma once
#include <cstdint>
#include <vector>

#include "online/client/core/memory_groups.h"
#include "online/client/network/network_mesh.h"

// The game-manager API as its games and players see it: the hub's scheduler, the GameManager
// proxy, the user manager, the mesh adapter, how many games it pools, and its games by id. The
// API object proper (login states, notification handlers, pending operations) builds on this.
namespace Fenra
{
class FenraJobScheduler;
class GameManagerComponent;
class UserManager;
} // namespace Fenra

namespace Fenra::GMAPI
{
class Game;

// What a game asks of the network mesh adapter: connect one member, and the game has started.
class GameMeshAdapter
{
public:
    virtual ~GameMeshAdapter() = default;
    virtual void connectToEndpoint(uint32_t unused, MeshEndpoint* endpoint) = 0;
    virtual void startGame(uint32_t unused, NetworkMesh* mesh) = 0;
};

class GameManagerApi
{
public:
    // Every object of the API lives in this group.
    static constexpr MemoryGroup kMemoryGroup = 2;

    GameManagerApi(FenraJobScheduler& scheduler, GameManagerComponent* component, UserManager* users,
                   GameMeshAdapter* adapter, uint32_t maxGames)
        : m_scheduler(&scheduler), m_component(component), m_users(users), m_adapter(adapter), m_maxGames(maxGames)
    {
    }
    GameManagerApi(const GameManagerApi&) = delete;
    GameManagerApi& operator=(const GameManagerApi&) = delete;

    FenraJobScheduler& getScheduler() const { return *m_scheduler; }
    GameManagerComponent* getComponent() const { return m_component; }
    UserManager* getUserManager() const { return m_users; }
    GameMeshAdapter* getAdapter() const { return m_adapter; }
    // The games the API pools; 0 takes every game and player from the overflow allocator.
    uint32_t getMaxGames() const { return m_maxGames; }

    // The game of the id, found by binary search; null when the API holds none.
    Game* getGame(uint32_t gameId) const;
    // False when a game of that id is held already.
    bool insertGame(Game* game);
    void eraseGame(uint32_t gameId);

private:
    FenraJobScheduler* m_scheduler;
    GameManagerComponent* m_component;
    UserManager* m_users;
    GameMeshAdapter* m_adapter;
    uint32_t m_maxGames;
    // Sorted by game id.
    std::vector<Game*> m_games;
};
} // namespace Fenra::GMAPI
