#pragma once
// The game mode manager: a member of the game-logic module that owns the two game modes and
// every pursuit-side manager of a race. It builds them from the module's heap, loads their data,
// runs their per-frame steps in a fixed order, routes the game-logic network messages of its
// range to them, switches between the lobby and the challenge mode, and releases them at
// shutdown. Published to scripts and the UI as the root object "Mode". Main thread only.
#include <cstdint>

#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/pursuit_services.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/modes/round_results.h"
#include "resource/loader/request_lists.h"
#include "resource/vastrel_definition.h"

class ChallengeManager;
class NetworkMessage;
class MemoryHeap;
struct GameLogicModuleData;
struct ChallengeInstance;

// The game-mode definitions, by the hashes of their fields.
namespace GameModeDefinitionFields
{
inline constexpr uint32_t kGameModes = 0x7BE7C271;
inline constexpr uint32_t kIsOpenPlay = 0x0CF5D18E;
inline constexpr uint32_t kCopSounds = 0x1CCDDA30;
inline constexpr uint32_t kRacerSounds = 0x8239AC66;
inline constexpr uint32_t kSpeedwallOfflineRacer = 0x10866607;
inline constexpr uint32_t kSpeedwallOfflineCop = 0x2D7A5BE5;
inline constexpr uint32_t kSpeedwallOnlineRacer = 0x2A208A37;
inline constexpr uint32_t kSpeedwallOnlineCop = 0x061A15E6;
inline constexpr uint32_t kPositionBountyId = 0x0E479D20;
// The challenge's game-mode reference, and the game mode id of the record it names (also the id
// a game-mode definition is known by).
inline constexpr uint32_t kChallengeGameMode = 0x58BEB7AF;
inline constexpr uint32_t kGameModeId = 0x32D8B2B1;
// A position-bounty record.
inline constexpr uint32_t kBaseBounty = 0x052080A4;
inline constexpr uint32_t kBountyPerLevel = 0xD9E80C2E;
inline constexpr uint32_t kPlayers = 0x5CB2FA8D;
inline constexpr uint32_t kPositionPercentages = 0xE2265067;

// The lobby timings of a public and of a private game, and the time field of either record.
inline constexpr uint32_t kPublicGameSettings = 0x24D29420;
inline constexpr uint32_t kPrivateGameSettings = 0xEE91328E;
inline constexpr uint32_t kSettingsTime = 0xFEE19C8A;

// The definition's open-play flag; false for the empty reference.
bool IsOpenPlay(const VastrelReference& definition);
// Its speedwall type text for the case; null without one.
const char* GetSpeedwallType(const VastrelReference& definition, bool online, bool cop);
uint32_t GetPositionBountyId(const VastrelReference& definition);
// The whole seconds the players of a public or a private lobby have to choose their cars; false
// (seconds untouched) without the definition, its timing record or the record's time.
bool GetCarChoiceSeconds(const VastrelReference& definition, bool publicGame, uint32_t& seconds);
// The definition's team limits, its integer fields "MinCops", "MaxCops", "MinRacers" and
// "MaxRacers" (0 for one it lacks); false, and the limits left as they are, for the empty
// reference.
struct TeamLimits
{
    int32_t minCops = 0;
    int32_t maxCops = 0;
    int32_t minRacers = 0;
    int32_t maxRacers = 0;
};
bool ReadTeamLimits(const VastrelReference& definition, TeamLimits& out);
// A position-bounty record (the pursuit table's entry): its base bounty and bounty per level, and
// the percentage paid for position index `position` with `players` + 1 on the side. False when
// the record, the element or the percentage is not there.
bool ReadPositionBountyBase(const DovResource::THandle& settings, int32_t& base, int32_t& perLevel);
bool ReadPositionPercentage(const DovResource::THandle& settings, uint32_t players, uint32_t position, int32_t& out);
// Element i of a sound list (the empty reference past its end), and the list's count.
uint32_t GetSoundCount(const VastrelReference& definition, bool cop);
VastrelReference GetSound(const VastrelReference& definition, bool cop, uint32_t index);
// The score categories of a side: "CopScoreCategories" or "RacerScoreCategories".
uint32_t GetScoreCategoryCount(const VastrelReference& definition, bool cop);
VastrelReference GetScoreCategory(const VastrelReference& definition, bool cop, uint32_t index);
} // namespace GameModeDefinitionFields

// An online playlist: an entry of the mode manager's playlist list, a data record of its own
// whose fields "MaxPlayers" and "Events" the named accessors read, and "Name" and "Description"
// (text ids).
namespace PlaylistFields
{
// The entry's id, its word 4.
uint32_t GetId(const VastrelInstance& entry);
// Its event ids as one run of words and their count; null (count 0) without the list or when its
// elements are not words.
const uint32_t* GetEvents(const VastrelInstance& entry, uint32_t& count);
} // namespace PlaylistFields

// The sound lists of the current mode, handed on when a mode activates.
struct GameModeSoundScheduler
{
    static constexpr uint32_t kMaxEntries = 96;
    void SetEntries(const VastrelReference* references, uint32_t count);
    void Clear();

    VastrelReference entries[kMaxEntries] = {};
    uint32_t count = 0;
};

// What the current game mode keeps of an event's results for the challenge view model: the
// leaderboard of friends' times sorted by time, the player's times, the beat-it rival, the
// recommendation and the mode's clock and texts.
struct ModeResultList
{
    static constexpr uint32_t kMaxEntries = 100;
    static constexpr int64_t kNoTime = INT64_MIN;
    struct Entry
    {
        int64_t time = kNoTime;
        // The same name for the UTF-8 and the wide readers.
        const char* name = nullptr;
        const char16_t* wideName = nullptr;
        int32_t position = 0;
        uint8_t recommended = 0;
    };
    struct BeatIt
    {
        int64_t time = kNoTime;
        const char16_t* name = nullptr;
        int32_t position = 0;
    };
    Entry entries[kMaxEntries];
    uint32_t count = 0;
    // The player's time of this attempt, its personal best before it, and its last position.
    int64_t playerTime = kNoTime;
    int64_t personalBest = kNoTime;
    int32_t previousPosition = 0;
    BeatIt beatIt;
    int64_t recommendedTime = kNoTime;
    // The mode runs, its clock, and the medal the player can still reach (1 gold .. 3 bronze).
    uint8_t running = 0;
    int64_t modeTime = 0;
    int32_t currentMedal = 0;
    // The mode's texts, and its two finish-position text ids.
    const char* resultFlowName = "";
    const char* speedwall = "";
    const char* storyCop = "";
    const char* storyRacer = "";
    uint32_t modeName = 0;
    uint32_t tierName = 0;
    uint32_t copResultsTitle = 0;
    uint32_t racerResultsTitle = 0;
    uint32_t finishedText = GameLogicMessageIds::kFinishedText;
    uint32_t notFinishedText = GameLogicMessageIds::kNotFinishedText;
};

class ModeManager
{
public:
    static constexpr const char* kType = "ModeManager";
    static constexpr const char* kRootName = "Mode";
    static constexpr uint32_t kDefinitionTable = 13;
    // The five data records Load acquires, in its order.
    static constexpr uint32_t kGameModeList = 256277;
    static constexpr uint32_t kSecondGameModeList = 256278;
    static constexpr uint32_t kPaintMap = 224676;
    static constexpr uint32_t kHeldRecord = 748012;
    static constexpr uint32_t kViewRecord = 251318;
    static constexpr uint32_t kLoaded = 4;
    // The mode kinds: none, the challenge mode, the lobby mode.
    static constexpr int32_t kNoMode = -1;
    static constexpr int32_t kChallengeMode = 1;
    static constexpr int32_t kLobbyMode = 2;
    static constexpr uint32_t kObjectAlignment = 16;

    ModeManager() = default;
    ModeManager(const ModeManager&) = delete;
    ModeManager& operator=(const ModeManager&) = delete;

    // The construction: fields, bindings, the eight objects from the module's heap, their
    // initialisation, the round results reset and the two list handles cleared.
    void Construct(GameLogicModuleData* owner, ChallengeManager* challenges);
    // One step of the staged load; true once loaded.
    bool Load();
    // The module's readiness question: one load step.
    bool IsReady();
    void BeginFrame();
    void Update();
    void LateUpdate();
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorAdded(int32_t competitor, int32_t player);
    void OnCompetitorRemoved(int32_t competitor, int32_t ignored);
    void OnCompetitorCarChanged(int32_t competitor);
    // The current mode's reporter's visibility step, while a mode is current.
    void ProcessVisibilityResults();
    // The runner's frame-count report reaches the first mode object; nothing reads its text.
    void HandleFrameReport(const void* command, uint32_t size);

    void SetMode(int32_t kind);
    void RequestChallengeMode() { SetMode(kChallengeMode); }
    void EnterLobbyMode() { SetMode(kLobbyMode); }
    int32_t GetModeKind() const { return modeKind; }
    // The current game mode's HUD layout group (its layout set); 0, and false, without a current
    // mode.
    bool GetLayoutGroup(uint32_t& out) const;
    bool IsBlitzhuntActive() const { return pursuitManager != nullptr && pursuitManager->ArePursuitRulesEnabled(); }
    // Offline, or hosting the online game.
    static bool HasAuthority();
    bool ShutdownStep();
    void Release();

    // The definition lookups; each fills the out reference and returns it.
    VastrelReference& FindGameModeDefinition(VastrelReference& out, uint32_t gameModeId) const;
    VastrelReference& GetGameModeDefinitionOf(VastrelReference& out, const VastrelInstance* challenge) const;
    VastrelReference& GetCurrentGameModeDefinition(VastrelReference& out) const;
    // The team limits of the game mode an event's challenge names; false when the challenges do
    // not know the event or its mode has no definition.
    bool GetEventTeamLimits(uint32_t eventId, GameModeDefinitionFields::TeamLimits& out) const;
    // The online playlists. Of the five records Load acquires, 251318 is the one the screens read
    // beside the two game-mode lists: it is the list instance that holds the playlists (its entry
    // table and count are its words 8 and 9). HoldPlaylists points the holder at it once the
    // acquire is done; a record too small for a list leaves the holder unloaded.
    void HoldPlaylists();
    // The entry with that id (the first in table order), as its data record; null for an unknown
    // id or while the list is not loaded.
    const VastrelInstance* FindPlaylist(uint32_t playlistId) const;
    // The entries in table order; 0 and null while the list is not loaded.
    uint32_t GetPlaylistCount() const;
    const VastrelInstance* GetPlaylistAt(uint32_t index) const;
    // The current challenge's game mode lets players join while it runs; false without one.
    bool IsCurrentChallengeOpenPlay() const;
    // The current mode's sound list for the local side, at most 96, to the scheduler; nothing
    // without a current challenge.
    void SetupGameModeSounds();

    uint32_t loadState = 0;
    ResourceAcquireList acquireList;
    GameLogicModuleData* module = nullptr;
    ChallengeManager* challengeManager = nullptr;
    int32_t modeKind = kNoMode;
    DovResource::THandle paintMap = {};
    DovResource::THandle heldRecord = {};
    DovResource::THandle gameModeLists[2] = {};
    DovResource::THandle viewRecord = {};
    VastrelListHolder playlists = {};
    GameModeBase* currentMode = nullptr;
    ChallengeGameMode* challengeMode = nullptr;
    LobbyGameMode* lobbyMode = nullptr;
    RoadblockManager* roadblockManager = nullptr;
    WeaponsManager* weaponsManager = nullptr;
    BustingManager* bustingManager = nullptr;
    PursuitManager* pursuitManager = nullptr;
    PlayerStatusManager* playerStatusManager = nullptr;
    RoundResults* roundResults = nullptr;

    // What the challenges and the view model read of the current mode until their own records
    // land: the values a mid-game joiner is told (next-round flag, rounds), the game flow's race
    // state (the challenges stand still while it is 0), whether challenge messages of other
    // machines may set progress, and the result list.
    int32_t modeValues[2] = {};
    uint32_t raceState = 1;
    uint8_t allowsChallengeSync = 1;
    ModeResultList results;

private:
    template <class T> T* Create();
    template <class T> void Destroy(T*& object);
    MemoryHeap* Heap() const;
    void RegisterBindings();
    const VastrelInstance* GameModeList(uint32_t which) const;
    // Stage 3 resumes at the first dependency that was not loaded.
    uint32_t loadWaitIndex = 0;
};
