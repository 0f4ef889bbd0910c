/*
 * Connects the rows of a graphics settings page to the game's settings and to the GPU's reported
 * abilities. Initialise wires up rows, tags and popups, and Prepare then reloads the values and
 * builds the resolution texts. A changed row takes one of three routes: switches and gamma write
 * to the ConfigFile and save it, screen scale goes to the host, and resolution and shadows hand
 * the picked value to a popup through their Action. The page tracks the open popup in
 * currentPopup, which ShowPopup sets and Update and ActionPopup read.
 */
#include "ui/viewmodels/graphics_settings_page.h"

#include <cstdio>
#include <cstring>

#include "app/platform/config_file.h"
#include "render/device/capabilities.h"

namespace DovViewModels
{
namespace
{
// Accepts a null page, so a row that has not been wired by Initialise reads as having no host.
OptionsHost* HostOf(const GraphicsSettingsPageViewModel* page)
{
    return page != nullptr ? page->host : nullptr;
}

ConfigFile* SettingsOf(const GraphicsSettingsPageViewModel* page)
{
    return page != nullptr ? page->settings : nullptr;
}

// Stepped in floats from the middle entry, as the saved gamma values were made.
struct GammaTable
{
    float entries[GammaItem::kEntries];
    GammaTable()
    {
        // Entry 14 is the anchor. Thirteen more steps below entry 13 bring entry 0 to about 0.45,
        // and entry 28 comes to about 1.85.
        entries[14] = 1.15f;
        for (int i = 13; i >= 0; --i)
            entries[i] = entries[i + 1] - 0.05f;
        for (uint32_t i = 15; i < GammaItem::kEntries; ++i)
            entries[i] = entries[i - 1] + 0.05f;
    }
};
const GammaTable kGamma;

// Leaves valueTextId and prompt alone, so Initialise zeroes those first and sets the exceptions
// after this call.
void Setup(GuardedSettingsListItem& item, PageViewModel* owner, uint32_t title, uint32_t kind, uint32_t max,
           uint32_t value)
{
    item.owner = owner;
    item.nameTextId = title;
    item.type = kind;
    item.maxValue = max;
    item.value = value;
    item.changed = 0;
}
} // namespace

// The slider runs opposite to the stored setting: stored 0 shows as kSteps, and stored 3 as kSteps
// - 3. Clamping first keeps the unsigned subtraction from wrapping.
uint32_t ScreenScaleItem::GetValuex()
{
    OptionsHost* host = HostOf(page);
    int32_t s = host != nullptr ? host->GetSetting(12) : 0;
    if (s < 0)
        s = 0;
    if (s > int32_t(kSteps))
        s = int32_t(kSteps);
    return kSteps - uint32_t(s);
}

void ScreenScaleItem::Apply(uint32_t v)
{
    OptionsHost* host = HostOf(page);
    // Inverse of GetValuex. v must not exceed kSteps, or the unsigned subtraction wraps.
    const uint32_t s = kSteps - v;
    const int32_t last = host != nullptr ? host->GetSetting(12) : 0;
    // Compares with the stored setting, not with the row's old value, so setting the same position
    // again does not raise the flag.
    if (int32_t(s) != last)
        changed = 1;
    value = v;
    if (host == nullptr)
        return;
    // Each step adds one hundredth: a stored 5 gives a scale of 1.05, and 0 gives exactly 1.0.
    host->SetLayoutScreenScale(1.0f + float(s) * 0.01f);
    host->SetSetting(12, int8_t(s));
}

const char16_t* ResolutionItem::GetName()
{
    if (owner == nullptr)
        return nullptr;
    // The formatted name is used only once Prepare has filled it; until then the base class
    // supplies the name.
    return named ? name : GuardedSettingsListItem::GetName();
}

const char16_t* ResolutionItem::GetValue()
{
    return owner != nullptr ? valueText : nullptr;
}

void ResolutionItem::RebuildValueText()
{
    // Emptied first, so a missing host or an index outside the mode list leaves an empty text
    // instead of the previous size.
    valueText[0] = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    OptionsHost* host = HostOf(page);
    if (host == nullptr || !page->Mode(value, &width, &height))
        return;
    host->FormatTwo(valueTextId, "width", int32_t(width), "height", int32_t(height), valueText, 64);
}

void ResolutionItem::Apply(uint32_t v)
{
    // Without display modes there is nothing to choose.
    if (page == nullptr || page->ModeCount() == 0)
        return;
    GuardedSettingsListItem::SetValue(v);
    RebuildValueText();
}

// Only opens the popup for the picked size; nothing is written to the settings here.
void ResolutionItem::Action(const char*)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (page == nullptr || !page->Mode(value, &width, &height))
        return;
    RebuildValueText();
    // The record lives on this stack frame, so the pointer passed on is valid only until ShowPopup
    // returns.
    const ResolutionRecord size{width, height};
    page->ShowPopup("ChangeResolutionInformation", &size);
}

void SwitchItem::Apply(uint32_t v)
{
    GuardedSettingsListItem::SetValue(v);
    ConfigFile* settings = SettingsOf(page);
    if (settings == nullptr || setting == nullptr)
        return;
    // The member pointer chooses which ConfigFile flag this row drives, which lets one class serve
    // all the switch rows.
    settings->*setting = v == 1;
    settings->Save();
}

const char16_t* ShadowItem::GetValue()
{
    // Indexed by shadow level. The ids are not in ascending order: level 2 uses 800002 and level 3
    // uses 800001.
    static constexpr uint32_t kLevelTexts[4] = {623998, 800000, 800002, 800001};
    return ViewModelTextLookup(owner, value < 4 ? kLevelTexts[value] : 0);
}

void ShadowItem::Action(const char*)
{
    if (page == nullptr)
        return;
    const ShadowLevelRecord level{value};
    page->ShowPopup("ChangingShadowLevel", &level);
}

// An index past the end gives the last entry.
float GammaItem::Entry(uint32_t index)
{
    return kGamma.entries[index < kEntries ? index : kEntries - 1];
}

uint32_t GammaItem::IndexOf(float gamma)
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        if (kGamma.entries[i] <= gamma + 0.001f)
            found = i;
    }
    return found;
}

const char16_t* GammaItem::GetValue()
{
    return owner != nullptr ? valueText : nullptr;
}

void GammaItem::Apply(uint32_t v)
{
    GuardedSettingsListItem::SetValue(v);
    const float g = Entry(v);
    if (ConfigFile* settings = SettingsOf(page))
    {
        settings->SetGammaRamp(g);
        settings->Save();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", double(g));
    WidenInto(text, valueText, 16);
}

// Reports zero when the mode array is null, whatever the stored count says. Mode relies on this
// before it indexes the array.
uint32_t GraphicsSettingsPageViewModel::ModeCount() const
{
    return gGpuCapabilities.displayModes != nullptr ? gGpuCapabilities.displayModeCount : 0;
}

// On failure the outputs are left untouched, so callers set them beforehand or test the result.
bool GraphicsSettingsPageViewModel::Mode(uint32_t index, uint32_t* width, uint32_t* height) const
{
    if (index >= ModeCount())
        return false;
    *width = gGpuCapabilities.displayModes[index].width;
    *height = gGpuCapabilities.displayModes[index].height;
    return true;
}

void GraphicsSettingsPageViewModel::Initialise(OptionsHost* optionsHost)
{
    host = optionsHost;
    settings = host != nullptr ? host->config : nullptr;
    clock = host != nullptr ? host->gameClock : nullptr;
    const ConfigFile* file = settings;
    GraphicsItem* all[] = {&scaleAction, &screenScale, &resolution, &hiResTextures,
                           &motionBlur,  &shadows,     &gamma,      &anisotropic};
    for (GraphicsItem* item : all)
    {
        // Rows point back into this object, so the page must stay at the same address after this.
        item->page = this;
        item->valueTextId = 0;
        item->prompt = 0;
        item->selected = 0;
    }

    Setup(scaleAction, this, 220912, 1, 10, 1);
    scaleAction.prompt = 1;
    Setup(screenScale, this, 220913, 5, ScreenScaleItem::kSteps, 0);
    const uint32_t modes = ModeCount();
    // With no modes the maximum stays 0, as modes - 1 would wrap to a huge value.
    Setup(resolution, this, 220907, 2, modes > 0 ? modes - 1 : 0, 0);
    resolution.valueTextId = 220908;
    resolution.prompt = 2;
    resolution.named = false;
    Setup(hiResTextures, this, 220911, 4, 1, file != nullptr && file->hiResTextures ? 1 : 0);
    hiResTextures.setting = &ConfigFile::hiResTextures;
    Setup(motionBlur, this, 623997, 4, 1, file != nullptr && file->motionBlur ? 1 : 0);
    motionBlur.setting = &ConfigFile::motionBlur;
    const int32_t level = file != nullptr ? file->shadowMapLevel : 0;
    // A level outside 0 to 3 falls back to 0.
    Setup(shadows, this, 623995, 2, 3, level >= 0 && level <= 3 ? uint32_t(level) : 0);
    shadows.prompt = 2;
    const bool gammaCapable = gGpuCapabilities.fullscreenGamma != 0;
    Setup(gamma, this, 220909, 5, gammaCapable ? 28 : 0, 0);
    gamma.valueText[0] = 0;
    if (gammaCapable)
    {
        // Entry 14 (1.15) is the default when there is no settings file.
        gamma.value = 14;
        if (file != nullptr)
            gamma.value = GammaItem::IndexOf(file->gamma);
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", double(GammaItem::Entry(gamma.value)));
        WidenInto(text, gamma.valueText, 16);
    }
    const bool anisoCapable = gGpuCapabilities.anisotropicMagnify != 0;
    Setup(anisotropic, this, 220910, 4, anisoCapable ? 1 : 0,
          anisoCapable && file != nullptr && file->forceAnisotropic ? 1 : 0);
    anisotropic.setting = &ConfigFile::forceAnisotropic;

    ClearItems();
    AddItem(&scaleAction);
    AddItem(&screenScale);
    AddItem(&resolution);
    AddItem(&hiResTextures);
    AddItem(&motionBlur);
    AddItem(&shadows);
    // Rows the GPU cannot support are left out of the list, though their tags are still registered
    // below.
    if (gammaCapable)
        AddItem(&gamma);
    if (anisoCapable)
        AddItem(&anisotropic);

    AddTag("scal", &scaleAction, &scaleAction.changed);
    AddTag("sscl", &screenScale, &screenScale.changed);
    AddTag("gama", &gamma, &gamma.changed);
    AddTag("sres", &resolution, &resolution.changed);
    AddTag("anis", &anisotropic, &anisotropic.changed);
    AddTag("hrtx", &hiResTextures, &hiResTextures.changed);
    AddTag("mblr", &motionBlur, &motionBlur.changed);
    AddTag("shdw", &shadows, &shadows.changed);

    popups[0].wrapped = &resolutionInformation;
    popups[1].wrapped = &changingResolution;
    popups[2].wrapped = &changingShadowLevel;
    // Raised only after the wrapped pointers are set, since the popup methods dereference any slot
    // below this count.
    popupCount = kPopups;
    selectedIndex = 0;
    currentPopup = -1;
}

// Writes the values directly instead of calling Apply, so loading neither saves the file again nor
// raises a changed flag.
void GraphicsSettingsPageViewModel::ReadSettingsFile(const ConfigFile& file)
{
    hiResTextures.value = file.hiResTextures ? 1 : 0;
    motionBlur.value = file.motionBlur ? 1 : 0;
    shadows.value = file.shadowMapLevel >= 0 && file.shadowMapLevel <= 3 ? uint32_t(file.shadowMapLevel) : 0;
    if (gGpuCapabilities.fullscreenGamma != 0)
    {
        gamma.value = GammaItem::IndexOf(file.gamma);
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", double(GammaItem::Entry(gamma.value)));
        WidenInto(text, gamma.valueText, 16);
    }
    anisotropic.value = gGpuCapabilities.anisotropicMagnify != 0 && file.forceAnisotropic ? 1 : 0;
}

void GraphicsSettingsPageViewModel::Prepare()
{
    const uint32_t modes = ModeCount();
    resolution.maxValue = modes > 0 ? modes - 1 : 0;
    // The game builds its pages before the system module publishes the settings file and the
    // game clock, so the page takes them again each time its screen opens, and with them what
    // the file holds.
    if (host != nullptr && host->config != nullptr)
    {
        settings = host->config;
        clock = host->gameClock;
        ReadSettingsFile(*settings);
    }
    const ConfigFile* file = settings;
    if (file == nullptr)
        return;
    for (uint32_t i = 0; i < modes; ++i)
    {
        uint32_t width = 0;
        uint32_t height = 0;
        Mode(i, &width, &height);
        // The first mode of the saved size wins if several share it. Without a match the row keeps
        // its earlier value.
        if (int64_t(width) == file->width && int64_t(height) == file->height)
        {
            resolution.value = i;
            break;
        }
    }
    // The name carries the size saved in the file, while the value text below carries the size
    // selected in the row.
    resolution.named = host != nullptr && host->FormatTwo(resolution.nameTextId, "width", file->width, "height",
                                                          file->height, resolution.name, 64);
    resolution.RebuildValueText();
}

bool GraphicsSettingsPageViewModel::ShouldShowPopup()
{
    // The sign test comes first because -1, meaning no popup, would become a large unsigned
    // number.
    return currentPopup >= 0 && uint32_t(currentPopup) < popupCount;
}

PopupBindingWrapper* GraphicsSettingsPageViewModel::GetPopup()
{
    return ShouldShowPopup() ? &popups[currentPopup] : nullptr;
}

void GraphicsSettingsPageViewModel::Update()
{
    if (ShouldShowPopup())
        popups[currentPopup].wrapped->Update();
}

void GraphicsSettingsPageViewModel::ShowPopup(const char* name, const void* record)
{
    // Any open popup is dropped first, so a null or unknown name ends with none showing.
    currentPopup = -1;
    if (name == nullptr)
        return;
    for (uint32_t i = 0; i < popupCount; ++i)
    {
        if (std::strcmp(popups[i].wrapped->GetName(), name) == 0)
        {
            // The popup receives its record before it becomes current.
            popups[i].wrapped->Set(record);
            currentPopup = int32_t(i);
            return;
        }
    }
}

void GraphicsSettingsPageViewModel::ActionPopup(uint32_t button)
{
    if (ShouldShowPopup())
        popups[currentPopup].wrapped->OnButton(button);
}
} // namespace DovViewModels
