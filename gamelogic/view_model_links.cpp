#include "gamelogic/view_model_links.h"

#include "gamelogic/car_select_showroom_links.h"

#include "gamelogic/game_logic_module_ui.h"

#include <cstdio>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/platform_window.h"
#include "core/text/language.h"
#include "core/time/game_clock.h"
#include "gamelogic/car_select_showroom_links.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/screens/friends_screen_links.h"
#include "player/system_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/pages/route_command_action.h"
#include "ui/viewmodels/sign_in_text_format.h"

namespace
{
using DovViewModels::Career;


const SystemModule* System()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

void DispatchToSet(void* context, const char* routingId, const char* command, const char* argument)
{
    static_cast<DovViewModels::ViewModelSet*>(context)->DispatchRoutedCommand(routingId, command, argument);
}

void BuildChallengeViewModel(void* context)
{
    auto* module = static_cast<GameLogicModule*>(context);
    module->challengeViewModel.Construct(module, &module->challenges);
}

void UpdateChallengeViewModel(void* context)
{
    static_cast<GameLogicModule*>(context)->challengeViewModel.Update();
}

bool RoadLoadFinished(void* context)
{
    return static_cast<const GameLogicModule*>(context)->roads.loadState == RoadManager::kLoaded;
}
} // namespace

// --- the options host ---

const char16_t* GameLogicOptionsHost::GetText(uint32_t textId)
{
    DovBinding::ILocalisedTextSource* texts = m_module->saveGame.texts;
    return texts != nullptr ? texts->LookUpString(textId) : nullptr;
}

bool GameLogicOptionsHost::FormatTwo(uint32_t, const char*, int32_t, const char*, int32_t, char16_t* out,
                                     uint32_t capacity)
{
    // No text formatter is reachable from the module yet.
    if (out != nullptr && capacity > 0)
        out[0] = 0;
    return false;
}

bool GameLogicOptionsHost::FormatNumber(int32_t value, char16_t* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", value);
    uint32_t i = 0;
    for (; i + 1 < capacity && i < uint32_t(length); ++i)
        out[i] = char16_t(digits[i]);
    out[i] = 0;
    return true;
}

bool GameLogicOptionsHost::HasProfile()
{
    return m_module->saveGame.HasProfile();
}

int8_t GameLogicOptionsHost::GetSetting(uint32_t id)
{
    return m_module->saveGame.profile.GetSetting(id);
}

void GameLogicOptionsHost::SetSetting(uint32_t id, int8_t value)
{
    m_module->saveGame.profile.SetSetting(id, value);
}

void GameLogicOptionsHost::RequestSave()
{
    m_module->saveGame.RequestSave();
}

bool GameLogicOptionsHost::HasSeenTrainingSequence(uint32_t number)
{
    return m_module->saveGame.HasProfile() && m_module->saveGame.profile.HasSeenTrainingSequence(number);
}

void GameLogicOptionsHost::SetLayoutScreenScale(float) {}

bool GameLogicOptionsHost::SongsShuffled()
{
    const UIManagers* ui = m_module->uiManagers;
    return ui != nullptr && ui->songs.shuffle != 0;
}

// The level itself reaches the music bus through the audio inbox; the song manager keeps the
// volume and whether music plays at all.
void GameLogicOptionsHost::SetSongVolume(float volume, uint8_t musicEnabled)
{
    if (UIManagers* ui = m_module->uiManagers)
    {
        ui->songs.volume = volume;
        ui->songs.enabled = musicEnabled != 0 ? 1 : 0;
    }
}

void GameLogicOptionsHost::RebuildPlayOrder(bool shuffled)
{
    if (UIManagers* ui = m_module->uiManagers)
    {
        ui->songs.shuffle = shuffled ? 1 : 0;
        ui->songs.Shuffle(ui->songs.shuffle);
    }
}

bool GameLogicOptionsHost::GetInterfaceSwitch(uint32_t)
{
    return false;
}

void GameLogicOptionsHost::SetInterfaceSwitch(uint32_t, bool) {}

bool GameLogicOptionsHost::AllowsFirstInterfaceSwitch()
{
    return false;
}

bool GameLogicOptionsHost::UiDataLoaded()
{
    // The module holds no UI configuration manager yet, so there is nothing to wait for: the
    // extras pages resolve without lists (each reads as having no items) rather than holding the
    // game's load for ever.
    return true;
}

bool GameLogicOptionsHost::HasList(uint32_t)
{
    return false;
}

uint32_t GameLogicOptionsHost::ListItemCount(uint32_t)
{
    return 0;
}

const char* GameLogicOptionsHost::ListItemValue(uint32_t, uint32_t)
{
    return nullptr;
}

uint32_t GameLogicOptionsHost::ListItemDisplayString(uint32_t, uint32_t)
{
    return 0;
}

// The extras play in the background sequence slot, the one the showroom's presentation uses.
static UIMessageSequenceInstance* ExtrasSlot(GameLogicModule* module)
{
    UIManagers* ui = module->uiManagers;
    return ui != nullptr ? &ui->sequences.slots[kShowroomSequenceSlot] : nullptr;
}

uint32_t GameLogicOptionsHost::StartExtrasSequence(uint32_t sequenceId)
{
    UIMessageSequenceInstance* slot = ExtrasSlot(m_module);
    if (slot == nullptr || sequenceId == 0)
        return 0;
    const int32_t handle = slot->Start(sequenceId, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    return slot->IsRunning(handle) ? uint32_t(handle) : 0;
}

bool GameLogicOptionsHost::IsExtrasSequenceRunning(uint32_t handle)
{
    const UIMessageSequenceInstance* slot = ExtrasSlot(m_module);
    return slot != nullptr && handle != 0 && slot->IsRunning(int32_t(handle));
}

void GameLogicOptionsHost::StopExtrasSequence(uint32_t handle)
{
    UIMessageSequenceInstance* slot = ExtrasSlot(m_module);
    if (slot != nullptr && handle != 0 && slot->IsRunning(int32_t(handle)))
    {
        slot->handle = 0;
        slot->state = 0;
    }
}

void GameLogicOptionsHost::SetWeaponPresentation(uint32_t) {}

const void* GameLogicOptionsHost::FindIcon(const char*)
{
    return nullptr;
}

namespace
{
// The path's value through the reader; false when the path gives none.
template <class Reader, class Value> bool ReadPath(DovBinding::BindingManager& bindings, const char* path, Value& out)
{
    if (path == nullptr)
        return false;
    DovBinding::BindingPath parsed;
    parsed.Parse(path, &bindings);
    if (!parsed.IsValid())
        return false;
    Reader reader(&parsed, &bindings);
    reader.Read(&out);
    return !reader.HasFailed();
}
} // namespace

bool GameLogicOptionsHost::EvaluateBool(const char* path, bool* value)
{
    uint8_t result = 0;
    if (value == nullptr || !ReadPath<DovBinding::BoolBindingReader>(m_module->bindingManager, path, result))
        return false;
    *value = result != 0;
    return true;
}

bool GameLogicOptionsHost::EvaluateInt(const char* path, int32_t* value)
{
    int32_t result = 0;
    if (value == nullptr || !ReadPath<DovBinding::IntBindingReader>(m_module->bindingManager, path, result))
        return false;
    *value = result;
    return true;
}

bool GameLogicOptionsHost::IsRumbleSuppressed(uint32_t reason)
{
    return IsUIRumbleSuppressedFor(m_module->uiManagers, reason);
}

void GameLogicOptionsHost::SetRumbleSuppressed(uint8_t flag, uint32_t reason)
{
    SetUIRumbleSuppressed(m_module->uiManagers, flag != 0, reason);
}

bool GameLogicOptionsHost::GetForceFeedback()
{
    return m_forceFeedback != 0;
}

void GameLogicOptionsHost::SetForceFeedback(uint8_t flag)
{
    m_forceFeedback = flag != 0 ? 1 : 0;
}

uint32_t GameLogicOptionsHost::EnumerateWebcams(DovViewModels::WebcamRecord*, uint32_t)
{
    return 0;
}

uint32_t GameLogicOptionsHost::GetUnlockValue(uint32_t asset)
{
    return m_module->unlocks.GetUnlockValue(asset);
}

uint32_t GameLogicOptionsHost::GetUnlockBounty(uint32_t asset)
{
    const int32_t bounty = m_module->unlocks.GetUnlockBounty(asset);
    return bounty > 0 ? uint32_t(bounty) : 0;
}

bool GameLogicOptionsHost::IsUnlocked(uint32_t number)
{
    return m_module->unlocks.IsUnlocked(number);
}

bool GameLogicOptionsHost::MatchesCareer(uint32_t asset, Career career)
{
    return m_module->unlocks.MatchesCareer(asset, career == Career::Cop);
}

bool GameLogicOptionsHost::IsUnlockedFor(uint32_t asset, Career career)
{
    return m_module->unlocks.IsUnlockedFor(asset, career == Career::Cop);
}

uint32_t GameLogicOptionsHost::SkuRegion()
{
    // The system module's region when its SKU names one of the five; "NA" otherwise.
    const SystemModule* system = System();
    const uint32_t region = system != nullptr ? system->GetSkuRegion() : 0;
    return region >= 1 && region <= 5 ? region : 1;
}

bool GameLogicOptionsHost::HasServerSettings()
{
    return false;
}

const char* GameLogicOptionsHost::ServerSetting(const char*)
{
    return nullptr;
}

void GameLogicOptionsHost::ClearRememberedAccount()
{
    m_module->GetViewModelSet().signIn.Params.ClearRememberedAccount();
}

void GameLogicOptionsHost::RefreshLinks()
{
    ModuleDirectory& d = GetModuleDirectory();
    const SystemModule* system = System();
    gameClock = system != nullptr ? system->GetGameClock() : nullptr;
    // The settings file the graphics page changes and the settings menu saves on leaving.
    config = system != nullptr ? system->GetGameConfig() : nullptr;
    network = static_cast<const NetworkModuleState*>(d.GetInboxSlot(InboxSlot::NetworkHandle));
    networkInput = static_cast<NetworkModuleInput*>(d.GetInboxSlot(InboxSlot::NetworkInput));
    audioInbox = static_cast<ModuleCommandBuffer*>(d.GetInboxSlot(InboxSlot::Audio));
    peripheralsInbox = static_cast<ModuleCommandBuffer*>(d.GetInboxSlot(InboxSlot::Peripherals));
    resourceHeap = m_module->objectHeap;
}

// --- the set ---

void BuildViewModelSet(GameLogicModule& module, GameViewModelHosts& hosts, DovViewModels::ViewModelSet& set)
{
    hosts.options.RefreshLinks();

    DovViewModels::SignInServices& s = hosts.signIn;
    s.bindings = &module.bindingManager;
    GameLogicModule* m = &module;
    s.lookUpText = [m](uint32_t id) -> const char16_t*
    {
        DovBinding::ILocalisedTextSource* texts = m->saveGame.texts;
        return texts != nullptr ? texts->LookUpString(id) : nullptr;
    };
    s.gameClockMicroseconds = []() -> int64_t
    {
        const SystemModule* system = System();
        return system != nullptr ? int64_t(system->GetGameClock()->timeUs) : 0;
    };
    s.requestSave = [m] { m->saveGame.RequestSave(); };
    // The numbers of the date's parts and the date itself, in the UI's texts.
    s.format = [m](FixedWideString& out, uint32_t formatId, const DovViewModels::SignInFormatValue* values,
                   uint32_t count)
    {
        if (m->uiManagers != nullptr)
            DovViewModels::FormatSignInText(m->uiManagers->formatter, out, formatId, values, count);
    };
    // What the sign-in parameters ask of the online services: a setting of the fetched server
    // configuration, and whether the player is signed in.
    s.serverSetting = [](const char* name, int32_t* value)
    {
        const auto* network =
            static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
        if (network == nullptr || !network->HasServerConfigKey(name))
            return false;
        *value = network->GetServerConfigInt(name);
        return true;
    };
    s.isUserSignedIn = []
    {
        const auto* network =
            static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
        return network != nullptr && network->IsLoggedInToServer();
    };
    // The date's menus follow the rules its parts apply while the player chooses.
    s.selectMenuItem = [m](const char* menu, int32_t index)
    {
        UIMenuManager* menus = m->uiManagers != nullptr ? &m->uiManagers->menus : nullptr;
        if (menus == nullptr || menus->FindMenu(menu) == nullptr)
            return false;
        menus->SelectMenuItem(menu, index);
        return true;
    };
    // The lists the sign-in sorts (countries, languages) collate in the game's language.
    s.collate = [](const char16_t* a, const char16_t* b)
    {
        const SystemModule* system = System();
        return CompareWideByLocale(a, b,
                                   GetLanguageLocaleCache().Get(system != nullptr ? system->GetLanguage() : 1u));
    };
    // No wait screen while a sign-in request runs: only the sign-in's next page would take it
    // down, and the last request of a sign-in leads to no page of it, so the loading screen
    // stayed over the main menu for good.

    DovViewModels::ViewModelSetLinks links;
    links.bindings = &module.bindingManager;
    links.gameLogic = &module;
    links.options = &hosts.options;
    links.controllers = &hosts.controllers;
    links.signIn = &hosts.signIn;
    links.carSelectManager = &module.carSelect;
    LinkCarSelectPictures(module, links.carSelect);
    LinkCarSelectSequences(module, links.carSelect);
    links.context = &module;
    links.buildChallengeViewModel = BuildChallengeViewModel;
    links.updateChallengeViewModel = UpdateChallengeViewModel;
    links.roadLoadFinished = RoadLoadFinished;
    // The map screen marks routes and event icons on the UI managers' road map, the one the map
    // elements draw.
    links.roadMap = &GetUIRoadMapData();
    // A window the player closed does not wait for an unlock on show to be dismissed.
    links.windowClosing = [](void*) { return PlatformWindow::IsCloseRequested(); };
    FillFriendsScreenLinks(module, hosts.friends);
    links.friends = &hosts.friends;
    // The UI managers have no queue of the penalties' own: a name the table lacks is the "Hud"
    // queue's.
    UIMessageManager* messages = GetUIMessageManager(module.uiManagers);
    links.penaltyQueue = messages != nullptr ? messages->FindQueueOrHud("Penalties") : nullptr;
    set.Init(links);

    module.saveGame.account = &set.signIn.Params;
    // The legal documents' texts, as the terms screen shows them, live in the module's heap.
    set.signIn.Params.TextHeap = module.objectHeap;
    RouteCommandAction::SetTarget(DispatchToSet, &set);
}

bool LoadViewModelSet(GameViewModelHosts& hosts, DovViewModels::ViewModelSet& set)
{
    hosts.options.RefreshLinks();
    return set.Load();
}

void UnlinkViewModelSet(DovViewModels::ViewModelSet& set)
{
    if (RouteCommandAction::GetContext() == &set)
        RouteCommandAction::SetTarget(nullptr, nullptr);
}
