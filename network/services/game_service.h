#pragma once
// The game service of the online session: the current online game as the session knows it, its
// eight player slots with their peer traffic, and the game and player attribute tables. It
// carries out the player-attribute update (kind 43); the other game kinds wait for it.
#include <cstdint>

#include "network/game_player_slots.h"
#include "network/online_service.h"

class NetworkMessageChannels;
class RecordList;

class GameService final : public OnlineService
{
public:
    static constexpr uint32_t kInGameState = 131;
    static constexpr uint32_t kGameAttributes = 8;
    static constexpr uint32_t kPlayerAttributes = 8;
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
    // One text attribute of the current game ("playlist", "round") or of one of its players.
    struct Attribute
    {
        static constexpr uint32_t kNameChars = 16;
        static constexpr uint32_t kValueChars = 32;
        char name[kNameChars] = {};
        char value[kValueChars] = {};
    };
    // The current game as the game manager reports it.
    struct CurrentGame
    {
        uint8_t hasCurrentGame = 0;
        uint8_t hostsCurrentGame = 0;
        // A local player administers the game; the service accepts joins; every player of the game
        // is connected.
        uint8_t administersCurrentGame = 0;
        uint8_t gameServiceReady = 0;
        uint8_t allPlayersConnected = 0;
        // The game's flag and the session's flag that the system module's time sync reads.
        uint8_t currentGameFlag = 0;
        uint8_t sessionFlag = 0;
        uint32_t currentGameVisibility = kNoGameVisibility;
        uint32_t currentGameState = 0;
        uint64_t currentGameId = 0;
        // The game's two player capacities and the game manager's matchmaking sessions.
        uint16_t playerCapacity[2] = {};
        uint32_t matchmakingSessions = 0;
    };

    GameService();
    void RegisterTypes(RequestRouter& router) override;
    void HandleRequest(const void* message, uint32_t size) override;
    const char* GetName() const override { return "Game Service"; }

    // The early update: this frame's received game messages reach the channels, and the
    // attribute updates taken since the last one are answered.
    void EarlyUpdate(NetworkMessageChannels& channels);
    // The late update: the player slots send this frame's outgoing messages and apply the mute
    // mask, then the unmute mask; then the one-frame flags are cleared.
    void LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels, uint64_t muteMask,
                    uint64_t unmuteMask);
    bool Shutdown() { return true; }
    void Release();

    const CurrentGame& GetCurrentGame() const { return m_game; }
    bool HasCurrentGame() const { return m_game.hasCurrentGame != 0; }

    // The current game's attribute text, null when it has none of that name.
    const char* FindGameAttribute(const char* name) const
    {
        return FindAttribute(m_gameAttributes, kGameAttributes, name);
    }
    // Sets or adds the attribute (texts cut to their room); false when the table is full.
    bool SetGameAttribute(const char* name, const char* value)
    {
        return SetAttribute(m_gameAttributes, kGameAttributes, name, value);
    }
    // The same for one player of the game, by game player index; null, or false, outside the slots.
    const char* FindPlayerAttribute(int32_t player, const char* name) const;
    bool SetPlayerAttribute(int32_t player, const char* name, const char* value);

    // The players of the current game, their queues and their links.
    GamePlayerSlots playerSlots;
    // The attribute update running for each game player index, by request id.
    uint32_t playerUpdates[GamePlayerSlots::kSlots];
    // Set for one frame when the game's attributes, players or state changed.
    uint8_t frameFlags[3] = {};

private:
    friend struct OnlineStateSeam;
    static const char* FindAttribute(const Attribute* table, uint32_t count, const char* name);
    static bool SetAttribute(Attribute* table, uint32_t count, const char* name, const char* value);
    void Answer(uint32_t requestId, uint32_t code, int32_t extra);

    CurrentGame m_game;
    Attribute m_gameAttributes[kGameAttributes];
    Attribute m_playerAttributes[GamePlayerSlots::kSlots][kPlayerAttributes];
};
