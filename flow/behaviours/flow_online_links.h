#pragma once
// What the flow's car-select, sign-in, invite and browser states ask of game logic's car-select
// manager, the lobby manager, the unlock notice, the sign-in view model, the virtual keyboard,
// the players module's invites and the page runner's browser command. They sit above the flow,
// so the application fills the entries in as it builds them; an entry left empty answers
// "no" (nothing loading, no car list, no control) and does nothing.
#include <cstdint>

#include "network/login_parameters.h"

struct FlowSyncRecord;

// The player limits of a lobby's game mode and its lobby flag.
struct FlowLobbyMode
{
    int32_t minCops = 0;
    int32_t minRacers = 0;
    int32_t maxCops = 0;
    int32_t maxRacers = 0;
    bool lobbyFlag = false;
};

// What the lobby screen may offer in the current phase.
struct FlowLobbyOffer
{
    bool importantState = false;
    bool canChangeTeams = false;
    bool canLeave = false;
    bool canInvite = false;
    bool canChangeVisibility = false;
    bool canChangePlaylist = false;
    bool canSelectEvent = false;
    bool canStart = false;
};

// A control the sign-in screen adds: its name, the visible and active texts the view model
// evaluates, and its title and help text ids.
struct FlowSignInControl
{
    const char* name = "";
    const char* visible = "";
    const char* active = "";
    uint32_t title = 0;
    uint32_t help = 0;
};

// One error record of a sign-in error list: the code it is for (or whether it is the list's
// default), its texts and icon, up to two buttons (text ids, 0 for none) with their exit-point
// names, and the button chosen first (1 or 2).
struct FlowSignInErrorRecord
{
    int32_t errorEnum = 0;
    uint8_t defaultError = 0;
    uint32_t title = 0;
    uint32_t description = 0;
    uint32_t prompts = 0;
    uint32_t icon = 0;
    uint32_t button[2] = {};
    char buttonExit[2][32] = {};
    int32_t defaultButton = 0;
};

namespace FlowSignInControls
{
// The kinds of control a screen removes by name.
enum Kind : uint32_t
{
    kEditText = 0,
    kBoolean = 1,
    kCommand = 2,
    kList = 3,
    kDate = 4,
    kLongMessage = 5,
};
} // namespace FlowSignInControls

namespace FlowSignInParams
{
// The wide, narrow and number fields of the sign-in parameters the links name.
enum WideField : uint32_t
{
    kEMail = 0,
    kPassword = 1,
    kNewEMail = 2,
    kNewPassword = 3,
    kPersona = 4,
};
enum NarrowField : uint32_t
{
    kCountry = 0,
    kLanguage = 1,
};
enum ValueField : uint32_t
{
    kDay = 0,
    kMonth = 1,
    kYear = 2,
    kOtInfo = 3,
    kShareInfo = 4,
    kShareUsage = 5,
    kRememberMe = 6,
    kNeedToReviewTofS = 7,
    kFirstUseInTitle = 8,
    kEMailHasOtAccount = 9,
    kAccountCreated = 10,
};
inline constexpr uint32_t kLoginBlockBytes = sizeof(LoginParameters);
} // namespace FlowSignInParams

struct FlowOnlineLinks
{
    // --- The car-select manager. ---
    void (*setCarSelectPreload)(bool on) = nullptr;
    bool (*isCarSelectPreloadSet)() = nullptr;
    // The two loading words: non-zero while that part of the car-select data still loads.
    uint32_t (*getCarSelectLoadingA)() = nullptr;
    uint32_t (*getCarSelectLoadingB)() = nullptr;
    // 2 while the screen shows, 1 once hidden.
    uint32_t (*getCarSelectScreenState)() = nullptr;
    // False while the current car reference is empty (no list built yet).
    bool (*hasCurrentCar)() = nullptr;
    void (*beginCarSelect)(uint32_t challengeId, uint32_t data) = nullptr;
    void (*selectDefaultVehicle)(uint32_t carTier, uint32_t data) = nullptr;
    void (*beginCarUnlockSelect)(const uint32_t* ids, uint32_t count, uint32_t data) = nullptr;
    // Screen state 2 (a loading screen of reason 15 first when asked); screen state 1 likewise.
    void (*showCarSelect)(bool showLoading) = nullptr;
    void (*hideCarSelect)(bool showLoading) = nullptr;
    void (*refreshCarSelectList)() = nullptr;
    // Game logic's newly unlocked car ids, in order: the count, at most `capacity` copied.
    uint32_t (*getUnlockedCars)(uint32_t* ids, uint32_t capacity) = nullptr;
    // The unlock notice pointed at a car (its id and its unlock bounty).
    void (*setUnlockNoticeCar)(uint32_t carId) = nullptr;
    // The online event id the lobby wrote (0 offline).
    uint32_t (*getOnlineEventId)() = nullptr;

    // --- The lobby manager. ---
    bool (*isPublicGame)() = nullptr;
    // The game-mode definition's car-choice time, in whole seconds, for the public or private
    // lobby, reached from the challenge; false when the challenge, its mode or the settings are
    // missing.
    bool (*getCarChoiceSeconds)(uint32_t challengeId, bool publicGame, uint32_t& seconds) = nullptr;
    float (*getLobbyCountdown)() = nullptr;
    void (*setLobbyCountdown)(float seconds) = nullptr;
    // The lobby's car-choice flag bytes: the one set as choosing starts, game logic's one cleared
    // then, and the choosing-car flag itself.
    void (*setLobbyChoiceFlag)(bool on) = nullptr;
    void (*setGameLogicChoiceFlag)(bool on) = nullptr;
    void (*setChoosingCar)(bool on) = nullptr;

    // --- The sign-in view model: screens and controls by name. ---
    void (*setSignInScreen)(const char* screen) = nullptr;
    void (*endSignInScreen)(const char* screen, bool showLoading) = nullptr;
    bool (*isControlVisible)(const char* name) = nullptr;
    bool (*isControlActive)(const char* name) = nullptr;
    void (*setControlFocus)(const char* name, bool focused) = nullptr;
    void (*toggleBoolean)(const char* name) = nullptr;
    void (*scrollControl)(const char* name, bool up) = nullptr;
    // The edit text's current text into `out` (terminated within `capacity`); false without it.
    bool (*getEditText)(const char* name, char* out, uint32_t capacity) = nullptr;
    void (*setEditTextError)(const char* name, bool error) = nullptr;
    // The edit control's keyboard title and description (UTF-8) and its longest text.
    bool (*getEditKeyboard)(const char* name, char* title, uint32_t titleCapacity, char* description,
                            uint32_t descriptionCapacity, uint32_t& maxLength) = nullptr;
    void (*setEditTextFromKeyboard)(const char* name, uint32_t resultState, const char* text) = nullptr;
    // The view model's success and failure levels (its first two words).
    uint32_t (*getSignInSuccessLevel)() = nullptr;
    uint32_t (*getSignInFailureLevel)() = nullptr;
    void (*setSignInSuccessLevel)(uint32_t level) = nullptr;
    void (*setSignInFailureLevel)(uint32_t level) = nullptr;

    // The screen's controls, added from its records and removed by kind and name; the general
    // and the error background.
    void (*addEditText)(const FlowSignInControl& control, const char* initialText, uint32_t keyboardTitle,
                        uint32_t keyboardDescription, uint32_t maxCharacters) = nullptr;
    void (*addBoolean)(const FlowSignInControl& control, const char* initialValuePath) = nullptr;
    void (*addCommand)(const FlowSignInControl& control) = nullptr;
    void (*addList)(const FlowSignInControl& control, const void* items, bool sort, int32_t initialIndex) = nullptr;
    void (*addDate)(const FlowSignInControl& control, uint32_t textFormat, const void* months, uint32_t day,
                    uint32_t month, uint32_t year) = nullptr;
    void (*addLongMessage)(const char* name, uint32_t title, uint32_t prompts, const char* text,
                           uint32_t lineCount) = nullptr;
    void (*removeSignInControl)(uint32_t kind, const char* name) = nullptr;
    void (*setSignInBackground)(uint32_t title, uint32_t subtitle, uint32_t description, uint32_t prompts,
                                const uint32_t* stepTexts, uint32_t step) = nullptr;
    void (*setSignInErrorBackground)(uint32_t title, uint32_t description, uint32_t prompts, uint32_t icon) = nullptr;
    // The error the account operations left (the error screen's code).
    int32_t (*getSignInErrorCode)() = nullptr;

    // A screen's list bundle: its load (with those load flags), the acquire of the lists in it
    // (resources {number, 0x1000000}, each handle written to `lists`, null when it is not there)
    // and its unload. Each sets its completion word to 2 while it runs (2 or 3: not yet); false
    // when it could not be asked.
    bool (*loadListBundle)(const char* name, uint32_t flags, uint32_t* completion) = nullptr;
    bool (*acquireLists)(const uint32_t* numbers, const void** lists, uint32_t count, uint32_t* completion) = nullptr;
    bool (*unloadListBundle)(const char* name, uint32_t* completion) = nullptr;
    // A loaded error list's records ("Errors"): their count and one of them.
    uint32_t (*getErrorRecordCount)(const void* list) = nullptr;
    bool (*getErrorRecord)(const void* list, uint32_t index, FlowSignInErrorRecord& record) = nullptr;

    // The menu data sources of the list and date choices: the current list's, the date's day,
    // month and year ones; a menu filled from a source or emptied; a source's release; the end of
    // the choice, accepted or not.
    void* (*getListMenuData)() = nullptr;
    void (*getDateMenuData)(void*& day, void*& month, void*& year) = nullptr;
    void (*setMenuDataSource)(const char* menu, void* source) = nullptr;
    void (*clearMenuDataSource)(const char* menu) = nullptr;
    void (*releaseMenuData)(void* source) = nullptr;
    void (*endListSelection)(bool accepted) = nullptr;
    void (*endDateSelection)(bool accepted) = nullptr;

    // --- Invites and the page runner's browser command. ---
    // The players module's invite-sent flag.
    bool (*wasInviteSent)() = nullptr;
    // Game logic's invite target (0 none) and its pending browser join {1 by user, 2 by game}.
    uint64_t (*getInviteTarget)() = nullptr;
    void (*setInviteTarget)(uint64_t userId) = nullptr;
    void (*setBrowserJoin)(uint32_t state, uint64_t id) = nullptr;
    // The page runner's pending command: its text copied into `out` (terminated within
    // `capacity`), and whether the page that sent it is one of the game's own manifest; false
    // while none is pending. Clearing drops the pending byte and the text.
    bool (*getBrowserCommand)(char* out, uint32_t capacity, bool& fromGamePage) = nullptr;
    void (*clearBrowserCommand)() = nullptr;
    // The selected-event state set to {event, cop, online}; the side the event's challenge is for
    // (0 racer, 1 cop, 2 either); the local competitor's cop flag.
    void (*setSelectedEvent)(uint32_t eventId, bool cop, bool online) = nullptr;
    uint32_t (*getEventCopSide)(uint32_t eventId) = nullptr;
    void (*setLocalCompetitorCop)(bool cop) = nullptr;

    // --- The sign-in parameters the account operations send and fill (FlowSignInParams). ---
    // A wide field copied into `out` (terminated within `slots`); false without it.
    bool (*getSignInWide)(uint32_t field, char16_t* out, uint32_t slots) = nullptr;
    void (*setSignInWide)(uint32_t field, const char16_t* text) = nullptr;
    bool (*getSignInNarrow)(uint32_t field, char* out, uint32_t capacity) = nullptr;
    int32_t (*getSignInValue)(uint32_t field) = nullptr;
    void (*setSignInValue)(uint32_t field, int32_t value) = nullptr;
    // The error the error screen shows: its display code and detail; the display code of a
    // network module error.
    void (*setSignInError)(int32_t code, int32_t detail) = nullptr;
    int32_t (*errorToDisplayCode)(uint32_t error) = nullptr;
    // The terms and privacy texts: the two references a login refusal carries; a fetch buffer of
    // that kind (0 terms, 1 privacy) and its size in bytes, null without room; the fetched text
    // handed over; the buffer released.
    void (*setTermsReferences)(uint32_t terms, uint32_t privacy) = nullptr;
    char* (*allocTermsBuffer)(uint32_t kind, uint32_t& bytes) = nullptr;
    void (*setTermsText)(uint32_t kind, const char* text) = nullptr;
    void (*releaseTermsBuffer)(uint32_t kind) = nullptr;
    // The three narrow texts (ServiceRequestSlots::kTermsTextBytes each) the network module fills:
    // the terms path, the privacy path and the base address they are relative to.
    bool (*getTermsTexts)(char*& termsPath, char*& privacyPath, char*& base) = nullptr;
    // The remembered account (a 1,040-byte login block): whether it is wanted, a copy, stored,
    // forgotten.
    bool (*shouldRememberAccount)() = nullptr;
    bool (*getRememberedAccount)(uint8_t* block) = nullptr;
    void (*setRememberedAccount)(const uint8_t* block) = nullptr;
    void (*forgetRememberedAccount)() = nullptr;
    // The seven account-creation defaults handed to the screens.
    void (*setAccountDefaults)(const uint32_t* values) = nullptr;

    // --- The network module's account answers. ---
    bool (*getFirstUseFlagA)(int32_t player) = nullptr;
    bool (*getFirstUseFlagB)(int32_t player) = nullptr;
    bool (*getAccountEMail)(char16_t* out, uint32_t slots) = nullptr;
    // OtInfo, ShareInfo and ShareUsage.
    bool (*getAccountOptions)(uint8_t* options) = nullptr;
    bool (*getLoginParameters)(uint8_t* block) = nullptr;
    // Seven values, left as they are where the service has none.
    void (*getAccountDefaults)(uint32_t* values) = nullptr;
    bool (*emailHasAccount)(int32_t player) = nullptr;
    // The local player's index (-1 none).
    int32_t (*getLocalPlayerIndex)() = nullptr;

    // --- The profile: its load, its settings and what they drive, and its sync. ---
    bool (*isSaveGameReady)() = nullptr;
    void (*requestProfileLoad)(uint32_t bytes, uint32_t type) = nullptr;
    bool (*isProfilePresent)() = nullptr;
    bool (*isProfileNew)() = nullptr;
    void (*setSetting)(uint32_t setting, uint8_t value) = nullptr;
    // The statistic of that section and id set to the current local date and time.
    void (*setProfileDateStatistic)(const char* section, const char* id) = nullptr;
    // The UI configuration flags A (0) and B (1); the game-logic module's copy of B.
    bool (*getUIConfigFlag)(uint32_t flag) = nullptr;
    void (*setUIConfigFlag)(uint32_t flag, bool on) = nullptr;
    void (*setGameLogicUIFlagB)(bool on) = nullptr;
    // The song manager.
    void (*setSongVolume)(float volume) = nullptr;
    void (*setMusicOn)(bool on) = nullptr;
    uint32_t (*getSongCount)() = nullptr;
    void (*setSongStartTrack)(uint32_t track, bool on) = nullptr;
    void (*setSongShuffle)(bool on) = nullptr;
    void (*setSongMode)(uint32_t mode) = nullptr;
    // The UI rumble manager's second switch; the palettes' brightness from its setting.
    void (*setRumbleSecondSwitch)(bool on) = nullptr;
    float (*brightnessFromSetting)(uint8_t value) = nullptr;
    void (*setPaletteBrightness)(float factor) = nullptr;
    // The sync: game logic's profile-synced flag; the profile's pending records (up to
    // `capacity`, their count); an event's challenge (0 none), its game-mode definition and
    // whether the rivalry data knows the event; a challenge's board key text and board id for a
    // side; the event's result in the profile; the progress record of a side; the first vehicle
    // of the event; the record marked; the online statistics reset and their state.
    bool (*isProfileSynced)() = nullptr;
    void (*setProfileSynced)() = nullptr;
    uint32_t (*getPendingSyncRecords)(FlowSyncRecord* out, uint32_t capacity) = nullptr;
    uint32_t (*findEventChallenge)(uint32_t eventId) = nullptr;
    uint32_t (*getChallengeModeDefinition)(uint32_t challenge) = nullptr;
    bool (*isRivalryEvent)(uint32_t eventId) = nullptr;
    void (*getSyncBoardKey)(uint32_t challenge, bool cop, char* out, uint32_t capacity) = nullptr;
    uint32_t (*getSyncBoardId)(uint32_t challenge, bool cop) = nullptr;
    bool (*readEventResult)(uint32_t eventId, bool cop, uint64_t& result, uint32_t& value, uint32_t& flags) = nullptr;
    void (*fillProgressInfo)(uint8_t* block, bool cop) = nullptr;
    uint32_t (*getEventFirstVehicle)(uint32_t challenge) = nullptr;
    void (*writeSyncState)(uint32_t eventId, bool cop, bool synced) = nullptr;
    void (*resetOnlineStats)() = nullptr;
    uint32_t (*getOnlineStatsState)() = nullptr;
    // Fetches the player's own picture from the content locker once the profile is synced.
    void (*startPictureSync)() = nullptr;
    // The local player's persona (narrow) and controller, the platform's name.
    void (*getLocalPersona)(char* out, uint32_t capacity) = nullptr;
    int32_t (*getLocalControllerIndex)() = nullptr;
    const char* (*getPlatformName)() = nullptr;

    // --- The online lobby: its mode, its manager, its view model, the players and sides. ---
    // The game-mode definition of an event's challenge; false when there is none.
    bool (*getEventModeLimits)(uint32_t eventId, FlowLobbyMode& out) = nullptr;
    // The lobby view model's selected event (0 none); the selected-event state reset; the
    // selected car tier.
    uint32_t (*getSelectedEventId)() = nullptr;
    void (*resetSelectedEvent)() = nullptr;
    void (*setSelectedCarTier)(uint32_t tier) = nullptr;
    // The lobby manager: the state announced to the clients, the host's state as a client sees
    // it, the two choose-car flags (either set), team checks and moves, the pending playlist,
    // the lock flag and the lock, entering and leaving.
    void (*setLobbyState)(uint32_t code) = nullptr;
    uint32_t (*getHostLobbyState)() = nullptr;
    bool (*isChooseCarFlagSet)() = nullptr;
    bool (*areTeamCountsValid)() = nullptr;
    bool (*areTeamsApplied)() = nullptr;
    void (*setPlayerTeam)(uint32_t slot, bool cop) = nullptr;
    uint32_t (*getPendingPlaylistId)() = nullptr;
    void (*setLobbyLockFlag)(bool on) = nullptr;
    bool (*isLobbyLocked)() = nullptr;
    void (*enterLobby)() = nullptr;
    void (*leaveLobby)() = nullptr;
    // The lobby view model: what the screen may offer, its progress, the team-change byte and
    // the auto-balance mark.
    void (*publishLobby)(const FlowLobbyOffer& offer) = nullptr;
    float (*getLobbyPercentComplete)() = nullptr;
    void (*setLobbyCanChangeTeams)(bool on) = nullptr;
    void (*setAutobalanceComplete)() = nullptr;
    // The online session beyond the network state: a changed game, a failed peer connection,
    // the game's visibility (1 closed to joins) and player capacity, the local player's attribute.
    bool (*hasGameChanged)() = nullptr;
    bool (*hasPeerConnectionFailed)() = nullptr;
    uint32_t (*getGameVisibility)() = nullptr;
    uint32_t (*getGameMaxPlayers)() = nullptr;
    bool (*isGamePostGame)() = nullptr;
    const char* (*getLocalPlayerAttribute)(const char* name) = nullptr;
    // Competitor slots 0-7: active, ready, their online player index (-1 none) and id, whether
    // the local player has a vehicle chosen.
    bool (*isCompetitorActive)(uint32_t slot) = nullptr;
    bool (*isCompetitorReady)(uint32_t slot) = nullptr;
    // The local competitor's ready byte set, which its session attributes then carry to the game.
    void (*setLocalReady)() = nullptr;
    int32_t (*getCompetitorPlayerIndex)(uint32_t slot) = nullptr;
    uint32_t (*getCompetitorPlayerId)(uint32_t slot) = nullptr;
    bool (*hasSelectedVehicle)() = nullptr;
    // Online player slots 0-7: the competitor's side (false without a competitor) and its level
    // on a side.
    bool (*getPlayerSide)(uint32_t playerSlot, bool& cop) = nullptr;
    int32_t (*getPlayerLevel)(uint32_t playerSlot, bool copSide) = nullptr;
    // A one-shot session variable of the page runner's global context: false when it does not
    // exist; else its value, and it is deleted.
    bool (*takeSessionFlag)(const char* name, bool& value) = nullptr;
    // The system module's game clock word.
    uint32_t (*getGameClockWord)() = nullptr;
    // The game modes: the lobby mode entered; the challenge mode's return-to-lobby byte; the
    // local competitor's current route section passed whole, and its section index and count.
    void (*enterLobbyMode)() = nullptr;
    void (*setReturnToLobby)() = nullptr;
    void (*passCurrentRouteSection)() = nullptr;
    bool (*getRouteSectionProgress)(uint32_t& index, uint32_t& count) = nullptr;

    // --- The virtual keyboard of the player services. ---
    void (*showKeyboard)(const char* text, const char* title, const char* description, uint32_t maxLength,
                         uint32_t mode) = nullptr;
    // True once the system module reports the keyboard closed.
    bool (*isKeyboardClosed)() = nullptr;
    // The keyboard's result state and text (terminated within `capacity`).
    uint32_t (*getKeyboardResult)(char* text, uint32_t capacity) = nullptr;
    void (*dismissKeyboard)() = nullptr;
};

// The one table, filled by the application (and by tests).
inline FlowOnlineLinks& GetFlowOnlineLinks()
{
    static FlowOnlineLinks links;
    return links;
}
