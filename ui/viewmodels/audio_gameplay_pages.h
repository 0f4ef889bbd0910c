#pragma once
// The "AUDIO_SETTINGS" and "GAMEPLAY" option pages: volumes, playback order, speakers and filters;
// interface switches, vibration, force feedback, the profile-picture webcam and the controls.
#include <cstdint>

#include "app/members/settings_list_items.h"
#include "ui/viewmodels/option_page.h"

namespace DovViewModels
{
class AudioSettingsViewModel;
class GameplaySettingsPageViewModel;

// Audio items refuse a value above their max and show their own value text when they have one.
class AudioItem : public SettingsListItem
{
public:
    enum Role : uint32_t
    {
        kMusic,
        kSpeech,
        kEffects,
        kPlayback,
        kSpeakers,
        kFilters,
    };
    const char16_t* GetValue() override;
    uint32_t GetValuex() override;
    void SetValue(uint32_t v) override;

    AudioSettingsViewModel* page = nullptr;
    Role role = kMusic;
    char16_t valueText[64] = {};
};

class AudioSettingsViewModel final : public OptionPage
{
public:
    AudioSettingsViewModel() : OptionPage(220827, "AUDIO_SETTINGS", 39) {}
    void Initialise(OptionsHost* optionsHost);

    AudioItem music;
    AudioItem speech;
    AudioItem effects;
    AudioItem playback;
    AudioItem speakers;
    AudioItem filters;
};

class GameplayItem : public GuardedSettingsListItem
{
public:
    enum Role : uint32_t
    {
        kFirstSwitch,
        kSecondSwitch,
        kRumble,
        kForceFeedback,
        kWebcam,
        kControls,
    };
    const char16_t* GetValue() override;
    uint32_t GetValuex() override;
    void SetValue(uint32_t v) override;
    uint32_t ButtonPromptType() override { return role == kControls ? 1 : 0; }

    GameplaySettingsPageViewModel* page = nullptr;
    Role role = kFirstSwitch;
};

class GameplaySettingsPageViewModel final : public OptionPage
{
public:
    static constexpr uint32_t kMaxWebcams = 10;

    GameplaySettingsPageViewModel() : OptionPage(220914, "GAMEPLAY", 40) {}
    ~GameplaySettingsPageViewModel() { FreeWebcams(); }

    // The owner and the reported items; the list comes with RebuildList.
    void Initialise(OptionsHost* optionsHost);
    // The load step's list: the first switch only where the UI configuration offers it.
    void RebuildList();
    bool HasPrepare() const override { return true; }
    void Prepare() override;
    void Release() override;

    uint32_t WebcamCount() const { return webcams != nullptr ? webcamCount : 0; }

    GameplayItem firstSwitch;
    GameplayItem secondSwitch;
    GameplayItem rumble;
    GameplayItem forceFeedback;
    GameplayItem webcam;
    GameplayItem controls;

    WebcamRecord* webcams = nullptr;
    uint32_t webcamCount = 0;

private:
    void SetUpItems();
    void FreeWebcams();
};
} // namespace DovViewModels
