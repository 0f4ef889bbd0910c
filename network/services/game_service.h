#pragma once
// The game service of the online session: the online games of the game manager as game code
// sees them. It creates, joins, starts, ends, replays and leaves games, searches for one and
// lists them, changes who and how many may join and who hosts, keeps the current game's eight
// player slots with their peer traffic, and the game and player attribute tables.
#include <cstdint>
#include <memory>

#include "network/friend_game_hook.h"
#include "network/game_player_slots.h"
#include "network/online_service.h"
#include "online/client/usermanager/user_manager.h"

class NetworkMessageChannels;
class RecordList;
namespace Fenra
{
class FenraHub;
namespace FenraNetworkAdapter
{
class ConnApiAdapter;
} // namespace FenraNetworkAdapter
namespace GameManager
{
class GetFullGameDataResponse;
} // namespace GameManager
namespace GMAPI
{
class Game;
class GameBrowserList;
class GameManagerApi;
class MatchmakingSession;
class Player;
} // namespace GMAPI
} // namespace Fenra

class GameService final : public OnlineService, public FriendGameHook
{
public:
    static constexpr uint32_t kInGameState = 131;
    static constexpr uint32_t kNoUpdate = 0x7fffffff;
    enum Code : uint32_t
    {
        kSuccess = 0,
        kUpdateRunning = 8,
        kNoGame = 9,
        kNoSuchPlayer = 10,
    };
    // Who may join the current game.
    enum GameVisibility : uint32_t
    {
        kNoGameVisibility = 1,
        kInviteOnly = 2,
        kFriendsOnly = 3,
        kPublic = 4,
    };
    // The current game as the game manager reports it.
    struct CurrentGame
    {
        uint8_t hasCurrentGame = 0;
        uint8_t hostsCurrentGame = 0;
        // A local player administers the game; the service accepts joins.
        uint8_t administersCurrentGame = 0;
        uint8_t gameServiceReady = 0;
        // The game's flag and the session's flag that the system module's time sync reads.
        uint8_t currentGameFlag = 0;
        uint8_t sessionFlag = 0;
        uint32_t currentGameVisibility = kNoGameVisibility;
        uint32_t currentGameState = 0;
        uint64_t currentGameId = 0;
        // The game's two player capacities, and the game manager's matchmaking sessions as the
        // late update left them.
        uint16_t playerCapacity[2] = {};
        uint32_t matchmakingSessions = 0;
    };

    // Game manager errors a join answers with (component 4).
    static constexpr uint32_t kErrInvalidGameId = 0x00020004u;
    static constexpr uint32_t kErrJoinMethodNotSupported = 0x00030004u;
    static constexpr uint32_t kErrGameFull = 0x00040004u;
    static constexpr uint32_t kErrInvalidGameStateAction = 0x00060004u;
    static constexpr uint32_t kErrProtocolVersionMismatch = 0x000A0004u;
    static constexpr uint32_t kErrGameInProgress = 0x000B0004u;
    static constexpr uint32_t kErrPlayerNotFound = 0x00650004u;
    static constexpr uint32_t kErrNoDedicatedServerFound = 0x012D0004u;

    // The game settings word for a visibility: the join bits (0x2F) cleared, then those of the
    // visibility set; the two bits every game of ours carries (0x110) always. 1 and values
    // outside 1 to 4 set no join bit.
    static uint32_t SettingsForVisibility(uint32_t settings, uint32_t visibility);
    // The visibility a game's settings give; 1 (closed) when no join bit is set.
    static uint32_t VisibilityOfSettings(uint32_t settings);
    // What a join by id or by user completes with for the game manager's answer.
    uint32_t JoinResultCode(uint32_t error) const;

    // Game states and topologies of the game manager.
    static constexpr uint32_t kInitializing = 1;
    static constexpr uint32_t kPreGame = 130;
    static constexpr uint32_t kPostGame = 4;
    static constexpr uint32_t kFullMesh = 130;
    static constexpr uint32_t kFailover = 132;
    // How the current game ended for this machine.
    enum EndCause : uint32_t
    {
        kEndedNormally = 0,
        kConnectionLost = 1,
        kRemovedForLostConnection = 2,
        kNoEndCause = 3,
    };
    // A job id that stands for none, beside 0.
    static constexpr uint32_t kNoJob = 0x8000000u;
    static constexpr uint32_t kProtocolChars = 64;
    // One game of the browser list as the games screen shows it.
    struct BrowserGame
    {
        static constexpr uint32_t kNameBytes = 36;
        uint32_t gameId;
        char name[kNameBytes];
    };

    // The friends' games: the game each friend is in, as the friends' user records name them.
    static constexpr uint32_t kFriendGames = 100;
    struct FriendGame
    {
        uint64_t userId;
        uint32_t gameId;
    };
    // One game of the friends' games list as the games screen shows it; texts are cut to fit.
    struct ListedGame
    {
        static constexpr uint32_t kPlayers = 8;
        static constexpr uint32_t kAttributes = 5;
        static constexpr uint32_t kNameChars = 10;
        static constexpr uint32_t kValueChars = 20;
        static constexpr uint32_t kPersonaChars = 20;
        struct Player
        {
            char attributeNames[kAttributes][kNameChars];
            char attributeValues[kAttributes][kValueChars];
            uint32_t attributeCount;
            char personaName[kPersonaChars];
        };
        Player players[kPlayers];
        uint32_t playerCount;
        char attributeNames[kAttributes][kNameChars];
        char attributeValues[kAttributes][kValueChars];
        uint32_t attributeCount;
        uint32_t gameId;
    };

    GameService();
    ~GameService();
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override;
    void Cancel(uint32_t requestId) override;
    const char* GetName() const override { return "Game Service"; }
    // The hub's game manager, made with this game's protocol version; its state goes to 0 when
    // the hub is about to go. The connection adapter is the mesh adapter of the hub's games.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // The protocol version every game of ours carries; games of another are left out of lists.
    void Prepare(const char* protocolVersion);

    // The early update: this frame's received game messages reach the channels, and the
    // attribute updates taken since the last one are answered.
    void EarlyUpdate(NetworkMessageChannels& channels);
    // The late update: the player slots send this frame's outgoing messages and apply the mute
    // mask, then the unmute mask; then the one-frame flags are cleared.
    void LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels, uint64_t muteMask,
                    uint64_t unmuteMask);
    // Empties the slots and forgets the current game.
    bool Shutdown();
    void Release();

    const CurrentGame& GetCurrentGame() const { return m_game; }
    bool HasCurrentGame() const { return m_game.hasCurrentGame != 0; }

    // The current game of the game manager, null outside one.
    Fenra::GMAPI::Game* GetGame() const { return m_current; }
    Fenra::GMAPI::GameManagerApi* GetGameManager() const { return m_api; }
    // A local player administers the current game.
    bool IsGameAdmin() const;
    // This machine hosts the current game: in the failover topology an admin; else the host's
    // slot is held and the host is the local player.
    bool IsHost() const;
    // The slot number of the host in the current game: in the failover topology the slotted
    // admin with the greatest id; else the host player's. -1 without a game.
    int32_t GetHostSlot() const;
    // The game player index of the first admin of the current game's list whose player holds a
    // slot; -1 without a game or such an admin.
    int32_t GetAdminPlayerIndex() const;
    // Who may join the current game, 1 without one.
    uint32_t GetVisibility() const;
    uint32_t GetGameEndCause() const { return m_endCause; }
    uint16_t GetGameSize() const { return m_gameSize; }
    // Up to `capacity` games of the first browser list; their count.
    uint32_t ListBrowserGames(BrowserGame* out, uint32_t capacity) const;

    // The game the friend is in, 0 when none is recorded.
    uint32_t GetFriendGameId(uint64_t userId) const;
    uint32_t GetFriendGameCount() const { return m_friendGameCount; }
    // The user's games as its extended data names them (objects {4, 1, game id}), after those
    // recorded for it before; entries past the hundredth are not recorded.
    void RecordFriendGames(uint64_t userId, const Fenra::UserSessionExtendedData* data);
    // Asks the user manager for the users; each answer records its games.
    void LookUpFriendGames(const uint64_t* userIds, uint32_t count) override;
    void ForgetFriendGames(uint64_t userId) override;
    // The games the last friends' games request kept, and one of them for the games screen; an
    // index past them gives false and an empty record.
    uint32_t GetListedGameCount() const;
    bool GetListedGame(uint32_t index, ListedGame& out) const;

    // The current game's attribute text as the game manager holds it (names without regard to
    // case); null outside a game or when it has none of that name.
    const char* FindGameAttribute(const char* name) const;
    // The same for the game's player in the slot of that game player index; null outside the
    // slots.
    const char* FindPlayerAttribute(int32_t player, const char* name) const;

    // The players of the current game, their queues and their links.
    GamePlayerSlots playerSlots;
    // The player attribute update running for each game player index, by request id; kNoUpdate
    // when none is.
    uint32_t playerUpdates[GamePlayerSlots::kSlots];
    // Set for one frame: a host migration started, one ended (the host changed), the admin list
    // changed.
    uint8_t frameFlags[3] = {};
    // Set for one frame when the current game came or went, or changed: its state, visibility,
    // capacities, host or admin, a player joining or leaving, its attributes.
    uint8_t gameChanged = 0;

private:
    friend struct OnlineStateSeam;
    struct Online;
    // The game manager's callbacks.
    void OnJoined(Fenra::GMAPI::Game* game);
    void OnGameRemoved(Fenra::GMAPI::Game* game);
    void OnMatchmakingFinished(uint32_t result, Fenra::GMAPI::Game* game);
    void OnBrowserListUpdated(Fenra::GMAPI::GameBrowserList* list);
    void OnPlayerJoined(Fenra::GMAPI::Player* player);
    void OnPlayerRemoved(Fenra::GMAPI::Player* player, uint32_t reason);
    void OnAdminListChanged();
    void OnConnectionState(int32_t oldState, int32_t newState, uint32_t error);
    void OnUserUpdated(const Fenra::User* user);
    void OnFriendsFound(uint32_t error, uint32_t jobId, Fenra::UserVector* users);
    void OnFriendGamesData(Fenra::GameManager::GetFullGameDataResponse* response, uint32_t error,
                           uint32_t jobId, Fenra::FunctorBase then);
    void RequestFriendGames(uint32_t requestId);
    // The answers of its calls.
    void OnResetAnswer(uint32_t error, uint32_t jobId, Fenra::GMAPI::Game* game, const char* text);
    void OnCreateAnswer(uint32_t error, uint32_t jobId, Fenra::GMAPI::Game* game);
    void OnJoinAnswer(uint32_t error, uint32_t jobId, Fenra::GMAPI::Game* game, const char* text);
    void OnMatchmakingStarted(uint32_t error, uint32_t jobId, Fenra::GMAPI::MatchmakingSession* session,
                              const char* text);
    void OnBrowserListMade(uint32_t error, uint32_t jobId, Fenra::GMAPI::GameBrowserList* list,
                           const char* text);
    void OnLeaveAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnStartAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnEndAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnReplayAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnSettingsAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnCapacityAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnMigrateAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnGameAttributesAnswer(uint32_t error, Fenra::GMAPI::Game* game);
    void OnPlayerAttributesAnswer(uint32_t error, Fenra::GMAPI::Player* player);

    void HandleGameRequest(uint32_t kind, uint32_t requestId, const void* message, uint32_t size);
    void HandlePlayerAttributes(const void* message, uint32_t size);
    // No attribute update is running any more: the game's, and each player's.
    void ResetAttributeUpdates();
    void StartMatchmaking(uint32_t topology);
    // The id of the first pending request of that kind; 0xFFFFFFFF when none is.
    uint32_t PendingId(uint32_t kind) const;
    void Answer16(uint32_t requestId, uint32_t code, int32_t extra, uint32_t data, const char* text);
    const char* LocalPersonaName() const;
    void AddSlotPlayer(Fenra::GMAPI::Player* player);
    void RemoveSlotPlayer(const Fenra::GMAPI::Player* player);
    void ClearSlots();
    // Each slot player's game link and voice group, looked up in the current game's mesh.
    void RefreshPeerLinks();
    // The published summary of the current game, from the game itself; emptied when it goes.
    void Publish();
    void Unpublish();
    // Marks the game changed when the summary differs from the one it was before.
    void MarkChanged(const CurrentGame& before, int32_t hostBefore);
    void Answer(uint32_t requestId, uint32_t code, int32_t extra);

    CurrentGame m_game;
    std::unique_ptr<Online> m_online;
    Fenra::FenraHub* m_hub = nullptr;
    Fenra::GMAPI::GameManagerApi* m_api = nullptr;
    // The mesh adapter the game manager makes the peer connections with; null without a hub.
    Fenra::FenraNetworkAdapter::ConnApiAdapter* m_adapter = nullptr;
    Fenra::GMAPI::Game* m_current = nullptr;
    uint32_t m_hubUserIndex = 0;
    uint32_t m_endCause = kNoEndCause;
    uint32_t m_visibility = kPublic;
    uint16_t m_gameSize = 8;
    uint8_t m_matchmakingRetry = 0;
    uint32_t m_matchmakingJob = 0;
    uint32_t m_gameUpdate = 0;
    char m_protocolVersion[kProtocolChars] = {};
    FriendGame m_friendGames[kFriendGames] = {};
    uint32_t m_friendGameCount = 0;
    // The players of the slots: each slot's record beside the game manager's player.
    struct SlotPlayer
    {
        Fenra::GMAPI::Player* player = nullptr;
        GamePlayer record;
    };
    SlotPlayer m_slotPlayers[GamePlayerSlots::kSlots];
    // The game manager's player each running player update was sent for, by game player index:
    // its answer finds its entry even when the player has lost its slot meanwhile.
    const Fenra::GMAPI::Player* m_updatedPlayers[GamePlayerSlots::kSlots] = {};
};
static_assert(sizeof(GameService::BrowserGame) == 40);
static_assert(sizeof(GameService::ListedGame::Player) == 176 && sizeof(GameService::ListedGame) == 1572);
