#pragma once
// The lobby of an online game: on the host it turns the menu choices into game attributes, keeps
// visibility and capacity right, puts each player on a team and runs the countdown it shares
// with the clients; a client mirrors the attributes and the countdown and asks the host for
// team changes. The game-logic module holds it by value, fills its link table and feeds it the
// lobby messages already decoded. Main thread only.
#include <cstdint>

#include "network/lobby_requests.h"
#include "network/network_request.h"

struct lua_State;

// The host's choices as game attributes. Visibility: 1 closed, 2 invite only, 3 friends only,
// 4 public.
struct LobbySettings
{
    uint32_t playlist = 0;
    uint32_t event = 0;
    uint32_t round = 0;
    uint32_t carTier = 0;
    uint32_t visibility = 1;
    uint8_t inCarSelect = 0;

    bool operator==(const LobbySettings& o) const
    {
        return playlist == o.playlist && event == o.event && round == o.round && carTier == o.carTier &&
               visibility == o.visibility && inCarSelect == o.inCarSelect;
    }
    bool operator!=(const LobbySettings& o) const { return !(*this == o); }
};

// Reads a decimal attribute value; false (and value untouched) for null, empty, signed-out-of-
// range or trailing text.
bool ParseLobbyAttribute(const char* text, uint32_t& value);

class LobbyManager
{
public:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kPostGameRequest = 28;
    static constexpr uint32_t kSettingsRequest = 42;
    static constexpr uint32_t kPlayerRequest = 43;
    static constexpr uint32_t kVisibilityRequest = 44;
    static constexpr uint32_t kCapacityRequest = 45;
    static constexpr uint32_t kStateMessage = 37;
    static constexpr uint32_t kTeamChangeMessage = 38;
    static constexpr uint32_t kPublic = 4;
    static constexpr uint32_t kFriendsOnly = 3;
    static constexpr uint32_t kClosed = 1;

    // The team limits of a game mode; found false when there is no mode.
    struct ModeLimits
    {
        bool found = false;
        int32_t minCops = 0;
        int32_t maxCops = 0;
        int32_t minRacers = 0;
        int32_t maxRacers = 0;
        bool midGameJoin = false;
    };

    // What the lobby needs of the modules around it. A missing entry answers 0, false or none.
    struct Links
    {
        void* context = nullptr;
        bool (*isOnline)(void* context) = nullptr;
        bool (*isHost)(void* context) = nullptr;
        bool (*isPlayerInGame)(void* context, uint32_t slot) = nullptr;
        // The host's player slot; -1 none.
        int32_t (*hostSlot)(void* context) = nullptr;
        int32_t (*localSlot)(void* context) = nullptr;
        // Null when the game or the player has no such attribute.
        const char* (*gameAttribute)(void* context, const char* name) = nullptr;
        const char* (*playerAttribute)(void* context, uint32_t slot, const char* name) = nullptr;
        // 1 with no online game.
        uint32_t (*gameVisibility)(void* context) = nullptr;
        uint32_t (*gameMaxPlayers)(void* context) = nullptr;
        bool (*isPostGame)(void* context) = nullptr;
        bool (*isGameInProgress)(void* context) = nullptr;
        // The session's team-refresh flag, cleared as it is read.
        bool (*takeTeamRefresh)(void* context) = nullptr;
        bool (*currentGameFlag)(void* context) = nullptr;
        // The active competitor of a slot (-1 none), the local one, and their cop and remote flags.
        int32_t (*competitorOfSlot)(void* context, uint32_t slot) = nullptr;
        int32_t (*localCompetitor)(void* context) = nullptr;
        bool (*isCop)(void* context, int32_t competitor) = nullptr;
        bool (*isRemote)(void* context, int32_t competitor) = nullptr;
        int32_t (*slotOfCompetitor)(void* context, int32_t competitor) = nullptr;
        void (*setLocalLobbyByte)(void* context, uint8_t inLobby) = nullptr;
        void (*setStartOrigin)(void* context, const char* screen, const char* origin) = nullptr;
        // The selected event's mode, an event's mode, and the mode currently played.
        ModeLimits (*selectedMode)(void* context) = nullptr;
        ModeLimits (*eventMode)(void* context, uint32_t event) = nullptr;
        ModeLimits (*currentMode)(void* context) = nullptr;
        // The player count of a playlist; false when the playlist is unknown.
        bool (*playlistPlayers)(void* context, uint32_t playlist, uint32_t& count) = nullptr;
        // A page-runner session variable: true when it existed; it is deleted as it is read.
        bool (*takeSessionInt)(void* context, const char* name, int32_t& value) = nullptr;
        // The game clock's step times its time scale, seconds.
        float (*clockStep)(void* context) = nullptr;
        // Message 37 {state, countdown} to one slot or, with -1, to all; 38 {wants cop} to the host.
        void (*sendState)(void* context, int32_t slot, uint32_t state, float countdown) = nullptr;
        void (*sendTeamChange)(void* context, int32_t hostSlot, uint8_t wantsCop) = nullptr;
        // Starts a request; null uses the network module's pool.
        uint32_t (*startRequest)(void* context, NetworkRequest& request, const void* message, uint32_t size) = nullptr;
        // Outside an online game: the local competitor changes between cop and racer.
        void (*switchLocalSide)(void* context) = nullptr;
        // The game-logic bytes the lobby shares with the flow.
        uint8_t* teamsMayChange = nullptr;
        uint8_t* autobalanceComplete = nullptr;
        float* percentComplete = nullptr;
    };

    LobbyManager() = default;
    Links links;

    void Initialise();
    void Reset();
    void EnterLobby();
    void LeaveLobby();
    bool IsPublicGame() const;
    bool IsClosedOrOffline() const;
    void SetTeamChoice(uint32_t slot, bool isCop);
    bool AreTeamsSettled() const;
    bool HasTeamMinimums() const;
    int32_t CountTeam(int32_t team) const;
    void RequestTeamChange();
    // The script's "ChangeTeam": in an online game the lobby is asked, outside one the local
    // competitor changes sides.
    void ChangeTeam();
    void SetLobbyState(uint32_t state);
    void SetCountdown(int32_t seconds) { m_countdown = float(seconds); }
    bool IsCountdownDone() const { return m_countdown <= 0.0f; }
    float GetCountdown() const { return m_countdown; }
    uint32_t GetLobbyState() const { return m_lobbyState; }
    bool Shutdown() { return true; }
    void Release();
    void OnPlayerJoined(int32_t competitor);
    void Update();

    // The lobby messages, decoded by the module; the sender's slot (-1 unknown). Each answers
    // whether it was acted on.
    bool OnStateMessage(int32_t fromSlot, uint32_t state, float countdown);
    bool OnTeamChangeMessage(int32_t fromSlot, uint8_t wantsCop);
    bool OnAutobalanceMessage(int32_t fromSlot);
    bool OnPercentMessage(int32_t fromSlot, float fraction);

    void SetLaunched(bool on) { m_launched = on ? 1 : 0; }
    bool IsLaunched() const { return m_launched != 0; }
    bool IsInLobby() const { return m_inLobby != 0; }
    void SetCarSelect(bool on) { m_carSelect = on ? 1 : 0; }
    bool IsInCarSelect() const { return m_carSelect != 0; }
    const LobbySettings& GetSettings() const { return m_settings; }
    // The visibility the game flow created or joined the game with.
    void SetVisibility(uint32_t visibility) { m_settings.visibility = visibility; }
    // The game flow's own words: the host's launches, and the next event a playlist picked.
    uint32_t launchCounter = 0;
    uint32_t nextChallengeId = 0;
    // Either of the two choose-car flags a client's lobby router reads: this machine's car-select
    // flag, which the flow sets while its players choose their cars, or the host's, as its
    // "incarselect" attribute brings it.
    bool IsChooseCarFlagSet() const { return m_carSelect != 0 || m_settings.inCarSelect != 0; }
    int32_t GetTeamChoice(uint32_t slot) const { return slot < kSlots ? m_teamChoice[slot] : -1; }
    int32_t GetTeamSent(uint32_t slot) const { return slot < kSlots ? m_teamSent[slot] : -1; }
    NetworkRequest& PlayerRequest(uint32_t slot) { return m_playerRequests[slot % kSlots]; }
    NetworkRequest& PostGameRequest() { return m_postGame; }
    NetworkRequest& SettingsRequest() { return m_settingsRequest; }
    NetworkRequest& VisibilityRequest() { return m_visibility; }
    NetworkRequest& CapacityRequest() { return m_capacity; }

private:
    bool Online() const;
    bool Host() const;
    bool Present(uint32_t slot) const;
    int32_t CompetitorOf(uint32_t slot) const;
    bool CopFlag(int32_t competitor) const;
    ModeLimits SelectedMode() const;
    // The game's attributes read over `base`: a field the game does not carry keeps its value
    // there.
    LobbySettings ReadAttributes(const LobbySettings& base = LobbySettings{}) const;
    void AssignTeam(uint32_t slot);
    void RefreshTeams();
    void ReadLobbyActions();
    void UpdateVisibility();
    void UpdateGameSettings();
    void UpdateCapacity();
    void ApplyModeTeamLimits();
    void SendTeamAttributes();
    void CountdownStep();
    void Start(NetworkRequest& request, LobbyRequestHeader& header, uint32_t kind, const void* message,
               uint32_t size);

    uint8_t m_launched = 0;
    uint8_t m_inLobby = 0;
    uint8_t m_wasOnline = 0;
    NetworkRequest m_visibility;
    NetworkRequest m_settingsRequest;
    NetworkRequest m_capacity;
    NetworkRequest m_postGame;
    NetworkRequest m_playerRequests[kSlots];
    LobbySettings m_settings;
    float m_countdown = 0.0f;
    uint32_t m_lobbyState = 0;
    int32_t m_teamChoice[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_teamSent[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t m_carSelect = 0;
};

class LobbyManager;
// Publishes the script function "ChangeTeam" (no arguments, no result) as a global of the state.
void RegisterLobbyActions(lua_State* state, LobbyManager* lobby);
