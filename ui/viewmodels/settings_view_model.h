#pragma once
// The settings menu of the options area and the pages behind it, which it holds by value.
#include <cstdint>

#include "ui/viewmodels/account_extras.h"
#include "ui/viewmodels/audio_gameplay_pages.h"
#include "ui/viewmodels/controller_settings_view_model.h"
#include "ui/viewmodels/graphics_settings_page.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
class SettingsViewModel final : public RoutedCommandTarget
{
public:
    static constexpr uint32_t kPages = 6;
    static constexpr uint32_t kPageTargets = 3;

    SettingsViewModel() = default;
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    // The menu entries, the registration, and every page's set-up.
    void Initialise(OptionsHost* host, ControllerSettingsHost* peripherals, DovBinding::BindingManager* manager);
    // "SettingsMenu", "ControllerSettings" and every type they show; types once only.
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    // The first page whose routing name is the id, byte for byte, takes the command.
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override;
    // Every frame: the account request, the three pages, then the controller binding.
    void Update();

    // The UI actions of the settings screens.
    void StartSettingsScreen(const char* name);
    void EndSettingsScreen(const char* name);

    // The icon of a menu entry; null when there is none.
    const void* Icon(uint32_t index) const;

    ControllerSettingsViewModel controllerSettings;
    OptionPage* pageTargets[kPageTargets] = {};
    uint32_t pageTargetCount = 0;
    GraphicsSettingsPageViewModel graphics;
    AudioSettingsViewModel audio;
    GameplaySettingsPageViewModel gameplay;
    SettingsPageViewModel items[kPages];
    uint32_t itemCount = 0;
    AccountManagementViewModel accountManagement;
    OptionsHost* owner = nullptr;
    int32_t numPages = 0;
};

// "ExtrasMenu" and its page type.
bool RegisterExtrasBindingType(DovBinding::BindingManager& manager, ExtrasViewModel* extras);
} // namespace DovViewModels
