#pragma once
// Test stand-ins for what the flow's car-select and sign-in states reach through their link
// table: the car-select manager's words, the unlock list, the lobby countdown and flags, the
// sign-in view model's controls and levels, and the virtual keyboard. Plain values the tests set
// and read; calls that matter for order go to the game side's call list. One at a time, over a
// FakeFlowGame; it puts the links back when it goes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flow/behaviours/fake_flow_game.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/profile_behaviours.h"

class FakeFlowOnline
{
public:
    explicit FakeFlowOnline(FakeFlowGame& game);
    ~FakeFlowOnline();
    FakeFlowOnline(const FakeFlowOnline&) = delete;
    FakeFlowOnline& operator=(const FakeFlowOnline&) = delete;

    // The car-select manager.
    bool preload = false;
    uint32_t loadingA = 0;
    uint32_t loadingB = 0;
    uint32_t screenState = 0;
    bool currentCar = false;
    uint32_t listRefreshes = 0;
    std::vector<uint32_t> unlockedCars;
    std::vector<uint32_t> unlockList; // the last list handed over
    uint32_t noticeCar = 0;
    uint32_t onlineEventId = 0;

    // The lobby manager: car-choice seconds by {challenge, public}.
    bool publicGame = false;
    std::map<std::pair<uint32_t, bool>, uint32_t> choiceSeconds;
    float countdown = -1.0f;
    bool lobbyChoiceFlag = false;
    bool gameLogicChoiceFlag = true;
    bool choosingCar = false;

    // The sign-in view model.
    struct Control
    {
        bool visible = true;
        bool active = true;
        bool focused = false;
        bool error = false;
        bool value = false;
        std::string text;
        std::string keyboardTitle;
        std::string keyboardDescription;
        uint32_t maxLength = 0;
        std::vector<bool> scrolls; // up or down, in order
    };
    std::map<std::string, Control> controls;
    std::vector<std::string> screens; // set, in order
    std::vector<std::pair<std::string, bool>> endedScreens;
    uint32_t successLevel = 4;
    uint32_t failureLevel = 4;

    // Menu data sources: the ones the view model gives, which menu shows which, releases and
    // the choices' ends (accepted or not).
    void* listSource = nullptr;
    void* dateSources[3] = {};
    std::map<std::string, void*> menuSources;
    std::vector<void*> released;
    std::vector<bool> listEnds;
    std::vector<bool> dateEnds;

    // The screens' controls as they were added, and the {kind, name} of each removed; the
    // backgrounds {title, subtitle, description, prompts, four step texts, step} and the error
    // ones {title, description, prompts, icon}.
    struct AddedControl
    {
        uint32_t kind = 0;
        std::string name, visible, active, text;
        uint32_t title = 0, help = 0;
        uint32_t keyboardTitle = 0, keyboardDescription = 0, maxCharacters = 0, format = 0, prompts = 0;
        const void* list = nullptr;
        bool sort = false;
        int32_t index = 0;
        uint32_t day = 0, month = 0, year = 0, lineCount = 0;
    };
    std::vector<AddedControl> added;
    std::vector<std::pair<uint32_t, std::string>> removed;
    std::vector<std::vector<uint32_t>> backgrounds;
    std::vector<std::vector<uint32_t>> errorBackgrounds;

    // The list bundles: each load and unload with its completion word, each acquire's numbers;
    // the lists a bundle holds by number (an acquire finds those), each an error list's records.
    struct BundleCall
    {
        std::string name;
        uint32_t flags = 0;
        uint32_t* completion = nullptr;
    };
    std::vector<BundleCall> bundleLoads;
    std::vector<BundleCall> bundleUnloads;
    std::vector<std::vector<uint32_t>> acquires;
    uint32_t* acquireCompletion = nullptr;
    std::map<uint32_t, std::vector<FlowSignInErrorRecord>> lists;
    const void* ListOf(uint32_t number) const
    {
        auto it = lists.find(number);
        return it != lists.end() ? &it->second : nullptr;
    }

    // The keyboard.
    struct Keyboard
    {
        std::string text;
        std::string title;
        std::string description;
        uint32_t maxLength = 0;
        uint32_t mode = 99;
    };
    std::vector<Keyboard> keyboards;
    bool keyboardClosed = false;
    uint32_t keyboardState = 0;
    std::string keyboardText;
    uint32_t dismissals = 0;
    std::vector<std::pair<uint32_t, std::string>> keyboardResults; // by setEditTextFromKeyboard

    // Invites and the browser command.
    bool inviteSent = false;
    uint64_t inviteTarget = 0;
    uint32_t browserJoinState = 0;
    uint64_t browserJoinId = 0;
    bool browserPending = false;
    bool browserFromGamePage = true;
    std::string browserCommand;
    std::map<uint32_t, uint32_t> eventCopSides; // event -> 0 racer, 1 cop, 2 either

    // The sign-in parameters and the network's account answers.
    std::u16string wide[5];
    std::string narrow[2];
    int32_t values[11] = {};
    int32_t errorCode = -7;
    int32_t errorDetail = -7;
    std::vector<std::pair<int32_t, int32_t>> errors; // set, in order
    std::map<uint32_t, int32_t> displayCodes;       // network error -> display code (else 1)
    std::vector<std::pair<uint32_t, uint32_t>> termsReferences;
    uint32_t termsBufferBytes = 64;
    bool termsBufferRefused = false;
    std::vector<char> termsBuffers[2];
    std::vector<std::string> termsTextsSet[2];
    uint32_t termsReleases[2] = {};
    char termsPaths[3][140] = {};
    bool rememberAccount = false;
    bool hasRemembered = false;
    std::vector<uint8_t> remembered;
    uint32_t forgets = 0;
    std::vector<std::vector<uint32_t>> accountDefaultsSet;
    bool firstUseA = false;
    bool firstUseB = false;
    std::u16string accountEMail;
    bool hasAccountEMail = false;
    bool hasAccountOptions = false;
    uint8_t accountOptions[3] = {};
    bool hasLoginParameters = false;
    std::vector<uint8_t> loginParameters;
    bool serviceDefaults = false;
    uint32_t defaults[7] = {};
    bool emailHasAccount = false;
    int32_t localPlayer = 0;

    // The profile and its sync.
    bool saveGameReady = false;
    std::vector<std::pair<uint32_t, uint32_t>> loadRequests;
    bool profilePresent = false;
    bool profileNew = false;
    std::vector<std::string> dateStatistics;
    bool uiFlags[2] = {};
    bool gameLogicFlagB = false;
    float songVolume = -1.0f;
    bool musicOn = false;
    uint32_t songCount = 0;
    uint32_t startTrack = 99;
    bool startTrackOn = false;
    bool shuffle = false;
    uint32_t songMode = 99;
    bool rumbleSecondSwitch = false;
    float paletteBrightness = -1.0f;
    bool profileSynced = false;
    // Each read takes the next batch (cut to the reader's room); none once they are used up.
    std::vector<std::vector<FlowSyncRecord>> syncBatches;
    std::map<uint32_t, uint32_t> eventChallenges;
    std::map<uint32_t, uint32_t> challengeModes;
    std::vector<uint32_t> rivalryEvents;
    struct EventResult
    {
        uint64_t result;
        uint32_t value;
    };
    std::map<uint32_t, EventResult> eventResults;
    std::map<uint32_t, uint32_t> firstVehicles;
    uint32_t statsState = 0;
    std::string persona;
    int32_t controller = 0;
    std::string platform = "pc";

    // The lobby.
    std::map<uint32_t, FlowLobbyMode> eventModes; // challenge -> its mode
    uint32_t selectedEvent = 0;
    uint32_t hostLobbyState = 0;
    std::vector<uint32_t> announcedStates;
    bool chooseCarFlag = false;
    bool teamCountsValid = false;
    bool teamsApplied = false;
    std::vector<std::pair<uint32_t, bool>> teamMoves;
    uint32_t pendingPlaylist = 0;
    bool lobbyLockFlag = false;
    std::vector<bool> lockFlags;
    std::vector<FlowLobbyOffer> offers;
    float percentComplete = 0.0f;
    bool canChangeTeamsByte = true;
    bool autobalanceComplete = false;
    bool gameChanged = false;
    bool peerFailed = false;
    uint32_t visibility = 0;
    uint32_t gameMaxPlayers = 0;
    bool postGame = false;
    std::map<std::string, std::string> localPlayerAttributes;
    // Competitor slots 0-7 and online player slots 0-7.
    struct Competitor
    {
        bool active = false;
        bool ready = false;
        int32_t playerIndex = -1;
        uint32_t playerId = 0;
    };
    Competitor competitors[8];
    // The competitor slot of this machine's player, which the ready key marks ready.
    uint32_t localCompetitor = 0;
    uint32_t readyKeyPresses = 0;
    bool selectedVehicle = false;
    struct Player
    {
        bool hasCompetitor = false;
        bool cop = false;
        int32_t copLevel = 0;
        int32_t racerLevel = 0;
    };
    Player players[8];
    std::map<std::string, bool> sessionFlags;
    uint32_t clockWord = 0;
    uint32_t routeIndex = 0;
    uint32_t routeCount = 0;

    FakeFlowGame& game;

private:
    FlowOnlineLinks m_saved;
};
