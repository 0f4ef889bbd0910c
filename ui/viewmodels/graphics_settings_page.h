#pragma once
// The "GRAPHICS" option page: resolution, gamma, screen scale, texture and effect switches and
// the shadow-map level, with the popups that confirm a resolution change and cover a shadow one.
#include <cstdint>

#include "app/members/display_change_popups.h"
#include "app/members/settings_list_items.h"
#include "ui/viewmodels/option_page.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
class GraphicsSettingsPageViewModel;

// Every item of this page refuses a value above its max.
class GraphicsItem : public GuardedSettingsListItem
{
public:
    void SetValue(uint32_t v) override
    {
        if (v <= maxValue)
            Apply(v);
    }
    uint32_t ButtonPromptType() override { return prompt; }
    virtual void Apply(uint32_t v) { GuardedSettingsListItem::SetValue(v); }

    GraphicsSettingsPageViewModel* page = nullptr;
    uint32_t prompt = 0;
};

class ScreenScaleItem final : public GraphicsItem
{
public:
    static constexpr uint32_t kSteps = 18;
    uint32_t GetValuex() override;
    TextHandle GetInstructionString() override { return TextHandle{747314}; }
    void Apply(uint32_t v) override;
};

class ResolutionItem final : public GraphicsItem
{
public:
    const char16_t* GetName() override;
    const char16_t* GetValue() override;
    void Apply(uint32_t v) override;
    void Action(const char* argument) override;
    void RebuildValueText();

    char16_t name[64] = {};
    char16_t valueText[64] = {};
    bool named = false;
};

// A settings-file switch, saved with the whole file at each change.
class SwitchItem final : public GraphicsItem
{
public:
    void Apply(uint32_t v) override;
    bool ConfigFile::*setting = nullptr;
};

class ShadowItem final : public GraphicsItem
{
public:
    const char16_t* GetValue() override;
    void Action(const char* argument) override;
};

class GammaItem final : public GraphicsItem
{
public:
    static constexpr uint32_t kEntries = 29;
    const char16_t* GetValue() override;
    void Apply(uint32_t v) override;
    // The index of the last table entry not above gamma + 0.001, 0 when none.
    static uint32_t IndexOf(float gamma);
    static float Entry(uint32_t index);

    char16_t valueText[16] = {};
};

class GraphicsSettingsPageViewModel final : public OptionPage, public PopupPage
{
public:
    static constexpr uint32_t kPopups = 3;
    static constexpr uint32_t kRevertSeconds = 15;

    GraphicsSettingsPageViewModel() : OptionPage(249645, "GRAPHICS", 37) {}


    void Initialise(OptionsHost* optionsHost);

    bool ShouldShowPopup() override;
    PopupBindingWrapper* GetPopup() override;
    void Update() override;
    void ShowPopup(const char* name, const void* record) override;

    bool HasPrepare() const override { return true; }
    bool HasPopups() const override { return true; }
    void Prepare() override;
    void ActionPopup(uint32_t button) override;

    // The display-mode list the page offers (the device set-up's).
    uint32_t ModeCount() const;
    bool Mode(uint32_t index, uint32_t* width, uint32_t* height) const;

    int32_t CurrentRevertDisplayTimeout() const { return changingResolution.SecondsLeft(); }
    // The settings file's switches, shadow level and gamma into the items.
    void ReadSettingsFile(const ConfigFile& file);

    GraphicsItem scaleAction;
    ScreenScaleItem screenScale;
    ResolutionItem resolution;
    SwitchItem hiResTextures;
    SwitchItem motionBlur;
    ShadowItem shadows;
    GammaItem gamma;
    SwitchItem anisotropic;

    ChangeResolutionInformation resolutionInformation{this};
    ChangingResolution changingResolution{this};
    ChangingShadowLevel changingShadowLevel{this};
    PopupBindingWrapper popups[kPopups];
    uint32_t popupCount = 0;
};
} // namespace DovViewModels
