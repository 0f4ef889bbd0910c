#include "app/application/flow_setting_links.h"

#include "app/application/flow_online_links.h"
#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/viewmodels/view_model_set.h"

namespace
{

// The UI managers block; null until the module has built it.
UIManagers* SettingManagers()
{
    return FlowLinksModule() != nullptr ? FlowLinksModule()->uiManagers : nullptr;
}

// The UI configuration's interface switches: the first is its subtitles flag, the second its
// language flag (the units the language shows); none past them.
uint8_t* SettingSwitch(uint32_t flag)
{
    UIManagers* ui = SettingManagers();
    if (ui == nullptr)
        return nullptr;
    switch (flag)
    {
    case 0:
        return &ui->config.subtitlesFlag;
    case 1:
        return &ui->config.languageFlag;
    default:
        return nullptr;
    }
}

UISongManager* SettingSongs()
{
    UIManagers* ui = SettingManagers();
    return ui != nullptr ? &ui->songs : nullptr;
}

DovViewModels::SignInParamsViewModel& SettingSignInParams()
{
    return FlowLinksModule()->GetViewModelSet().signIn.Params;
}
} // namespace

void InstallFlowSettingLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    if (module == nullptr)
        return;

    // A refused login names the terms and privacy texts by two words. The game holds no text at
    // an address a word could name: the texts arrive through their fetch (setTermsText), and the
    // login service leaves a word 0 when it has no text, which empties that kind's lines so no
    // earlier text is shown for the new one.
    links.setTermsReferences = [](uint32_t terms, uint32_t privacy)
    {
        if (terms == 0)
            SettingSignInParams().SetTofSText(nullptr);
        if (privacy == 0)
            SettingSignInParams().SetPrivacyText(nullptr);
    };

    links.getUIConfigFlag = [](uint32_t flag)
    {
        const uint8_t* on = SettingSwitch(flag);
        return on != nullptr && *on != 0;
    };
    links.setUIConfigFlag = [](uint32_t flag, bool on)
    {
        if (uint8_t* value = SettingSwitch(flag))
            *value = on ? 1 : 0;
    };
    // The language manager reads the module's units byte every frame.
    links.setGameLogicUIFlagB = [](bool on) { FlowLinksModule()->unitsMetric = on ? 1 : 0; };

    links.setSongVolume = [](float volume)
    {
        if (UISongManager* songs = SettingSongs())
            songs->volume = volume;
    };
    links.setMusicOn = [](bool on)
    {
        if (UISongManager* songs = SettingSongs())
            songs->enabled = on ? 1 : 0;
    };
    links.getSongCount = []
    {
        const UISongManager* songs = SettingSongs();
        return songs != nullptr ? songs->SongCount() : 0u;
    };
    links.setSongStartTrack = [](uint32_t track, bool on)
    {
        if (UISongManager* songs = SettingSongs())
            songs->SetStartTrack(track, on);
    };
    links.setSongShuffle = [](bool on)
    {
        if (UISongManager* songs = SettingSongs())
            songs->SetShuffle(on);
    };
    links.setSongMode = [](uint32_t mode)
    {
        if (UISongManager* songs = SettingSongs())
            songs->mode = mode;
    };

    links.setRumbleSecondSwitch = [](bool on)
    {
        if (UIManagers* ui = SettingManagers())
            ui->rumbles.SetRumbleOption(on ? 1 : 0);
    };
    links.brightnessFromSetting = [](uint8_t value)
    { return OptionsViewModel::BrightnessFromSetting(value); };
}
