#pragma once
// The online lobby screen: the eight player slots, how many cops and racers the selected event
// needs, the event's name, place, picture, restrictions and mode, the lobby's phase with its
// countdowns and what the local player may do. Most values are worked out on every read from
// the online game, the competitors and the selected event's definitions, reached through a link
// table the game-logic module fills; the permission flags and the phase are written in by the
// lobby's flow behaviours. Main thread only.
#include <cstdint>

#include "core/text/fixed_wide_string.h"
#include "ui/viewmodels/managers/road_route.h"

struct GameLogicModuleData;

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
// The selected event's definition, as far as the lobby shows it.
struct LobbyEventInfo
{
    uint32_t name = 0;
    // The name of the first road of the event's road list; 0 when it has none.
    uint32_t location = 0;
    // The first picture of the event's list; 0 when the list is empty.
    uint32_t image = 0;
    uint32_t copRestrictions = 0;
    uint32_t racerRestrictions = 0;
};

// The game-mode definition the selected event names.
struct LobbyModeInfo
{
    uint32_t id = 0;
    int32_t minCops = 0;
    int32_t maxCops = 0;
    int32_t minRacers = 0;
    int32_t maxRacers = 0;
    uint32_t failMessage = 0;
    uint32_t name = 0;
    uint32_t description = 0;
    bool allowMapSpawn = false;
    // Team-select and car-select seconds of the public and of the private timing.
    int32_t publicTeamSelect = 0;
    int32_t publicCarSelect = 0;
    int32_t privateTeamSelect = 0;
    int32_t privateCarSelect = 0;
};

// What the lobby screen reads of the modules around it. A missing entry answers 0, false or none.
struct LobbyScreenLinks
{
    void* context = nullptr;
    // The online game.
    bool (*isOnline)(void* context) = nullptr;
    // The event the online game has selected; 0 with none.
    uint32_t (*selectedEvent)(void* context) = nullptr;
    bool (*isPlayerInGame)(void* context, uint32_t slot) = nullptr;
    // The admin's slot; -1 none.
    int32_t (*adminSlot)(void* context) = nullptr;
    const char* (*gameAttribute)(void* context, const char* name) = nullptr;
    uint32_t (*visibility)(void* context) = nullptr;
    uint32_t (*capacity)(void* context) = nullptr;
    bool (*allPlayersConnected)(void* context) = nullptr;
    bool (*hasHeadset)(void* context, uint32_t slot) = nullptr;
    bool (*isSpeaking)(void* context, uint32_t slot) = nullptr;
    bool (*isMuted)(void* context, uint32_t slot) = nullptr;
    // The definitions: false when the event (or the mode it names) is unknown.
    bool (*eventInfo)(void* context, uint32_t event, LobbyEventInfo& out) = nullptr;
    bool (*modeInfo)(void* context, uint32_t event, LobbyModeInfo& out) = nullptr;
    // The trigger module has its data loaded.
    bool (*triggersLoaded)(void* context) = nullptr;
    // The competitors: the one a slot's player has (-1 none), how many entries there are, and
    // each one's facts.
    int32_t (*competitorOfSlot)(void* context, uint32_t slot) = nullptr;
    int32_t (*competitorCount)(void* context) = nullptr;
    bool (*isActive)(void* context, int32_t competitor) = nullptr;
    int32_t (*slotOfCompetitor)(void* context, int32_t competitor) = nullptr;
    bool (*isCop)(void* context, int32_t competitor) = nullptr;
    bool (*isLocal)(void* context, int32_t competitor) = nullptr;
    bool (*isReady)(void* context, int32_t competitor) = nullptr;
    const FixedWideString* (*name)(void* context, int32_t competitor) = nullptr;
    const void* (*profilePicture)(void* context, int32_t competitor) = nullptr;
    // The name text id of the vehicle the competitor selected; 0 when none.
    uint32_t (*vehicleName)(void* context, int32_t competitor) = nullptr;
    // The rank of the competitor's side: its number and name text id.
    bool (*rank)(void* context, int32_t competitor, int32_t& number, uint32_t& nameText) = nullptr;
    // Formats the text with "RANK_NUMBER" and "RANK_NAME" into out.
    void (*formatRank)(void* context, uint32_t textId, int32_t number, uint32_t nameText, FixedWideString& out) =
        nullptr;
    // The game logic's car-select screen state.
    uint32_t (*carSelectState)(void* context) = nullptr;
    void (*playSound)(void* context, uint32_t sound, const char* group, float volume) = nullptr;
    // The lobby manager's public-game test and phase countdown.
    bool (*isPublicGame)(void* context) = nullptr;
    float (*phaseCountdown)(void* context) = nullptr;
};

class LobbyViewModel;

// One slot of the lobby screen; record i always describes slot i.
struct LobbyPlayerViewModel
{
    static constexpr uint32_t kRankChars = 128;

    LobbyPlayerViewModel() : rankText(rankBuffer, kRankChars) {}
    LobbyPlayerViewModel(const LobbyPlayerViewModel&) = delete;
    LobbyPlayerViewModel& operator=(const LobbyPlayerViewModel&) = delete;

    static void RegisterBindingType(DovBinding::BindingManager& manager);

    // The slot's player is in the online game and that player's competitor is active.
    bool IsValid() const;
    int32_t Competitor() const;
    bool IsCop() const;
    bool IsLocalPlayer() const;
    bool IsAdmin() const;
    bool HasHeadset() const;
    bool IsSpeaking() const;
    bool IsMuted() const;
    const char* VoipIcon() const;
    const char* TeamIcon() const { return IsCop() ? "cop" : "racer"; }
    uint32_t Vehicle() const;
    // The rank text, formatted again while the slot is valid.
    const FixedWideString* RankString();
    bool IsOpen() const;

    // --- members in their order ---
    LobbyViewModel* lobby = nullptr;
    int32_t slot = 0;
    FixedWideString rankText;
    char16_t rankBuffer[kRankChars] = {};
};

class LobbyViewModel
{
public:
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kRankText = 251813;
    static constexpr uint32_t kCountdownSound = 821160;
    static constexpr uint32_t kLastSecondsSound = 821161;
    static constexpr uint32_t kCarSelectShowing = 2;
    static constexpr int32_t kNoLimit = 9;
    static constexpr int32_t kDefaultSelectTime = 60;

    enum LengthState : int32_t
    {
        kIdle = 0,
        kMeasuring = 1,
        kMeasured = 2,
    };

    LobbyViewModel();
    LobbyViewModel(const LobbyViewModel&) = delete;
    LobbyViewModel& operator=(const LobbyViewModel&) = delete;

    LobbyScreenLinks links;

    void Init(GameLogicModuleData* module);
    // The player type, this type, the "LobbyState" root, then the properties. False when a
    // registration was refused.
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    // Every frame: the event length, the team counts, then the countdown sounds.
    void Update();

    // The reads of the property table.
    bool Online() const;
    uint32_t SelectedEvent() const;
    bool Event(LobbyEventInfo& out) const;
    bool Mode(LobbyModeInfo& out) const;
    int32_t MinCops() const;
    int32_t MaxCops() const;
    int32_t MinRacers() const;
    int32_t MaxRacers() const;
    uint32_t FailMessage() const;
    int32_t AttributeNumber(const char* name) const;
    uint32_t PlaylistId() const { return uint32_t(AttributeNumber("playlist")); }
    uint32_t EventName() const;
    uint32_t EventLocation() const;
    uint32_t EventImage() const;
    uint32_t CopEventRestrictions() const;
    uint32_t RacerEventRestrictions() const;
    uint32_t GameMode() const;
    uint32_t GameModeDescription() const;
    bool AllowMapSpawn() const;
    bool AreAllPlayersReady() const;
    bool IsAdminReady() const;
    int32_t PublicTeamSelectTime() const;
    int32_t PublicCarSelectTime() const;
    int32_t PrivateTeamSelectTime() const;
    int32_t PrivateCarSelectTime() const;
    uint32_t Visibility() const;
    bool IsAuto() const;
    int32_t PhaseCountdown() const;
    int32_t TotalCountdown() const;
    uint32_t GameModeId() const;
    int32_t TeamCount() const;
    LobbyPlayerViewModel* LocalPlayer();

    // A slot's competitor: -1 when the slot has no player in the game or the player none.
    int32_t CompetitorOfSlot(uint32_t slot) const;
    bool PlayerInGame(uint32_t slot) const;

    // --- members in their order ---
    LobbyPlayerViewModel PlayerList[kSlots];
    int32_t PlayerCount = 0;
    int32_t ValidCops = 0;
    int32_t ValidRacers = 0;
    int32_t NeededCops = 0;
    int32_t NeededRacers = 0;
    GameLogicModuleData* gameLogic = nullptr;
    RoadRoute lengthCalculator;
    int32_t lengthState = kIdle;
    float EventLength = 0.0f;
    uint32_t measuredEvent = 0;
    uint32_t PhaseStringId = 0;
    float followingTime = 0.0f;
    float PercentComplete = 0.0f;
    float lastCountdown = 0.0f;
    bool ImportantState = false;
    bool CanChangeTeams = false;
    bool CanInvite = false;
    bool CanLeave = false;
    bool CanStart = false;
    bool CanChangeVisibility = false;
    bool CanChangePlaylist = false;
    bool CanSelectEvent = false;
    bool AutobalanceComplete = false;

private:
    void UpdateEventLength();
    void UpdateTeamCounts();
    void UpdateCountdownSounds();
};
} // namespace DovViewModels
