#pragma once
// What the game-logic module gives its view-model set: the options and controller-settings hosts
// over the module's own managers, the sign-in services, the car-select links and the set's links
// record, and the page scripts' "RouteCommand" hook onto the module's set.
#include "gamelogic/controller_settings_links.h"
#include "ui/viewmodels/options_host.h"
#include "ui/viewmodels/sign_in_params_view_model.h"
#include "ui/viewmodels/view_model_set.h"

class GameLogicModule;

// The options area's host over the module: the profile and its texts through the save-game
// block, the unlocks through the unlock manager, rumble suppression through the UI system's
// rumble requests, the clocks and inboxes through the module directory. What the module has no
// manager for yet answers "none": no formatted texts, no songs, no UI configuration lists, no
// icons, no capture devices, no server settings, region 1.
class GameLogicOptionsHost final : public DovViewModels::OptionsHost
{
public:
    explicit GameLogicOptionsHost(GameLogicModule* module) : m_module(module) {}

    const char16_t* GetText(uint32_t textId) override;
    bool FormatTwo(uint32_t textId, const char* first, int32_t firstValue, const char* second, int32_t secondValue,
                   char16_t* out, uint32_t capacity) override;
    bool FormatNumber(int32_t value, char16_t* out, uint32_t capacity) override;
    bool HasProfile() override;
    int8_t GetSetting(uint32_t id) override;
    void SetSetting(uint32_t id, int8_t value) override;
    void RequestSave() override;
    bool HasSeenTrainingSequence(uint32_t number) override;
    void SetLayoutScreenScale(float factor) override;
    bool SongsShuffled() override;
    void SetSongVolume(float volume, uint8_t musicEnabled) override;
    void RebuildPlayOrder(bool shuffled) override;
    bool GetInterfaceSwitch(uint32_t which) override;
    void SetInterfaceSwitch(uint32_t which, bool on) override;
    bool AllowsFirstInterfaceSwitch() override;
    bool UiDataLoaded() override;
    bool HasList(uint32_t listKey) override;
    uint32_t ListItemCount(uint32_t listKey) override;
    const char* ListItemValue(uint32_t listKey, uint32_t index) override;
    uint32_t ListItemDisplayString(uint32_t listKey, uint32_t index) override;
    uint32_t StartExtrasSequence(uint32_t sequenceId) override;
    bool IsExtrasSequenceRunning(uint32_t handle) override;
    void StopExtrasSequence(uint32_t handle) override;
    void SetWeaponPresentation(uint32_t asset) override;
    const void* FindIcon(const char* name) override;
    bool EvaluateBool(const char* path, bool* value) override;
    bool EvaluateInt(const char* path, int32_t* value) override;
    bool IsRumbleSuppressed(uint32_t reason) override;
    void SetRumbleSuppressed(uint8_t flag, uint32_t reason) override;
    bool GetForceFeedback() override;
    void SetForceFeedback(uint8_t flag) override;
    uint32_t EnumerateWebcams(DovViewModels::WebcamRecord* records, uint32_t capacity) override;
    uint32_t GetUnlockValue(uint32_t asset) override;
    uint32_t GetUnlockBounty(uint32_t asset) override;
    bool IsUnlocked(uint32_t number) override;
    bool MatchesCareer(uint32_t asset, DovViewModels::Career career) override;
    bool IsUnlockedFor(uint32_t asset, DovViewModels::Career career) override;
    uint32_t SkuRegion() override;
    bool HasServerSettings() override;
    const char* ServerSetting(const char* name) override;
    void ClearRememberedAccount() override;

    // The plain links, read again from the module directory.
    void RefreshLinks();

private:
    GameLogicModule* m_module;
    // The force-feedback switch the gameplay page shows, kept until the rumble requests hold it.
    uint8_t m_forceFeedback = 1;
};

// Everything the module's view-model set is built over; the module holds one.
struct GameViewModelHosts
{
    explicit GameViewModelHosts(GameLogicModule* module) : options(module), module(module) {}

    GameLogicOptionsHost options;
    GameLogicControllerSettingsHost controllers;
    DovViewModels::SignInServices signIn;
    // The friends screens' table over the players and network modules.
    DovViewModels::FriendsLinks friends;
    GameLogicModule* module;
};

// Fills the hosts, builds the module's set over them (Init), links the sign-in parameters to the
// save game as its remembered account and points the page scripts' "RouteCommand" at the set.
void BuildViewModelSet(GameLogicModule& module, GameViewModelHosts& hosts, DovViewModels::ViewModelSet& set);
// One step of the set's load, the options host's plain links read again first (the other modules
// are published by the time the module loads).
bool LoadViewModelSet(GameViewModelHosts& hosts, DovViewModels::ViewModelSet& set);
// Drops the "RouteCommand" hook when it points at this set.
void UnlinkViewModelSet(DovViewModels::ViewModelSet& set);
