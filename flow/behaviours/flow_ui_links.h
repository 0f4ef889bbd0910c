#pragma once
// What the flow's UI states ask of the UI managers, the page runner and the game-logic records
// behind them: layouts and their instances, the HUD layout group and set, menus and their items,
// the language texts, the controller bind request, the handling wizard, photo mode, the music,
// feedback groups and queues, message sequences, movies and the page runner's contexts. The UI
// managers and the game-logic module sit above the flow, so the application fills the entries in
// as it builds them; an entry left empty answers "no" (nothing running, nothing found, nothing
// loaded) and does nothing.
#include <cstdint>

struct FlowUILinks
{
    // --- Layouts. A run gives an instance handle, 0 when none could be run. ---
    uint32_t (*runLayout)(uint32_t layoutId, uint32_t bindingIndex, const char* mode, const char* origin,
                          uint32_t flag, uint32_t priority) = nullptr;
    // The instance of that handle: still there, ready, its hiding finished.
    bool (*hasLayoutInstance)(uint32_t handle) = nullptr;
    bool (*isLayoutInstanceReady)(uint32_t handle) = nullptr;
    bool (*isLayoutInstanceHidden)(uint32_t handle) = nullptr;
    void (*setLayoutInstanceVisible)(uint32_t handle, bool visible) = nullptr;
    void (*releaseLayoutInstance)(uint32_t handle) = nullptr;
    void (*setLayoutDrawOrder)(uint32_t handle, int32_t order) = nullptr;
    // A running instance of that layout id, 0 when none runs.
    uint32_t (*findLayoutInstance)(uint32_t layoutId) = nullptr;
    // Every running instance of the layout shown or hidden; nothing when none runs.
    void (*setLayoutVisible)(uint32_t layoutId, bool visible) = nullptr;
    // The UI managers' HUD layout group (stored with both change marks set) and layout set.
    uint32_t (*getHudLayoutGroup)() = nullptr;
    void (*setHudLayoutGroup)(uint32_t group) = nullptr;
    uint32_t (*getHudLayoutSet)() = nullptr;
    void (*setHudLayoutSet)(uint32_t set) = nullptr;
    // The loaded layout group: false while it is not valid; its competitor layout id and its
    // layout list (the count, at most `capacity` of them copied).
    bool (*getLoadedGroupCompetitorLayout)(uint32_t& layoutId) = nullptr;
    uint32_t (*getLoadedGroupLayouts)(uint32_t* layoutIds, uint32_t capacity) = nullptr;
    // The current game mode's HUD layout group and the active layout set (the top of the mode
    // manager's override stack, else its base set).
    uint32_t (*getModeHudLayoutGroup)() = nullptr;
    uint32_t (*getActiveLayoutSet)() = nullptr;
    // The loading-screen manager's reason mask.
    uint32_t (*getLoadingScreenMask)() = nullptr;
    // A competitor slot (0..7): whether it and its car are active, and the car's position.
    bool (*getCompetitorCarPosition)(uint32_t competitor, float* xyz) = nullptr;
    // The camera's position; false without one.
    bool (*getCameraPosition)(float* xyz) = nullptr;

    // --- Menus, by name; operations on a name the menu manager does not hold do nothing. ---
    bool (*menuExists)(const char* menu) = nullptr;
    // Creates the menu when it is missing; false when there is no room for it.
    bool (*ensureMenu)(const char* menu) = nullptr;
    void (*setMenuTitle)(const char* menu, uint32_t textId) = nullptr;
    void (*clearMenuTitle)(const char* menu) = nullptr;
    void (*setMenuVisibleEntries)(const char* menu, uint32_t entries) = nullptr;
    // The item's place in the menu, -1 when it is not there; an added item's place, -1 when it
    // could not be added.
    int32_t (*findMenuItem)(const char* menu, const char16_t* text) = nullptr;
    int32_t (*addMenuItem)(const char* menu, const char16_t* text) = nullptr;
    void (*clearMenuItems)(const char* menu) = nullptr;
    bool (*isMenuComplete)(const char* menu) = nullptr;
    void (*setMenuComplete)(const char* menu, bool complete) = nullptr;
    void (*selectMenuItem)(const char* menu, int32_t index) = nullptr;
    void (*resetMenuSelection)(const char* menu) = nullptr;
    void (*setMenuFocused)(const char* menu, bool focused) = nullptr;
    // Moves the highlight to the previous or next item, wrapping round the menu's items.
    void (*selectPreviousMenuItem)(const char* menu) = nullptr;
    void (*selectNextMenuItem)(const char* menu) = nullptr;
    bool (*isHighlightedMenuItemBlocked)(const char* menu) = nullptr;
    // The language manager's text of that id into `out` (terminated within `capacity`); false
    // when it has none.
    bool (*getLanguageText)(uint32_t textId, char16_t* out, uint32_t capacity) = nullptr;

    // --- Controllers and the local player. ---
    // The game-logic controller-bind request {slot, active, any button}.
    void (*setBindRequest)(uint32_t slot, bool active, bool anyButton) = nullptr;
    bool (*isLocalPlayerActive)(uint32_t player) = nullptr;
    void (*setWorldName)(const char* name) = nullptr;
    // The audio module's mixer root: the UI accept and back sound ids.
    uint32_t (*getAcceptSoundId)() = nullptr;
    uint32_t (*getBackSoundId)() = nullptr;
    // A UI sound request {id, type tag} with no target.
    void (*requestUISound)(uint32_t soundId, uint32_t typeTag, const char* requester, float volume) = nullptr;

    // --- The handling wizard record of game logic. ---
    int32_t (*getHandlingWizardPage)() = nullptr;
    // The record's page change: the direction text follows, the script flag clears.
    void (*setHandlingWizardPage)(int32_t page) = nullptr;
    // The flow transition of a page; null outside the page table.
    const char* (*getHandlingWizardTransition)(int32_t page) = nullptr;
    // The exit-pending flag read and cleared: true when it was set.
    bool (*takeHandlingWizardExit)() = nullptr;

    // --- Photo mode. ---
    uint32_t (*getPhotoType)() = nullptr;
    void (*setPhotoModeState)(uint32_t state) = nullptr;
    void (*clearPhotoFlag)() = nullptr;
    void (*resetPhotoPostFx)() = nullptr;
    // The photo request manager's state (1 complete, 2 running) and its photo request.
    uint32_t (*getPhotoRequestState)() = nullptr;
    void (*takePhoto)() = nullptr;
    // Control groups by reason bit.
    void (*enableControlGroup)(uint32_t group, uint32_t reason) = nullptr;
    void (*disableControlGroup)(uint32_t group, uint32_t reason) = nullptr;
    bool (*isLocalCompetitorEliminated)() = nullptr;
    // The local competitor's car and the local player's race car; false without one.
    bool (*getLocalCompetitorCarPosition)(float* xyz) = nullptr;
    bool (*getLocalRaceCarPosition)(float* xyz) = nullptr;
    uint32_t (*getSelectedVehicleId)() = nullptr;
    uint32_t (*getSelectedColourId)() = nullptr;

    // --- Music and the rivalry screens. ---
    void (*setRivalryPlayback)(bool on) = nullptr;
    void (*setPausedGroup6Permit)(bool on) = nullptr;
    bool (*isMusicSuppressed)() = nullptr;
    // The song manager's request {pending 1, track}; track 0 stops the rivalry song.
    void (*requestSong)(uint32_t track) = nullptr;
    void (*playMusic)(uint32_t trackList) = nullptr;
    void (*pauseVantix)() = nullptr;
    void (*resumeVantix)() = nullptr;
    uint32_t (*getPageChangeWord)() = nullptr;

    // --- Feedback groups, queues, sequences and movies. ---
    void (*loadFeedbackGroup)(uint32_t group) = nullptr;
    void (*releaseFeedbackGroup)(uint32_t group) = nullptr;
    // Found among the slots with state 3.
    bool (*isFeedbackGroupLoaded)(uint32_t group) = nullptr;
    bool (*hasMessageQueue)(const char* queue) = nullptr;
    // The pushed message's handle; false when nothing was pushed.
    bool (*pushQueueMessage)(const char* queue, uint32_t definition, const char* sender, uint32_t& handle) = nullptr;
    bool (*queueContainsMessage)(const char* queue, uint32_t handle) = nullptr;
    // The sequence slot: a started definition's handle, whether it still runs that handle, and
    // its stop (the current reference and step word cleared).
    int32_t (*startSequence)(uint32_t definition) = nullptr;
    bool (*isSequenceRunning)(int32_t handle) = nullptr;
    void (*stopSequence)() = nullptr;
    // The video request: UI command 8 posted and recorded; whether it still holds a movie;
    // UI command 9.
    void (*playMovie)(uint32_t movie, uint64_t soundId) = nullptr;
    bool (*isMovieRequested)() = nullptr;
    void (*stopMovie)() = nullptr;

    // --- The page runner. ---
    bool (*hasContext)(const char* context) = nullptr;
    bool (*hasContextExit)(const char* context) = nullptr;
    // The pending exit taken and cleared, 0 when none.
    uint64_t (*takeContextExit)(const char* context) = nullptr;
    void (*suspendContext)(const char* context) = nullptr;
    void (*closeContext)(const char* context) = nullptr;
    void (*resetContext)(const char* context) = nullptr;
    // 2 once the page display has settled.
    uint32_t (*getPageDisplayState)() = nullptr;
    void (*setSessionVariableBool)(const char* name, bool value) = nullptr;
    void (*deleteSessionVariable)(const char* name) = nullptr;
    void (*clearSession)() = nullptr;
    void (*requestReconnect)() = nullptr;
    // 0 idle, 1 requested, 2 done, 3 acknowledged.
    uint32_t (*getManifestRefreshState)() = nullptr;
    void (*setManifestRefreshState)(uint32_t state) = nullptr;
};

// The one table, filled by the application (and by tests).
inline FlowUILinks& GetFlowUILinks()
{
    static FlowUILinks links;
    return links;
}
